import type { Message } from "../api/types";
import { dayKey } from "../lib/format";

/*
 * The message list's rules that do not need a screen: what is new, where the
 * "New" divider goes, which messages group, how the list splits into days,
 * and the scroll arithmetic. The component only measures and applies them.
 */

/** Less than this many pixels from the bottom is "at the end". */
export const AT_END_PX = 80;
/** More than this many pixels from the bottom shows "Jump to latest". */
export const AWAY_PX = 240;
/** Older pages load when the top is less than this close. */
const LOAD_OLDER_PX = 80;
/** A divider settles after it has been in view this long while the page has focus. */
export const DIVIDER_SETTLE_MS = 4000;
export const DIVIDER_CHECK_MS = 500;
/** Consecutive messages group when less than this apart. */
const GROUP_GAP_MS = 300_000;
/** A jump looks through at most this many older pages for its message. */
export const JUMP_MAX_PAGES = 5;
/** A row counts as seen after it stayed in view this long. */
export const SEEN_AFTER_MS = 1400;
/** The pill puts the divider line this far below the top. */
export const PILL_SCROLL_OFFSET_PX = 56;
/** The thread pane's divider stands this far below the top. */
export const THREAD_DIVIDER_OFFSET_PX = 12;

/** The last message seen at a render: its id and time. */
export interface MessageMark {
  id: string;
  at: string;
}

export interface Divider {
  id: string;
  /** Unread messages older than the loaded page exist. */
  more: boolean;
}

/** Milliseconds of an ISO time; times are compared as instants, never as text. */
function instant(time: string | null | undefined): number {
  if (!time) return Number.NaN;
  return Date.parse(time);
}

export function lastMessageMark(list: readonly Message[] | null | undefined): MessageMark | undefined {
  const last = list && list.length > 0 ? list[list.length - 1] : undefined;
  return last ? { id: last.id, at: last.createdAt } : undefined;
}

/**
 * The messages after the mark: after the last element with the mark's id, or,
 * when that message is gone from the list, those created after the mark's time.
 */
export function messagesAfterMark(mark: MessageMark | null | undefined, list: readonly Message[]): Message[] {
  if (!mark) return [...list];
  for (let i = list.length - 1; i >= 0; i -= 1) {
    if (list[i].id === mark.id) return list.slice(i + 1);
  }
  const since = instant(mark.at);
  return list.filter((message) => instant(message.createdAt) > since);
}

function isOthersMessage(message: Message, meId: string | null | undefined): boolean {
  return message.kind === "message" && message.authorMemberId !== meId;
}

/**
 * Where the divider goes when a conversation opens with `unread` messages:
 * `unread` places from the end of the others' messages after `since`.
 */
export function firstNewMessage(
  list: readonly Message[],
  meId: string | null | undefined,
  since: string | null | undefined,
  unread: number,
): Divider | undefined {
  if (!(unread > 0)) return undefined;
  const others = list.filter((message) => isOthersMessage(message, meId));
  const sinceAt = since ? instant(since) : Number.NaN;
  const isAfter = (message: Message) => !since || instant(message.createdAt) > sinceAt;
  const selection = others.filter(isAfter);
  if (selection.length === 0) return undefined;
  const index = Math.max(0, selection.length - unread);
  const more = others.every(isAfter) && unread > others.length;
  return { id: selection[index].id, more };
}

/** "3 new messages", "1 new message", "60+ new messages". */
export function newMessagesLabel(count: number, more = false): string {
  const word = count === 1 && !more ? "message" : "messages";
  return `${count}${more ? "+" : ""} new ${word}`;
}

/** The others' messages at or after the divider: what the pill counts. */
export function countFromDivider(list: readonly Message[], dividerId: string, meId: string | null | undefined): number {
  const start = list.findIndex((message) => message.id === dividerId);
  if (start < 0) return 0;
  return list.slice(start).filter((message) => isOthersMessage(message, meId)).length;
}

export interface Arrivals {
  /** The user sent a message among the new ones. */
  ownSent: boolean;
  /** Others' messages after the user's last own new message. */
  arrivals: Message[];
}

/** What changed since the previous render's last message; nothing on the first render. */
export function newArrivals(
  previous: MessageMark | null | undefined | "first",
  list: readonly Message[],
  meId: string | null | undefined,
): Arrivals {
  if (previous === "first") return { ownSent: false, arrivals: [] };
  const fresh = messagesAfterMark(previous, list);
  let ownIndex = -1;
  fresh.forEach((message, index) => {
    if (message.kind === "message" && message.authorMemberId === meId) ownIndex = index;
  });
  return {
    ownSent: ownIndex >= 0,
    arrivals: fresh.slice(ownIndex + 1).filter((message) => isOthersMessage(message, meId)),
  };
}

