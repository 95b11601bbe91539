import type {
  Approval,
  Conversation,
  Gateway,
  Member,
  Message,
  PermissionRequest,
  Run,
  ServerEvent,
  Workspace,
} from "../api/types";
import type { Pin } from "../api/client";
import type { HeldItem } from "../api/readDecisions";
import { readOneGateway } from "../api/readGateways";
import { PersistentMap } from "../lib/persistentMap";

/*
 * How the open workspace's state changes: one pure reducer for the loaders'
 * actions and the event stream's events, plus the small message and
 * conversation functions the views share. The reducer never changes what it
 * is given: every touched map or list is a fresh copy and everything else is
 * shared, so views can compare by identity.
 */

export { DEFAULT_CAPABILITIES } from "../api/types";

const MESSAGE_PAGE_SIZE = 60;

/** How many created or deleted message ids the state remembers at least, so a repeated event changes nothing. */
export const RECENT_EVENT_IDS = 500;

/**
 * The ids lately seen, newest last: full chunks kept as sets, and the chunk being filled. Adding
 * one copies only that short chunk, and asking for one is a few set lookups, whatever the window.
 */
interface RecentIds {
  readonly sealed: readonly ReadonlySet<string>[];
  readonly open: readonly string[];
}

const RECENT_CHUNK = 32;
const RECENT_CHUNKS = Math.ceil(RECENT_EVENT_IDS / RECENT_CHUNK);
const NO_RECENT_IDS: RecentIds = { sealed: [], open: [] };

function hasRecentId(recent: RecentIds, key: string): boolean {
  return recent.open.includes(key) || recent.sealed.some((chunk) => chunk.has(key));
}

function withRecentId(recent: RecentIds, key: string): RecentIds {
  const open = [...recent.open, key];
  if (open.length < RECENT_CHUNK) return { sealed: recent.sealed, open };
  const sealed = [...recent.sealed, new Set(open)];
  return { sealed: sealed.length > RECENT_CHUNKS ? sealed.slice(sealed.length - RECENT_CHUNKS) : sealed, open: [] };
}

type IdMap<T> = Readonly<Record<string, T>>;

export interface WorkspaceState {
  ready: boolean;
  workspace: Workspace;
  members: IdMap<Member>;
  /** Changed on nearly every event (counts), so shared between copies like `messages`. */
  conversations: PersistentMap<Conversation>;
  archived: IdMap<Conversation>;
  gateways: IdMap<Gateway>;
  /** Top-level messages of each loaded room, oldest first. Changed on nearly every event, so shared between copies. */
  messages: PersistentMap<readonly Message[]>;
  complete: IdMap<boolean>;
  /** Replies of each loaded thread, by root id. */
  replies: IdMap<readonly Message[]>;
  runs: IdMap<Run>;
  pins: IdMap<readonly Pin[]>;
  approvals: readonly Approval[];
  interrupted: readonly unknown[];
  held: readonly HeldItem[];
  permissions: readonly PermissionRequest[];
  activeConversationId: string | null;
  /** Ids of messages lately created ("c:") or deleted ("d:"), newest last; a repeat of one is ignored. */
  recentEvents: RecentIds;
  /**
   * Rooms and threads whose loaded list may miss messages: the stream was away since they were
   * fetched. Such a list is fetched again before it is read.
   */
  staleRooms: IdMap<true>;
  staleThreads: IdMap<true>;
}

export function initialWorkspaceState(workspace: Workspace, me: Member | null | undefined): WorkspaceState {
  return {
    ready: false,
    workspace,
    members: me ? { [me.id]: me } : {},
    conversations: PersistentMap.empty(),
    archived: {},
    gateways: {},
    messages: PersistentMap.empty(),
    complete: {},
    replies: {},
    runs: {},
    pins: {},
    approvals: [],
    interrupted: [],
    held: [],
    permissions: [],
    activeConversationId: null,
    recentEvents: NO_RECENT_IDS,
    staleRooms: {},
    staleThreads: {},
  };
}

