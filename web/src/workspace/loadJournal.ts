import type { Message, ServerEvent } from "../api/types";

/*
 * A fetched page shows the list as it was when the server answered, but the
 * stream keeps talking while the answer travels. The journal notes what the
 * stream said about a list while a fetch of it is under way, so the page can
 * be brought up to date before it replaces the list: nothing that arrived
 * meanwhile is lost, and nothing deleted meanwhile comes back.
 */

export interface JournalEntry {
  readonly key: string;
  readonly created: Message[];
  readonly updated: Map<string, Message>;
  readonly deleted: Set<string>;
}

/** The list a message event concerns: a room's top-level messages, or one thread's replies. */
export function journalKey(roomId: string, parentId: string | null | undefined): string {
  return parentId ? `thread:${parentId}` : `room:${roomId}`;
}

function messageOf(event: ServerEvent): Message | undefined {
  const message = event.message as Message | undefined;
  return message && typeof message === "object" && typeof message.id === "string" && typeof message.roomId === "string" ? message : undefined;
}

export class LoadJournal {
  private readonly open = new Set<JournalEntry>();

  /** Starts noting for one fetch of the list under `key`. */
  begin(key: string): JournalEntry {
    const entry: JournalEntry = { key, created: [], updated: new Map(), deleted: new Set() };
    this.open.add(entry);
    return entry;
  }

  end(entry: JournalEntry): void {
    this.open.delete(entry);
  }

  /** Notes a stream event for every fetch under way of the list it concerns. */
  note(event: ServerEvent): void {
    if (this.open.size === 0) return;
    let key: string;
    let apply: (entry: JournalEntry) => void;
    if (event.type === "message.created" || event.type === "message.updated") {
      const message = messageOf(event);
      if (!message) return;
      key = journalKey(message.roomId, message.parentId);
      apply =
        event.type === "message.created"
          ? (entry) => entry.created.push(message)
          : (entry) => entry.updated.set(message.id, { ...entry.updated.get(message.id), ...message });
    } else if (event.type === "message.deleted") {
      const { messageId, roomId, parentId } = event as { messageId?: unknown; roomId?: unknown; parentId?: unknown };
      if (typeof messageId !== "string" || typeof roomId !== "string") return;
      key = journalKey(roomId, typeof parentId === "string" ? parentId : null);
      apply = (entry) => entry.deleted.add(messageId);
    } else {
      return;
    }
    for (const entry of this.open) if (entry.key === key) apply(entry);
  }
}

/** The page with what the stream said during its fetch: deletions dropped, edits applied, new messages appended. */
export function bringUpToDate(page: readonly Message[], entry: JournalEntry): Message[] {
  const { created, updated, deleted } = entry;
  if (created.length === 0 && updated.size === 0 && deleted.size === 0) return [...page];
  const edit = (message: Message): Message => {
    const change = updated.get(message.id);
    return change ? { ...message, ...change } : message;
  };
  const result = page.filter((message) => !deleted.has(message.id)).map(edit);
  const held = new Set(result.map((message) => message.id));
  for (const message of created) {
    if (deleted.has(message.id) || held.has(message.id)) continue;
    held.add(message.id);
    result.push(edit(message));
  }
  return result;
}
