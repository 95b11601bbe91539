/*
 * Reads the times people type into slash commands ("tomorrow 9am", "Fri",
 * "in 2h", "Oct 25", "since Mon") on the device's local calendar. Days are
 * added on the calendar; relative amounts are exact milliseconds.
 */

import { formatClock } from "../lib/format";

export interface WhenOptions {
  now: Date;
  direction?: "past";
  dayFirst?: boolean;
}

export interface WhenAnswer {
  at: Date;
  hasTime: boolean;
}

export interface TimeOfDay {
  hours: number;
  minutes: number;
}

export interface Token {
  text: string;
  quoted: boolean;
}

export type Recurrence = { freq: "daily" } | { freq: "weekly"; weekdays: number[] } | { freq: "monthly" };

const TIME_UNITS = { m: 60_000, h: 3_600_000, d: 86_400_000, w: 604_800_000 } as const;
type Unit = keyof typeof TIME_UNITS;

const UNIT_WORDS: Readonly<Record<string, Unit>> = {
  min: "m", mins: "m", minute: "m", minutes: "m", m: "m",
  hr: "h", hrs: "h", hour: "h", hours: "h", h: "h",
  day: "d", days: "d", d: "d",
  week: "w", weeks: "w", wk: "w", wks: "w", w: "w",
};

const WEEKDAY_WORDS: Readonly<Record<string, number>> = {
  sun: 0, sunday: 0,
  mon: 1, monday: 1,
  tue: 2, tues: 2, tuesday: 2,
  wed: 3, weds: 3, wednesday: 3,
  thu: 4, thur: 4, thurs: 4, thursday: 4,
  fri: 5, friday: 5,
  sat: 6, saturday: 6,
};

const HOUR_CONTEXT_WORDS: ReadonlySet<string> = new Set([
  "today", "tod", "tomorrow", "tmrw", "tmr", "tmw", "tom", "tonight", "yesterday", "week",
  ...Object.keys(WEEKDAY_WORDS),
]);

const MONTH_ABBREVIATIONS = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"];
const MONTH_NAMES = "january february march april may june july august september october november december";

/** The month (0 January) a word names, or null: "sept", "octo" and "march" do, "mayy" doesn't. */
function monthOfWord(word: string): number | null {
  if (word.length < 3 || !MONTH_NAMES.includes(word)) return null;
  const index = MONTH_ABBREVIATIONS.findIndex((abbr) => word.startsWith(abbr));
  return index < 0 ? null : index;
}

const hasOwn = (table: object, key: string) => Object.prototype.hasOwnProperty.call(table, key);
const weekdayOf = (word: string): number | null => (hasOwn(WEEKDAY_WORDS, word) ? WEEKDAY_WORDS[word]! : null);

/** Lower-cased words with "9 am" glued to "9am" and ordinal suffixes dropped. */
function whenWords(text: string): string[] {
  const raw = text.toLowerCase().replace(/,/g, " ").split(/\s+/).filter(Boolean);
  const words: string[] = [];
  for (const word of raw) {
    const previous = words[words.length - 1];
    if (/^(am|pm|a\.m\.|p\.m\.)$/.test(word) && previous !== undefined && /^\d{1,2}(:\d{2})?$/.test(previous)) {
      words[words.length - 1] = previous + word.replace(/\./g, "");
      continue;
    }
    const ordinal = /^(\d+)(st|nd|rd|th)$/.exec(word);
    words.push(ordinal ? ordinal[1]! : word);
  }
  return words;
}

export function parseTime(word: string, allowBareHour: boolean): TimeOfDay | null {
  if (word === "noon" || word === "midday") return { hours: 12, minutes: 0 };
  if (word === "midnight") return { hours: 0, minutes: 0 };
  const match = /^(\d{1,2})(?::(\d{2}))?(am|pm|a|p)?$/.exec(word);
  if (!match) return null;
  const [, h, m, suffix] = match;
  if (m === undefined && suffix === undefined && !allowBareHour) return null;
  const hour = Number(h);
  const minutes = m === undefined ? 0 : Number(m);
  if (minutes > 59) return null;
  if (suffix) {
    if (hour < 1 || hour > 12) return null;
    return { hours: suffix.startsWith("a") ? hour % 12 : (hour % 12) + 12, minutes };
  }
  if (hour > 23) return null;
  return { hours: hour, minutes };
}

