import { randomBytes } from "node:crypto";
import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";
import { AccessToken, TokenVerifier } from "livekit-server-sdk";
import { WebSocket, WebSocketServer } from "ws";
import type { Ctx, DevServer, Handler, MediaStandIn } from "../routing.ts";
import { HttpError } from "../http.ts";
import { publishMessage, newMessageRecord } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, MemberRecord, MessageRecord } from "../types.ts";
import { readableConversation } from "./conversationAccess.ts";
import { notFound } from "./util.ts";
import { endHuddleAgentCall, setHuddleCallHooks, startHuddleAgentCall } from "./voice.ts";

/*
 * Huddles: one live per conversation. Members start and join; people rung from outside the
 * conversation join as guests. A ring lasts 30 s; the last one out ends the huddle. Join tokens
 * are signed for the media server named by LIVEKIT_URL, LIVEKIT_API_KEY and LIVEKIT_API_SECRET;
 * without them huddles are off. No key is built in.
 */

const RING_MS = 30_000;

export interface MediaServer {
  url: string;
  key: string;
  secret: string;
}

interface Huddle {
  id: string;
  workspaceId: string;
  roomId: string;
  title: string | null;
  status: "live" | "ended";
  startedBy: string;
  startedAt: string;
  endedAt: string | null;
  /** Participation id → member id. */
  participations: Map<string, string>;
  ringing: Map<string, ReturnType<typeof setTimeout>>;
  invitedBy: Map<string, string>;
  people: Set<string>;
  rung: Set<string>;
  guests: Set<string>;
  locked: boolean;
  cardMessageId: string | null;
  meetingId?: string;
  /** People without an account asking to join through the link, and those let in. */
  waiting: Map<string, { id: string; name: string; email?: string }>;
  webGuests: Map<string, { id: string; identity: string; name: string; admittedBy: string }>;
  guestNames: Set<string>;
  agents: Map<string, { agentId: string; addedBy: string; connected: boolean; callId: string }>;
  agentsEver: Set<string>;
  notes: Notes | null;
}

interface NoteLine {
  id: number;
  clientId: string;
  speaker: string;
  speakerName: string;
  kind: "speech" | "screen";
  text: string;
  startedAt: string;
  endedAt: string;
}

interface NoteSuggestion {
  id: string;
  lineId: number | null;
  agentId: string;
  about: string;
  correction: string;
  why: string;
  status: "open" | "accepted" | "dismissed";
  decidedBy: string | null;
  decidedAt: string | null;
  createdAt: string;
}

interface Notes {
  status: "on" | "paused" | "off";
  by: string | null;
  version: number;
  lines: NoteLine[];
  nextLine: number;
  stills: { at: string; by: string; bytes: number }[];
  body: string;
  writtenAt: string | null;
  suggestions: NoteSuggestion[];
}

/** Lines kept per huddle, stills kept per huddle, and lines in one read. */
const NOTES_LINES_KEPT = 5000;
const NOTES_STILLS_KEPT = 30;
const NOTES_PAGE = 100;
const MAX_AGENTS = 3;
/** A transcription session is renewed between utterances after this long. */
const LISTEN_RENEW_MS = 50 * 60_000;

interface Book {
  huddles: Map<string, Huddle>;
  media: MediaServer | null;
  /** Secrets the transcription stand-in takes, with the huddle they hear. */
  listenSecrets: Map<string, { huddleId: string; until: number }>;
  listenOffers: { huddleId: string; at: string }[];
}

const books = new WeakMap<Store, Book>();

export function mediaFromEnv(env: NodeJS.ProcessEnv = process.env): MediaServer | null {
  const url = env.LIVEKIT_URL?.trim();
  const key = env.LIVEKIT_API_KEY?.trim();
  const secret = env.LIVEKIT_API_SECRET?.trim();
  return url && key && secret ? { url, key, secret } : null;
}

function book(store: Store): Book {
  let found = books.get(store);
  if (!found) books.set(store, (found = { huddles: new Map(), media: null, listenSecrets: new Map(), listenOffers: [] }));
  return found;
}

export function mediaServerOf(store: Store): MediaServer | null {
  return book(store).media;
}

/** Names the media server; huddles are on in every workspace exactly while one is named. */
function setMediaServer(store: Store, media: MediaServer | null): void {
  book(store).media = media;
  for (const workspace of store.workspaces.values()) workspace.capabilities.huddles = Boolean(media);
}

function participants(h: Huddle): string[] {
  return [...new Set(h.participations.values())];
}

function view(h: Huddle, store: Store) {
  const conversation = store.conversations.get(h.roomId);
  return {
    id: h.id,
    roomId: h.roomId,
    roomName: conversation?.kind === "room" ? conversation.name : undefined,
    title: h.title,
    status: h.status,
    startedBy: h.startedBy,
    startedAt: h.startedAt,
    endedAt: h.endedAt,
    participants: participants(h).map((memberId) => ({ memberId })),
    ringing: [...h.ringing.keys()],
    agents: [...h.agents.values()].map(({ agentId, addedBy, connected }) => ({ agentId, addedBy, connected })),
    notes: h.notes ? { status: h.notes.status, by: h.notes.by, lines: h.notes.lines.length, version: h.notes.version } : null,
    waiting: [...h.waiting.values()],
    webGuests: [...h.webGuests.values()].map(({ id, identity, name }) => ({ id, identity, name })),
    guests: [...h.guests].filter((id) => participants(h).includes(id)),
    locked: h.locked,
    meetingId: h.meetingId,
    cardMessageId: h.cardMessageId ?? undefined,
    people: [...h.people],
    missed: [...h.rung].filter((id) => !h.people.has(id)),
    agentsEver: [...h.agentsEver],
    guestNames: [...h.guestNames],
  };
}

function mayManage(conversation: ConversationRecord, member: MemberRecord): boolean {
  return conversation.kind === "room" && (conversation.createdBy === member.id || member.role === "owner");
}

