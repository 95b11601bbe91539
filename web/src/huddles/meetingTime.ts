import type { HuddleRecord } from "./types";
import type { Meeting, MeetingRepeat } from "./meetingTypes";

/*
 * Words for meeting times and the arithmetic of wall-clock times in a named zone. Every reader
 * takes the locale so tests can pin it; the interface passes none (the viewer's own).
 */

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export interface WallTime {
  year: number;
  /** 1..12 */
  month: number;
  day: number;
  /** 0..23 */
  hour: number;
  minute: number;
}

const partFormats = new Map<string, Intl.DateTimeFormat>();

function partsFormat(zone: string | undefined): Intl.DateTimeFormat {
  const key = zone ?? "";
  let format = partFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat("en-US", {
      timeZone: zone,
      hourCycle: "h23",
      year: "numeric",
      month: "numeric",
      day: "numeric",
      hour: "numeric",
      minute: "numeric",
    });
    partFormats.set(key, format);
  }
  return format;
}

/** The wall time an instant shows in a zone (the local zone when none). */
export function zonedParts(instant: number | Date, zone?: string): WallTime {
  const parts = partsFormat(zone).formatToParts(typeof instant === "number" ? instant : instant.getTime());
  const get = (type: string) => Number(parts.find((p) => p.type === type)?.value ?? 0);
  return { year: get("year"), month: get("month"), day: get("day"), hour: get("hour") % 24, minute: get("minute") };
}

const asUtc = (w: WallTime) => Date.UTC(w.year, w.month - 1, w.day, w.hour, w.minute);

/**
 * The instant showing a wall time in a zone: start from the wall time read as UTC and correct by
 * the difference between the wanted and the shown wall time, at most three times (a wall time
 * a daylight-saving change skips lands on a real one next to it).
 */
export function zonedInstant(wall: WallTime, zone?: string): number {
  const wanted = asUtc(wall);
  let guess = wanted;
  for (let i = 0; i < 3; i++) {
    const diff = wanted - asUtc(zonedParts(guess, zone));
    if (diff === 0) break;
    guess += diff;
  }
  return guess;
}

/** 0 (Sunday) .. 6 of an instant in a zone. */
export function zonedWeekday(instant: number, zone?: string): number {
  const w = zonedParts(instant, zone);
  return new Date(Date.UTC(w.year, w.month - 1, w.day)).getUTCDay();
}

const pad = (n: number) => String(n).padStart(2, "0");

export function dateKey(w: Pick<WallTime, "year" | "month" | "day">): string {
  return `${String(w.year).padStart(4, "0")}-${pad(w.month)}-${pad(w.day)}`;
}

/** Calendar days added to a wall date (no daylight-saving drift). */
export function addDays(w: WallTime, days: number): WallTime {
  const d = new Date(Date.UTC(w.year, w.month - 1, w.day + days, w.hour, w.minute));
  return { year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate(), hour: d.getUTCHours(), minute: d.getUTCMinutes() };
}

/** The year-month-day of an instant plus some weeks, on the zone's calendar. */
export function dateAfterWeeks(instant: number, weeks: number, zone?: string): string {
  return dateKey(addDays(zonedParts(instant, zone), weeks * 7));
}

export function clockText(instant: number, zone?: string, locale?: string): string {
  return new Date(instant).toLocaleTimeString(locale, { hour: "numeric", minute: "2-digit", timeZone: zone });
}

const sameDate = (a: WallTime, b: WallTime) => a.year === b.year && a.month === b.month && a.day === b.day;

/** "Today", "Tomorrow", or "Tue Mar 3" (short weekday, day and month, first comma dropped). */
function dayWord(instant: number, now: number, zone?: string, locale?: string): string {
  const day = zonedParts(instant, zone);
  const today = zonedParts(now, zone);
  if (sameDate(day, today)) return "Today";
  if (sameDate(day, addDays(today, 1))) return "Tomorrow";
  return new Date(instant).toLocaleDateString(locale, { weekday: "short", day: "numeric", month: "short", timeZone: zone }).replace(",", "");
}

type Timed = Pick<Meeting, "startsAt" | "endsAt">;

export function meetingWhen(meeting: Timed, now: number, zone?: string, locale?: string): string {
  const start = Date.parse(meeting.startsAt);
  const end = Date.parse(meeting.endsAt);
  return `${dayWord(start, now, zone, locale)}, ${clockText(start, zone, locale)}–${clockText(end, zone, locale)}`;
}

export function zoneName(zone: string): string {
  return (zone.split("/").pop() ?? zone).replace(/_/g, " ");
}

/** The start in the meeting's own zone, when it reads differently from the viewer's. */
export function otherZoneTime(meeting: Pick<Meeting, "startsAt" | "timeZone">, viewerZone?: string, locale?: string): string | null {
  if (!meeting.timeZone) return null;
  const start = Date.parse(meeting.startsAt);
  const theirs = clockText(start, meeting.timeZone, locale);
  const same = theirs === clockText(start, viewerZone, locale) && sameDate(zonedParts(start, meeting.timeZone), zonedParts(start, viewerZone));
  return same ? null : `${theirs} in ${zoneName(meeting.timeZone)}`;
}