function parseDuration(word: string): number | null {
  if (!/^(\d+[mhdw])+$/.test(word)) return null;
  let total = 0;
  for (const [, n, unit] of word.matchAll(/(\d+)([mhdw])/g)) total += Number(n) * TIME_UNITS[unit as Unit];
  return total > 0 ? total : null;
}

const startOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate());
const addDays = (d: Date, n: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);
const atTime = (day: Date, t: TimeOfDay) => new Date(day.getFullYear(), day.getMonth(), day.getDate(), t.hours, t.minutes);

function validDate(year: number, month: number, day: number): Date | null {
  if (month < 0 || month > 11 || day < 1 || day > 31) return null;
  const date = new Date(year, month, day);
  return date.getMonth() === month && date.getDate() === day ? date : null;
}

function candidate(month: number, day: number, year: number | null, today: Date, past: boolean): Date | null {
  if (year !== null) return validDate(year, month, day);
  const thisYear = validDate(today.getFullYear(), month, day);
  if (!thisYear) return validDate(today.getFullYear() + (past ? -1 : 1), month, day);
  if (!past && thisYear < today) return validDate(today.getFullYear() + 1, month, day);
  if (past && thisYear > today) return validDate(today.getFullYear() - 1, month, day);
  return thisYear;
}

/** Local midnight of a written date, or null. */
function parseDate(words: readonly string[], today: Date, past: boolean, dayFirst: boolean): Date | null {
  if (words.length === 1) {
    const word = words[0]!;
    const iso = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(word);
    if (iso) return validDate(Number(iso[1]), Number(iso[2]) - 1, Number(iso[3]));
    const numeric = /^(\d{1,2})[/.](\d{1,2})(?:[/.](\d{2}|\d{4}))?$/.exec(word);
    if (numeric) {
      const a = Number(numeric[1]);
      const b = Number(numeric[2]);
      const [day, month] = dayFirst ? [a, b] : [b, a];
      const year = numeric[3] === undefined ? null : numeric[3].length === 2 ? 2000 + Number(numeric[3]) : Number(numeric[3]);
      return candidate(month - 1, day, year, today, past);
    }
    return null;
  }
  if (words.length === 2 || words.length === 3) {
    let year: number | null = null;
    if (words.length === 3) {
      if (!/^\d{4}$/.test(words[2]!)) return null;
      year = Number(words[2]);
    }
    const [first, second] = [words[0]!, words[1]!];
    const firstMonth = monthOfWord(first);
    if (firstMonth !== null && /^\d{1,2}$/.test(second)) return candidate(firstMonth, Number(second), year, today, past);
    const secondMonth = monthOfWord(second);
    if (secondMonth !== null && /^\d{1,2}$/.test(first)) return candidate(secondMonth, Number(first), year, today, past);
  }
  return null;
}

