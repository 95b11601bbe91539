/* A stand-in's rules for when and where it replies, and their words. */

export type StandInMode = "away" | "always" | "unanswered";
export type StandInPlace = "room_mentions" | "dms" | "group_dms" | "threads";

export interface StandInPlan {
  mode: StandInMode;
  waitMinutes: number;
  places: StandInPlace[];
  instructions: string;
  awayNote: string;
}

export const DEFAULT_STAND_IN_PLAN: StandInPlan = { mode: "away", waitMinutes: 30, places: ["room_mentions", "dms", "group_dms", "threads"], instructions: "", awayNote: "" };

export const STAND_IN_PLACES: readonly { id: StandInPlace; label: string; detail: string }[] = [
  { id: "room_mentions", label: "Mentions in rooms", detail: "When someone @mentions you in a room or its threads." },
  { id: "dms", label: "Direct messages to you", detail: "One-to-one messages people send you." },
  { id: "group_dms", label: "Group DMs", detail: "When someone mentions you in a group conversation." },
  { id: "threads", label: "Threads you're in", detail: "Replies in threads you started or wrote in, even without a mention." },
];

/** "While you're away, everywhere you're mentioned or messaged". */
export function planSummary(plan: Pick<StandInPlan, "mode" | "waitMinutes" | "places">): string {
  const when = plan.mode === "always" ? "The whole time" : plan.mode === "unanswered" ? `If you haven't answered in ${plan.waitMinutes} min` : "While you're away";
  const all = STAND_IN_PLACES.every((p) => plan.places.includes(p.id));
  const where = all
    ? "everywhere you're mentioned or messaged"
    : STAND_IN_PLACES.filter((p) => plan.places.includes(p.id))
        .map((p) => p.label.toLowerCase())
        .join(", ");
  return `${when}, ${where}`;
}

/** "3:05 PM". */
function timeOfDay(at: Date): string {
  const hours = at.getHours();
  return `${hours % 12 || 12}:${String(at.getMinutes()).padStart(2, "0")} ${hours < 12 ? "AM" : "PM"}`;
}

function dayOffset(at: Date, now: Date): number {
  const start = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  return Math.round((start(at) - start(now)) / 86_400_000);
}

/** "Today, 3:05 PM", "Tomorrow, …", "Yesterday, …", else "Tue, Nov 3, 3:05 PM". */
export function dayAndTime(at: Date, now: Date = new Date()): string {
  const offset = dayOffset(at, now);
  const day =
    offset === 0 ? "Today" : offset === 1 ? "Tomorrow" : offset === -1 ? "Yesterday" : at.toLocaleDateString("en-US", { weekday: "short", month: "short", day: "numeric" });
  return `${day}, ${timeOfDay(at)}`;
}

/** A stretch of time: the end's clock time only when it ends the same day. */
export function periodSpan(start: Date, end: Date, now: Date = new Date()): string {
  return dayOffset(start, end) === 0 ? `${dayAndTime(start, now)} – ${timeOfDay(end)}` : `${dayAndTime(start, now)} – ${dayAndTime(end, now)}`;
}

export const STAND_IN_MODES: readonly { id: StandInMode; label: string; detail: string }[] = [
  { id: "away", label: "While my status says I'm away", detail: "Away, Out of office, Do not disturb, on leave or sick. It stops as soon as you clear your status." },
  { id: "always", label: "The whole time", detail: "Every mention or message from the start to the end, even if you're around." },
  { id: "unanswered", label: "When I haven't answered", detail: "Only if you haven't replied, reacted or read it after the wait you pick." },
];

const STAND_IN_WAITS: readonly { minutes: number; label: string }[] = [
  { minutes: 10, label: "10 minutes" },
  { minutes: 30, label: "30 minutes" },
  { minutes: 60, label: "1 hour" },
  { minutes: 120, label: "2 hours" },
  { minutes: 240, label: "4 hours" },
];

/** The waits offered: the list, plus a saved wait that isn't in it. */
export function waitChoices(saved: number): { minutes: number; label: string }[] {
  return STAND_IN_WAITS.some((w) => w.minutes === saved) ? [...STAND_IN_WAITS] : [...STAND_IN_WAITS, { minutes: saved, label: `${saved} minutes` }].sort((a, b) => a.minutes - b.minutes);
}

export const STAND_IN_FIXED: readonly { label: string; value: string }[] = [
  { label: "Seen by", value: "Only you. Nobody else can mention it, message it, or see it in a list" },
  { label: "Replies", value: "Under your name with a \u201cStand-in for you\u201d tag, never as you typing. Never to agents, once per message, at most 3 times in 30 minutes per conversation" },
  { label: "Knows", value: "The conversation it replies in, your status, your instructions for that time, and its own earlier replies there. Nothing from your other conversations" },
  { label: "Tools", value: "None: it can't read files, run commands, use the web or reach any MCP server. Claude Code, with nothing from your computer's setup" },
  { label: "Checked", value: "Every reply before it's posted: secrets and diffs are held back. You see everything it did" },
];

export interface StandInPeriod extends StandInPlan {
  id: string;
  startsAt: string;
  endsAt: string;
  endedAt?: string | null;
  active?: boolean;
  replies?: number;
}

export interface StandInRecord {
  agentId: string;
  enabled: boolean;
  defaults: StandInPlan;
  periods: StandInPeriod[];
  gatewayReady?: boolean;
  waiting?: number;
  computersOnline?: number;
  alwaysOn?: { enabled: boolean; computer?: { name: string; online: boolean } | null } | null;
}

/** Times not ended whose end is ahead ("Now and coming up"), and the rest ("Past"). */
export function splitPeriods(periods: readonly StandInPeriod[], now: Date = new Date()): { coming: StandInPeriod[]; past: StandInPeriod[] } {
  const coming = periods.filter((p) => !p.endedAt && Date.parse(p.endsAt) > now.getTime());
  return { coming, past: periods.filter((p) => !coming.includes(p)).reverse() };
}

/** The computer note above the times, first match; null when none applies. */
export function standInComputerNote(record: Pick<StandInRecord, "gatewayReady" | "waiting" | "computersOnline">, computer: string): string | null {
  if (record.gatewayReady === false) return `${computer}'s gateway is too old to run stand-ins. Update it: until then it only posts your away note.`;
  const waiting = record.waiting ?? 0;
  if (waiting > 0) return `${waiting === 1 ? "A reply is" : `${waiting} replies are`} waiting for one of your computers. Your away note went up; turn a computer on and it replies.`;
  if (record.computersOnline === 0) return "None of your computers is on right now. It posts your away note at once, and replies when one is back.";
  return null;
}

/** Tomorrow at 09:00, where a new time ends unless changed. */
export function tomorrowNine(now: Date = new Date()): Date {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, 9, 0);
}
