import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import type { Gateway, Member, Run } from "../api/types";
import { AlwaysOnToggle, markSetupSecrets } from "./alwaysOn";
import { ComputerRow } from "./ComputerRow";
import type { LocalGatewayStatus } from "./gateway";
import { GatewayVersionNote, gatewayUpdateAdvice } from "./notes";
import { ThisComputerCard } from "./ThisComputerCard";
import type { LocalGateway } from "./thisComputer";
import { MAYA, renderInWorkspace, THEO } from "./testWorkspace";
import { readWslComputers, rememberWslComputer } from "./wslComputers";

vi.mock("./wslHost", () => ({
  runWslScript: vi.fn(async () => {
    throw new Error("WSL isn't installed.");
  }),
  wslKeepAlive: vi.fn(async () => {}),
}));


// First renders are slow on a shared, busy machine.
vi.setConfig({ testTimeout: 20_000 });
const gw = (fields: Partial<Gateway> = {}): Gateway => ({
  id: "g1",
  name: "studio",
  kind: "computer",
  online: false,
  ownerMemberId: MAYA.id,
  lastSeenAt: "2026-01-01T10:00:00Z",
  tokenCreatedAt: "2026-01-01T10:00:00Z",
  ...fields,
});
const agent = (id: string, name: string, gatewayId = "g1"): Member => ({
  id,
  kind: "agent",
  handle: id,
  displayName: name,
  agent: { ownerMemberId: MAYA.id, runtime: "claude-code", gatewayId },
});
const queued = (id: string, agentMemberId: string): Run => ({ id, agentMemberId, roomId: "r", status: "queued", waitReason: "computer_offline" }) as Run;

describe("ComputerRow", () => {
  const members = [MAYA, THEO, agent("a1", "Scout"), agent("a2", "Quill")];

  it.each([
    ["the owner", MAYA, ["New token", "Remove"], "2 requests waiting. Reconnect it to resume its agents."],
    ["a teammate", { ...THEO, role: "member" } as Member, [], "2 requests waiting. Ask Maya to reconnect it."],
    ["a workspace owner", THEO, ["Remove"], "2 requests waiting. Ask Maya to reconnect it."],
  ])("shows %s what they may do", (_, me, buttons, head) => {
    renderInWorkspace(<ComputerRow gateway={gw()} newestClaudeCode={null} here={false} onNewToken={() => {}} onWslChanged={() => {}} />, {
      me,
      members,
      runs: [queued("r1", "a1"), queued("r2", "a2"), { ...queued("r3", "a1"), waitReason: "budget" }],
    });
    for (const name of ["New token", "Remove"]) {
      expect(Boolean(screen.queryByRole("button", { name }))).toBe(buttons.includes(name));
    }
    expect(screen.getByText(head)).toBeTruthy();
    expect(Boolean(screen.queryByRole("button", { name: "Rename" }))).toBe(me.id === MAYA.id);
  });

  it.each([
    ["the server's count, not the runs this window has loaded", { waiting: 5 }, "5 requests waiting. Reconnect it to resume its agents."],
    ["none when the server counts none", { waiting: 0 }, "Reconnect it to resume its agents."],
    ["none while online", { waiting: 5, online: true }, null],
  ])("counts the requests waiting for it: %s", (_, fields, head) => {
    renderInWorkspace(<ComputerRow gateway={gw(fields)} newestClaudeCode={null} here={false} onNewToken={() => {}} onWslChanged={() => {}} />, {
      me: MAYA,
      members,
      runs: [queued("r1", "a1")],
    });
    if (head) expect(screen.getByText(head)).toBeTruthy();
    expect(screen.queryByText(/requests? waiting/)?.textContent ?? null).toBe(head && /waiting/.test(head) ? head : null);
  });

  it("names the agents that stop, removes, and warns when the distro couldn't be cleaned up", async () => {
    localStorage.clear();
    rememberWslComputer("https://harbor.example", "w1", "g1", { distro: "Ubuntu", keepAlive: "systemd" });
    const changed = vi.fn();
    const { api } = renderInWorkspace(
      <ComputerRow gateway={gw()} newestClaudeCode={null} here={false} wsl={{ distro: "Ubuntu", keepAlive: "systemd" }} onNewToken={() => {}} onWslChanged={changed} />,
      { members },
    );
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    fireEvent.click(screen.getByRole("button", { name: "Remove and uninstall from Ubuntu; Scout & Quill stop" }));
    await waitFor(() => expect(changed).toHaveBeenCalled());
    expect(api.removeGateway).toHaveBeenCalledWith("g1");
    expect(readWslComputers("https://harbor.example", "w1")).toEqual({});
    expect(
      await screen.findByText("The computer is removed, but Ubuntu couldn't be cleaned up (WSL isn't installed.). Delete ~/.local/bin/quorvane-gateway there if you like."),
    ).toBeTruthy();
  });
});

