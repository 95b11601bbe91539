import type { Conversation, Message, ServerEvent } from "../api/types";
import { PersistentMap } from "../lib/persistentMap";
import { initialWorkspaceState, type WorkspaceState } from "./rules";

// Applies 10,000 stream events to a workspace of 50 loaded rooms: new messages and replies,
// edits, deletions, pins, read-state updates and runs, in the mix a busy workspace sees.

const ROOMS = 50;
const EVENTS = 10_000;
export const ME = "me";

/** A room the given people are in, read up to 10:00 on the first of January 2025. */
export function roomRecord(id: string, memberIds: string[], fields: Partial<Conversation> = {}): Conversation {
  return {
    id,
    kind: "room",
    name: id,
    memberIds,
    unread: 0,
    mentions: 0,
    notify: "mentions",
    lastReadAt: "2025-01-01T10:00:00.000Z",
    canPost: true,
    observerIds: [],
    ...fields,
  };
}

export function workspace(): WorkspaceState {
  const base = initialWorkspaceState({ id: "w", name: "W", capabilities: { files: false, mail: false, maxUploadBytes: 0, transcription: "off" } }, null);
  const conversations: Record<string, Conversation> = {};
  const messages: Record<string, Message[]> = {};
  for (let r = 0; r < ROOMS; r++) {
    const id = `r${r}`;
    conversations[id] = roomRecord(id, [ME, "other"], { lastReadAt: "2025-01-01T00:00:00.000Z" });
    messages[id] = Array.from({ length: 60 }, (_, i) => ({
      id: `${id}-seed${i}`,
      roomId: id,
      parentId: null,
      authorMemberId: "other",
      kind: "message" as const,
      body: `seed ${i}`,
      createdAt: new Date(Date.UTC(2025, 0, 1, 0, i)).toISOString(),
    }));
  }
  return { ...base, ready: true, conversations: PersistentMap.from(conversations), messages: PersistentMap.from(messages) };
}

export function events(): ServerEvent[] {
  const list: ServerEvent[] = [];
  for (let i = 0; i < EVENTS; i++) {
    const roomId = `r${i % ROOMS}`;
    const at = new Date(Date.UTC(2025, 0, 2, 0, 0, i)).toISOString();
    const message: Message = { id: `m${i}`, roomId, parentId: null, authorMemberId: i % 7 === 0 ? ME : "other", kind: "message", body: i % 11 === 0 ? "@me look" : `hello ${i}`, createdAt: at };
    switch (i % 10) {
      case 7:
        list.push({ type: "message.created", message: { ...message, parentId: `${roomId}-seed5` } });
        break;
      case 8:
        list.push({ type: "message.updated", message: { ...message, id: `${roomId}-seed3`, body: `edited ${i}` } });
        break;
      case 9:
        list.push({ type: "pin.changed", roomId, messageId: `${roomId}-seed2`, pinned: i % 20 === 9 });
        break;
      case 6:
        list.push({ type: "run.updated", run: { id: `run${i % 100}`, agentMemberId: "ag", roomId, status: "running", createdAt: at } });
        break;
      default:
        list.push({ type: "message.created", message });
    }
  }
  return list;
}

