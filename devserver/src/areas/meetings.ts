import { randomBytes } from "node:crypto";
import type { Ctx, DevServer, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { newMessageRecord, publishConversation, publishMessage } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, MemberRecord } from "../types.ts";
import { endMeetingHuddles, joinMeetingHuddle, meetingHuddle } from "./huddles.ts";
import { notFound } from "./util.ts";

/*
 * Scheduled huddles: a time, once or weekly in the meeting's own zone, invited people and their
 * answers, reminders before and at the start, and a card in the meeting's conversation. Joining
 * opens the occurrence's huddle.
 */

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const LENGTHS = [15, 30, 45, 60, 90, 120];
const REMINDS = [null, 5, 10, 15, 30, 60];
/** An occurrence can be joined this long before it starts. */
const OPENS_BEFORE_MS = 10 * MINUTE;
/** An occurrence stays the current one this long after it ends. */
const CURRENT_AFTER_END_MS = HOUR;

type Response = "yes" | "maybe" | "no" | "none";

interface Invitee {
  memberId?: string;
  email?: string;
  response: Response;
}

interface MeetingRec {
  id: string;
  workspaceId: string;
  title: string;
  description: string;
  roomId: string;
  hostId: string;
  firstStartsAt: string;
  durationMinutes: number;
  timeZone: string;
  repeat: { kind: "weekly"; days: number[] } | null;
  repeatUntil: string | null;
  remindMinutes: number | null;
  access: "invited" | "link";
  link: string | null;
  invitees: Invitee[];
  cancelled: boolean;
  cardMessageId: string | null;
  /** An occurrence brought to another time (the test control). */
  override: string | null;
  sent: Set<string>;
}

interface Book {
  meetings: Map<string, MeetingRec>;
  ticker: ReturnType<typeof setInterval> | null;
}

const books = new WeakMap<Store, Book>();

function book(store: Store): Book {
  let found = books.get(store);
  if (!found) books.set(store, (found = { meetings: new Map(), ticker: null }));
  return found;
}

// ---- zone arithmetic ----

interface Wall {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
}

const formats = new Map<string, Intl.DateTimeFormat>();

export function wallIn(instant: number, zone: string): Wall {
  let format = formats.get(zone);
  if (!format) formats.set(zone, (format = new Intl.DateTimeFormat("en-US", { timeZone: zone, hourCycle: "h23", year: "numeric", month: "numeric", day: "numeric", hour: "numeric", minute: "numeric" })));
  const parts = format.formatToParts(instant);
  const get = (type: string) => Number(parts.find((p) => p.type === type)?.value ?? 0);
  return { year: get("year"), month: get("month"), day: get("day"), hour: get("hour") % 24, minute: get("minute") };
}

const utcOf = (w: Wall) => Date.UTC(w.year, w.month - 1, w.day, w.hour, w.minute);

export function instantOf(w: Wall, zone: string): number {
  let guess = utcOf(w);
  for (let i = 0; i < 3; i++) {
    const diff = utcOf(w) - utcOf(wallIn(guess, zone));
    if (diff === 0) break;
    guess += diff;
  }
  return guess;
}

