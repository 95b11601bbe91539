import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { type Started, startServer } from "../testing.ts";

describe("apps", () => {
  let s: Started;
  let token: string;
  let tracker: { id: string; live: { versionId: string }; roomId: string };
  before(async () => (s = await startServer()));
  after(() => s.close());
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
    token = await s.login();
    const list = await s.call("GET", "/api/apps", { token });
    tracker = list.body.find((a: { name: string }) => a.name === "Launch tracker");
  });

  const appToken = async (appId: string, env: string) => (await s.call("POST", `/api/apps/${appId}/token`, { token, body: { env } })).body.token as string;

  it("lists the demo's apps in use, and the archived one apart", async () => {
    const list = await s.call("GET", "/api/apps", { token });
    assert.deepEqual(list.body.map((a: { name: string }) => a.name).sort(), ["Launch tracker", "Support digest"]);
    assert.equal(tracker.live.versionId.length > 0, true);
    const archived = await s.call("GET", "/api/apps?archived=1", { token });
    assert.deepEqual(archived.body.map((a: { name: string }) => a.name), ["Old mood board"]);
  });

  it("asks to publish a new version only of an app that has one live", async () => {
    const list = (await s.call("GET", "/api/apps", { token })).body as { name: string; live: unknown; pendingRequestId: string | null }[];
    const asking = list.filter((a) => a.pendingRequestId);
    assert.ok(asking.some((a) => a.name === "Support digest"));
    for (const app of asking) assert.ok(app.live, `${app.name} has nothing live`);
  });

  it("binds an app's token to its app and its data, and to the records calls only", async () => {
    const live = await appToken(tracker.id, "live");
    const search = (t: string, env: string, id = tracker.id) => s.call("POST", `/api/apps/${id}/records/search`, { token: t, body: { env, filter: [], limit: 10 } });
    assert.equal((await search(live, "live")).body.records.length, 4);
    assert.equal((await search(live, "preview")).status, 403);
    const other = (await s.call("GET", "/api/apps", { token })).body.find((a: { name: string }) => a.name === "Support digest");
    assert.equal((await search(live, "live", other.id)).status, 403);
    assert.equal((await s.call("GET", "/api/me", { token: live })).status, 401);
    assert.equal((await s.call("GET", `/api/apps/${tracker.id}`, { token: live })).status, 401);
    assert.equal((await search("apptok_madeup", "live")).status, 401);
  });

  it("serves a launch's files with a policy that reaches only this server and the allowed hosts", async () => {
    const allowed = await s.call("PATCH", `/api/apps/${tracker.id}`, { token, body: { networkAllow: ["https://api.example.com"] } });
    assert.equal(allowed.status, 200);
    const launch = await s.call("POST", `/api/apps/${tracker.id}/launch`, { token, body: {} });
    assert.equal(launch.body.env, "live");
    const page = await fetch(launch.body.url);
    const policy = page.headers.get("content-security-policy") ?? "";
    assert.match(policy, /^sandbox allow-scripts allow-forms;/);
    assert.match(policy, new RegExp(`connect-src ${s.base} https://api\\.example\\.com;`));
    assert.match(await page.text(), /<script src="app.js">/);
    const draft = await s.call("POST", `/api/apps/${tracker.id}/launch`, { token, body: { draft: true } });
    assert.equal(draft.body.env, "preview");
  });

  it("answers a file name an object inherits as nothing there", async () => {
    const launch = await s.call("POST", `/api/apps/${tracker.id}/launch`, { token, body: {} });
    const folder = String(launch.body.url).replace(/index\.html$/, "");
    for (const name of ["__proto__", "constructor", "toString", "hasOwnProperty"]) {
      const answer = await fetch(folder + name, { signal: AbortSignal.timeout(5000) });
      assert.equal(answer.status, 404, name);
      assert.equal(((await answer.json()) as { error: string }).error, "There's nothing at that address.", name);
    }
  });

  it("refuses an allowed host that isn't a plain origin", async () => {
    for (const bad of ["https://api.example.com; script-src *", "https://*.example.com", "javascript:alert(1)", "https://api.example.com/path"]) {
      const answer = await s.call("PATCH", `/api/apps/${tracker.id}`, { token, body: { networkAllow: [bad] } });
      assert.equal(answer.status, 400, bad);
      assert.equal(answer.body.error, "That isn't a web address.");
    }
  });

  it("publishes an agent's candidate with a standing, which becomes a grant and settles the card", async () => {
    const asked = await s.call("POST", "/api/_test/apps/publish-request", { body: { app: "Launch tracker", agent: "scout", note: "Burn-down" } });
    const decided = await s.call("POST", `/api/app-publish-requests/${asked.body.requestId}/decide`, { token, body: { action: "publish", standing: "24h" } });
    assert.equal(decided.status, 200);
    assert.equal(decided.body.live.number, 3);
    assert.equal(decided.body.grants.length, 1);
    assert.equal(decided.body.pendingRequestId, null);
    const again = await s.call("POST", `/api/app-publish-requests/${asked.body.requestId}/decide`, { token, body: { action: "decline" } });
    assert.equal(again.status, 409);
  });

  it("keeps an app in a private room from the people outside it", async () => {
    const room = [...s.server.store.conversations.values()].find((c) => c.name === "release-planning")!;
    const created = await s.call("POST", "/api/apps", { token, body: { roomId: room.id, name: "Plans", icon: "docs", template: "blank" } });
    assert.equal(created.status, 200);
    const theo = await s.login("theo@example.com");
    assert.equal((await s.call("GET", `/api/apps/${created.body.id}`, { token: theo })).status, 404);
    assert.equal((await s.call("POST", `/api/apps/${created.body.id}/token`, { token: theo, body: { env: "preview" } })).status, 404);
    assert.ok(!(await s.call("GET", "/api/apps", { token: theo })).body.some((a: { id: string }) => a.id === created.body.id));
  });
});
