import { formatClock } from "../lib/format";
import type { ComputerWord, KeepAwakeState, Schedule } from "./types";

const DAY_SHORT_NAMES = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"] as const;
export const DAY_INITIALS = ["M", "T", "W", "T", "F", "S", "S"] as const;
export const DAY_NAMES = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"] as const;

export const DEFAULT_KEEP_AWAKE_SCHEDULES: readonly Omit<Schedule, "id">[] = [
  { name: "Weeknights", days: [0, 1, 2, 3, 4], start: "22:00", end: "07:00", enabled: true },
  { name: "Weekends", days: [5, 6], start: "00:00", end: "00:00", enabled: true },
];

export const KEEP_AWAKE_DURATIONS: readonly { label: string; minutes: number }[] = [
  { label: "1 hour", minutes: 60 },
  { label: "2 hours", minutes: 120 },
  { label: "4 hours", minutes: 240 },
  { label: "8 hours", minutes: 480 },
];

export function newScheduleId(now: number = Date.now()): string {
  let tail = "";
  for (let i = 0; i < 4; i++) tail += Math.floor(Math.random() * 36).toString(36);
  return "s" + now.toString(36) + tail;
}

/** Minutes after midnight of "H:MM" or "HH:MM" (blanks around allowed), or null. */
export function parseClockTime(text: string): number | null {
  const match = /^\s*(\d{1,2}):(\d{2})\s*$/.exec(text);
  if (!match) return null;
  const hours = Number(match[1]);
  const minutes = Number(match[2]);
  if (hours >= 24 || minutes >= 60) return null;
  return hours * 60 + minutes;
}

function mondayIndex(date: Date): number {
  return (date.getDay() + 6) % 7;
}

/**
 * What a start at login does here: the window stays hidden only where closing keeps the program
 * in a tray and the desktop has one; until the host has said, a tray is taken to be there.
 */
export function loginItemDetail({ closeToTray, tray, place }: { closeToTray: boolean; tray: boolean | null; place: string }): string {
  const why = "So schedules carry on after a restart.";
  if (!closeToTray) return `${why} It opens with its window.`;
  if (tray === false) return `${why} It opens with its window: this desktop has no ${place} to keep it in.`;
  return `${why} It opens in the ${place}, without its window.`;
}

export function describeDays(days: readonly number[]): string {
  const distinct = [...new Set(days)].sort((a, b) => a - b);
  const key = distinct.join(",");
  if (distinct.length === 0) return "No days";
  if (key === "0,1,2,3,4,5,6") return "Every day";
  if (key === "0,1,2,3,4") return "Weekdays";
  if (key === "5,6") return "Weekends";
  return distinct.map((day) => DAY_SHORT_NAMES[day] ?? String(day)).join(", ");
}

const timeText = formatClock;

function formatClockTime(text: string): string {
  const minutes = parseClockTime(text);
  if (minutes === null) return text;
  const date = new Date(2000, 0, 1, Math.floor(minutes / 60), minutes % 60);
  return timeText(date);
}

export function crossesMidnight(schedule: Pick<Schedule, "start" | "end">): boolean {
  const start = parseClockTime(schedule.start);
  const end = parseClockTime(schedule.end);
  return start !== null && end !== null && end < start;
}

export function describeHours(schedule: Pick<Schedule, "start" | "end">): string {
  if (schedule.start === schedule.end) return "All day";
  const text = `${formatClockTime(schedule.start)} – ${formatClockTime(schedule.end)}`;
  return crossesMidnight(schedule) ? text + " next day" : text;
}

export function nextScheduleStart(schedules: readonly Schedule[], now: Date): { schedule: Schedule; at: Date } | null {
  let best: { schedule: Schedule; at: Date } | null = null;
  for (const schedule of schedules) {
    if (!schedule.enabled) continue;
    const start = parseClockTime(schedule.start);
    if (start === null || parseClockTime(schedule.end) === null) continue;
    for (let offset = 0; offset < 8; offset++) {
      const at = new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset, Math.floor(start / 60), start % 60);
      if (at.getTime() <= now.getTime() || !schedule.days.includes(mondayIndex(at))) continue;
      if (!best || at.getTime() < best.at.getTime()) best = { schedule, at };
      break;
    }
  }
  return best;
}

/** Whole local days from `now`'s date to `date`'s. */
function dayDistance(date: Date, now: Date): number {
  const a = new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
  const b = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  return Math.round((a - b) / 86_400_000);
}

function formatUntilTime(date: Date, now: Date): string {
  const days = dayDistance(date, now);
  if (days === 0) return timeText(date);
  if (days === 1) return `tomorrow ${timeText(date)}`;
  return `${DAY_SHORT_NAMES[mondayIndex(date)]} ${timeText(date)}`;
}

export function formatNextStart(date: Date, now: Date): string {
  const days = dayDistance(date, now);
  if (days === 0) return `${date.getHours() >= 17 ? "tonight" : "today"} at ${timeText(date)}`;
  if (days === 1) return `tomorrow at ${timeText(date)}`;
  return `${DAY_SHORT_NAMES[mondayIndex(date)]} at ${timeText(date)}`;
}

type KeepAwakeTone = "held" | "on" | "off";

export interface KeepAwakeSummary {
  title: string;
  detail: string;
  tone: KeepAwakeTone;
}

export function keepAwakeSummary(state: KeepAwakeState, now: Date, computer: ComputerWord): KeepAwakeSummary {
  const reason = state.active ? state.reason : null;
  if (state.heldBackByBattery) {
    return {
      title: "Waiting for power",
      detail: `On battery, this ${computer} sleeps as usual. Plug it in to keep it awake.`,
      tone: "held",
    };
  }
  if (reason?.kind === "once" && reason.until === null) {
    return { title: "Awake until you turn it off", detail: `This ${computer} won't sleep on its own.`, tone: "on" };
  }
  if (reason?.kind === "once" && reason.until !== null) {
    return {
      title: `Awake until ${formatUntilTime(new Date(reason.until), now)}`,
      detail: "Then it sleeps as usual again.",
      tone: "on",
    };
  }
  if (reason?.kind === "schedule") {
    return {
      title: `Awake · ${reason.name || "schedule"}`,
      detail: `Until ${formatClockTime(reason.end)}, as scheduled.`,
      tone: "on",
    };
  }
  if (reason?.kind === "agents") {
    const who = reason.working === 1 ? "an agent is" : `${reason.working} agents are`;
    return { title: "Awake while agents work", detail: `Because ${who} working on this ${computer}.`, tone: "on" };
  }
  const next = nextScheduleStart(state.settings?.schedules ?? [], now);
  return {
    title: "Sleeps as usual",
    detail: next
      ? `Next: ${next.schedule.name || describeDays(next.schedule.days)} ${formatNextStart(next.at, now)}.`
      : `Nothing is keeping this ${computer} awake.`,
    tone: "off",
  };
}

export function keepAwakeBadgeText(state: KeepAwakeState, now: Date): string | null {
  if (!state.active || !state.reason) return null;
  const reason = state.reason;
  switch (reason.kind) {
    case "once":
      return reason.until === null ? "Awake" : `Awake until ${formatUntilTime(new Date(reason.until), now)}`;
    case "schedule":
      return `Awake until ${formatClockTime(reason.end)}`;
    case "agents":
      return "Awake while agents work";
    default:
      return null;
  }
}
