import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { signedIn, type Started, startServer } from "../testing.ts";

describe("workspace connections", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
  });

  it("keeps values, never answers them, and a null keeps the stored one", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const body = { name: "billing", kind: "api", description: "Invoices", url: "https://billing.example/api", headers: [{ key: "Authorization", value: "Bearer sk_live_1" }], enabled: true };
    assert.equal((await theo.call("POST", "/api/connections", body)).status, 403);
    const made = (await maya.call("POST", "/api/connections", body)).body;
    assert.deepEqual([made.transport, made.headers], ["http", [{ key: "Authorization" }]]);
    assert.equal((await maya.call("POST", "/api/connections", body)).status, 409);
    const overview = await theo.call("GET", "/api/connections");
    assert.ok(!JSON.stringify(overview.body).includes("sk_live_1"));
    assert.equal(overview.body.canManage, false);
    const off = await maya.call("PUT", `/api/connections/${made.id}`, { ...body, headers: [{ key: "Authorization", value: null }], enabled: false });
    assert.deepEqual([off.body.enabled, off.body.headers], [false, [{ key: "Authorization" }]]);
    // A new key needs its value.
    assert.equal((await maya.call("PUT", `/api/connections/${made.id}`, { ...body, headers: [{ key: "X-New", value: null }] })).status, 400);
    // A template's required field must be there; an optional one may be left out.
    assert.equal((await maya.call("POST", "/api/connections", { name: "pg", kind: "mcp", template: "postgres", transport: "stdio", command: "npx", args: [], env: [] })).status, 400);
    assert.equal((await maya.call("POST", "/api/connections", { name: "pg", kind: "mcp", template: "postgres", transport: "stdio", command: "npx", args: [], env: [{ key: "DATABASE_URL", value: "postgres://r@db/app" }] })).status, 200);
  });

  it("a command granted to someone else's agent waits for its owner; asks are decided by workspace owners", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const theirs = (await theo.call("POST", "/api/agents", { name: "Theo's helper" })).body;
    const c = (await maya.call("POST", "/api/connections", { name: "pg", kind: "mcp", transport: "stdio", command: "pg-mcp", args: [], env: [{ key: "DATABASE_URL", value: "x" }] })).body;
    const api = (await maya.call("POST", "/api/connections", { name: "billing", kind: "api", url: "https://billing.example", headers: [] })).body;
    const granted = await maya.call("PUT", `/api/connections/${c.id}/grants/${theirs.id}`, { rooms: [] });
    assert.equal(granted.body.grants[0].status, "awaiting_owner");
    assert.equal((await maya.call("POST", `/api/connections/${c.id}/grants/${theirs.id}/accept`)).status, 403);
    let mine = (await theo.call("GET", `/api/agents/${theirs.id}/connections`)).body;
    assert.deepEqual([mine.isOwner, mine.granted[0].grant.status, mine.granted[0].env, mine.requestable.map((r: { name: string }) => r.name)], [true, "awaiting_owner", ["DATABASE_URL"], ["billing"]]);
    await theo.call("POST", `/api/connections/${c.id}/grants/${theirs.id}/accept`);
    const asked = await theo.call("POST", `/api/agents/${theirs.id}/connection-requests`, { connectionId: api.id, why: "Invoices" });
    assert.equal(asked.body.connectionName, "billing");
    mine = (await theo.call("GET", `/api/agents/${theirs.id}/connections`)).body;
    assert.deepEqual([mine.granted[0].grant.status, mine.requests.length, mine.requestable.length], ["active", 1, 0]);
    const overview = (await maya.call("GET", "/api/connections")).body;
    const general = overview.rooms.find((r: { name: string }) => r.name === "general");
    assert.equal((await theo.call("POST", `/api/connection-requests/${overview.requests[0].id}/decide`, { action: "grant" })).status, 403);
    await maya.call("POST", `/api/connection-requests/${overview.requests[0].id}/decide`, { action: "grant", rooms: [general.id] });
    mine = (await theo.call("GET", `/api/agents/${theirs.id}/connections`)).body;
    assert.deepEqual(mine.granted.find((g: { name: string }) => g.name === "billing").grant, { status: "active", rooms: [{ label: "#general" }] });
    // The agent's owner may take a connection off it.
    assert.equal((await theo.call("DELETE", `/api/connections/${api.id}/grants/${theirs.id}`)).status, 200);
  });
});
