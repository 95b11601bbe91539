import { todoOverdue } from "./listRules";
import type { ProjectStatus } from "./project";
import type { Todo } from "./types";

/*
 * The rules every task view shares: stages and status columns, what needs the
 * viewer, list sections, day words and ranges, the calendar's month grid and
 * week lanes, project keys and branch names. Nothing here calls the server;
 * every day boundary is local time.
 */

export type Stage = "todo" | "doing" | "blocked" | "review" | "done";
const STAGES: readonly Stage[] = ["todo", "doing", "blocked", "review", "done"];

export const STAGE_WORDS: Readonly<Record<Stage, string>> = {
  todo: "To do",
  doing: "In progress",
  blocked: "Blocked",
  review: "In review",
  done: "Done",
};

type NeedsYouReason = "approve" | "unblock" | "plan" | "review" | "blocked" | "failed";

/** An entry of a task list. */
export interface TaskItem {
  task: Todo;
  projectName?: string | null;
  statusName?: string | null;
  needsYou?: NeedsYouReason | string | null;
  runsOn?: string | null;
  attempts?: number;
  delegated?: boolean | number;
  hasEvidence?: boolean;
}

export interface TaskColumn {
  key: string;
  name: string;
  kind: Stage;
  statusId: string | null;
  builtIn: boolean;
}

export interface TaskFilters {
  mine: boolean;
  byMe: boolean;
  agents: boolean;
  priority: "all" | "high" | "normal" | "low";
}

export const DEFAULT_TASK_FILTERS: TaskFilters = { mine: false, byMe: false, agents: false, priority: "all" };

export type MoveTarget = { stage: Stage } | { statusId: string };

export interface TaskSection {
  key: string;
  title: string;
  items: TaskItem[];
  tone?: "warning" | "danger";
  kind?: Stage;
  collapsible: boolean;
  add?: Partial<Pick<Todo, "dueAt" | "stage" | "statusId">>;
  addLabel?: string;
}

const DAY_MS = 86_400_000;
const isStage = (value: unknown): value is Stage => typeof value === "string" && (STAGES as readonly string[]).includes(value);

export function taskStage(todo: Todo): Stage {
  if (isStage(todo.stage)) return todo.stage;
  if (todo.status === "done") return "done";
  switch (todo.agent?.state) {
    case "review":
      return "review";
    case "blocked":
      return "blocked";
    case "working":
    case "plan":
    case "subtasks":
    case "failed":
      return "doing";
    default:
      return "todo";
  }
}

export function taskColumns(statuses: readonly ProjectStatus[] | null | undefined): TaskColumn[] {
  if (statuses && statuses.length > 0) {
    return [...statuses]
      .sort((a, b) => a.position - b.position)
      .map((s) => ({ key: s.id, name: s.name, kind: isStage(s.kind) ? s.kind : "todo", statusId: s.id, builtIn: Boolean(s.builtIn) }));
  }
  return STAGES.map((stage) => ({ key: stage, name: STAGE_WORDS[stage], kind: stage, statusId: null, builtIn: true }));
}

export function columnOfTask(todo: Todo, columns: readonly TaskColumn[]): TaskColumn | undefined {
  if (todo.statusId) {
    const own = columns.find((c) => c.statusId === todo.statusId);
    if (own) return own;
  }
  const stage = taskStage(todo);
  return columns.find((c) => c.builtIn && c.kind === stage) ?? columns.find((c) => c.kind === stage);
}

export function moveTargetOf(column: TaskColumn): MoveTarget {
  return column.statusId ? { statusId: column.statusId } : { stage: column.kind };
}

const NEEDS_YOU_WORDS: Readonly<Record<NeedsYouReason, string>> = {
  approve: "Approve its run",
  unblock: "Blocked: needs you",
  plan: "Plan to approve",
  review: "Review it",
  blocked: "Blocked: needs you",
  failed: "It failed",
};

export function taskNeedsYou(item: TaskItem): boolean {
  const task = item.task;
  if (!item.needsYou || task.status !== "open" || task.suggestion === "pending") return false;
  return item.needsYou !== "blocked" || task.agent?.state === "blocked";
}

export function needsYouWords(item: TaskItem): string {
  const reason = item.needsYou;
  if (!reason) return "";
  if (reason === "plan" && item.task.planning?.state === "escalated") return "Decide: no agreement";
  return NEEDS_YOU_WORDS[reason as NeedsYouReason] ?? "";
}

