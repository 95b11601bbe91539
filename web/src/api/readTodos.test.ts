import { describe, expect, it, vi } from "vitest";
import { readRun } from "./readRuns";
import { readOneTodo, readTodo, readTodos } from "./readTodos";

const run = {
  id: "r1",
  agentMemberId: "scout",
  roomId: "c1",
  requestedBy: "maya",
  triggerMessageId: null,
  threadRootId: "m1",
  replyMessageId: null,
  status: "running",
  waitReason: "budget",
  position: 2,
  activity: [{ kind: "tool", text: "Ran the tests", at: "2025-03-01T10:00:00.000Z" }],
  error: null,
  session: { mode: "fresh", runtime: "claude-code", shortId: "ab12" },
  runtime: "claude-code",
  authorization: { basis: "owner", reason: "Maya owns it" },
  reconnectBy: null,
  recovery: { by: "maya", action: "retry" },
  budget: { runs: 3 },
  permissions: [{ id: "p1" }],
  usage: { toolCalls: 4 },
  ephemeral: { result: "Done", command: "/ask" },
  createdAt: "2025-03-01T09:00:00.000Z",
  startedAt: "2025-03-01T09:01:00.000Z",
  finishedAt: null,
};

const todo = {
  id: "t1",
  title: "Fix the date picker's week start",
  notes: "Monday in en-GB",
  status: "open",
  stage: "review",
  statusId: null,
  ownerId: "maya",
  assigneeId: null,
  assigneeIds: ["maya", "theo"],
  parentId: null,
  projectId: "p1",
  visibility: "project",
  ref: "QV-12",
  priority: "high",
  dueAt: "2025-03-02T23:59:00.000Z",
  allDay: true,
  startAt: null,
  recurrence: { freq: "weekly", weekdays: [1, 3] },
  autoStart: false,
  remindAt: null,
  labels: ["Design"],
  suggestion: "pending",
  suggestedBy: "scout",
  source: { messageId: "m1", roomId: "c1", parentId: null, authorId: "theo", excerpt: "week starts", deleted: false },
  roomId: "c1",
  agent: {
    memberId: "scout",
    state: "review",
    handedBy: "maya",
    finish: "review",
    report: "chat",
    reportRoomId: null,
    reportThreadId: null,
    summary: "Follows the locale",
    blocker: null,
    needs: null,
    run,
  },
  agentPausedAt: null,
  plan: { items: [{ title: "Write tests", notes: "", agentId: null }], note: "Two steps" },
  planning: {
    id: "pl1",
    state: "proposed",
    round: 2,
    roundsLimit: 3,
    agentIds: ["scout", "wren"],
    agreedBy: ["scout"],
    turnAgentId: null,
    deadlineAt: "2025-03-01T12:00:00.000Z",
    proposedBy: "wren",
    plan: { approach: "Read the locale", steps: ["a", "b"], risks: "none", suggestedAgentId: "scout" },
    context: { thread: true, repository: false },
    stuck: { question: "Which?", agreed: "Both", options: [{ title: "A", means: "a", backers: ["scout"] }] },
    endReason: null,
    steps: [{ title: "a", done: true }],
    approvedBy: null,
    chosenAgentId: null,
  },
  blocked: { needs: "A decision", onMemberId: "maya", byMemberId: "scout", at: "2025-03-01T10:00:00.000Z" },
  subtasks: { done: 1, total: 3, blocked: false },
  dependsOn: [{ id: "t2", title: "Pick a library", status: "done", stage: "done", doerId: null, visible: true }],
  blocking: [],
  related: [{ id: "t3", title: "Tidy the pickers", status: "open", visible: false }],
  position: 4,
  unread: true,
  completedAt: null,
  createdAt: "2025-02-20T09:00:00.000Z",
  updatedAt: "2025-03-01T09:00:00.000Z",
  canEdit: true,
  acceptance: "Both locales pass",
};

const odd = [
  ["a number", 42],
  ["an object", { html: "<b>x</b>" }],
  ["a list", ["x"]],
  ["null", null],
] as const;