export type WorkspaceAction =
  | {
      type: "loaded";
      workspace: Workspace;
      members: readonly Member[];
      conversations: readonly Conversation[];
      archived: readonly Conversation[];
      gateways: readonly Gateway[];
    }
  /** `pageLength`: how many messages the server's page held, when `messages` adds what arrived meanwhile. */
  | { type: "conversation-loaded"; id: string; messages: readonly Message[]; runs: readonly Run[]; pageLength?: number }
  | { type: "older-loaded"; id: string; messages: readonly Message[] }
  | { type: "thread-loaded"; root: Message; replies: readonly Message[] }
  | { type: "pins-loaded"; id: string; pins: readonly Pin[] }
  | { type: "approvals"; approvals: readonly Approval[] }
  | { type: "interrupted"; interrupted: readonly unknown[] }
  | { type: "held"; held: readonly HeldItem[] }
  | { type: "permissions"; permissions: readonly PermissionRequest[] }
  | { type: "conversation"; conversation: Conversation }
  | { type: "member"; member: Member }
  | { type: "active"; id: string | null }
  | { type: "read"; id: string; at?: string }
  /**
   * The stream came back: every list held so far may have missed messages. With `only`, just those
   * lists (a fetch begun before the stream came back answered).
   */
  | { type: "reconnected"; only?: { rooms?: readonly string[]; threads?: readonly string[] } }
  | { type: "event"; event: ServerEvent; meId: string; meHandle: string; reading: boolean };

// ---------------------------------------------------------------------------------------
// Maps and lists

export function indexById<T extends { id: string }>(list: readonly T[] | null | undefined): Record<string, T> {
  // Defined, not assigned: an id like "__proto__" is an entry like any other.
  return Object.fromEntries(validById(list).map((item) => [item.id, item]));
}

/** The items that have an id, for a map keyed by it. */
function validById<T extends { id: string }>(list: readonly T[] | null | undefined): T[] {
  return (list ?? []).filter((item) => item && typeof item.id === "string");
}

/**
 * The list with the item merged into the element of the same id (its fields
 * over the element's), or appended; a missing list stays missing.
 */
export function upsertById<T extends { id: string }>(list: readonly T[] | undefined, item: T): T[] | undefined {
  if (!list) return undefined;
  const at = list.findIndex((element) => element.id === item.id);
  if (at < 0) return [...list, item];
  const next = [...list];
  next[at] = { ...list[at], ...item };
  return next;
}

/** The list with the item merged into the element of the same id; undefined when the list doesn't hold it. */
function replaceById<T extends { id: string }>(list: readonly T[] | undefined, item: T): T[] | undefined {
  const at = list ? list.findIndex((element) => element.id === item.id) : -1;
  if (!list || at < 0) return undefined;
  const next = [...list];
  next[at] = { ...list[at], ...item };
  return next;
}

/** The messages of `page` that `held` doesn't have, each once, in page order. */
function newToList(page: readonly Message[], held: readonly Message[] | undefined): Message[] {
  const seen = new Set((held ?? []).map((message) => message.id));
  const fresh: Message[] = [];
  for (const message of page) {
    if (!message || typeof message.id !== "string" || seen.has(message.id)) continue;
    seen.add(message.id);
    fresh.push(message);
  }
  return fresh;
}

function withEntry<T>(map: IdMap<T>, id: string, value: T): IdMap<T> {
  return { ...map, [id]: value };
}

function holdsId(list: readonly { id: string }[], id: string): boolean {
  for (let i = list.length - 1; i >= 0; i--) if (list[i]!.id === id) return true;
  return false;
}

function withoutEntry<T>(map: IdMap<T>, id: string): IdMap<T> {
  if (!(id in map)) return map;
  const next = { ...map };
  delete next[id];
  return next;
}

/** Milliseconds of an ISO time; times are compared as instants, never as text. */
export function instant(time: string | null | undefined): number {
  return time ? Date.parse(time) : Number.NaN;
}

