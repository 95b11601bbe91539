import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { listenAs, type Started, startServer } from "../testing.ts";
import { instantOf, occurrenceStarts, wallIn } from "./meetings.ts";

const MEETING_EVENTS = ["meeting.updated", "meeting.removed", "meeting.reminder", "huddle.updated"];

describe("weekly occurrences", () => {
  it("keep their wall time in the meeting's zone across a clock change and stop at the end date", () => {
    const zone = "Europe/Paris";
    const first = instantOf({ year: 2026, month: 3, day: 23, hour: 9, minute: 0 }, zone);
    const starts = occurrenceStarts({ firstStartsAt: new Date(first).toISOString(), timeZone: zone, repeat: { kind: "weekly", days: [1, 3] }, repeatUntil: "2026-04-06" }, Date.parse("2027-01-01"));
    const walls = starts.map((t) => wallIn(t, zone));
    assert.deepEqual(
      walls.map((w) => `${w.month}-${w.day} ${w.hour}:${w.minute}`),
      ["3-23 9:0", "3-25 9:0", "3-30 9:0", "4-1 9:0", "4-6 9:0"],
    );
    // The offset changed on 29 March: the same wall time is an hour earlier in UTC.
    assert.equal(new Date(starts[2]!).getUTCHours(), 7);
    assert.equal(new Date(starts[0]!).getUTCHours(), 8);
  });
});