function maySee(store: Store, h: Huddle, member: MemberRecord): boolean {
  const conversation = store.conversations.get(h.roomId);
  return Boolean(conversation && store.canRead(conversation, member)) || h.ringing.has(member.id) || participants(h).includes(member.id);
}

/** Members in some live huddle of the workspace. */
export function huddleMembers(store: Store, workspaceId: string): string[] {
  const ids = new Set<string>();
  for (const h of book(store).huddles.values()) if (h.workspaceId === workspaceId && h.status === "live") for (const id of participants(h)) ids.add(id);
  return [...ids];
}

function tell(app: DevServer, h: Huddle): void {
  const store = app.store;
  app.hub.publish(h.workspaceId, { type: "huddle.updated", huddle: view(h, store) }, (m) => maySee(store, h, m));
  if (h.cardMessageId) {
    const card = store.messages.get(h.cardMessageId);
    if (card) {
      card.huddle = view(h, store);
      publishMessage(app, "message.updated", card);
    }
  }
}

function tellPresence(app: DevServer, workspaceId: string): void {
  app.hub.publish(workspaceId, { type: "huddle.presence", memberIds: huddleMembers(app.store, workspaceId) });
}

function toMember(app: DevServer, workspaceId: string, memberId: string, event: Record<string, unknown> & { type: string }): void {
  app.hub.publishEach(workspaceId, (m) => (m.id === memberId ? event : null));
}

function stopRing(app: DevServer, h: Huddle, memberId: string): void {
  const timer = h.ringing.get(memberId);
  if (timer === undefined) return;
  clearTimeout(timer);
  h.ringing.delete(memberId);
  toMember(app, h.workspaceId, memberId, { type: "huddle.ring_stopped", huddleId: h.id });
}

function ring(app: DevServer, h: Huddle, memberId: string, by: string): void {
  if (h.ringing.has(memberId) || participants(h).includes(memberId)) return;
  h.rung.add(memberId);
  h.invitedBy.set(memberId, by);
  h.ringing.set(
    memberId,
    setTimeout(() => {
      if (!h.ringing.has(memberId)) return;
      stopRing(app, h, memberId);
      tell(app, h);
    }, RING_MS).unref(),
  );
  toMember(app, h.workspaceId, memberId, { type: "huddle.ringing", huddle: view(h, app.store), invitedBy: by });
}

function endHuddle(app: DevServer, h: Huddle): void {
  if (h.status === "ended") return;
  h.status = "ended";
  h.endedAt = app.store.now();
  for (const id of [...h.ringing.keys()]) stopRing(app, h, id);
  const left = [...h.participations.entries()];
  h.participations.clear();
  const agents = [...h.agents.values()];
  h.agents.clear();
  for (const a of agents) endHuddleAgentCall(app, a.callId);
  if (h.notes && h.notes.status !== "off") {
    h.notes.status = "off";
    h.notes.version++;
  }
  for (const [participantId, memberId] of left) toMember(app, h.workspaceId, memberId, { type: "huddle.left", huddleId: h.id, participantId, reason: "ended" });
  tell(app, h);
  tellPresence(app, h.workspaceId);
}

function signToken(media: MediaServer, h: Huddle, member: MemberRecord, metadata?: Record<string, unknown>): Promise<string> {
  const token = new AccessToken(media.key, media.secret, { identity: member.id, name: member.displayName, ttl: "6h", ...(metadata ? { metadata: JSON.stringify(metadata) } : {}) });
  token.addGrant({ roomJoin: true, room: h.id, canPublish: true, canSubscribe: true, canPublishData: true });
  return token.toJwt();
}

async function participate(app: DevServer, h: Huddle, member: MemberRecord) {
  const media = book(app.store).media;
  if (!media) throw new HttpError(409, "Huddles aren't set up on this server.");
  // A second participation of one user ends the first.
  for (const [participantId, memberId] of [...h.participations]) {
    if (memberId !== member.id) continue;
    h.participations.delete(participantId);
    toMember(app, h.workspaceId, member.id, { type: "huddle.left", huddleId: h.id, participantId, reason: "replaced" });
  }
  const participantId = app.store.newId("hp");
  h.participations.set(participantId, member.id);
  h.people.add(member.id);
  stopRing(app, h, member.id);
  const token = await signToken(media, h, member);
  tell(app, h);
  tellPresence(app, h.workspaceId);
  return { huddle: view(h, app.store), participantId, connect: { url: media.url, token } };
}

function leaveHuddle(app: DevServer, h: Huddle, memberId: string, participantId?: string, reason = "left"): void {
  let changed = false;
  for (const [id, who] of [...h.participations]) {
    if (who !== memberId || (participantId && id !== participantId)) continue;
    h.participations.delete(id);
    changed = true;
    if (reason !== "left") toMember(app, h.workspaceId, memberId, { type: "huddle.left", huddleId: h.id, participantId: id, reason });
  }
  if (!changed) return;
  if (h.notes?.status === "on" && h.notes.by === memberId && !participants(h).includes(memberId)) {
    h.notes.status = "paused";
    h.notes.version++;
  }
  if (h.participations.size === 0) endHuddle(app, h);
  else {
    tell(app, h);
    tellPresence(app, h.workspaceId);
  }
}

function postCard(app: DevServer, h: Huddle, conversation: ConversationRecord): MessageRecord {
  const store = app.store;
  const message = newMessageRecord(store, {
    workspaceId: conversation.workspaceId,
    roomId: conversation.id,
    authorMemberId: h.startedBy,
    createdAt: store.now(),
  });
  h.cardMessageId = message.id;
  message.huddle = view(h, store);
  store.messages.set(message.id, message);
  publishMessage(app, "message.created", message);
  return message;
}

