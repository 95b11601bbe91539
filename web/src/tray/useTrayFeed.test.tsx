import { act, render } from "@testing-library/react";
import type { WorkspaceValue } from "../workspace/context";

const host = vi.hoisted(() => ({
  inShell: true,
  invoke: vi.fn<(command: string, args?: Record<string, unknown>) => Promise<unknown>>(),
  handlers: new Map<string, (payload: unknown) => void>(),
}));

vi.mock("../lib/bridge", () => ({
  inShell: () => host.inShell,
  invoke: host.invoke,
  listen: async (event: string, handler: (payload: unknown) => void) => {
    host.handlers.set(event, handler);
    return () => host.handlers.delete(event);
  },
}));
vi.mock("../lib/shell", () => ({ localHostname: async () => "maya.local", jumpToMessage: vi.fn() }));

const workspace = vi.hoisted(() => ({ value: null as unknown }));
vi.mock("../workspace/context", () => ({ useOptionalWorkspace: () => workspace.value }));
const session = vi.hoisted(() => ({ switchWorkspace: vi.fn(), directory: [] }));
vi.mock("../session/SessionProvider", () => ({ useOptionalSession: () => session }));

import { useTrayFeed } from "./useTrayFeed";
import { PersistentMap } from "../lib/persistentMap";

function fakeWorkspace(version: number): WorkspaceValue {
  const conversation = { id: "c1", title: "general", unread: version };
  return {
    api: {
      runsSince: vi.fn().mockResolvedValue([]),
      todos: vi.fn().mockResolvedValue([]),
      approveRun: vi.fn().mockResolvedValue(undefined),
      declineRun: vi.fn().mockResolvedValue(undefined),
      decidePermission: vi.fn().mockResolvedValue(undefined),
      agentChat: vi.fn().mockResolvedValue({ id: "dm-new" }),
    },
    account: { server: "https://acme.example" },
    me: { id: "me", displayName: "Maya" },
    connection: "online",
    state: {
      workspace: { id: "w1", name: "Acme" },
      runs: {},
      conversations: PersistentMap.from({ c1: conversation }),
      gateways: {},
      approvals: [{ run: { id: "r1", roomId: "c1" }, text: "", where: "" }],
      permissions: [],
    },
    agents: [],
    canUseAgent: () => true,
    displayName: () => "x",
    conversationTitle: () => "general",
    agentOnline: () => false,
    agentGateway: () => undefined,
    agentChat: () => undefined,
    upsertConversation: vi.fn(),
  } as unknown as WorkspaceValue;
}

function Feed({ settings, conversation }: { settings: (t: unknown) => void; conversation: (id: string) => void }) {
  useTrayFeed(settings, conversation);
  return null;
}

const sends = () => host.invoke.mock.calls.filter(([command]) => command === "tray_set_state").map(([, args]) => args!.snapshot as { signedIn: boolean; unread?: number });

beforeEach(() => {
  vi.useFakeTimers();
  host.inShell = true;
  host.handlers.clear();
  host.invoke.mockReset();
  host.invoke.mockResolvedValue(null);
});
afterEach(() => vi.useRealTimers());

describe("useTrayFeed", () => {
  it("sends one snapshot 250 ms after the last of ten quick changes, and the signed-out one when it goes", async () => {
    const settings = vi.fn();
    const conversation = vi.fn();
    workspace.value = fakeWorkspace(0);
    const view = render(<Feed settings={settings} conversation={conversation} />);
    await act(async () => {});
    for (let i = 1; i <= 10; i++) {
      workspace.value = fakeWorkspace(i);
      await act(async () => vi.advanceTimersByTime(10));
      view.rerender(<Feed settings={settings} conversation={conversation} />);
    }
    expect(sends()).toEqual([]);
    await act(async () => vi.advanceTimersByTime(249));
    expect(sends()).toEqual([]);
    await act(async () => vi.advanceTimersByTime(1));
    expect(sends().map((s) => s.unread)).toEqual([10]);
    view.unmount();
    expect(sends().at(-1)).toEqual({ signedIn: false, connection: "connecting" });
  });

  it("carries out the tray's navigation and decisions", async () => {
    const settings = vi.fn();
    const conversation = vi.fn();
    const ws = fakeWorkspace(0);
    workspace.value = ws;
    render(<Feed settings={settings} conversation={conversation} />);
    await act(async () => {});
    const navigate = (target: unknown) => act(async () => host.handlers.get("tray:navigate")!(target));
    await navigate({ kind: "conversation", id: "c9" });
    await navigate({ kind: "agent", agentId: "a1" });
    await navigate({ kind: "approvals" });
    await navigate({ kind: "settings", tab: "account", accountPart: "device" });
    await navigate({ kind: "workspace", workspaceId: "w2" });
    await navigate({ kind: "nothing-known" });
    const todos = vi.fn();
    window.addEventListener("quorvane:open-todos", todos);
    await navigate({ kind: "todos" });
    expect(todos).toHaveBeenCalledTimes(1);
    expect(conversation.mock.calls.map(([id]) => id)).toEqual(["c9", "dm-new", "c1"]);
    expect(ws.upsertConversation).toHaveBeenCalledWith({ id: "dm-new" });
    expect(settings).toHaveBeenCalledWith({ tab: "account", accountPart: "device" });
    expect(session.switchWorkspace).toHaveBeenCalledWith("https://acme.example", "w2");

    const act_ = (action: unknown) => act(async () => host.handlers.get("tray:action")!(action));
    await act_({ type: "approval", runId: "r1", approve: true });
    await act_({ type: "approval", runId: "r2", approve: false });
    await act_({ type: "permission", requestId: "p1", decision: "deny" });
    expect(ws.api.approveRun).toHaveBeenCalledWith("r1");
    expect(ws.api.declineRun).toHaveBeenCalledWith("r2");
    expect(ws.api.decidePermission).toHaveBeenCalledWith("p1", "deny");
  });

  it("outside the app sends nothing and listens to nothing", async () => {
    host.inShell = false;
    workspace.value = fakeWorkspace(1);
    const view = render(<Feed settings={vi.fn()} conversation={vi.fn()} />);
    await act(async () => vi.advanceTimersByTime(1000));
    view.unmount();
    expect(host.invoke).not.toHaveBeenCalled();
    expect(host.handlers.size).toBe(0);
  });
});
