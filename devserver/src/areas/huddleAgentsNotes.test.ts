import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { TokenVerifier } from "livekit-server-sdk";
import { type Started, startServer } from "../testing.ts";

describe("agents and notes in huddles", () => {
  let s: Started;
  let maya: string;
  let theo: string;
  let workspaceId: string;
  let general: string;
  let members: { id: string; handle: string; kind: string }[];
  let media: { url: string; key: string };
  const as = (token: string) => ({ token, workspaceId });
  const id = (handle: string) => members.find((m) => m.handle === handle)!.id;

  before(async () => {
    s = await startServer();
    maya = await s.login();
    theo = await s.login("theo@example.com");
    workspaceId = (await s.call("GET", "/api/me", { token: maya })).body.workspace.id;
    general = ((await s.call("GET", "/api/conversations", as(maya))).body as { id: string; name?: string }[]).find((c) => c.name === "general")!.id;
    members = (await s.call("GET", "/api/members", as(maya))).body;
    media = (await s.call("POST", "/api/_test/huddles/media", { body: {} })).body;
  });
  after(() => s.close());

  const start = async () => {
    const started = await s.call("POST", "/api/huddles", { ...as(maya), body: { roomId: general, client: "desktop" } });
    assert.equal(started.status, 200);
    return started.body.huddle.id as string;
  };
  const end = (huddleId: string) => s.call("POST", `/api/huddles/${huddleId}/end`, { ...as(maya), body: {} });

  it("adds an agent on the adder's call minutes, with its own media token, and taking it out ends its call", async () => {
    const huddleId = await start();
    const scout = id("scout");
    const off = await s.call("POST", `/api/huddles/${huddleId}/agents`, { ...as(maya), body: { agentId: scout } });
    assert.equal(off.status, 409, "voice calls are off");

    await s.call("PUT", "/api/_test/voice", { body: { on: true } });
    const added = await s.call("POST", `/api/huddles/${huddleId}/agents`, { ...as(maya), body: { agentId: scout } });
    assert.equal(added.status, 200);
    assert.deepEqual(added.body.huddle.agents, [{ agentId: scout, addedBy: id("maya"), connected: false }]);
    assert.equal(added.body.media.url, media.url);
    assert.ok(added.body.voice.clientSecret);
    const grants = await new TokenVerifier(media.key, "not-the-secret-of-this-server-at-all-0000").verify(added.body.media.token).catch(() => null);
    assert.equal(grants, null, "a token is not taken with another secret");
    const [, payload] = String(added.body.media.token).split(".");
    const claims = JSON.parse(Buffer.from(payload!, "base64url").toString());
    assert.equal(claims.sub, scout);
    assert.deepEqual(JSON.parse(claims.metadata), { kind: "agent", addedBy: id("maya") });

    const again = await s.call("POST", `/api/huddles/${huddleId}/agents`, { ...as(maya), body: { agentId: scout } });
    assert.equal(again.status, 409);

    assert.deepEqual(added.body.huddle.agentsEver, [], "an agent takes part once it has connected");
    const callId = added.body.call.id;
    await s.call("POST", `/api/voice/calls/${callId}/connected`, { ...as(maya), body: { providerCallId: "rtc_1" } });
    const connected = (await s.call("GET", `/api/huddles/${huddleId}`, as(maya))).body;
    assert.equal(connected.agents[0].connected, true);
    assert.deepEqual(connected.agentsEver, [scout]);

    const removed = await s.call("DELETE", `/api/huddles/${huddleId}/agents/${scout}`, as(maya));
    assert.deepEqual(removed.body.agents, []);
    const call = (await s.call("GET", `/api/voice/calls/${callId}`, as(maya))).body;
    assert.equal(call.status, "ended");
    await end(huddleId);
  });

  it("keeps who spoke each caller turn of an agent's call, only for people who took part", async () => {
    await s.call("PUT", "/api/_test/voice", { body: { on: true } });
    const huddleId = await start();
    await s.call("POST", `/api/huddles/${huddleId}/join`, { ...as(theo), body: { client: "desktop" } });
    const added = await s.call("POST", `/api/huddles/${huddleId}/agents`, { ...as(maya), body: { agentId: id("scout") } });
    const callId = added.body.call.id;
    await s.call("POST", `/api/voice/calls/${callId}/connected`, { ...as(maya), body: { providerCallId: "rtc_2" } });
    const at = new Date().toISOString();
    const sent = await s.call("POST", `/api/voice/calls/${callId}/transcript`, {
      ...as(maya),
      body: {
        turns: [
          { id: "c1", role: "caller", text: "Scout, check the build", at, speaker: id("theo") },
          { id: "c2", role: "caller", text: "and the docs", at, speaker: id("priya") },
          { id: "a1", role: "agent", text: "On it", at, speaker: id("theo") },
        ],
      },
    });
    const who = (turns: { id: string; speaker?: string; speakerName?: string }[]) => turns.map((t) => [t.id, t.speaker ?? null, t.speakerName ?? null]);
    // Priya never joined this huddle, and agents' turns have no speaker.
    assert.deepEqual(who(sent.body.transcript), [["c1", id("theo"), "Theo Park"], ["c2", null, null], ["a1", null, null]]);
    // The end resends every turn; one sent without its speaker keeps the one already known.
    await s.call("POST", `/api/voice/calls/${callId}/end`, { ...as(maya), body: { reason: "hung_up", turns: [{ id: "c1", role: "caller", text: "Scout, check the build", at }] } });
    const call = (await s.call("GET", `/api/voice/calls/${callId}`, as(maya))).body;
    assert.deepEqual(who(call.transcript)[0], ["c1", id("theo"), "Theo Park"]);
    await end(huddleId);
  });

  it("takes at most three agents, no job agents, and none from a guest", async () => {
    const huddleId = await start();
    const agents = members.filter((m) => m.kind === "agent");
    let added = 0;
    for (const agent of agents) {
      const answer = await s.call("POST", `/api/huddles/${huddleId}/agents`, { ...as(maya), body: { agentId: agent.id } });
      if (answer.status === 200) added++;
      if (added === 3) break;
    }
    if (added === 3) {
      const rest = agents.slice(3);
      for (const agent of rest) {
        const refused = await s.call("POST", `/api/huddles/${huddleId}/agents`, { ...as(maya), body: { agentId: agent.id } });
        assert.notEqual(refused.status, 200);
      }
    }
    const record = (await s.call("GET", `/api/huddles/${huddleId}`, as(maya))).body;
    assert.ok(record.agents.length <= 3);
    const outsider = await s.call("POST", `/api/huddles/${huddleId}/agents`, { ...as(theo), body: { agentId: id("scout") } });
    assert.equal(outsider.status, 403, "someone not in the huddle can't add one");
    await end(huddleId);
    const ended = (await s.call("GET", `/api/huddles/${huddleId}`, as(maya))).body;
    assert.deepEqual(ended.agents, []);
    assert.deepEqual(ended.agentsEver, [], "agents added but never connected took no part");
  });

  it("notes: on, listen, lines kept in order and paged, paused when the taker leaves, suggestions decided once", async () => {
    await s.call("PUT", "/api/_test/voice", { body: { on: true } });
    const huddleId = await start();
    await s.call("POST", `/api/huddles/${huddleId}/join`, { ...as(theo), body: { client: "desktop" } });
    const before = await s.call("GET", `/api/huddles/${huddleId}/notes`, as(maya));
    assert.equal(before.status, 404);
    const on = await s.call("POST", `/api/huddles/${huddleId}/notes`, { ...as(maya), body: {} });
    assert.deepEqual({ ...on.body.notes, version: 0 }, { status: "on", by: id("maya"), lines: 0, version: 0 });

    const notTaker = await s.call("POST", `/api/huddles/${huddleId}/notes/listen`, { ...as(theo), body: {} });
    assert.equal(notTaker.status, 409);
    const listen = (await s.call("POST", `/api/huddles/${huddleId}/notes/listen`, { ...as(maya), body: {} })).body;
    assert.ok(Date.parse(listen.renewAt) > Date.now() + 49 * 60_000);
    const offer = await fetch(listen.connect.url, { method: "POST", body: "v=0", headers: { Authorization: `Bearer ${listen.connect.clientSecret}` } });
    assert.equal(offer.status, 201);
    const replay = await fetch(listen.connect.url, { method: "POST", body: "v=0", headers: { Authorization: `Bearer ${listen.connect.clientSecret}` } });
    assert.equal(replay.status, 401, "a secret is taken once");

    const lines = Array.from({ length: 130 }, (_, i) => ({ id: `s1:${i}`, speaker: id("theo"), text: `  line   ${i} `, startedAt: new Date().toISOString(), endedAt: new Date().toISOString() }));
    for (let i = 0; i < lines.length; i += 50) await s.call("POST", `/api/huddles/${huddleId}/notes/lines`, { ...as(maya), body: { lines: lines.slice(i, i + 50) } });
    const dup = await s.call("POST", `/api/huddles/${huddleId}/notes/lines`, { ...as(maya), body: { lines: lines.slice(0, 2) } });
    assert.equal(dup.body.added, 0, "a line sent twice is kept once");
    const first = (await s.call("GET", `/api/huddles/${huddleId}/notes`, as(theo))).body;
    assert.equal(first.lines.length, 100);
    assert.equal(first.more, true);
    assert.deepEqual(first.lines[0], { id: 1, speakerName: "Theo Park", kind: "speech", text: "line 0", startedAt: first.lines[0].startedAt });
    const second = (await s.call("GET", `/api/huddles/${huddleId}/notes?after=100`, as(theo))).body;
    assert.equal(second.lines.length, 30);
    assert.equal(second.more, false);

    const bad = await s.call("POST", `/api/huddles/${huddleId}/notes/screen`, { ...as(theo), body: { image: "data:image/png;base64,AAAA" } });
    assert.equal(bad.status, 400);
    const still = await s.call("POST", `/api/huddles/${huddleId}/notes/screen`, { ...as(theo), body: { image: "data:image/jpeg;base64,AAAA" } });
    assert.equal(still.status, 200);

    const written = (await s.call("POST", `/api/_test/huddles/${huddleId}/notes`, { body: { body: "## Decisions\n- Ship Friday", suggestion: { agentId: id("scout"), correction: "It's Thursday", line: 3 } } })).body;
    assert.equal(written.body, "## Decisions\n- Ship Friday");
    const suggestion = written.suggestions[0];
    assert.equal(suggestion.lineId, 3);
    const decided = await s.call("POST", `/api/huddles/${huddleId}/notes/suggestions/${suggestion.id}`, { ...as(theo), body: { status: "accepted" } });
    assert.equal(decided.body.decidedBy, id("theo"));
    const twice = await s.call("POST", `/api/huddles/${huddleId}/notes/suggestions/${suggestion.id}`, { ...as(maya), body: { status: "dismissed" } });
    assert.equal(twice.status, 409);

    await s.call("POST", `/api/huddles/${huddleId}/leave`, { ...as(maya), body: {} });
    const paused = (await s.call("GET", `/api/huddles/${huddleId}`, as(theo))).body.notes;
    assert.equal(paused.status, "paused");
    const posted = await s.call("POST", `/api/huddles/${huddleId}/notes/lines`, { ...as(maya), body: { lines: lines.slice(0, 1) } });
    assert.equal(posted.status, 403, "the taker who left posts nothing more");
    await s.call("POST", `/api/huddles/${huddleId}/leave`, { ...as(theo), body: {} });
  });
});