export function countNeedsYou(items: readonly TaskItem[]): number {
  return items.filter(taskNeedsYou).length;
}

export function projectOfScope(scope: string): string | undefined {
  return scope.startsWith("project:") ? scope.slice("project:".length) || undefined : undefined;
}

export function assigneesOf(todo: Todo): string[] {
  if (todo.assigneeIds) return todo.assigneeIds;
  return todo.assigneeId ? [todo.assigneeId] : [];
}

function taskMatchesFilters(todo: Todo, filters: TaskFilters, me: string): boolean {
  const people = assigneesOf(todo);
  if (filters.mine && !people.includes(me)) return false;
  if (filters.byMe && !(todo.ownerId === me && people.some((id) => id !== me))) return false;
  if (filters.agents && !todo.agent && !todo.planning) return false;
  if (filters.priority !== "all" && (todo.priority ?? "normal") !== filters.priority) return false;
  return true;
}

function movingWithoutYou(todo: Todo, me: string): boolean {
  const state = todo.agent?.state;
  if (state === "working" || state === "subtasks" || todo.planning?.state === "planning") return true;
  const people = assigneesOf(todo);
  return todo.ownerId === me && people.length > 0 && !people.includes(me);
}

export function topLevelItems(items: readonly TaskItem[]): TaskItem[] {
  const ids = new Set(items.map((i) => i.task.id));
  return items.filter((i) => !i.task.parentId || !ids.has(i.task.parentId));
}

const time = (iso: string | null | undefined): number => {
  const t = iso ? Date.parse(iso) : NaN;
  return Number.isNaN(t) ? NaN : t;
};
const PRIORITY_ORDER: Record<string, number> = { high: 0, normal: 1, low: 2 };

function compareItemsByDue(a: TaskItem, b: TaskItem): number {
  const x = time(a.task.dueAt);
  const y = time(b.task.dueAt);
  if (!Number.isNaN(x) || !Number.isNaN(y)) {
    if (Number.isNaN(x)) return 1;
    if (Number.isNaN(y)) return -1;
    if (x !== y) return x - y;
  }
  const p = (PRIORITY_ORDER[a.task.priority ?? "normal"] ?? 1) - (PRIORITY_ORDER[b.task.priority ?? "normal"] ?? 1);
  if (p) return p;
  return (time(b.task.createdAt) || 0) - (time(a.task.createdAt) || 0);
}

function compareItemsByDone(a: TaskItem, b: TaskItem): number {
  const x = time(a.task.completedAt);
  const y = time(b.task.completedAt);
  if (Number.isNaN(x) && Number.isNaN(y)) return 0;
  if (Number.isNaN(x)) return 1;
  if (Number.isNaN(y)) return -1;
  return y - x;
}

export const taskOverdue = (todo: Todo, now: number): boolean => todoOverdue(todo, now);

/** A date's day number: its local midnight in days, whole across daylight-saving changes. */
export function dayNumber(at: number | Date | string): number {
  const d = new Date(at);
  d.setHours(0, 0, 0, 0);
  return Math.round(d.getTime() / DAY_MS);
}

function sameDay(a: number | Date | string, b: number | Date | string): boolean {
  return dayNumber(a) === dayNumber(b);
}

function atTime(now: number, dayOffset: number, hour: number, minute = 0): string {
  const d = new Date(now);
  d.setDate(d.getDate() + dayOffset);
  d.setHours(hour, minute, 0, 0);
  return d.toISOString();
}

