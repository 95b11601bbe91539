import { act, fireEvent, render, screen } from "@testing-library/react";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import type { ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { KeepAwakeBody } from "../keepawake/KeepAwakeSettings";
import { FRAME_NAVIGATING_EVENT, readFrameNavigating } from "../lib/shell";
import type { KeepAwakeState } from "../keepawake/types";
import { describeDays, describeHours, keepAwakeBadgeText, keepAwakeSummary } from "../keepawake/words";
import { pickSpeechEngine, speechEngineLabel, type SpeechStatus } from "../speech/engine";
import type { DownloadProgress, LocalTranscript } from "../speech/host";
import { transcribeClip } from "../speech/transcribe";
import { TranscriptionSettings, type SpeechHost } from "../speech/TranscriptionSections";
import { computerView } from "../tray/words";
import type { TrayPanelState } from "../tray/types";
import { ToastOutlet, ToastProvider } from "../ui";
import { checkForUpdates, getUpdateState, installUpdate, parseReleaseDate, resetUpdateStoreForTests, type UpdateStatus } from "../updates/updateStore";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { parseClaudeWhere } from "./claude";
import { readGatewayStatus } from "./gateway";

// The host as the page's bridge reaches it: each command answers what the host's builders made.
const bridge = vi.hoisted(() => ({
  answers: new Map<string, (args: Record<string, unknown> | undefined) => unknown>(),
}));
vi.mock("../lib/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../lib/bridge")>()),
  inShell: () => true,
  invoke: async (command: string, args?: Record<string, unknown>) => bridge.answers.get(command)?.(args) ?? null,
  listen: async () => () => {},
  Channel: class {
    onmessage?: (message: unknown) => void;
  },
}));

// The host's answers and events as its own builders make them (written by the host's
// page_contract_test into shell/tests/fixtures/page_contract), read through the page's readers:
// every member the page shows comes through. A member the host renames, or the page starts
// reading under another name, fails here.

const host = (name: string): unknown =>
  JSON.parse(readFileSync(resolve(__dirname, "../../../shell/tests/fixtures/page_contract", `${name}.json`), "utf8"));

