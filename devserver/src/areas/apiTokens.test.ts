import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { signedIn, type Started, startServer } from "../testing.ts";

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
    const made = await theo.call("POST", "/api/me/api-tokens", { name: "Laptop CLI", access: "write", areas: [], expiresAt: null });
    assert.equal(made.status, 200);
    const secret = made.body.secret as string;
    assert.ok(secret.endsWith(made.body.token.hint));
    assert.equal(JSON.stringify((await theo.call("GET", "/api/me/api-tokens")).body).includes(secret), false, "never answered again");
    const me = await s.call("GET", "/api/me", { token: secret });
    assert.equal(me.status, 200);
    assert.equal(me.body.user.email, "theo@example.com");
    const listed = (await theo.call("GET", "/api/me/api-tokens")).body;
    assert.ok(listed.tokens[0].lastUsedAt);
    assert.equal((await s.call("GET", "/api/me", { token: secret + "x" })).status, 401);

    assert.equal((await theo.call("GET", "/api/workspace/api-tokens")).status, 403);
    assert.equal((await maya.call("PUT", "/api/workspace/api-tokens/settings", { enabled: false })).status, 200);
    assert.equal((await s.call("GET", "/api/me", { token: secret })).status, 401);
    assert.equal((await theo.call("POST", "/api/me/api-tokens", { name: "x", access: "read", areas: [] })).status, 403);
    await maya.call("PUT", "/api/workspace/api-tokens/settings", { enabled: true });
    assert.equal((await s.call("GET", "/api/me", { token: secret })).status, 200);

    const all = (await maya.call("GET", "/api/workspace/api-tokens")).body;
    assert.equal(all.tokens.length, 1);
    const revoked = await maya.call("DELETE", `/api/workspace/api-tokens/${all.tokens[0].id}`);
    assert.deepEqual([revoked.body.state, revoked.body.revokedBy], ["revoked", maya.memberId]);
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
      assert.equal((await maya.call("POST", "/api/me/api-tokens", body)).status, 400, JSON.stringify(body));
    }
    const made = await maya.call("POST", "/api/me/api-tokens", { name: "Mine", access: "read", areas: ["rooms"], expiresAt: new Date(Date.now() + 86_400_000).toISOString() });
    assert.equal((await theo.call("DELETE", `/api/me/api-tokens/${made.body.token.id}`)).status, 404);
  });
});

