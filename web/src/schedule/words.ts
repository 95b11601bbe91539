import { formatClock } from "../lib/format";
import { dayBeforeMonth } from "./locale";

/*
 * Typed days and times for the pickers (separate from the slash commands'
 * reader), and the words for when something is scheduled.
 */

const pad = (n: number) => String(n).padStart(2, "0");
const startOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate());
const addDays = (d: Date, n: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);

/** "HH:MM" of a typed time ("9", "930", "9:30pm", "noon"), or null. */
export function readClock(text: string): string | null {
  const t = text.toLowerCase().replace(/\s+/g, "");
  if (!t) return null;
  if (t === "noon" || t === "midday") return "12:00";
  if (t === "midnight") return "00:00";
  const match = /^(\d{1,2})(?:[:.h]?(\d{2}))?h?(am|pm|a|p)?$/.exec(t) ?? /^(\d{1,2})(\d{2})(am|pm|a|p)?$/.exec(t);
  if (!match) return null;
  let hour = Number(match[1]);
  const minute = match[2] === undefined ? 0 : Number(match[2]);
  const meridiem = match[3];
  if (minute > 59) return null;
  if (meridiem) {
    if (hour < 1 || hour > 12) return null;
    if (meridiem.startsWith("a")) hour = hour === 12 ? 0 : hour;
    else hour = hour === 12 ? 12 : hour + 12;
  }
  if (hour > 23) return null;
  return `${pad(hour)}:${pad(minute)}`;
}

/** Hours and minutes of an "HH:MM" value, or null. */
export function clockParts(value: string): { hours: number; minutes: number } | null {
  const match = /^(\d{1,2}):(\d{2})$/.exec(value);
  if (!match) return null;
  const hours = Number(match[1]);
  const minutes = Number(match[2]);
  return hours < 24 && minutes < 60 ? { hours, minutes } : null;
}

function exists(year: number, month: number, day: number): Date | null {
  const d = new Date(year, month, day);
  return d.getFullYear() === year && d.getMonth() === month && d.getDate() === day ? d : null;
}

const MONTHS = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"];
const monthOf = (word: string) => MONTHS.findIndex((m) => word.startsWith(m));
const WEEKDAYS = ["sun", "mon", "tue", "wed", "thu", "fri", "sat"];

/** The day a typed text means, or null. */
export function readDay(text: string, now: Date = new Date(), dayFirst: boolean = dayBeforeMonth()): Date | null {
  const t = text.toLowerCase().replace(/,/g, " ").replace(/\s+/g, " ").trim();
  if (!t) return null;
  const today = startOfDay(now);
  if (["today", "tod", "now"].includes(t)) return today;
  if (["tomorrow", "tmr", "tom", "tmrw"].includes(t)) return addDays(today, 1);
  if (t === "yesterday") return addDays(today, -1);
  const inN = /^in (\d{1,3}) (day|days|week|weeks|month|months)$/.exec(t);
  if (inN) {
    const n = Number(inN[1]);
    if (inN[2]!.startsWith("day")) return addDays(today, n);
    if (inN[2]!.startsWith("week")) return addDays(today, 7 * n);
    return new Date(today.getFullYear(), today.getMonth() + n, today.getDate());
  }
  const weekday = /^(next |this )?([a-z]+)$/.exec(t);
  if (weekday) {
    const d = WEEKDAYS.findIndex((w) => weekday[2]!.startsWith(w));
    if (d >= 0) {
      let offset = (d - today.getDay() + 7) % 7;
      if (weekday[1] === "next " && offset === 0) offset = 7;
      return addDays(today, offset);
    }
  }
  const iso = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t);
  if (iso) return exists(Number(iso[1]), Number(iso[2]) - 1, Number(iso[3]));
  let month: number | null;
  let day: number | null;
  let year: number | null = null;
  const numeric = /^(\d{1,2})[/.-](\d{1,2})(?:[/.-](\d{2}|\d{4}))?$/.exec(t);
  const dayMonth = /^(\d{1,2})(?:st|nd|rd|th)? ([a-z]+)(?: (\d{4}))?$/.exec(t);
  const monthDay = /^([a-z]+) (\d{1,2})(?:st|nd|rd|th)?(?: (\d{4}))?$/.exec(t);
  if (numeric) {
    const [a, b] = [Number(numeric[1]), Number(numeric[2])];
    [day, month] = dayFirst ? [a, b - 1] : [b, a - 1];
    if (numeric[3]) year = numeric[3].length === 2 ? 2000 + Number(numeric[3]) : Number(numeric[3]);
  } else if (dayMonth && monthOf(dayMonth[2]!) >= 0) {
    day = Number(dayMonth[1]);
    month = monthOf(dayMonth[2]!);
    if (dayMonth[3]) year = Number(dayMonth[3]);
  } else if (monthDay && monthOf(monthDay[1]!) >= 0) {
    day = Number(monthDay[2]);
    month = monthOf(monthDay[1]!);
    if (monthDay[3]) year = Number(monthDay[3]);
  } else return null;
  if (month < 0 || month > 11) return null;
  if (year !== null) return exists(year, month, day);
  const thisYear = exists(today.getFullYear(), month, day);
  if (!thisYear) return null;
  return thisYear >= today ? thisYear : exists(today.getFullYear() + 1, month, day);
}

