import { useEffect, useState } from "react";

/**
 * Times, durations, sizes and lists as the short English texts the whole
 * interface shows. Dates and clocks are always en-US, in the device's time zone.
 */

export type TimeInput = string | number | Date | null | undefined;

const LOCALE = "en-US";

/** A valid Date for the input, or null for no time (or one that can't be read). */
function toDate(time: TimeInput): Date | null {
  if (time === null || time === undefined || time === "") return null;
  const date = time instanceof Date ? new Date(time.getTime()) : new Date(time);
  return Number.isNaN(date.getTime()) ? null : date;
}

// Building a formatter is far slower than using one (the first one also loads the engine's date
// data, which a screen that shows no date should not wait for), and message lists format thousands
// of times: each is built when first used and kept.
const formatters = new Map<string, Intl.DateTimeFormat>();
/** The date as en-US writes it with these options, in the device's time zone. */
export function formatWith(date: Date, options: Intl.DateTimeFormatOptions): string {
  const key = JSON.stringify(options);
  let formatter = formatters.get(key);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(LOCALE, options);
    formatters.set(key, formatter);
  }
  return formatter.format(date);
}

// Newer engines put a narrow no-break space before AM/PM; the interface writes a plain one.
const plainSpaces = (text: string) => text.replace(/[\u202f\u00a0]/g, " ");

function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

function isYesterday(date: Date, reference: Date): boolean {
  const before = new Date(reference.getFullYear(), reference.getMonth(), reference.getDate() - 1);
  return sameDay(date, before);
}

function shortDate(date: Date, withYear: boolean): string {
  return plainSpaces(
    formatWith(date, withYear ? { month: "short", day: "numeric", year: "numeric" } : { month: "short", day: "numeric" }),
  );
}

function ordinalSuffix(day: number): string {
  const lastTwo = day % 100;
  if (lastTwo >= 11 && lastTwo <= 13) return "th";
  switch (day % 10) {
    case 1:
      return "st";
    case 2:
      return "nd";
    case 3:
      return "rd";
    default:
      return "th";
  }
}

/** 3:07 PM */
export function formatClock(date: Date): string {
  return plainSpaces(formatWith(date, { hour: "numeric", minute: "2-digit" }));
}

export function formatTimeOf(time: TimeInput): string {
  const date = toDate(time);
  return date ? formatClock(date) : "";
}

/** Tuesday, March 5th (and ", 2024" when the year differs from the reference's). */
export function formatLongDate(date: Date, reference: Date = new Date()): string {
  const weekday = formatWith(date, { weekday: "long" });
  const month = formatWith(date, { month: "long" });
  const day = date.getDate();
  const year = date.getFullYear() !== reference.getFullYear() ? `, ${date.getFullYear()}` : "";
  return `${weekday}, ${month} ${day}${ordinalSuffix(day)}${year}`;
}

export function formatWhen(time: TimeInput): string {
  const date = toDate(time);
  if (!date) return "";
  const now = new Date();
  if (sameDay(date, now)) return formatClock(date);
  if (isYesterday(date, now)) return `Yesterday, ${formatClock(date)}`;
  return shortDate(date, date.getFullYear() !== now.getFullYear());
}

export function formatWhenToday(time: TimeInput): string {
  const date = toDate(time);
  if (!date) return "";
  if (sameDay(date, new Date())) return `Today, ${formatClock(date)}`;
  return formatWhen(date);
}

