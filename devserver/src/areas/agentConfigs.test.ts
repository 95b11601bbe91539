import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { signedIn, type Started, startServer } from "../testing.ts";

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
    const agent = (await maya.call("POST", "/api/agents", { name: "Helper", instructions: "Be brief." })).body;
    const path = `/api/agents/${agent.id}`;
    await maya.call("POST", `${path}/maintainers`, { memberId: theo.memberId });
    const first = await maya.call("POST", `${path}/config-versions`, { summary: "First" });
    assert.equal(first.body.version, 1);
    assert.equal((await maya.call("POST", `${path}/config-versions`, { summary: "Again" })).status, 409);

    await maya.call("PUT", `${path}/eval-gate`, { on: true });
    const c = (await maya.call("POST", `${path}/eval-cases`, { name: "Short", prompt: "Say hi", checks: [{ kind: "includes", value: "hi" }, { kind: "max_words", value: " " }] })).body;
    assert.deepEqual(c.checks, [{ kind: "includes", value: "hi" }]);
    await maya.call("PATCH", path, { instructions: "Be very brief." });
    await maya.call("POST", `${path}/evals`, {});
    const running = (await maya.call("GET", `${path}/evals`)).body;
    assert.deepEqual([running.runs[0].status, running.runs[0].results[0].status, running.promotion.allowed], ["running", "pending", false]);
    await s.call("POST", "/api/_test/agent-evals/finish", { body: { agentId: agent.id, outputs: { [c.id]: "bye" } } });
    const failed = (await maya.call("GET", `${path}/evals`)).body;
    assert.deepEqual([failed.runs[0].status, failed.runs[0].passed, failed.runs[0].current, failed.promotion.allowed], ["failed", 0, true, false]);
    assert.equal((await theo.call("POST", `${path}/config-versions`, { summary: "Tweak" })).status, 403);
    assert.equal((await maya.call("POST", `${path}/config-versions`, { summary: "Tweak" })).status, 409);
    const past = await maya.call("POST", `${path}/config-versions`, { summary: "Tweak", override: "Checked by hand" });
    assert.deepEqual([past.body.version, past.body.evaluation, past.body.changes], [2, { override: "Checked by hand" }, ["instructions"]]);

    // A reviewed pass on the current settings opens the gate.
    await maya.call("PATCH", path, { instructions: "Shorter." });
    await maya.call("POST", `${path}/evals`, {});
    const run = (await maya.call("GET", `${path}/evals`)).body.runs[0];
    await s.call("POST", "/api/_test/agent-evals/finish", { body: { agentId: agent.id, outputs: { [c.id]: "hi there" } } });
    assert.equal((await maya.call("GET", `${path}/evals`)).body.promotion.allowed, true);
    assert.equal((await theo.call("POST", `${path}/evals/${run.id}/results/${c.id}/review`, { passed: false })).body.promotion.allowed, false);
  });

  it("copies a shared version to someone's own agent, and lists it in their directory", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const agent = (await maya.call("POST", "/api/agents", { name: "Helper", instructions: "Review carefully." })).body;
    const path = `/api/agents/${agent.id}`;
    await maya.call("POST", `${path}/mcp-servers`, { name: "linear", transport: "http", url: "https://mcp.linear.example" });
    const v1 = (await maya.call("POST", `${path}/config-versions`, { summary: "First" })).body;
    assert.equal((await theo.call("POST", `/api/agent-configs/${v1.id}/copy`, { name: "Mine" })).status, 403);
    assert.ok(!((await theo.call("GET", "/api/agent-directory")).body as { agentId: string }[]).some((e) => e.agentId === agent.id));
    await maya.call("PUT", `${path}/config-sharing`, { shared: true });
    const entry = ((await theo.call("GET", "/api/agent-directory")).body as { agentId: string; canCopy: boolean; latestVersion: { version: number } }[]).find((e) => e.agentId === agent.id)!;
    assert.deepEqual([entry.canCopy, entry.latestVersion.version], [true, 1]);
    assert.deepEqual(((await theo.call("GET", `/api/agent-configs/${v1.id}/check`)).body as { name: string }[]).map((m) => m.name), ["linear"]);
    const copy = await theo.call("POST", `/api/agent-configs/${v1.id}/copy`, { name: "  My Helper " });
    assert.deepEqual(
      [copy.body.agent.displayName, copy.body.agent.agent.ownerMemberId, copy.body.agent.agent.instructions, copy.body.agent.agent.shareMode, copy.body.agent.agent.copiedFrom.version],
      ["My Helper", theo.memberId, "Review carefully.", "private", 1],
    );
    assert.deepEqual(copy.body.missing.map((m: { name: string }) => m.name), ["linear"]);
    // The owner of the copy moves it to a newer version of its source; nobody else may.
    await maya.call("PATCH", path, { instructions: "Review and test." });
    const v2 = (await maya.call("POST", `${path}/config-versions`, { summary: "Tests too" })).body;
    assert.equal((await maya.call("POST", `/api/agents/${copy.body.agent.id}/config-versions/${v2.id}/apply`, {})).status, 403);
    const applied = await theo.call("POST", `/api/agents/${copy.body.agent.id}/config-versions/${v2.id}/apply`, {});
    assert.deepEqual([applied.body.agent.agent.instructions, applied.body.agent.agent.copiedFrom.version], ["Review and test.", 2]);
  });
});