// ---------------------------------------------------------------------------------------
// Mentions, bodies and conversations

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/**
 * Whether the text mentions the handle: "@" at the start or after anything
 * but a word character or "@", then the handle in any case, not followed by
 * a word character or "-".
 */
export function mentionsHandle(text: string | null | undefined, handle: string | null | undefined): boolean {
  if (!text || !handle || !text.includes("@")) return false;
  let pattern = mentionPatterns.get(handle);
  if (!pattern) {
    pattern = new RegExp(`(?<![\\p{L}\\p{N}_@])@${escapeRegExp(handle)}(?![\\p{L}\\p{N}_-])`, "iu");
    if (mentionPatterns.size >= 64) mentionPatterns.clear();
    mentionPatterns.set(handle, pattern);
  }
  return pattern.test(text);
}

/** Compiled once per handle: every incoming message is tested against the user's own. */
const mentionPatterns = new Map<string, RegExp>();

function normalizeConversation(conversation: Conversation): Conversation {
  if (typeof conversation.canPost === "boolean" && Array.isArray(conversation.observerIds)) return conversation;
  return {
    ...conversation,
    canPost: typeof conversation.canPost === "boolean" ? conversation.canPost : true,
    observerIds: Array.isArray(conversation.observerIds) ? conversation.observerIds : [],
  };
}

function canPostIn(conversation: Conversation, memberId: string): boolean {
  if (Array.isArray(conversation.observerIds)) return !conversation.observerIds.includes(memberId);
  return conversation.canPost !== false;
}

export function isReadOnlyConversation(conversation: Conversation | null | undefined): boolean {
  return conversation?.canPost === false;
}

export function agentTalkSubtitle(agentCount: number, watching: boolean): string {
  const agents = agentCount === 1 ? "1 agent" : `${agentCount} agents`;
  return `Direct message · ${agents} talking${watching ? " · you're watching" : ""}`;
}

export function joinAgentNames(names: readonly (string | null | undefined)[]): string {
  const kept = names.map((name) => (name ?? "").trim()).filter(Boolean);
  if (kept.length === 0) return "Agents";
  if (kept.length === 1) return kept[0]!;
  return `${kept.slice(0, -1).join(", ")} and ${kept[kept.length - 1]}`;
}

/** The trimmed text when it is 1 to 4000 characters long, else nothing (it isn't sent). */
export function validMessageBody(text: string | null | undefined): string | undefined {
  const trimmed = (text ?? "").trim();
  return trimmed.length >= 1 && trimmed.length <= 4000 ? trimmed : undefined;
}

// ---------------------------------------------------------------------------------------
// Messages

const CARD_FIELDS = [
  "poll",
  "voiceCall",
  "huddle",
  "scheduledHuddle",
  "voice",
  "app",
  "ask",
  "standIn",
  "automation",
  "imported",
  "postedFor",
  "command",
  "bot",
] as const;

/** Cards, not text: they are never edited. */
export function isSpecialMessage(message: Message): boolean {
  if (CARD_FIELDS.some((field) => Boolean(message[field]))) return true;
  return (
    Array.isArray(message.blocks) &&
    message.blocks.some((block) => Boolean(block) && typeof block === "object" && (block as { type?: unknown }).type === "task")
  );
}

export function editTimeLeft(message: Message, minutes: number, now: number = Date.now()): number {
  const created = instant(message.createdAt);
  if (Number.isNaN(created)) return 0;
  return Math.max(0, created + minutes * 60_000 - now);
}

export function canEditMessage(
  message: Message,
  meId: string | null | undefined,
  minutes: number | null | undefined,
  now: number = Date.now(),
): boolean {
  if (!minutes) return false;
  if (message.kind !== "message" || message.deleted) return false;
  if (!meId || message.authorMemberId !== meId) return false;
  if (isSpecialMessage(message)) return false;
  return editTimeLeft(message, minutes, now) > 0;
}

