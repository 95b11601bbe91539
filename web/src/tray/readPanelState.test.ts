import { describe, expect, it, vi } from "vitest";
import { readTrayAction, readTrayPanelState, readTraySnapshot, readTrayTarget } from "./readPanelState";

const snapshot = {
  signedIn: true,
  connection: "online",
  server: "https://harbor.example",
  serverHost: "harbor.example",
  workspaceId: "w1",
  workspaceName: "Harbor Lab",
  workspaceLogo: "https://harbor.example/logo.png",
  workspaces: [{ id: "w1", name: "Harbor Lab", unread: 2, mentions: 1, current: true }],
  me: { id: "m1", name: "Maya Chen" },
  agents: [{ id: "a1", name: "Juniper", handle: "juniper", status: "working", runtime: "claude-code", startedAt: null, toApprove: 1, mine: true }],
  working: 1,
  workingHere: 1,
  waiting: 1,
  waitingItems: [{ kind: "permission", id: "p1", agentId: "a1", agentName: "Juniper", title: "Run the migration", where: "#ops", from: null, conversationId: "c1" }],
  mentions: 3,
  unread: 9,
  conversations: [{ id: "c1", title: "ops", unread: 4, mentions: 2 }],
  todos: { open: 7, overdue: 2, dueToday: 1, review: 1 },
  todosAttention: 3,
  runsToday: { count: 9, done: 6, failed: 1, active: 2, last: { agentName: "Rowan", status: "failed", where: "#ops", at: "2025-03-01T10:00:00.000Z", conversationId: "c1" } },
  gatewayUpdates: [{ id: "g1", name: "Desk", bundled: true }],
};

describe("the tray's snapshot", () => {
  it("keeps everything the main window sends", () => {
    expect(readTraySnapshot(snapshot)).toEqual(snapshot);
  });

  it("leaves out rows it can't read and reads counts of the wrong type as 0", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const read = readTraySnapshot({
      ...snapshot,
      connection: 5,
      workspaceName: { html: "<b>x</b>" },
      workspaceLogo: "javascript:alert(1)",
      agents: [{ id: "a2", name: 4 }, { id: "a3", name: "Rowan", status: "dancing", toApprove: "2" }],
      waiting: "6",
      waitingItems: [{ kind: "bribe", id: "x" }, null],
      conversations: "all",
      todos: [],
      runsToday: { count: "9", last: { conversationId: 5 } },
      gatewayUpdates: [{ id: "g2" }],
    })!;
    expect(read.connection).toBe("connecting");
    expect(read).not.toHaveProperty("workspaceName");
    expect(read.workspaceLogo).toBeNull();
    expect(read.agents).toEqual([{ id: "a3", name: "Rowan", handle: "", status: "offline", runtime: "", startedAt: null, toApprove: 0, mine: false }]);
    expect(read.waiting).toBe(0);
    expect(read.waitingItems).toEqual([]);
    expect(read).not.toHaveProperty("conversations");
    expect(read.todos).toBeNull();
    expect(read.runsToday).toEqual({ count: 0, done: 0, failed: 0, active: 0, last: null });
    expect(read.gatewayUpdates).toEqual([]);
  });

  it("takes __proto__ and constructor as plain ids and names, and reads 100,000 agents", () => {
    const read = readTraySnapshot(JSON.parse('{"signedIn":true,"agents":[{"id":"__proto__","name":"constructor"}],"__proto__":{"signedIn":false}}'))!;
    expect(read.agents?.[0]).toMatchObject({ id: "__proto__", name: "constructor" });
    expect(read.signedIn).toBe(true);
    const agents = Array.from({ length: 100_000 }, (_, i) => ({ id: `a${i}`, name: `Agent ${i}`, status: "ready" }));
    expect(readTraySnapshot({ signedIn: true, agents })?.agents).toHaveLength(100_000);
  });

  it("is null, with the host's answers kept, when the panel is handed something else", () => {
    expect(readTrayPanelState({ snapshot: "signed in", local: { available: true }, keepAwake: 3 })).toEqual({ snapshot: null, local: { available: true }, keepAwake: null });
    expect(readTrayPanelState([snapshot])).toBeNull();
  });
});

describe("what the panel hands the main window", () => {
  it.each([
    [{ kind: "conversation", id: "c1" }, { kind: "conversation", id: "c1" }],
    [{ kind: "conversation", id: { id: "c1" } }, null],
    [{ kind: "message", roomId: "c1", messageId: "m1", parentId: 3 }, { kind: "message", roomId: "c1", messageId: "m1", parentId: null }],
    [{ kind: "settings", tab: "agents", accountPart: 5 }, { kind: "settings", tab: "agents" }],
    [{ kind: "todos", extra: true }, { kind: "todos" }],
    [{ kind: "__proto__" }, null],
    ["conversation", null],
  ])("reads the place %j", (value, expected) => {
    expect(readTrayTarget(value)).toEqual(expected);
  });

  it.each([
    [{ type: "permission", requestId: "p1", decision: "allow" }, { type: "permission", requestId: "p1", decision: "allow" }],
    [{ type: "permission", requestId: "p1", decision: "allow_always" }, null],
    [{ type: "approval", runId: "r1", approve: "yes" }, null],
    [{ type: "approval", runId: "r1", approve: false }, { type: "approval", runId: "r1", approve: false }],
  ])("reads the decision %j", (value, expected) => {
    expect(readTrayAction(value)).toEqual(expected);
  });
});
