import { createHash, createHmac, randomBytes, timingSafeEqual } from "node:crypto";
import type { Ctx, DevServer, Handler, Membership } from "../routing.ts";
import { HttpError, Reply } from "../http.ts";
import { onMessagePosted, postMessage } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, MemberRecord, MessageRecord } from "../types.ts";
import { notFound, optionalText, requireText } from "./util.ts";

/*
 * Relays: bots of a workspace that post through their token or incoming webhook URLs, hear their
 * rooms through a signed webhook, and may be shared with the server's other workspaces.
 * Tokens and webhook URLs are answered once and kept only as hashes. A signing secret must stay
 * readable to sign deliveries, so it is kept, but it is answered only when made.
 * Deliveries go to loopback addresses only; any other address is refused and says so in the activity.
 */

const RELAY_PERMISSIONS = ["post", "read", "react", "commands", "people", "message-actions"] as const;
const RELAY_EVENTS = ["dm", "mention", "reply", "message", "reaction"] as const;
const TOKEN_PREFIX = "qvr_";
const ACTIVITY_DAYS = 30;

interface RelayActivityRecord {
  id: string;
  action: string;
  detail: string;
  roomId: string | null;
  via: string | null;
  at: string;
}

export interface RelayRecord {
  id: string;
  workspaceId: string;
  name: string;
  handle: string;
  description: string;
  kind: string;
  createdBy: string | null;
  disabled: boolean;
  lastUsedAt: string | null;
  permissions: string[];
  roomIds: string[];
  eventUrl: string | null;
  events: string[];
  signingSecret: string | null;
  token: { hash: string; hint: string; createdAt: string } | null;
  webhooks: { id: string; name: string; roomId: string; hash: string; hint: string; lastUsedAt: string | null }[];
  commands: { name: string; description: string; usage: string }[];
  messageActions: { id: string; label: string }[];
  distributable: boolean;
  installCode: string | null;
  /** Set on a copy installed from another workspace: the relay it came from. */
  originId: string | null;
  activity: RelayActivityRecord[];
}

interface RelaysState {
  relays: Map<string, RelayRecord>;
}

const states = new WeakMap<Store, RelaysState>();
function relaysState(store: Store): RelaysState {
  let state = states.get(store);
  if (!state) {
    state = { relays: new Map() };
    states.set(store, state);
  }
  return state;
}

const sha256 = (text: string) => createHash("sha256").update(text).digest("hex");
const secret = (bytes = 24) => randomBytes(bytes).toString("base64url");

/** The name lower-cased, every run of other characters a "-", trimmed of "-"; "relay" when nothing is left. */
function relayHandle(name: string): string {
  const handle = name
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
  return handle || "relay";
}

function freeRelayHandle(store: Store, workspaceId: string, base: string): string {
  const taken = (handle: string) =>
    Boolean(store.memberByHandle(workspaceId, handle)) || [...relaysState(store).relays.values()].some((r) => r.workspaceId === workspaceId && r.handle === handle);
  if (!taken(base)) return base;
  for (let n = 2; ; n++) if (!taken(`${base}-${n}`)) return `${base}-${n}`;
}

function origin(relay: RelayRecord, store: Store): RelayRecord {
  return (relay.originId && relaysState(store).relays.get(relay.originId)) || relay;
}

/** How one member sees a relay. */
function relayView(store: Store, relay: RelayRecord) {
  const maker = origin(relay, store);
  const rooms = relay.roomIds
    .map((id) => store.conversations.get(id))
    .filter((c): c is ConversationRecord => Boolean(c))
    .map((c) => ({ id: c.id, name: c.name }));
  const installs = [...relaysState(store).relays.values()].filter((r) => r.originId === relay.id).length;
  const sourceWorkspace = relay.originId ? store.workspaces.get(maker.workspaceId) : undefined;
  return {
    id: relay.id,
    name: relay.name,
    handle: relay.handle,
    description: relay.description,
    kind: relay.kind,
    createdBy: relay.createdBy,
    disabled: relay.disabled,
    lastUsedAt: relay.lastUsedAt,
    permissions: relay.permissions,
    rooms,
    eventUrl: maker.eventUrl,
    events: maker.events,
    signing: Boolean(maker.signingSecret),
    token: maker.token && !relay.originId ? { hint: maker.token.hint, createdAt: maker.token.createdAt } : null,
    webhooks: relay.webhooks.map((w) => ({ id: w.id, name: w.name, roomId: w.roomId, hint: w.hint, lastUsedAt: w.lastUsedAt })),
    commands: maker.commands,
    messageActions: maker.messageActions,
    distributable: relay.distributable,
    installUrl: relay.distributable && relay.installCode ? `${store.origin}/relays/install/${relay.installCode}` : null,
    installs,
    ...(relay.originId
      ? { source: { workspaceName: sourceWorkspace?.name ?? "another workspace", wants: maker.permissions.filter((p) => !relay.permissions.includes(p)) } }
      : {}),
  };
}

