import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startServer } from "../testing.ts";

type Started = Awaited<ReturnType<typeof startServer>>;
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
