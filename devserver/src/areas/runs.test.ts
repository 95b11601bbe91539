import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { listenAs, type Started, startServer } from "../testing.ts";

interface RunView {
  id: string;
  status: string;
  waitReason?: string;
  position?: number;
  activity: { kind: string; text: string }[];
  permissions: { id: string; summary: string }[];
  replyMessageId: string | null;
  usage?: { toolCalls: number };
}

describe("runs", () => {
  let s: Started;
  let maya: { token: string; workspaceId: string };
  let theo: { token: string; workspaceId: string };
  let generalId: string;
  before(async () => {
    s = await startServer();
    const mayaToken = await s.login();
    const workspaceId = (await s.call("GET", "/api/me", { token: mayaToken })).body.workspace.id as string;
    maya = { token: mayaToken, workspaceId };
    theo = { token: await s.login("theo@example.com"), workspaceId };
    const rooms = (await s.call("GET", "/api/conversations", maya)).body as { id: string; name: string }[];
    generalId = rooms.find((r) => r.name === "general")!.id;
  });
  after(() => s.close());

  const post = (who: typeof maya, body: string) => s.call("POST", `/api/rooms/${generalId}/messages`, { ...who, body: { body } });
  const move = async (body: Record<string, unknown>) => {
    const answer = await s.call("POST", "/api/_test/runs/move", { body });
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    return answer.body as RunView;
  };
  const runsOfGeneral = async () => (await s.call("GET", `/api/rooms/${generalId}/runs`, maya)).body as RunView[];

  it("a mention starts a run that a test moves through a step, a permission and a reply", async () => {
    const message = (await post(maya, "@scout what does the README say?")).body as { id: string };
    const run = (await runsOfGeneral()).find((r) => (r as unknown as { triggerMessageId: string }).triggerMessageId === message.id)!;
    assert.equal(run.status, "running");
    await move({ runId: run.id, step: { kind: "tool", text: "Using Read: README.md" } });
    const asked = await move({ runId: run.id, permission: { summary: "Run npm test", suggestedRule: "Bash(npm test)" } });
    assert.equal(asked.permissions.length, 1);
    const mine = (await s.call("GET", "/api/permissions", maya)).body as { id: string; runId: string }[];
    const request = mine.find((p) => p.runId === run.id)!;
    // Theo isn't a decider.
    assert.equal((await s.call("POST", `/api/permissions/${request.id}/decide`, { ...theo, body: { decision: "allow" } })).status, 403);
    assert.equal((await s.call("POST", `/api/permissions/${request.id}/decide`, { ...maya, body: { decision: "allow_always" } })).status, 200);
    const scout = ((await s.call("GET", "/api/members", maya)).body as { handle: string; agent?: { allowRules?: string[] } }[]).find((m) => m.handle === "scout");
    assert.deepEqual(scout?.agent?.allowRules, ["Bash(npm test)"]);
    const done = await move({ runId: run.id, finish: { reply: "It covers setup.", usage: { toolCalls: 2, inputTokens: 1000, outputTokens: 200 } } });
    assert.equal(done.status, "succeeded");
    assert.deepEqual(done.permissions, []);
    assert.ok(done.replyMessageId);
  });

  it("denies a request nobody answers by its end, tells everyone, and refuses a late answer", async () => {
    await post(maya, "@scout run the tests");
    const run = await move({ agent: "scout" });
    const asked = await move({ runId: run.id, permission: { summary: "Run the suite" } });
    const requestId = asked.permissions[0]!.id;
    const socket = await listenAs(s, maya);
    // Its end comes in a moment; a read of the list arms the wake-up for the new end.
    s.server.store.permissions.get(requestId)!.expiresAt = new Date(Date.now() + 150).toISOString();
    assert.ok(((await s.call("GET", "/api/permissions", maya)).body as { id: string }[]).some((p) => p.id === requestId));
    await socket.waitFor((e) => e.type === "permissions.changed");
    socket.close();
    assert.equal(s.server.store.permissions.get(requestId)!.status, "denied");
    assert.ok(!((await s.call("GET", "/api/permissions", maya)).body as { id: string }[]).some((p) => p.id === requestId));
    const after = (await runsOfGeneral()).find((r) => r.id === run.id)!;
    assert.deepEqual(after.permissions, []);
    assert.ok(after.activity.some((a) => a.text === "Denied: Run the suite"));
    const late = await s.call("POST", `/api/permissions/${requestId}/decide`, { ...maya, body: { decision: "allow" } });
    assert.equal(late.status, 409);
    await move({ runId: run.id, status: "cancelled" });
  });

  it("a request already past its end is denied on the next read, and an answer to it is refused", async () => {
    await post(maya, "@scout lint it");
    const run = await move({ agent: "scout" });
    const asked = await move({ runId: run.id, permission: { summary: "Run the linter" } });
    const requestId = asked.permissions[0]!.id;
    s.server.store.permissions.get(requestId)!.expiresAt = new Date(Date.now() - 1000).toISOString();
    const late = await s.call("POST", `/api/permissions/${requestId}/decide`, { ...maya, body: { decision: "allow" } });
    assert.equal(late.status, 409);
    assert.equal(late.body.error, "Nobody answered in time, so it was denied.");
    assert.equal(s.server.store.permissions.get(requestId)!.status, "denied");
    await move({ runId: run.id, status: "cancelled" });
  });

  it("queues a second request behind the running one and starts it when the first ends", async () => {
    await post(maya, "@scout first");
    const first = await move({ agent: "scout" });
    await post(maya, "@scout second");
    const second = await move({ agent: "scout" });
    assert.equal(second.status, "queued");
    assert.equal(second.position, 1);
    assert.equal((await s.call("POST", `/api/runs/${first.id}/cancel`, { ...theo, body: {} })).status, 200);
    const after = (await runsOfGeneral()).find((r) => r.id === second.id)!;
    assert.equal(after.status, "running");
    assert.equal((await s.call("POST", `/api/runs/${first.id}/cancel`, { ...maya, body: {} })).status, 409);
    await move({ runId: second.id, status: "failed", error: "The tests didn't pass." });
    const retried = (await s.call("POST", `/api/runs/${second.id}/retry`, { ...maya, body: {} })).body as RunView;
    assert.equal(retried.status, "running");
    assert.deepEqual(retried.activity, []);
    await move({ runId: second.id, status: "cancelled" });
  });

  it("a teammate's request to an agent that requires approval waits for its owner", async () => {
    const members = (await s.call("GET", "/api/members", maya)).body as { id: string; handle: string }[];
    const scoutId = members.find((m) => m.handle === "scout")!.id;
    assert.equal((await s.call("PUT", `/api/agents/${scoutId}/sharing`, { ...maya, body: { mode: "everyone", requireApproval: true } })).status, 200);
    await post(theo, "@scout tidy the docs");
    const waiting = await move({ agent: "scout" });
    assert.equal(waiting.status, "approval");
    assert.equal(((await s.call("GET", "/api/approvals", maya)).body as unknown[]).length >= 1, true);
    assert.equal((await s.call("POST", `/api/runs/${waiting.id}/approve`, { ...theo, body: {} })).status, 403);
    const approved = (await s.call("POST", `/api/runs/${waiting.id}/approve`, { ...maya, body: {} })).body as RunView;
    assert.equal(approved.status, "running");
    // The owner's own requests don't wait.
    await post(maya, "@scout and this");
    assert.equal((await move({ agent: "scout" })).status, "queued");
  });

  it("an interrupted run with uncertain actions resumes only once they're acknowledged", async () => {
    await post(maya, "@quill look at the logs");
    const run = await move({ agent: "quill" });
    await move({ runId: run.id, interrupt: { restartWarnings: ["It had pushed a branch."] } });
    const list = (await s.call("GET", "/api/runs/interrupted", theo)).body as { run: RunView; where: string }[];
    assert.equal(list.find((entry) => entry.run.id === run.id)?.where, "#general");
    assert.equal((await s.call("POST", `/api/runs/${run.id}/recover`, { ...theo, body: { action: "restart" } })).status, 409);
    assert.equal((await s.call("POST", `/api/runs/${run.id}/recover`, { ...theo, body: { action: "explode" } })).status, 400);
    assert.equal((await s.call("POST", `/api/runs/${run.id}/recover`, { ...theo, body: { action: "restart", acknowledge: true } })).status, 200);
    assert.equal((await s.call("POST", `/api/runs/${run.id}/recover`, { ...theo, body: { action: "leave" } })).status, 409);
    // With an outside action of unknown outcome, only leaving it is allowed.
    const again = await move({ agent: "quill" });
    await move({ runId: again.id, interrupt: { uncertainActions: 1 } });
    assert.equal((await s.call("POST", `/api/runs/${again.id}/recover`, { ...theo, body: { action: "resume", acknowledge: true } })).status, 409);
    assert.equal((await s.call("POST", `/api/runs/${again.id}/recover`, { ...theo, body: { action: "leave" } })).status, 200);
  });
});