/** Relays of the workspace that people can message, for the directory. */
export function relayDirectory(store: Store, workspaceId: string) {
  return [...relaysState(store).relays.values()]
    .filter((r) => r.workspaceId === workspaceId && !r.disabled)
    .map((r) => {
      const maker = origin(r, store);
      return {
        id: r.id,
        name: r.name,
        handle: r.handle,
        kind: r.kind,
        description: r.description,
        takesDms: takesDms(r, maker),
        createdBy: r.createdBy,
        ...(r.originId ? { fromWorkspace: store.workspaces.get(maker.workspaceId)?.name ?? "" } : {}),
      };
    });
}

function takesDms(relay: RelayRecord, maker: RelayRecord): boolean {
  return Boolean(maker.eventUrl) && maker.events.includes("dm") && relay.permissions.includes("post");
}

function findRelay(store: Store, workspaceId: string, id: string): RelayRecord | undefined {
  const relay = relaysState(store).relays.get(id);
  return relay && relay.workspaceId === workspaceId ? relay : undefined;
}

function note(relay: RelayRecord, action: string, detail: string, roomId: string | null, via: string | null, at: string): void {
  relay.activity.unshift({ id: `ra_${randomBytes(6).toString("hex")}`, action, detail, roomId, via, at });
  relay.activity.length = Math.min(relay.activity.length, 200);
}

// ---------------------------------------------------------------------------------------
// Checks

function hasFeature(membership: Membership, feature: string): boolean {
  return (membership.workspace.capabilities.features ?? []).includes(feature);
}

function requireBots(ctx: Ctx): Membership {
  const membership = ctx.membership();
  if (!hasFeature(membership, "bots")) throw new HttpError(404, "This server has no relays.");
  if (!hasFeature(membership, "relay-dms") && membership.member.role !== "owner") throw new HttpError(403, "Only workspace owners manage relays here.");
  return membership;
}

/** A relay this member manages: owners manage every one, others the ones they made. */
function managed(ctx: Ctx): { membership: Membership; relay: RelayRecord } {
  const membership = requireBots(ctx);
  const relay = findRelay(ctx.app.store, membership.workspace.id, ctx.params.id!);
  if (!relay || (membership.member.role !== "owner" && relay.createdBy !== membership.member.id)) throw notFound("relay");
  return { membership, relay };
}

function requireRelays(membership: Membership): void {
  if (!hasFeature(membership, "relays")) throw new HttpError(400, "This server's relays don't have that yet.");
}

const URL_PATTERN = /^https?:\/\/\S+$/i;

function cleanPermissions(value: unknown, allowed: readonly string[] = RELAY_PERMISSIONS): string[] {
  if (!Array.isArray(value)) throw new HttpError(400, "Send permissions as a list.");
  return RELAY_PERMISSIONS.filter((p) => value.includes(p) && allowed.includes(p));
}

// ---------------------------------------------------------------------------------------
// Deliveries

function isLoopbackHost(host: string): boolean {
  const bare = host.replace(/^\[|\]$/g, "");
  return bare === "localhost" || bare === "::1" || /^127\.\d+\.\d+\.\d+$/.test(bare);
}

/** The signature a delivery carries: v1= and the hex HMAC-SHA256 of "<timestamp>.<body>". */
export function signDelivery(signingSecret: string, timestamp: number, body: string): string {
  return "v1=" + createHmac("sha256", signingSecret).update(`${timestamp}.${body}`).digest("hex");
}