function newHuddle(store: Store, conversation: ConversationRecord, startedBy: string, at: string): Huddle {
  const h: Huddle = {
    id: store.newId("hud"),
    workspaceId: conversation.workspaceId,
    roomId: conversation.id,
    title: null,
    status: "live",
    startedBy,
    startedAt: at,
    endedAt: null,
    participations: new Map(),
    ringing: new Map(),
    invitedBy: new Map(),
    people: new Set(),
    rung: new Set(),
    guests: new Set(),
    locked: false,
    cardMessageId: null,
    waiting: new Map(),
    webGuests: new Map(),
    guestNames: new Set(),
    agents: new Map(),
    agentsEver: new Set(),
    notes: null,
  };
  book(store).huddles.set(h.id, h);
  return h;
}

function liveIn(store: Store, roomId: string): Huddle | undefined {
  return [...book(store).huddles.values()].find((h) => h.roomId === roomId && h.status === "live");
}

/** Ended huddles a member took part in or was rung for, newest first. */
function huddleHistory(store: Store, member: MemberRecord, before: string | null, size = 20) {
  const all = [...book(store).huddles.values()]
    .filter((h) => h.workspaceId === member.workspaceId && h.status === "ended" && (h.people.has(member.id) || h.rung.has(member.id)))
    .sort((a, b) => b.startedAt.localeCompare(a.startedAt) || b.id.localeCompare(a.id));
  const from = before ? all.findIndex((h) => h.id === before) + 1 : 0;
  if (before && from === 0) return { huddles: [], nextBefore: null };
  const page = all.slice(from, from + size);
  const more = from + size < all.length;
  return { huddles: page.map((h) => view(h, store)), nextBefore: more ? page[page.length - 1]!.id : null };
}

/** The live huddle of a meeting's occurrence, if one is open. */
export function meetingHuddle(store: Store, meetingId: string, since: string): { id: string; status: string } | undefined {
  return [...book(store).huddles.values()].find((h) => h.meetingId === meetingId && h.startedAt >= since && h.status === "live");
}

/** Ends the live huddles of a cancelled meeting. */
export function endMeetingHuddles(app: DevServer, meetingId: string): void {
  for (const h of book(app.store).huddles.values()) if (h.meetingId === meetingId && h.status === "live") endHuddle(app, h);
}

/**
 * Joins a meeting's occurrence: its huddle opens on the first join, titled as the meeting; an
 * invitee outside the conversation joins as a guest.
 */
export async function joinMeetingHuddle(app: DevServer, conversation: ConversationRecord, meeting: { id: string; title: string; since: string }, member: MemberRecord) {
  if (!book(app.store).media) throw new HttpError(409, "Huddles aren't set up on this server.");
  let h = [...book(app.store).huddles.values()].find((x) => x.meetingId === meeting.id && x.status === "live");
  if (!h) {
    const running = liveIn(app.store, conversation.id);
    if (running) h = running;
    else {
      h = newHuddle(app.store, conversation, member.id, app.store.now());
      h.meetingId = meeting.id;
      h.title = meeting.title;
      postCard(app, h, conversation);
    }
  }
  if (h.locked && !participants(h).includes(member.id)) throw new HttpError(403, "The huddle is locked: nobody new can join.");
  if (!app.store.canRead(conversation, member)) h.guests.add(member.id);
  return participate(app, h, member);
}