/** Reads a time phrase; null when it isn't one. */
export function parseWhen(text: string, options: WhenOptions): WhenAnswer | null {
  const words = whenWords(text);
  if (words.length === 0) return null;
  const past = options.direction === "past";
  const now = options.now;
  const today = startOfDay(now);
  const weekday = today.getDay();

  // A relative amount: "in 2h", "3 days ago", "90m".
  const copy = [...words];
  let relative = false;
  if (!past && copy[0] === "in") {
    copy.shift();
    relative = true;
  }
  if (past) {
    if (copy[copy.length - 1] === "ago") copy.pop();
    relative = true;
  }
  let amount: number | null = null;
  let unit: Unit | null = null;
  if (copy.length === 1) {
    amount = parseDuration(copy[0]!);
    if (amount !== null) unit = copy[0]!.slice(-1) as Unit;
  } else if (copy.length === 2 && relative && hasOwn(UNIT_WORDS, copy[1]!)) {
    if (/^\d+$/.test(copy[0]!)) {
      unit = UNIT_WORDS[copy[1]!]!;
      amount = Number(copy[0]) * TIME_UNITS[unit];
    } else if (copy[0] === "a" || copy[0] === "an") {
      unit = UNIT_WORDS[copy[1]!]!;
      amount = TIME_UNITS[unit];
    }
  }
  if (amount !== null && unit !== null) {
    const at = new Date(now.getTime() + (past ? -amount : amount));
    return unit === "m" || unit === "h" ? { at, hasTime: true } : { at: startOfDay(at), hasTime: false };
  }

  // The time of day.
  let time: TimeOfDay | null = null;
  const rest: string[] = [];
  for (let i = 0; i < words.length; i++) {
    const word = words[i]!;
    if (time) {
      rest.push(word);
      continue;
    }
    if (word === "at" && i + 1 < words.length) {
      time = parseTime(words[i + 1]!, true);
      if (!time) return null;
      i++;
      continue;
    }
    const next = words[i + 1];
    const nextIsMonth = next !== undefined && monthOfWord(next) !== null;
    if (nextIsMonth && /^\d{1,2}$/.test(word)) {
      rest.push(word);
      continue;
    }
    const previous = words[i - 1];
    const bare = previous !== undefined && HOUR_CONTEXT_WORDS.has(previous) && !nextIsMonth;
    const read = parseTime(word, bare);
    if (read) time = read;
    else rest.push(word);
  }

  // The day.
  let day: Date | null = null;
  let defaultTime: TimeOfDay | null = null;
  const mondayThisWeek = addDays(today, -((weekday + 6) % 7));
  if (rest.length === 1 && (rest[0] === "today" || rest[0] === "tod")) day = today;
  else if (rest.length === 1 && rest[0] === "tonight") {
    day = today;
    defaultTime = { hours: 20, minutes: 0 };
  } else if (rest.length === 1 && ["tomorrow", "tmrw", "tmr", "tmw", "tom"].includes(rest[0]!)) day = addDays(today, 1);
  else if (rest.length === 1 && rest[0] === "yesterday") day = addDays(today, -1);
  else if (rest.length === 1 && rest[0] === "eod") {
    day = today;
    defaultTime = { hours: 17, minutes: 0 };
  } else if (rest.length === 1 && rest[0] === "eow") {
    day = addDays(today, (5 - weekday + 7) % 7);
    defaultTime = { hours: 17, minutes: 0 };
  } else if (rest.length === 2 && (rest[0] === "next" || rest[0] === "last") && rest[1] === "week") {
    day = addDays(mondayThisWeek, rest[0] === "next" ? 7 : -7);
  } else if (
    (rest.length === 1 && weekdayOf(rest[0]!) !== null) ||
    (rest.length === 2 && ["next", "this", "last", "on"].includes(rest[0]!) && weekdayOf(rest[1]!) !== null)
  ) {
    const qualifier = rest.length === 2 ? rest[0]! : null;
    const d = weekdayOf(rest[rest.length - 1]!)!;
    if (past || qualifier === "last") day = addDays(today, -((weekday - d + 7) % 7 || 7));
    else if (qualifier === "next") day = addDays(mondayThisWeek, 7 + ((d + 6) % 7));
    else if (qualifier === "this") {
      day = addDays(mondayThisWeek, (d + 6) % 7);
      if (day < today) return null;
    } else day = addDays(today, (d - weekday + 7) % 7 || 7);
  } else if (rest.length > 0) {
    day = parseDate(rest, today, past, Boolean(options.dayFirst));
    if (!day) return null;
  }

  const chosen = time ?? defaultTime;
  if (!day && chosen) {
    let at = atTime(today, chosen);
    if (!past && at.getTime() <= now.getTime()) at = atTime(addDays(today, 1), chosen);
    if (past && at.getTime() > now.getTime()) at = atTime(addDays(today, -1), chosen);
    return { at, hasTime: true };
  }
  if (day && chosen) return { at: atTime(day, chosen), hasTime: true };
  if (day) return { at: day, hasTime: false };
  return null;
}

const joinTexts = (tokens: readonly Token[]) => tokens.map((t) => t.text).join(" ");

/** The longest time phrase at the end of the tokens, and what comes before it (without a link word). */
export function whenFromEnd(
  tokens: readonly Token[],
  options: WhenOptions,
  linkWords: readonly string[] = [],
  max = 6,
): { when: WhenAnswer; rest: Token[] } | null {
  for (let n = Math.min(max, tokens.length); n >= 1; n--) {
    const phrase = tokens.slice(tokens.length - n);
    if (phrase.some((t) => t.quoted)) continue;
    const when = parseWhen(joinTexts(phrase), options);
    if (!when) continue;
    const rest = tokens.slice(0, tokens.length - n);
    const last = rest[rest.length - 1];
    if (last && !last.quoted && linkWords.includes(last.text.toLowerCase())) rest.pop();
    return { when, rest };
  }
  return null;
}

