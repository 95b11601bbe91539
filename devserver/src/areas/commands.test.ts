import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { listenAs, signedIn, type Started, startServer } from "../testing.ts";
import { badgePng } from "./emoji.ts";

describe("slash commands", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());
  beforeEach(async () => void (await s.call("POST", "/api/_test/reset")));

  it("lists a custom command, a skill of Scout's and a relay command", async () => {
    const maya = await signedIn(s);
    const catalog = (await maya.call("GET", "/api/commands")).body;
    assert.deepEqual(catalog.custom.map((c: { name: string }) => c.name), ["standup"]);
    assert.deepEqual(catalog.skills[0].agentIds, [(await maya.member("scout")).id]);
    assert.equal(catalog.relays[0].name, "ticket");
    const answer = await maya.call("POST", "/api/relay-commands/relay-cmd-ticket/run", { roomId: (await maya.room("general")).id, threadId: null, text: "printer jammed" });
    assert.deepEqual(answer.body, { private: true, text: "Ticket **HD-1042** opened: printer jammed" });
  });

  it("asks for an agent to catch up until one is named, then remembers it", async () => {
    const maya = await signedIn(s);
    const roomId = (await maya.room("general")).id;
    const first = await maya.call("POST", "/api/commands/catchup", { roomId, since: null, agentId: null });
    assert.equal(first.status, 409);
    const named = await maya.call("POST", "/api/commands/catchup", { roomId, since: null, agentId: (await maya.member("scout")).id, remember: true });
    assert.equal(named.status, 200);
    assert.ok(named.body.chatId);
    const again = await maya.call("POST", "/api/commands/catchup", { roomId, since: null, agentId: null });
    assert.equal(again.status, 200);
    assert.equal((await maya.call("GET", "/api/commands")).body.catchup.yourAgentId, (await maya.member("scout")).id);
  });

  it("runs a one-off private run from queued to succeeded with its result", async () => {
    const maya = await signedIn(s);
    const socket = await listenAs(s, maya);
    const roomId = (await maya.room("general")).id;
    const answer = await maya.call("POST", "/api/commands/ephemeral", { kind: "tldr", roomId, messageId: "x", agentId: (await maya.member("scout")).id });
    assert.equal(answer.status, 200);
    const done = await socket.waitFor((e) => e.type === "run.updated" && (e.run as { id: string; status: string }).id === answer.body.runId && (e.run as { status: string }).status === "succeeded");
    assert.match((done.run as { ephemeral: { result: string } }).ephemeral.result, /In short/);
    socket.close();
  });

  it("keeps workspace commands to owners, and refuses built-in names", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const body = { name: "/Deploy-Staging", template: "Deploy {text}", agentId: (await maya.member("scout")).id, audience: "people", audienceMembers: ["x"] };
    assert.equal((await theo.call("POST", "/api/workspace/commands", body)).status, 403);
    const made = await maya.call("POST", "/api/workspace/commands", body);
    assert.equal(made.body.name, "deploy-staging");
    assert.equal((await maya.call("POST", "/api/workspace/commands", { ...body, name: "poll" })).body.error, "/poll is a built-in command.");
    await maya.call("POST", `/api/commands/custom/${(await maya.call("GET", "/api/commands")).body.custom[0].id}`, { roomId: (await maya.room("general")).id, text: "hi" });
    const list = (await maya.call("GET", "/api/workspace/commands")).body.commands;
    assert.deepEqual(list.map((c: { name: string; uses: number }) => [c.name, c.uses]), [["standup", 1], ["deploy-staging", 0]]);
  });

  it("follows GitHub only with the feature, and answers 404 for away", async () => {
    const maya = await signedIn(s);
    const roomId = (await maya.room("general")).id;
    await s.call("PUT", "/api/_test/features", { body: { features: [] } });
    assert.equal((await maya.call("POST", `/api/rooms/${roomId}/github`, { repository: "acme/atlas", features: [] })).status, 400);
    await s.call("PUT", "/api/_test/features", { body: { features: ["github-notifications", "feeds"] } });
    await maya.call("POST", `/api/rooms/${roomId}/github`, { repository: "acme/atlas", features: ["reviews"] });
    const left = await maya.call("POST", `/api/rooms/${roomId}/github/unsubscribe`, { repository: "acme/atlas", features: ["commits"] });
    assert.deepEqual(left.body.subscription.features, ["issues", "pulls", "releases", "deployments", "reviews"]);
    assert.equal((await maya.call("POST", "/api/away", { until: new Date().toISOString(), note: "" })).status, 404);
  });
});