function deliver(
  app: DevServer,
  relay: RelayRecord,
  event: string,
  payload: Record<string, unknown>,
  roomId: string,
  activity: { action: string; detail: string } = { action: "event", detail: event },
): void {
  const maker = origin(relay, app.store);
  const at = app.store.now();
  if (!maker.eventUrl) return;
  let host: string;
  try {
    host = new URL(maker.eventUrl).hostname;
  } catch {
    note(relay, "refused", `${event}: its webhook URL isn't an address`, roomId, "server", at);
    return;
  }
  if (!isLoopbackHost(host)) {
    note(relay, "refused", `${event}: this server delivers to its own machine only, not ${host}`, roomId, "server", at);
    return;
  }
  const body = JSON.stringify({ type: event, ...payload });
  const timestamp = Math.floor(Date.now() / 1000);
  const headers: Record<string, string> = { "Content-Type": "application/json", "X-Quorvane-Timestamp": String(timestamp) };
  if (maker.signingSecret) headers["X-Quorvane-Signature"] = signDelivery(maker.signingSecret, timestamp, body);
  note(relay, activity.action, activity.detail, roomId, "server", at);
  // A redirect could lead the delivery off this machine: it is refused, not followed.
  fetch(maker.eventUrl, { method: "POST", headers, body, redirect: "error", signal: AbortSignal.timeout(10_000) }).catch(() => {
    note(relay, "refused", `${event}: its webhook didn't answer`, roomId, "server", app.store.now());
  });
}

function deliveryPayload(app: DevServer, conversation: ConversationRecord, message: MessageRecord) {
  const store = app.store;
  const author = message.authorMemberId ? store.members.get(message.authorMemberId) : undefined;
  const root = message.parentId ? store.messages.get(message.parentId) : message;
  return {
    room: { id: conversation.id, name: conversation.name, kind: conversation.kind === "room" ? "room" : "dm" },
    thread: { id: root?.id ?? message.id, root: { id: root?.id ?? message.id, text: root?.body ?? message.body } },
    message: {
      id: message.id,
      threadId: message.parentId,
      text: message.body,
      author: { name: author?.displayName ?? "", handle: author?.handle ?? "" },
    },
  };
}

/** What a relay hears of a message a person posted. */
function heard(app: DevServer, message: MessageRecord): void {
  if (!message.authorMemberId || message.kind !== "message") return;
  const conversation = app.store.conversations.get(message.roomId);
  if (!conversation) return;
  for (const relay of relaysState(app.store).relays.values()) {
    if (relay.workspaceId !== message.workspaceId || relay.disabled) continue;
    const maker = origin(relay, app.store);
    const events = maker.events;
    let event: string | null = null;
    if (conversation.purpose === "relay_dm") {
      if (conversation.relay?.id === relay.id && events.includes("dm") && relay.permissions.includes("post")) event = "dm";
    } else if (relay.roomIds.includes(conversation.id)) {
      const mentioned = new RegExp(`(?<![A-Za-z0-9_@])@${relay.handle}(?![A-Za-z0-9_-])`, "i").test(message.body);
      const root = message.parentId ? app.store.messages.get(message.parentId) : undefined;
      const inItsThread = Boolean(
        root && (root.bot?.id === relay.id || app.store.repliesTo(root.id).some((m) => m.bot?.id === relay.id)),
      );
      if (mentioned && events.includes("mention")) event = "mention";
      else if (inItsThread && events.includes("reply")) event = "reply";
      else if (events.includes("message") && relay.permissions.includes("read")) event = "message";
    }
    if (event) deliver(app, relay, event, deliveryPayload(app, conversation, message), conversation.id);
  }
}
onMessagePosted(heard);

// ---------------------------------------------------------------------------------------
// Message actions: entries of a message's menu that send the message to the relay

function offersActions(store: Store, relay: RelayRecord, roomId: string): boolean {
  const maker = origin(relay, store);
  return !relay.disabled && Boolean(maker.eventUrl) && relay.permissions.includes("message-actions") && relay.roomIds.includes(roomId) && maker.messageActions.length > 0;
}

