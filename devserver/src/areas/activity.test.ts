import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { type Started, startServer } from "../testing.ts";

describe("runs of today and decisions", () => {
  let s: Started;
  let token: string;
  let workspaceId: string;
  before(async () => {
    s = await startServer();
    token = await s.login();
    workspaceId = (await s.call("GET", "/api/me", { token })).body.workspace.id as string;
  });
  after(() => s.close());

  it("lists today's runs since a time and refuses a time that isn't one", async () => {
    const midnight = new Date();
    midnight.setHours(0, 0, 0, 0);
    const runs = (await s.call("GET", `/api/activity/runs?since=${encodeURIComponent(midnight.toISOString())}`, { token, workspaceId })).body as { status: string }[];
    const statuses = runs.map((r) => r.status);
    for (const status of ["succeeded", "failed", "running", "approval"]) assert.ok(statuses.includes(status), status);
    const future = (await s.call("GET", `/api/activity/runs?since=${encodeURIComponent(new Date(Date.now() + 3_600_000).toISOString())}`, { token, workspaceId })).body;
    assert.deepEqual(future, []);
    assert.equal((await s.call("GET", "/api/activity/runs?since=soon", { token, workspaceId })).status, 400);
  });

  it("approves the waiting run once, and decides the permission request once", async () => {
    const approvals = (await s.call("GET", "/api/approvals", { token, workspaceId })).body as { run: { id: string } }[];
    assert.equal(approvals.length, 1);
    const id = approvals[0]!.run.id;
    const approved = await s.call("POST", `/api/runs/${id}/approve`, { token, workspaceId, body: {} });
    assert.equal(approved.status, 200);
    assert.equal(approved.body.status, "running");
    assert.equal((await s.call("POST", `/api/runs/${id}/decline`, { token, workspaceId, body: {} })).status, 409);
    assert.deepEqual((await s.call("GET", "/api/approvals", { token, workspaceId })).body, []);

    const [permission] = (await s.call("GET", "/api/permissions", { token, workspaceId })).body as { id: string }[];
    assert.equal((await s.call("POST", `/api/permissions/${permission!.id}/decide`, { token, workspaceId, body: { decision: "maybe" } })).status, 400);
    assert.equal((await s.call("POST", `/api/permissions/${permission!.id}/decide`, { token, workspaceId, body: { decision: "allow" } })).status, 200);
    assert.equal((await s.call("POST", `/api/permissions/${permission!.id}/decide`, { token, workspaceId, body: { decision: "deny" } })).status, 409);
    assert.deepEqual((await s.call("GET", "/api/permissions", { token, workspaceId })).body, []);
  });

  it("answers the version a test sets, in the server facts and the workspace", async () => {
    assert.equal((await s.call("PUT", "/api/_test/server-version", { body: { version: "" } })).status, 400);
    assert.equal((await s.call("PUT", "/api/_test/server-version", { body: { version: "0.6.8" } })).status, 200);
    assert.equal((await s.call("GET", "/api/server")).body.version, "0.6.8");
    assert.equal((await s.call("GET", "/api/me", { token })).body.workspace.serverVersion, "0.6.8");
  });
});
