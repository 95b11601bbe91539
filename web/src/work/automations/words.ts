import type { Automation, AutomationDestination, AutomationSchedule, AutomationTrigger, ScheduleKind } from "./types";
import { formatWith } from "../../lib/format";

/** Where an automation's answers go, in the order the editor offers them. */
export const AUTOMATION_DESTINATIONS: readonly { id: AutomationDestination; label: string; detail: string }[] = [
  { id: "main", label: "The room's main conversation", detail: "Each answer is a new message everyone in the room sees." },
  { id: "thread", label: "A new thread for each run", detail: "One line in the room per run; its answer is in the run's thread." },
  { id: "authoring", label: "The thread it was made in", detail: "Every answer goes in the thread where it was proposed." },
  { id: "history", label: "Its run history only", detail: "Nothing is posted. Answers are kept here, for whoever checks." },
];

export function destinationLabel(id: string | null | undefined): string {
  return AUTOMATION_DESTINATIONS.find((d) => d.id === id)?.label ?? AUTOMATION_DESTINATIONS[0]!.label;
}

export const TRIGGER_WORDS: Readonly<Record<AutomationTrigger, string>> = {
  manual: "Run now",
  schedule: "Schedule",
  webhook: "Webhook",
  event: "App record",
  trial: "Try it once",
  replay: "Replayed webhook",
};

export function triggerWords(trigger: string | null | undefined): string {
  return (trigger && TRIGGER_WORDS[trigger as AutomationTrigger]) || TRIGGER_WORDS.manual;
}

export const SCHEDULE_PRESETS: readonly { label: string; schedule: AutomationSchedule }[] = [
  { label: "Weekdays at 09:00", schedule: { kind: "weekly", days: [1, 2, 3, 4, 5], time: "09:00" } },
  { label: "Every day at 09:00", schedule: { kind: "weekly", days: [0, 1, 2, 3, 4, 5, 6], time: "09:00" } },
  { label: "Mondays at 09:00", schedule: { kind: "weekly", days: [1], time: "09:00" } },
  { label: "Fridays at 16:00", schedule: { kind: "weekly", days: [5], time: "16:00" } },
  { label: "Every hour", schedule: { kind: "interval", minutes: 60 } },
  { label: "Every 30 minutes", schedule: { kind: "interval", minutes: 30 } },
  { label: "1st of the month", schedule: { kind: "monthly", day: 1, time: "09:00" } },
];

export const INTERVAL_CHOICES: readonly number[] = [10, 15, 20, 30, 45, 60, 90, 120, 180, 240, 360, 480, 720, 1440];

export const REPEAT_KINDS: readonly { id: ScheduleKind; label: string }[] = [
  { id: "weekly", label: "On days of the week" },
  { id: "interval", label: "Every few minutes or hours" },
  { id: "monthly", label: "Once a month" },
  { id: "once", label: "Once, at a set time" },
];

export const DAY_LETTERS = ["S", "M", "T", "W", "T", "F", "S"] as const;
export const DAY_NAMES = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"] as const;

function daySuffix(day: number): string {
  if (day >= 11 && day <= 13) return "th";
  const last = day % 10;
  return last === 1 ? "st" : last === 2 ? "nd" : last === 3 ? "rd" : "th";
}

