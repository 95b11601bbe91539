import assert from "node:assert/strict";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { after, before, describe, it } from "node:test";
import { signedIn, type Started, startServer } from "../testing.ts";
import { signDelivery } from "./relays.ts";

/** A receiver on 127.0.0.1 that keeps what it was sent. */
async function receiver() {
  const got: { headers: Record<string, string | string[] | undefined>; body: string }[] = [];
  const server: Server = createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      got.push({ headers: req.headers, body });
      res.end("{}");
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/hook`;
  return { got, url, close: () => server.close() };
}

const until = async (test: () => boolean) => {
  for (let i = 0; i < 200 && !test(); i++) await new Promise((r) => setTimeout(r, 20));
  assert.ok(test(), "it never happened");
};

describe("relays", () => {
  let s: Started;
  before(async () => {
    s = await startServer();
  });
  after(() => s.close());

  it("answers a token and a signing secret once, signs what it hears and posts with the token", async () => {
    const maya = await signedIn(s);
    const hook = await receiver();
    try {
      const made = await maya.call("POST", "/api/workspace/bots", { name: "CI Runner!", description: "Builds", permissions: ["post"] });
      assert.equal(made.status, 200);
      assert.equal(made.body.handle, "ci-runner");
      const id = made.body.id as string;
      // "message" needs Read and is dropped; a signing secret is made with the first webhook URL.
      const events = await maya.call("PUT", `/api/workspace/bots/${id}/events`, { eventUrl: hook.url, events: ["mention", "message"] });
      assert.deepEqual(events.body.bot.events, ["mention"]);
      const signing = events.body.secret as string;
      assert.ok(signing);
      const again = await maya.call("PUT", `/api/workspace/bots/${id}/events`, { eventUrl: hook.url, events: ["mention"] });
      assert.equal(again.body.secret, undefined);
      await maya.call("PUT", `/api/workspace/bots/${id}/rooms`, { roomIds: [(await maya.room("general")).id] });
      const rotated = await maya.call("POST", `/api/workspace/bots/${id}/token`, {});
      const token = rotated.body.secret as string;
      assert.match(token, /^qvr_/);
      assert.equal(rotated.body.bot.token.hint, token.slice(-4));
      const listed = await maya.call("GET", "/api/workspace/bots");
      assert.ok(!JSON.stringify(listed.body).includes(token));
      assert.ok(!JSON.stringify(listed.body).includes(signing));

      await maya.call("POST", `/api/rooms/${(await maya.room("general")).id}/messages`, { body: "hey @ci-runner build it" });
      await until(() => hook.got.length > 0);
      const delivery = hook.got[0]!;
      const timestamp = Number(delivery.headers["x-quorvane-timestamp"]);
      assert.equal(delivery.headers["x-quorvane-signature"], signDelivery(signing, timestamp, delivery.body));
      const parsed = JSON.parse(delivery.body);
      assert.equal(parsed.type, "mention");

      const answer = await s.call("POST", "/api/relay/messages", {
        token,
        body: { room: parsed.room.id, threadId: parsed.thread.id, text: "Build started" },
      });
      assert.equal(answer.status, 200);
      assert.equal(answer.body.threadId, parsed.thread.id);
      const bad = await s.call("POST", "/api/relay/messages", { token: "qvr_nope", body: { room: "#general", text: "x" } });
      assert.equal(bad.status, 401);
    } finally {
      hook.close();
    }
  });

  it("refuses deliveries to other machines and shows them in the activity", async () => {
    const maya = await signedIn(s);
    const made = await maya.call("POST", "/api/workspace/bots", { name: "Far", permissions: ["post"] });
    const id = made.body.id as string;
    await maya.call("PUT", `/api/workspace/bots/${id}/events`, { eventUrl: "https://example.com/hook", events: ["mention"] });
    await maya.call("PUT", `/api/workspace/bots/${id}/rooms`, { roomIds: [(await maya.room("general")).id] });
    await maya.call("POST", `/api/rooms/${(await maya.room("general")).id}/messages`, { body: "@far hello" });
    const activity = await maya.call("GET", `/api/workspace/bots/${id}/activity`);
    assert.equal(activity.body[0].action, "refused");
  });

  it("posts through an incoming webhook URL, which the request log keeps only by its id", async () => {
    const maya = await signedIn(s);
    const made = await maya.call("POST", "/api/workspace/bots", { name: "Alerts" });
    const hook = await maya.call("POST", `/api/workspace/bots/${made.body.id}/webhooks`, { name: "Grafana", roomId: (await maya.room("general")).id });
    const url = new URL(hook.body.url as string);
    const posted = await s.call("POST", url.pathname, { body: { text: "Disk 90%" } });
    assert.equal(posted.status, 200);
    const wrong = await s.call("POST", url.pathname.replace(/[^/]+$/, "nope"), { body: { text: "x" } });
    assert.equal(wrong.status, 404);
    const log = await s.call("GET", "/api/_test/requests");
    assert.ok(!JSON.stringify(log.body).includes(url.pathname.split("/").pop()!));
  });

  it("installs a shared relay from the other workspace with only the permissions allowed", async () => {
    const maya = await signedIn(s);
    const made = await maya.call("POST", "/api/workspace/bots", { name: "Shared", permissions: ["post", "read"] });
    const shared = await maya.call("PATCH", `/api/workspace/bots/${made.body.id}`, { distributable: true });
    const code = (shared.body.installUrl as string).split("/").pop()!;
    const token = await s.login();
    const me = await s.call("GET", "/api/me", { token });
    const other = (me.body.workspaces as { id: string }[]).find((w) => w.id !== me.body.workspace.id)!;
    const preview = await s.call("GET", `/api/workspace/relays/install/${code}`, { token, workspaceId: other.id });
    assert.deepEqual(preview.body.permissions, ["post", "read"]);
    const installed = await s.call("POST", `/api/workspace/relays/install/${code}`, { token, workspaceId: other.id, body: { permissions: ["post"] } });
    assert.deepEqual(installed.body.permissions, ["post"]);
    assert.deepEqual(installed.body.source.wants, ["read"]);
  });
});

describe("feeds", () => {
  let s: Started;
  before(async () => {
    s = await startServer();
  });
  after(() => s.close());

  it("turns away an event with a bad secret and posts a good one in the rooms that follow its scope", async () => {
    const maya = await signedIn(s);
    const made = await maya.call("POST", "/api/workspace/feeds/linear/url", {});
    assert.match(made.body.webhookUrl, /\/api\/feeds\/linear\//);
    assert.equal(made.body.signingSecret, undefined);
    await maya.call("PUT", "/api/workspace/feeds/linear", { secret: "lin_secret" });
    const bad = await s.call("POST", "/api/_test/feeds/linear/deliver", { body: { secret: "nope", scope: "ENG", title: "x" } });
    assert.deepEqual(bad.body, { delivered: false });
    const sources = await maya.call("GET", "/api/workspace/feeds");
    const linear = (sources.body as { service: string; lastError: string | null; webhookUrl?: string }[]).find((f) => f.service === "linear")!;
    assert.ok(linear.lastError);
    assert.equal(linear.webhookUrl, undefined);
    const good = await s.call("POST", "/api/_test/feeds/linear/deliver", { body: { secret: "lin_secret", scope: "eng", title: "ENG-12 moved to Done" } });
    assert.deepEqual(good.body, { delivered: true, posted: 1 });
  });
});