export function registerHuddles(router: Router<Handler>): void {
  const found = (ctx: Ctx) => {
    const { member } = ctx.membership();
    const h = book(ctx.app.store).huddles.get(ctx.params.huddleId!);
    if (!h || h.workspaceId !== member.workspaceId || !maySee(ctx.app.store, h, member)) throw notFound("huddle");
    return { member, h };
  };
  const on = (ctx: Ctx) => {
    if (!book(ctx.app.store).media) throw new HttpError(409, "Huddles aren't set up on this server.");
  };

  router.get("/api/huddles", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const mine = [...book(store).huddles.values()].filter((h) => h.workspaceId === workspace.id && h.status === "live" && maySee(store, h, member));
    return { live: mine.map((h) => view(h, store)), ringing: mine.filter((h) => h.ringing.has(member.id)).map((h) => view(h, store)) };
  });

  router.get("/api/huddles/history", (ctx) => {
    const { member } = ctx.membership();
    return huddleHistory(ctx.app.store, member, ctx.query.get("before"));
  });

  router.get("/api/huddles/:huddleId", (ctx) => view(found(ctx).h, ctx.app.store));

  router.post("/api/huddles", async (ctx) => {
    on(ctx);
    const body = await ctx.json();
    const roomId = typeof body.roomId === "string" ? body.roomId : "";
    const { member, conversation } = readableConversation(ctx, roomId);
    const store = ctx.app.store;
    if (!store.canPost(conversation, member) || conversation.purpose) throw new HttpError(403, "You can't start a huddle in this conversation.");
    const running = liveIn(store, conversation.id);
    if (running) {
      if (running.locked) throw new HttpError(403, "The huddle is locked: nobody new can join.");
      return participate(ctx.app, running, member);
    }
    const h = newHuddle(store, conversation, member.id, store.now());
    postCard(ctx.app, h, conversation);
    const answer = await participate(ctx.app, h, member);
    if (conversation.kind === "dm") for (const id of conversation.memberIds) if (id !== member.id && store.members.get(id)?.kind === "human") ring(ctx.app, h, id, member.id);
    tell(ctx.app, h);
    return { ...answer, huddle: view(h, store) };
  });

  router.post("/api/huddles/:huddleId/join", async (ctx) => {
    on(ctx);
    const { member, h } = found(ctx);
    if (h.status !== "live") throw new HttpError(410, "This huddle has ended.");
    const conversation = ctx.app.store.conversations.get(h.roomId);
    const inConversation = Boolean(conversation && ctx.app.store.canRead(conversation, member));
    if (!inConversation && !h.ringing.has(member.id) && !participants(h).includes(member.id)) throw new HttpError(403, "You can't join this huddle.");
    if (h.locked && !participants(h).includes(member.id)) throw new HttpError(403, "The huddle is locked: nobody new can join.");
    if (!inConversation) h.guests.add(member.id);
    return participate(ctx.app, h, member);
  });

  router.post("/api/huddles/:huddleId/leave", (ctx) => {
    const { member, h } = found(ctx);
    leaveHuddle(ctx.app, h, member.id);
    return {};
  });

  router.post("/api/huddles/:huddleId/decline", (ctx) => {
    const { member, h } = found(ctx);
    if (h.ringing.has(member.id)) {
      stopRing(ctx.app, h, member.id);
      tell(ctx.app, h);
    }
    return {};
  });

  router.post("/api/huddles/:huddleId/people", async (ctx) => {
    const { member, h } = found(ctx);
    if (!participants(h).includes(member.id)) throw new HttpError(403, "Join the huddle to invite people.");
    const body = await ctx.json();
    const ids = Array.isArray(body.memberIds) ? body.memberIds.filter((id): id is string => typeof id === "string") : [];
    const store = ctx.app.store;
    if (participants(h).length + h.ringing.size + ids.length > 50) throw new HttpError(400, "A huddle can have up to 50 people.");
    for (const id of ids) {
      const other = store.members.get(id);
      if (!other || other.workspaceId !== h.workspaceId || other.removedAt || other.kind !== "human") throw new HttpError(400, "One of those people isn't in this workspace.");
    }
    for (const id of ids) ring(ctx.app, h, id, member.id);
    tell(ctx.app, h);
    return view(h, store);
  });

  router.post("/api/huddles/:huddleId/end", (ctx) => {
    const { member, h } = found(ctx);
    const conversation = ctx.app.store.conversations.get(h.roomId);
    if (!conversation || !mayManage(conversation, member)) throw new HttpError(403, "Only whoever manages this room can end the huddle for everyone.");
    endHuddle(ctx.app, h);
    return view(h, ctx.app.store);
  });

  // Link guests: someone in the huddle lets them in, turns them away or takes them out.
  const guestAction = (ctx: Ctx) => {
    const { member, h } = found(ctx);
    if (!participants(h).includes(member.id)) throw new HttpError(403, "Join the huddle to answer who's waiting.");
    return { member, h, guestId: ctx.params.guestId! };
  };
  router.post("/api/huddles/:huddleId/guests/:guestId/admit", (ctx) => {
    const { member, h, guestId } = guestAction(ctx);
    const guest = h.waiting.get(guestId);
    if (!guest) throw notFound("guest");
    h.waiting.delete(guestId);
    h.webGuests.set(guestId, { id: guestId, identity: `guest:${guestId}`, name: guest.name, admittedBy: member.id });
    h.guestNames.add(guest.name);
    tell(ctx.app, h);
    return {};
  });
  router.post("/api/huddles/:huddleId/guests/:guestId/deny", (ctx) => {
    const { h, guestId } = guestAction(ctx);
    if (!h.waiting.delete(guestId)) throw notFound("guest");
    tell(ctx.app, h);
    return {};
  });
  router.post("/api/huddles/:huddleId/guests/:guestId/remove", (ctx) => {
    const { h, guestId } = guestAction(ctx);
    if (!h.webGuests.delete(guestId)) throw notFound("guest");
    tell(ctx.app, h);
    return {};
  });

  // Settings: owners read how huddles connect and switch them (and link guests) on or off.
  const settingsOf = (ctx: Ctx) => {
    const { workspace } = ctx.membership();
    const media = book(ctx.app.store).media;
    return {
      enabled: workspace.capabilities.huddles,
      url: media?.url ?? "",
      serverReady: Boolean(media),
      reachable: Boolean(media),
      problem: null,
      linkGuests: workspace.capabilities.huddleLinkGuests,
    };
  };
  const owner = (ctx: Ctx) => {
    const found = ctx.membership();
    if (found.member.role !== "owner") throw new HttpError(403, "Only workspace owners can change huddle settings.");
    return found;
  };
  router.get("/api/workspace/settings/huddles", (ctx) => {
    owner(ctx);
    return settingsOf(ctx);
  });
  router.put("/api/workspace/settings/huddles", async (ctx) => {
    const { workspace } = owner(ctx);
    const body = await ctx.json();
    if (typeof body.enabled === "boolean") {
      if (body.enabled && !book(ctx.app.store).media) throw new HttpError(409, "This server isn't set up for huddles yet.");
      workspace.capabilities.huddles = body.enabled;
      if (!body.enabled) for (const h of [...book(ctx.app.store).huddles.values()]) if (h.workspaceId === workspace.id && h.status === "live") endHuddle(ctx.app, h);
    }
    if (typeof body.linkGuests === "boolean") {
      workspace.capabilities.huddleLinkGuests = body.linkGuests;
      // Off: everyone waiting is turned away and guests in huddles are taken out.
      if (!body.linkGuests) {
        for (const h of book(ctx.app.store).huddles.values()) {
          if (h.workspaceId !== workspace.id || (!h.waiting.size && !h.webGuests.size)) continue;
          h.waiting.clear();
          h.webGuests.clear();
          tell(ctx.app, h);
        }
      }
    }
    ctx.app.hub.publish(workspace.id, { type: "workspace.updated", workspace: ctx.app.store.workspaceView(workspace) });
    return settingsOf(ctx);
  });

  registerAgentsAndNotes(router, found);

  router.post("/api/huddles/:huddleId/lock", async (ctx) => {
    const { member, h } = found(ctx);
    const conversation = ctx.app.store.conversations.get(h.roomId);
    if (!conversation || !ctx.app.store.canRead(conversation, member)) throw new HttpError(403, "Only people in the conversation can lock the huddle.");
    const body = await ctx.json();
    h.locked = body.locked === true;
    tell(ctx.app, h);
    return {};
  });
}

// ---------------------------------------------------------------------------------------
// Agents and notes

function speakerName(store: Store, h: Huddle, identity: string): string {
  if (identity.startsWith("guest:")) return h.webGuests.get(identity.slice(6))?.name ?? "A guest";
  return store.members.get(identity)?.displayName ?? "Someone";
}

function canUseAgent(agent: MemberRecord, member: MemberRecord): boolean {
  const a = agent.agent;
  if (!a) return false;
  return a.ownerMemberId === member.id || a.shareMode === "everyone" || a.shares.some((s) => s.memberId === member.id);
}

