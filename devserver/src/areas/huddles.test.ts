import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { TokenVerifier } from "livekit-server-sdk";
import { WebSocket } from "ws";
import { type Started, startServer } from "../testing.ts";
import { mediaFromEnv } from "./huddles.ts";

describe("huddles", () => {
  let s: Started;
  let maya: string;
  let theo: string;
  let workspaceId: string;
  let general: string;
  let dm: string;
  let ids: { maya: string; theo: string };
  let media: { url: string; key: string };
  const as = (token: string) => ({ token, workspaceId });

  before(async () => {
    s = await startServer();
    maya = await s.login();
    theo = await s.login("theo@example.com");
    const me = (await s.call("GET", "/api/me", { token: maya })).body;
    workspaceId = me.workspace.id;
    const conversations = (await s.call("GET", "/api/conversations", as(maya))).body as { id: string; name?: string; kind: string; memberIds: string[] }[];
    general = conversations.find((c) => c.name === "general")!.id;
    const members = (await s.call("GET", "/api/members", as(maya))).body as { id: string; handle: string }[];
    ids = { maya: members.find((m) => m.handle === "maya")!.id, theo: members.find((m) => m.handle === "theo")!.id };
    dm = conversations.find((c) => c.kind === "dm" && c.memberIds.length === 2 && c.memberIds.includes(ids.theo))!.id;
  });
  after(() => s.close());

  it("are off without a media server, and no key is built in", async () => {
    assert.equal(mediaFromEnv({}), null);
    const workspace = (await s.call("GET", "/api/workspace", as(maya))).body;
    assert.equal(workspace.capabilities.huddles, false);
    const refused = await s.call("POST", "/api/huddles", { ...as(maya), body: { roomId: general, client: "desktop" } });
    assert.equal(refused.status, 409);
  });

  it("start with a signed token, join, replace a second participation, and end with the last one out", async () => {
    media = (await s.call("POST", "/api/_test/huddles/media", { body: {} })).body;
    assert.equal((await s.call("GET", "/api/workspace", as(maya))).body.capabilities.huddles, true);

    const started = await s.call("POST", "/api/huddles", { ...as(maya), body: { roomId: general, client: "desktop" } });
    assert.equal(started.status, 200);
    const huddle = started.body.huddle;
    assert.equal(huddle.status, "live");
    assert.ok(huddle.cardMessageId);
    assert.equal(started.body.connect.url, media.url);

    const joined = await s.call("POST", `/api/huddles/${huddle.id}/join`, { ...as(theo), body: { client: "desktop" } });
    assert.deepEqual(joined.body.huddle.participants.map((p: { memberId: string }) => p.memberId).sort(), [ids.maya, ids.theo].sort());
    const presence = (await s.call("GET", "/api/members/presence", as(maya))).body;
    assert.deepEqual(presence.huddleMemberIds.sort(), [ids.maya, ids.theo].sort());

    // A second start in the same room joins the live huddle (one live per conversation), replacing Maya's first participation.
    const again = await s.call("POST", "/api/huddles", { ...as(maya), body: { roomId: general, client: "desktop" } });
    assert.equal(again.body.huddle.id, huddle.id);
    assert.notEqual(again.body.participantId, started.body.participantId);
    assert.equal(again.body.huddle.participants.length, 2);

    const notManager = await s.call("POST", `/api/huddles/${huddle.id}/end`, { ...as(theo), body: {} });
    assert.equal(notManager.status, 403);

    await s.call("POST", `/api/huddles/${huddle.id}/leave`, { ...as(maya), body: {} });
    assert.equal((await s.call("GET", `/api/huddles/${huddle.id}`, as(theo))).body.status, "live");
    await s.call("POST", `/api/huddles/${huddle.id}/leave`, { ...as(theo), body: {} });
    const ended = (await s.call("GET", `/api/huddles/${huddle.id}`, as(theo))).body;
    assert.equal(ended.status, "ended");
    const card = (await s.call("GET", `/api/rooms/${general}/messages`, as(maya))).body.find((m: { id: string }) => m.id === huddle.cardMessageId);
    assert.equal(card.huddle.status, "ended");
  });

  it("rings the other member of a direct message, and a decline stops the ring", async () => {
    const started = await s.call("POST", "/api/huddles", { ...as(maya), body: { roomId: dm, client: "desktop" } });
    const id = started.body.huddle.id;
    const listed = (await s.call("GET", "/api/huddles", as(theo))).body;
    assert.deepEqual(listed.ringing.map((h: { id: string }) => h.id), [id]);
    await s.call("POST", `/api/huddles/${id}/decline`, { ...as(theo), body: {} });
    assert.deepEqual((await s.call("GET", "/api/huddles", as(theo))).body.ringing, []);
    await s.call("POST", `/api/huddles/${id}/lock`, { ...as(maya), body: { locked: true } });
    const locked = await s.call("POST", `/api/huddles/${id}/join`, { ...as(theo), body: { client: "desktop" } });
    assert.equal(locked.status, 403);
    await s.call("POST", `/api/huddles/${id}/leave`, { ...as(maya), body: {} });
  });

  it("lets a relay room in only with a good token, and relays state and data", async () => {
    const started = await s.call("POST", "/api/huddles", { ...as(maya), body: { roomId: general, client: "desktop" } });
    const joined = await s.call("POST", `/api/huddles/${started.body.huddle.id}/join`, { ...as(theo), body: { client: "desktop" } });
    const grants = await new TokenVerifier(media.key, "another-secret-another-secret-00").verify(started.body.connect.token).catch(() => null);
    assert.equal(grants, null, "a token does not verify under another secret");

    const open = (token: string) =>
      new Promise<{ ws: WebSocket; got: Record<string, unknown>[] }>((resolve, reject) => {
        const ws = new WebSocket(`${media.url}?access_token=${encodeURIComponent(token)}`);
        const got: Record<string, unknown>[] = [];
        ws.on("message", (d) => got.push(JSON.parse(d.toString())));
        ws.once("open", () => resolve({ ws, got }));
        ws.once("error", reject);
      });
    await assert.rejects(open("not-a-token"));
    const a = await open(started.body.connect.token);
    const b = await open(joined.body.connect.token);
    a.ws.send(JSON.stringify({ type: "data", topic: "huddle.reaction", payload: JSON.stringify({ emoji: "🔥" }) }));
    b.ws.send(JSON.stringify({ type: "state", state: { mic: false } }));
    const until = async (test: () => boolean) => {
      for (let i = 0; i < 100 && !test(); i++) await new Promise((r) => setTimeout(r, 20));
      assert.ok(test());
    };
    await until(() => b.got.some((m) => m.type === "data" && m.from === ids.maya));
    await until(() => a.got.some((m) => m.type === "participant" && m.identity === ids.theo && (m.state as { mic?: boolean }).mic === false));
    a.ws.close();
    b.ws.close();
  });
});
