import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { signedIn, type Started, startServer } from "../testing.ts";

describe("an agent's work on a to-do", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());
  const control = (body: Record<string, unknown>) => s.call("POST", "/api/_test/todos/work", { body });

  it("gives the agent a working copy at hand-off, moves it on hand-in, and lets only an editor remove it", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const members = (await maya.call("GET", "/api/members")).body as { id: string; handle: string }[];
    const scout = members.find((m) => m.handle === "scout")!;
    const made = (await maya.call("POST", "/api/todos", { title: "Speed up the sync!", assigneeId: theo.memberId })).body;
    await maya.call("POST", `/api/todos/${made.id}/handoff`, { agentId: scout.id, report: "chat", finish: "review" });
    const handed = (await maya.call("GET", `/api/todos/${made.id}`)).body;
    assert.equal(handed.worktrees.length, 1);
    const [copy] = handed.worktrees;
    assert.equal(copy.branch, "todo/speed-up-the-sync");
    assert.equal(copy.headCommit, copy.baseCommit);
    assert.equal(copy.canRemove, true);
    await s.call("POST", "/api/_test/todos/agent", { body: { todoId: made.id, state: "review" } });
    const handedIn = (await maya.call("GET", `/api/todos/${made.id}`)).body.worktrees[0];
    assert.notEqual(handedIn.headCommit, handedIn.baseCommit);
    assert.deepEqual(handedIn.changedFiles, ["src/app.ts"]);
    // Someone who can't see it gets nothing; its owner removes it once, and again is harmless.
    const priya = await signedIn(s, "priya@example.com");
    assert.equal((await priya.call("DELETE", `/api/todos/${made.id}/worktrees/${copy.id}`)).status, 404);
    assert.equal((await maya.call("DELETE", `/api/todos/${made.id}/worktrees/${copy.id}`)).status, 200);
    assert.equal((await maya.call("DELETE", `/api/todos/${made.id}/worktrees/${copy.id}`)).status, 200);
    const removed = (await maya.call("GET", `/api/todos/${made.id}`)).body.worktrees[0];
    assert.equal(removed.status, "removed");
    assert.equal(removed.canRemove, false);
    assert.equal((await maya.call("DELETE", `/api/todos/${made.id}/worktrees/wt_none`)).status, 404);
  });

  it("hides an overlapping to-do's title and the costs others pay from whoever may not see them", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const made = (await maya.call("POST", "/api/todos", { title: "Fix the export", assigneeId: theo.memberId })).body;
    const hidden = (await maya.call("POST", "/api/todos", { title: "Maya's own export work" })).body;
    await control({
      todoId: made.id,
      worktree: { agent: "scout", overlaps: [{ title: "Maya's own export work", files: ["a.ts"] }] },
      usage: [
        { requester: "maya", sponsor: "maya", seconds: 100, costUsd: 0.5 },
        { requester: "theo", sponsor: "theo", seconds: 50, costUsd: 0.25, estimated: true },
        { requester: "theo", sponsor: "theo", seconds: 10 },
      ],
    });
    const forMaya = (await maya.call("GET", `/api/todos/${made.id}`)).body;
    const forTheo = (await theo.call("GET", `/api/todos/${made.id}`)).body;
    assert.equal(forMaya.worktrees[0].overlaps[0].title, "Maya's own export work");
    assert.equal(forTheo.worktrees[0].overlaps[0].title, null);
    assert.equal(forTheo.worktrees[0].overlaps[0].taskId, hidden.id);
    // Maya owns the workspace and sees every cost; Theo only his own.
    assert.deepEqual(
      { cost: forMaya.usage.costUsd, hidden: forMaya.usage.hiddenCostRuns, unpriced: forMaya.usage.unpricedRuns, estimated: forMaya.usage.estimatedRuns },
      { cost: 0.75, hidden: 0, unpriced: 1, estimated: 1 },
    );
    assert.deepEqual(
      { cost: forTheo.usage.costUsd, hidden: forTheo.usage.hiddenCostRuns, runs: forTheo.usage.runs, seconds: forTheo.usage.seconds },
      { cost: 0.25, hidden: 1, runs: 3, seconds: 160 },
    );
    assert.deepEqual(forTheo.usage.bySponsor, [
      { memberId: maya.memberId, runs: 1 },
      { memberId: theo.memberId, runs: 2 },
    ]);
  });

  it("settles an unanswered pull request with GitHub, never opening a second one", async () => {
    const maya = await signedIn(s);
    const found = (await maya.call("POST", "/api/todos", { title: "Link the issue" })).body;
    const missing = (await maya.call("POST", "/api/todos", { title: "Link another" })).body;
    assert.equal((await maya.call("POST", `/api/todos/${found.id}/github/reconcile`, {})).status, 409);
    await control({ todoId: found.id, github: { issueNumber: 7, actions: [{ status: "uncertain" }], foundOnGithub: true } });
    await control({ todoId: missing.id, github: { issueNumber: 9, actions: [{ status: "pending" }, { status: "failed", error: "No access." }] } });
    assert.deepEqual((await maya.call("POST", `/api/todos/${found.id}/github/reconcile`, {})).body, { settled: true });
    const linked = (await maya.call("GET", `/api/todos/${found.id}`)).body.github;
    assert.equal(linked.prUrl, "https://github.com/quorvane/desktop/pull/8");
    assert.deepEqual(linked.actions, []);
    assert.equal("foundOnGithub" in linked, false);
    assert.deepEqual((await maya.call("POST", `/api/todos/${missing.id}/github/reconcile`, {})).body, { settled: false });
    const notYet = (await maya.call("GET", `/api/todos/${missing.id}`)).body.github;
    assert.equal(notYet.prUrl, null);
    assert.deepEqual(notYet.actions, [{ status: "failed", error: "No access." }]);
  });

  it("waits for the due time when asked to start then", async () => {
    const maya = await signedIn(s);
    const members = (await maya.call("GET", "/api/members")).body as { id: string; handle: string }[];
    const scout = members.find((m) => m.handle === "scout")!;
    const due = new Date(Date.now() + 86_400_000).toISOString();
    const made = (await maya.call("POST", "/api/todos", { title: "Sum up the week", dueAt: due, recurrence: { freq: "weekly", weekdays: [1] }, autoStart: true })).body;
    const detail = (await maya.call("POST", `/api/todos/${made.id}/handoff`, { agentId: scout.id, report: "chat", finish: "close", start: "due" })).body;
    assert.equal(detail.todo.agent.state, "none");
    assert.equal(detail.todo.agent.run, null);
    assert.equal(detail.runs.length, 0);
  });
});

describe("the to-do test controls", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());

  it("puts a handed-off to-do's agent on sub-tasks of its own", async () => {
    const maya = await signedIn(s);
    const members = (await maya.call("GET", "/api/members")).body as { id: string; handle: string }[];
    const scout = members.find((m) => m.handle === "scout")!;
    const made = (await maya.call("POST", "/api/todos", { title: "Launch page" })).body;
    await maya.call("POST", `/api/todos/${made.id}/handoff`, { agentId: scout.id, report: "chat", finish: "review" });
    assert.equal((await s.call("POST", "/api/_test/todos/agent", { body: { todoId: made.id, state: "subtasks" } })).status, 200);
    const detail = (await maya.call("GET", `/api/todos/${made.id}`)).body;
    assert.equal(detail.todo.agent.state, "subtasks");
    assert.deepEqual(detail.todo.subtasks, { done: 0, total: 2, blocked: false });
    assert.deepEqual(detail.subtasks.map((t: { title: string; agent: { state: string } }) => [t.title, t.agent.state]), [
      ["Write the copy", "working"],
      ["Check the layout", "working"],
    ]);
  });
});
