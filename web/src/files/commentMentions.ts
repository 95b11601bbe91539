import type { Conversation, Member } from "../api/types";
import type { MentionEntry } from "../composer/suggestions";

/*
 * Mentions in a file's discussion: a plain text field, so the trigger is read
 * from its text before the caret, and only people of the file's conversation
 * are offered.
 */

const COMMENT_MENTIONS_SHOWN = 6;

export interface CommentMention {
  /** Where the "@" stands in the text. */
  from: number;
  /** The caret. */
  to: number;
  /** What follows the "@", lower-cased. */
  query: string;
}

/** The mention being typed before the caret: "@" at the start or after a blank, then handle characters. */
export function commentMentionAt(text: string, caret: number): CommentMention | null {
  const match = /(?:^|\s)@([A-Za-z0-9_-]*)$/.exec(text.slice(0, caret));
  if (!match) return null;
  const query = match[1]!;
  return { from: caret - query.length - 1, to: caret, query: query.toLowerCase() };
}

/** Up to six people of the conversation (not agents, not hidden, not the viewer) matching the query. */
export function commentMentionEntries(
  conversation: Pick<Conversation, "memberIds"> | null | undefined,
  member: (id: string) => Member | undefined,
  meId: string,
  query: string,
): MentionEntry[] {
  const q = query.toLowerCase();
  const found: MentionEntry[] = [];
  for (const id of conversation?.memberIds ?? []) {
    const m = member(id);
    if (!m || m.kind !== "human" || m.hidden || m.removedAt || m.id === meId) continue;
    if (!m.handle.toLowerCase().startsWith(q) && !m.displayName.toLowerCase().includes(q)) continue;
    found.push({ id: m.id, name: m.displayName, handle: m.handle, kind: "human", offline: false });
    if (found.length === COMMENT_MENTIONS_SHOWN) break;
  }
  return found;
}

/** The text with the typed mention replaced by "@<handle> ", and the caret after it. */
export function insertCommentMention(text: string, at: CommentMention, handle: string): { text: string; caret: number } {
  const inserted = `@${handle} `;
  return { text: text.slice(0, at.from) + inserted + text.slice(at.to), caret: at.from + inserted.length };
}
