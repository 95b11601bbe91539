import type { Conversation } from "../api/types";

/*
 * The remembered "new messages" marks: when a conversation is marked read,
 * where its unread messages began, so the message list can still draw its
 * "New" divider after the counts went to zero. Page-wide and in memory only:
 * they outlive workspace switches and end with the page.
 */

export interface UnreadMark {
  /** The `lastReadAt` the conversation had just before it was marked read. */
  since: string | null;
  unread: number;
}

const readBefore = new Map<string, string | null>();
const marks = new Map<string, UnreadMark>();
const listeners = new Set<() => void>();

function tell(): void {
  for (const listener of [...listeners]) {
    try {
      listener();
    } catch {
      // One failing listener must not keep the others from hearing.
    }
  }
}

/** Called just before a conversation is marked read. */
export function rememberUnreadMark(conversation: Conversation | null | undefined): void {
  if (!conversation) return;
  const unread = conversation.unread ?? 0;
  const mentions = conversation.mentions ?? 0;
  if (!(unread > 0) && !(mentions > 0)) return;
  const since = conversation.lastReadAt ?? null;
  readBefore.set(conversation.id, since);
  if (unread !== 0) {
    marks.set(conversation.id, { since, unread });
    tell();
  }
}

export function unreadMarkFor(id: string): UnreadMark | undefined {
  return marks.get(id);
}

export function clearUnreadMark(id: string): void {
  if (marks.delete(id)) tell();
}

/** Adds a listener of mark changes; answers the function that removes it. */
export function onUnreadMarkChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function lastReadBefore(id: string): string | null | undefined {
  return readBefore.get(id);
}

/** Forgets every mark; for tests. */
export function resetUnreadMarks(): void {
  readBefore.clear();
  marks.clear();
  listeners.clear();
}