describe("meetings", () => {
  let s: Started;
  let maya: string;
  let theo: string;
  let priya: string;
  let workspaceId: string;
  let general: string;
  let ids: Record<string, string>;
  const as = (token: string) => ({ token, workspaceId });

  before(async () => {
    s = await startServer();
    maya = await s.login();
    theo = await s.login("theo@example.com");
    priya = await s.login("priya@example.com");
    workspaceId = (await s.call("GET", "/api/me", { token: maya })).body.workspace.id;
    const conversations = (await s.call("GET", "/api/conversations", as(maya))).body as { id: string; name?: string }[];
    general = conversations.find((c) => c.name === "general")!.id;
    const members = (await s.call("GET", "/api/members", as(maya))).body as { id: string; handle: string }[];
    ids = Object.fromEntries(members.map((m) => [m.handle, m.id]));
    await s.call("POST", "/api/_test/huddles/media", { body: {} });
  });
  after(() => s.close());

  const body = (fields: Record<string, unknown> = {}) => ({
    title: "Design review",
    description: "",
    startsAt: new Date(Date.now() + 86_400_000).toISOString(),
    durationMinutes: 30,
    timeZone: "Europe/Paris",
    repeat: null,
    repeatUntil: null,
    remindMinutes: 10,
    notify: true,
    ...fields,
  });

  it("lists the demo standup with Theo invited", async () => {
    const list = (await s.call("GET", "/api/meetings", as(theo))).body as { title: string; myResponse: string; repeat: unknown }[];
    const standup = list.find((m) => m.title === "Standup");
    assert.ok(standup);
    assert.equal(standup.myResponse, "yes");
    assert.deepEqual(standup.repeat, { kind: "weekly", days: [1, 2, 3, 4, 5] });
  });

  it("creates with a card, invites with a change, takes answers, and refuses what it can't keep", async () => {
    const theoEvents = await listenAs(s, { token: theo, workspaceId }, MEETING_EVENTS);
    const created = await s.call("POST", "/api/meetings", { ...as(maya), body: body({ roomId: general, invite: { memberIds: [ids.theo] } }) });
    assert.equal(created.status, 200);
    const meeting = created.body;
    assert.equal(meeting.canManage, true);
    assert.ok(meeting.cardMessageId);
    const invited = await theoEvents.waitFor((e) => e.type === "meeting.updated" && e.meeting.id === meeting.id);
    assert.equal(invited.change, "invited");

    const answered = await s.call("POST", `/api/meetings/${meeting.id}/rsvp`, { ...as(theo), body: { response: "yes" } });
    assert.equal(answered.body.myResponse, "yes");
    assert.equal(answered.body.canManage, false);
    assert.equal((await s.call("PATCH", `/api/meetings/${meeting.id}`, { ...as(theo), body: body() })).status, 403);

    for (const [fields, status] of [
      [{ durationMinutes: 20 }, 400],
      [{ timeZone: "Mars/Olympus" }, 400],
      [{ startsAt: new Date(Date.now() - 3_600_000).toISOString() }, 400],
      [{ roomId: undefined, invite: { memberIds: [] } }, 400],
      [{ title: "x".repeat(121) }, 400],
    ] as const) {
      const refused = await s.call("POST", "/api/meetings", { ...as(maya), body: body({ roomId: general, ...fields }) });
      assert.equal(refused.status, status, JSON.stringify(fields));
    }
    theoEvents.close();
  });

  it("gives a meeting with people and no conversation its own, where an outsider is not let in", async () => {
    const created = (await s.call("POST", "/api/meetings", { ...as(maya), body: body({ invite: { memberIds: [ids.theo] } }) })).body;
    assert.notEqual(created.roomId, general);
    const room = (await s.call("GET", "/api/conversations", as(theo))).body.find((c: { id: string }) => c.id === created.roomId);
    assert.ok(room);
    assert.equal((await s.call("GET", `/api/meetings/${created.id}`, as(priya))).status, 404);
  });

  it("brought to now, rings a start reminder, and join opens the occurrence's huddle with its title", async () => {
    const created = (await s.call("POST", "/api/meetings", { ...as(maya), body: body({ roomId: general, invite: { memberIds: [ids.theo] }, title: "Planning" }) })).body;
    const early = await s.call("POST", `/api/meetings/${created.id}/join`, { ...as(theo), body: { client: "desktop" } });
    assert.equal(early.status, 409);
    const theoEvents = await listenAs(s, { token: theo, workspaceId }, MEETING_EVENTS);
    await s.call("POST", `/api/_test/meetings/${created.id}/now`, { body: {} });
    const reminder = await theoEvents.waitFor((e) => e.type === "meeting.reminder" && e.meeting.id === created.id);
    assert.equal(reminder.kind, "start");
    const joined = await s.call("POST", `/api/meetings/${created.id}/join`, { ...as(theo), body: { client: "desktop" } });
    assert.equal(joined.status, 200);
    assert.equal(joined.body.huddle.meetingId, created.id);
    assert.equal(joined.body.huddle.title, "Planning");
    const again = (await s.call("POST", `/api/meetings/${created.id}/join`, { ...as(maya), body: { client: "desktop" } })).body;
    assert.equal(again.huddle.id, joined.body.huddle.id);
    const now = (await s.call("GET", `/api/meetings/${created.id}`, as(maya))).body;
    assert.equal(now.huddleId, joined.body.huddle.id);

    // Cancelling with endLive ends the huddle and tells the invitee.
    const cancelled = await s.call("POST", `/api/meetings/${created.id}/cancel`, { ...as(maya), body: { endLive: true } });
    assert.equal(cancelled.body.status, "cancelled");
    const told = await theoEvents.waitFor((e) => e.type === "meeting.updated" && e.meeting.id === created.id && e.change === "cancelled");
    assert.ok(told);
    const huddle = (await s.call("GET", `/api/huddles/${joined.body.huddle.id}`, as(maya))).body;
    assert.equal(huddle.status, "ended");
    assert.ok(!(await s.call("GET", "/api/meetings", as(maya))).body.some((m: { id: string }) => m.id === created.id));
    theoEvents.close();
  });

  it("uninviting someone who still sees the meeting through its room updates it for them", async () => {
    const created = (await s.call("POST", "/api/meetings", { ...as(maya), body: body({ invite: { memberIds: [ids.theo, ids.priya] } }) })).body;
    const priyaEvents = await listenAs(s, { token: priya, workspaceId }, MEETING_EVENTS);
    // Priya is in the meeting's own conversation, so she still sees it.
    await s.call("DELETE", `/api/meetings/${created.id}/invitees/${ids.priya}`, as(maya));
    const general2 = (await s.call("POST", "/api/meetings", { ...as(maya), body: body({ roomId: general, invite: { memberIds: [ids.priya] } }) })).body;
    await s.call("DELETE", `/api/meetings/${general2.id}/invitees/${ids.priya}`, as(maya));
    const updated = await priyaEvents.waitFor((e) => e.type === "meeting.updated" && e.meeting.id === general2.id && !e.change);
    assert.equal(updated.meeting.invitees.length, 0);
    priyaEvents.close();
  });

  it("pages the history newest first with people and the missed", async () => {
    const first = (await s.call("GET", "/api/huddles/history", as(maya))).body;
    assert.ok(Array.isArray(first.huddles));
    assert.ok(first.huddles.some((h: { missed: string[] }) => h.missed.includes(ids.maya)));
    const starts = first.huddles.map((h: { startedAt: string }) => h.startedAt);
    assert.deepEqual(starts, [...starts].sort().reverse());
  });
});