export function taskSections(items: readonly TaskItem[], me: string, filters: TaskFilters, now: number): TaskSection[] {
  const kept = topLevelItems(items).filter((i) => taskMatchesFilters(i.task, filters, me));
  const needs = kept.filter(taskNeedsYou);
  const rest = kept.filter((i) => !taskNeedsYou(i));
  const open = (i: TaskItem) => i.task.status === "open" && i.task.suggestion !== "pending";
  const suggested = rest.filter((i) => i.task.suggestion === "pending");
  const blocked = rest.filter((i) => open(i) && taskStage(i.task) === "blocked");
  const moving = rest.filter((i) => open(i) && taskStage(i.task) !== "blocked" && movingWithoutYou(i.task, me));
  const remaining = rest.filter((i) => open(i) && taskStage(i.task) !== "blocked" && !movingWithoutYou(i.task, me));
  const today = dayNumber(now);
  const overdue = remaining.filter((i) => taskOverdue(i.task, now)).sort(compareItemsByDue);
  const dueToday = remaining.filter((i) => i.task.dueAt && !taskOverdue(i.task, now) && dayNumber(i.task.dueAt) === today).sort(compareItemsByDue);
  const upcoming = remaining.filter((i) => i.task.dueAt && !taskOverdue(i.task, now) && dayNumber(i.task.dueAt) > today).sort(compareItemsByDue);
  const undated = remaining
    .filter((i) => !i.task.dueAt)
    .sort((a, b) => (a.task.position ?? Infinity) - (b.task.position ?? Infinity) || (time(b.task.createdAt) || 0) - (time(a.task.createdAt) || 0));
  const done = rest.filter((i) => i.task.status === "done").sort(compareItemsByDone);
  const sections: TaskSection[] = [
    { key: "needs", title: "Needs you", items: needs, tone: "warning", collapsible: false },
    { key: "suggested", title: "Suggested by agents", items: suggested, collapsible: false },
    { key: "blocked", title: "Blocked", items: blocked, kind: "blocked", collapsible: false },
    { key: "overdue", title: "Overdue", items: overdue, tone: "danger", collapsible: false },
    { key: "today", title: "Today", items: dueToday, collapsible: false, add: { dueAt: atTime(now, 0, 17) }, addLabel: "Add a task for today" },
    { key: "upcoming", title: "Upcoming", items: upcoming, collapsible: false },
    { key: "undated", title: "No date", items: undated, collapsible: false, add: {}, addLabel: "Add a task" },
    { key: "moving", title: "Moving without you", items: moving.sort(compareItemsByDue), collapsible: false },
    { key: "done", title: "Done", items: done, kind: "done", collapsible: true },
  ];
  return sections.filter((s) => s.items.length > 0 || s.key === "today" || s.key === "undated");
}

export function columnSections(items: readonly TaskItem[], columns: readonly TaskColumn[]): TaskSection[] {
  const kept = topLevelItems(items).filter((i) => i.task.suggestion !== "pending");
  const open = kept.filter((i) => i.task.status === "open");
  const needs = open.filter(taskNeedsYou);
  const others = open.filter((i) => !taskNeedsYou(i));
  const sections: TaskSection[] = [];
  if (needs.length) sections.push({ key: "needs", title: "Needs you", items: needs, tone: "warning", collapsible: false });
  const firstTodo = columns.find((c) => c.kind === "todo");
  for (const kind of ["blocked", "review", "doing", "todo"] as const) {
    for (const column of columns.filter((c) => c.kind === kind)) {
      const inIt = others.filter((i) => columnOfTask(i.task, columns)?.key === column.key).sort(compareItemsByDue);
      let addLabel: string | undefined;
      if (column === firstTodo) addLabel = "Add a task";
      else if (kind === "doing" && inIt.length) addLabel = `Add to ${column.name}`;
      if (!inIt.length && !addLabel) continue;
      const add = addLabel ? (moveTargetOf(column) as TaskSection["add"]) : undefined;
      sections.push({ key: column.key, title: column.name, items: inIt, kind, collapsible: false, ...(add ? { add, addLabel } : {}) });
    }
  }
  const done = kept.filter((i) => i.task.status === "done").sort(compareItemsByDone);
  if (done.length) sections.push({ key: "done", title: "Done", items: done, kind: "done", collapsible: true });
  return sections;
}

export function roomTasks(items: readonly TaskItem[], roomId: string): { open: TaskItem[]; done: TaskItem[] } {
  const here = items.filter((i) => (i.task.roomId ?? i.task.source?.roomId) === roomId);
  return { open: here.filter((i) => i.task.status !== "done"), done: here.filter((i) => i.task.status === "done") };
}

