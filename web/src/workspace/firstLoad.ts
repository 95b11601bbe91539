import type { ApiClient } from "../api/client";
import { openSocketAhead, type SocketAhead, type StreamSocket } from "../api/events";
import { hasFeature, type FeatureHolder } from "../api/features";
import type { Conversation } from "../api/types";
import { list } from "../lib/outside";
import { settledWithin } from "../lib/settledWithin";
import { readWorkspaceMemory, startConversationAmong } from "./frameRules";

/*
 * A workspace's first lists are asked for as soon as its account is known: with the sign-in's
 * answer, or beside a stored account's check at start, rather than once the workspace's window has
 * been drawn (which in the host's engine takes longer than the server takes to answer). The
 * workspace takes what was asked when it first loads, rather than asking again: once, for the same
 * server, token and workspace, and only while fresh. What it took may predate its event stream, so
 * it loads those lists again once the stream is up.
 */

/** What was asked ahead is asked again after this long: the workspace may have changed meanwhile. */
export const AHEAD_FRESH_MS = 10_000;

/** Who the answers are for: the account's server and token, and the workspace chosen (null: the server's choice). */
export interface AheadFor {
  server: string;
  token: string;
  workspaceId: string | null;
}

type Lists = ReturnType<typeof askLists>;

/** The answers of the first lists: the workspace, its members, open conversations and gateways. */
export type ListsAnswer = Awaited<Lists>;

export interface WorkspaceAhead {
  /** The workspace, its members, open conversations and gateways, in that order. */
  lists: Lists;
  /** The archived rooms (null when the workspace doesn't keep them), unless known not to be kept. */
  archived: Promise<unknown> | null;
  /**
   * The messages and runs of the room the workspace opens in: the room last open on this device,
   * asked at once, or else the start room, asked as soon as the lists say which it is.
   */
  room: { id: string; answer: Promise<[unknown, unknown]> } | null;
  /** The answers in so far, each as its promise gives it. */
  answered: { lists?: ListsAnswer; archived?: unknown; room?: [unknown, unknown] };
}

/** What was asked ahead and is all in: enough to draw the workspace with from its first drawing. */
export interface AnsweredAhead {
  lists: ListsAnswer;
  /** The archived rooms' answer, or null when not asked. */
  archived: unknown;
  /** The room's answer, when it is in too. */
  room: { id: string; answer: [unknown, unknown] } | null;
}

/** Answers asked ahead for one account and workspace: taken once, by the same, while fresh. */
export class AheadSlot<T> {
  private held: { target: AheadFor; askedAt: number; answers: T } | null = null;

  hold(target: AheadFor, answers: T, now = Date.now()): void {
    this.held = { target, askedAt: now, answers };
  }

  take(target: AheadFor, now = Date.now()): T | null {
    const found = this.peek(target, now);
    this.held = null;
    return found;
  }

  /** What `take` would give, left in place. */
  peek(target: AheadFor, now = Date.now()): T | null {
    const found = this.held;
    if (!found || now - found.askedAt > AHEAD_FRESH_MS) return null;
    const same = found.target.server === target.server && found.target.token === target.token && found.target.workspaceId === target.workspaceId;
    return same ? found.answers : null;
  }
}

const workspaceAhead = new AheadSlot<WorkspaceAhead>();
// The room's page apart: whoever asks first for that room's page takes it (the frame, drawn with
// the lists, may ask before the first load does), and only once.
const roomAhead = new AheadSlot<{ id: string; answer: Promise<[unknown, unknown]> }>();

/** The lists the first load needs, asked together. */
export function askLists(api: ApiClient) {
  return Promise.all([api.workspace(), api.members(), api.conversations(), api.gateways()]);
}

/** The first room's messages and runs, asked together. */
export function askRoom(api: ApiClient, id: string): Promise<[unknown, unknown]> {
  return Promise.all([api.messages(id), api.runs(id)]);
}

// A failure is the taker's to handle; one nobody takes is dropped quietly.
function quiet<T extends Promise<unknown>>(asked: T): T {
  asked.catch(() => {});
  return asked;
}

// Keeps the answer where the first drawing can read it at once.
function keep<T>(asked: Promise<T>, into: (answer: T) => void): Promise<T> {
  asked.then(into, () => {});
  return quiet(asked);
}

/**
 * Asks for the workspace's first lists now. `workspace` is what is known of it so far (its
 * features decide whether the archived rooms are asked along); without a workspace id the server
 * chooses, and the room last open is known only once it has answered.
 */
