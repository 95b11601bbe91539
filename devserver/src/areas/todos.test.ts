import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { listenAs, signedIn, type Started, startServer } from "../testing.ts";
import { nextOccurrence } from "./todos.ts";

const local = (y: number, m: number, d: number, h = 9) => new Date(y, m - 1, d, h, 30).toISOString();

describe("repeat rules", () => {
  it("moves the due time to the next occurrence at the same time of day", () => {
    const cases: [string, Parameters<typeof nextOccurrence>[1], string][] = [
      [local(2026, 3, 9), { freq: "daily" }, local(2026, 3, 10)],
      // Monday to the next chosen day, Thursday; Friday wraps round to Monday.
      [local(2026, 3, 9), { freq: "weekly", weekdays: [1, 4] }, local(2026, 3, 12)],
      [local(2026, 3, 13), { freq: "weekly", weekdays: [1, 5] }, local(2026, 3, 16)],
      [local(2026, 3, 9), { freq: "weekly", weekdays: [1] }, local(2026, 3, 16)],
      [local(2026, 1, 15), { freq: "monthly" }, local(2026, 2, 15)],
      // The 31st in a shorter month is its last day; December goes to January.
      [local(2026, 1, 31), { freq: "monthly" }, local(2026, 2, 28)],
      [local(2026, 12, 31), { freq: "monthly" }, local(2027, 1, 31)],
    ];
    for (const [from, rule, expected] of cases) assert.equal(nextOccurrence(from, rule), expected, `${from} ${JSON.stringify(rule)}`);
  });
});