describe("readTodo", () => {
  it("keeps every field of a to-do and its agent's run as the server sends them", () => {
    expect(readTodo(todo)).toEqual(todo);
  });

  it.each(odd)("leaves out a to-do whose title is %s", (_, title) => {
    expect(readTodo({ ...todo, title })).toBeNull();
  });

  it.each([...odd, ["an empty text", ""] as const])("leaves out a to-do whose id is %s", (_, id) => {
    expect(readTodo({ ...todo, id })).toBeNull();
  });

  it.each(["notes", "stage", "ownerId", "updatedAt", "acceptance", "dueAt", "parentId", "projectId", "completedAt", "allDay", "canEdit", "unread"])(
    "leaves out a %s of the wrong type",
    (field) => {
      for (const value of [{ a: 1 }, [1], field === "allDay" || field === "canEdit" || field === "unread" ? "yes" : 7]) {
        expect(readTodo({ ...todo, [field]: value })).not.toHaveProperty(field);
      }
    },
  );

  it("reads a status of the wrong type as open, and leaves out lists and parts it can't read", () => {
    const read = readTodo({
      ...todo,
      status: 1,
      labels: "Design",
      assigneeIds: [1, "maya", null],
      recurrence: { freq: "hourly" },
      agent: { memberId: 5, state: "working" },
      planning: "proposed",
      subtasks: { done: "1", total: -2 },
      dependsOn: [{ id: "t2" }, { id: "t4", title: "Ship it", status: 3 }],
      source: { messageId: { id: "m1" }, excerpt: 9 },
      position: "4",
    })!;
    expect(read.status).toBe("open");
    expect(read).not.toHaveProperty("labels");
    expect(read.assigneeIds).toEqual(["maya"]);
    expect(read).not.toHaveProperty("recurrence");
    expect(read).not.toHaveProperty("agent");
    expect(read).not.toHaveProperty("planning");
    expect(read).not.toHaveProperty("position");
    expect(read.subtasks).toEqual({ done: 0, total: 0 });
    expect(read.dependsOn).toEqual([{ id: "t4", title: "Ship it", status: "open" }]);
    expect(read.source).toEqual({});
  });

  it("keeps a to-do whose agent's run can't be read, without the run", () => {
    expect(readTodo({ ...todo, agent: { ...todo.agent, run: { id: "r1", status: "exploded" } } })?.agent?.run).toBeNull();
  });

  it("takes __proto__ and constructor as plain ids and titles, changing no prototype", () => {
    for (const id of ["__proto__", "constructor"]) {
      const read = readTodo(JSON.parse(JSON.stringify({ ...todo, id, title: id, ownerId: id, labels: [id] })));
      expect(read).toMatchObject({ id, title: id, ownerId: id, labels: [id] });
      expect(Object.getPrototypeOf(read)).toBe(Object.prototype);
    }
    const poisoned = readTodo(JSON.parse('{"id":"t9","title":"x","__proto__":{"canEdit":true},"agent":{"memberId":"a","__proto__":{"state":"review"}}}'));
    expect(poisoned?.canEdit).toBeUndefined();
    expect(poisoned?.agent?.state).toBe("none");
  });
});

describe("readRun", () => {
  it("keeps every field of a run", () => {
    expect(readRun(run)).toEqual(run);
  });

  it.each([["an unknown status", { status: "exploded" }], ["no id", { id: 3 }]])("leaves out a run with %s", (_, fields) => {
    expect(readRun({ ...run, ...fields })).toBeNull();
  });

  it("leaves out activity lines and session parts it can't read", () => {
    const read = readRun({ ...run, activity: [{ text: 5 }, "x", { kind: "tool", text: "ok" }], session: { mode: 1, note: "n" }, authorization: { basis: 1 } })!;
    expect(read.activity).toEqual([{ kind: "tool", text: "ok", at: "" }]);
    expect(read.session).toEqual({ note: "n" });
    expect(read).not.toHaveProperty("authorization");
  });
});

describe("readTodos", () => {
  it("drops what it can't read and tells it once", () => {
    const told = vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(readTodos([todo, { id: "t2" }, 3, null, { ...todo, id: "t5" }]).map((t) => t.id)).toEqual(["t1", "t5"]);
    expect(readOneTodo({ title: "no id" })).toBeNull();
    expect(told.mock.calls.filter(([line]) => String(line).includes("a to-do "))).toHaveLength(1);
    told.mockRestore();
  });

  it("reads a list of 100,000 to-dos", () => {
    const many = Array.from({ length: 100_000 }, (_, i) => ({ id: `t${i}`, title: `To-do ${i}`, status: "open", labels: ["a"], createdAt: "2025-01-01T00:00:00.000Z" }));
    expect(readTodos(many)).toHaveLength(100_000);
  });

  it("reads a to-do with a 100,000-label list and a 950,000-character title", () => {
    const long = "x".repeat(950_000);
    const read = readTodo({ ...todo, title: long, labels: Array.from({ length: 100_000 }, (_, i) => (i % 2 ? `l${i}` : i)) });
    expect(read?.title).toHaveLength(950_000);
    expect(read?.labels).toHaveLength(50_000);
  });
});
