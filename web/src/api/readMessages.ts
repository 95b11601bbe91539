import { booleanOrAbsent, fieldsBeyond, isRecord, listOf, numberOrAbsent, textOrAbsent, textsOf } from "../lib/outside";
import { UNREADABLE_ANSWER } from "./errors";
import { nameOrAbsent } from "./readMembers";
import { idOf, readOne, textNullOrAbsent } from "./recordFields";
import { readAttachment } from "./readFiles";
import type { Attachment, Message, Reaction } from "./types";

/*
 * Messages as the server sends them, read once where they enter: the fields every row relies on
 * (who wrote it, where, when, its text, its reactions and replies) are read; a message without an
 * id, a room, a kind or a time is left out; a body that isn't text reads as empty. The fields areas
 * read for themselves (blocks, polls, cards) are kept as they came, for their readers; its files are
 * read by the files' reader.
 */

const MESSAGE_FIELDS = new Set([
  "id",
  "roomId",
  "parentId",
  "authorMemberId",
  "kind",
  "body",
  "createdAt",
  "editedAt",
  "deleted",
  "pinned",
  "reactions",
  "replyCount",
  "lastReplyAt",
  "replyAuthorIds",
  "roomMention",
  "system",
  "bot",
  "standIn",
  "formerAuthor",
  "rooms",
  "savedFrom",
  "attachments",
]);

function readRelayName(value: unknown): { name: string } | null {
  const name = isRecord(value) ? nameOrAbsent(value.name) : undefined;
  return name === undefined ? null : { name };
}

function readReaction(value: unknown): Reaction | null {
  if (!isRecord(value)) return null;
  const emoji = textOrAbsent(value.emoji);
  if (!emoji) return null;
  return {
    emoji,
    memberIds: textsOf(value.memberIds),
    relays: Array.isArray(value.relays) ? listOf(value.relays, readRelayName, "a reaction's relay") : undefined,
  };
}

const SYSTEM_FIELDS = new Set(["event", "agentId"]);
const FORMER_AUTHOR_FIELDS = new Set(["displayName"]);

function readSystem(value: unknown): Message["system"] {
  if (!isRecord(value)) return undefined;
  const event = textOrAbsent(value.event);
  if (event === undefined) return undefined;
  return fieldsBeyond(value, SYSTEM_FIELDS, { event, agentId: textOrAbsent(value.agentId) });
}

function readBot(value: unknown): Message["bot"] {
  if (!isRecord(value)) return undefined;
  const id = idOf(value.id);
  const name = nameOrAbsent(value.name);
  return id && name !== undefined ? { id, name, kind: textOrAbsent(value.kind) ?? "" } : undefined;
}

function readFormerAuthor(value: unknown): Message["formerAuthor"] {
  if (!isRecord(value)) return undefined;
  const displayName = nameOrAbsent(value.displayName);
  return displayName === undefined ? undefined : fieldsBeyond(value, FORMER_AUTHOR_FIELDS, { displayName });
}

function readStandIn(value: unknown): Message["standIn"] {
  const forMemberId = isRecord(value) ? idOf(value.forMemberId) : undefined;
  return forMemberId ? { forMemberId } : undefined;
}

function readRoomReference(value: unknown): { id: string; name: string } | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const name = nameOrAbsent(value.name);
  return id && name !== undefined ? { id, name } : null;
}

function readSavedFrom(value: unknown): { roomId?: string; messageId?: string; roomName?: string; authorName?: string } | undefined {
  if (!isRecord(value)) return undefined;
  return { roomId: idOf(value.roomId), messageId: idOf(value.messageId), roomName: nameOrAbsent(value.roomName), authorName: nameOrAbsent(value.authorName) };
}

/** A message's files: the ones that can be read (see readAttachment). */
function readAttachments(value: unknown[]): Attachment[] {
  return listOf(value, readAttachment, "a file");
}

/** A message, or null without an id, a room, a kind or a time. */
export function readMessage(value: unknown): Message | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const roomId = idOf(value.roomId);
  const kind = value.kind === "message" || value.kind === "system" ? value.kind : undefined;
  const createdAt = textOrAbsent(value.createdAt);
  if (!id || !roomId || !kind || createdAt === undefined) return null;
  const message: Message = {
    id,
    roomId,
    parentId: idOf(value.parentId) ?? null,
    authorMemberId: idOf(value.authorMemberId) ?? null,
    kind,
    body: textOrAbsent(value.body) ?? "",
    createdAt,
    editedAt: textNullOrAbsent(value.editedAt),
    deleted: booleanOrAbsent(value.deleted),
    pinned: booleanOrAbsent(value.pinned),
    reactions: Array.isArray(value.reactions) ? listOf(value.reactions, readReaction, "a reaction") : undefined,
    replyCount: numberOrAbsent(value.replyCount),
    lastReplyAt: textNullOrAbsent(value.lastReplyAt),
    replyAuthorIds: Array.isArray(value.replyAuthorIds) ? textsOf(value.replyAuthorIds) : undefined,
    roomMention: booleanOrAbsent(value.roomMention),
    system: readSystem(value.system),
    bot: readBot(value.bot),
    standIn: readStandIn(value.standIn),
    formerAuthor: readFormerAuthor(value.formerAuthor),
    // The rooms its text refers to, and where a copy saved to one's notes came from.
    rooms: Array.isArray(value.rooms) ? listOf(value.rooms, readRoomReference, "a room a message refers to") : undefined,
    savedFrom: readSavedFrom(value.savedFrom),
    attachments: Array.isArray(value.attachments) ? readAttachments(value.attachments) : undefined,
  };
  return fieldsBeyond(value, MESSAGE_FIELDS, message);
}

/** The messages of a page that can be read; the others are left out and told once. */
export function readMessages(value: unknown): Message[] {
  return listOf(value, readMessage, "a message");
}

/** A message from an event: told once and null when it can't be read. */
export function readOneMessage(value: unknown): Message | null {
  return readOne(value, readMessage, "a message");
}

/** A thread's answer: its root and the replies that can be read; one without a root fails with a sentence saying so. */
export function readThreadAnswer(value: unknown): { root: Message; replies: Message[] } {
  const root = isRecord(value) ? readOneMessage(value.root) : null;
  if (!root || !isRecord(value)) throw new Error(UNREADABLE_ANSWER);
  return { root, replies: readMessages(value.replies) };
}
