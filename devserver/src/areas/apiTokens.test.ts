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

describe("API tokens", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
  });

  it("shows the secret once, reaches /api/me as its person, and stops when revoked, expired or switched off", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const made = await theo("POST", "/api/me/api-tokens", { name: "Laptop CLI", access: "write", areas: [], expiresAt: null });
    assert.equal(made.status, 200);
    const secret = made.body.secret as string;
    assert.ok(secret.endsWith(made.body.token.hint));
    assert.equal(JSON.stringify((await theo("GET", "/api/me/api-tokens")).body).includes(secret), false, "never answered again");
    const me = await s.call("GET", "/api/me", { token: secret });
    assert.equal(me.status, 200);
    assert.equal(me.body.user.email, "theo@example.com");
    const listed = (await theo("GET", "/api/me/api-tokens")).body;
    assert.ok(listed.tokens[0].lastUsedAt);
    assert.equal((await s.call("GET", "/api/me", { token: secret + "x" })).status, 401);

    assert.equal((await theo("GET", "/api/workspace/api-tokens")).status, 403);
    assert.equal((await maya("PUT", "/api/workspace/api-tokens/settings", { enabled: false })).status, 200);
    assert.equal((await s.call("GET", "/api/me", { token: secret })).status, 401);
    assert.equal((await theo("POST", "/api/me/api-tokens", { name: "x", access: "read", areas: [] })).status, 403);
    await maya("PUT", "/api/workspace/api-tokens/settings", { enabled: true });
    assert.equal((await s.call("GET", "/api/me", { token: secret })).status, 200);

    const all = (await maya("GET", "/api/workspace/api-tokens")).body;
    assert.equal(all.tokens.length, 1);
    const revoked = await maya("DELETE", `/api/workspace/api-tokens/${all.tokens[0].id}`);
    assert.deepEqual([revoked.body.state, revoked.body.revokedBy], ["revoked", maya.me.id]);
    assert.equal((await s.call("GET", "/api/me", { token: secret })).status, 401);
  });

  it("refuses bad bodies and another person's token", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    for (const body of [
      { name: "", access: "read", areas: [] },
      { name: "x".repeat(61), access: "read", areas: [] },
      { name: "x", access: "root", areas: [] },
      { name: "x", access: "read", areas: ["secrets"] },
      { name: "x", access: "read", areas: [], expiresAt: "2001-01-01T00:00:00Z" },
    ]) {
      assert.equal((await maya("POST", "/api/me/api-tokens", body)).status, 400, JSON.stringify(body));
    }
    const made = await maya("POST", "/api/me/api-tokens", { name: "Mine", access: "read", areas: ["rooms"], expiresAt: new Date(Date.now() + 86_400_000).toISOString() });
    assert.equal((await theo("DELETE", `/api/me/api-tokens/${made.body.token.id}`)).status, 404);
  });
});

describe("memory settings", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
  });

  it("keeps the key to itself, checks addresses, and lets only owners change it", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const path = "/api/workspace/settings/memory";
    assert.equal((await theo("PUT", path, { summaries: "off" })).status, 403);
    assert.deepEqual((await maya("GET", "/api/workspace/settings")).body.memory, { summaries: "agents", provider: null, model: "", baseUrl: "", keySet: false });
    for (const [body, status] of [
      [{ summaries: "model", provider: "openai" }, 400],
      [{ summaries: "model", provider: "openai", apiKey: "sk-live-123456" }, 400],
      [{ summaries: "model", provider: "openai", apiKey: "sk-test-abcd", baseUrl: "http://models.example" }, 400],
      [{ summaries: "model", provider: "openai", apiKey: "sk-test-abcd", baseUrl: "http://127.0.0.1:8080/v1" }, 200],
    ] as const) {
      assert.equal((await maya("PUT", path, body)).status, status, JSON.stringify(body));
    }
    const saved = (await maya("GET", "/api/workspace/settings")).body;
    assert.equal(saved.memory.keySet, true);
    assert.equal(JSON.stringify(saved).includes("sk-test-abcd"), false);
    assert.equal((await maya("POST", `${path}/test`, {})).status, 200);
    // Another provider needs its own key.
    assert.equal((await maya("PUT", path, { summaries: "model", provider: "anthropic" })).status, 400);
    const removed = await maya("DELETE", path);
    assert.deepEqual([removed.body.memory.summaries, removed.body.memory.keySet], ["agents", false]);
  });
});
