import type { Member } from "../api/types";
import { formatClock, formatWith } from "../lib/format";
import { todoNeedsYou } from "./todoModel";
import type { Todo, TodoRecurrence } from "./types";

/*
 * How the viewer's to-dos turn into the sections of the list, and the words
 * for due days, reminders, repeat rules and an agent's progress. Every day
 * boundary is local time.
 */

export interface TodoFilters {
  mine: boolean;
  byMe: boolean;
  agents: boolean;
  priority: "all" | "high" | "normal" | "low";
  labels: string[];
}

export const DEFAULT_TODO_FILTERS: TodoFilters = { mine: false, byMe: false, agents: false, priority: "all", labels: [] };

export function filtersSet(filters: TodoFilters): boolean {
  return filters.mine || filters.byMe || filters.agents || filters.priority !== "all" || filters.labels.length > 0;
}

type SectionKey = "needs" | "suggested" | "overdue" | "today" | "upcoming" | "undated" | "agents" | "done";

export interface TodoSection {
  key: SectionKey;
  title: string;
  todos: Todo[];
  tone?: "warning";
  collapsible: boolean;
}

export interface TodoAgentStatus {
  label: string;
  tone: "warning" | "ok" | "danger" | "agent" | "neutral";
  working: boolean;
}

export const WEEKDAY_SHORT = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"] as const;

const lower = (text: string) => text.toLocaleLowerCase();

export function todoMatchesFilters(todo: Todo, filters: TodoFilters, me: string): boolean {
  if (filters.mine && todo.assigneeId !== me) return false;
  if (filters.byMe && !(todo.ownerId === me && todo.assigneeId)) return false;
  if (filters.agents && !todo.agent) return false;
  if (filters.priority !== "all" && (todo.priority ?? "normal") !== filters.priority) return false;
  if (filters.labels.length > 0) {
    const has = new Set((todo.labels ?? []).map(lower));
    if (!filters.labels.every((label) => has.has(lower(label)))) return false;
  }
  return true;
}

const PRIORITY_ORDER = { high: 0, normal: 1, low: 2 } as const;
const time = (iso: string | null | undefined) => {
  const value = iso ? Date.parse(iso) : NaN;
  return Number.isNaN(value) ? 0 : value;
};

function compareTodosByDue(a: Todo, b: Todo): number {
  return time(a.dueAt) - time(b.dueAt) || PRIORITY_ORDER[a.priority ?? "normal"] - PRIORITY_ORDER[b.priority ?? "normal"];
}

function endOfDay(at: number): number {
  const day = new Date(at);
  day.setHours(23, 59, 59, 999);
  return day.getTime();
}

function sameDay(a: number, b: number): boolean {
  const x = new Date(a);
  const y = new Date(b);
  return x.getFullYear() === y.getFullYear() && x.getMonth() === y.getMonth() && x.getDate() === y.getDate();
}

export function todoOverdue(todo: Todo, now: number): boolean {
  if (!todo.dueAt || todo.status !== "open") return false;
  const due = Date.parse(todo.dueAt);
  if (Number.isNaN(due)) return false;
  return todo.allDay ? now > endOfDay(due) : now > due;
}

export function todoSections(todos: readonly Todo[], me: string, filters: TodoFilters, now: number): TodoSection[] {
  const filtered = todos.filter((t) => todoMatchesFilters(t, filters, me));
  let active = filtered.filter((t) => t.status === "open" && t.suggestion !== "pending");
  const take = (pick: (t: Todo) => boolean): Todo[] => {
    const taken = active.filter(pick);
    active = active.filter((t) => !pick(t));
    return taken;
  };
  const needs = take((t) => todoNeedsYou(t, me));
  const overdue = take((t) => todoOverdue(t, now)).sort(compareTodosByDue);
  const today = take((t) => Boolean(t.dueAt) && sameDay(time(t.dueAt), now)).sort(compareTodosByDue);
  const agents = take((t) => t.agent?.state === "working" || t.agent?.state === "subtasks");
  const upcoming = take((t) => Boolean(t.dueAt) && time(t.dueAt) > endOfDay(now)).sort(compareTodosByDue);
  const undated = take((t) => !t.dueAt).sort(
    (a, b) => (a.position ?? Infinity) - (b.position ?? Infinity) || time(b.createdAt) - time(a.createdAt),
  );
  const suggested = filtered.filter((t) => t.suggestion === "pending");
  const done = filtered
    .filter((t) => t.status === "done")
    .sort((a, b) => (b.completedAt ? time(b.completedAt) : -Infinity) - (a.completedAt ? time(a.completedAt) : -Infinity) || 0);
  const sections: TodoSection[] = [
    { key: "needs", title: "Needs you", todos: needs, tone: "warning", collapsible: false },
    { key: "suggested", title: "Suggested by agents", todos: suggested, collapsible: false },
    { key: "overdue", title: "Overdue", todos: overdue, tone: "warning", collapsible: false },
    { key: "today", title: "Today", todos: today, collapsible: false },
    { key: "upcoming", title: "Upcoming", todos: upcoming, collapsible: false },
    { key: "undated", title: "No date", todos: undated, collapsible: false },
    { key: "agents", title: "With agents", todos: agents, collapsible: false },
    { key: "done", title: "Done", todos: done, collapsible: true },
  ];
  return sections.filter((s) => s.key === "undated" || s.todos.length > 0);
}

const WEEKDAY_LONG = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];

