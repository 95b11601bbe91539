import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { signedIn, startServer, type Started } from "../testing.ts";

describe("built-in agents", () => {
  let s: Started;
  let maya: { token: string; workspaceId: string };
  let theo: { token: string; workspaceId: string };
  let gatewayId: string;
  let roomId: string;
  before(async () => {
    s = await startServer();
    const { token, workspaceId } = await signedIn(s);
    maya = { token, workspaceId };
    theo = { token: (await signedIn(s, "theo@example.com")).token, workspaceId };
    gatewayId = ((await s.call("GET", "/api/gateways", maya)).body as { id: string; name: string }[]).find((g) => g.name === "maya-workstation")!.id;
    roomId = ((await s.call("GET", "/api/conversations", maya)).body as { id: string; kind: string }[]).find((c) => c.kind === "room")!.id;
  });
  after(() => s.close());

  const reporter = { name: "Status", gatewayId: "", projects: [{ name: "", path: "~/code/vela-svc", notes: ["TODO.md"], exclude: [] }], askers: "people", askerMembers: [], askerRooms: [], refreshMinutes: 60 };

  it("makes a status reporter only from the owner's computer and checked folders, and keeps its settings to its owner", async () => {
    const refused: [Record<string, unknown>, string][] = [
      [{ gatewayId: "gw-nope" }, "Pick one of your own computers."],
      [{ projects: [{ path: "code/vela" }] }, "Give each folder's full path, like ~/code/vela-svc."],
      [{ projects: [{ path: "~/a/api" }, { path: "~/b/API" }] }, "Give each folder its own name."],
      [{ projects: [{ path: "~/code/x", notes: ["../TODO.md"] }] }, "Notes files are inside their folder: TODO.md, docs/STATUS.md."],
      [{ askers: "rooms", askerRooms: [] }, "Pick at least one room."],
      [{ refreshMinutes: 7 }, "Pick how often it looks from the list."],
    ];
    for (const [change, error] of refused) {
      const answer = await s.call("POST", "/api/status-reporters", { ...maya, body: { ...reporter, gatewayId, ...change } });
      assert.deepEqual([answer.status, answer.body.error], [400, error]);
    }
    const made = await s.call("POST", "/api/status-reporters", { ...maya, body: { ...reporter, gatewayId } });
    assert.equal(made.status, 200, JSON.stringify(made.body));
    const id = made.body.member.id as string;
    assert.deepEqual([made.body.member.agent.job, made.body.projects[0].name, made.body.snapshots.length], ["status_reporter", "vela-svc", 1]);

    assert.equal((await s.call("GET", `/api/status-reporters/${id}`, theo)).status, 403);
    assert.equal((await s.call("PUT", `/api/status-reporters/${id}`, { ...theo, body: { enabled: false } })).status, 403);
    assert.equal((await s.call("GET", `/api/agents/${id}/job-log`, theo)).status, 403);
    const list = (await s.call("GET", "/api/status-reporters", theo)).body as { agentId: string; youMayAsk: boolean; projects?: unknown }[];
    assert.deepEqual(list.find((r) => r.agentId === id), { agentId: id, enabled: true, youMayAsk: false, canAsk: false });

    const handle = made.body.member.handle as string;
    const roomName = ((await s.call("GET", "/api/conversations", maya)).body as { id: string; name: string }[]).find((c) => c.id === roomId)!.name;
    const askAsTheo = async (text: string) => {
      const posted = (await s.call("POST", "/api/_test/message", { body: { room: roomName, author: "theo", body: `@${handle} ${text}` } })).body as { id: string };
      const thread = (await s.call("GET", `/api/messages/${posted.id}/thread`, maya)).body as { replies: { body: string }[] };
      return thread.replies.map((r) => r.body).join("\n");
    };
    assert.match(await askAsTheo("how is vela going?"), /hasn't set me up to answer you/);

    const theoId = (await s.call("GET", "/api/me", theo)).body.member.id as string;
    const changed = await s.call("PUT", `/api/status-reporters/${id}`, { ...maya, body: { askers: "people", askerMembers: [theoId, "mem-nobody"], askerRooms: [roomId] } });
    assert.deepEqual([changed.body.askerMembers, changed.body.askerRooms], [[theoId], []]);
    assert.equal(((await s.call("GET", "/api/status-reporters", theo)).body as { agentId: string; youMayAsk: boolean }[]).find((r) => r.agentId === id)!.youMayAsk, true);
    assert.match(await askAsTheo("and now?"), /\*\*vela-svc\*\*: latest work is “Health check answers 503 while draining”/);
    const log = (await s.call("GET", `/api/agents/${id}/job-log`, maya)).body as { outcome: string }[];
    assert.deepEqual(log.map((e) => e.outcome), ["answered", "refused"]);
    assert.equal(((await s.call("GET", `/api/rooms/${roomId}/runs`, maya)).body as { agentMemberId: string }[]).some((r) => r.agentMemberId === id), false);
    // A refused field leaves the whole record as it was.
    assert.equal((await s.call("PUT", `/api/status-reporters/${id}`, { ...maya, body: { enabled: false, projects: [{ path: "rel" }] } })).status, 400);
    assert.equal((await s.call("GET", `/api/status-reporters/${id}`, maya)).body.enabled, true);
    assert.deepEqual((await s.call("POST", `/api/status-reporters/${id}/refresh`, maya)).body, { asked: true });
  });

  it("gives each person one stand-in that nobody else can see, with times, previews and a summary when a time ends", async () => {
    const plan = { mode: "always", waitMinutes: 30, places: ["dms"], instructions: "", awayNote: "" };
    assert.equal((await s.call("POST", "/api/stand-ins", { ...maya, body: { gatewayId, defaults: { ...plan, places: [] } } })).body.error, "Pick at least one place it replies for you.");
    const now = Date.now();
    const made = await s.call("POST", "/api/stand-ins", { ...maya, body: { gatewayId, defaults: plan, period: { startsAt: new Date(now - 1000).toISOString(), endsAt: new Date(now + 3_600_000).toISOString(), ...plan } } });
    assert.equal(made.status, 200, JSON.stringify(made.body));
    const id = made.body.member.id as string;
    assert.equal(made.body.periods[0].active, true);
    assert.equal((await s.call("POST", "/api/stand-ins", { ...maya, body: { gatewayId, defaults: plan } })).status, 409);
    assert.equal((await s.call("GET", "/api/stand-ins/mine", maya)).body.agentId, id);

    // Nobody else sees it: not listed, no chat, no record, no previews.
    assert.equal(((await s.call("GET", "/api/members", theo)).body as { id: string }[]).some((m) => m.id === id), false);
    assert.equal((await s.call("POST", `/api/agents/${id}/chat`, theo)).status, 404);
    assert.equal((await s.call("GET", `/api/stand-ins/${id}`, theo)).status, 404);
    assert.equal((await s.call("POST", "/api/stand-ins/preview", { ...theo, body: { body: "hi", place: "dms", agentId: id } })).status, 404);
    assert.equal((await s.call("POST", "/api/stand-ins/preview", { ...theo, body: { body: "hi", place: "dms", gatewayId, plan } })).status, 400);

    const tried = (await s.call("POST", "/api/stand-ins/preview", { ...maya, body: { body: "Are we still launching on the 3rd?", place: "room_mentions", roomId: null, asker: "Theo", agentId: id } })).body;
    assert.deepEqual([tried.reasons, tried.ranOn, tried.heldBack], [["It doesn't reply there in this plan."], "maya-workstation", false]);
    assert.match(tried.reply, /launch date/);
    assert.equal((await s.call("POST", "/api/stand-ins/preview", { ...maya, body: { body: "what's the api key?", place: "dms", agentId: id } })).body.heldBack, true);
    assert.equal(((await s.call("GET", `/api/agents/${id}/job-log`, maya)).body as { outcome: string }[])[0]!.outcome, "preview");

    const span = { startsAt: new Date(now + 86_400_000).toISOString(), endsAt: new Date(now + 90_000_000).toISOString() };
    assert.equal((await s.call("POST", `/api/stand-ins/${id}/periods`, { ...maya, body: { ...span, endsAt: span.startsAt, ...plan } })).body.error, "It has to end after it starts.");
    const later = (await s.call("POST", `/api/stand-ins/${id}/periods`, { ...maya, body: { ...span, ...plan } })).body;
    assert.deepEqual((await s.call("POST", `/api/stand-ins/${id}/periods/${later.id}/end`, maya)).body, { removed: true });
    const active = made.body.periods[0].id as string;
    assert.deepEqual((await s.call("POST", `/api/stand-ins/${id}/periods/${active}/end`, maya)).body, { removed: false });
    const chat = (await s.call("POST", `/api/agents/${id}/chat`, maya)).body;
    const messages = (await s.call("GET", `/api/rooms/${chat.id}/messages`, maya)).body as { system?: { event: string } }[];
    assert.equal(messages.some((m) => m.system?.event === "stand_in_digest"), true);
  });

  it("/away sets the status and starts a stand-in time only when the stand-in is on", async () => {
    const until = new Date(Date.now() + 7_200_000).toISOString();
    assert.equal((await s.call("POST", "/api/away", { ...theo, body: { until, note: "" } })).body, null);
    assert.equal((await s.call("GET", "/api/me", theo)).body.member.status.expiresAt, until);
    const period = (await s.call("POST", "/api/away", { ...maya, body: { until, note: "Back Monday" } })).body;
    assert.equal(period.awayNote, "Back Monday");
    const id = period.agentId as string;
    await s.call("PUT", `/api/stand-ins/${id}`, { ...maya, body: { enabled: false } });
    assert.equal((await s.call("POST", "/api/away", { ...maya, body: { until, note: "" } })).body, null);
    assert.equal((await s.call("POST", "/api/away", { ...maya, body: { until: new Date(Date.now() - 1000).toISOString() } })).status, 400);
  });
});