describe("to-dos", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());

  it("keeps a to-do to its owner and those doing it, and only they change it", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const priya = await signedIn(s, "priya@example.com");
    const made = (await maya.call("POST", "/api/todos", { title: "  Draft the notes  ", priority: "high" })).body;
    assert.equal(made.title, "Draft the notes");
    for (const [method, path, body] of [
      ["GET", `/api/todos/${made.id}`, undefined],
      ["PATCH", `/api/todos/${made.id}`, { title: "x" }],
      ["DELETE", `/api/todos/${made.id}`, undefined],
      ["POST", `/api/todos/${made.id}/comments`, { body: "hi" }],
    ] as const) {
      assert.equal((await theo.call(method, path, body)).status, 404, `${method} ${path}`);
    }
    assert.equal((await maya.call("PATCH", `/api/todos/${made.id}`, { assigneeId: theo.memberId })).status, 200);
    const theoList = (await theo.call("GET", "/api/todos")).body.todos as { id: string }[];
    assert.ok(theoList.some((t) => t.id === made.id));
    // The one doing it may change it, but not give it to someone else or delete it.
    assert.equal((await theo.call("PATCH", `/api/todos/${made.id}`, { title: "Draft the release notes" })).status, 200);
    assert.equal((await theo.call("PATCH", `/api/todos/${made.id}`, { assigneeId: priya.memberId })).status, 403);
    assert.equal((await theo.call("DELETE", `/api/todos/${made.id}`)).status, 403);
    assert.equal((await priya.call("GET", `/api/todos/${made.id}`)).status, 404);
  });

  it("refuses bad fields with a sentence and keeps the record as it was", async () => {
    const maya = await signedIn(s);
    const made = (await maya.call("POST", "/api/todos", { title: "Plan the week" })).body;
    const cases: [Record<string, unknown>, RegExp][] = [
      [{ title: "   " }, /title/],
      [{ title: "x".repeat(501) }, /500/],
      [{ recurrence: { freq: "daily" } }, /due date/],
      [{ dueAt: "tomorrow-ish" }, /isn't a time/],
      [{ priority: "urgent" }, /high, normal or low/],
      [{ title: "Renamed", labels: "bug" }, /labels/],
    ];
    for (const [patch, message] of cases) {
      const answer = await maya.call("PATCH", `/api/todos/${made.id}`, patch);
      assert.equal(answer.status, 400, JSON.stringify(patch));
      assert.match(answer.body.error ?? answer.body.message, message);
    }
    assert.equal((await maya.call("GET", `/api/todos/${made.id}`)).body.todo.title, "Plan the week");
  });

  it("comes round again when a repeating to-do is marked done, and logs it", async () => {
    const maya = await signedIn(s);
    const due = local(2030, 3, 11, 17);
    const made = (await maya.call("POST", "/api/todos", { title: "Weekly report", dueAt: due, recurrence: { freq: "weekly", weekdays: [new Date(due).getDay()] } })).body;
    const done = (await maya.call("PATCH", `/api/todos/${made.id}`, { status: "done" })).body;
    assert.equal(done.status, "open");
    assert.equal(done.dueAt, local(2030, 3, 18, 17));
    const detail = (await maya.call("GET", `/api/todos/${made.id}`)).body;
    assert.ok(detail.events.some((e: { kind: string }) => e.kind === "recurred"));
    // Clearing the due time clears the rule with it.
    assert.equal((await maya.call("PATCH", `/api/todos/${made.id}`, { dueAt: null })).body.recurrence, null);
  });

  it("sends the change to those involved, its notice only to the others", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const sockets = await Promise.all([maya, theo].map((who) => listenAs(s, who)));
    const made = (await maya.call("POST", "/api/todos", { title: "Pick the colours" })).body;
    await sockets[0]!.next("todo.updated");
    await maya.call("PATCH", `/api/todos/${made.id}`, { assigneeId: theo.memberId });
    const toMaya = await sockets[0]!.next("todo.updated");
    const toTheo = await sockets[1]!.next("todo.updated");
    assert.equal(toMaya.notice, null);
    assert.deepEqual((toTheo.notice as { kind: string }).kind, "assigned");
    await maya.call("DELETE", `/api/todos/${made.id}`);
    assert.equal((await sockets[1]!.next("todo.removed")).todoId, made.id);
    for (const socket of sockets) socket.ws.close();
  });

  it("hands a to-do from a message to an agent in its thread, and falls back to a new chat", async () => {
    const maya = await signedIn(s);
    const general = ((await maya.call("GET", "/api/conversations")).body as { id: string; name?: string }[]).find((c) => c.name === "general")!;
    const posted = (await maya.call("POST", `/api/rooms/${general.id}/messages`, { body: "Check the sign-in timeout" })).body;
    const members = (await maya.call("GET", "/api/members")).body as { id: string; handle: string }[];
    const scout = members.find((m) => m.handle === "scout")!;
    const fromMessage = (await maya.call("POST", "/api/todos", { title: "Check the sign-in timeout", sourceMessageId: posted.id ?? posted.message?.id })).body;
    const thread = (await maya.call("POST", `/api/todos/${fromMessage.id}/handoff`, { agentId: scout.id, report: "thread", finish: "review" })).body;
    assert.equal(thread.todo.agent.report, "thread");
    assert.equal(thread.todo.agent.reportRoomId, general.id);
    assert.equal(thread.todo.agent.state, "working");
    const plain = (await maya.call("POST", "/api/todos", { title: "Tidy the docs" })).body;
    const chat = (await maya.call("POST", `/api/todos/${plain.id}/handoff`, { agentId: scout.id, report: "thread", finish: "review" })).body;
    assert.equal(chat.todo.agent.report, "chat");
    await s.call("POST", "/api/_test/todos/agent", { body: { todoId: plain.id, state: "review" } });
    const review = (await maya.call("GET", `/api/todos/${plain.id}`)).body;
    assert.equal(review.todo.agent.state, "review");
    assert.equal(review.evidence.length, 1);
    assert.equal((await maya.call("POST", `/api/todos/${plain.id}/send-back`, { feedback: "  " })).status, 400);
    assert.equal((await maya.call("POST", `/api/todos/${plain.id}/send-back`, { feedback: "Add the index too" })).body.todo.agent.state, "working");
  });

  it("refuses a dependency that would wait in a circle", async () => {
    const maya = await signedIn(s);
    const a = (await maya.call("POST", "/api/todos", { title: "A" })).body;
    const b = (await maya.call("POST", "/api/todos", { title: "B" })).body;
    assert.equal((await maya.call("POST", `/api/todos/${a.id}/dependencies`, { dependsOnId: b.id })).status, 200);
    const circle = await maya.call("POST", `/api/todos/${b.id}/dependencies`, { dependsOnId: a.id });
    assert.equal(circle.status, 400);
    const bView = (await maya.call("GET", `/api/todos/${b.id}`)).body.todo;
    assert.deepEqual(bView.blocking.map((l: { id: string }) => l.id), [a.id]);
  });
});