export function askWorkspaceAhead(api: ApiClient, target: AheadFor, workspace?: FeatureHolder | null, now = Date.now()): void {
  try {
    const last = target.workspaceId ? readWorkspaceMemory(target.server, target.workspaceId).last : null;
    const answered: WorkspaceAhead["answered"] = {};
    const lists = keep(askLists(api), (answer) => (answered.lists = answer));
    // Not knowing yet whether the workspace keeps archived rooms, its own answer says.
    const archived = workspace
      ? hasFeature(workspace, "room-archive")
        ? api.archivedConversations()
        : null
      : lists.then(([answer]) => (hasFeature(answer, "room-archive") ? api.archivedConversations() : null));
    const askRoomAhead = (id: string) => {
      const room = { id, answer: keep(askRoom(api, id), (answer) => (answered.room = answer)) };
      roomAhead.hold(target, room, now);
      return room;
    };
    const ahead: WorkspaceAhead = {
      lists,
      archived: archived ? keep(archived, (answer) => (answered.archived = answer)) : null,
      room: last ? askRoomAhead(last) : null,
      answered,
    };
    // A device that remembers no room here opens the start room, known from the lists: asked the
    // moment they answer, before the workspace (which awaits the same answer) can look at it.
    if (!last) {
      lists.then(
        ([workspaceAnswer, , conversations]) => {
          try {
            const remembered = readWorkspaceMemory(target.server, workspaceAnswer.id).last;
            const start = remembered ?? startConversationAmong(list<Conversation>(conversations), [], null);
            if (start) ahead.room = askRoomAhead(start);
          } catch {
            // An answer not as it should be: the workspace's own load tells it.
          }
        },
        () => {},
      );
    }
    workspaceAhead.hold(target, ahead, now);
  } catch {
    // Only a head start: the workspace asks for itself what could not be asked here.
  }
}

/**
 * What was asked ahead for `target` if its lists (and archived rooms, when asked) are all in, with
 * the room's page if that is in too; left for the first load to take.
 */
export function answeredAhead(target: AheadFor, now = Date.now()): AnsweredAhead | null {
  const ahead = workspaceAhead.peek(target, now);
  if (!ahead?.answered.lists || (ahead.archived && !("archived" in ahead.answered))) return null;
  const { lists, archived = null, room } = ahead.answered;
  return { lists, archived, room: ahead.room && room ? { id: ahead.room.id, answer: room } : null };
}

/** The page of room `id` asked ahead for `target`, once; undefined when none fresh was asked for that room. */
export function takeRoomAhead(target: AheadFor, id: string, now = Date.now()): Promise<[unknown, unknown]> | undefined {
  const room = roomAhead.peek(target, now);
  if (room?.id !== id) return undefined;
  roomAhead.take(target, now);
  return room.answer;
}

/**
 * Settles once what was asked ahead for `target` is in (its lists, the archived rooms when asked,
 * and the page of the room it opens in), or after `limitMs`, whichever comes first; at once when
 * nothing fresh was asked for it. A failure settles it too: the workspace tells it when it loads.
 */
export function whenAheadIn(target: AheadFor, limitMs: number, now = Date.now()): Promise<void> {
  const ahead = workspaceAhead.peek(target, now);
  if (!ahead) return Promise.resolve();
  // (the start room is asked from the lists' answer, before this sees it)
  return settledWithin(
    Promise.all([ahead.lists, ahead.archived]).then(() => ahead.room?.answer),
    limitMs,
  );
}

/** What was asked ahead for `target`, once; null when nothing fresh was asked for it. */
export function takeWorkspaceAhead(target: AheadFor, now = Date.now()): WorkspaceAhead | null {
  return workspaceAhead.take(target, now);
}

const streamAhead = new AheadSlot<SocketAhead>();
// The socket opened ahead that no workspace has taken yet: closed when another replaces it or
// once it is no longer fresh.
let unclaimed: SocketAhead | null = null;

/**
 * Opens the workspace's event stream now, beside its first lists, so that it is up by the time
 * the workspace is drawn rather than asked for only then. Only for a known workspace.
 */
export function askStreamAhead(target: AheadFor, createSocket: (url: string) => StreamSocket, now = Date.now()): void {
  if (!target.workspaceId) return;
  unclaimed?.close();
  unclaimed = null;
  let socket: SocketAhead;
  try {
    socket = openSocketAhead(target.server, target.token, target.workspaceId, createSocket);
  } catch {
    // Only a head start: the workspace opens its stream itself.
    return;
  }
  unclaimed = socket;
  streamAhead.hold(target, socket, now);
  setTimeout(() => {
    if (unclaimed !== socket) return;
    unclaimed = null;
    if (streamAhead.peek(target) === socket) streamAhead.take(target);
    socket.close();
  }, AHEAD_FRESH_MS);
}

/** The stream's socket opened ahead for `target`, once; null when none fresh was opened for it. */
export function takeStreamAhead(target: AheadFor, now = Date.now()): SocketAhead | null {
  const socket = streamAhead.take(target, now);
  if (socket && socket === unclaimed) unclaimed = null;
  return socket;
}