function notesOf(h: Huddle): Notes {
  h.notes ??= { status: "off", by: null, version: 0, lines: [], nextLine: 1, stills: [], body: "", writtenAt: null, suggestions: [] };
  return h.notes;
}

function readNotes(h: Huddle, after: number) {
  const notes = h.notes!;
  const rest = notes.lines.filter((l) => l.id > after);
  const page = rest.slice(0, NOTES_PAGE);
  return {
    body: notes.body,
    writtenAt: notes.writtenAt,
    suggestions: notes.suggestions,
    lines: page.map(({ id, speakerName, kind, text, startedAt }) => ({ id, speakerName, kind, text, startedAt })),
    more: rest.length > page.length,
  };
}

function addSuggestion(h: Huddle, agentId: string, body: Record<string, unknown>, now: string): NoteSuggestion {
  const notes = notesOf(h);
  const text = (v: unknown, n: number) => (typeof v === "string" ? v.trim().slice(0, n) : "");
  const correction = text(body.correction, 1000);
  if (!correction) throw new HttpError(400, "Say what the correction is.");
  const line = Number(body.line);
  const suggestion: NoteSuggestion = {
    id: `sug_${randomBytes(6).toString("hex")}`,
    lineId: Number.isInteger(line) && notes.lines.some((l) => l.id === line) ? line : null,
    agentId,
    about: text(body.about, 300),
    correction,
    why: text(body.why, 600),
    status: "open",
    decidedBy: null,
    decidedAt: null,
    createdAt: now,
  };
  notes.suggestions.push(suggestion);
  if (notes.suggestions.length > 200) notes.suggestions.shift();
  notes.version++;
  return suggestion;
}

function findLive(app: DevServer, huddleId: string): Huddle | undefined {
  return book(app.store).huddles.get(huddleId);
}

setHuddleCallHooks({
  connected(app, huddleId, agentId) {
    const h = findLive(app, huddleId);
    const entry = h?.agents.get(agentId);
    if (!h || !entry || entry.connected) return;
    entry.connected = true;
    h.agentsEver.add(agentId);
    tell(app, h);
  },
  ended(app, huddleId, agentId, callId) {
    const h = findLive(app, huddleId);
    if (!h || h.agents.get(agentId)?.callId !== callId) return;
    h.agents.delete(agentId);
    tell(app, h);
  },
  readNotes(app, huddleId, after) {
    const h = findLive(app, huddleId);
    if (!h?.notes) return { notes: "No notes have been taken in this huddle." };
    const page = readNotes(h, after);
    return { summary: page.body, lines: page.lines.map((l) => ({ line: l.id, speaker: l.speakerName, text: l.text })), more: page.more };
  },
  suggest(app, huddleId, agentId, body) {
    const h = findLive(app, huddleId);
    if (!h?.notes) throw new HttpError(409, "No notes are being taken in this huddle.");
    addSuggestion(h, agentId, body, app.store.now());
    tell(app, h);
    return "The correction waits for someone in the huddle to accept it.";
  },
  speakerName(app, huddleId, identity) {
    const h = findLive(app, huddleId);
    if (!h) return null;
    if (identity.startsWith("guest:")) return h.webGuests.get(identity.slice(6))?.name ?? null;
    return h.people.has(identity) ? speakerName(app.store, h, identity) : null;
  },
});

