import { readStoredJson, writeStoredJson } from "../lib/storage";
import type { Message } from "../api/types";

/*
 * The inbox's rules that need no screen: the Activity tabs and their counts,
 * grouping by day, the row words, thread patches from live events, and
 * reminders of saved messages.
 */

export interface InboxCounts {
  all: number;
  me: number;
  threads: number;
  saved: number;
  agents: number;
}

export interface InboxNeeds {
  approvals: number;
  permissions: number;
  todos: number;
}

type InboxReason = "mention" | "dm" | "agent" | "thread";

export interface InboxItem {
  message: Message;
  unread: boolean;
  reasons: InboxReason[];
  relayUpdate?: boolean;
  where?: string | null;
  threadRoot?: Message | null;
  saved?: boolean;
}

export interface SavedItem {
  message: Message;
  where?: string | null;
  savedAt: string;
  doneAt: string | null;
  reminder: { remindAt: string } | null;
}

export interface FollowedThread {
  root: Message;
  replies: Message[];
  replyCount: number;
  lastReplyAt: string | null;
  unread: number;
  firstUnreadId: string | null;
  where?: string | null;
}

export const ACTIVITY_TABS = [
  ["all", "All"],
  ["me", "@me"],
  ["unread", "Unread"],
  ["threads", "Threads"],
  ["saved", "Saved"],
  ["agents", "Agents"],
] as const;

export type ActivityTab = (typeof ACTIVITY_TABS)[number][0];
export const INBOX_TAB_KEY = "quorvane.inbox.tab";
export const INBOX_PAGE_SIZE = 50;
export const INBOX_REFRESH_MS = 700;
export const THREAD_SEEN_MS = 1500;

const isTab = (value: unknown): value is ActivityTab => ACTIVITY_TABS.some(([id]) => id === value);

export function readActivityTab(): ActivityTab {
  const stored = readStoredJson<{ tab?: unknown }>(INBOX_TAB_KEY, {});
  return isTab(stored?.tab) ? stored.tab : "all";
}

export function writeActivityTab(tab: ActivityTab): void {
  writeStoredJson(INBOX_TAB_KEY, { tab });
}

export function needsTotal(needs: InboxNeeds): number {
  return needs.approvals + needs.permissions + needs.todos;
}

/** A tab's count; the Agents tab adds what waits for a decision unless `withNeeds` is false. */
export function activityTabCount(tab: ActivityTab, counts: InboxCounts | null, needs: InboxNeeds, withNeeds = true): number {
  if (!counts) return 0;
  switch (tab) {
    case "all":
    case "unread":
      return counts.all;
    case "me":
      return counts.me;
    case "threads":
      return counts.threads;
    case "saved":
      return counts.saved;
    case "agents":
      return counts.agents + (withNeeds ? needsTotal(needs) : 0);
  }
}

export function countText(n: number): string {
  return n > 99 ? "99+" : String(n);
}

/** How many items a reload asks for once `shown` are on screen. */
export function reloadLimit(shown: number): number {
  return Math.min(100, Math.max(INBOX_PAGE_SIZE, shown));
}

/**
 * The turns of a list read a page at a time: asking for its first page, and that page coming in,
 * each start a new turn. An older page counts only in the turn it was asked in; asked before either,
 * it follows a list that is no longer there, and joining it (or taking its place marker) would skip
 * or repeat items.
 */
export function pageTurns() {
  let turn = 0;
  return {
    /** A first page was asked for, or came in. */
    newTurn(): void {
      turn += 1;
    },
    /** Asking for an older page: answers whether, when it comes, it still follows the list shown. */
    olderAsked(): () => boolean {
      const asked = turn;
      return () => asked === turn;
    },
  };
}

function startOfDay(time: Date): number {
  return new Date(time.getFullYear(), time.getMonth(), time.getDate()).getTime();
}

function dayGroupLabel(time: string, now: Date = new Date()): string {
  const days = Math.round((startOfDay(now) - startOfDay(new Date(time))) / 86_400_000);
  if (days <= 0) return "Today";
  if (days === 1) return "Yesterday";
  if (days <= 6) return "Earlier this week";
  return "Earlier";
}

export interface InboxGroup {
  label: string;
  items: InboxItem[];
}

export function groupInboxItems(items: readonly InboxItem[], tab: ActivityTab, now: Date = new Date()): InboxGroup[] {
  const groups: InboxGroup[] = [];
  let rest = items;
  if (tab !== "unread") {
    const unread = items.filter((item) => item.unread);
    if (unread.length > 0) groups.push({ label: "Unread", items: unread });
    rest = items.filter((item) => !item.unread);
  }
  let day: InboxGroup | null = null;
  for (const item of rest) {
    const label = dayGroupLabel(item.message.createdAt, now);
    if (day && day.label === label) day.items.push(item);
    else {
      day = { label, items: [item] };
      groups.push(day);
    }
  }
  return groups;
}

export type InboxTone = "mention" | "dm" | "agent" | "thread";

export function inboxTone(item: Pick<InboxItem, "relayUpdate" | "reasons">): InboxTone {
  if (item.relayUpdate) return "thread";
  return item.reasons[0] ?? "thread";
}

