import { booleanOrAbsent, isRecord, listOf, numberOrAbsent, textOrAbsent, textsOf } from "../lib/outside";
import { readRun } from "./readRuns";
import { choiceOf, countOf, idOf, readOne, textNullOrAbsent, textOrNull } from "./recordFields";
import type { SplitPlanItem, Todo, TodoPlanning, TodoRecurrence } from "./types";

/*
 * To-dos, project tasks and sub-tasks (one record on the server), with the agent run each may
 * carry (read as runs are), as lists, answers and "todo.updated" events send them: read once where they enter. A
 * to-do without an id or a title is left out; any other field of the wrong type is absent, or
 * its default where views rely on it (status "open", no labels).
 */

type TodoAgent = NonNullable<Todo["agent"]>;
type LinkedTodo = NonNullable<Todo["dependsOn"]>[number];

function readRecurrence(value: unknown): TodoRecurrence | null | undefined {
  if (value === null) return null;
  if (!isRecord(value)) return undefined;
  const freq = choiceOf(value.freq, ["daily", "weekly", "monthly"] as const);
  if (!freq) return undefined;
  const recurrence: TodoRecurrence = { freq };
  if (Array.isArray(value.weekdays)) {
    recurrence.weekdays = value.weekdays.filter((day): day is number => Number.isInteger(day) && (day as number) >= 0 && (day as number) <= 6);
  }
  return recurrence;
}

function readSource(value: unknown): Todo["source"] {
  if (value === null) return null;
  if (!isRecord(value)) return undefined;
  const source: NonNullable<Todo["source"]> = {};
  for (const key of ["messageId", "roomId", "excerpt"] as const) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) source[key] = text;
  }
  for (const key of ["parentId", "authorId"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) source[key] = text;
  }
  const deleted = booleanOrAbsent(value.deleted);
  if (deleted !== undefined) source.deleted = deleted;
  return source;
}

function readTodoAgent(value: unknown): TodoAgent | null | undefined {
  if (value === null) return null;
  if (!isRecord(value)) return undefined;
  const memberId = idOf(value.memberId);
  if (!memberId) return undefined;
  const agent: TodoAgent = { memberId, state: textOrAbsent(value.state) ?? "none" };
  const finish = choiceOf(value.finish, ["review", "close"] as const);
  if (finish) agent.finish = finish;
  const report = choiceOf(value.report, ["thread", "chat"] as const);
  if (report) agent.report = report;
  for (const key of ["handedBy", "reportRoomId", "reportThreadId", "summary", "blocker", "needs"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) agent[key] = text;
  }
  if (value.run === null) agent.run = null;
  else if (value.run !== undefined) agent.run = readRun(value.run);
  return agent;
}

function readPlanItem(value: unknown): SplitPlanItem | null {
  if (!isRecord(value)) return null;
  const title = textOrAbsent(value.title);
  return title === undefined ? null : { title, notes: textOrAbsent(value.notes) ?? "", agentId: textOrNull(value.agentId) };
}

function readSplitPlan(value: unknown): Todo["plan"] {
  if (value === null) return null;
  if (!isRecord(value)) return undefined;
  const plan: NonNullable<Todo["plan"]> = { items: listOf(value.items, readPlanItem, "a planned sub-task") };
  const note = textOrAbsent(value.note);
  if (note !== undefined) plan.note = note;
  return plan;
}

function readPlanningPlan(value: unknown): TodoPlanning["plan"] {
  if (value === null) return null;
  if (!isRecord(value)) return undefined;
  const plan: NonNullable<TodoPlanning["plan"]> = {};
  for (const key of ["approach", "differed", "risks", "questions"] as const) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) plan[key] = text;
  }
  if (Array.isArray(value.steps)) plan.steps = textsOf(value.steps);
  const suggested = textNullOrAbsent(value.suggestedAgentId);
  if (suggested !== undefined) plan.suggestedAgentId = suggested;
  return plan;
}

const PLANNING_CONTEXT = ["thread", "subtasks", "activity", "knowledge", "repository"] as const;

function readStuck(value: unknown): TodoPlanning["stuck"] {
  if (value === null) return null;
  if (!isRecord(value)) return undefined;
  const stuck: NonNullable<TodoPlanning["stuck"]> = {};
  const question = textOrAbsent(value.question);
  if (question !== undefined) stuck.question = question;
  const agreed = textOrAbsent(value.agreed);
  if (agreed !== undefined) stuck.agreed = agreed;
  if (Array.isArray(value.options)) {
    stuck.options = listOf(
      value.options,
      (option) => {
        if (!isRecord(option)) return null;
        const title = textOrAbsent(option.title);
        return title === undefined ? null : { title, means: textOrAbsent(option.means) ?? "", backers: textsOf(option.backers) };
      },
      "a planning option",
    );
  }
  return stuck;
}

