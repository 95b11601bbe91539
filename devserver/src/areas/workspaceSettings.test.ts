import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { signedIn, type Started, startServer } from "../testing.ts";

const BUCKET = { endpoint: "http://minio.lan:9000", region: "us-east-1", bucket: "team-files", accessKeyId: "AK1", prefix: "", forcePathStyle: true };

describe("workspace storage and e-mail", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  after(() => s.close());
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
  });

  it("answers owners only, never the secrets themselves", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    assert.equal((await theo.call("GET", "/api/workspace/settings")).status, 403);
    assert.equal((await theo.call("PUT", "/api/workspace/settings/storage", { ...BUCKET, secretAccessKey: "x" })).status, 403);
    const first = await maya.call("GET", "/api/workspace/settings");
    assert.deepEqual(first.body, { storage: null, mail: null, canStoreSecrets: true, memory: { summaries: "agents", provider: null, model: "", baseUrl: "", keySet: false }, transcription: null });

    const saved = await maya.call("PUT", "/api/workspace/settings/storage", { ...BUCKET, secretAccessKey: "s3cret" });
    assert.equal(saved.status, 200);
    assert.equal(saved.body.storage.secretSet, true);
    assert.ok(!JSON.stringify(saved.body).includes("s3cret"));
    // A save without the secret keeps the saved one.
    const again = await maya.call("PUT", "/api/workspace/settings/storage", { ...BUCKET, bucket: "other" });
    assert.deepEqual([again.status, again.body.storage.bucket, again.body.storage.secretSet], [200, "other", true]);
    const saves = (await s.call("GET", "/api/_test/settings-saves")).body as { fields: string[] }[];
    assert.deepEqual(saves.map((save) => save.fields.includes("secretAccessKey")), [true, false]);
  });

  it("checks the bucket by a fixed rule and refuses credentials without a secret key", async () => {
    const maya = await signedIn(s);
    const unreachable = await maya.call("PUT", "/api/workspace/settings/storage", { ...BUCKET, bucket: "unreachable", secretAccessKey: "x" });
    assert.equal(unreachable.status, 400);
    assert.match(unreachable.body.error, /^storage\.unreachable: /);
    assert.equal((await maya.call("PUT", "/api/workspace/settings/storage", BUCKET)).status, 400);

    await s.call("PUT", "/api/_test/secret-key", { body: { present: false } });
    assert.equal((await maya.call("GET", "/api/workspace/settings")).body.canStoreSecrets, false);
    assert.equal((await maya.call("PUT", "/api/workspace/settings/storage", { ...BUCKET, secretAccessKey: "x" })).status, 409);
    assert.equal((await maya.call("PUT", "/api/workspace/settings/mail", { host: "smtp.x", port: 587, from: "a@b.co" })).status, 409);
  });

  it("validates mail, sends tests to the outbox, and keeps capabilities on through the server's own settings", async () => {
    const maya = await signedIn(s);
    const cases: [Record<string, unknown>, number][] = [
      [{ host: "", port: 587, from: "a@b.co" }, 400],
      [{ host: "smtp.x", port: 70000, from: "a@b.co" }, 400],
      [{ host: "smtp.x", port: 587, from: "a@b.co", user: "me" }, 400],
      [{ host: "smtp.x", port: 587, from: "Team <a@b.co>", user: "" }, 200],
    ];
    for (const [body, status] of cases) assert.deepEqual([body, (await maya.call("PUT", "/api/workspace/settings/mail", body)).status], [body, status]);
    assert.equal((await maya.call("GET", "/api/workspace/settings")).body.mail.passwordSet, false);
    assert.equal((await maya.call("POST", "/api/workspace/settings/mail/test", { to: "maya@example.com" })).status, 200);
    const outbox = (await s.call("GET", "/api/_test/outbox")).body as { to: string; from: string }[];
    assert.deepEqual(outbox.map((m) => [m.to, m.from]), [["maya@example.com", "Team <a@b.co>"]]);
    const removed = await maya.call("DELETE", "/api/workspace/settings/mail");
    assert.equal(removed.body.mail, null);
    const workspace = (await maya.call("GET", "/api/workspace")).body;
    assert.deepEqual([workspace.capabilities.files, workspace.capabilities.mail], [true, true]);
    assert.equal((await s.call("GET", "/api/server")).body.mail, true);
  });

  it("counts the stored files by kind", async () => {
    const maya = await signedIn(s);
    const usage = (await maya.call("GET", "/api/workspace/settings/storage/usage")).body as { bytes: number; count: number; byKind: { kind: string; count: number }[] };
    assert.equal(usage.count, usage.byKind.reduce((n, k) => n + k.count, 0));
    assert.ok(usage.bytes >= 0);
  });
});