function joinNames(names: readonly string[]): string {
  if (names.length <= 1) return names[0] ?? "";
  return `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
}

/** A schedule in words; "When someone runs it" without one. */
export function scheduleWords(schedule: AutomationSchedule | null | undefined): string {
  if (!schedule) return "When someone runs it";
  switch (schedule.kind) {
    case "interval": {
      const minutes = schedule.minutes;
      if (minutes % 1440 === 0) return minutes === 1440 ? "Every day" : `Every ${minutes / 1440} days`;
      if (minutes % 60 === 0) return minutes === 60 ? "Every hour" : `Every ${minutes / 60} hours`;
      return `Every ${minutes} minutes`;
    }
    case "monthly":
      return `On the ${schedule.day}${daySuffix(schedule.day)} of each month${schedule.day >= 29 ? " (or its last day)" : ""} at ${schedule.time}`;
    case "once":
      return `Once, on ${schedule.at.replace("T", " at ")}`;
    case "weekly": {
      const days = [...new Set(schedule.days)].sort((a, b) => a - b);
      const key = days.join(",");
      if (days.length === 7) return `Every day at ${schedule.time}`;
      if (key === "1,2,3,4,5") return `Every weekday at ${schedule.time}`;
      if (key === "0,6") return `Every weekend day at ${schedule.time}`;
      // Monday first, Sunday last.
      const ordered = [...days.filter((d) => d !== 0), ...days.filter((d) => d === 0)];
      return `Every ${joinNames(ordered.map((d) => DAY_NAMES[d] ?? ""))} at ${schedule.time}`;
    }
  }
}

/** Why an automation needs a look, or null when it doesn't; a manual pause alone needs none. */
export function automationAttention(automation: Automation): string | null {
  if (automation.paused) {
    switch (automation.pausedReason) {
      case "failures":
        return `Paused after ${automation.consecutiveFailures} failed runs in a row`;
      case "budget":
        return "Paused: it used its budget";
      case "room_archived":
        return "Paused: its room is archived";
      case "app_moved":
        return "Paused: the app it reads moved to another conversation";
    }
  }
  if (!automation.agentId) return "Its agent was removed";
  if (automation.budgetUse?.state === "over") return "Over its budget";
  if (automation.lastRun?.status === "failed") return "Its last run failed";
  return null;
}

/** How long a run took: "59s", "1m 0s", "1h 2m"; empty without a length. */
export function formatRunDuration(ms: number | null | undefined): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return "";
  const s = Math.max(1, Math.round(ms / 1000));
  if (s < 60) return `${s}s`;
  if (s < 3600) return `${Math.floor(s / 60)}m ${s % 60}s`;
  return `${Math.floor(s / 3600)}h ${Math.floor((s % 3600) / 60)}m`;
}

/** What a run cost in dollars; empty without a cost. */
export function formatRunCost(dollars: number | null | undefined): string {
  if (dollars === null || dollars === undefined || !Number.isFinite(dollars)) return "";
  if (dollars < 0.01) return "<$0.01";
  return `$${dollars.toFixed(2)}`;
}

/** The system's time zone, else UTC. */
export function deviceTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
}

export function zoneWords(zone: string): string {
  return zone.replace(/_/g, " ");
}

/** Every zone the platform knows, with the current and this computer's, sorted; the device's is marked. */
export function timeZoneOptions(current: string | null | undefined): { value: string; label: string }[] {
  const device = deviceTimeZone();
  const supported = (Intl as { supportedValuesOf?: (key: string) => string[] }).supportedValuesOf;
  let all: string[];
  try {
    all = supported ? supported("timeZone") : [];
  } catch {
    all = [];
  }
  const zones = [...new Set([...(current ? [current] : []), device, ...all, "UTC"])].sort();
  return zones.map((zone) => ({ value: zone, label: zoneWords(zone) + (zone === device ? " · this computer" : "") }));
}

/** A time in a zone: short weekday, short month, day and the interface's clock; this computer's zone if the zone is refused. */
export function formatInZone(time: string | number | Date, zone: string | null | undefined): string {
  const date = time instanceof Date ? time : new Date(time);
  if (Number.isNaN(date.getTime())) return "";
  const options: Intl.DateTimeFormatOptions = { weekday: "short", month: "short", day: "numeric", hour: "numeric", minute: "2-digit" };
  let text: string;
  try {
    text = formatWith(date, zone ? { ...options, timeZone: zone } : options);
  } catch {
    text = formatWith(date, options);
  }
  return text.replace(/[\u202f\u00a0]/g, " ");
}

const pad = (n: number) => String(n).padStart(2, "0");

/** A local date and time as "2026-03-05T09:00". */
export function writeLocalDateTime(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

/** Reads "2026-03-05T09:00" back; missing parts are taken as 2026-01-01 09:00. */
export function readLocalDateTime(text: string | null | undefined): Date {
  const match = /^(\d{4})?-?(\d{1,2})?-?(\d{1,2})?(?:T(\d{1,2})?:?(\d{1,2})?)?/.exec(text ?? "");
  const part = (index: number, fallback: number) => {
    const value = match?.[index];
    return value === undefined ? fallback : Number(value);
  };
  return new Date(part(1, 2026), part(2, 1) - 1, part(3, 1), part(4, 9), part(5, 0));
}

/** The needs-a-look words of the sidebar and header: "1 needs" / "3 need". */
export function needsWord(count: number): string {
  return count === 1 ? "needs" : "need";
}
