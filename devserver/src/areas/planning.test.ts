import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { signedIn, type SignedIn, type Started, startServer } from "../testing.ts";

describe("planning rounds", () => {
  let s: Started;
  let maya: SignedIn;
  let agents: Record<string, string>;
  let taskId: string;
  const start = (body: Record<string, unknown> = {}) =>
    maya.call("POST", `/api/todos/${taskId}/planning`, { agentIds: [agents.scout, agents.quill], brief: " Weigh the cost. ", context: { repository: false }, rounds: 7, minutes: 20, ...body });
  const play = (outcome: string, extra: Record<string, unknown> = {}) => s.call("POST", "/api/_test/todos/planning", { body: { todoId: taskId, outcome, ...extra } });

  before(async () => (s = await startServer({ testControls: true })));
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
    maya = await signedIn(s);
    const members = (await maya.call("GET", "/api/members")).body as { id: string; handle: string }[];
    agents = Object.fromEntries(members.map((m) => [m.handle, m.id]));
    const tasks = (await maya.call("GET", "/api/todos?scope=you")).body.tasks as { task: { id: string; title: string } }[];
    taskId = tasks.find((t) => t.task.title === "Draft the launch announcement")!.task.id;
  });
  after(() => s.close());

  it("starts with the first planner on the floor, and refuses what the rules don't allow", async () => {
    const cases: [Record<string, unknown>, RegExp][] = [
      [{ agentIds: [agents.scout] }, /Two to five/],
      [{ rounds: 4 }, /Rounds are/],
      [{ minutes: 15 }, /Minutes are/],
    ];
    for (const [body, message] of cases) {
      const refused = await start(body);
      assert.equal(refused.status, 400, JSON.stringify(body));
      assert.match(refused.body.error ?? refused.body.message ?? "", message);
    }
    const started = await start();
    assert.equal(started.status, 200);
    const planning = started.body.todo.planning;
    assert.deepEqual([planning.state, planning.round, planning.roundsLimit, planning.turnAgentId], ["planning", 1, 7, agents.scout]);
    assert.deepEqual(planning.context, { thread: true, subtasks: true, activity: true, knowledge: true, repository: false });
    assert.equal(started.body.planExchange[0].body, "@scout Round 1 of 7: your turn.");
    assert.equal((await start()).status, 409, "a second planning while one is under way");
    const priya = await signedIn(s, "priya@example.com");
    assert.equal((await priya.call("POST", `/api/todos/${taskId}/planning/stop`)).status, 404, "outside the project it isn't there");
  });

  it("approves a proposed plan with the kept steps and hands it to the chosen agent", async () => {
    await start();
    assert.equal((await maya.call("POST", `/api/todos/${taskId}/planning/approve`, { agentId: agents.scout })).status, 409, "nothing to approve yet");
    await play("proposal");
    const detail = (await maya.call("GET", `/api/todos/${taskId}`)).body;
    assert.equal(detail.todo.planning.state, "proposed");
    assert.equal((await maya.call("GET", "/api/todos?scope=you")).body.tasks.find((t: { task: { id: string } }) => t.task.id === taskId).needsYou, "plan");
    assert.equal((await maya.call("POST", `/api/todos/${taskId}/planning/approve`, { agentId: agents.scout, keep: [] })).status, 400);
    const approved = await maya.call("POST", `/api/todos/${taskId}/planning/approve`, { agentId: agents.quill, keep: [2, 0] });
    assert.equal(approved.status, 200);
    const planning = approved.body.todo.planning;
    assert.equal(planning.state, "approved");
    assert.deepEqual(planning.steps, [
      { title: "Tighten the copy", done: false },
      { title: "Check it at 320 px wide", done: false },
    ]);
    assert.deepEqual([planning.chosenAgentId, planning.approvedBy, approved.body.todo.agent.memberId, approved.body.todo.agent.state], [agents.quill, maya.memberId, agents.quill, "working"]);
  });

  it("takes a decision on an escalation: an option, two more rounds, or dropping it", async () => {
    await start();
    await play("escalation", { question: "Which matters more this week, the copy or the layout?" });
    let planning = (await maya.call("GET", `/api/todos/${taskId}`)).body.todo.planning;
    assert.deepEqual([planning.state, planning.endReason, planning.stuck.options.length], ["escalated", "question", 2]);
    const extended = (await maya.call("POST", `/api/todos/${taskId}/planning/extend`, { answer: "The copy." })).body;
    assert.deepEqual([extended.todo.planning.state, extended.todo.planning.roundsLimit], ["planning", 9]);
    assert.ok(extended.planExchange.some((m: { body: string }) => m.body === "The copy."));
    await play("escalation");
    planning = (await maya.call("POST", `/api/todos/${taskId}/planning/choose`, { option: 1 })).body.todo.planning;
    assert.deepEqual([planning.state, planning.agreedBy], ["proposed", [agents.quill]]);
    const sentBack = (await maya.call("POST", `/api/todos/${taskId}/planning/send-back`, { feedback: "Shorter." })).body.todo.planning;
    assert.equal(sentBack.state, "planning");
    await play("escalation");
    const dropped = (await maya.call("DELETE", `/api/todos/${taskId}/planning`)).body;
    assert.equal(dropped.todo.planning, null);
    assert.equal((await start()).status, 200, "a dropped planning can start again");
  });
});