export function formatTimeLeft(ms: number): string {
  const minutes = Math.floor(ms / 60_000);
  return minutes < 1 ? "under a minute left" : `${minutes} min left`;
}

/** A deleted reply, or a deleted top-level message without replies, is drawn nowhere. */
export function isHiddenTombstone(message: Message): boolean {
  if (!message.deleted) return false;
  return message.parentId !== null || !(message.replyCount && message.replyCount > 0);
}

// ---------------------------------------------------------------------------------------
// Lookups

export function findConversation(state: WorkspaceState, id: string | null | undefined): Conversation | undefined {
  if (!id) return undefined;
  return state.conversations.get(id) ?? state.archived[id];
}

/** Files the normalised conversation under `archived` or `conversations` as its `archivedAt` says. */
function placeConversation(state: WorkspaceState, conversation: Conversation): WorkspaceState {
  const normal = normalizeConversation(conversation);
  const conversations = state.conversations.delete(normal.id);
  const archived = withoutEntry(state.archived, normal.id);
  return normal.archivedAt
    ? { ...state, conversations, archived: withEntry(archived, normal.id, normal) }
    : { ...state, conversations: conversations.set(normal.id, normal), archived };
}

export function findMessageInState(state: WorkspaceState, id: string | null | undefined): Message | undefined {
  if (!id) return undefined;
  for (const list of state.messages.values()) {
    const found = list.find((message) => message.id === id);
    if (found) return found;
  }
  for (const list of Object.values(state.replies)) {
    const found = list.find((message) => message.id === id);
    if (found) return found;
  }
  return undefined;
}

// ---------------------------------------------------------------------------------------
// Notify levels

export function botPostNotifies(message: Message, conversation: Conversation | null | undefined): boolean {
  if (!message.bot || !conversation || conversation.kind !== "room") return false;
  const notify = conversation.notify ?? "mentions";
  if (notify === "off") return false;
  if (notify === "all") return true;
  return conversation.notifyChosen !== true && message.bot.kind !== "custom";
}

export function notifyDefaultLabel(conversation: Conversation): string {
  return conversation.notifyChosen ? "Only @mentions and agent replies" : "@mentions, agent replies and service updates";
}

/** Whether the message raises the user's mention count in that conversation. */
function countsAsMention(message: Message, conversation: Conversation, meHandle: string): boolean {
  return mentionsHandle(message.body, meHandle) || (Boolean(message.roomMention) && conversation.notify !== "off");
}

// ---------------------------------------------------------------------------------------
// The reducer