describe("approving for the owner", () => {
  let s: Started;
  before(async () => {
    s = await startServer();
  });
  after(() => s.close());

  it("a backup approver decides until their date; a policy lets a teammate start it without waiting", async () => {
    const mayaToken = await s.login();
    const workspaceId = (await s.call("GET", "/api/me", { token: mayaToken })).body.workspace.id as string;
    const maya = { token: mayaToken, workspaceId };
    const theo = { token: await s.login("theo@example.com"), workspaceId };
    const priya = { token: await s.login("priya@example.com"), workspaceId };
    const members = (await s.call("GET", "/api/members", maya)).body as { id: string; handle: string }[];
    const id = (handle: string) => members.find((m) => m.handle === handle)!.id;
    const general = ((await s.call("GET", "/api/conversations", maya)).body as { id: string; name: string }[]).find((c) => c.name === "general")!.id;
    await s.call("PUT", `/api/agents/${id("scout")}/sharing`, { ...maya, body: { mode: "everyone", requireApproval: true } });
    const soon = new Date(Date.now() + 86_400_000).toISOString();

    assert.equal((await s.call("POST", `/api/agents/${id("scout")}/backup-approvers`, { ...theo, body: { approverId: id("priya"), expiresAt: soon } })).status, 403);
    assert.equal((await s.call("POST", `/api/agents/${id("scout")}/backup-approvers`, { ...maya, body: { approverId: id("priya"), expiresAt: "2000-01-01T00:00:00Z" } })).status, 400);
    assert.equal((await s.call("POST", `/api/agents/${id("scout")}/backup-approvers`, { ...maya, body: { approverId: id("priya"), expiresAt: soon } })).status, 200);
    await s.call("POST", `/api/rooms/${general}/messages`, { ...theo, body: { body: "@scout check the links" } });
    const waiting = (await s.call("POST", "/api/_test/runs/move", { body: { agent: "scout" } })).body as RunView;
    assert.equal(waiting.status, "approval");
    assert.ok(((await s.call("GET", "/api/approvals", priya)).body as { run: { id: string } }[]).some((a) => a.run.id === waiting.id));
    assert.equal((await s.call("POST", `/api/runs/${waiting.id}/decline`, { ...priya, body: {} })).body.status, "declined");

    const policy = await s.call("POST", `/api/agents/${id("scout")}/access-policies`, { ...maya, body: { requesterId: id("theo"), expiresAt: soon, maxRunsPerDay: 1, roomIds: [general] } });
    assert.equal(policy.status, 200);
    await s.call("POST", `/api/rooms/${general}/messages`, { ...theo, body: { body: "@scout first" } });
    assert.equal(((await s.call("POST", "/api/_test/runs/move", { body: { agent: "scout" } })).body as RunView).status, "running");
    // Past its daily cap it waits again.
    await s.call("POST", `/api/rooms/${general}/messages`, { ...theo, body: { body: "@scout second" } });
    assert.equal(((await s.call("POST", "/api/_test/runs/move", { body: { agent: "scout" } })).body as RunView).status, "approval");
    const listed = (await s.call("GET", `/api/agents/${id("scout")}/access-policies`, maya)).body as { runsToday: number }[];
    assert.equal(listed[0]!.runsToday, 1);
    const revoked = await s.call("DELETE", `/api/agents/${id("scout")}/access-policies/${policy.body.id}`, maya);
    assert.equal(revoked.body.sentBackForApproval, 0);
  });
});