/** The longest time phrase at the start of the tokens, and what follows. */
export function whenFromStart(tokens: readonly Token[], options: WhenOptions, max = 6): { when: WhenAnswer; rest: Token[] } | null {
  for (let n = Math.min(max, tokens.length); n >= 1; n--) {
    const phrase = tokens.slice(0, n);
    if (phrase.some((t) => t.quoted)) continue;
    const when = parseWhen(joinTexts(phrase), options);
    if (when) return { when, rest: tokens.slice(n) };
  }
  return null;
}

/** The answer's instant; 09:00 on its day when no time was given. */
export function withDefaultTime(answer: WhenAnswer): Date {
  if (answer.hasTime) return answer.at;
  const at = new Date(answer.at);
  at.setHours(9, 0, 0, 0);
  return at;
}

const SHORT_WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const SHORT_MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** "today 14:00", "tomorrow", "Fri 09:00", "Oct 25 17:00". */
export function formatCommandTime(date: Date, now: Date, withTime = true): string {
  const days = Math.round((startOfDay(date).getTime() - startOfDay(now).getTime()) / 86_400_000);
  const day =
    days === 0
      ? "today"
      : days === 1
        ? "tomorrow"
        : days === -1
          ? "yesterday"
          : days >= 2 && days <= 6
            ? SHORT_WEEKDAYS[date.getDay()]!
            : `${SHORT_MONTHS[date.getMonth()]} ${date.getDate()}`;
  return withTime ? `${day} ${formatClock(date)}` : day;
}

/** A /every schedule: "weekdays at 8:30", "mon, wed, fri", "monthly". */
export function parseRecurrence(text: string, now: Date): { recurrence: Recurrence; time: TimeOfDay | null; first: Date } | null {
  let words = whenWords(text).filter((w) => !["and", "every", "on", "each"].includes(w));
  let typed: TimeOfDay | null = null;
  const at = words.indexOf("at");
  if (at >= 0) {
    const next = words[at + 1];
    typed = next === undefined ? null : parseTime(next, true);
    if (!typed) return null;
    words = words.filter((_, i) => i !== at && i !== at + 1);
  } else {
    const index = words.findIndex((w) => parseTime(w, false) !== null);
    if (index >= 0) {
      typed = parseTime(words[index]!, false);
      words = words.filter((_, i) => i !== index);
    }
  }
  const time = typed ?? { hours: 9, minutes: 0 };
  const today = startOfDay(now);
  let recurrence: Recurrence | null = null;
  const only = words.length === 1 ? words[0]! : null;
  if (only && ["day", "daily", "days"].includes(only)) recurrence = { freq: "daily" };
  else if (only && ["weekday", "weekdays", "workday", "workdays"].includes(only)) recurrence = { freq: "weekly", weekdays: [1, 2, 3, 4, 5] };
  else if (only && ["week", "weekly"].includes(only)) recurrence = { freq: "weekly", weekdays: [today.getDay()] };
  else if (only && ["month", "monthly"].includes(only)) recurrence = { freq: "monthly" };
  else if (words.length > 0) {
    const days = words.map((w) => weekdayOf(w) ?? (w.endsWith("s") ? weekdayOf(w.slice(0, -1)) : null));
    if (days.every((d) => d !== null)) recurrence = { freq: "weekly", weekdays: [...new Set(days as number[])].sort((a, b) => a - b) };
  }
  if (!recurrence) return null;

  let first: Date | null = null;
  if (recurrence.freq === "monthly") {
    const candidateToday = atTime(today, time);
    first =
      candidateToday.getTime() > now.getTime()
        ? candidateToday
        : new Date(today.getFullYear(), today.getMonth() + 1, today.getDate(), time.hours, time.minutes);
  } else {
    for (let i = 0; i <= 7 && !first; i++) {
      const day = addDays(today, i);
      const fits = recurrence.freq === "daily" || recurrence.weekdays.includes(day.getDay());
      const instant = atTime(day, time);
      if (fits && instant.getTime() > now.getTime()) first = instant;
    }
  }
  return first ? { recurrence, time: typed, first } : null;
}