export function workspaceReducer(state: WorkspaceState, action: WorkspaceAction): WorkspaceState {
  switch (action.type) {
    case "loaded":
      return {
        ...state,
        ready: true,
        workspace: action.workspace,
        members: indexById(action.members),
        conversations: PersistentMap.from(validById(action.conversations).map((c) => [c.id, normalizeConversation(c)] as const)),
        archived: indexById(action.archived.map(normalizeConversation)),
        gateways: indexById(action.gateways),
      };
    case "conversation-loaded": {
      const runs = { ...state.runs };
      for (const run of action.runs) runs[run.id] = run;
      return {
        ...state,
        messages: state.messages.set(action.id, newToList(action.messages, [])),
        complete: withEntry(state.complete, action.id, (action.pageLength ?? action.messages.length) < MESSAGE_PAGE_SIZE),
        runs: action.runs.length > 0 ? runs : state.runs,
        staleRooms: withoutEntry(state.staleRooms, action.id),
      };
    }
    case "older-loaded": {
      // Pages are cut at a time several messages may share, so a page can repeat what is held.
      const held = state.messages.get(action.id) ?? [];
      const older = newToList(action.messages, held);
      // A full page of nothing new can't move the cursor on: there is nothing more to fetch by time.
      const complete = action.messages.length < MESSAGE_PAGE_SIZE || older.length === 0;
      return {
        ...state,
        messages: state.messages.set(action.id, [...older, ...held]),
        complete: withEntry(state.complete, action.id, complete),
      };
    }
    case "thread-loaded": {
      const root = action.root;
      const next = {
        ...state,
        replies: withEntry(state.replies, root.id, newToList(action.replies, [])),
        staleThreads: withoutEntry(state.staleThreads, root.id),
      };
      // A root whose page isn't loaded stays out of the list: it would land at the bottom.
      const list = replaceById(state.messages.get(root.roomId), root);
      return list ? { ...next, messages: state.messages.set(root.roomId, list) } : next;
    }
    case "reconnected": {
      const rooms = action.only ? (action.only.rooms ?? []).filter((id) => state.messages.has(id)) : state.messages.keys();
      const threads = action.only ? (action.only.threads ?? []).filter((id) => id in state.replies) : Object.keys(state.replies);
      if (rooms.every((id) => state.staleRooms[id]) && threads.every((id) => state.staleThreads[id])) return state;
      const staleRooms: Record<string, true> = { ...state.staleRooms };
      const staleThreads: Record<string, true> = { ...state.staleThreads };
      for (const id of rooms) staleRooms[id] = true;
      for (const id of threads) staleThreads[id] = true;
      return { ...state, staleRooms, staleThreads };
    }
    case "pins-loaded":
      return { ...state, pins: withEntry(state.pins, action.id, [...action.pins]) };
    case "approvals":
      return { ...state, approvals: action.approvals };
    case "interrupted":
      return { ...state, interrupted: action.interrupted };
    case "held":
      return { ...state, held: action.held };
    case "permissions":
      return { ...state, permissions: action.permissions };
    case "conversation":
      return placeConversation(state, action.conversation);
    case "member":
      return { ...state, members: withEntry(state.members, action.member.id, action.member) };
    case "active":
      return state.activeConversationId === action.id ? state : { ...state, activeConversationId: action.id };
    case "read": {
      const conversation = state.conversations.get(action.id);
      if (!conversation || !((conversation.unread ?? 0) > 0 || (conversation.mentions ?? 0) > 0)) return state;
      const read = { ...conversation, unread: 0, mentions: 0, lastReadAt: action.at ?? new Date().toISOString() };
      return { ...state, conversations: state.conversations.set(action.id, read) };
    }
    case "event":
      return applyServerEvent(state, action.event, action.meId, action.meHandle, action.reading);
    default:
      return state;
  }
}

function remember(state: WorkspaceState, key: string): WorkspaceState {
  return { ...state, recentEvents: withRecentId(state.recentEvents, key) };
}

function record<T>(value: unknown): T | undefined {
  return value && typeof value === "object" ? (value as T) : undefined;
}

function text(value: unknown): string | undefined {
  return typeof value === "string" && value ? value : undefined;
}

export function applyServerEvent(
  state: WorkspaceState,
  event: ServerEvent,
  meId: string,
  meHandle: string,
  reading: boolean,
): WorkspaceState {
  switch (event.type) {
    case "message.created": {
      const message = record<Message>(event.message);
      return message && text(message.id) && text(message.roomId) ? messageCreated(state, message, meId, meHandle, reading) : state;
    }
    case "message.updated": {
      const message = record<Message>(event.message);
      return message && text(message.id) && text(message.roomId) ? messageUpdated(state, message) : state;
    }
    case "message.deleted":
      return messageDeleted(state, event, meId, meHandle);
    case "conversation.updated": {
      const conversation = record<Conversation>(event.conversation);
      return conversation && text(conversation.id) ? conversationUpdated(state, conversation, meId) : state;
    }
    case "conversation.removed": {
      const id = text(event.conversationId);
      return id ? conversationRemoved(state, id) : state;
    }
    case "pin.changed":
      return pinChanged(state, event);
    case "run.updated": {
      const run = record<Run>(event.run);
      return run && text(run.id) ? { ...state, runs: withEntry(state.runs, run.id, run) } : state;
    }
    case "member.updated": {
      const member = record<Member>(event.member);
      return member && text(member.id) ? { ...state, members: withEntry(state.members, member.id, member) } : state;
    }
    case "member.removed": {
      const id = text(event.memberId);
      if (!id || !(id in state.members)) return state;
      return { ...state, members: withoutEntry(state.members, id) };
    }
    case "gateway.updated": {
      const gateway = readOneGateway(event.gateway);
      return gateway ? { ...state, gateways: withEntry(state.gateways, gateway.id, gateway) } : state;
    }
    case "gateway.removed": {
      const id = text(event.gatewayId);
      return id ? gatewayRemoved(state, id) : state;
    }
    case "workspace.updated": {
      const workspace = record<Workspace>(event.workspace);
      return workspace ? { ...state, workspace } : state;
    }
    default:
      return state;
  }
}

