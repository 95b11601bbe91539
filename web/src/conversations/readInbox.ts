import { readMessage } from "../api/readMessages";
import { booleanOrAbsent, isRecord, listOf, numberOrAbsent, textOrAbsent, textsOf, withoutDirectionControls } from "../lib/outside";
import type { FollowedThread, InboxCounts, InboxItem, SavedItem } from "./inboxRules";

/*
 * The inbox as the server sends it, read through its type in the inbox client: an item without a
 * message that can be read is dropped, and each field of the wrong type is left out or empty, so the
 * Activity page's rows, groups and keys never meet one.
 */

type InboxReason = InboxItem["reasons"][number];

const REASONS: readonly InboxReason[] = ["mention", "dm", "agent", "thread"];
const count = (value: unknown): number => numberOrAbsent(value) ?? 0;
const place = (value: unknown): string | null => {
  const where = textOrAbsent(value);
  return where === undefined ? null : withoutDirectionControls(where);
};
const field = <T>(value: unknown, name: string, read: (inner: unknown) => T): T | undefined => (isRecord(value) ? read(value[name]) : undefined);

function readInboxItem(value: unknown): InboxItem | null {
  const message = field(value, "message", readMessage);
  if (!message || !isRecord(value)) return null;
  return {
    message,
    unread: booleanOrAbsent(value.unread) ?? false,
    reasons: textsOf(value.reasons).filter((reason): reason is InboxReason => (REASONS as readonly string[]).includes(reason)),
    relayUpdate: booleanOrAbsent(value.relayUpdate) ?? false,
    where: place(value.where),
    threadRoot: readMessage(value.threadRoot),
    saved: booleanOrAbsent(value.saved) ?? false,
  };
}

/** A page of the Activity list; an answer that isn't one is an empty, last page. */
export function readInboxPage(answer: unknown): { items: InboxItem[]; next: string | null } {
  return { items: listOf(field(answer, "items", (items) => items), readInboxItem, "an Activity item"), next: field(answer, "next", textOrAbsent) ?? null };
}

export function readInboxCounts(answer: unknown): InboxCounts {
  const counts = isRecord(answer) ? answer : {};
  return { all: count(counts.all), me: count(counts.me), threads: count(counts.threads), saved: count(counts.saved), agents: count(counts.agents) };
}

function readSavedItem(value: unknown): SavedItem | null {
  const message = field(value, "message", readMessage);
  if (!message || !isRecord(value)) return null;
  const remindAt = field(value.reminder, "remindAt", textOrAbsent);
  return {
    message,
    where: place(value.where),
    savedAt: textOrAbsent(value.savedAt) ?? "",
    doneAt: textOrAbsent(value.doneAt) ?? null,
    reminder: remindAt === undefined ? null : { remindAt },
  };
}

/** What saving a message answers: the saved item, or null when it can't be read (the message is saved all the same). */
export function savedAnswer(answer: unknown): SavedItem | null {
  return readSavedItem(answer);
}

export function readSavedList(answer: unknown): { items: SavedItem[] } {
  return { items: listOf(field(answer, "items", (items) => items), readSavedItem, "a saved message") };
}

function readThread(value: unknown): FollowedThread | null {
  const root = field(value, "root", readMessage);
  if (!root || !isRecord(value)) return null;
  return {
    root,
    replies: listOf(value.replies, readMessage, "a message"),
    replyCount: count(value.replyCount),
    lastReplyAt: textOrAbsent(value.lastReplyAt) ?? null,
    unread: count(value.unread),
    firstUnreadId: textOrAbsent(value.firstUnreadId) ?? null,
    where: place(value.where),
  };
}

export function readThreadsPage(answer: unknown): { threads: FollowedThread[]; next: string | null } {
  return { threads: listOf(field(answer, "threads", (threads) => threads), readThread, "a followed thread"), next: field(answer, "next", textOrAbsent) ?? null };
}

export function readFollowState(answer: unknown): { following: boolean; muted: boolean } {
  return { following: field(answer, "following", booleanOrAbsent) ?? false, muted: field(answer, "muted", booleanOrAbsent) ?? false };
}

export function readThreadUnread(answer: unknown): { unread: number; firstUnreadId: string | null } {
  return { unread: count(field(answer, "unread", (n) => n)), firstUnreadId: field(answer, "firstUnreadId", textOrAbsent) ?? null };
}

export function readSavedIds(answer: unknown): { ids: string[] } {
  return { ids: textsOf(field(answer, "ids", (ids) => ids)) };
}