function readPlanning(value: unknown): TodoPlanning | null | undefined {
  if (value === null) return null;
  if (!isRecord(value)) return undefined;
  const planning: TodoPlanning = {};
  for (const key of ["id", "state"] as const) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) planning[key] = text;
  }
  for (const key of ["round", "roundsLimit"] as const) {
    const number = numberOrAbsent(value[key]);
    if (number !== undefined) planning[key] = number;
  }
  for (const key of ["agentIds", "agreedBy"] as const) if (Array.isArray(value[key])) planning[key] = textsOf(value[key]);
  for (const key of ["turnAgentId", "deadlineAt", "proposedBy", "endReason", "approvedBy", "chosenAgentId"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) planning[key] = text;
  }
  const plan = readPlanningPlan(value.plan);
  if (plan !== undefined) planning.plan = plan;
  if (isRecord(value.context)) {
    const context: NonNullable<TodoPlanning["context"]> = {};
    for (const key of PLANNING_CONTEXT) {
      const on = booleanOrAbsent(value.context[key]);
      if (on !== undefined) context[key] = on;
    }
    planning.context = context;
  }
  const stuck = readStuck(value.stuck);
  if (stuck !== undefined) planning.stuck = stuck;
  if (Array.isArray(value.steps)) {
    planning.steps = listOf(
      value.steps,
      (step) => (isRecord(step) && typeof step.title === "string" ? { title: step.title, done: step.done === true } : null),
      "a planned step",
    );
  }
  return planning;
}

function readBlocked(value: unknown): Todo["blocked"] {
  if (value === null) return null;
  if (!isRecord(value)) return undefined;
  const blocked: NonNullable<Todo["blocked"]> = {};
  const needs = textOrAbsent(value.needs);
  if (needs !== undefined) blocked.needs = needs;
  for (const key of ["onMemberId", "byMemberId"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) blocked[key] = text;
  }
  const at = textOrAbsent(value.at);
  if (at !== undefined) blocked.at = at;
  return blocked;
}

function readSubtaskCounts(value: unknown): Todo["subtasks"] {
  if (value === null) return null;
  if (!isRecord(value)) return undefined;
  const counts: NonNullable<Todo["subtasks"]> = { done: countOf(value.done), total: countOf(value.total) };
  const blocked = booleanOrAbsent(value.blocked);
  if (blocked !== undefined) counts.blocked = blocked;
  return counts;
}

/** A to-do another links to: it needs an id and a title. */
function readLinked(value: unknown): LinkedTodo | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const title = textOrAbsent(value.title);
  if (!id || title === undefined) return null;
  const linked: LinkedTodo = { id, title, status: choiceOf(value.status, ["open", "done"] as const) ?? "open" };
  const stage = textOrAbsent(value.stage);
  if (stage !== undefined) linked.stage = stage;
  const doerId = textNullOrAbsent(value.doerId);
  if (doerId !== undefined) linked.doerId = doerId;
  const visible = booleanOrAbsent(value.visible);
  if (visible !== undefined) linked.visible = visible;
  return linked;
}

const TODO_TEXTS = ["notes", "stage", "ownerId", "updatedAt", "acceptance"] as const;
const TODO_TEXTS_OR_NULL = [
  "statusId",
  "assigneeId",
  "parentId",
  "projectId",
  "ref",
  "dueAt",
  "startAt",
  "remindAt",
  "suggestedBy",
  "roomId",
  "agentPausedAt",
  "completedAt",
] as const;
const TODO_FLAGS = ["allDay", "autoStart", "unread", "canEdit"] as const;

/** A to-do, task or sub-task, or null without an id or a title. */
export function readTodo(value: unknown): Todo | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const title = textOrAbsent(value.title);
  if (!id || title === undefined) return null;
  const todo: Todo = {
    id,
    title,
    status: choiceOf(value.status, ["open", "done"] as const) ?? "open",
    createdAt: textOrAbsent(value.createdAt) ?? "",
  };
  for (const key of TODO_TEXTS) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) todo[key] = text;
  }
  for (const key of TODO_TEXTS_OR_NULL) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) todo[key] = text;
  }
  for (const key of TODO_FLAGS) {
    const flag = booleanOrAbsent(value[key]);
    if (flag !== undefined) todo[key] = flag;
  }
  if (Array.isArray(value.assigneeIds)) todo.assigneeIds = textsOf(value.assigneeIds);
  if (Array.isArray(value.labels)) todo.labels = textsOf(value.labels);
  const visibility = choiceOf(value.visibility, ["private", "project"] as const);
  if (visibility) todo.visibility = visibility;
  const priority = choiceOf(value.priority, ["high", "normal", "low"] as const);
  if (priority) todo.priority = priority;
  if (value.suggestion === "pending" || value.suggestion === null) todo.suggestion = value.suggestion;
  if (value.position === null) todo.position = null;
  else if (numberOrAbsent(value.position) !== undefined) todo.position = value.position as number;
  const recurrence = readRecurrence(value.recurrence);
  if (recurrence !== undefined) todo.recurrence = recurrence;
  const source = readSource(value.source);
  if (source !== undefined) todo.source = source;
  const agent = readTodoAgent(value.agent);
  if (agent !== undefined) todo.agent = agent;
  const plan = readSplitPlan(value.plan);
  if (plan !== undefined) todo.plan = plan;
  const planning = readPlanning(value.planning);
  if (planning !== undefined) todo.planning = planning;
  const blocked = readBlocked(value.blocked);
  if (blocked !== undefined) todo.blocked = blocked;
  const subtasks = readSubtaskCounts(value.subtasks);
  if (subtasks !== undefined) todo.subtasks = subtasks;
  for (const key of ["dependsOn", "blocking", "related"] as const) {
    if (Array.isArray(value[key])) todo[key] = listOf(value[key], readLinked, "a linked to-do");
  }
  return todo;
}

/** The to-dos of a list that can be read; the others are left out and told once. */
export function readTodos(value: unknown): Todo[] {
  return listOf(value, readTodo, "a to-do");
}

/** A to-do from an event or an answer: told once and null when it can't be read. */
export function readOneTodo(value: unknown): Todo | null {
  return readOne(value, readTodo, "a to-do");
}
