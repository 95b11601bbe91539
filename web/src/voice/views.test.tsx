import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Message } from "../api/types";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { VoiceContext, type VoiceValue } from "./context";
import { CallBar, CallDock, VoiceCallCard } from "./CallViews";
import type { VoiceCall } from "./voiceApi";
import { minutesWord, useMeter, voiceCallsStatusText, voiceSettingsBody } from "./VoiceSettings";
import { barActions, callStatusLine, minutesLeftText } from "./words";
import { PersistentMap } from "../lib/persistentMap";

describe("call bar words", () => {
  it.each([
    [119, " · 2 min left"],
    [121, ""],
    [0.5, " · 1 min left"],
    [-3, " · 0 min left"],
  ])("with %d s left the clock adds %j", (left, text) => expect(minutesLeftText(left)).toBe(text));

  it("keeps work done under a minute ago, and all that isn't done", () => {
    const now = Date.parse("2026-01-01T12:00:00Z");
    const ago = (s: number) => new Date(now - s * 1000).toISOString();
    const actions = [
      { id: "a", status: "done", finishedAt: ago(59) },
      { id: "b", status: "done", finishedAt: ago(61) },
      { id: "c", status: "working", finishedAt: null },
    ];
    expect(barActions(actions, now).map((a) => a.id)).toEqual(["a", "c"]);
  });

  it.each([
    [{ phase: "ended", durationSeconds: 252, endReason: "time_limit" }, "Call ended · 4 min 12 s · it reached the call limit"],
    [{ phase: "ended", durationSeconds: null, endReason: "hung_up" }, "Call ended"],
    [{ phase: "failed", error: null }, "The call didn't go through."],
    [{ phase: "live", muted: true, speaking: "agent" }, "You're muted"],
    [{ phase: "live", muted: false, speaking: "agent" }, "Scout is speaking"],
    [{ phase: "live", muted: false, speaking: "caller" }, "Listening…"],
  ])("reads %j as %s", (view, text) => {
    expect(callStatusLine({ agentName: "Scout", durationSeconds: null, endReason: null, error: null, muted: false, speaking: null, ...view } as never)).toBe(text);
  });
});

const ws = {
  member: (id: string | null | undefined) =>
    id === "scout" ? { id, displayName: "Scout", handle: "scout", kind: "agent" } : id === "maya" ? { id, displayName: "Maya Chen", handle: "maya", kind: "human" } : undefined,
  state: { messages: PersistentMap.empty(), runs: {} },
  me: { id: "maya" },
} as unknown as WorkspaceValue;

const turn = (i: number) => ({ id: `t${i}`, role: i % 2 ? "agent" : "caller", text: `line ${i}`, at: `2026-01-01T12:00:${String(i).padStart(2, "0")}Z` }) as const;
const cardOf = (call: Partial<VoiceCall>) =>
  ({ id: "m1", roomId: "c1", authorMemberId: "maya", voiceCall: { id: "call1", agentId: "scout", connectedAt: "2026-01-01T12:00:00Z", actions: [], transcript: [], ...call } }) as unknown as Message;

describe("VoiceCallCard", () => {
  it("shows the last 6 of 9 live turns with a toggle for all", () => {
    render(
      <WorkspaceContext.Provider value={ws}>
        <VoiceCallCard message={cardOf({ status: "live", transcript: Array.from({ length: 9 }, (_, i) => turn(i)) })} />
      </WorkspaceContext.Provider>,
    );
    expect(screen.getAllByRole("listitem")).toHaveLength(6);
    fireEvent.click(screen.getByRole("button", { name: "All 9 lines" }));
    expect(screen.getAllByRole("listitem")).toHaveLength(9);
    expect(screen.getByRole("button", { name: "Latest only" })).toBeTruthy();
  });

  it("folds an ended call's transcript, counting the lines it leaves out", () => {
    render(
      <WorkspaceContext.Provider value={ws}>
        <VoiceCallCard message={cardOf({ status: "ended", durationSeconds: 125, endReason: "time_limit", moreTurns: 12, transcript: [turn(0), turn(1)] })} />
      </WorkspaceContext.Provider>,
    );
    expect(screen.getByText("Transcript · 14 lines")).toBeTruthy();
    expect(screen.getByText("The first 12 lines aren't shown here.")).toBeTruthy();
    expect(screen.getByText("2 min 5 s · Ran out of time")).toBeTruthy();
    expect(screen.getByText("Maya")).toBeTruthy();
  });

  it("names who spoke each caller turn of an agent's call in a huddle, else the caller", () => {
    render(
      <WorkspaceContext.Provider value={ws}>
        <VoiceCallCard
          message={cardOf({
            status: "live",
            transcript: [
              { ...turn(0), speaker: "theo", speakerName: "Theo Park" },
              turn(1),
              { ...turn(2), speaker: "guest:g1", speakerName: "Ana Ruiz" },
              turn(4),
            ],
          })}
        />
      </WorkspaceContext.Provider>,
    );
    expect(screen.getAllByRole("listitem").map((li) => li.querySelector("b")?.textContent)).toEqual(["Theo", "Scout", "Ana", "Maya"]);
  });

  it("shows a call that never connected as missed", () => {
    const { container } = render(
      <WorkspaceContext.Provider value={ws}>
        <VoiceCallCard message={cardOf({ status: "ended", connectedAt: null, endReason: "never_connected" })} />
      </WorkspaceContext.Provider>,
    );
    expect(container.querySelector(".vc-card--missed")).not.toBeNull();
    expect(screen.getByText("Didn't connect")).toBeTruthy();
  });
});

