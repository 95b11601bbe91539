import type { MemberStatus } from "../api/types";
import { formatWith } from "../lib/format";

/** The longest status text a person can set. */
export const STATUS_TEXT_LIMIT = 100;

export type ClearAfter = "never" | "30m" | "1h" | "4h" | "today" | "week" | "custom";

export const CLEAR_AFTER: readonly { value: ClearAfter; label: string }[] = [
  { value: "never", label: "Don't clear" },
  { value: "30m", label: "30 minutes" },
  { value: "1h", label: "1 hour" },
  { value: "4h", label: "4 hours" },
  { value: "today", label: "Today" },
  { value: "week", label: "This week" },
  { value: "custom", label: "Choose date and time" },
];

export const STATUS_SUGGESTIONS: readonly { emoji: string; text: string; clearAfter: ClearAfter }[] = [
  { emoji: "🗓️", text: "In a meeting", clearAfter: "1h" },
  { emoji: "🚌", text: "Commuting", clearAfter: "30m" },
  { emoji: "🤒", text: "Out sick", clearAfter: "today" },
  { emoji: "🌴", text: "On vacation", clearAfter: "never" },
  { emoji: "🏡", text: "Working remotely", clearAfter: "today" },
];

export function clearAfterLabel(value: ClearAfter): string {
  return CLEAR_AFTER.find((choice) => choice.value === value)?.label ?? "";
}

/** The status while it is shown: with an emoji or a text, and not expired. */
export function activeStatus(status: MemberStatus | null | undefined, now: number = Date.now()): MemberStatus | null {
  if (!status || (!status.emoji && !status.text)) return null;
  if (status.expiresAt) {
    const end = Date.parse(status.expiresAt);
    if (!Number.isNaN(end) && end <= now) return null;
  }
  return status;
}

const TIME: Intl.DateTimeFormatOptions = { hour: "numeric", minute: "2-digit", hour12: true };
const LONG_DAY: Intl.DateTimeFormatOptions = { weekday: "long" };
const SHORT_DATE: Intl.DateTimeFormatOptions = { weekday: "short", month: "short", day: "numeric" };
const SIX_DAYS_MS = 518_400_000;

function startOfDay(time: number): number {
  const day = new Date(time);
  day.setHours(0, 0, 0, 0);
  return day.getTime();
}

function sameDay(a: number, b: number): boolean {
  return startOfDay(a) === startOfDay(b);
}

/** "until 3:05 PM", "until tomorrow, 9:00 AM", "until Friday" or "until Mon, Dec 21"; null without an expiry. */
export function statusUntilText(expiresAt: string | null | undefined, now: number = Date.now()): string | null {
  if (!expiresAt) return null;
  const end = Date.parse(expiresAt);
  if (Number.isNaN(end)) return null;
  const date = new Date(end);
  if (sameDay(end, now)) return `until ${formatWith(date, TIME)}`;
  const tomorrow = new Date(now);
  tomorrow.setDate(tomorrow.getDate() + 1);
  if (sameDay(end, tomorrow.getTime())) return `until tomorrow, ${formatWith(date, TIME)}`;
  if (end - now < SIX_DAYS_MS) return `until ${formatWith(date, LONG_DAY)}`;
  return `until ${formatWith(date, SHORT_DATE)}`;
}

/** The status in one line: its text (or its emoji alone) and when it ends. */
export function statusSummary(status: MemberStatus, now: number = Date.now()): string {
  const until = statusUntilText(status.expiresAt, now);
  return [status.text || status.emoji, until].filter(Boolean).join(" · ");
}

/** The same words with a capital first letter, as a line of its own. */
export function capitalized(text: string): string {
  return text ? text[0]!.toUpperCase() + text.slice(1) : text;
}

/** When a status chosen at `now` with `choice` ends; null for "never" (and "custom" without a time). */
export function statusExpiry(choice: ClearAfter, now: Date, custom: Date | null = null): Date | null {
  const minutes = { "30m": 30, "1h": 60, "4h": 240 } as const;
  switch (choice) {
    case "30m":
    case "1h":
    case "4h":
      return new Date(now.getTime() + minutes[choice] * 60_000);
    case "today": {
      const end = new Date(now);
      end.setHours(23, 59, 59, 0);
      return end;
    }
    case "week": {
      // The coming Sunday, or today when it is Sunday.
      const end = new Date(now);
      end.setDate(end.getDate() + ((7 - end.getDay()) % 7));
      end.setHours(23, 59, 59, 0);
      return end;
    }
    case "custom":
      return custom;
    default:
      return null;
  }
}

/** A first custom time: an hour from now, up to the next quarter hour. */
export function proposedCustomTime(now: Date): Date {
  // Every zone's offset is a whole number of quarter hours, so epoch quarters are local quarters too.
  const quarter = 15 * 60_000;
  return new Date(Math.ceil((now.getTime() + 60 * 60_000) / quarter) * quarter);
}