/** The actions the workspace's relays offer on messages of a room: only relays in it, with a webhook and "message-actions". */
export function roomRelayActions(store: Store, workspaceId: string, roomId: string) {
  return [...relaysState(store).relays.values()]
    .filter((relay) => relay.workspaceId === workspaceId && offersActions(store, relay, roomId))
    .flatMap((relay) => {
      const maker = origin(relay, store);
      const fromWorkspace = relay.originId ? store.workspaces.get(maker.workspaceId)?.name : undefined;
      return maker.messageActions.map((a) => ({ id: a.id, label: a.label, relayId: relay.id, relayName: relay.name, ...(fromWorkspace ? { fromWorkspace } : {}) }));
    });
}

/** Sends a message to its relay for one of the relay's actions (even without "read"); false when the relay offers no such action there. */
export function runRelayAction(
  app: DevServer,
  relayId: string,
  actionId: string,
  clickId: string,
  message: MessageRecord,
  conversation: ConversationRecord,
  member: MemberRecord,
): boolean {
  const relay = findRelay(app.store, conversation.workspaceId, relayId);
  if (!relay || !offersActions(app.store, relay, conversation.id)) return false;
  const action = origin(relay, app.store).messageActions.find((a) => a.id === actionId);
  if (!action) return false;
  const payload = { ...deliveryPayload(app, conversation, message), action: { id: action.id }, clickId, user: { name: member.displayName, handle: member.handle } };
  deliver(app, relay, "message_action", payload, conversation.id, { action: "action", detail: action.label });
  return true;
}

// ---------------------------------------------------------------------------------------
// Posting as a relay

function postAsRelay(
  app: DevServer,
  relay: RelayRecord,
  conversation: ConversationRecord,
  text: string,
  parent: MessageRecord | null,
  card: Record<string, unknown> | undefined,
  via: "token" | "webhook",
): MessageRecord {
  const at = app.store.now();
  relay.lastUsedAt = at;
  origin(relay, app.store).lastUsedAt = at;
  note(relay, "post", text.slice(0, 80), conversation.id, via, at);
  return postMessage(app, conversation, null, text, parent, [], {}, (message) => {
    message.bot = { id: relay.id, name: relay.name, kind: relay.kind };
    if (card) message.card = card;
  });
}

function refusal(relay: RelayRecord, detail: string, roomId: string | null, via: string, at: string, status: number, message: string): HttpError {
  note(relay, "refused", detail, roomId, via, at);
  return new HttpError(status, message);
}

function tokenRelay(store: Store, token: string | null): RelayRecord | undefined {
  if (!token || !token.startsWith(TOKEN_PREFIX)) return undefined;
  const hash = sha256(token);
  return [...relaysState(store).relays.values()].find((r) => !r.originId && r.token?.hash === hash);
}

/** The relay's copy (its own, or one installed elsewhere) that may post into the named room. */
function postingCopy(store: Store, maker: RelayRecord, room: string): { relay: RelayRecord; conversation: ConversationRecord } | null {
  const copies = [maker, ...[...relaysState(store).relays.values()].filter((r) => r.originId === maker.id)];
  for (const relay of copies) {
    const conversation = room.startsWith("#")
      ? store.conversationsOf(relay.workspaceId).find((c) => c.kind === "room" && c.name === room.slice(1) && !c.archivedAt)
      : store.conversations.get(room);
    if (!conversation || conversation.workspaceId !== relay.workspaceId) continue;
    if (conversation.kind === "room" ? relay.roomIds.includes(conversation.id) : conversation.purpose === "relay_dm" && conversation.relay?.id === relay.id) {
      return { relay, conversation };
    }
  }
  return null;
}

// ---------------------------------------------------------------------------------------
// Routes