function registerAgentsAndNotes(router: Router<Handler>, found: (ctx: Ctx) => { member: MemberRecord; h: Huddle }): void {
  const inIt = (ctx: Ctx, sentence: string) => {
    const got = found(ctx);
    if (got.h.status !== "live") throw new HttpError(409, "This huddle has ended.");
    if (!participants(got.h).includes(got.member.id)) throw new HttpError(403, sentence);
    return got;
  };
  const conversationMember = (ctx: Ctx, h: Huddle, member: MemberRecord, sentence: string) => {
    const conversation = ctx.app.store.conversations.get(h.roomId);
    if (!conversation || !ctx.app.store.canRead(conversation, member)) throw new HttpError(403, sentence);
    return conversation;
  };

  router.post("/api/huddles/:huddleId/agents", async (ctx) => {
    const { member, h } = inIt(ctx, "Join the huddle to add an agent.");
    const conversation = conversationMember(ctx, h, member, "Guests can't add agents to a huddle.");
    const body = await ctx.json();
    const store = ctx.app.store;
    const agent = store.members.get(typeof body.agentId === "string" ? body.agentId : "");
    if (!agent || agent.workspaceId !== h.workspaceId || agent.kind !== "agent" || agent.removedAt || !canUseAgent(agent, member)) throw notFound("agent");
    if (agent.agent?.job) throw new HttpError(400, `${agent.displayName} has a job of its own and doesn't join huddles.`);
    if (h.agents.has(agent.id)) throw new HttpError(409, `${agent.displayName} is already in the huddle.`);
    if (h.agents.size >= MAX_AGENTS) throw new HttpError(409, "A huddle has up to 3 agents at a time: remove one to add another.");
    const privateHere = conversation.kind !== "room" || conversation.private;
    if (privateHere && !conversation.agents.some((a) => a.memberId === agent.id)) throw new HttpError(403, `Bring ${agent.displayName} into the conversation first.`);
    const media = book(store).media;
    if (!media) throw new HttpError(409, "Huddles aren't set up on this server.");
    const workspace = store.workspaces.get(h.workspaceId)!;
    const started = startHuddleAgentCall(ctx, { workspace, member, agent, roomId: h.roomId, huddleId: h.id, threadRootId: h.cardMessageId });
    h.agents.set(agent.id, { agentId: agent.id, addedBy: member.id, connected: false, callId: started.call.id });
    const token = await signToken(media, h, agent, { kind: "agent", addedBy: member.id });
    tell(ctx.app, h);
    return { huddle: view(h, store), call: started.call, voice: started.voice, media: { url: media.url, token } };
  });

  router.delete("/api/huddles/:huddleId/agents/:agentId", (ctx) => {
    const { member, h } = found(ctx);
    if (!participants(h).includes(member.id)) throw new HttpError(403, "Join the huddle to remove an agent.");
    const entry = h.agents.get(ctx.params.agentId!);
    if (!entry) throw notFound("agent");
    h.agents.delete(entry.agentId);
    endHuddleAgentCall(ctx.app, entry.callId);
    ctx.app.relayRooms().script(h.id, entry.agentId, { leave: true, kick: true });
    tell(ctx.app, h);
    return view(h, ctx.app.store);
  });

  const notesOn = (ctx: Ctx) => {
    const workspace = ctx.app.store.workspaces.get(ctx.membership().workspace.id);
    if (!workspace?.capabilities.voice) throw new HttpError(409, "Notes are written through the workspace's voice provider, and voice calls are off here.");
  };

  router.post("/api/huddles/:huddleId/notes", (ctx) => {
    notesOn(ctx);
    const { member, h } = inIt(ctx, "Join the huddle to take notes.");
    conversationMember(ctx, h, member, "Guests can't take notes in a huddle.");
    const notes = notesOf(h);
    notes.status = "on";
    notes.by = member.id;
    notes.version++;
    tell(ctx.app, h);
    return view(h, ctx.app.store);
  });

  router.delete("/api/huddles/:huddleId/notes", (ctx) => {
    const { member, h } = inIt(ctx, "Join the huddle to turn notes off.");
    conversationMember(ctx, h, member, "Guests can't turn notes off.");
    if (h.notes && h.notes.status !== "off") {
      h.notes.status = "off";
      h.notes.version++;
      tell(ctx.app, h);
    }
    return view(h, ctx.app.store);
  });

  const taker = (ctx: Ctx) => {
    const { member, h } = inIt(ctx, "Join the huddle to take notes.");
    if (h.notes?.status !== "on" || h.notes.by !== member.id) throw new HttpError(409, "Notes aren't being taken in this window.");
    return { member, h, notes: h.notes };
  };

  router.post("/api/huddles/:huddleId/notes/listen", (ctx) => {
    const { h } = taker(ctx);
    const b = book(ctx.app.store);
    const now = Date.now();
    for (const [key, entry] of b.listenSecrets) if (entry.until < now) b.listenSecrets.delete(key);
    const clientSecret = `ek_${randomBytes(18).toString("base64url")}`;
    b.listenSecrets.set(clientSecret, { huddleId: h.id, until: now + 60_000 });
    const host = ctx.req.headers.host ?? "127.0.0.1";
    return { connect: { url: `http://${host}/api/huddles/stand-in/listen`, clientSecret }, renewAt: new Date(now + LISTEN_RENEW_MS).toISOString() };
  });

  // The transcription stand-in: takes an offer with a listen secret, answers a fixed description.
  router.post("/api/huddles/stand-in/listen", async (ctx) => {
    const auth = String(ctx.req.headers.authorization ?? "");
    await ctx.raw(64 * 1024);
    const b = book(ctx.app.store);
    const secret = auth.startsWith("Bearer ") ? auth.slice(7) : "";
    const entry = b.listenSecrets.get(secret);
    if (!entry || entry.until < Date.now()) {
      ctx.res.writeHead(401, { "Content-Type": "text/plain" });
      ctx.res.end("Unknown or expired client secret.");
      return undefined;
    }
    b.listenSecrets.delete(secret);
    b.listenOffers.push({ huddleId: entry.huddleId, at: new Date().toISOString() });
    ctx.res.writeHead(201, { "Content-Type": "application/sdp", Location: `/v1/realtime/calls/rtc_listen_${randomBytes(4).toString("hex")}` });
    ctx.res.end("v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=stand-in\r\nt=0 0\r\n");
    return undefined;
  });

  router.post("/api/huddles/:huddleId/notes/lines", async (ctx) => {
    const { h, notes } = taker(ctx);
    const body = await ctx.json();
    const list = Array.isArray(body.lines) ? body.lines.slice(0, 50) : [];
    const seen = new Set(notes.lines.map((l) => l.clientId));
    let added = 0;
    for (const raw of list) {
      if (!raw || typeof raw !== "object") continue;
      const l = raw as Record<string, unknown>;
      const clientId = typeof l.id === "string" ? l.id.slice(0, 200) : "";
      const speaker = typeof l.speaker === "string" ? l.speaker.slice(0, 200) : "";
      const text = typeof l.text === "string" ? l.text.replace(/\s+/g, " ").trim().slice(0, 4000) : "";
      if (!clientId || !speaker || !text || seen.has(clientId)) continue;
      const time = (v: unknown) => (typeof v === "string" && !Number.isNaN(Date.parse(v)) ? new Date(v).toISOString() : ctx.app.store.now());
      seen.add(clientId);
      notes.lines.push({ id: notes.nextLine++, clientId, speaker, speakerName: speakerName(ctx.app.store, h, speaker), kind: "speech", text, startedAt: time(l.startedAt), endedAt: time(l.endedAt) });
      added++;
    }
    if (notes.lines.length > NOTES_LINES_KEPT) notes.lines.splice(0, notes.lines.length - NOTES_LINES_KEPT);
    if (added) {
      notes.version++;
      tell(ctx.app, h);
    }
    return { added };
  });

  router.post("/api/huddles/:huddleId/notes/screen", async (ctx) => {
    const { member, h } = inIt(ctx, "Join the huddle to share a screen.");
    const notes = h.notes;
    if (notes?.status !== "on") throw new HttpError(409, "Notes aren't on in this huddle.");
    const body = await ctx.json();
    const image = typeof body.image === "string" ? body.image : "";
    if (!/^data:image\/jpeg;base64,[A-Za-z0-9+/=]+$/.test(image) || image.length > 1_900_000) throw new HttpError(400, "Send a JPEG still of at most 1,900,000 characters.");
    const now = ctx.app.store.now();
    notes.stills.push({ at: now, by: member.id, bytes: image.length });
    if (notes.stills.length > NOTES_STILLS_KEPT) notes.stills.shift();
    notes.lines.push({ id: notes.nextLine++, clientId: `still:${notes.nextLine}`, speaker: member.id, speakerName: member.displayName, kind: "screen", text: "Showed a new picture on the shared screen.", startedAt: now, endedAt: now });
    notes.version++;
    tell(ctx.app, h);
    return {};
  });

  router.get("/api/huddles/:huddleId/notes", (ctx) => {
    const { member, h } = found(ctx);
    conversationMember(ctx, h, member, "Only people in the conversation read the huddle's notes.");
    if (!h.notes || (h.notes.lines.length === 0 && h.notes.status === "off" && !h.notes.body)) throw notFound("notes");
    const after = Number(ctx.query.get("after") ?? 0);
    return readNotes(h, Number.isInteger(after) && after > 0 ? after : 0);
  });

  router.post("/api/huddles/:huddleId/notes/suggestions/:suggestionId", async (ctx) => {
    const { member, h } = found(ctx);
    conversationMember(ctx, h, member, "Only people in the conversation decide on corrections.");
    const suggestion = h.notes?.suggestions.find((s) => s.id === ctx.params.suggestionId);
    if (!suggestion) throw notFound("suggestion");
    const body = await ctx.json();
    if (body.status !== "accepted" && body.status !== "dismissed") throw new HttpError(400, "Accept or dismiss it.");
    if (suggestion.status !== "open") throw new HttpError(409, "Someone decided on that correction already.");
    suggestion.status = body.status;
    suggestion.decidedBy = member.id;
    suggestion.decidedAt = ctx.app.store.now();
    h.notes!.version++;
    tell(ctx.app, h);
    return suggestion;
  });
}