/** Whole local days from `now`'s day to `at`'s day. */
function dayDistance(at: number, now: number): number {
  const a = new Date(at);
  const b = new Date(now);
  const x = Date.UTC(a.getFullYear(), a.getMonth(), a.getDate());
  const y = Date.UTC(b.getFullYear(), b.getMonth(), b.getDate());
  return Math.round((x - y) / 86_400_000);
}

export function formatDueWhen(iso: string | null | undefined, dayOnly: boolean | undefined, now: number = Date.now()): string {
  if (!iso) return "";
  const at = Date.parse(iso);
  if (Number.isNaN(at)) return "";
  const days = dayDistance(at, now);
  const date = new Date(at);
  let word: string;
  if (days === 0) word = "Today";
  else if (days === 1) word = "Tomorrow";
  else if (days === -1) word = "Yesterday";
  else if (days >= 2 && days <= 6) word = WEEKDAY_LONG[date.getDay()]!;
  else word = formatWith(date, { weekday: "short", month: "short", day: "numeric" });
  if (dayOnly) return word;
  return `${word} ${formatClock(date)}`;
}

export function formatRemindPhrase(iso: string, now: number = Date.now()): string {
  const phrase = formatDueWhen(iso, false, now);
  const match = /^(Today|Tomorrow) /.exec(phrase);
  if (match) return match[1]!.toLowerCase() + phrase.slice(match[1]!.length);
  return `on ${phrase}`;
}

export function recurrenceWords(rule: TodoRecurrence | null | undefined): string {
  if (!rule) return "";
  if (rule.freq === "daily") return "Every day";
  if (rule.freq === "monthly") return "Every month";
  const days = [...(rule.weekdays ?? [])].sort((a, b) => a - b);
  if (days.join(",") === "1,2,3,4,5") return "Every weekday";
  return `Every ${days.map((d) => WEEKDAY_SHORT[d]).join(", ")}`;
}

function atLocal(now: number, addDays: number, hour: number): string {
  const day = new Date(now);
  day.setDate(day.getDate() + addDays);
  day.setHours(hour, 0, 0, 0);
  return day.toISOString();
}

export function quickDue(preset: "today" | "tomorrow" | "monday", now: number = Date.now()): { dueAt: string; allDay: false } {
  if (preset === "today") return { dueAt: atLocal(now, 0, 17), allDay: false };
  if (preset === "tomorrow") return { dueAt: atLocal(now, 1, 9), allDay: false };
  const weekday = new Date(now).getDay();
  const ahead = ((1 - weekday + 7) % 7) || 7;
  return { dueAt: atLocal(now, ahead, 9), allDay: false };
}

export function tomorrowAtNine(now: number = Date.now()): string {
  return atLocal(now, 1, 9);
}

/** A status label after an agent's name ("Scout · waiting for Theo Park to approve"): only its first letter is lowered, so names keep their capitals. */
export function statusAfterName(label: string): string {
  return label.charAt(0).toLowerCase() + label.slice(1);
}

export function todoAgentStatus(todo: Todo, memberOf: (id: string | null | undefined) => Member | undefined): TodoAgentStatus | undefined {
  const agent = todo.agent;
  if (!agent) return undefined;
  switch (agent.state) {
    case "blocked":
      return { label: "Blocked", tone: "warning", working: false };
    case "review":
      return { label: "Ready for review", tone: "ok", working: false };
    case "plan":
      return { label: "Plan to approve", tone: "warning", working: false };
    case "failed":
      return { label: "Didn't finish", tone: "danger", working: false };
    case "subtasks": {
      const counts = todo.subtasks;
      return {
        label: counts ? `Sub-tasks · ${counts.done} of ${counts.total}` : "Sub-tasks",
        tone: counts?.blocked ? "warning" : "agent",
        working: true,
      };
    }
    case "working": {
      const run = agent.run;
      if (run?.status === "approval") {
        const owner = memberOf(memberOf(agent.memberId)?.agent?.ownerMemberId);
        return { label: `Waiting for ${owner?.displayName ?? "its owner"} to approve`, tone: "warning", working: false };
      }
      if (run?.status === "queued") {
        if (run.waitReason === "paused") return { label: "Paused", tone: "neutral", working: false };
        if (run.waitReason === "computer_offline") return { label: "Queued · its computer is offline", tone: "neutral", working: false };
        if ((run.position ?? 0) > 0) return { label: `Queued · ${run.position} ahead`, tone: "neutral", working: false };
        return { label: "Queued", tone: "neutral", working: false };
      }
      if (run?.status === "running" && Array.isArray(run.permissions) && run.permissions.length > 0) {
        return { label: "Needs your OK", tone: "warning", working: true };
      }
      return { label: "Working", tone: "agent", working: true };
    }
    default:
      return undefined;
  }
}

export function collectLabels(todos: readonly Todo[]): string[] {
  const seen = new Map<string, string>();
  for (const todo of todos) for (const label of todo.labels ?? []) if (!seen.has(lower(label))) seen.set(lower(label), label);
  return [...seen.values()].sort((a, b) => a.localeCompare(b));
}

const TITLE_LIMIT = 120;

export function titleFromText(plain: string, firstAttachment: string | undefined): string {
  const text = plain.replace(/\s+/g, " ").trim();
  if (!text) return firstAttachment ? `Look at ${firstAttachment}` : "Follow up";
  if (text.length <= TITLE_LIMIT) return text;
  return `${text.slice(0, TITLE_LIMIT - 1).trimEnd()}…`;
}

export { sameDay };