export function registerRelays(router: Router<Handler>): void {
  const understands = (ctx: Ctx) => ctx.query.get("understands") === "message-actions";
  const view = (ctx: Ctx, relay: RelayRecord) => {
    const shown = relayView(ctx.app.store, relay);
    // An older client that can't show message actions is not told of them.
    return understands(ctx) ? shown : { ...shown, messageActions: [] };
  };

  router.get("/api/workspace/bots", (ctx) => {
    const { member, workspace } = requireBots(ctx);
    return [...relaysState(ctx.app.store).relays.values()]
      .filter((r) => r.workspaceId === workspace.id && r.kind === "custom" && (member.role === "owner" || r.createdBy === member.id))
      .map((r) => view(ctx, r));
  });

  router.post("/api/workspace/bots", async (ctx) => {
    const membership = requireBots(ctx);
    const body = await ctx.json();
    const name = requireText(body, "name", "Give the relay a name.");
    if (name.length > 40) throw new HttpError(400, "A relay's name is at most 40 characters.");
    const description = (optionalText(body, "description") ?? "").trim();
    if (description.length > 300) throw new HttpError(400, "What it's for is at most 300 characters.");
    const full = hasFeature(membership, "relays");
    const store = ctx.app.store;
    const relay: RelayRecord = {
      id: store.newId("bot"),
      workspaceId: membership.workspace.id,
      name,
      handle: freeRelayHandle(store, membership.workspace.id, relayHandle(name)),
      description,
      kind: "custom",
      createdBy: membership.member.id,
      disabled: false,
      lastUsedAt: null,
      permissions: full && body.permissions !== undefined ? cleanPermissions(body.permissions) : ["post"],
      roomIds: [],
      eventUrl: null,
      events: [],
      signingSecret: null,
      token: null,
      webhooks: [],
      commands: [],
      messageActions: [],
      distributable: false,
      installCode: null,
      originId: null,
      activity: [],
    };
    if (full && relay.permissions.length === 0) throw new HttpError(400, "Give it at least one permission.");
    relaysState(store).relays.set(relay.id, relay);
    return view(ctx, relay);
  });

  router.patch("/api/workspace/bots/:id", async (ctx) => {
    const { membership, relay } = managed(ctx);
    const body = await ctx.json();
    if (typeof body.disabled === "boolean") relay.disabled = body.disabled;
    if (body.permissions !== undefined) {
      requireRelays(membership);
      const maker = origin(relay, ctx.app.store);
      const permissions = cleanPermissions(body.permissions, relay.originId ? maker.permissions : RELAY_PERMISSIONS);
      if (permissions.length === 0) throw new HttpError(400, "Give it at least one permission, or turn it off.");
      relay.permissions = permissions;
    }
    if (typeof body.distributable === "boolean") {
      requireRelays(membership);
      if (relay.originId) throw new HttpError(400, "Only the workspace that made it can share it.");
      if (membership.member.role !== "owner") throw new HttpError(403, "Only workspace owners share relays.");
      relay.distributable = body.distributable;
      if (relay.distributable && !relay.installCode) relay.installCode = secret(12);
    }
    return view(ctx, relay);
  });

  router.delete("/api/workspace/bots/:id", (ctx) => {
    const { relay } = managed(ctx);
    const relays = relaysState(ctx.app.store).relays;
    relays.delete(relay.id);
    // Deleting a relay deletes it everywhere it was installed.
    for (const other of [...relays.values()]) if (other.originId === relay.id) relays.delete(other.id);
    return {};
  });

  router.put("/api/workspace/bots/:id/events", async (ctx) => {
    const { membership, relay } = managed(ctx);
    requireRelays(membership);
    if (relay.originId) throw new HttpError(400, "Its maker sets where it hears things.");
    const body = await ctx.json();
    const url = body.eventUrl === null ? null : (optionalText(body, "eventUrl") ?? "").trim() || null;
    if (url && !URL_PATTERN.test(url)) throw new HttpError(400, "A webhook URL starts with https://.");
    const wanted = Array.isArray(body.events) ? body.events : [];
    relay.eventUrl = url;
    relay.events = RELAY_EVENTS.filter(
      (e) => wanted.includes(e) && !(e === "message" && !relay.permissions.includes("read")) && !(e === "dm" && !relay.permissions.includes("post")),
    );
    let made: string | null = null;
    if (url && !relay.signingSecret) {
      made = `qvs_${secret()}`;
      relay.signingSecret = made;
    }
    return { bot: view(ctx, relay), ...(made ? { secret: made } : {}) };
  });

  router.post("/api/workspace/bots/:id/signing-secret", (ctx) => {
    const { membership, relay } = managed(ctx);
    requireRelays(membership);
    if (relay.originId) throw new HttpError(400, "Its maker holds its signing secret.");
    relay.signingSecret = `qvs_${secret()}`;
    return { bot: view(ctx, relay), secret: relay.signingSecret };
  });

  router.put("/api/workspace/bots/:id/commands", async (ctx) => {
    const { membership, relay } = managed(ctx);
    requireRelays(membership);
    const body = await ctx.json();
    if (!Array.isArray(body.commands)) throw new HttpError(400, "Send commands as a list.");
    const commands = body.commands.map((c: Record<string, unknown>) => ({
      name: String(c?.name ?? "").toLowerCase(),
      description: String(c?.description ?? "").trim(),
      usage: String(c?.usage ?? "").trim(),
    }));
    if (commands.some((c: { name: string }) => !/^[a-z0-9-]+$/.test(c.name))) throw new HttpError(400, "A command's name is lower-case letters, digits and dashes.");
    if (new Set(commands.map((c: { name: string }) => c.name)).size !== commands.length) throw new HttpError(400, "Two commands have the same name.");
    relay.commands = commands;
    return view(ctx, relay);
  });

  router.put("/api/workspace/bots/:id/message-actions", async (ctx) => {
    const { membership, relay } = managed(ctx);
    requireRelays(membership);
    const body = await ctx.json();
    if (!Array.isArray(body.actions) || body.actions.length > 5) throw new HttpError(400, "A relay has at most 5 message actions.");
    const actions = body.actions.map((a: Record<string, unknown>) => ({ id: String(a?.id ?? ""), label: String(a?.label ?? "").trim() }));
    if (actions.some((a: { id: string; label: string }) => !/^[A-Za-z0-9_.:-]{1,64}$/.test(a.id) || !a.label || a.label.length > 40)) {
      throw new HttpError(400, "Each action needs an id and a label.");
    }
    relay.messageActions = actions;
    return { ...view(ctx, relay), messageActions: actions };
  });

  router.get("/api/workspace/relays/install/:code", (ctx) => {
    const membership = requireBots(ctx);
    requireRelays(membership);
    const maker = [...relaysState(ctx.app.store).relays.values()].find((r) => r.distributable && r.installCode === ctx.params.code);
    if (!maker) throw new HttpError(404, "That link doesn't offer a relay any more.");
    if (maker.workspaceId === membership.workspace.id) throw new HttpError(400, "That relay was made in this workspace.");
    let eventHost: string | null;
    try {
      eventHost = maker.eventUrl ? new URL(maker.eventUrl).host : null;
    } catch {
      eventHost = null;
    }
    return {
      name: maker.name,
      handle: maker.handle,
      fromWorkspace: ctx.app.store.workspaces.get(maker.workspaceId)?.name ?? "",
      description: maker.description,
      permissions: maker.permissions,
      commands: maker.commands.map((c) => ({ name: c.name })),
      messageActions: understands(ctx) ? maker.messageActions.map((a) => ({ label: a.label })) : [],
      eventHost,
      events: maker.events,
    };
  });

  router.post("/api/workspace/relays/install/:code", async (ctx) => {
    const membership = requireBots(ctx);
    requireRelays(membership);
    if (membership.member.role !== "owner") throw new HttpError(403, "Only workspace owners install relays.");
    const store = ctx.app.store;
    const maker = [...relaysState(store).relays.values()].find((r) => r.distributable && r.installCode === ctx.params.code);
    if (!maker) throw new HttpError(404, "That link doesn't offer a relay any more.");
    if (maker.workspaceId === membership.workspace.id) throw new HttpError(400, "That relay was made in this workspace.");
    const body = await ctx.json();
    const permissions = cleanPermissions(body.permissions, maker.permissions);
    if (permissions.length === 0) throw new HttpError(400, "Allow it at least one thing.");
    const relay = installCopy(store, maker, membership.workspace.id, membership.member.id, permissions);
    return view(ctx, relay);
  });

  router.post("/api/workspace/bots/:id/token", (ctx) => {
    const { relay } = managed(ctx);
    if (relay.originId) throw new HttpError(400, "Its maker holds its token.");
    const token = TOKEN_PREFIX + secret();
    relay.token = { hash: sha256(token), hint: token.slice(-4), createdAt: ctx.app.store.now() };
    return { bot: view(ctx, relay), secret: token };
  });

  router.delete("/api/workspace/bots/:id/token", (ctx) => {
    const { relay } = managed(ctx);
    relay.token = null;
    return view(ctx, relay);
  });

  router.put("/api/workspace/bots/:id/rooms", async (ctx) => {
    const { membership, relay } = managed(ctx);
    const body = await ctx.json();
    if (!Array.isArray(body.roomIds)) throw new HttpError(400, "Send roomIds as a list.");
    const store = ctx.app.store;
    const ids = [...new Set(body.roomIds.map(String))];
    for (const id of ids) {
      const room = store.conversations.get(id);
      if (!room || room.kind !== "room" || room.workspaceId !== membership.workspace.id) throw notFound("room");
      // Owners may add it anywhere; others only where they are members, unless it was there already.
      if (membership.member.role !== "owner" && !relay.roomIds.includes(id) && !room.memberIds.includes(membership.member.id)) {
        throw new HttpError(403, `You can add it only to rooms you're in, and you aren't in #${room.name}.`);
      }
    }
    relay.roomIds = ids;
    return view(ctx, relay);
  });

  router.post("/api/workspace/bots/:id/webhooks", async (ctx) => {
    const { membership, relay } = managed(ctx);
    const body = await ctx.json();
    const name = requireText(body, "name", "Give the webhook a name.").slice(0, 60);
    const roomId = requireText(body, "roomId", "Choose the room it posts into.");
    const room = ctx.app.store.conversations.get(roomId);
    if (!room || room.kind !== "room" || room.workspaceId !== membership.workspace.id) throw notFound("room");
    const key = secret();
    const id = ctx.app.store.newId("hook");
    relay.webhooks.push({ id, name, roomId, hash: sha256(`${id}.${key}`), hint: key.slice(-4), lastUsedAt: null });
    if (!relay.roomIds.includes(roomId)) relay.roomIds.push(roomId);
    return { bot: view(ctx, relay), url: `${ctx.app.store.origin}/api/relay/hooks/${id}/${key}` };
  });

  router.delete("/api/workspace/bots/:id/webhooks/:hookId", (ctx) => {
    const { relay } = managed(ctx);
    const before = relay.webhooks.length;
    relay.webhooks = relay.webhooks.filter((w) => w.id !== ctx.params.hookId);
    if (relay.webhooks.length === before) throw notFound("webhook");
    return view(ctx, relay);
  });

  router.get("/api/workspace/bots/:id/activity", (ctx) => {
    const { relay } = managed(ctx);
    const since = Date.now() - ACTIVITY_DAYS * 24 * 3_600_000;
    return relay.activity.filter((a) => Date.parse(a.at) >= since);
  });

  // The relay API: a relay posts with its token.
  router.post("/api/relay/messages", async (ctx) => {
    const store = ctx.app.store;
    const maker = tokenRelay(store, ctx.token());
    if (!maker) throw new HttpError(401, "That relay token isn't valid. Make a new one in Relays.");
    const body = await ctx.json();
    const at = store.now();
    const room = requireText(body, "room", "Say which room to post in: its id or #name.");
    const text = typeof body.text === "string" ? body.text : "";
    if (!text.trim()) throw new HttpError(400, "Send the message's text.");
    const found = postingCopy(store, maker, room);
    if (!found) throw refusal(maker, `post to ${room}: not in that room`, null, "token", at, 403, "The relay isn't in that room. Add it to the room in Relays.");
    const { relay, conversation } = found;
    if (relay.disabled) throw refusal(relay, "post: turned off", conversation.id, "token", at, 403, "This relay is turned off.");
    if (!relay.permissions.includes("post")) throw refusal(relay, "post: no Post permission", conversation.id, "token", at, 403, "This relay may not post.");
    const threadId = optionalText(body, "threadId");
    const parent = threadId ? store.messages.get(threadId) : null;
    if (threadId && (!parent || parent.roomId !== conversation.id)) throw new HttpError(404, "That thread isn't in that room.");
    const root = parent?.parentId ? (store.messages.get(parent.parentId) ?? parent) : parent;
    const card = body.card && typeof body.card === "object" && !Array.isArray(body.card) ? (body.card as Record<string, unknown>) : undefined;
    const message = postAsRelay(ctx.app, relay, conversation, text, root ?? null, card, "token");
    return { id: message.id, roomId: conversation.id, threadId: message.parentId };
  });

  // An incoming webhook URL: the URL is the credential.
  router.post("/api/relay/hooks/:hookId/:key", async (ctx) => {
    const store = ctx.app.store;
    const hash = sha256(`${ctx.params.hookId}.${ctx.params.key}`);
    let found: { relay: RelayRecord; hook: RelayRecord["webhooks"][number] } | null = null;
    for (const relay of relaysState(store).relays.values()) {
      const hook = relay.webhooks.find((w) => w.id === ctx.params.hookId);
      if (hook && hook.hash.length === hash.length && timingSafeEqual(Buffer.from(hook.hash), Buffer.from(hash))) found = { relay, hook };
    }
    if (!found) throw new HttpError(404, "That webhook doesn't exist any more.");
    const { relay, hook } = found;
    const body = await ctx.json();
    const text = typeof body.text === "string" ? body.text : "";
    if (!text.trim()) throw new HttpError(400, "Send {\"text\": …}.");
    const conversation = store.conversations.get(hook.roomId);
    if (!conversation || conversation.archivedAt) throw new HttpError(404, "That webhook's room is gone.");
    if (relay.disabled) throw refusal(relay, "post: turned off", conversation.id, "webhook", store.now(), 403, "This relay is turned off.");
    hook.lastUsedAt = store.now();
    const message = postAsRelay(ctx.app, relay, conversation, text, null, undefined, "webhook");
    return new Reply(200, { id: message.id });
  });
}