describe("scheduled messages", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());
  beforeEach(async () => void (await s.call("POST", "/api/_test/reset")));

  it("posts at its time and tells its author", async () => {
    const maya = await signedIn(s);
    const socket = await listenAs(s, maya);
    const roomId = (await maya.room("design")).id;
    assert.equal((await maya.call("GET", "/api/scheduled")).body.length, 1);
    const made = await maya.call("POST", "/api/scheduled", { roomId, parentId: null, body: "Standup", sendAt: new Date(Date.now() + 400).toISOString() });
    assert.equal(made.status, 200);
    await socket.waitFor((e) => e.type === "message.created" && (e.message as { body: string }).body === "Standup");
    await socket.waitFor((e) => e.type === "scheduled.changed" && (e.scheduled as { status: string }).status === "sent");
    assert.equal((await maya.call("GET", "/api/scheduled")).body.length, 1);
    socket.close();
  });

  it("fails the next send when told, keeping the message with its reason", async () => {
    const maya = await signedIn(s);
    const [demo] = (await maya.call("GET", "/api/scheduled")).body;
    await s.call("POST", "/api/_test/scheduled/fail-next", { body: { error: "The room is read-only." } });
    const sent = await maya.call("POST", `/api/scheduled/${demo.id}/send`);
    assert.equal(sent.status, 409);
    assert.deepEqual((await maya.call("GET", "/api/scheduled")).body.map((i: { status: string; error: string }) => [i.status, i.error]), [["failed", "The room is read-only."]]);
    assert.equal((await maya.call("POST", "/api/scheduled", { roomId: (await maya.room("design")).id, body: "x", sendAt: new Date(Date.now() - 1000).toISOString() })).status, 400);
    const theo = await signedIn(s, "theo@example.com");
    assert.equal((await theo.call("DELETE", `/api/scheduled/${demo.id}`)).status, 404);
  });
});

describe("custom emoji", () => {
  let s: Started;
  before(async () => (s = await startServer()));
  after(() => s.close());
  beforeEach(async () => void (await s.call("POST", "/api/_test/reset")));

  const upload = (maya: Awaited<ReturnType<typeof signedIn>>, name: string, data: Buffer, type = "image/png") => {
    const form = new FormData();
    form.append("name", name);
    form.append("file", new Blob([data], { type }), `${name}.png`);
    return fetch(`${s.base}/api/emoji`, { method: "POST", body: form, headers: { Authorization: `Bearer ${maya.token}`, "X-Workspace-Id": maya.workspaceId } });
  };

  it("lists the demo's two, takes an upload by the name rule and size, and announces the whole list", async () => {
    const maya = await signedIn(s);
    const socket = await listenAs(s, maya);
    const list = (await maya.call("GET", "/api/emoji")).body as { name: string; url: string }[];
    assert.deepEqual(list.map((e) => e.name), ["lgtm", "shipit"]);
    assert.equal((await fetch(list[0]!.url)).headers.get("content-type"), "image/png");
    assert.equal((await upload(maya, "Bad Name", badgePng(8, [0, 0, 0]))).status, 400);
    assert.equal((await upload(maya, "huge", Buffer.alloc(262_145))).status, 413);
    assert.equal((await upload(maya, "party", badgePng(16, [200, 0, 0]))).status, 200);
    const event = await socket.waitFor((e) => e.type === "emoji.updated");
    assert.deepEqual((event.emoji as { name: string }[]).map((e) => e.name), ["lgtm", "party", "shipit"]);
    socket.close();
  });
});