describe("what the host sends, as the page reads it", () => {
  it("reads every member of the gateway status (also the answer of connect, keep running and disconnect)", () => {
    expect(readGatewayStatus(host("gateway_status"))).toEqual({
      supported: true,
      available: true,
      connections: [
        {
          server: "https://harbor.example",
          gatewayId: "gw-desk",
          gatewayName: "Desk",
          workspaceName: "Harbor Lab",
          connected: true,
          tokenSuffix: "TOKEN1",
          lastError: "The server didn't answer.",
        },
        {
          server: "https://second.example",
          gatewayId: "gw-laptop",
          gatewayName: "Laptop",
          workspaceName: "Second",
          connected: false,
          tokenSuffix: "TOKEN2",
          lastError: null,
        },
      ],
      running: true,
      service: { installed: true, running: true },
      claudeCodeVersion: "1.2.3",
      error: "The service was restarted.",
    });
  });

  it("reads every member of where Claude Code is", () => {
    expect(parseClaudeWhere(host("gateway_claude_where"))).toEqual({
      supported: true,
      selected: { where: "wsl", distro: "Ubuntu" },
      saved: { where: "windows" },
      windows: { version: "1.0.4", signedIn: true },
      distros: [
        { name: "Ubuntu", state: "Running", wslVersion: 2, isDefault: true, probed: true, claudeVersion: "1.0.3", signedIn: false, home: "/home/maya" },
      ],
      agentFolder: "C:\\Users\\maya\\agents",
    });
  });

  it.each(["tray_state", "tray_state_event"])("the tray panel tells this computer's gateway from %s", (name) => {
    const state = host(name) as TrayPanelState;
    expect(state.snapshot?.signedIn).toBe(true);
    expect(computerView(state.local, "PC")).toEqual({
      title: "This PC runs agents",
      line: "Running · connected to Harbor Lab",
      tone: "ok",
      meta: "Claude Code 1.2.3 · Codex 0.9.0",
      hasConnections: true,
      canPause: true,
      paused: false,
    });
  });

  describe("keep-awake", () => {
    // The host's clock when it made the fixtures (its tests' stand-in clock).
    const hostNow = new Date(1_700_000_000_000);
    const time = (at: Date) => at.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });

    it("words the answer of keep_awake_set while agents work", () => {
      const state = host("keep_awake_set") as KeepAwakeState;
      expect(state.workingHere).toBe(2);
      expect(keepAwakeSummary(state, hostNow, "PC")).toEqual({
        title: "Awake while agents work",
        detail: "Because 2 agents are working on this PC.",
        tone: "on",
      });
      expect(keepAwakeBadgeText(state, hostNow)).toBe("Awake while agents work");
    });

    it("words the answer of keep_awake_once", () => {
      const state = host("keep_awake_once") as KeepAwakeState;
      const until = new Date(hostNow.getTime() + 2 * 3_600_000);
      const sameDay = new Date(until.getTime() - 60_000);
      expect(state.settings.once).toEqual({ until: until.getTime() });
      expect(keepAwakeSummary(state, sameDay, "PC")).toEqual({
        title: `Awake until ${time(until)}`,
        detail: "Then it sleeps as usual again.",
        tone: "on",
      });
      expect(keepAwakeBadgeText(state, sameDay)).toBe(`Awake until ${time(until)}`);
    });

    it("tells from the keep-awake:state event that it waits for power", () => {
      const state = host("keep_awake_state_event") as KeepAwakeState;
      expect(state.onBattery).toBe(true);
      expect(keepAwakeSummary(state, hostNow, "PC")).toEqual({
        title: "Waiting for power",
        detail: "On battery, this PC sleeps as usual. Plug it in to keep it awake.",
        tone: "held",
      });
    });

    it("shows the answer of keep_awake_state in the settings: the schedule in force and every switch", async () => {
      const state = host("keep_awake_state") as KeepAwakeState;
      const [office] = state.settings.schedules;
      expect([office?.name, describeDays(office?.days ?? []), describeHours(office ?? { start: "", end: "" })]).toEqual([
        "Office",
        "Wed",
        `${time(new Date(2000, 0, 1, 9))} – ${time(new Date(2000, 0, 1, 17))}`,
      ]);
      expect(keepAwakeBadgeText(state, hostNow)).toBe(`Awake until ${time(new Date(2000, 0, 1, 17))}`);
      render(
        <ToastProvider>
          <KeepAwakeBody state={state} setState={() => {}} />
        </ToastProvider>,
      );
      await act(async () => {});
      expect(screen.getByText("Awake · Office")).toBeTruthy();
      expect(screen.getByText(`Until ${time(new Date(2000, 0, 1, 17))}, as scheduled.`)).toBeTruthy();
      const switchOf = (label: string | RegExp) => screen.getByRole("switch", { name: label }) as HTMLInputElement;
      expect([switchOf(/while an agent is working/).checked, switchOf(/Only while plugged in/).checked, switchOf(/Keep the display on too/).checked]).toEqual([
        true,
        true,
        true,
      ]);
      expect(screen.queryByRole("button", { name: "Turn off" })).toBeNull();
    });
  });

  describe("speech", () => {
    const workspace = { capabilities: { transcription: "off", files: true } } as unknown as WorkspaceValue;
    const Shell = ({ children }: { children: ReactNode }) => (
      <ToastProvider>
        <WorkspaceContext.Provider value={workspace}>{children}</WorkspaceContext.Provider>
        <ToastOutlet />
      </ToastProvider>
    );

    it("picks the downloaded model from speech_status and shows the download's progress messages", async () => {
      const status = host("speech_status") as SpeechStatus;
      expect(pickSpeechEngine({ engine: "auto", model: "small" }, status, "off")).toEqual({ kind: "whisper", model: "base" });
      const [checking, downloading] = [...(host("speech_download_progress") as DownloadProgress[])].reverse();
      let progress!: (message: DownloadProgress) => void;
      const speech: SpeechHost = {
        status: async () => status,
        download: (_model, onProgress) => {
          progress = onProgress;
          return new Promise(() => {});
        },
        cancel: async () => null,
        remove: async () => status,
      };
      render(<TranscriptionSettings host={speech} />, { wrapper: Shell });
      expect(await screen.findByText(/Now: Whisper \(base\)/)).toBeTruthy();
      const downloads = screen.getAllByRole("button", { name: "Download" });
      expect(downloads).toHaveLength(1);
      fireEvent.click(downloads[0]!);
      act(() => progress(downloading!));
      expect(screen.getByText(/Downloading… 12 MB of 488 MB/)).toBeTruthy();
      act(() => progress(checking!));
      expect(screen.getByText(/Checking the download…/)).toBeTruthy();
    });

    it("saves the transcript speech_transcribe answers, under the engine it names", async () => {
      const transcript = host("speech_transcribe") as LocalTranscript;
      expect(transcript.engine).toBe(speechEngineLabel({ kind: "whisper", model: "base" }));
      const saved = vi.fn(async () => null);
      const cloud = vi.fn(async () => null);
      await transcribeClip({ transcribeClip: cloud, saveClipTranscript: saved }, "clip-1", "blob:clip", {
        prefs: () => ({ engine: "whisper", model: "base" }),
        status: async () => host("speech_status") as SpeechStatus,
        fetch: async () => ({ ok: true, blob: async () => new Blob(["RIFF"]) }) as Response,
        local: async () => transcript,
      });
      expect(saved).toHaveBeenCalledWith("clip-1", "The build is green again.", "whisper.cpp:base");
      expect(cloud).not.toHaveBeenCalled();
    });
  });

  it("takes an update from update_setup and update_check, and follows update_install's progress", async () => {
    const progress = host("update_install_progress") as unknown[];
    const seen: UpdateStatus[] = [];
    bridge.answers.set("update_setup", () => host("update_setup"));
    bridge.answers.set("update_check", () => host("update_check"));
    bridge.answers.set("update_install", (args) => {
      const channel = args?.onProgress as { onmessage: (message: unknown) => void };
      for (const message of progress) {
        channel.onmessage(message);
        seen.push(getUpdateState().status);
      }
      return null;
    });
    resetUpdateStoreForTests();
    await checkForUpdates();
    const { setup, status } = getUpdateState();
    expect([setup?.version, setup?.channel, setup?.development, setup?.unattended]).toEqual(["0.6.9", "stable", false, false]);
    expect(status.phase).toBe("available");
    const update = status.phase === "available" ? status.update : null;
    expect([update?.version, update?.current, update?.notes]).toEqual(["0.7.0", "0.6.9", "Faster huddles."]);
    expect(parseReleaseDate(update?.date)?.toISOString()).toBe("2026-12-01T09:30:00.000Z");
    await installUpdate();
    expect(seen.map((step) => (step.phase === "downloading" ? [step.downloaded, step.total] : step.phase))).toEqual([
      [0, 48_000_000],
      [12_000_000, 48_000_000],
      [12_000_000, 48_000_000],
    ]);
    expect(getUpdateState().status.phase).toBe("ready");
  });
});

describe("what the host tells the page of its frames", () => {
  it("reads the address of a frame that starts leaving for a page of its own", () => {
    const message = host("frame_navigating_event") as { kind?: unknown; event?: unknown; payload?: unknown };
    expect(message.kind).toBe("event");
    expect(message.event).toBe(FRAME_NAVIGATING_EVENT);
    expect(readFrameNavigating(message.payload)).toBe("https://apps.example/elsewhere.html");
  });
});