/**
 * Whether the store has already taken this event in: a "message.created" of a message it saw
 * created or holds in its own list, or a "message.deleted" it applied. Such a repeat changes
 * nothing, in the store or around it.
 */
export function isRepeatedEvent(state: WorkspaceState, event: ServerEvent): boolean {
  if (event.type === "message.created") {
    const message = record<Message>(event.message);
    if (!message || !text(message.id)) return false;
    // A message can only be held in its own list.
    const ownList = message.parentId ? state.replies[message.parentId] : state.messages.get(message.roomId);
    return hasRecentId(state.recentEvents, `c:${message.id}`) || (ownList !== undefined && holdsId(ownList, message.id));
  }
  if (event.type === "message.deleted") {
    const id = text(event.messageId);
    return Boolean(id) && hasRecentId(state.recentEvents, `d:${id}`);
  }
  return false;
}

/** Steps A: the message joins its list; the conversation counts it unless it is the user's own or read at once. */
function messageCreated(state: WorkspaceState, message: Message, meId: string, meHandle: string, reading: boolean): WorkspaceState {
  if (isRepeatedEvent(state, { type: "message.created", message })) return state;
  const recentEvents = withRecentId(state.recentEvents, `c:${message.id}`);
  const roomId = message.roomId;
  let messages = state.messages;
  let replies = state.replies;

  // Not a repeat, so its own list doesn't hold it: it is appended.
  if (!message.parentId) {
    const list = state.messages.get(roomId);
    if (list) messages = messages.set(roomId, [...list, message]);
  } else {
    const rootId = message.parentId;
    const roomList = state.messages.get(roomId);
    const at = roomList ? roomList.findIndex((m) => m.id === rootId) : -1;
    if (roomList && at >= 0) {
      const root = roomList[at]!;
      const author = message.authorMemberId;
      const updatedRoot: Message = {
        ...root,
        replyCount: (root.replyCount ?? 0) + 1,
        lastReplyAt: message.createdAt,
        replyAuthorIds: author ? [author, ...(root.replyAuthorIds ?? []).filter((id) => id !== author)].slice(0, 3) : root.replyAuthorIds,
      };
      const list = [...roomList];
      list[at] = updatedRoot;
      messages = messages.set(roomId, list);
    }
    const thread = state.replies[rootId];
    if (thread) replies = withEntry(replies, rootId, [...thread, message]);
  }
  const next: WorkspaceState = { ...state, recentEvents, messages, replies };

  const conversation = state.conversations.get(roomId);
  if (!conversation || message.kind !== "message" || message.authorMemberId === meId) return next;
  let counted: Conversation;
  if (reading && state.activeConversationId === roomId) {
    if ((conversation.unread ?? 0) > 0) return next;
    counted = { ...conversation, lastReadAt: message.createdAt };
  } else {
    counted = {
      ...conversation,
      unread: (conversation.unread ?? 0) + 1,
      mentions: (conversation.mentions ?? 0) + (countsAsMention(message, conversation, meHandle) ? 1 : 0),
    };
  }
  next.conversations = state.conversations.set(roomId, counted);
  return next;
}

/**
 * Steps B: the loaded copy is replaced in place; counts don't move. A message the list doesn't
 * hold (its page isn't loaded) changes nothing: the page brings the fresh copy when it loads.
 */
