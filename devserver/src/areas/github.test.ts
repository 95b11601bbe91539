import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { signedIn, type Started, startServer } from "../testing.ts";

describe("the workspace's GitHub App", () => {
  let s: Started;
  before(async () => {
    s = await startServer();
  });
  after(() => s.close());

  it("is made through the browser step, installed, and removed with the follows it carried", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    assert.equal((await theo.call("POST", "/api/workspace/github/manifest", {})).status, 403);

    const general = await maya.room("general");
    assert.equal((await maya.call("POST", `/api/rooms/${general.id}/github`, { repository: "acme/web" })).status < 300, true);
    assert.equal((await maya.call("DELETE", "/api/workspace/github")).status, 200);
    const blank = (await maya.call("GET", "/api/workspace/github")).body;
    assert.equal(blank.configured, false);
    assert.equal((await maya.call("GET", "/api/workspace/github/repositories")).status, 409);

    // No step was started: the control refuses to finish one.
    assert.equal((await s.call("POST", "/api/_test/github/app", { body: { step: "create" } })).status, 409);
    const started = (await maya.call("POST", "/api/workspace/github/manifest", {})).body;
    assert.match(started.url, /^https:\/\/github\.com\//);
    assert.equal(started.reachable, false, "a loopback server can't be reached from GitHub");
    await s.call("POST", "/api/_test/github/app", { body: { step: "create", account: "acme", repositories: ["acme/web"] } });
    const made = (await maya.call("GET", "/api/workspace/github")).body;
    assert.ok(made.verifiedAt);
    assert.equal(made.signIn, true);
    assert.deepEqual(made.installations.map((i: { account: string }) => i.account), ["acme"]);
    assert.equal("repositories" in made.installations[0], false);
    assert.equal("privateKeyHash" in made, false);
    assert.deepEqual((await maya.call("GET", "/api/workspace/github/repositories")).body, ["acme/web"]);

    await maya.call("POST", `/api/rooms/${general.id}/github`, { repository: "acme/web" });
    const removed = (await maya.call("DELETE", `/api/workspace/github/installations/${made.installations[0].id}`)).body;
    assert.deepEqual(removed, { removed: 1, keptOnGithub: false });
  });

  it("links a login a member typed once an owner confirms it", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const cases: [string, number][] = [
      ["-theo", 400],
      ["theo--x", 400],
      ["a".repeat(40), 400],
      ["theo-b", 200],
    ];
    for (const [login, status] of cases) assert.equal((await theo.call("PUT", "/api/me/github", { login })).status, status, login);
    assert.equal((await maya.call("PUT", "/api/me/github", { login: "THEO-B" })).status, 409);
    const claimed = (await maya.call("GET", "/api/workspace/github/links")).body;
    assert.equal(claimed.find((l: { login: string }) => l.login === "theo-b").status, "claimed");
    assert.equal((await theo.call("POST", "/api/workspace/github/links/theo-b/confirm", {})).status, 403);
    const confirmed = (await maya.call("POST", "/api/workspace/github/links/theo-b/confirm", {})).body;
    assert.equal(confirmed.status, "confirmed");
  });

  it("keeps hand-made keys to itself and asks for a real key", async () => {
    const maya = await signedIn(s);
    await maya.call("DELETE", "/api/workspace/github");
    assert.equal((await maya.call("PUT", "/api/workspace/github", { appId: 12 })).status, 400, "the first save needs a key and a secret");
    assert.equal((await maya.call("PUT", "/api/workspace/github", { appId: 12, privateKey: "not a key", webhookSecret: "s" })).status, 400);
    const key = "-----BEGIN RSA PRIVATE KEY-----\nMIIB\n-----END RSA PRIVATE KEY-----";
    const saved = await maya.call("PUT", "/api/workspace/github", { appId: 12, privateKey: key, webhookSecret: "s3cret" });
    assert.equal(saved.status, 200);
    assert.doesNotMatch(JSON.stringify(saved.body), /MIIB|s3cret/);
    assert.equal((await maya.call("GET", "/api/workspace/github")).body.verifiedAt, null);
    assert.ok((await maya.call("POST", "/api/workspace/github/verify", {})).body.verifiedAt);
  });

  it("links a person's own GitHub and Bitbucket accounts once they finish signing in", async () => {
    const theo = await signedIn(s, "theo@example.com");
    const maya = await signedIn(s);
    // Put the demo app back, with sign-in on.
    await maya.call("DELETE", "/api/workspace/github");
    await maya.call("POST", "/api/workspace/github/manifest", {});
    await s.call("POST", "/api/_test/github/app", { body: { step: "create", account: "acme" } });

    assert.equal((await s.call("POST", "/api/_test/github/sign-in", { body: { email: "theo@example.com", login: "theo" } })).status, 409, "nobody opened the page");
    const page = (await theo.call("POST", "/api/me/github/sign-in", { act: true })).body;
    assert.match(page.url, /^https:\/\/github\.com\/login\/oauth\//);
    await s.call("POST", "/api/_test/github/sign-in", { body: { email: "theo@example.com", login: "theo" } });
    const link = (await theo.call("GET", "/api/workspace/github/links")).body.find((l: { login: string }) => l.login === "theo");
    assert.equal(link.actsAsSelf, true);
    assert.ok(link.signedInAt);
    await theo.call("DELETE", "/api/me/github/act");
    assert.equal((await theo.call("GET", "/api/workspace/github/links")).body.find((l: { login: string }) => l.login === "theo").actsAsSelf, false);

    assert.equal((await theo.call("POST", "/api/me/bitbucket/sign-in", { act: false })).status, 409, "no consumer yet");
    await maya.call("POST", "/api/workspace/feeds/bitbucket/url", {});
    await maya.call("PUT", "/api/workspace/feeds/bitbucket", { oauthKey: "key1", oauthSecret: "secret1" });
    assert.equal((await theo.call("GET", "/api/me/bitbucket")).body.signIn, true);
    await theo.call("POST", "/api/me/bitbucket/sign-in", { act: false });
    await s.call("POST", "/api/_test/bitbucket/sign-in", { body: { email: "theo@example.com", nickname: "theo-bb" } });
    assert.deepEqual((await theo.call("GET", "/api/me/bitbucket")).body, { account: { nickname: "theo-bb" }, signIn: true, actsAsSelf: false });
    const feed = (await maya.call("GET", "/api/workspace/feeds")).body.find((f: { service: string }) => f.service === "bitbucket");
    assert.equal(feed.oauthKey, "key1");
    assert.doesNotMatch(JSON.stringify(feed), /secret1/);
  });
});
