import type { Todo, TodoPatch } from "./types";

/*
 * The rules of the to-dos store that don't need React: who a record involves,
 * what needs the viewer, what counts as due, and how a change is laid over a
 * record before the server answers.
 */

export function todoInvolves(todo: Todo, memberId: string): boolean {
  return todo.ownerId === memberId || todo.assigneeId === memberId || (todo.assigneeIds ?? []).includes(memberId);
}

const AGENT_WAITS = new Set(["review", "blocked", "plan", "failed"]);

export function todoNeedsYou(todo: Todo, me: string): boolean {
  if (todo.status !== "open") return false;
  if (todo.stage === "blocked" && todo.blocked?.onMemberId === me) return true;
  const planning = todo.planning?.state;
  if ((planning === "proposed" || planning === "escalated") && todoInvolves(todo, me)) return true;
  const agent = todo.agent;
  if (!agent) return false;
  if (!AGENT_WAITS.has(agent.state) && !todo.plan) return false;
  return agent.handedBy === me || todoInvolves(todo, me);
}

function endOfDay(now: number | Date): number {
  const day = new Date(now);
  day.setHours(23, 59, 59, 999);
  return day.getTime();
}

export function todoDueByToday(todo: Todo, now: number): boolean {
  if (todo.status !== "open" || !todo.dueAt || todo.suggestion === "pending") return false;
  const due = Date.parse(todo.dueAt);
  return !Number.isNaN(due) && due <= endOfDay(now);
}

export function projectVisibilityNote(todo: Pick<Todo, "visibility">): string {
  return todo.visibility === "project" ? " Everyone in its project can see it." : "";
}

/**
 * The record as it shows while its change is on the way: the patch laid over
 * it, except the stage, column and blocker, which only the server moves.
 */
export function applyPatch(todo: Todo, patch: TodoPatch, now: number): Todo {
  const { stage: _stage, statusId: _statusId, blocked: _blocked, ...rest } = patch;
  const next: Todo = { ...todo, ...rest };
  if ("assigneeId" in patch) {
    next.assigneeIds = patch.assigneeId ? [patch.assigneeId] : [];
  }
  if ("assigneeIds" in patch) {
    const ids = patch.assigneeIds ?? [];
    next.assigneeIds = ids;
    next.assigneeId = ids[0] ?? null;
  }
  if (patch.status === "done") next.completedAt = new Date(now).toISOString();
  return next;
}

export const NOTIFY_PREFS_KEY = "quorvane.todoNotify.v1";

export interface NoticeRule {
  pref: "reminders" | "agents" | "assignments" | "comments";
  title: string;
  kind: "needsYou" | "error" | "agent" | "message" | "mention";
}

export const NOTICE_RULES: Readonly<Record<string, NoticeRule>> = {
  reminder: { pref: "reminders", title: "Reminder", kind: "needsYou" },
  due: { pref: "reminders", title: "To-do due", kind: "needsYou" },
  review: { pref: "agents", title: "Ready for review", kind: "needsYou" },
  blocked: { pref: "agents", title: "An agent is blocked", kind: "needsYou" },
  plan: { pref: "agents", title: "A plan to approve", kind: "needsYou" },
  failed: { pref: "agents", title: "A to-do didn't get done", kind: "error" },
  done: { pref: "agents", title: "To-do done", kind: "agent" },
  suggested: { pref: "agents", title: "Suggested to-do", kind: "message" },
  assigned: { pref: "assignments", title: "Assigned to you", kind: "mention" },
  changed: { pref: "assignments", title: "To-do changed", kind: "message" },
  comment: { pref: "comments", title: "New comment", kind: "message" },
};