// ---------------------------------------------------------------------------------------
// Test controls and the relay room

export const RELAY_PATH = "/api/_test/huddles/relay";

interface RelayPeer {
  ws: WebSocket | null;
  identity: string;
  metadata: string;
  state: Record<string, unknown>;
}

/**
 * A small room standing in for the media server in tests: it verifies the join token and relays
 * participants, publication states, speakers and data messages between pages. It carries no media.
 */
export class RelayRooms implements MediaStandIn {
  private wss = new WebSocketServer({ noServer: true, maxPayload: 512 * 1024 });
  private rooms = new Map<string, Map<string, RelayPeer>>();

  constructor(private media: () => MediaServer | null) {}

  async handleUpgrade(req: IncomingMessage, socket: Duplex, head: Buffer): Promise<void> {
    const url = new URL(req.url ?? "/", "http://localhost");
    const media = this.media();
    let room: string;
    let identity: string;
    let metadata = "";
    try {
      if (!media) throw new Error("no media server");
      const grants = await new TokenVerifier(media.key, media.secret).verify(url.searchParams.get("access_token") ?? "");
      if (!grants.video?.roomJoin || !grants.video.room || !grants.sub) throw new Error("no grant");
      room = grants.video.room;
      identity = grants.sub;
      metadata = grants.metadata ?? "";
    } catch {
      socket.write("HTTP/1.1 401 Unauthorized\r\n\r\n");
      socket.destroy();
      return;
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => this.join(room, { ws, identity, metadata, state: {} }));
  }

  private peers(room: string): Map<string, RelayPeer> {
    let peers = this.rooms.get(room);
    if (!peers) this.rooms.set(room, (peers = new Map<string, RelayPeer>()));
    return peers;
  }

  private send(room: string, message: unknown, except?: string): void {
    const text = JSON.stringify(message);
    for (const peer of this.peers(room).values()) if (peer.identity !== except && peer.ws?.readyState === WebSocket.OPEN) peer.ws.send(text);
  }

  private join(room: string, peer: RelayPeer): void {
    const peers = this.peers(room);
    const old = peers.get(peer.identity);
    if (old?.ws) old.ws.close(4009, "duplicate");
    peers.set(peer.identity, peer);
    const others = [...peers.values()].filter((p) => p !== peer).map(({ identity, metadata, state }) => ({ identity, metadata, state }));
    peer.ws?.send(JSON.stringify({ type: "joined", identity: peer.identity, participants: others }));
    this.send(room, { type: "participant", identity: peer.identity, metadata: peer.metadata, state: peer.state }, peer.identity);
    peer.ws?.on("message", (data) => {
      let message: Record<string, unknown>;
      try {
        message = JSON.parse(data.toString()) as Record<string, unknown>;
      } catch {
        return;
      }
      this.relay(room, peer, message);
    });
    peer.ws?.on("close", () => {
      if (peers.get(peer.identity) !== peer) return;
      peers.delete(peer.identity);
      this.send(room, { type: "left", identity: peer.identity });
    });
  }

  relay(room: string, peer: RelayPeer, message: Record<string, unknown>): void {
    if (message.type === "state" && message.state && typeof message.state === "object") {
      peer.state = message.state as Record<string, unknown>;
      this.send(room, { type: "participant", identity: peer.identity, metadata: peer.metadata, state: peer.state }, peer.identity);
    } else if (message.type === "data" && typeof message.topic === "string" && typeof message.payload === "string") {
      this.send(room, { type: "data", from: peer.identity, topic: message.topic, payload: message.payload }, peer.identity);
    } else if (message.type === "speaking") {
      peer.state = { ...peer.state, speaking: message.on === true };
      this.send(room, { type: "participant", identity: peer.identity, metadata: peer.metadata, state: peer.state }, peer.identity);
    }
  }

  /** A scripted participant without a page: joins, changes its state, sends data, leaves. */
  script(room: string, identity: string, action: Record<string, unknown>): void {
    const peers = this.peers(room);
    let peer = peers.get(identity);
    if (action.leave === true) {
      // A participant taken out by the server: its connection closes as the media server's would.
      if (peer?.ws && action.kick === true) {
        peer.ws.close(4005, "removed");
        return;
      }
      if (peer && !peer.ws) {
        peers.delete(identity);
        this.send(room, { type: "left", identity });
      }
      return;
    }
    if (!peer) {
      peer = { ws: null, identity, metadata: typeof action.metadata === "string" ? action.metadata : "", state: {} };
      peers.set(identity, peer);
      this.send(room, { type: "participant", identity, metadata: peer.metadata, state: peer.state });
    }
    if (action.state && typeof action.state === "object") this.relay(room, peer, { type: "state", state: action.state });
    if (typeof action.topic === "string") this.relay(room, peer, { type: "data", topic: action.topic, payload: JSON.stringify(action.value ?? null) });
  }

