import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Gateway } from "../api/types";
import { VoiceContext, type VoiceValue } from "../voice/context";
import type { AgentSetupHandle } from "../voice/session";
import { useWorkspace } from "../workspace/context";
import { ME, renderWorkspace } from "../workspace/testHarness";
import { forgetAgentCapabilities } from "./hooks";
import { NewAgentWizard } from "./NewAgentWizard";

afterEach(() => forgetAgentCapabilities());
vi.setConfig({ testTimeout: 30_000 });
const SLOW = { timeout: 10_000 };

const CAPS = {
  templates: [
    { id: "researcher", label: "Researcher", description: "Reads.", accessLevel: "read_only", commandGroups: [], web: true },
    { id: "builder", label: "Builder", description: "Builds.", accessLevel: "full", commandGroups: [], web: true },
  ],
  groups: [],
};
const BOX: Gateway = { id: "g1", name: "Maya's laptop", kind: "computer", online: true, ownerMemberId: ME.id, info: { runtimes: [{ runtime: "claude-code", version: "2.1.0" }] } };

function voiceWith(startSetup: VoiceValue["startSetup"], setupCalls = true): VoiceValue {
  return {
    status: { enabled: true, setupCalls, maxCallMinutes: 15, maxDailyMinutes: 60, usedSeconds: 0 } as VoiceValue["status"],
    view: null,
    session: null,
    callAgent: vi.fn(),
    startSetup,
    hangUp: vi.fn(),
    dismiss: vi.fn(),
    setMuted: vi.fn(),
    useSurface: () => {},
    surfaces: 0,
    refreshStatus: vi.fn(),
  };
}

function Wizard({ voice }: { voice: VoiceValue }) {
  const ws = useWorkspace();
  if (!ws.state.ready || Object.keys(ws.state.gateways).length === 0) return null;
  return (
    <VoiceContext.Provider value={voice}>
      <NewAgentWizard onNavigate={vi.fn()} onCancel={vi.fn()} />
    </VoiceContext.Provider>
  );
}

function renderWizard(voice: VoiceValue) {
  return renderWorkspace({
    prepare: (api) => {
      Object.assign(api, {
        gateways: vi.fn(() => Promise.resolve([BOX])),
        capabilities: vi.fn(() => Promise.resolve(CAPS)),
        computerSetup: vi.fn(() => Promise.resolve({ defaults: null, inventory: null })),
        permissionRules: vi.fn(() => Promise.resolve([])),
      });
      (api.workspace as ReturnType<typeof vi.fn>).mockResolvedValue({
        id: "w1",
        name: "Harbor Lab",
        capabilities: { files: false, mail: false, maxUploadBytes: 0, transcription: "off", voice: true, features: [] },
      });
    },
    children: <Wizard voice={voice} />,
  });
}

describe("the set-up call in the new-agent wizard", () => {
  it("fills the form from the call, says what it couldn't take, and goes to review once nothing is missing", async () => {
    let getHandle: (() => AgentSetupHandle | null) | null = null;
    const startSetup = vi.fn((get: () => AgentSetupHandle | null) => {
      getHandle = get;
    });
    const view = renderWizard(voiceWith(startSetup));
    fireEvent.click(await screen.findByRole("button", { name: "Start a setup call" }, SLOW));
    expect(startSetup).toHaveBeenCalledTimes(1);
    await screen.findByText("Builder", {}, SLOW);

    const handle = getHandle!()!;
    let answer: { form: string; problems: string[] } | null = null;
    act(() => {
      answer = handle.fill({ name: " Pal ", purpose: "Reviews every pull request in the API repo", template: "builder", computer: "my laptop", folder: "code/api", instructions: "Be brief." }) as typeof answer;
    });
    expect(answer!.problems).toEqual(["The purpose was cut to 40 characters: keep it to a few words.", 'A folder is a path like ~/code/api; "code/api" isn\'t one.']);
    expect(answer!.form).toBe(
      "name: Pal; purpose: Reviews every pull request in the API re; template: builder; computer: Maya's laptop; runtime: claude-code; folder: its own folder; instructions: Be brief.",
    );
    expect(screen.getByLabelText("Name")).toHaveValue("Pal");
    expect(screen.getByRole("radio", { name: /Builder/ })).toBeChecked();
    expect(document.querySelector("form.vc-filled")).not.toBeNull();

    let reviewed: unknown = null;
    act(() => {
      reviewed = handle.fill({ folder: "~/code/api" });
      reviewed = handle.review();
    });
    expect(reviewed).toMatchObject({ ready: true, missing: [] });
    expect(await screen.findByRole("heading", { name: "Ready to create Pal?" })).toBeInTheDocument();
    expect(screen.getByText("~/code/api")).toBeInTheDocument();

    view.view.unmount();
    expect(getHandle!()).toBeNull();
  });

  it("answers the name as missing on review and stays on the first step", async () => {
    let getHandle: (() => AgentSetupHandle | null) | null = null;
    renderWizard(voiceWith((get) => (getHandle = get)));
    fireEvent.click(await screen.findByRole("button", { name: "Start a setup call" }, SLOW));
    let reviewed: unknown = null;
    act(() => {
      reviewed = getHandle!()!.review();
    });
    expect(reviewed).toMatchObject({ ready: false, missing: ["name"] });
    expect(screen.getByRole("heading", { name: "What is it for?" })).toBeInTheDocument();
  });

  it("shows no call card when the workspace allows no set-up calls", async () => {
    renderWizard(voiceWith(vi.fn(), false));
    await screen.findByLabelText("Name", {}, SLOW);
    await waitFor(() => expect(screen.queryByRole("button", { name: "Start a setup call" })).toBeNull());
  });
});