describe("a computer card's agent rows", () => {
  const acp = (acpAgents: unknown[]) => gw({ online: true, info: { runtimes: [{ runtime: "claude-code", version: "2.1.0" }, { runtime: "acp", version: "1", acpAgents }] } });
  it.each([
    ["adapters it found", acp([{ preset: "gemini", name: "Gemini CLI", command: "gemini", args: [] }, { preset: "goose", name: "Goose", command: "goose", args: [] }]), "Gemini CLI, Goose"],
    ["none found", acp([]), "None found · custom commands work"],
  ])("lists ACP agents: %s", (_what, gateway, text) => {
    renderInWorkspace(<ComputerRow gateway={gateway} newestClaudeCode={null} here={false} onNewToken={() => {}} onWslChanged={() => {}} />, {});
    expect(screen.getByText("ACP agents")).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("has no ACP row without an ACP runtime, and the workspace switch only for a workspace owner's own computer", () => {
    const owner = { ...MAYA, role: "owner" } as Member;
    renderInWorkspace(<ComputerRow gateway={gw()} newestClaudeCode={null} here={false} onNewToken={() => {}} onWslChanged={() => {}} />, { me: owner, members: [owner, THEO], features: ["agent-ownership"] });
    expect(screen.queryByText("ACP agents")).toBeNull();
    expect(screen.getByRole("switch", { name: /The workspace's computer/ })).toBeTruthy();
  });

  it.each([
    ["a member's own computer", MAYA, ["agent-ownership"]],
    ["a workspace owner's, without the feature", { ...MAYA, role: "owner" } as Member, []],
  ])("offers no workspace switch on %s", (_what, me, features) => {
    renderInWorkspace(<ComputerRow gateway={gw()} newestClaudeCode={null} here={false} onNewToken={() => {}} onWslChanged={() => {}} />, { me, members: [me, THEO], features });
    expect(screen.queryByRole("switch", { name: /The workspace's computer/ })).toBeNull();
  });
});

describe("AlwaysOnToggle", () => {
  it("sends false to switch a self-reported server off, then null to follow its report again", async () => {
    const reported = gw({ online: true, alwaysOn: true, alwaysOnSetting: null, info: { alwaysOn: true } });
    const { api, rerenderWith } = renderInWorkspace(<AlwaysOnToggle gateway={reported} />);
    expect(screen.getByText(/runs in Quorvane's server image/)).toBeTruthy();
    fireEvent.click(screen.getByRole("switch", { name: /Always on/ }));
    await waitFor(() => expect(api.setGatewayAlwaysOn).toHaveBeenCalledWith("g1", false));
    const off = { ...reported, alwaysOn: false, alwaysOnSetting: false };
    rerenderWith(<AlwaysOnToggle gateway={off} />);
    expect(screen.getByText(/A server that stays on/)).toBeTruthy();
    await waitFor(() => expect((screen.getByRole("switch") as HTMLInputElement).disabled).toBe(false));
    fireEvent.click(screen.getByRole("switch", { name: /Always on/ }));
    await waitFor(() => expect(api.setGatewayAlwaysOn).toHaveBeenLastCalledWith("g1", null));
  });

  it("marks the token and the setup-token placeholder, first occurrence only", () => {
    expect(markSetupSecrets("A=qc_1 B=qc_1 C=<from claude setup-token>", "qc_1")).toBe("A=[[qc_1]] B=qc_1 C=[[<from claude setup-token>]]");
  });
});

describe("GatewayVersionNote", () => {
  it.each([
    ["bundled", null],
    ["binary", "quorvane-gateway update"],
    ["npm", "npm install -g quorvane-gateway@latest"],
    ["container", "docker compose pull && docker compose up -d"],
    ["toString", "npx quorvane-gateway@latest service install"],
    [undefined, "npx quorvane-gateway@latest service install"],
  ])("an older gateway installed by %s is told %s", (install, command) => {
    expect(gatewayUpdateAdvice(install).command).toBe(command);
  });

  it("says nothing for the same version and names the server for a newer one", () => {
    const { container, rerenderWith } = renderInWorkspace(<GatewayVersionNote gateway={gw({ info: { version: "0.9.4" } })} />);
    expect(container.textContent).toBe("");
    rerenderWith(<GatewayVersionNote gateway={gw({ info: { version: "0.9.5" } })} />);
    expect(container.textContent).toContain("Its gateway (0.9.5) is newer than Harbor Lab's server (0.9.4). Update the server to match.");
    rerenderWith(<GatewayVersionNote gateway={gw({ info: { version: "0.8.0", install: "npm" } })} />);
    expect(container.querySelector(".qv-pc__note.qv-pc__note--update")?.textContent).toContain("0.8.0 → 0.9.4");
  });
});

describe("ThisComputerCard", () => {
  const status = (fields: Partial<LocalGatewayStatus> = {}): LocalGatewayStatus => ({
    supported: true,
    available: true,
    connections: [],
    running: false,
    service: { installed: true, running: false },
    claudeCodeVersion: null,
    error: null,
    ...fields,
  });
  const mac = (local: LocalGatewayStatus | null): LocalGateway => ({ local, setLocal: vi.fn(), refresh: vi.fn(async () => local!), hostname: "studio", connections: [] });
  const connection = { server: "https://harbor.example", gatewayId: "g1", gatewayName: null, workspaceName: null, connected: false, tokenSuffix: "abcdef", lastError: null };

  afterEach(() => vi.useRealTimers());

  it("says when this copy has no gateway", () => {
    renderInWorkspace(<ThisComputerCard mac={mac(status({ available: false }))} gateway={null} connection={null} />);
    expect(screen.getByText(/This copy of Quorvane doesn't include the gateway/)).toBeTruthy();
    // Nothing is below the card until "Another computer" is pressed: it says where the commands are.
    expect(screen.getByText(/“Another computer” shows the commands/)).toBeTruthy();
    expect(screen.queryByText(/commands below/)).toBeNull();
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("offers to take over a gateway running from a terminal", () => {
    renderInWorkspace(<ThisComputerCard mac={mac(status())} gateway={gw({ online: true })} connection={null} />);
    expect(screen.getByRole("heading", { name: "studio is connected from a terminal" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Run it from the app" }));
    expect(screen.getByRole("button", { name: "Switch; the terminal's gateway stops" })).toBeTruthy();
  });

  it("shows Starting… for 30 s after Keep it running, then Not responding", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    const running = status({ running: true });
    const view = mac(status({ service: { installed: false, running: false } }));
    view.setLocal = vi.fn();
    const bridge = await import("../lib/bridge");
    vi.spyOn(bridge, "inShell").mockReturnValue(true);
    vi.spyOn(bridge, "invoke").mockResolvedValue({ available: true, status: { running: true, connections: [] } });
    const { rerenderWith } = renderInWorkspace(<ThisComputerCard mac={view} gateway={gw()} connection={connection} />);
    expect(screen.getByText("Not running")).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Keep it running" }));
    });
    const after = { ...view, local: running };
    rerenderWith(<ThisComputerCard mac={after} gateway={gw()} connection={connection} />);
    await act(async () => {
      vi.advanceTimersByTime(29_000);
    });
    expect(screen.getByText("Starting…")).toBeTruthy();
    await act(async () => {
      vi.advanceTimersByTime(1_000);
    });
    expect(screen.getByText("Not responding")).toBeTruthy();
    expect(screen.getByText(/It's set to run in the background but hasn't connected\. Check that this/)).toBeTruthy();
  });
});