  close(): void {
    for (const peers of this.rooms.values()) for (const peer of peers.values()) peer.ws?.terminate();
    this.rooms.clear();
    this.wss.close();
  }
}

export function registerHuddleTestControls(router: Router<Handler>): void {
  // Names a media server with a fresh key pair: the relay room of this server unless {url} is given.
  router.post("/api/_test/huddles/media", async (ctx) => {
    const body = await ctx.json();
    const origin = `ws://${ctx.req.headers.host ?? "127.0.0.1"}`;
    const url = typeof body.url === "string" && body.url ? body.url : origin + RELAY_PATH;
    const media = { url, key: `key_${randomBytes(6).toString("hex")}`, secret: randomBytes(32).toString("hex") };
    setMediaServer(ctx.app.store, media);
    return { url, key: media.key };
  });

  // {memberId, reason}: ends that member's participation as the server would for that reason.
  router.post("/api/_test/huddles/:huddleId/end-participation", async (ctx) => {
    const h = book(ctx.app.store).huddles.get(ctx.params.huddleId!);
    if (!h) throw notFound("huddle");
    const body = await ctx.json();
    const memberId = typeof body.memberId === "string" ? body.memberId : "";
    const reason = typeof body.reason === "string" ? body.reason : "removed";
    leaveHuddle(ctx.app, h, memberId, undefined, reason);
    return view(h, ctx.app.store);
  });

  // {identity, state?, topic?, value?, leave?}: a scripted participant in the huddle's relay room.
  router.post("/api/_test/huddles/:huddleId/script", async (ctx) => {
    const body = await ctx.json();
    const identity = typeof body.identity === "string" ? body.identity : "";
    if (!identity) throw new HttpError(400, "Send {identity}.");
    ctx.app.relayRooms().script(ctx.params.huddleId!, identity, body);
    return {};
  });

  // {name, email?}: a browser guest asks to join through the link (only while link guests are allowed).
  router.post("/api/_test/huddles/:huddleId/link-guest", async (ctx) => {
    const h = book(ctx.app.store).huddles.get(ctx.params.huddleId!);
    if (!h || h.status !== "live") throw notFound("huddle");
    const workspace = ctx.app.store.workspaces.get(h.workspaceId);
    if (!workspace?.capabilities.huddleLinkGuests) throw new HttpError(403, "People without an account can't join this workspace's huddles.");
    const body = await ctx.json();
    const name = typeof body.name === "string" ? body.name.trim().slice(0, 80) : "";
    if (!name) throw new HttpError(400, "Send {name}.");
    const id = ctx.app.store.newId("lg");
    h.waiting.set(id, { id, name, ...(typeof body.email === "string" ? { email: body.email } : {}) });
    tell(ctx.app, h);
    return { guestId: id };
  });

  // {body?, suggestion?: {agentId, correction, line?, about?, why?}}: the server writes the notes'
  // summary, or an agent suggests a correction.
  router.post("/api/_test/huddles/:huddleId/notes", async (ctx) => {
    const h = book(ctx.app.store).huddles.get(ctx.params.huddleId!);
    if (!h) throw notFound("huddle");
    const body = await ctx.json();
    const notes = notesOf(h);
    if (typeof body.body === "string") {
      notes.body = body.body.slice(0, 20_000);
      notes.writtenAt = ctx.app.store.now();
      notes.version++;
    }
    if (body.suggestion && typeof body.suggestion === "object") {
      const s = body.suggestion as Record<string, unknown>;
      addSuggestion(h, typeof s.agentId === "string" ? s.agentId : "", s, ctx.app.store.now());
    }
    tell(ctx.app, h);
    return readNotes(h, 0);
  });
  router.get("/api/_test/huddles/listen-offers", (ctx) => book(ctx.app.store).listenOffers);

  // The live huddle of a conversation, for tests that drive it.
  router.get("/api/_test/huddles/room/:roomId", (ctx) => {
    const h = liveIn(ctx.app.store, ctx.params.roomId!);
    if (!h) throw notFound("huddle");
    return view(h, ctx.app.store);
  });
}

/** Demo cards: an ended huddle in #general and a missed one in the direct message with Theo. */
export function seedHuddles(
  store: Store,
  demo: { general: ConversationRecord; dm: ConversationRecord; maya: MemberRecord; theo: MemberRecord; priya: MemberRecord; at: number },
): void {
  setMediaServer(store, mediaFromEnv());
  const card = (conversation: ConversationRecord, h: Huddle) => {
    const message = newMessageRecord(store, {
      workspaceId: conversation.workspaceId,
      roomId: conversation.id,
      authorMemberId: h.startedBy,
      createdAt: h.startedAt,
    });
    h.cardMessageId = message.id;
    message.huddle = view(h, store);
    store.messages.set(message.id, message);
  };
  const ended = newHuddle(store, demo.general, demo.theo.id, new Date(demo.at).toISOString());
  ended.status = "ended";
  ended.endedAt = new Date(demo.at + 18 * 60_000).toISOString();
  for (const m of [demo.theo, demo.maya, demo.priya]) ended.people.add(m.id);
  card(demo.general, ended);
  const missed = newHuddle(store, demo.dm, demo.theo.id, new Date(demo.at + 3_600_000).toISOString());
  missed.status = "ended";
  missed.endedAt = new Date(demo.at + 3_600_000 + 4 * 60_000).toISOString();
  missed.people.add(demo.theo.id);
  missed.rung.add(demo.maya.id);
  card(demo.dm, missed);
}