function installCopy(store: Store, maker: RelayRecord, workspaceId: string, memberId: string, permissions: string[]): RelayRecord {
  const relay: RelayRecord = {
    ...maker,
    id: store.newId("bot"),
    workspaceId,
    handle: freeRelayHandle(store, workspaceId, maker.handle),
    createdBy: memberId,
    disabled: false,
    lastUsedAt: null,
    permissions,
    roomIds: [],
    signingSecret: null,
    token: null,
    webhooks: [],
    distributable: false,
    installCode: null,
    originId: maker.id,
    activity: [],
  };
  relaysState(store).relays.set(relay.id, relay);
  return relay;
}

/**
 * The demo's relays: "Deploys" in the first workspace with a webhook and commands, shared, and
 * "Standup" made in the second workspace and installed in the first.
 */
export function seedRelays(
  store: Store,
  demo: { workspaceId: string; owner: MemberRecord; roomId: string; side: { workspaceId: string; owner: MemberRecord; roomId: string } },
): void {
  const base = (fields: Partial<RelayRecord> & Pick<RelayRecord, "workspaceId" | "name">): RelayRecord => ({
    id: store.newId("bot"),
    handle: relayHandle(fields.name),
    description: "",
    kind: "custom",
    createdBy: null,
    disabled: false,
    lastUsedAt: null,
    permissions: ["post"],
    roomIds: [],
    eventUrl: null,
    events: [],
    signingSecret: null,
    token: null,
    webhooks: [],
    commands: [],
    messageActions: [],
    distributable: false,
    installCode: null,
    originId: null,
    activity: [],
    ...fields,
  });
  const deploys = base({
    workspaceId: demo.workspaceId,
    name: "Deploys",
    description: "Builds and deploys from our pipeline",
    createdBy: demo.owner.id,
    permissions: ["post", "read", "commands"],
    roomIds: [demo.roomId],
    eventUrl: "http://127.0.0.1:9/deploys",
    events: ["mention", "reply"],
    signingSecret: `qvs_${secret()}`,
    commands: [{ name: "deploy", description: "Deploy a branch", usage: "[branch]" }],
  });
  const standup = base({
    workspaceId: demo.side.workspaceId,
    name: "Standup",
    description: "Asks for the day's plans every morning",
    createdBy: demo.side.owner.id,
    permissions: ["post", "people"],
    roomIds: [demo.side.roomId],
    distributable: true,
    installCode: secret(12),
  });
  for (const relay of [deploys, standup]) relaysState(store).relays.set(relay.id, relay);
  const installed = installCopy(store, standup, demo.workspaceId, demo.owner.id, ["post"]);
  installed.roomIds = [demo.roomId];
}

/** A member's relay (for conversations that open its DM). */
export function relayForDm(store: Store, workspaceId: string, id: string) {
  const relay = findRelay(store, workspaceId, id);
  return relay && !relay.disabled ? relay : undefined;
}
