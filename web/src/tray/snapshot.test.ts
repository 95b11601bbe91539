import type { Approval, Conversation, Gateway, Member, PermissionRequest, Run, Todo } from "../api/types";
import { buildTraySnapshot, normalizeHostname, type TraySnapshotInputs } from "./snapshot";

const NOW = new Date(2026, 2, 2, 15, 0).getTime();

function agent(id: string, name: string, owner = "me"): Member {
  return { id, kind: "agent", handle: name.toLowerCase(), displayName: name, agent: { ownerMemberId: owner, runtime: "codex", gatewayId: null } };
}
function run(id: string, status: Run["status"], extra: Partial<Run> = {}): Run {
  return { id, agentMemberId: "a1", roomId: "c1", status, createdAt: "2026-03-02T10:00:00Z", ...extra };
}
function todo(id: string, extra: Partial<Todo>): Todo {
  return { id, title: id, status: "open", createdAt: "2026-03-01T10:00:00Z", ...extra } as Todo;
}

function inputs(extra: Partial<TraySnapshotInputs> = {}): TraySnapshotInputs {
  return {
    server: "https://acme.example",
    connection: "online",
    workspace: { id: "w1", name: "Acme", serverVersion: "0.7.0" },
    workspaces: [{ id: "w1", name: "Acme", logoUrl: "https://acme.example/logo.png" }, { id: "w2", name: "Side", mentions: 2 }],
    me: { id: "me", name: "Maya" },
    agents: [],
    conversations: [{ id: "c1", title: "general" } as unknown as Conversation],
    gateways: [],
    approvals: [],
    permissions: [],
    runsToday: null,
    todos: null,
    now: NOW,
    displayName: (id) => ({ a1: "Scout", a2: "Quill", p1: "Priya" })[id ?? ""] ?? "Someone",
    conversationTitle: (c) => (c as unknown as { title: string }).title,
    runningRun: () => undefined,
    agentOnline: () => false,
    worksHere: () => false,
    ...extra,
  };
}

