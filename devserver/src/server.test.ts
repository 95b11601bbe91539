import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { CLOSE_AUTH_REFUSED } from "./events.ts";
import { DEMO, openSocket, type Started, startServer } from "./testing.ts";

describe("sign-in and tokens", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("signs in the demo person and answers their Me", async () => {
    const token = await s.login();
    const me = await s.call("GET", "/api/me", { token });
    assert.equal(me.status, 200);
    assert.equal(me.body.user.email, DEMO.email);
    assert.equal(me.body.user.passwordHash, undefined);
    assert.equal(me.body.workspace.name, "Harbor Lab");
    assert.equal(me.body.workspaces.length, 2);
  });

  it("refuses wrong passwords, unknown people and missing or bad tokens", async () => {
    for (const [email, password] of [
      [DEMO.email, "wrong-password"],
      ["nobody@example.com", DEMO.password],
      [DEMO.email, ""],
    ]) {
      const answer = await s.call("POST", "/api/auth/login", { body: { email, password } });
      assert.equal(answer.status, 401, `${email} / ${password}`);
      assert.equal(answer.body.error, "That email and password don't match an account here.");
    }
    assert.equal((await s.call("GET", "/api/me")).status, 401);
    assert.equal((await s.call("GET", "/api/me", { token: "qv_madeup" })).status, 401);
  });

  it("signs up a new person without a workspace, and logs out", async () => {
    const answer = await s.call("POST", "/api/auth/signup", {
      body: { name: "Ana Ruiz", email: "ana@example.com", password: "long enough" },
    });
    assert.equal(answer.status, 200);
    assert.equal(answer.body.me.workspace, null);
    assert.deepEqual(answer.body.me.workspaces, []);
    const again = await s.call("POST", "/api/auth/signup", {
      body: { name: "Ana", email: "ANA@example.com", password: "long enough" },
    });
    assert.equal(again.status, 409);
    const short = await s.call("POST", "/api/auth/signup", { body: { name: "B", email: "b@example.com", password: "short" } });
    assert.equal(short.status, 400);

    const token = answer.body.token as string;
    assert.equal((await s.call("POST", "/api/auth/logout", { token })).status, 200);
    assert.equal((await s.call("GET", "/api/me", { token })).status, 401);
  });

  it("answers CORS preflights for the app's origin", async () => {
    const response = await fetch(`${s.base}/api/me`, {
      method: "OPTIONS",
      headers: { Origin: "quorvane://localhost", "Access-Control-Request-Headers": "authorization,x-workspace-id" },
    });
    assert.equal(response.status, 204);
    assert.equal(response.headers.get("access-control-allow-origin"), "quorvane://localhost");
    assert.match(response.headers.get("access-control-allow-headers") ?? "", /Authorization.*X-Workspace-Id/);
  });

  it("refuses a workspace the person isn't in", async () => {
    const token = await s.login();
    const answer = await s.call("GET", "/api/workspace", { token, workspaceId: "ws_someone_elses" });
    assert.equal(answer.status, 403);
  });
});

describe("event stream", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());

  it("answers ready to a good token and closes on a bad one", async () => {
    const token = await s.login();
    const good = openSocket(s.base);
    await good.opened;
    good.send({ type: "auth", token, workspaceId: null, features: ["apps"] });
    await good.next("ready");
    good.ws.close();

    const bad = openSocket(s.base);
    await bad.opened;
    bad.send({ type: "auth", token: "qv_nope", workspaceId: null });
    assert.equal(await bad.closed, CLOSE_AUTH_REFUSED);
  });

  it("relays typing only to other people who accepted it", async () => {
    const mayaToken = await s.login();
    const theoToken = await s.login("theo@example.com");
    const state = await s.call("GET", "/api/_test/state");
    const workspaceId = state.body.workspaces[0].id as string;
    const general = (await s.call("GET", "/api/conversations", { token: mayaToken, workspaceId })).body.find(
      (c: { name: string }) => c.name === "general",
    );

    const maya = openSocket(s.base);
    const theo = openSocket(s.base);
    await Promise.all([maya.opened, theo.opened]);
    maya.send({ type: "auth", token: mayaToken, workspaceId });
    theo.send({ type: "auth", token: theoToken, workspaceId });
    await Promise.all([maya.next("ready"), theo.next("ready")]);
    theo.send({ type: "accept", events: ["conversation.typing"] });
    maya.send({ type: "accept", events: ["conversation.typing"] });
    // A round trip through the test controls orders the accepts before the typing.
    await s.call("GET", "/api/_test/state");
    maya.send({ type: "typing", roomId: general.id, parentId: null, typing: true });
    const typing = await theo.next("conversation.typing");
    assert.equal(typing.roomId, general.id);
    assert.equal(typing.typing, true);
    assert.equal(maya.received.filter((m) => m.type === "conversation.typing").length, 0);
    maya.ws.close();
    theo.ws.close();
  });
});

