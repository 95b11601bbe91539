import type { Run, SplitPlanItem, Todo } from "../api/types";

export type { Todo, TodoRecurrence } from "../api/types";

/** One line of a to-do's activity. */
export interface TodoEvent {
  id: string;
  kind: string;
  authorId?: string | null;
  forId?: string | null;
  body?: string | null;
  createdAt: string;
}

export interface Evidence {
  id: string;
  authorId?: string | null;
  createdAt: string;
  summary?: string;
  verification?: string;
  limitations?: string;
  decisions?: string;
  openQuestions?: string;
  nextSteps?: string;
  prUrl?: string | null;
  baseCommit?: string | null;
  headCommit?: string | null;
  changedFiles?: string[];
}

export interface Attempt {
  messageId?: string | null;
  number: number;
  agentId?: string | null;
  kind?: string;
  requestedBy?: string | null;
  run?: { status: string } | null;
  delegated?: number;
  createdAt: string;
}

/** A working copy an agent made on its computer. */
export interface Worktree {
  id: string;
  status: "active" | "removed" | string;
  agentId?: string | null;
  computerName?: string | null;
  branch: string;
  baseRef?: string | null;
  baseCommit?: string | null;
  headCommit?: string | null;
  changedFiles?: string[];
  uncommitted?: number;
  overlaps?: { taskId: string; title?: string | null; files: string[] }[];
  note?: string | null;
  canRemove?: boolean;
}

/** The GitHub issue and pull request a to-do is linked to. */
export interface GithubTaskLink {
  repository: string;
  issueNumber?: number | null;
  issueUrl?: string | null;
  prNumber?: number | null;
  prUrl?: string | null;
  prState?: "draft" | "open" | "merged" | "closed" | null;
  reviewState?: "approved" | "changes_requested" | "commented" | null;
  actions?: { status: string; error?: string | null }[];
}

/** What the runs of the work used. */
export interface TaskUsage {
  runs: number;
  delegatedRuns?: number;
  seconds?: number;
  costUsd?: number | null;
  estimatedRuns?: number;
  unpricedRuns?: number;
  hiddenCostRuns?: number;
  byRequester?: { memberId: string }[];
  bySponsor?: { memberId: string; runs: number }[];
}

/** A branch or pull request a task's work made. */
export interface GitLink {
  id: string;
  kind: "branch" | "pull_request" | string;
  state?: string;
  ref: string;
  title?: string;
  url?: string;
  reviewState?: string | null;
  commits?: number;
}

/** One message of the agents' planning exchange. */
export interface PlannerMessage {
  id: string;
  authorId?: string | null;
  body: string;
}

/** What the detail call and every agent action answer. */
export interface TodoDetail {
  todo: Todo;
  subtasks: Todo[];
  events: TodoEvent[];
  runs: Run[];
  evidence: Evidence[];
  attempts: Attempt[];
  worktrees?: Worktree[];
  github?: GithubTaskLink | null;
  usage?: TaskUsage | null;
  git?: GitLink[];
  planExchange?: PlannerMessage[];
}

export interface TodoNotice {
  kind: string;
  actorId?: string | null;
  text: string;
}

export interface TodoNotifyPrefs {
  reminders: boolean;
  agents: boolean;
  assignments: boolean;
  comments: boolean;
}

/** The fields a new to-do may carry. */
export interface CreateTodoBody {
  title: string;
  notes?: string;
  sourceMessageId?: string | null;
  roomId?: string | null;
  dueAt?: string | null;
  allDay?: boolean;
  remindAt?: string | null;
  priority?: "high" | "normal" | "low";
  visibility?: "private" | "project";
  assigneeId?: string | null;
  parentId?: string | null;
  projectId?: string | null;
  stage?: string;
  statusId?: string | null;
  recurrence?: Todo["recurrence"];
  autoStart?: boolean;
  acceptance?: string;
}

/** The fields a change may carry; null clears one. */
export type TodoPatch = Partial<
  Pick<
    Todo,
    | "title"
    | "notes"
    | "status"
    | "dueAt"
    | "allDay"
    | "remindAt"
    | "recurrence"
    | "autoStart"
    | "priority"
    | "labels"
    | "assigneeId"
    | "assigneeIds"
    | "projectId"
    | "visibility"
    | "startAt"
    | "acceptance"
    | "stage"
    | "statusId"
    | "blocked"
  >
>;

export interface HandOffBody {
  agentId: string;
  instructions?: string;
  report: "thread" | "chat";
  finish: "review" | "close";
  start?: "due";
}

export type SplitItems = SplitPlanItem[];
