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
export function timeOfDay(at: Date): string {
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