describe("test controls", () => {
  it("exist only when enabled", async () => {
    const s = await startServer({ testControls: false });
    try {
      assert.equal((await s.call("GET", "/api/_test/requests")).status, 404);
    } finally {
      await s.close();
    }
  });

  it("inject events, drop sockets, refuse sign-in and revoke tokens", async () => {
    const s = await startServer();
    try {
      const token = await s.login();
      const socket = openSocket(s.base);
      await socket.opened;
      socket.send({ type: "auth", token });
      await socket.next("ready");

      await s.call("POST", "/api/_test/event", { body: { event: { type: "app.changed", appId: "a1" } } });
      assert.equal((await socket.next("app.changed")).appId, "a1");

      await s.call("POST", "/api/_test/drop-sockets", { body: {} });
      await socket.closed;

      await s.call("POST", "/api/_test/refuse-auth", { body: { refuse: true } });
      const refused = openSocket(s.base);
      await refused.opened;
      refused.send({ type: "auth", token });
      assert.equal(await refused.closed, CLOSE_AUTH_REFUSED);
      assert.equal((await s.call("POST", "/api/auth/login", { body: DEMO })).status, 401);
      await s.call("POST", "/api/_test/refuse-auth", { body: { refuse: false } });

      await s.call("POST", "/api/_test/revoke-token", { body: { email: DEMO.email } });
      assert.equal((await s.call("GET", "/api/me", { token })).status, 401);
    } finally {
      await s.close();
    }
  });

  it("fail a route a given number of times, set features and log requests without tokens", async () => {
    const s = await startServer();
    try {
      const token = await s.login();
      await s.call("POST", "/api/_test/fail-route", {
        body: { path: "/api/me", status: 502, body: { error: "Down for a moment." }, times: 1 },
      });
      const failed = await s.call("GET", "/api/me", { token });
      assert.deepEqual([failed.status, failed.body.error], [502, "Down for a moment."]);
      assert.equal((await s.call("GET", "/api/me", { token })).status, 200);

      await s.call("PUT", "/api/_test/features", { body: { features: ["apps", "memory-review"] } });
      const workspace = await s.call("GET", "/api/workspace", { token });
      assert.deepEqual(workspace.body.capabilities.features, ["apps", "memory-review"]);
      await s.call("PUT", "/api/_test/capabilities", { body: { capabilities: { mail: true, maxUploadBytes: 10 } } });
      const changed = (await s.call("GET", "/api/workspace", { token })).body.capabilities;
      assert.deepEqual([changed.mail, changed.maxUploadBytes, changed.features.length], [true, 10, 2]);

      const log = (await s.call("GET", "/api/_test/requests")).body as Record<string, unknown>[];
      assert.ok(log.some((entry) => entry.path === "/api/me" && entry.status === 502));
      assert.ok(!JSON.stringify(log).includes(token));
      assert.ok(log.every((entry) => !String(entry.path).startsWith("/api/_test")));
    } finally {
      await s.close();
    }
  });
});

describe("the web interface", () => {
  it("serves built files, falls back to index.html, and never leaves the web folder", async () => {
    const { mkdtempSync, writeFileSync, mkdirSync } = await import("node:fs");
    const { join } = await import("node:path");
    const { tmpdir } = await import("node:os");
    const root = mkdtempSync(join(tmpdir(), "qv-web-"));
    mkdirSync(join(root, "web"));
    writeFileSync(join(root, "web", "index.html"), "<title>Quorvane</title>");
    writeFileSync(join(root, "web", "app.js"), "console.log(1)");
    writeFileSync(join(root, "secret.txt"), "outside");
    const s = await startServer({ webDir: join(root, "web") });
    try {
      const get = async (path: string) => {
        const response = await fetch(s.base + path);
        return [response.status, response.headers.get("content-type"), await response.text()];
      };
      assert.deepEqual(await get("/app.js"), [200, "text/javascript; charset=utf-8", "console.log(1)"]);
      assert.deepEqual(await get("/join/ABCD-EFGH"), [200, "text/html; charset=utf-8", "<title>Quorvane</title>"]);
      for (const path of ["/%2e%2e/secret.txt", "/..%2fsecret.txt", "/%2e%2e%5csecret.txt"]) {
        assert.equal((await get(path))[2], "<title>Quorvane</title>", path);
      }
      assert.equal((await get("/api/nothing"))[0], 404);
    } finally {
      await s.close();
    }
  });
});
