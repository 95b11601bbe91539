import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { startServer } from "../testing.ts";

type Started = Awaited<ReturnType<typeof startServer>>;

async function signedIn(s: Started, email?: string) {
  const token = await s.login(email);
  const me = await s.call("GET", "/api/me", { token });
  const workspaceId = me.body.workspace.id as string;
  const call = (method: string, path: string, body?: unknown) => s.call(method, path, { token, workspaceId, body });
  return Object.assign(call, { me: me.body.member as { id: string } });
}

describe("agent configuration versions, evaluations and copies", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
  });

  it("gates publishing on a passing evaluation of the current settings; only the owner publishes past it", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const agent = (await maya("POST", "/api/agents", { name: "Helper", instructions: "Be brief." })).body;
    const path = `/api/agents/${agent.id}`;
    await maya("POST", `${path}/maintainers`, { memberId: theo.me.id });
    const first = await maya("POST", `${path}/config-versions`, { summary: "First" });
    assert.equal(first.body.version, 1);
    assert.equal((await maya("POST", `${path}/config-versions`, { summary: "Again" })).status, 409);

    await maya("PUT", `${path}/eval-gate`, { on: true });
    const c = (await maya("POST", `${path}/eval-cases`, { name: "Short", prompt: "Say hi", checks: [{ kind: "includes", value: "hi" }, { kind: "max_words", value: " " }] })).body;
    assert.deepEqual(c.checks, [{ kind: "includes", value: "hi" }]);
    await maya("PATCH", path, { instructions: "Be very brief." });
    await maya("POST", `${path}/evals`, {});
    const running = (await maya("GET", `${path}/evals`)).body;
    assert.deepEqual([running.runs[0].status, running.runs[0].results[0].status, running.promotion.allowed], ["running", "pending", false]);
    await s.call("POST", "/api/_test/agent-evals/finish", { body: { agentId: agent.id, outputs: { [c.id]: "bye" } } });
    const failed = (await maya("GET", `${path}/evals`)).body;
    assert.deepEqual([failed.runs[0].status, failed.runs[0].passed, failed.runs[0].current, failed.promotion.allowed], ["failed", 0, true, false]);
    assert.equal((await theo("POST", `${path}/config-versions`, { summary: "Tweak" })).status, 403);
    assert.equal((await maya("POST", `${path}/config-versions`, { summary: "Tweak" })).status, 409);
    const past = await maya("POST", `${path}/config-versions`, { summary: "Tweak", override: "Checked by hand" });
    assert.deepEqual([past.body.version, past.body.evaluation, past.body.changes], [2, { override: "Checked by hand" }, ["instructions"]]);

    // A reviewed pass on the current settings opens the gate.
    await maya("PATCH", path, { instructions: "Shorter." });
    await maya("POST", `${path}/evals`, {});
    const run = (await maya("GET", `${path}/evals`)).body.runs[0];
    await s.call("POST", "/api/_test/agent-evals/finish", { body: { agentId: agent.id, outputs: { [c.id]: "hi there" } } });
    assert.equal((await maya("GET", `${path}/evals`)).body.promotion.allowed, true);
    assert.equal((await theo("POST", `${path}/evals/${run.id}/results/${c.id}/review`, { passed: false })).body.promotion.allowed, false);
  });

  it("copies a shared version to someone's own agent, and lists it in their directory", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const agent = (await maya("POST", "/api/agents", { name: "Helper", instructions: "Review carefully." })).body;
    const path = `/api/agents/${agent.id}`;
    await maya("POST", `${path}/mcp-servers`, { name: "linear", transport: "http", url: "https://mcp.linear.example" });
    const v1 = (await maya("POST", `${path}/config-versions`, { summary: "First" })).body;
    assert.equal((await theo("POST", `/api/agent-configs/${v1.id}/copy`, { name: "Mine" })).status, 403);
    assert.ok(!((await theo("GET", "/api/agent-directory")).body as { agentId: string }[]).some((e) => e.agentId === agent.id));
    await maya("PUT", `${path}/config-sharing`, { shared: true });
    const entry = ((await theo("GET", "/api/agent-directory")).body as { agentId: string; canCopy: boolean; latestVersion: { version: number } }[]).find((e) => e.agentId === agent.id)!;
    assert.deepEqual([entry.canCopy, entry.latestVersion.version], [true, 1]);
    assert.deepEqual(((await theo("GET", `/api/agent-configs/${v1.id}/check`)).body as { name: string }[]).map((m) => m.name), ["linear"]);
    const copy = await theo("POST", `/api/agent-configs/${v1.id}/copy`, { name: "  My Helper " });
    assert.deepEqual(
      [copy.body.agent.displayName, copy.body.agent.agent.ownerMemberId, copy.body.agent.agent.instructions, copy.body.agent.agent.shareMode, copy.body.agent.agent.copiedFrom.version],
      ["My Helper", theo.me.id, "Review carefully.", "private", 1],
    );
    assert.deepEqual(copy.body.missing.map((m: { name: string }) => m.name), ["linear"]);
    // The owner of the copy moves it to a newer version of its source; nobody else may.
    await maya("PATCH", path, { instructions: "Review and test." });
    const v2 = (await maya("POST", `${path}/config-versions`, { summary: "Tests too" })).body;
    assert.equal((await maya("POST", `/api/agents/${copy.body.agent.id}/config-versions/${v2.id}/apply`, {})).status, 403);
    const applied = await theo("POST", `/api/agents/${copy.body.agent.id}/config-versions/${v2.id}/apply`, {});
    assert.deepEqual([applied.body.agent.agent.instructions, applied.body.agent.agent.copiedFrom.version], ["Review and test.", 2]);
  });
});