function messageUpdated(state: WorkspaceState, message: Message): WorkspaceState {
  if (isHiddenTombstone(message)) return state;
  if (!message.parentId) {
    const list = replaceById(state.messages.get(message.roomId), message);
    return list ? { ...state, messages: state.messages.set(message.roomId, list) } : state;
  }
  const replies = replaceById(state.replies[message.parentId], message);
  return replies ? { ...state, replies: withEntry(state.replies, message.parentId, replies) } : state;
}

/** Steps C: the message leaves its lists and its pin; the conversation uncounts it when it had counted it. */
function messageDeleted(state: WorkspaceState, event: ServerEvent, meId: string, meHandle: string): WorkspaceState {
  const messageId = text(event.messageId);
  const roomId = text(event.roomId);
  if (!messageId || !roomId) return state;
  const key = `d:${messageId}`;
  if (isRepeatedEvent(state, event)) return state;
  const parentId = text(event.parentId) ?? null;
  const found = findInRoom(state, roomId, messageId);
  let next = remember(state, key);

  if (!parentId) {
    const list = state.messages.get(roomId);
    if (list && list.some((m) => m.id === messageId)) {
      next = { ...next, messages: next.messages.set(roomId, list.filter((m) => m.id !== messageId)) };
    }
    if (messageId in state.replies) next = { ...next, replies: withoutEntry(next.replies, messageId) };
  } else {
    const replies = state.replies[parentId];
    if (replies && replies.some((m) => m.id === messageId)) {
      next = { ...next, replies: withEntry(next.replies, parentId, replies.filter((m) => m.id !== messageId)) };
    }
  }

  const pins = state.pins[roomId];
  if (pins && pins.some((pin) => pin.messageId === messageId)) {
    next = { ...next, pins: withEntry(next.pins, roomId, pins.filter((pin) => pin.messageId !== messageId)) };
  }

  const conversation = state.conversations.get(roomId);
  const author = found ? found.authorMemberId : (text(event.authorMemberId) ?? null);
  const createdAt = found?.createdAt ?? text(event.createdAt);
  // Only what was counted is uncounted: others' messages (not system lines) written after the read mark.
  if (!conversation || author === meId || (found && found.kind !== "message") || !((conversation.unread ?? 0) > 0)) return next;
  const readAt = instant(conversation.lastReadAt);
  const created = instant(createdAt);
  if (conversation.lastReadAt && !(readAt < created)) return next;
  const mentioned = Boolean(found) && countsAsMention(found!, conversation, meHandle);
  const uncounted: Conversation = {
    ...conversation,
    unread: (conversation.unread ?? 0) - 1,
    mentions: mentioned ? Math.max(0, (conversation.mentions ?? 0) - 1) : conversation.mentions,
  };
  return { ...next, conversations: next.conversations.set(roomId, uncounted) };
}

/**
 * Steps D: a conversation the user is no longer in (neither a member nor watching it) leaves both
 * maps; otherwise the update merges over what is held.
 */
function conversationUpdated(state: WorkspaceState, conversation: Conversation, meId: string): WorkspaceState {
  const memberIds = Array.isArray(conversation.memberIds) ? conversation.memberIds : [];
  const observerIds = Array.isArray(conversation.observerIds) ? conversation.observerIds : [];
  if (!memberIds.includes(meId) && !observerIds.includes(meId)) {
    if (!state.conversations.has(conversation.id) && !(conversation.id in state.archived)) return state;
    return {
      ...state,
      conversations: state.conversations.delete(conversation.id),
      archived: withoutEntry(state.archived, conversation.id),
    };
  }
  const held = findConversation(state, conversation.id);
  const merged: Conversation = {
    unread: 0,
    mentions: 0,
    notify: "mentions",
    notifyChosen: false,
    lastReadAt: null,
    ...held,
    ...conversation,
    canPost: canPostIn(conversation, meId),
  };
  return placeConversation(state, merged);
}

