import { booleanOrAbsent, fieldsBeyond, isRecord, listOf, numberOrAbsent, textOrAbsent, textsOf } from "../lib/outside";
import { nameOrAbsent } from "./readMembers";
import { answerOf, choiceOf, idOf, readOne, textNullOrAbsent } from "./recordFields";
import type { Conversation } from "./types";

/*
 * Conversations (rooms, direct messages, agent chats) and the rooms one may browse, as the server
 * sends them: read once where they enter. A conversation without an id or a kind, or a room
 * without a name, is left out; any other field that isn't what it should be is absent.
 */

type RoomAgent = NonNullable<Conversation["agents"]>[number];

/** A room one may browse: the fields the list relies on, read, and the rest kept, still unknown. */
interface BrowsedRoom {
  id: string;
  name: string;
  joined: boolean;
  topic?: string;
  memberCount?: number;
  [field: string]: unknown;
}

const ROOM_AGENT_FIELDS = new Set(["memberId", "visibleFrom", "addedBy"]);

function readRoomAgent(value: unknown): RoomAgent | null {
  if (!isRecord(value)) return null;
  const memberId = idOf(value.memberId);
  if (!memberId) return null;
  return fieldsBeyond(value, ROOM_AGENT_FIELDS, {
    memberId,
    visibleFrom: textNullOrAbsent(value.visibleFrom),
    addedBy: textNullOrAbsent(value.addedBy),
  });
}

function readRelay(value: unknown): Conversation["relay"] {
  if (!isRecord(value)) return undefined;
  const id = idOf(value.id);
  const name = nameOrAbsent(value.name);
  return id && name !== undefined ? { id, name } : undefined;
}

function readGuideline(value: unknown): Conversation["guideline"] {
  if (!isRecord(value)) return undefined;
  const text = textOrAbsent(value.text);
  return text === undefined ? undefined : { text, updatedBy: textOrAbsent(value.updatedBy) ?? "", updatedAt: textOrAbsent(value.updatedAt) ?? "" };
}

/** A conversation, or null without an id or a kind, or for a room without a name. */
export function readConversation(value: unknown): Conversation | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const kind = choiceOf(value.kind, ["room", "dm", "agent"] as const);
  const name = nameOrAbsent(value.name);
  if (!id || !kind || (kind === "room" && !name)) return null;
  return {
    id,
    kind,
    purpose: choiceOf(value.purpose, ["notes", "relay_dm", "agent_chat", "agent_pair"] as const),
    name,
    topic: textOrAbsent(value.topic),
    icon: textOrAbsent(value.icon),
    color: textOrAbsent(value.color),
    private: booleanOrAbsent(value.private),
    autoJoin: booleanOrAbsent(value.autoJoin),
    memberIds: textsOf(value.memberIds),
    agents: Array.isArray(value.agents) ? listOf(value.agents, readRoomAgent, "a conversation's agent") : undefined,
    agentId: textNullOrAbsent(value.agentId),
    answerAgentId: textNullOrAbsent(value.answerAgentId),
    relay: readRelay(value.relay),
    projectId: textNullOrAbsent(value.projectId),
    guideline: readGuideline(value.guideline),
    background: booleanOrAbsent(value.background),
    createdBy: textNullOrAbsent(value.createdBy),
    createdAt: textOrAbsent(value.createdAt),
    unread: numberOrAbsent(value.unread),
    mentions: numberOrAbsent(value.mentions),
    lastReadAt: textNullOrAbsent(value.lastReadAt),
    notify: choiceOf(value.notify, ["all", "mentions", "off"] as const),
    notifyChosen: booleanOrAbsent(value.notifyChosen),
    pinCount: numberOrAbsent(value.pinCount),
    archivedAt: textNullOrAbsent(value.archivedAt),
    canPost: booleanOrAbsent(value.canPost),
    observerIds: Array.isArray(value.observerIds) ? textsOf(value.observerIds) : undefined,
  };
}

/** The conversations of a list that can be read; the others are left out and told once. */
export function readConversations(value: unknown): Conversation[] {
  return listOf(value, readConversation, "a conversation");
}

/** A conversation from a single answer or event: told once and null when it can't be read. */
export function readOneConversation(value: unknown): Conversation | null {
  return readOne(value, readConversation, "a conversation");
}

/** The conversation a call answers with; a call whose answer can't be read fails with a sentence saying so. */
export function conversationAnswer(value: unknown): Conversation {
  return answerOf(value, readConversation, "a conversation");
}

const BROWSED_FIELDS = new Set(["id", "name", "joined", "topic", "memberCount"]);

function readBrowsedRoom(value: unknown): BrowsedRoom | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const name = nameOrAbsent(value.name);
  if (!id || !name) return null;
  return fieldsBeyond(value, BROWSED_FIELDS, {
    id,
    name,
    joined: value.joined === true,
    topic: textOrAbsent(value.topic),
    memberCount: numberOrAbsent(value.memberCount),
  });
}

/** The public rooms of a browse answer that can be read. */
export function readBrowsedRooms(value: unknown): BrowsedRoom[] {
  return listOf(value, readBrowsedRoom, "a room to browse");
}