/** A time of day as the rest of the interface writes one: "9:00 AM". */
export function timeLabel(value: string | Date): string {
  const parts = typeof value === "string" ? clockParts(value) : { hours: value.getHours(), minutes: value.getMinutes() };
  if (!parts) return typeof value === "string" ? value : "";
  const at = new Date(2000, 0, 1, parts.hours, parts.minutes);
  return formatClock(at);
}

/** "Today", "Tomorrow", "Yesterday", "Fri 14 Oct", or with the year in other years. */
export function dayLabel(day: Date, now: Date = new Date()): string {
  const offset = Math.round((startOfDay(day).getTime() - startOfDay(now).getTime()) / 86_400_000);
  if (offset === 0) return "Today";
  if (offset === 1) return "Tomorrow";
  if (offset === -1) return "Yesterday";
  if (day.getFullYear() === now.getFullYear()) {
    return day.toLocaleDateString(undefined, { weekday: "short", day: "numeric", month: "short" }).replace(/,/g, "");
  }
  return day.toLocaleDateString(undefined, { day: "numeric", month: "short", year: "numeric" });
}

function relativeTime(moment: Date, now: Date = new Date()): string {
  const minutes = Math.round((moment.getTime() - now.getTime()) / 60_000);
  const size = Math.abs(minutes);
  if (size < 1) return "now";
  let n: number;
  let unit: string;
  if (size < 60) [n, unit] = [size, "minute"];
  else if (size < 2880) [n, unit] = [Math.round(size / 60), "hour"];
  else [n, unit] = [Math.round(size / 1440), "day"];
  const words = `${n} ${unit}${n === 1 ? "" : "s"}`;
  return minutes > 0 ? `in ${words}` : `${words} ago`;
}

export function roundUpToStep(moment: Date, step: number): Date {
  const exact = moment.getSeconds() === 0 && moment.getMilliseconds() === 0 && moment.getMinutes() % step === 0;
  const at = new Date(moment);
  at.setSeconds(0, 0);
  if (exact) return at;
  const minutes = at.getMinutes();
  const up = step === 1 ? minutes + 1 : Math.ceil((minutes + (minutes % step === 0 ? 1 : 0)) / step) * step;
  at.setMinutes(up);
  return at;
}

function zoneName(moment: Date): string {
  return new Intl.DateTimeFormat(undefined, { timeZoneName: "short" }).formatToParts(moment).find((p) => p.type === "timeZoneName")?.value ?? "";
}

export interface DescribeBounds {
  min?: Date | null;
  max?: Date | null;
  now?: Date;
}

/** The summary line under a day-and-time field; `error` marks a moment that can't be taken. */
export function describeSchedule(moment: Date, verb: string, bounds: DescribeBounds = {}): { text: string; error: boolean } {
  const now = bounds.now ?? new Date();
  if (moment.getTime() <= now.getTime()) return { text: "That time has already passed.", error: true };
  if (bounds.min && moment.getTime() < bounds.min.getTime()) {
    const min = roundUpToStep(bounds.min, 1);
    return { text: `Pick ${dayLabel(min, now).toLowerCase()} at ${timeLabel(min)} or later.`, error: true };
  }
  if (bounds.max && moment.getTime() > bounds.max.getTime()) return { text: "That's too far ahead.", error: true };
  const offset = Math.round((startOfDay(moment).getTime() - startOfDay(now).getTime()) / 86_400_000);
  const when = offset === 0 ? "today" : offset === 1 ? "tomorrow" : `on ${dayLabel(moment, now)}`;
  const zone = moment.getTimezoneOffset() !== now.getTimezoneOffset() ? ` ${zoneName(moment)}` : "";
  return { text: `${verb} ${when} at ${timeLabel(moment)}${zone} (${relativeTime(moment, now)})`, error: false };
}

export interface SchedulePreset {
  label: string;
  hint: string;
  at: Date;
}

const shortDay = (d: Date) => d.toLocaleDateString(undefined, { weekday: "short", day: "numeric", month: "short" }).replace(/,/g, "");

export function schedulePresets(now: Date = new Date()): SchedulePreset[] {
  const soon = new Date(now.getTime() + 1_800_000);
  soon.setSeconds(0, 0);
  const nine = timeLabel("09:00");
  const tomorrow = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, 9, 0);
  const days = (8 - now.getDay()) % 7 || 7;
  const monday = new Date(now.getFullYear(), now.getMonth(), now.getDate() + days, 9, 0);
  return [
    { label: "In 30 minutes", hint: timeLabel(soon), at: soon },
    { label: `Tomorrow at ${nine}`, hint: shortDay(tomorrow), at: tomorrow },
    { label: days === 1 ? `Monday at ${nine} (tomorrow)` : `Next Monday at ${nine}`, hint: shortDay(monday), at: monday },
  ];
}

const clock = (at: Date) => at.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });

/** A send time in short words: "today at 3:05 PM", "tomorrow at …", "Mon, Mar 4 at …". */
export function scheduleWhenText(moment: Date | string, now: Date = new Date()): string {
  const at = new Date(moment);
  const offset = Math.round((startOfDay(at).getTime() - startOfDay(now).getTime()) / 86_400_000);
  if (offset === 0) return `today at ${clock(at)}`;
  if (offset === 1) return `tomorrow at ${clock(at)}`;
  const day = at.toLocaleDateString(undefined, {
    weekday: "short",
    month: "short",
    day: "numeric",
    year: at.getFullYear() === now.getFullYear() ? undefined : "numeric",
  });
  return `${day} at ${clock(at)}`;
}