const PLURAL_DAYS = ["Sundays", "Mondays", "Tuesdays", "Wednesdays", "Thursdays", "Fridays", "Saturdays"];

function joinAnd(parts: string[]): string {
  if (parts.length <= 1) return parts.join("");
  return `${parts.slice(0, -1).join(", ")} and ${parts[parts.length - 1]}`;
}

export function repeatWords(repeat: MeetingRepeat | null | undefined): string | null {
  if (!repeat) return null;
  const days = [...new Set(repeat.days)].sort((a, b) => a - b);
  if (days.length === 7) return "Every day";
  if (days.join(",") === "1,2,3,4,5") return "Every weekday";
  return `Weekly on ${joinAnd(days.map((d) => PLURAL_DAYS[d] ?? ""))}`;
}

const unit = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export function startsIn(meeting: Pick<Meeting, "startsAt">, now: number): string {
  const m = Math.round((Date.parse(meeting.startsAt) - now) / MINUTE);
  if (m === 0) return "now";
  if (m < 0) return `started ${unit(-m, "minute")} ago`;
  if (m < 60) return `in ${unit(m, "minute")}`;
  if (m < 2880) return `in ${unit(Math.round(m / 60), "hour")}`;
  return `in ${unit(Math.round(m / 1440), "day")}`;
}

export function answersSummary(meeting: Pick<Meeting, "invitees">): string {
  const count = (r: string) => meeting.invitees.filter((i) => i.response === r).length;
  const yes = count("yes");
  const maybe = count("maybe");
  const no = count("no");
  const none = count("none");
  const parts: string[] = [];
  if (yes) parts.push(`${yes} going`);
  if (maybe) parts.push(`${maybe} maybe`);
  if (no) parts.push(`${no} can't`);
  if (none) parts.push(`${none} ${none === 1 ? "hasn't" : "haven't"} answered`);
  return parts.length ? parts.join(" · ") : "Nobody invited by name";
}

export function lengthWords(minutes: number): string {
  if (minutes < 60) return `${minutes} min`;
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return m === 0 ? unit(h, "hour") : `${h} h ${m} min`;
}

type Joinable = Pick<Meeting, "status" | "opensAt" | "endsAt" | "huddleId">;

export function joinableNow(meeting: Joinable, now: number, live: boolean): boolean {
  if (meeting.status === "cancelled") return false;
  if (live) return true;
  return now >= Date.parse(meeting.opensAt) && now <= Date.parse(meeting.endsAt) + HOUR;
}

export function heldOccurrence(meeting: Pick<Meeting, "id" | "opensAt" | "endsAt">, history: Pick<HuddleRecord, "meetingId" | "startedAt">[]): boolean {
  const from = Date.parse(meeting.opensAt);
  const to = Date.parse(meeting.endsAt) + HOUR;
  return history.some((h) => h.meetingId === meeting.id && Date.parse(h.startedAt) >= from && Date.parse(h.startedAt) <= to);
}

export function stillAhead(meeting: Meeting, now: number, history: Pick<HuddleRecord, "meetingId" | "startedAt">[]): boolean {
  return meeting.status !== "cancelled" && !meeting.huddleId && Date.parse(meeting.endsAt) > now && !heldOccurrence(meeting, history);
}

/** The date plus some minutes, seconds dropped, rounded up to a quarter hour. */
export function nextQuarterHour(date: Date, minutes = 15): Date {
  const t = new Date(date.getTime() + minutes * MINUTE);
  t.setSeconds(0, 0);
  const over = t.getMinutes() % 15;
  if (over) t.setMinutes(t.getMinutes() + 15 - over);
  return t;
}

const PASSED_KEEP_MS = 30 * DAY;
const PASSED_MAX = 100;

export interface PassedMeeting {
  key: string;
  meeting: Meeting;
}

/** Occurrences that ended without a huddle, added to what was remembered: newest first, 30 days, 100 at most. */
export function collectPassed(passed: PassedMeeting[], meetings: Meeting[], now: number): PassedMeeting[] {
  const known = new Set(passed.map((p) => p.key));
  const fresh: PassedMeeting[] = [];
  for (const m of meetings) {
    const key = `${m.id}:${m.startsAt}`;
    if (m.status === "cancelled" || m.huddleId || Date.parse(m.endsAt) > now || known.has(key)) continue;
    known.add(key);
    fresh.push({ key, meeting: m });
  }
  if (!fresh.length) return passed;
  return [...fresh, ...passed]
    .filter((p) => now - Date.parse(p.meeting.startsAt) <= PASSED_KEEP_MS)
    .sort((a, b) => Date.parse(b.meeting.startsAt) - Date.parse(a.meeting.startsAt))
    .slice(0, PASSED_MAX);
}

/** The zone this viewer lives in. */
export function viewerZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
}