describe("buildTraySnapshot", () => {
  it("orders agents working, ready, offline; own first; then by name", () => {
    const agents = [agent("z", "Zed"), agent("b", "Bee", "other"), agent("a", "Ant", "other"), agent("w", "Wren"), agent("o", "Oak")];
    const snapshot = buildTraySnapshot(
      inputs({
        agents,
        runningRun: (id) => (id === "w" ? run("r", "running", { startedAt: "2026-03-02T14:00:00Z" }) : undefined),
        agentOnline: (id) => id !== "o",
        worksHere: (id) => id === "w",
      }),
    );
    expect(snapshot.agents!.map((a) => `${a.name}:${a.status}`)).toEqual(["Wren:working", "Zed:ready", "Ant:ready", "Bee:ready", "Oak:offline"]);
    expect(snapshot.agents![0]).toMatchObject({ startedAt: "2026-03-02T14:00:00Z", runtime: "codex", mine: true });
    expect([snapshot.working, snapshot.workingHere]).toEqual([1, 1]);
  });

  it("lists waiting items newest first by instant, counting a permission without status", () => {
    const permissions = [
      { id: "p-old", agentMemberId: "a1", roomId: "c1", tool: "Bash", summary: "", createdAt: "2026-03-02T10:00:00.000Z" },
      { id: "p-done", status: "approved", agentMemberId: "a1", roomId: "c1", tool: "Bash", summary: "x", createdAt: "2026-03-02T12:00:00Z" },
    ] as PermissionRequest[];
    const approvals: Approval[] = [
      { run: run("r-same", "approval" as Run["status"], { createdAt: "2026-03-02T10:00:00Z", requestedBy: "p1", roomId: "gone" }), text: "Ship it", where: "#release" },
      { run: run("r-new", "approval" as Run["status"], { createdAt: "2026-03-02T11:00:00Z", agentMemberId: "a2" }), text: "Deploy", where: "#ops" },
    ];
    const snapshot = buildTraySnapshot(inputs({ permissions, approvals, agents: [agent("a1", "Scout")] }));
    expect(snapshot.waiting).toBe(3);
    // "…00Z" and "…00.000Z" are one time: the newer approval leads, the two equal ones follow.
    expect(snapshot.waitingItems![0]!.id).toBe("r-new");
    expect(new Set(snapshot.waitingItems!.slice(1).map((i) => i.id))).toEqual(new Set(["p-old", "r-same"]));
    const permission = snapshot.waitingItems!.find((i) => i.id === "p-old")!;
    expect(permission).toMatchObject({ kind: "permission", agentId: "a1", title: "Bash", from: null, conversationId: "c1" });
    expect(snapshot.waitingItems!.find((i) => i.id === "r-same")).toMatchObject({ from: "Priya", conversationId: null });
    expect(snapshot.waitingItems![0]).toMatchObject({ kind: "approval", agentId: "a2" });
    expect(snapshot.agents![0]!.toApprove).toBe(1);
  });

  it("counts to-dos: an all-day one due today is due today, not overdue", () => {
    const dayStart = new Date(2026, 2, 2).toISOString();
    const snapshot = buildTraySnapshot(
      inputs({
        todos: [
          todo("all-day-today", { dueAt: dayStart, allDay: true }),
          todo("past", { dueAt: new Date(NOW - 3_600_000).toISOString() }),
          todo("later-today", { dueAt: new Date(NOW + 3_600_000).toISOString() }),
          todo("review", { agent: { memberId: "scout", state: "review" } }),
          todo("child", { parentId: "x", dueAt: dayStart }),
          todo("suggested", { suggestion: "pending" }),
          todo("done", { status: "done", dueAt: dayStart }),
        ],
      }),
    );
    expect(snapshot.todos).toEqual({ open: 4, overdue: 1, dueToday: 2, review: 1 });
    expect(snapshot.todosAttention).toBe(2);
    expect(buildTraySnapshot(inputs()).todos).toBeNull();
  });

  it("takes a cancelled run as last and never a running one", () => {
    const snapshot = buildTraySnapshot(
      inputs({
        runsToday: [
          run("1", "succeeded", { finishedAt: "2026-03-02T09:00:00Z" }),
          run("2", "cancelled", { finishedAt: "2026-03-02T11:00:00Z" }),
          run("3", "running", { finishedAt: "2026-03-02T12:00:00Z" }),
          run("4", "failed", { finishedAt: "2026-03-02T10:00:00Z", roomId: "unknown" }),
          run("5", "queued"),
        ],
      }),
    );
    expect(snapshot.runsToday).toMatchObject({ count: 5, done: 1, failed: 1, active: 2 });
    expect(snapshot.runsToday!.last).toEqual({ agentName: "Scout", status: "cancelled", where: "general", at: "2026-03-02T11:00:00Z", conversationId: "c1" });
  });

  it("lists own online gateways older than the server and the workspace basics", () => {
    const gateway = (id: string, extra: Partial<Gateway>): Gateway => ({ id, name: id, kind: "computer", online: true, ownerMemberId: "me", info: { version: "0.6.0" }, ...extra });
    const snapshot = buildTraySnapshot(
      inputs({
        gateways: [
          gateway("old", { info: { version: "0.6.0", install: "bundled" } }),
          gateway("same", { info: { version: "0.7.0" } }),
          gateway("offline", { online: false }),
          gateway("theirs", { ownerMemberId: "x" }),
          gateway("unknown", { info: {} }),
        ],
      }),
    );
    expect(snapshot.gatewayUpdates).toEqual([{ id: "old", name: "old", bundled: true }]);
    expect(snapshot).toMatchObject({ serverHost: "acme.example", workspaceLogo: "https://acme.example/logo.png", signedIn: true });
    expect(snapshot.workspaces!.map((w) => w.current)).toEqual([true, false]);
  });
});

describe("normalizeHostname", () => {
  it.each([
    ["Maya-Laptop.local", "maya-laptop"],
    ["MAYA-LAPTOP", "maya-laptop"],
    [null, ""],
  ])("%s", (name, normal) => {
    expect(normalizeHostname(name)).toBe(normal);
  });
});