function validZone(zone: unknown): zone is string {
  if (typeof zone !== "string" || !zone) return false;
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

const pad = (n: number) => String(n).padStart(2, "0");
const dateOf = (w: Wall) => `${w.year}-${pad(w.month)}-${pad(w.day)}`;

/** Start times of a meeting's occurrences from its first, in its zone (weekly ones up to a year ahead or its end date). */
export function occurrenceStarts(m: Pick<MeetingRec, "firstStartsAt" | "timeZone" | "repeat" | "repeatUntil">, until: number): number[] {
  const first = Date.parse(m.firstStartsAt);
  if (!m.repeat) return [first];
  const wall = wallIn(first, m.timeZone);
  const starts: number[] = [];
  for (let i = 0; i < 800; i++) {
    const d = new Date(Date.UTC(wall.year, wall.month - 1, wall.day + i, 12));
    const day: Wall = { year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate(), hour: wall.hour, minute: wall.minute };
    if (m.repeatUntil && dateOf(day) > m.repeatUntil) break;
    if (!m.repeat.days.includes(d.getUTCDay())) continue;
    const at = instantOf(day, m.timeZone);
    if (at < first) continue;
    if (at > until) break;
    starts.push(at);
  }
  return starts;
}

/** The current occurrence: the first that has not been over for an hour, or none. */
function occurrence(store: Store, m: MeetingRec, now: number): number | null {
  if (m.override && Date.parse(m.override) + m.durationMinutes * MINUTE + CURRENT_AFTER_END_MS > now) return Date.parse(m.override);
  const length = m.durationMinutes * MINUTE;
  const live = meetingHuddle(store, m.id, new Date(0).toISOString());
  for (const at of occurrenceStarts(m, now + 400 * DAY)) {
    if (at + length + CURRENT_AFTER_END_MS > now) return at;
    if (live && at + length > now - 6 * HOUR) return at;
  }
  return null;
}

// ---- views and events ----

function canManage(_store: Store, m: MeetingRec, member: MemberRecord): boolean {
  return m.hostId === member.id || member.role === "owner";
}

function maySee(store: Store, m: MeetingRec, member: MemberRecord): boolean {
  if (m.hostId === member.id || m.invitees.some((i) => i.memberId === member.id)) return true;
  const room = store.conversations.get(m.roomId);
  return Boolean(room && store.canRead(room, member));
}

function view(store: Store, m: MeetingRec, member: MemberRecord | null, now = Date.now()) {
  const at = occurrence(store, m, now);
  const start = at ?? Date.parse(m.firstStartsAt);
  const live = meetingHuddle(store, m.id, new Date(start - OPENS_BEFORE_MS).toISOString());
  const mine = member ? m.invitees.find((i) => i.memberId === member.id) : undefined;
  return {
    id: m.id,
    title: m.title,
    description: m.description,
    roomId: m.roomId,
    hostId: m.hostId,
    startsAt: new Date(start).toISOString(),
    endsAt: new Date(start + m.durationMinutes * MINUTE).toISOString(),
    opensAt: new Date(start - OPENS_BEFORE_MS).toISOString(),
    firstStartsAt: m.firstStartsAt,
    durationMinutes: m.durationMinutes,
    timeZone: m.timeZone,
    repeat: m.repeat,
    repeatUntil: m.repeatUntil,
    remindMinutes: m.remindMinutes,
    access: m.access,
    link: m.link,
    linkGuests: m.access === "link" && Boolean(store.workspaces.get(m.workspaceId)?.capabilities.huddleLinkGuests),
    invitees: m.invitees.map((i) => ({ ...i })),
    ...(member ? { myResponse: mine?.response ?? (m.hostId === member.id ? "yes" : "none"), canManage: canManage(store, m, member) } : {}),
    ...(m.cancelled ? { status: "cancelled" } : {}),
    ...(at === null && !m.cancelled ? { state: "over" } : {}),
    huddleId: live?.id ?? null,
    cardMessageId: m.cardMessageId,
  };
}

/** Tells everyone who may see the meeting, with a change for some of them. */
function tell(app: DevServer, m: MeetingRec, changes: Map<string, { change: string; edited?: boolean }> = new Map()) {
  const store = app.store;
  app.hub.publishEach(m.workspaceId, (member) => {
    const change = changes.get(member.id);
    if (!maySee(store, m, member) && !change) return null;
    return { type: "meeting.updated", meeting: view(store, m, member), ...(change ?? {}) };
  });
  if (m.cardMessageId) {
    const card = store.messages.get(m.cardMessageId);
    if (card) {
      card.scheduledHuddle = view(store, m, null);
      publishMessage(app, "message.updated", card);
    }
  }
}

function remind(app: DevServer, m: MeetingRec, kind: "before" | "start", at: number) {
  const key = `${at}:${kind}`;
  if (m.sent.has(key)) return;
  m.sent.add(key);
  const store = app.store;
  const people = new Set([m.hostId, ...m.invitees.map((i) => i.memberId).filter((id): id is string => Boolean(id))]);
  app.hub.publishEach(m.workspaceId, (member) =>
    people.has(member.id) ? { type: "meeting.reminder", meeting: view(store, m, member), kind, occurrenceAt: new Date(at).toISOString() } : null,
  );
}

function tick(app: DevServer) {
  const now = Date.now();
  for (const m of book(app.store).meetings.values()) {
    if (m.cancelled) continue;
    const at = occurrence(app.store, m, now);
    if (at === null) continue;
    if (m.remindMinutes && now >= at - m.remindMinutes * MINUTE && now < at) remind(app, m, "before", at);
    if (now >= at && now < at + 10 * MINUTE) remind(app, m, "start", at);
  }
}

function ensureTicker(app: DevServer) {
  const b = book(app.store);
  if (b.ticker) return;
  b.ticker = setInterval(() => tick(app), 5000);
  b.ticker.unref();
}

function postCard(app: DevServer, m: MeetingRec) {
  const store = app.store;
  const message = newMessageRecord(store, { workspaceId: m.workspaceId, roomId: m.roomId, authorMemberId: m.hostId, createdAt: store.now() });
  message.scheduledHuddle = view(store, m, null);
  m.cardMessageId = message.id;
  store.messages.set(message.id, message);
  publishMessage(app, "message.created", message);
}

// ---- reading requests ----

interface Fields {
  title: string;
  description: string;
  startsAt: number;
  durationMinutes: number;
  timeZone: string;
  repeat: MeetingRec["repeat"];
  repeatUntil: string | null;
  remindMinutes: number | null;
  access: "invited" | "link";
  notify: boolean;
}

function readFields(body: Record<string, unknown>): Fields {
  const title = typeof body.title === "string" ? body.title.trim() : "";
  if (!title) throw new HttpError(400, "Give the huddle a name.");
  if (title.length > 120) throw new HttpError(400, "A huddle's name can be at most 120 characters.");
  const description = typeof body.description === "string" ? body.description : "";
  if (description.length > 2000) throw new HttpError(400, "A note can be at most 2,000 characters.");
  const startsAt = typeof body.startsAt === "string" ? Date.parse(body.startsAt) : NaN;
  if (!Number.isFinite(startsAt)) throw new HttpError(400, "Pick when the huddle starts.");
  const durationMinutes = Number(body.durationMinutes);
  if (!LENGTHS.includes(durationMinutes)) throw new HttpError(400, "A huddle lasts 15, 30, 45, 60, 90 or 120 minutes.");
  if (!validZone(body.timeZone)) throw new HttpError(400, "That time zone isn't one this server knows.");
  let repeat: MeetingRec["repeat"] = null;
  if (body.repeat && typeof body.repeat === "object") {
    const days = (body.repeat as { days?: unknown }).days;
    if (!Array.isArray(days) || !days.length || days.some((d) => !Number.isInteger(d) || d < 0 || d > 6)) throw new HttpError(400, "Pick the days it repeats on.");
    repeat = { kind: "weekly", days: [...new Set(days as number[])].sort((a, b) => a - b) };
  }
  const repeatUntil = repeat && typeof body.repeatUntil === "string" && /^\d{4}-\d{2}-\d{2}$/.test(body.repeatUntil) ? body.repeatUntil : null;
  const remindMinutes = body.remindMinutes === null || body.remindMinutes === undefined ? null : Number(body.remindMinutes);
  if (!REMINDS.includes(remindMinutes)) throw new HttpError(400, "Remind 5, 10, 15, 30 or 60 minutes before, or not at all.");
  const access = body.access === "link" ? "link" : "invited";
  return { title, description, startsAt, durationMinutes, timeZone: body.timeZone as string, repeat, repeatUntil, remindMinutes, access, notify: body.notify !== false };
}

function readPeople(store: Store, workspaceId: string, ids: unknown): MemberRecord[] {
  const list = Array.isArray(ids) ? ids.filter((id): id is string => typeof id === "string") : [];
  return [...new Set(list)].map((id) => {
    const m = store.members.get(id);
    if (!m || m.workspaceId !== workspaceId || m.removedAt || m.kind !== "human") throw new HttpError(400, "One of those people isn't in this workspace.");
    return m;
  });
}

export function registerMeetings(router: Router<Handler>): void {
  const found = (ctx: Ctx) => {
    const { member } = ctx.membership();
    ensureTicker(ctx.app);
    const m = book(ctx.app.store).meetings.get(ctx.params.meetingId!);
    if (!m || m.workspaceId !== member.workspaceId || !maySee(ctx.app.store, m, member)) throw notFound("scheduled huddle");
    return { member, m };
  };
  const managed = (ctx: Ctx) => {
    const f = found(ctx);
    if (!canManage(ctx.app.store, f.m, f.member)) throw new HttpError(403, "Only whoever scheduled this huddle can change it.");
    if (f.m.cancelled) throw new HttpError(409, "This huddle was cancelled.");
    return f;
  };

  router.get("/api/meetings", (ctx) => {
    const { member, workspace } = ctx.membership();
    ensureTicker(ctx.app);
    const store = ctx.app.store;
    return [...book(store).meetings.values()]
      .filter((m) => m.workspaceId === workspace.id && !m.cancelled && maySee(store, m, member))
      .map((m) => view(store, m, member))
      .filter((v) => v.state !== "over");
  });

  router.get("/api/meetings/:meetingId", (ctx) => {
    const { member, m } = found(ctx);
    return view(ctx.app.store, m, member);
  });

  router.post("/api/meetings", async (ctx) => {
    const { member, workspace } = ctx.membership();
    ensureTicker(ctx.app);
    const store = ctx.app.store;
    const body = await ctx.json();
    const fields = readFields(body);
    if (fields.startsAt < Date.now() - MINUTE) throw new HttpError(400, "That time has passed. Pick a later one.");
    const invite = (body.invite ?? {}) as { memberIds?: unknown };
    const people = readPeople(store, workspace.id, invite.memberIds).filter((p) => p.id !== member.id);
    let room: ConversationRecord;
    if (typeof body.roomId === "string" && body.roomId) {
      const conversation = store.conversations.get(body.roomId);
      if (!conversation || !store.canRead(conversation, member)) throw notFound("conversation");
      if (!store.canPost(conversation, member) || conversation.purpose) throw new HttpError(403, "You can't schedule a huddle in this conversation.");
      room = conversation;
    } else {
      if (!people.length) throw new HttpError(400, "Pick at least one person.");
      // Its own conversation, for its chat and notes.
      room = store.addConversation({ kind: "dm", memberIds: [member.id, ...people.map((p) => p.id)], workspaceId: workspace.id, createdBy: member.id, createdAt: store.now() });
      publishConversation(ctx.app, room);
    }
    const m: MeetingRec = {
      id: store.newId("mtg"),
      workspaceId: workspace.id,
      title: fields.title,
      description: fields.description,
      roomId: room.id,
      hostId: member.id,
      firstStartsAt: new Date(fields.startsAt).toISOString(),
      durationMinutes: fields.durationMinutes,
      timeZone: fields.timeZone,
      repeat: fields.repeat,
      repeatUntil: fields.repeatUntil,
      remindMinutes: fields.remindMinutes,
      access: fields.access,
      link: `${ctx.req.headers.host ? `http://${ctx.req.headers.host}` : ""}/join/${randomBytes(9).toString("base64url")}`,
      invitees: people.map((p) => ({ memberId: p.id, response: "none" as Response })),
      cancelled: false,
      cardMessageId: null,
      override: null,
      sent: new Set(),
    };
    book(store).meetings.set(m.id, m);
    postCard(ctx.app, m);
    tell(ctx.app, m, new Map(fields.notify ? people.map((p) => [p.id, { change: "invited" }]) : []));
    return view(store, m, member);
  });

  router.patch("/api/meetings/:meetingId", async (ctx) => {
    const { member, m } = managed(ctx);
    const fields = readFields(await ctx.json());
    const moved =
      Date.parse(m.firstStartsAt) !== fields.startsAt ||
      m.durationMinutes !== fields.durationMinutes ||
      m.timeZone !== fields.timeZone ||
      JSON.stringify(m.repeat?.days ?? null) !== JSON.stringify(fields.repeat?.days ?? null);
    Object.assign(m, {
      title: fields.title,
      description: fields.description,
      firstStartsAt: new Date(fields.startsAt).toISOString(),
      durationMinutes: fields.durationMinutes,
      timeZone: fields.timeZone,
      repeat: fields.repeat,
      repeatUntil: fields.repeatUntil,
      remindMinutes: fields.remindMinutes,
      access: fields.access,
    });
    if (moved) m.override = null;
    const told = fields.notify ? m.invitees.filter((i) => i.memberId && i.memberId !== member.id) : [];
    tell(ctx.app, m, new Map(told.map((i) => [i.memberId!, moved ? { change: "moved" } : { change: "invited", edited: true }])));
    return view(ctx.app.store, m, member);
  });

  router.post("/api/meetings/:meetingId/cancel", async (ctx) => {
    const { member, m } = managed(ctx);
    const body = await ctx.json();
    m.cancelled = true;
    if (body.endLive === true) endMeetingHuddles(ctx.app, m.id);
    const told = m.invitees.filter((i) => i.memberId && i.memberId !== member.id);
    tell(ctx.app, m, new Map(told.map((i) => [i.memberId!, { change: "cancelled" }])));
    return view(ctx.app.store, m, member);
  });

  router.post("/api/meetings/:meetingId/invitees", async (ctx) => {
    const { member, m } = managed(ctx);
    const people = readPeople(ctx.app.store, m.workspaceId, (await ctx.json()).memberIds).filter((p) => p.id !== m.hostId && !m.invitees.some((i) => i.memberId === p.id));
    for (const p of people) m.invitees.push({ memberId: p.id, response: "none" });
    tell(ctx.app, m, new Map(people.map((p) => [p.id, { change: "invited" }])));
    return view(ctx.app.store, m, member);
  });

  router.delete("/api/meetings/:meetingId/invitees/:memberId", (ctx) => {
    const { member, m } = managed(ctx);
    const gone = ctx.params.memberId!;
    m.invitees = m.invitees.filter((i) => i.memberId !== gone);
    const other = ctx.app.store.members.get(gone);
    if (other && !maySee(ctx.app.store, m, other)) ctx.app.hub.publishEach(m.workspaceId, (x) => (x.id === gone ? { type: "meeting.removed", meetingId: m.id } : null));
    tell(ctx.app, m);
    return view(ctx.app.store, m, member);
  });

  router.post("/api/meetings/:meetingId/rsvp", async (ctx) => {
    const { member, m } = found(ctx);
    const response = (await ctx.json()).response as Response;
    if (!["yes", "maybe", "no"].includes(response)) throw new HttpError(400, "Answer yes, maybe or no.");
    if (m.cancelled) throw new HttpError(409, "This huddle was cancelled.");
    const mine = m.invitees.find((i) => i.memberId === member.id);
    if (mine) mine.response = response;
    else if (m.hostId !== member.id) m.invitees.push({ memberId: member.id, response });
    tell(ctx.app, m);
    return view(ctx.app.store, m, member);
  });

  router.post("/api/meetings/:meetingId/link/reset", (ctx) => {
    const { member, m } = managed(ctx);
    m.link = m.link ? m.link.replace(/[^/]+$/, randomBytes(9).toString("base64url")) : null;
    tell(ctx.app, m);
    return view(ctx.app.store, m, member);
  });

  router.post("/api/meetings/:meetingId/join", async (ctx) => {
    const { member, m } = found(ctx);
    if (m.cancelled) throw new HttpError(409, "This huddle was cancelled.");
    const now = Date.now();
    const at = occurrence(ctx.app.store, m, now);
    if (at === null) throw new HttpError(409, "This huddle won't happen again.");
    if (now < at - OPENS_BEFORE_MS) throw new HttpError(409, "This huddle hasn't opened yet.");
    const room = ctx.app.store.conversations.get(m.roomId);
    if (!room) throw notFound("conversation");
    const answer = await joinMeetingHuddle(ctx.app, room, { id: m.id, title: m.title, since: new Date(at - OPENS_BEFORE_MS).toISOString() }, member);
    tell(ctx.app, m);
    return answer;
  });
}

export function registerMeetingTestControls(router: Router<Handler>): void {
  // Brings a meeting's next occurrence to now: its start reminder goes out at once.
  router.post("/api/_test/meetings/:meetingId/now", (ctx) => {
    const m = book(ctx.app.store).meetings.get(ctx.params.meetingId!);
    if (!m) throw notFound("scheduled huddle");
    ensureTicker(ctx.app);
    m.override = new Date(Math.floor(Date.now() / 1000) * 1000).toISOString();
    tell(ctx.app, m);
    tick(ctx.app);
    return view(ctx.app.store, m, null);
  });

  // Meetings by title, for tests that drive one.
  router.get("/api/_test/meetings", (ctx) => [...book(ctx.app.store).meetings.values()].map((m) => ({ id: m.id, title: m.title, roomId: m.roomId })));
}

/** Demo: Maya's weekly standup in #general with Theo invited, and a one-off review that passed unjoined. */
export function seedMeetings(store: Store, demo: { general: ConversationRecord; maya: MemberRecord; theo: MemberRecord; now: number }): void {
  const zone = "Europe/Berlin";
  const today = wallIn(demo.now, zone);
  const tomorrow = new Date(Date.UTC(today.year, today.month - 1, today.day + 1, 12));
  const standupAt = instantOf({ year: tomorrow.getUTCFullYear(), month: tomorrow.getUTCMonth() + 1, day: tomorrow.getUTCDate(), hour: 10, minute: 0 }, zone);
  const base = (fields: Partial<MeetingRec>): MeetingRec => ({
    id: store.newId("mtg"),
    workspaceId: demo.general.workspaceId,
    title: "",
    description: "",
    roomId: demo.general.id,
    hostId: demo.maya.id,
    firstStartsAt: new Date(standupAt).toISOString(),
    durationMinutes: 15,
    timeZone: zone,
    repeat: null,
    repeatUntil: null,
    remindMinutes: 10,
    access: "invited",
    link: null,
    invitees: [],
    cancelled: false,
    cardMessageId: null,
    override: null,
    sent: new Set(),
    ...fields,
  });
  const standup = base({ title: "Standup", repeat: { kind: "weekly", days: [1, 2, 3, 4, 5] }, invitees: [{ memberId: demo.theo.id, response: "yes" }] });
  const review = base({
    title: "Release review",
    firstStartsAt: new Date(Math.floor((demo.now - 45 * MINUTE) / MINUTE) * MINUTE).toISOString(),
    durationMinutes: 30,
    remindMinutes: null,
    invitees: [{ memberId: demo.theo.id, response: "maybe" }],
  });
  for (const m of [standup, review]) {
    book(store).meetings.set(m.id, m);
    const message = newMessageRecord(store, { workspaceId: m.workspaceId, roomId: m.roomId, authorMemberId: m.hostId, createdAt: new Date(demo.now - 2 * DAY).toISOString() });
    message.scheduledHuddle = view(store, m, null, demo.now);
    m.cardMessageId = message.id;
    store.messages.set(message.id, message);
  }
}