function conversationRemoved(state: WorkspaceState, id: string): WorkspaceState {
  const replies: Record<string, readonly Message[]> = {};
  let repliesChanged = false;
  for (const [rootId, list] of Object.entries(state.replies)) {
    if (list.length > 0 && list[0]!.roomId === id) repliesChanged = true;
    else replies[rootId] = list;
  }
  const runs: Record<string, Run> = {};
  let runsChanged = false;
  for (const [runId, run] of Object.entries(state.runs)) {
    if (run.roomId === id) runsChanged = true;
    else runs[runId] = run;
  }
  return {
    ...state,
    conversations: state.conversations.delete(id),
    archived: withoutEntry(state.archived, id),
    messages: state.messages.delete(id),
    complete: withoutEntry(state.complete, id),
    pins: withoutEntry(state.pins, id),
    staleRooms: withoutEntry(state.staleRooms, id),
    replies: repliesChanged ? replies : state.replies,
    runs: runsChanged ? runs : state.runs,
    activeConversationId: state.activeConversationId === id ? null : state.activeConversationId,
  };
}

function pinChanged(state: WorkspaceState, event: ServerEvent): WorkspaceState {
  const roomId = text(event.roomId);
  const messageId = text(event.messageId);
  if (!roomId || !messageId) return state;
  const pinned = event.pinned === true;
  const found = findInRoom(state, roomId, messageId);
  const listedPins = state.pins[roomId];
  // The count moves only when the pinned state really changes, as far as the store can tell.
  const before = found ? Boolean(found.pinned) : listedPins ? listedPins.some((pin) => pin.messageId === messageId) : !pinned;
  let next = state;

  const setPinned = (list: readonly Message[]): readonly Message[] => {
    const at = list.findIndex((m) => m.id === messageId);
    if (at < 0 || Boolean(list[at]!.pinned) === pinned) return list;
    const copy = [...list];
    copy[at] = { ...list[at]!, pinned };
    return copy;
  };
  const roomList = state.messages.get(roomId);
  if (roomList) {
    const list = setPinned(roomList);
    if (list !== roomList) next = { ...next, messages: next.messages.set(roomId, list) };
  }
  let replies: Record<string, readonly Message[]> | null = null;
  for (const [rootId, list] of Object.entries(state.replies)) {
    const updated = setPinned(list);
    if (updated !== list) {
      replies ??= { ...state.replies };
      replies[rootId] = updated;
    }
  }
  if (replies) next = { ...next, replies };
  if (roomId in state.pins) next = { ...next, pins: withoutEntry(state.pins, roomId) };

  const conversation = state.conversations.get(roomId);
  if (conversation && before !== pinned) {
    const pinCount = Math.max(0, (conversation.pinCount ?? 0) + (pinned ? 1 : -1));
    if (pinCount !== conversation.pinCount) {
      next = { ...next, conversations: next.conversations.set(roomId, { ...conversation, pinCount }) };
    }
  }
  return next;
}

/** The message in the room's loaded list or in one of the room's loaded threads. */
function findInRoom(state: WorkspaceState, roomId: string, messageId: string): Message | undefined {
  const top = state.messages.get(roomId)?.find((m) => m.id === messageId);
  if (top) return top;
  for (const list of Object.values(state.replies)) {
    if (list.length === 0 || list[0]!.roomId !== roomId) continue;
    const reply = list.find((m) => m.id === messageId);
    if (reply) return reply;
  }
  return undefined;
}

function gatewayRemoved(state: WorkspaceState, id: string): WorkspaceState {
  let members: Record<string, Member> | null = null;
  for (const member of Object.values(state.members)) {
    if (member.agent && member.agent.gatewayId === id) {
      members ??= { ...state.members };
      members[member.id] = { ...member, agent: { ...member.agent, gatewayId: null } };
    }
  }
  const gateways = withoutEntry(state.gateways, id);
  if (!members && gateways === state.gateways) return state;
  return { ...state, gateways, members: members ?? state.members };
}