describe("what an API token may do", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
  });

  it("keeps to its access, its areas and its workspace", async () => {
    const theo = await signedIn(s, "theo@example.com");
    const make = async (access: string, areas: string[]) =>
      (await theo.call("POST", "/api/me/api-tokens", { name: `${access} ${areas.join(",")}`, access, areas, expiresAt: null })).body.secret as string;
    const rooms = ((await theo.call("GET", "/api/conversations")).body as { id: string; kind: string; name?: string }[]).filter((c) => c.kind === "room");
    const roomId = rooms[0]!.id;
    const todo = async () => (await theo.call("POST", "/api/todos", { title: "Check the deploy" })).body.id as string;
    const secrets = {
      readRooms: await make("read", ["rooms"]),
      readAll: await make("read", []),
      writeTodos: await make("write", ["todos"]),
      adminTodos: await make("admin", ["todos"]),
      writeAll: await make("write", []),
    };
    const cases: [keyof typeof secrets, string, string | (() => Promise<string>), unknown, number][] = [
      ["readRooms", "GET", "/api/conversations", undefined, 200],
      ["readRooms", "GET", "/api/me", undefined, 200],
      ["readRooms", "GET", "/api/todos", undefined, 403],
      ["readRooms", "GET", `/api/rooms/${roomId}/messages`, undefined, 403],
      ["readAll", "GET", "/api/todos", undefined, 200],
      ["readAll", "GET", `/api/rooms/${roomId}/messages`, undefined, 200],
      ["readAll", "POST", "/api/todos", { title: "No" }, 403],
      ["readAll", "POST", `/api/rooms/${roomId}/messages`, { body: "No" }, 403],
      ["writeTodos", "POST", "/api/todos", { title: "Yes" }, 200],
      ["writeTodos", "DELETE", async () => `/api/todos/${await todo()}`, undefined, 403],
      ["writeTodos", "GET", "/api/search?q=deploy", undefined, 403],
      ["adminTodos", "DELETE", async () => `/api/todos/${await todo()}`, undefined, 200],
      ["writeAll", "POST", `/api/rooms/${roomId}/messages`, { body: "From a script" }, 200],
      ["writeAll", "PATCH", `/api/rooms/${roomId}`, { name: "renamed" }, 403],
      // No token makes tokens, changes the account or reaches workspace settings.
      ["writeAll", "POST", "/api/me/api-tokens", { name: "more", access: "admin", areas: [] }, 403],
      ["writeAll", "PATCH", "/api/me", { name: "Someone else" }, 403],
      ["writeAll", "GET", "/api/workspace/settings", undefined, 403],
      ["writeAll", "GET", "/api/workspace/api-tokens", undefined, 403],
    ];
    for (const [which, method, target, body, status] of cases) {
      const path = typeof target === "string" ? target : await target();
      const answer = await s.call(method, path, { token: secrets[which], body });
      assert.equal(answer.status, status, `${which} ${method} ${path}: ${JSON.stringify(answer.body)}`);
      if (status === 403) assert.match(answer.body.error, /\.$/);
    }

    // Another workspace of the same person is out of reach, even when named.
    const other = (await theo.call("POST", "/api/workspaces", { name: "Side project" })).body;
    const otherId = (other.workspace?.id ?? other.id) as string;
    assert.ok(otherId);
    const elsewhere = await s.call("GET", "/api/conversations", { token: secrets.writeAll, workspaceId: otherId });
    assert.equal(elsewhere.status, 403);
    assert.equal(elsewhere.body.error, "This API token works only in the workspace it was made in.");
    const me = await s.call("GET", "/api/me", { token: secrets.writeAll });
    assert.equal(me.body.workspace.id, theo.workspaceId);
  });

  it("a refused request doesn't count as a use", async () => {
    const theo = await signedIn(s, "theo@example.com");
    const secret = (await theo.call("POST", "/api/me/api-tokens", { name: "Reader", access: "read", areas: ["rooms"], expiresAt: null })).body.secret as string;
    assert.equal((await s.call("GET", "/api/todos", { token: secret })).status, 403);
    assert.equal((await theo.call("GET", "/api/me/api-tokens")).body.tokens[0].lastUsedAt, null);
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
    assert.equal((await theo.call("PUT", path, { summaries: "off" })).status, 403);
    assert.deepEqual((await maya.call("GET", "/api/workspace/settings")).body.memory, { summaries: "agents", provider: null, model: "", baseUrl: "", keySet: false });
    for (const [body, status] of [
      [{ summaries: "model", provider: "openai" }, 400],
      [{ summaries: "model", provider: "openai", apiKey: "sk-live-123456" }, 400],
      [{ summaries: "model", provider: "openai", apiKey: "sk-test-abcd", baseUrl: "http://models.example" }, 400],
      [{ summaries: "model", provider: "openai", apiKey: "sk-test-abcd", baseUrl: "http://127.0.0.1:8080/v1" }, 200],
    ] as const) {
      assert.equal((await maya.call("PUT", path, body)).status, status, JSON.stringify(body));
    }
    const saved = (await maya.call("GET", "/api/workspace/settings")).body;
    assert.equal(saved.memory.keySet, true);
    assert.equal(JSON.stringify(saved).includes("sk-test-abcd"), false);
    assert.equal((await maya.call("POST", `${path}/test`, {})).status, 200);
    // Another provider needs its own key.
    assert.equal((await maya.call("PUT", path, { summaries: "model", provider: "anthropic" })).status, 400);
    const removed = await maya.call("DELETE", path);
    assert.deepEqual([removed.body.memory.summaries, removed.body.memory.keySet], ["agents", false]);
  });
});