interface Grouping {
  /** A conversation's main list (replies and pending runs break groups there). */
  inRoom: boolean;
  /** The divider's message is never grouped. */
  dividerId?: string | null;
  /** True when the message is the root of a run that has not succeeded yet. */
  hasPendingRun?: (messageId: string) => boolean;
}

function formerKey(message: Message): string {
  const former = message.formerAuthor as { handle?: string; displayName?: string } | undefined;
  return former ? `${former.handle ?? ""}\u0000${former.displayName ?? ""}` : "";
}

/** Whether a message is drawn under the previous one as part of the same group. */
export function groupsWithPrevious(previous: Message | undefined, message: Message, options: Grouping): boolean {
  if (!previous || previous.kind !== "message" || message.kind !== "message") return false;
  if (options.dividerId && message.id === options.dividerId) return false;
  if (previous.authorMemberId !== message.authorMemberId) return false;
  if ((previous.bot?.id ?? null) !== (message.bot?.id ?? null)) return false;
  if (formerKey(previous) !== formerKey(message)) return false;
  if ((previous.via ?? null) !== (message.via ?? null)) return false;
  if (previous.observerNote || message.observerNote) return false;
  if (message.postedFor) return false;
  if (options.inRoom) {
    if ((previous.replyCount ?? 0) > 0) return false;
    if (options.hasPendingRun?.(previous.id)) return false;
  }
  if (dayKey(previous.createdAt) !== dayKey(message.createdAt)) return false;
  return instant(message.createdAt) - instant(previous.createdAt) < GROUP_GAP_MS;
}

export interface DaySection {
  key: string;
  /** A time on that day, for its heading. */
  at: string;
  messages: Message[];
}

/** Consecutive messages of the same local calendar day. */
export function daySections(list: readonly Message[]): DaySection[] {
  const sections: DaySection[] = [];
  for (const message of list) {
    const key = dayKey(message.createdAt);
    const last = sections[sections.length - 1];
    if (last && last.key === key) last.messages.push(message);
    else sections.push({ key, at: message.createdAt, messages: [message] });
  }
  return sections;
}

// ---------- scroll arithmetic ----------

export interface ScrollBox {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
}

export function distanceFromBottom(box: ScrollBox): number {
  return Math.max(0, box.scrollHeight - box.clientHeight - box.scrollTop);
}

/** After a scroll: stick when close to the bottom, or when stuck before and the reader went down. */
export function sticksAfterScroll(wasSticking: boolean, previousTop: number, box: ScrollBox): boolean {
  return distanceFromBottom(box) < AT_END_PX || (wasSticking && box.scrollTop >= previousTop);
}

/** The scroll position that keeps the same distance from the bottom after older messages were put on top. */
export function scrollTopKeepingBottom(distance: number, box: Pick<ScrollBox, "scrollHeight" | "clientHeight">): number {
  return Math.max(0, box.scrollHeight - box.clientHeight - distance);
}

export type Placement = "above" | "below" | "in";

/** Where an element stands relative to the scroll container's view. */
export function placementOf(element: { top: number; bottom: number }, view: { top: number; bottom: number }): Placement {
  if (element.bottom < view.top) return "above";
  if (element.top > view.bottom) return "below";
  return "in";
}

/** The scroll position that puts an element `offset` pixels below the view's top. */
export function scrollTopPlacing(elementTop: number, viewTop: number, scrollTop: number, offset: number): number {
  return Math.max(0, scrollTop + (elementTop - viewTop) - offset);
}

/** The scroll position that puts an element in the middle of the view. */
export function scrollTopCentering(
  element: { top: number; height: number },
  view: { top: number; height: number },
  scrollTop: number,
): number {
  return Math.max(0, scrollTop + (element.top - view.top) - (view.height - element.height) / 2);
}

export interface OlderLoadCheck {
  scrollTop: number;
  inRoom: boolean;
  complete: boolean;
  loading: boolean;
  empty: boolean;
}

export function shouldLoadOlder(check: OlderLoadCheck): boolean {
  return check.scrollTop < LOAD_OLDER_PX && check.inRoom && !check.complete && !check.loading && !check.empty;
}

/** A row counts as in view with at least min(80 px, its height) showing. */
export function showsEnough(visibleHeight: number, rowHeight: number): boolean {
  return rowHeight > 0 && visibleHeight >= Math.min(80, rowHeight);
}