describe("CallDock", () => {
  const voice = (surfaces: number) =>
    ({ view: { phase: "live", roomId: "c1", agentName: "Scout", connectedAt: Date.now() }, surfaces, session: null }) as unknown as VoiceValue;
  it.each([
    [0, false],
    [1, true],
  ])("with %i call bars mounted is hidden: %s", (surfaces, hidden) => {
    const { container } = render(
      <WorkspaceContext.Provider value={ws}>
        <VoiceContext.Provider value={voice(surfaces)}>
          <CallDock onOpen={() => {}} />
        </VoiceContext.Provider>
      </WorkspaceContext.Provider>,
    );
    expect(container.querySelector('[role="region"][aria-label="Call with Scout"]') === null).toBe(hidden);
  });
});

describe("voice settings words", () => {
  it.each([
    [120, "2 hours"],
    [90, "90 minutes"],
    [60, "1 hour"],
    [15, "15 minutes"],
  ])("%i minutes read as %s", (m, text) => expect(minutesWord(m)).toBe(text));

  it("fills the use meter to 83 % in the warning style at 50 of 60 minutes", () => {
    expect(useMeter(3_000, 60)).toEqual({ fraction: 3_000 / 3_600, used: 50, warn: true });
    expect(useMeter(0, 0).fraction).toBe(0);
  });

  it("sends the key only when typed and the notes language only with its feature", () => {
    const form = { enabled: true, apiKey: "  ", model: " gpt-realtime ", voice: "", baseUrl: "", maxCallMinutes: 15, maxDailyMinutes: 60, setupCalls: true, notesLanguage: "fr" };
    expect(voiceSettingsBody(form, false)).not.toHaveProperty("apiKey");
    expect(voiceSettingsBody(form, false)).not.toHaveProperty("notesLanguage");
    expect(voiceSettingsBody({ ...form, apiKey: " sk-12345678 " }, true)).toMatchObject({ apiKey: "sk-12345678", notesLanguage: "fr", model: "gpt-realtime" });
  });

  it.each([
    [true, true, "People can call their agents."],
    [false, true, "Off. Add a realtime voice provider so people can talk to their agents."],
    [false, false, "Off. An owner can turn calls on."],
  ])("status text on=%s canAdd=%s", (on, canAdd, text) => expect(voiceCallsStatusText(on, canAdd)).toBe(text));
});

describe("the call bar's handed work", () => {
  it("shows the newest run's latest activity on a working chip, and marks one waiting on the caller's OK", () => {
    const runs = {
      r1: { id: "r1", triggerMessageId: "m1", createdAt: "2026-01-01T12:00:00Z", status: "running", activity: [{ kind: "tool", text: "Reading an older run", at: "x" }] },
      r2: { id: "r2", triggerMessageId: "m1", createdAt: "2026-01-01T12:01:00Z", status: "running", activity: [{ kind: "tool", text: "Reading sync.ts", at: "x" }, { kind: "tool", text: "Running npm test", at: "y" }] },
      r3: { id: "r3", triggerMessageId: "m2", createdAt: "2026-01-01T12:01:00Z", status: "running", activity: [], permissions: [{ id: "p1", deciderIds: ["maya"] }] },
      r4: { id: "r4", triggerMessageId: "m3", createdAt: "2026-01-01T12:01:00Z", status: "running", activity: [], permissions: [{ id: "p2", deciderIds: ["theo"] }] },
    };
    const actions = [
      { id: "a1", request: "Fix the sync test", status: "working", messageId: "m1" },
      { id: "a2", request: "Deploy it", status: "working", messageId: "m2" },
      { id: "a3", request: "Tell Theo", status: "working", messageId: "m3" },
    ];
    const view = { phase: "connecting", purpose: "chat", callId: "call1", roomId: "c1", agentId: "scout", agentName: "Scout", muted: false, speaking: null, turns: [], connectedAt: null, maxSeconds: 900, actions, error: null, endReason: null, durationSeconds: null };
    const voice = { view, session: null, useSurface: () => {} } as unknown as VoiceValue;
    render(
      <WorkspaceContext.Provider value={{ ...ws, state: { messages: PersistentMap.empty(), runs } } as unknown as WorkspaceValue}>
        <VoiceContext.Provider value={voice}>
          <CallBar />
        </VoiceContext.Provider>
      </WorkspaceContext.Provider>,
    );
    const chips = screen.getByRole("list", { name: "Handed to Scout" }).querySelectorAll("li");
    expect([...chips].map((chip) => chip.querySelector(".vc-chip__status")?.textContent)).toEqual(["Running npm test", "Needs your OK", "Working"]);
    expect([...chips].map((chip) => chip.classList.contains("vc-chip--you"))).toEqual([false, true, false]);
  });
});