export function inboxVerb(item: Pick<InboxItem, "relayUpdate" | "reasons" | "message">, authorIsAgent: boolean): string {
  const reply = Boolean(item.message.parentId);
  if (item.relayUpdate) return reply ? "posted an update in a thread" : "posted an update";
  switch (item.reasons[0] ?? "thread") {
    case "mention":
      if (item.message.roomMention) return reply ? "mentioned the room in a thread" : "mentioned the room";
      return reply ? "mentioned you in a thread" : "mentioned you";
    case "dm":
      if (reply) return "replied in a thread";
      return authorIsAgent ? "wrote to you" : "sent you a message";
    case "agent":
      return "answered you";
    default:
      return "replied in a thread";
  }
}

/** A search excerpt split into plain parts and the parts between « and », never read as HTML. */
export function excerptParts(text: string): { text: string; mark: boolean }[] {
  const parts: { text: string; mark: boolean }[] = [];
  const pattern = /«([^»]*)»/g;
  let at = 0;
  for (const match of text.matchAll(pattern)) {
    if (match.index! > at) parts.push({ text: text.slice(at, match.index), mark: false });
    parts.push({ text: match[1]!, mark: true });
    at = match.index! + match[0].length;
  }
  if (at < text.length) parts.push({ text: text.slice(at), mark: false });
  return parts;
}

// ---------------------------------------------------------------------------------------
// Followed threads: live patches

export type ThreadPatch =
  | { type: "message.created"; message: Message }
  | { type: "message.updated"; message: Message }
  | { type: "message.deleted"; messageId: string };

/** The threads after one live event; the same list when nothing shown changes. */
export function patchThreads(threads: readonly FollowedThread[], event: ThreadPatch, meId: string): readonly FollowedThread[] {
  if (event.type === "message.deleted") {
    if (threads.some((t) => t.root.id === event.messageId)) return threads.filter((t) => t.root.id !== event.messageId);
    let changed = false;
    const next = threads.map((t) => {
      if (!t.replies.some((r) => r.id === event.messageId)) return t;
      changed = true;
      return { ...t, replies: t.replies.filter((r) => r.id !== event.messageId), replyCount: Math.max(0, t.replyCount - 1) };
    });
    return changed ? next : threads;
  }
  const message = event.message;
  if (event.type === "message.updated") {
    let changed = false;
    const next = threads.map((t) => {
      if (t.root.id === message.id) {
        changed = true;
        return { ...t, root: message };
      }
      if (t.replies.some((r) => r.id === message.id)) {
        changed = true;
        return { ...t, replies: t.replies.map((r) => (r.id === message.id ? message : r)) };
      }
      return t;
    });
    return changed ? next : threads;
  }
  if (!message.parentId) return threads;
  let changed = false;
  const next = threads.map((t) => {
    if (t.root.id !== message.parentId || t.replies.some((r) => r.id === message.id)) return t;
    changed = true;
    const mine = message.authorMemberId === meId;
    return {
      ...t,
      replies: [...t.replies, message],
      replyCount: t.replyCount + 1,
      lastReplyAt: message.createdAt,
      unread: mine ? t.unread : t.unread + 1,
      firstUnreadId: mine ? t.firstUnreadId : (t.firstUnreadId ?? message.id),
    };
  });
  return changed ? next : threads;
}

/** The reply ids a card marks new, fixed when the card is first drawn. */
export function newReplyIds(thread: Pick<FollowedThread, "replies" | "firstUnreadId">): Set<string> {
  if (!thread.firstUnreadId) return new Set();
  const at = thread.replies.findIndex((r) => r.id === thread.firstUnreadId);
  return new Set(thread.replies.slice(at < 0 ? 0 : at).map((r) => r.id));
}

// ---------------------------------------------------------------------------------------
// Reminders

const REMINDER_SOON_MS = 24 * 3_600_000;

function clockText(when: Date): string {
  return when.toLocaleTimeString("en-US", { hour: "numeric", minute: "2-digit" });
}

function weekdayClock(when: Date): string {
  return when.toLocaleString("en-US", { weekday: "short", hour: "numeric", minute: "2-digit" });
}

export interface ReminderPreset {
  id: string;
  label: string;
  at: Date;
  detail: string;
}

export function reminderPresets(now: Date = new Date()): ReminderPreset[] {
  const later = (minutes: number) => new Date(now.getTime() + minutes * 60_000);
  const nine = (days: number) => new Date(now.getFullYear(), now.getMonth(), now.getDate() + days, 9, 0, 0, 0);
  const toMonday = (8 - now.getDay()) % 7 || 7;
  const list: Omit<ReminderPreset, "detail">[] = [
    { id: "20m", label: "In 20 minutes", at: later(20) },
    { id: "1h", label: "In 1 hour", at: later(60) },
    { id: "3h", label: "In 3 hours", at: later(180) },
    { id: "tomorrow", label: "Tomorrow at 9:00", at: nine(1) },
    { id: "monday", label: "Next Monday at 9:00", at: nine(toMonday) },
  ];
  return list.map((preset) => ({ ...preset, detail: weekdayClock(preset.at) }));
}

export function reminderText(iso: string, now: Date = new Date()): string {
  const when = new Date(iso);
  const days = Math.round((startOfDay(when) - startOfDay(now)) / 86_400_000);
  const clock = clockText(when);
  if (days === 0) return `today at ${clock}`;
  if (days === 1) return `tomorrow at ${clock}`;
  if (days >= 2 && days <= 6) return `${when.toLocaleDateString("en-US", { weekday: "short" })} at ${clock}`;
  return `${when.toLocaleDateString("en-US", { month: "short", day: "numeric" })} at ${clock}`;
}

export function reminderSoon(iso: string, now: number = Date.now()): boolean {
  return new Date(iso).getTime() - now < REMINDER_SOON_MS;
}
