import { booleanOrAbsent, isRecord, listOf, numberOrAbsent, textOrAbsent, textsOf } from "../lib/outside";
import { answerOf, choiceOf, countOf, idOf, numberOrNull, readOne, textNullOrAbsent, textOrNull } from "../api/recordFields";
import { readRun } from "../api/readRuns";
import { readTodo, readTodos } from "../api/readTodos";
import type { Todo } from "../api/types";
import type { TaskItem } from "./taskModel";
import type { Attempt, Evidence, GitLink, GithubTaskLink, PlannerMessage, TaskUsage, TodoDetail, TodoEvent, TodoNotice, Worktree } from "./types";

/*
 * What the to-do and task calls answer beyond the to-do itself (task list entries, a to-do's
 * detail with its activity, evidence, attempts, working copies, links and usage) and the notice
 * a "todo.updated" event carries: read once where they enter. A line that can't be read is left
 * out; a field of the wrong type is absent.
 */

function readTaskItem(value: unknown): TaskItem | null {
  if (!isRecord(value)) return null;
  const task = readTodo(value.task);
  if (!task) return null;
  const item: TaskItem = { task };
  for (const key of ["projectName", "statusName", "needsYou", "runsOn"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) item[key] = text;
  }
  const attempts = numberOrAbsent(value.attempts);
  if (attempts !== undefined) item.attempts = attempts;
  if (typeof value.delegated === "boolean" || numberOrAbsent(value.delegated) !== undefined) item.delegated = value.delegated as boolean | number;
  const hasEvidence = booleanOrAbsent(value.hasEvidence);
  if (hasEvidence !== undefined) item.hasEvidence = hasEvidence;
  return item;
}

/** The entries of a task list that can be read; the others are left out and told once. */
export function readTaskItems(value: unknown): TaskItem[] {
  return listOf(value, readTaskItem, "a task");
}

function readTodoEvent(value: unknown): TodoEvent | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  if (!id) return null;
  const event: TodoEvent = { id, kind: textOrAbsent(value.kind) ?? "", createdAt: textOrAbsent(value.createdAt) ?? "" };
  for (const key of ["authorId", "forId", "body"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) event[key] = text;
  }
  return event;
}

const EVIDENCE_TEXTS = ["summary", "verification", "limitations", "decisions", "openQuestions", "nextSteps"] as const;

function readEvidence(value: unknown): Evidence | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  if (!id) return null;
  const evidence: Evidence = { id, createdAt: textOrAbsent(value.createdAt) ?? "" };
  for (const key of EVIDENCE_TEXTS) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) evidence[key] = text;
  }
  for (const key of ["authorId", "prUrl", "baseCommit", "headCommit"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) evidence[key] = text;
  }
  if (Array.isArray(value.changedFiles)) evidence.changedFiles = textsOf(value.changedFiles);
  return evidence;
}

function readAttempt(value: unknown): Attempt | null {
  if (!isRecord(value)) return null;
  const number = numberOrAbsent(value.number);
  if (number === undefined) return null;
  const attempt: Attempt = { number, createdAt: textOrAbsent(value.createdAt) ?? "" };
  for (const key of ["messageId", "agentId", "requestedBy"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) attempt[key] = text;
  }
  const kind = textOrAbsent(value.kind);
  if (kind !== undefined) attempt.kind = kind;
  if (value.run === null) attempt.run = null;
  else if (isRecord(value.run) && typeof value.run.status === "string") attempt.run = { status: value.run.status };
  const delegated = numberOrAbsent(value.delegated);
  if (delegated !== undefined) attempt.delegated = delegated;
  return attempt;
}

function readOverlap(value: unknown): NonNullable<Worktree["overlaps"]>[number] | null {
  if (!isRecord(value)) return null;
  const taskId = idOf(value.taskId);
  return taskId ? { taskId, title: textOrNull(value.title), files: textsOf(value.files) } : null;
}

function readWorktree(value: unknown): Worktree | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const branch = textOrAbsent(value.branch);
  if (!id || branch === undefined) return null;
  const worktree: Worktree = { id, branch, status: textOrAbsent(value.status) ?? "active" };
  for (const key of ["agentId", "computerName", "baseRef", "baseCommit", "headCommit", "note"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) worktree[key] = text;
  }
  if (Array.isArray(value.changedFiles)) worktree.changedFiles = textsOf(value.changedFiles);
  const uncommitted = numberOrAbsent(value.uncommitted);
  if (uncommitted !== undefined) worktree.uncommitted = uncommitted;
  if (Array.isArray(value.overlaps)) worktree.overlaps = listOf(value.overlaps, readOverlap, "a working copy's overlap");
  const canRemove = booleanOrAbsent(value.canRemove);
  if (canRemove !== undefined) worktree.canRemove = canRemove;
  return worktree;
}

