import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { signedIn, type Started, startServer } from "../testing.ts";

describe("agent ownership and MCP servers", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
  });

  it("hands an agent over: only the receiver accepts, on their own computer, and its servers stay behind", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const agent = (await maya.call("POST", "/api/agents", { name: "Helper" })).body;
    const server = await maya.call("POST", `/api/agents/${agent.id}/mcp-servers`, { name: "linear", transport: "http", url: "https://mcp.linear.example", headers: [{ key: "Authorization", value: "Bearer s3cret" }] });
    assert.deepEqual(server.body.headers, [{ key: "Authorization", set: true }]);
    assert.ok(!JSON.stringify((await maya.call("GET", `/api/agents/${agent.id}/tools`)).body).includes("s3cret"));
    assert.equal((await theo.call("POST", `/api/agents/${agent.id}/transfers`, { to: theo.memberId })).status, 403);
    const transfer = (await maya.call("POST", `/api/agents/${agent.id}/transfers`, { to: theo.memberId })).body;
    const theirs = (await theo.call("GET", "/api/agent-transfers")).body as { id: string; canAccept: boolean }[];
    assert.deepEqual(theirs.map((t) => [t.id, t.canAccept]), [[transfer.id, true]]);
    assert.equal((await maya.call("POST", `/api/agent-transfers/${transfer.id}/accept`, { gatewayId: null })).status, 403);
    const mayaComputer = ((await maya.call("GET", "/api/gateways")).body as { id: string; ownerMemberId: string }[]).find((g) => g.ownerMemberId === maya.memberId)!;
    assert.equal((await theo.call("POST", `/api/agent-transfers/${transfer.id}/accept`, { gatewayId: mayaComputer.id })).status, 400);
    const accepted = await theo.call("POST", `/api/agent-transfers/${transfer.id}/accept`, { gatewayId: null });
    assert.equal(accepted.body.agent.agent.ownerMemberId, theo.memberId);
    assert.deepEqual(accepted.body.droppedServers, ["linear"]);
    assert.equal((await theo.call("GET", "/api/agent-transfers")).body.length, 0);
  });

  it("lets a maintainer remove only themselves, and a workspace agent needs a workspace computer and a payer", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const agent = (await maya.call("POST", "/api/agents", { name: "Helper" })).body;
    const added = await maya.call("POST", `/api/agents/${agent.id}/maintainers`, { memberId: theo.memberId });
    assert.deepEqual(added.body.agent.maintainers, [theo.memberId]);
    assert.equal((await theo.call("POST", `/api/agents/${agent.id}/transfers`, { to: "workspace" })).status, 403);
    assert.deepEqual((await theo.call("DELETE", `/api/agents/${agent.id}/maintainers/${theo.memberId}`)).body.agent.maintainers, []);

    const transfer = (await maya.call("POST", `/api/agents/${agent.id}/transfers`, { to: "workspace" })).body;
    const computer = ((await maya.call("GET", "/api/gateways")).body as { id: string; ownerMemberId: string }[]).find((g) => g.ownerMemberId === maya.memberId)!;
    assert.equal((await maya.call("POST", `/api/agent-transfers/${transfer.id}/accept`, { gatewayId: computer.id, funding: "Office key" })).status, 400);
    assert.equal((await theo.call("PUT", `/api/gateways/${computer.id}/workspace`, { on: true })).status, 403);
    assert.equal((await maya.call("PUT", `/api/gateways/${computer.id}/workspace`, { on: true })).status, 200);
    assert.equal((await maya.call("POST", `/api/agent-transfers/${transfer.id}/accept`, { gatewayId: computer.id, funding: "  " })).status, 400);
    const accepted = await maya.call("POST", `/api/agent-transfers/${transfer.id}/accept`, { gatewayId: computer.id, funding: "Office key" });
    assert.deepEqual([accepted.body.agent.agent.ownership, accepted.body.agent.agent.funding], ["workspace", "Office key"]);
    assert.equal((await maya.call("PUT", `/api/gateways/${computer.id}/workspace`, { on: false })).status, 409);
  });

  it("removing a person pauses their agents until someone takes them over", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const agent = (await theo.call("POST", "/api/agents", { name: "Theo's helper" })).body;
    assert.equal((await theo.call("DELETE", `/api/workspace/members/${maya.memberId}`)).status, 403);
    assert.equal((await maya.call("DELETE", `/api/workspace/members/${maya.memberId}`)).status, 400);
    assert.equal((await maya.call("DELETE", `/api/workspace/members/${theo.memberId}`)).status, 200);
    const members = (await maya.call("GET", "/api/members")).body as { id: string; agent?: { needsOwnerSince: string | null; pausedAt: string | null } }[];
    const left = members.find((m) => m.id === agent.id)!;
    assert.ok(left.agent!.needsOwnerSince && left.agent!.pausedAt);
    // A workspace owner may now hand it to anyone, themselves included.
    const transfer = await maya.call("POST", `/api/agents/${agent.id}/transfers`, { to: maya.memberId });
    assert.equal(transfer.status, 200);
    const accepted = await maya.call("POST", `/api/agent-transfers/${transfer.body.id}/accept`, { gatewayId: null });
    assert.deepEqual([accepted.body.agent.agent.ownerMemberId, accepted.body.agent.agent.needsOwnerSince], [maya.memberId, null]);
  });

  it("keeps a saved secret when an update sends null and refuses others' servers", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const agent = (await maya.call("POST", "/api/agents", { name: "Helper" })).body;
    const path = `/api/agents/${agent.id}/mcp-servers`;
    const made = (await maya.call("POST", path, { name: "pg", transport: "stdio", command: "pg-mcp", args: [], env: [{ key: "A", value: "1" }, { key: "B", value: "2" }] })).body;
    const kept = await maya.call("PUT", `${path}/${made.id}`, { name: "pg", transport: "stdio", command: "pg-mcp", args: [], env: [{ key: "A", value: null }, { key: "B", value: "3" }], enabled: false });
    assert.deepEqual(kept.body.env, [{ key: "A", set: true }, { key: "B", set: true }]);
    assert.equal(kept.body.enabled, false);
    assert.equal((await maya.call("POST", path, { name: "pg", transport: "stdio", command: "x" })).status, 409);
    assert.equal((await maya.call("POST", path, { name: "Bad Name", transport: "stdio", command: "x" })).status, 400);
    assert.equal((await theo.call("POST", path, { name: "x", transport: "stdio", command: "x" })).status, 403);
    assert.equal((await theo.call("GET", `/api/agents/${agent.id}/tools`)).body.customServers, undefined);
  });
});