// Making a date format is slow and a long list asks for thousands: one of each is kept.
const formats = new Map<string, Intl.DateTimeFormat>();
function format(locale: string | undefined, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${locale ?? ""}|${JSON.stringify(options)}`;
  let found = formats.get(key);
  if (!found) {
    found = new Intl.DateTimeFormat(locale, options);
    formats.set(key, found);
  }
  return found;
}

export function dayWord(date: number | Date | string, now: number, locale?: string): string {
  const diff = dayNumber(date) - dayNumber(now);
  if (diff === 0) return "Today";
  if (diff === 1) return "Tomorrow";
  if (diff === -1) return "Yesterday";
  const d = new Date(date);
  if (diff >= 2 && diff <= 6) return format(locale, { weekday: "short" }).format(d);
  return format(locale, { day: "numeric", month: "short" }).format(d);
}

export function taskWhen(todo: Todo, now: number, locale?: string): string {
  const start = todo.startAt ? time(todo.startAt) : NaN;
  const due = todo.dueAt ? time(todo.dueAt) : NaN;
  if (!Number.isNaN(start) && !Number.isNaN(due)) {
    return sameDay(start, due) ? dayWord(due, now, locale) : `${dayWord(start, now, locale)} → ${dayWord(due, now, locale)}`;
  }
  if (!Number.isNaN(due)) {
    const word = dayWord(due, now, locale);
    if (todo.allDay) return word;
    return `${word} ${format(locale, { hour: "numeric", minute: "2-digit" }).format(new Date(due))}`;
  }
  if (!Number.isNaN(start)) return `Starts ${dayWord(start, now, locale)}`;
  return "";
}

export function taskSpanDays(todo: Todo): number | undefined {
  if (!todo.startAt || !todo.dueAt) return undefined;
  return Math.max(1, dayNumber(todo.dueAt) - dayNumber(todo.startAt) + 1);
}

export function allDayOn(day: Date): { dueAt: string; allDay: true } {
  const d = new Date(day);
  d.setHours(23, 59, 0, 0);
  return { dueAt: d.toISOString(), allDay: true };
}

/** The weeks of a month, Monday first, with the neighbouring months' days that fill them. */
export function monthGrid(year: number, month: number): Date[][] {
  const first = new Date(year, month, 1);
  const offset = (first.getDay() + 6) % 7;
  const days = new Date(year, month + 1, 0).getDate();
  const weeks = Math.ceil((offset + days) / 7);
  const out: Date[][] = [];
  for (let w = 0; w < weeks; w++) {
    const week: Date[] = [];
    for (let d = 0; d < 7; d++) week.push(new Date(year, month, 1 - offset + w * 7 + d));
    out.push(week);
  }
  return out;
}

export function taskDays(todo: Todo): { from: number; to: number } | undefined {
  const start = todo.startAt ? dayNumber(todo.startAt) : undefined;
  const due = todo.dueAt ? dayNumber(todo.dueAt) : undefined;
  const from = start ?? due;
  if (from === undefined) return undefined;
  return { from, to: due === undefined ? from : Math.max(from, due) };
}

export interface WeekLane {
  item: TaskItem;
  column: number;
  span: number;
  lane: number;
  before: boolean;
  after: boolean;
}

/** Lays one week's bars in lanes so that none overlap. `week` is its first day (any time of that day). */
export function weekLanes(items: readonly TaskItem[], week: Date | number): WeekLane[] {
  const first = dayNumber(week);
  const last = first + 6;
  const placed = items
    .map((item) => ({ item, days: taskDays(item.task) }))
    .filter((e): e is { item: TaskItem; days: { from: number; to: number } } => Boolean(e.days && e.days.to >= first && e.days.from <= last))
    .sort((a, b) => a.days.from - b.days.from || b.days.to - b.days.from - (a.days.to - a.days.from) || a.item.task.title.localeCompare(b.item.task.title));
  const lanesEnd: number[] = [];
  return placed.map(({ item, days }) => {
    const from = Math.max(first, days.from);
    const to = Math.min(last, days.to);
    let lane = lanesEnd.findIndex((end) => end < from);
    if (lane < 0) {
      lane = lanesEnd.length;
      lanesEnd.push(to);
    } else lanesEnd[lane] = to;
    return { item, column: from - first, span: Math.max(1, to - from + 1), lane, before: days.from < first, after: days.to > last };
  });
}

export function suggestProjectKey(name: string): string {
  const words = name
    .toUpperCase()
    .replace(/[^A-Z ]/g, "")
    .split(" ")
    .filter(Boolean);
  let key = words.length >= 2 ? words.map((w) => w[0]).join("").slice(0, 5) : words.length === 1 ? words[0]!.slice(0, 3) : "PRJ";
  while (key.length < 2) key += "X";
  return key;
}

export function cleanProjectKey(text: string): string {
  return text.toUpperCase().replace(/[^A-Z0-9]/g, "").slice(0, 5);
}

export function validProjectKey(text: string): boolean {
  return /^[A-Z][A-Z0-9]{1,4}$/.test(text);
}

export function branchName(ref: string, title: string): string {
  const words = title
    .normalize("NFKD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, " ")
    .trim()
    .split(" ")
    .filter(Boolean)
    .slice(0, 6);
  return [ref.toLowerCase(), ...words].join("-").slice(0, 80).replace(/-+$/, "");
}