function readGithubLink(value: unknown): GithubTaskLink | null | undefined {
  if (value === null) return null;
  if (!isRecord(value)) return undefined;
  const repository = textOrAbsent(value.repository);
  if (repository === undefined) return undefined;
  const link: GithubTaskLink = { repository };
  for (const key of ["issueNumber", "prNumber"] as const) {
    if (value[key] === null || numberOrAbsent(value[key]) !== undefined) link[key] = numberOrNull(value[key]);
  }
  for (const key of ["issueUrl", "prUrl"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) link[key] = text;
  }
  if (value.prState === null) link.prState = null;
  else {
    const prState = choiceOf(value.prState, ["draft", "open", "merged", "closed"] as const);
    if (prState) link.prState = prState;
  }
  if (value.reviewState === null) link.reviewState = null;
  else {
    const reviewState = choiceOf(value.reviewState, ["approved", "changes_requested", "commented"] as const);
    if (reviewState) link.reviewState = reviewState;
  }
  if (Array.isArray(value.actions)) {
    link.actions = listOf(
      value.actions,
      (action) => (isRecord(action) && typeof action.status === "string" ? { status: action.status, error: textOrNull(action.error) } : null),
      "a GitHub action",
    );
  }
  return link;
}

function readUsage(value: unknown): TaskUsage | null | undefined {
  if (value === null) return null;
  if (!isRecord(value)) return undefined;
  const usage: TaskUsage = { runs: countOf(value.runs) };
  for (const key of ["delegatedRuns", "seconds", "estimatedRuns", "unpricedRuns", "hiddenCostRuns"] as const) {
    const number = numberOrAbsent(value[key]);
    if (number !== undefined) usage[key] = number;
  }
  if (value.costUsd === null || numberOrAbsent(value.costUsd) !== undefined) usage.costUsd = numberOrNull(value.costUsd);
  if (Array.isArray(value.byRequester)) {
    usage.byRequester = listOf(value.byRequester, (entry) => (isRecord(entry) && idOf(entry.memberId) ? { memberId: entry.memberId as string } : null), "a requester");
  }
  if (Array.isArray(value.bySponsor)) {
    usage.bySponsor = listOf(
      value.bySponsor,
      (entry) => (isRecord(entry) && idOf(entry.memberId) ? { memberId: entry.memberId as string, runs: countOf(entry.runs) } : null),
      "a sponsor",
    );
  }
  return usage;
}

function readGitLink(value: unknown): GitLink | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const ref = textOrAbsent(value.ref);
  if (!id || ref === undefined) return null;
  const link: GitLink = { id, ref, kind: textOrAbsent(value.kind) ?? "branch" };
  for (const key of ["state", "title", "url"] as const) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) link[key] = text;
  }
  const reviewState = textNullOrAbsent(value.reviewState);
  if (reviewState !== undefined) link.reviewState = reviewState;
  const commits = numberOrAbsent(value.commits);
  if (commits !== undefined) link.commits = commits;
  return link;
}

function readPlannerMessage(value: unknown): PlannerMessage | null {
  if (!isRecord(value)) return null;
  const body = textOrAbsent(value.body);
  if (body === undefined) return null;
  const message: PlannerMessage = { id: textOrAbsent(value.id) ?? "", body };
  const authorId = textNullOrAbsent(value.authorId);
  if (authorId !== undefined) message.authorId = authorId;
  return message;
}

function readDetail(value: unknown): TodoDetail | null {
  if (!isRecord(value)) return null;
  const todo = readTodo(value.todo);
  if (!todo) return null;
  const detail: TodoDetail = {
    todo,
    subtasks: readTodos(value.subtasks),
    events: listOf(value.events, readTodoEvent, "a to-do's activity line"),
    runs: listOf(value.runs, readRun, "an agent run"),
    evidence: listOf(value.evidence, readEvidence, "a piece of evidence"),
    attempts: listOf(value.attempts, readAttempt, "an attempt"),
  };
  if (Array.isArray(value.worktrees)) detail.worktrees = listOf(value.worktrees, readWorktree, "a working copy");
  const github = readGithubLink(value.github);
  if (github !== undefined) detail.github = github;
  const usage = readUsage(value.usage);
  if (usage !== undefined) detail.usage = usage;
  if (Array.isArray(value.git)) detail.git = listOf(value.git, readGitLink, "a branch or pull request");
  if (Array.isArray(value.planExchange)) detail.planExchange = listOf(value.planExchange, readPlannerMessage, "a planning message");
  return detail;
}

/** A to-do's detail; a call whose answer can't be read fails with a sentence saying so. */
export function todoDetailAnswer(value: unknown): TodoDetail {
  return answerOf(value, readDetail, "a to-do's detail");
}

/** The to-do a call answers with; a call whose answer can't be read fails with a sentence saying so. */
export function todoAnswer(value: unknown): Todo {
  return answerOf(value, readTodo, "a to-do");
}

function readNotice(value: unknown): TodoNotice | null {
  if (!isRecord(value)) return null;
  const kind = idOf(value.kind);
  if (!kind) return null;
  const notice: TodoNotice = { kind, text: textOrAbsent(value.text) ?? "" };
  const actorId = textNullOrAbsent(value.actorId);
  if (actorId !== undefined) notice.actorId = actorId;
  return notice;
}

const readEvents = new WeakMap<object, { todo: Todo; notice: TodoNotice | null } | null>();

/**
 * The to-do and notice of a "todo.updated" event, or null when it carries no to-do that can be
 * read. Read once per event, however many lists follow it.
 */
export function todoOfEvent(event: object & { todo?: unknown; notice?: unknown }): { todo: Todo; notice: TodoNotice | null } | null {
  if (readEvents.has(event)) return readEvents.get(event)!;
  const todo = readOne(event.todo, readTodo, "a to-do");
  const read = todo ? { todo, notice: readNotice(event.notice) } : null;
  readEvents.set(event, read);
  return read;
}