/** The local date as "year-month-day" without padding, for grouping by day. */
export function dayKey(time: TimeInput): string {
  const date = toDate(time);
  if (!date) return "";
  return `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;
}

export function formatDayHeading(time: TimeInput, reference: Date = new Date()): string {
  const date = toDate(time);
  if (!date) return "";
  if (sameDay(date, reference)) return "Today";
  if (isYesterday(date, reference)) return "Yesterday";
  return formatLongDate(date, reference);
}

export function formatMessageTime(time: TimeInput, reference: Date = new Date()): string {
  const date = toDate(time);
  if (!date) return "";
  if (sameDay(date, reference)) return formatClock(date);
  if (isYesterday(date, reference)) return `Yesterday at ${formatClock(date)}`;
  return `${shortDate(date, date.getFullYear() !== reference.getFullYear())} at ${formatClock(date)}`;
}

export function formatFullTimestamp(time: TimeInput, reference: Date = new Date()): string {
  const date = toDate(time);
  if (!date) return "";
  return `${formatLongDate(date, reference)} at ${formatClock(date)}`;
}

export function formatEdited(time: TimeInput): string {
  const date = toDate(time);
  if (!date) return "";
  return `Edited ${shortDate(date, date.getFullYear() !== new Date().getFullYear())} at ${formatClock(date)}`;
}

export function formatLastSeen(time: TimeInput): string {
  const date = toDate(time);
  if (!date) return "never";
  const now = new Date();
  if (sameDay(date, now)) return `today at ${formatClock(date)}`;
  if (isYesterday(date, now)) return `yesterday at ${formatClock(date)}`;
  return `${shortDate(date, false)} at ${formatClock(date)}`;
}

const pad2 = (n: number) => String(n).padStart(2, "0");

/** 0:05, 12:34, 1:02:05; "—" for no value. */
export function formatDuration(seconds: number | null | undefined): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds)) return "—";
  const total = Math.max(0, Math.round(seconds));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const rest = total % 60;
  return hours > 0 ? `${hours}:${pad2(minutes)}:${pad2(rest)}` : `${minutes}:${pad2(rest)}`;
}

/** Seconds from the time to `later` (default now); negative for a time after it; null for no time. */
export function secondsSince(time: TimeInput, later: TimeInput = Date.now()): number | null {
  const date = toDate(time);
  const end = toDate(later);
  if (!date || !end) return null;
  return (end.getTime() - date.getTime()) / 1000;
}

/** "just now", "5 min", "3 h", "1 day", "4 days". */
export function formatAge(time: TimeInput): string {
  const seconds = secondsSince(time);
  if (seconds === null) return "";
  if (seconds < 60) return "just now";
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes} min`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours} h`;
  const days = Math.round(hours / 24);
  return days === 1 ? "1 day" : `${days} days`;
}

export function firstName(name: string | null | undefined): string {
  return (name ?? "").trim().split(/\s+/)[0] || "Someone";
}

export function pluralize(count: number, word: string, plural: string = `${word}s`): string {
  return `${count} ${count === 1 ? word : plural}`;
}

/** "A", "A and B", "A, B and C". */
export function joinWithAnd(items: readonly string[]): string {
  if (items.length === 0) return "";
  if (items.length === 1) return items[0]!;
  return `${items.slice(0, -1).join(", ")} and ${items[items.length - 1]}`;
}

/** Texts said one after another in one line, each ended as a sentence before the next; blanks left out. */
export function joinSentences(texts: readonly string[]): string {
  const parts = texts.map((text) => text.trim()).filter(Boolean);
  return parts.map((text, i) => (i < parts.length - 1 && !/[.!?…]$/.test(text) ? `${text}.` : text)).join(" ");
}

/** 1023 B, 1.5 KB, 2 MB, 5120 GB; "" for a value that isn't a size. */
export function formatBytes(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes) || bytes < 0) return "";
  if (bytes < 1024) return `${bytes} B`;
  const units = ["KB", "MB", "GB"];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  const number = value < 10 ? value.toFixed(1).replace(/\.0$/, "") : String(Math.round(value));
  return `${number} ${units[unit]}`;
}

export function summarizeFileNames(names: readonly string[]): string {
  if (names.length === 0) return "";
  if (names.length === 1) return names[0]!;
  return `${names[0]} and ${pluralize(names.length - 1, "more file")}`;
}

/** "9:05 PM" → "9:05"; a text without AM or PM stays as it is. */
export function stripMeridiem(clock: string): string {
  const match = /^(.*?)[ \u202f\u00a0]?[AaPp][Mm]$/.exec(clock);
  return match ? match[1]! : clock;
}

/** Seconds since `startMs` (never below 0; 0 without a start), re-rendering every second while active. */
export function useElapsedSeconds(startMs: number | null, active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1_000);
    return () => clearInterval(timer);
  }, [active]);
  return startMs === null ? 0 : Math.max(0, (now - startMs) / 1000);
}
