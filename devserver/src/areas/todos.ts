import type { Ctx, DevServer, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { postMessage, publishConversation } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, MemberRecord, RunRecord } from "../types.ts";
import { chatConversations } from "./agentChats.ts";
import { notFound } from "./util.ts";

/*
 * To-dos: personal to-dos (no project) with due days, reminders, repeat rules,
 * labels, dependencies, comments, and the hand-off to an agent. Who may see a
 * record (its owner, whoever does it, the agent on it) is checked on every call;
 * only its owner and those doing it may change it.
 */

const MAX_TITLE = 500;
const MAX_NOTES = 20_000;
const MAX_COMMENT = 8000;
const MAX_LABEL = 32;
const MAX_LABELS = 20;
const MINUTE = 60_000;

type Freq = "daily" | "weekly" | "monthly";

export interface Recurrence {
  freq: Freq;
  weekdays?: number[];
}

interface AgentWork {
  memberId: string;
  state: string;
  handedBy: string;
  finish: "review" | "close";
  report: "thread" | "chat";
  reportRoomId: string | null;
  reportThreadId: string | null;
  summary: string | null;
  blocker: string | null;
  needs: string | null;
  runId: string | null;
}

export interface TodoRecord {
  id: string;
  workspaceId: string;
  title: string;
  notes: string;
  status: "open" | "done";
  ownerId: string;
  assigneeId: string | null;
  parentId: string | null;
  visibility: "private" | "project";
  priority: "high" | "normal" | "low";
  dueAt: string | null;
  allDay: boolean;
  recurrence: Recurrence | null;
  autoStart: boolean;
  remindAt: string | null;
  labels: string[];
  suggestion: "pending" | null;
  suggestedBy: string | null;
  source: { messageId: string; roomId: string; parentId: string | null; authorId: string | null; excerpt: string } | null;
  roomId: string | null;
  agent: AgentWork | null;
  agentPausedAt: string | null;
  plan: { items: { title: string; notes: string; agentId: string | null }[]; note: string } | null;
  dependsOn: string[];
  related: string[];
  position: number | null;
  seenAt: Record<string, string>;
  completedAt: string | null;
  createdAt: string;
  updatedAt: string;
  events: TodoEventRecord[];
  evidence: Record<string, unknown>[];
  attempts: Record<string, unknown>[];
  // Project work (tasks.ts): absent on a plain to-do.
  projectId?: string | null;
  stage?: string | null;
  statusId?: string | null;
  assigneeIds?: string[];
  startAt?: string | null;
  ref?: string | null;
  acceptance?: string;
  blocked?: BlockedRecord | null;
  planning?: Record<string, unknown> | null;
  planExchange?: { id: string; authorId: string; body: string }[];
  git?: Record<string, unknown>[];
}

interface BlockedRecord {
  needs: string;
  onMemberId: string | null;
  byMemberId: string | null;
  at: string;
  /** The column it was in before, where unblocking puts it back. */
  from: { stage: string | null; statusId: string | null };
}

interface TodoEventRecord {
  id: string;
  kind: string;
  authorId: string | null;
  forId: string | null;
  body: string;
  createdAt: string;
}

interface TodosState {
  todos: Map<string, TodoRecord>;
}

const states = new WeakMap<Store, TodosState>();
export function todosState(store: Store): TodosState {
  let state = states.get(store);
  if (!state) {
    state = { todos: new Map() };
    states.set(store, state);
  }
  return state;
}

// ---------- what the areas built on to-dos add ----------

/** What project tasks add to every to-do: who else sees and edits it, its task fields, edits, placing and lists. */
export interface TaskHooks {
  taskSees(todo: TodoRecord, member: MemberRecord): boolean;
  taskEdits(todo: TodoRecord, member: MemberRecord): boolean;
  taskViewFields(todo: TodoRecord, viewer: MemberRecord): Record<string, unknown>;
  patchTask(app: DevServer, todo: TodoRecord, actor: MemberRecord, body: Record<string, unknown>): Notice | null;
  placeTask(store: Store, todo: TodoRecord, body: Record<string, unknown>): void;
  taskList(ctx: Ctx, scope: string): unknown[];
}

/** What a to-do's agent work (working copies, usage, links) adds: its part of the detail and the hand-off's notes. */
export interface TodoWorkHooks {
  todoWorkView(store: Store, todo: TodoRecord, viewer: MemberRecord): Record<string, unknown>;
  noteHandOff(store: Store, todo: TodoRecord, agent: MemberRecord): void;
  noteHandIn(store: Store, todo: TodoRecord, files: string[]): void;
}

// The tasks and to-do work areas import this one and hand these in as they load.
let taskHooks: TaskHooks | null = null;
let todoWorkHooks: TodoWorkHooks | null = null;

export function setTaskHooks(hooks: TaskHooks): void {
  taskHooks = hooks;
}

export function setTodoWorkHooks(hooks: TodoWorkHooks): void {
  todoWorkHooks = hooks;
}

function tasks(): TaskHooks {
  if (!taskHooks) throw new Error("the tasks area isn't loaded");
  return taskHooks;
}

function todoWork(): TodoWorkHooks {
  if (!todoWorkHooks) throw new Error("the to-do work area isn't loaded");
  return todoWorkHooks;
}

// ---------- the repeat rule ----------

function daysInMonth(year: number, month: number): number {
  return new Date(year, month + 1, 0).getDate();
}

/**
 * The next occurrence after `dueAt`, at the same local time of day: the next day; the next
 * chosen weekday; or the same day next month, its last day when the month is shorter.
 */
export function nextOccurrence(dueAt: string, rule: Recurrence): string {
  const due = new Date(dueAt);
  const next = new Date(due);
  if (rule.freq === "daily") {
    next.setDate(due.getDate() + 1);
  } else if (rule.freq === "weekly") {
    const days = rule.weekdays && rule.weekdays.length ? rule.weekdays : [due.getDay()];
    let step = 1;
    while (step <= 7 && !days.includes((due.getDay() + step) % 7)) step++;
    next.setDate(due.getDate() + step);
  } else {
    const year = due.getMonth() === 11 ? due.getFullYear() + 1 : due.getFullYear();
    const month = (due.getMonth() + 1) % 12;
    next.setDate(1);
    next.setFullYear(year, month, Math.min(due.getDate(), daysInMonth(year, month)));
  }
  return next.toISOString();
}

// ---------- who may see and change ----------

function doers(todo: TodoRecord): string[] {
  return [todo.assigneeId, ...(todo.assigneeIds ?? []), todo.agent?.memberId].filter((id): id is string => Boolean(id));
}

function involved(todo: TodoRecord): Set<string> {
  return new Set([todo.ownerId, ...doers(todo), ...(todo.agent ? [todo.agent.handedBy] : [])]);
}

function canSee(todo: TodoRecord, member: MemberRecord): boolean {
  if (todo.workspaceId !== member.workspaceId) return false;
  return involved(todo).has(member.id) || tasks().taskSees(todo, member);
}

function canEdit(todo: TodoRecord, member: MemberRecord): boolean {
  return todo.ownerId === member.id || todo.assigneeId === member.id || tasks().taskEdits(todo, member);
}

export function visibleTodo(ctx: Ctx, id: string): { todo: TodoRecord; member: MemberRecord } {
  const { member } = ctx.membership();
  const todo = todosState(ctx.app.store).todos.get(id);
  if (!todo || !canSee(todo, member)) throw notFound("to-do");
  return { todo, member };
}

export function editableTodo(ctx: Ctx, id: string): { todo: TodoRecord; member: MemberRecord } {
  const found = visibleTodo(ctx, id);
  if (!canEdit(found.todo, found.member)) throw new HttpError(403, "Only its owner or whoever does it can change this to-do.");
  return found;
}

// ---------- views and events ----------

function linked(store: Store, id: string, viewer: MemberRecord) {
  const other = todosState(store).todos.get(id);
  if (!other) return null;
  const visible = canSee(other, viewer);
  return {
    id: other.id,
    title: visible ? other.title : "A to-do you can't see",
    status: other.status,
    doerId: other.assigneeId ?? other.ownerId,
    visible,
  };
}

/** Sub-tasks and waiting records by id, worked out once for a whole list instead of once per record. */
export interface TodoLinks {
  children: Map<string, TodoRecord[]>;
  waitingOn: Map<string, TodoRecord[]>;
}

export function todoLinks(store: Store): TodoLinks {
  const links: TodoLinks = { children: new Map(), waitingOn: new Map() };
  const add = (map: Map<string, TodoRecord[]>, key: string, todo: TodoRecord) => {
    const list = map.get(key);
    if (list) list.push(todo);
    else map.set(key, [todo]);
  };
  for (const t of todosState(store).todos.values()) {
    if (t.parentId) add(links.children, t.parentId, t);
    for (const id of t.dependsOn) add(links.waitingOn, id, t);
  }
  return links;
}

export function todoView(store: Store, todo: TodoRecord, viewer: MemberRecord, links: TodoLinks = todoLinks(store)) {
  const children = links.children.get(todo.id) ?? [];
  const run = todo.agent?.runId ? store.runs.get(todo.agent.runId) : undefined;
  const seen = todo.seenAt[viewer.id];
  return {
    id: todo.id,
    title: todo.title,
    notes: todo.notes,
    status: todo.status,
    ownerId: todo.ownerId,
    assigneeId: todo.assigneeId,
    parentId: todo.parentId,
    visibility: todo.visibility,
    priority: todo.priority,
    dueAt: todo.dueAt,
    allDay: todo.allDay,
    recurrence: todo.recurrence,
    autoStart: todo.autoStart,
    remindAt: todo.remindAt,
    labels: todo.labels,
    ...(todo.suggestion ? { suggestion: todo.suggestion, suggestedBy: todo.suggestedBy } : {}),
    source: todo.source
      ? { ...todo.source, deleted: Boolean(store.messages.get(todo.source.messageId)?.deleted) || !store.messages.has(todo.source.messageId) }
      : null,
    roomId: todo.roomId,
    agent: todo.agent
      ? {
          memberId: todo.agent.memberId,
          state: todo.agent.state,
          handedBy: todo.agent.handedBy,
          finish: todo.agent.finish,
          report: todo.agent.report,
          reportRoomId: todo.agent.reportRoomId,
          reportThreadId: todo.agent.reportThreadId,
          summary: todo.agent.summary,
          blocker: todo.agent.blocker,
          needs: todo.agent.needs,
          run: run ? store.runView(run) : null,
        }
      : null,
    agentPausedAt: todo.agentPausedAt,
    plan: todo.plan,
    subtasks: children.length
      ? { done: children.filter((c) => c.status === "done").length, total: children.length, blocked: children.some((c) => c.agent?.state === "blocked") }
      : null,
    dependsOn: todo.dependsOn.map((id) => linked(store, id, viewer)).filter(Boolean),
    blocking: (links.waitingOn.get(todo.id) ?? []).map((t) => linked(store, t.id, viewer)).filter(Boolean),
    related: todo.related.map((id) => linked(store, id, viewer)).filter(Boolean),
    position: todo.position,
    unread: todo.ownerId !== viewer.id && (!seen || Date.parse(seen) < Date.parse(todo.updatedAt)),
    completedAt: todo.completedAt,
    createdAt: todo.createdAt,
    updatedAt: todo.updatedAt,
    canEdit: canEdit(todo, viewer),
    ...tasks().taskViewFields(todo, viewer),
  };
}

function detailView(store: Store, todo: TodoRecord, viewer: MemberRecord) {
  const subtasks = [...todosState(store).todos.values()].filter((t) => t.parentId === todo.id && canSee(t, viewer));
  const runs = [...store.runs.values()].filter((r) => (r as RunRecord & { todoId?: string }).todoId === todo.id).reverse();
  return {
    todo: todoView(store, todo, viewer),
    subtasks: subtasks.map((t) => todoView(store, t, viewer)),
    events: todo.events,
    runs: runs.map((r) => store.runView(r)),
    evidence: todo.evidence,
    attempts: todo.attempts,
    ...todoWork().todoWorkView(store, todo, viewer),
    git: todo.git ?? [],
    planExchange: todo.planExchange ?? [],
  };
}

export interface Notice {
  kind: string;
  actorId: string | null;
  text: string;
}

type PublishedListener = (app: DevServer, todo: TodoRecord) => void;
const publishedListeners = new Set<PublishedListener>();

/** Hears every to-do or task that changed (the task cards in messages follow them this way). */
export function onTodoPublished(listener: PublishedListener): void {
  publishedListeners.add(listener);
}

/** Tells everyone who can see the record; the notice goes only to the others involved. */
export function publishTodo(app: DevServer, todo: TodoRecord, notice: Notice | null = null, alsoTo: string[] = []): void {
  for (const listener of publishedListeners) listener(app, todo);
  const store = app.store;
  const concerned = involved(todo);
  for (const id of alsoTo) concerned.add(id);
  app.hub.publishEach(todo.workspaceId, (member) => {
    if (!concerned.has(member.id) && !canSee(todo, member)) return null;
    if (!canSee(todo, member)) return { type: "todo.removed", todoId: todo.id };
    const own = notice && notice.actorId !== member.id && concerned.has(member.id) ? notice : null;
    return { type: "todo.updated", todo: todoView(store, todo, member), notice: own };
  });
}

export function logEvent(store: Store, todo: TodoRecord, kind: string, authorId: string | null, body = "", forId: string | null = null, at?: number): void {
  todo.events.push({ id: store.newId("tev"), kind, authorId, forId, body, createdAt: store.now(at) });
}

export function touch(store: Store, todo: TodoRecord): void {
  todo.updatedAt = store.now();
}

// ---------- reading fields ----------

export function text(value: unknown, max: number, what: string): string {
  if (typeof value !== "string") throw new HttpError(400, `Send the ${what} as text.`);
  if (value.length > max) throw new HttpError(400, `The ${what} can be at most ${max} characters.`);
  return value;
}

function titleOf(value: unknown): string {
  const title = text(value, MAX_TITLE, "title").trim();
  if (!title) throw new HttpError(400, "Give the to-do a title.");
  return title;
}

export function timeOrNull(value: unknown, what: string): string | null {
  if (value === null) return null;
  if (typeof value !== "string" || Number.isNaN(Date.parse(value))) throw new HttpError(400, `The ${what} isn't a time.`);
  return new Date(value).toISOString();
}

function recurrenceOf(value: unknown): Recurrence | null {
  if (value === null) return null;
  const rule = value as { freq?: unknown; weekdays?: unknown };
  if (!rule || !["daily", "weekly", "monthly"].includes(rule.freq as string)) throw new HttpError(400, "That repeat rule isn't one this server knows.");
  if (rule.freq !== "weekly") return { freq: rule.freq as Freq };
  const days = Array.isArray(rule.weekdays) ? rule.weekdays : [];
  if (!days.every((d) => Number.isInteger(d) && d >= 0 && d <= 6)) throw new HttpError(400, "Weekdays go from 0 (Sunday) to 6.");
  return { freq: "weekly", weekdays: [...new Set(days as number[])].sort((a, b) => a - b) };
}

function priorityOf(value: unknown): TodoRecord["priority"] {
  if (value !== "high" && value !== "normal" && value !== "low") throw new HttpError(400, "Priority is high, normal or low.");
  return value;
}

function labelsOf(value: unknown): string[] {
  if (!Array.isArray(value)) throw new HttpError(400, "Send the labels as a list.");
  const out: string[] = [];
  for (const item of value) {
    const label = text(item, MAX_LABEL, "label").trim();
    if (label && !out.some((l) => l.toLowerCase() === label.toLowerCase())) out.push(label);
  }
  if (out.length > MAX_LABELS) throw new HttpError(400, `A to-do can have at most ${MAX_LABELS} labels.`);
  return out;
}

export function personIn(store: Store, workspaceId: string, id: unknown): MemberRecord {
  const member = typeof id === "string" ? store.members.get(id) : undefined;
  if (!member || member.workspaceId !== workspaceId || member.removedAt) throw new HttpError(400, "That person isn't in this workspace.");
  return member;
}

// ---------- changes ----------

function markDone(app: DevServer, todo: TodoRecord, actor: MemberRecord | null): void {
  const store = app.store;
  if (todo.recurrence && todo.dueAt) {
    todo.dueAt = nextOccurrence(todo.dueAt, todo.recurrence);
    if (todo.remindAt) todo.remindAt = null;
    todo.status = "open";
    todo.completedAt = null;
    logEvent(store, todo, "recurred", actor?.id ?? null, `Next: ${todo.dueAt}`);
    return;
  }
  todo.status = "done";
  todo.completedAt = store.now();
  if (todo.agent && ["review", "blocked", "failed", "working"].includes(todo.agent.state)) todo.agent.state = "none";
  logEvent(store, todo, "done", actor?.id ?? null);
}

function applyPatch(app: DevServer, todo: TodoRecord, actor: MemberRecord, body: Record<string, unknown>): Notice | null {
  const store = app.store;
  let notice: Notice | null = null;
  const owner = todo.ownerId === actor.id;
  if ("title" in body) todo.title = titleOf(body.title);
  if ("notes" in body) todo.notes = body.notes === null ? "" : text(body.notes, MAX_NOTES, "notes");
  if ("dueAt" in body) todo.dueAt = timeOrNull(body.dueAt, "due time");
  if ("allDay" in body) todo.allDay = body.allDay === true;
  if ("remindAt" in body) todo.remindAt = timeOrNull(body.remindAt, "reminder");
  if ("recurrence" in body) {
    const rule = recurrenceOf(body.recurrence);
    if (rule && !todo.dueAt) throw new HttpError(400, "Set a due date and time first: it repeats from there.");
    todo.recurrence = rule;
  }
  if (!todo.dueAt) todo.recurrence = null;
  if ("autoStart" in body) todo.autoStart = body.autoStart === true;
  if ("priority" in body) todo.priority = priorityOf(body.priority);
  if ("labels" in body) todo.labels = labelsOf(body.labels ?? []);
  // A whole list of people doing it is the task model's (tasks.ts).
  const wantsAssignee = "assigneeId" in body && !("assigneeIds" in body);
  if (wantsAssignee) {
    const next = body.assigneeId;
    if (next === null || next === undefined) {
      if (!owner && todo.assigneeId !== actor.id) throw new HttpError(403, "Only its owner can change who does it.");
      if (todo.assigneeId) logEvent(store, todo, "unassigned", actor.id, owner ? "" : "handed back");
      todo.assigneeId = null;
    } else {
      if (!owner) throw new HttpError(403, "Only its owner can change who does it.");
      const person = personIn(store, todo.workspaceId, next);
      if (person.id !== todo.assigneeId) {
        todo.assigneeId = person.id === todo.ownerId ? null : person.id;
        if (todo.assigneeId) {
          logEvent(store, todo, "assigned", actor.id, person.displayName);
          notice = { kind: "assigned", actorId: actor.id, text: `${actor.displayName} assigned you “${todo.title}”` };
        }
      }
    }
    if (todo.assigneeIds) todo.assigneeIds = todo.assigneeId ? [todo.assigneeId] : [];
  }
  if ("visibility" in body && (body.visibility === "private" || body.visibility === "project")) todo.visibility = body.visibility;
  if ("status" in body) {
    if (body.status === "done" && todo.status === "open") markDone(app, todo, actor);
    else if (body.status === "open" && todo.status === "done") {
      todo.status = "open";
      todo.completedAt = null;
      logEvent(store, todo, "reopened", actor.id);
    } else if (body.status !== "open" && body.status !== "done") throw new HttpError(400, "A to-do is open or done.");
  }
  notice = tasks().patchTask(app, todo, actor, body) ?? notice;
  if (!notice && todo.assigneeId && todo.assigneeId !== actor.id) {
    notice = { kind: "changed", actorId: actor.id, text: `${actor.displayName} changed “${todo.title}”` };
  }
  return notice;
}

/** A new to-do with every field at its default, kept in the store and logged as made. */
export function newTodo(store: Store, workspaceId: string, owner: MemberRecord, fields: Partial<TodoRecord> & { title: string }, at?: number): TodoRecord {
  const now = store.now(at);
  const todo: TodoRecord = {
    id: store.newId("todo"),
    workspaceId,
    notes: "",
    status: "open",
    ownerId: owner.id,
    assigneeId: null,
    parentId: null,
    visibility: "private",
    priority: "normal",
    dueAt: null,
    allDay: false,
    recurrence: null,
    autoStart: false,
    remindAt: null,
    labels: [],
    suggestion: null,
    suggestedBy: null,
    source: null,
    roomId: null,
    agent: null,
    agentPausedAt: null,
    plan: null,
    dependsOn: [],
    related: [],
    position: null,
    seenAt: {},
    completedAt: null,
    createdAt: now,
    updatedAt: now,
    events: [],
    evidence: [],
    attempts: [],
    ...fields,
  };
  todosState(store).todos.set(todo.id, todo);
  logEvent(store, todo, fields.suggestion ? "suggested" : "created", fields.suggestion ? fields.suggestedBy ?? null : owner.id, "", null, at);
  return todo;
}

// ---------- the agent ----------

function agentOf(store: Store, workspaceId: string, id: unknown, viewer: MemberRecord): MemberRecord {
  const agent = typeof id === "string" ? store.members.get(id) : undefined;
  if (!agent || agent.kind !== "agent" || agent.workspaceId !== workspaceId || agent.removedAt) throw new HttpError(400, "That agent isn't in this workspace.");
  const settings = agent.agent;
  const shared =
    !settings ||
    settings.ownerMemberId === viewer.id ||
    settings.shareMode === "everyone" ||
    (settings.shares ?? []).some((s: unknown) => (s as { memberId?: string }).memberId === viewer.id);
  if (!shared) throw new HttpError(403, "That agent isn't shared with you.");
  return agent;
}

/** The agent chat of `viewer` with `agent`, made when there is none. */
function agentChatFor(app: DevServer, viewer: MemberRecord, agent: MemberRecord): ConversationRecord {
  const store = app.store;
  let chat = [...store.conversations.values()].find((c) => c.kind === "agent" && c.agentId === agent.id && c.memberIds.includes(viewer.id) && !c.archivedAt);
  if (!chat) {
    chat = store.addConversation({
      workspaceId: viewer.workspaceId,
      kind: "agent",
      agentId: agent.id,
      memberIds: [viewer.id, agent.id],
      agents: [{ memberId: agent.id }],
      createdBy: viewer.id,
      createdAt: store.now(),
    });
    publishConversation(app, chat);
  }
  return chat;
}

function startRun(app: DevServer, todo: TodoRecord, agent: MemberRecord, requester: MemberRecord, roomId: string, threadRootId: string | null): RunRecord {
  const store = app.store;
  const run: RunRecord & { todoId: string } = {
    id: store.newId("run"),
    workspaceId: todo.workspaceId,
    agentMemberId: agent.id,
    roomId,
    requestedBy: requester.id,
    triggerMessageId: null,
    threadRootId,
    replyMessageId: null,
    status: "queued",
    activity: [],
    error: null,
    createdAt: store.now(),
    startedAt: null,
    finishedAt: null,
    todoId: todo.id,
  };
  store.runs.set(run.id, run);
  const conversation = store.conversations.get(roomId);
  app.hub.publish(todo.workspaceId, { type: "run.updated", run: store.runView(run) }, (m) => (conversation ? store.canRead(conversation, m) : false));
  todo.attempts.push({
    messageId: null,
    number: todo.attempts.length + 1,
    agentId: agent.id,
    kind: todo.attempts.length ? "send_back" : "handoff",
    requestedBy: requester.id,
    run: { status: run.status },
    delegated: 0,
    createdAt: run.createdAt,
  });
  return run;
}

function stopRun(app: DevServer, todo: TodoRecord): void {
  const run = todo.agent?.runId ? app.store.runs.get(todo.agent.runId) : undefined;
  if (run && ["queued", "running", "approval"].includes(run.status)) {
    run.status = "cancelled";
    run.finishedAt = app.store.now();
    app.hub.publish(todo.workspaceId, { type: "run.updated", run: app.store.runView(run) });
  }
}

function handOff(app: DevServer, todo: TodoRecord, viewer: MemberRecord, body: Record<string, unknown>): void {
  const store = app.store;
  const agent = agentOf(store, todo.workspaceId, body.agentId, viewer);
  const instructions = typeof body.instructions === "string" ? text(body.instructions, 4000, "instructions").trim() : "";
  const finish = body.finish === "close" ? "close" : "review";
  let report: "thread" | "chat" = body.report === "thread" ? "thread" : "chat";
  let roomId: string;
  let threadRootId: string | null = null;
  const sourceRoom = todo.source ? store.conversations.get(todo.source.roomId) : undefined;
  const threadOk =
    report === "thread" &&
    todo.source &&
    sourceRoom &&
    store.canRead(sourceRoom, viewer) &&
    sourceRoom.kind !== "agent" &&
    (sourceRoom.kind !== "dm" || sourceRoom.memberIds.includes(agent.id));
  if (threadOk && todo.source && sourceRoom) {
    roomId = sourceRoom.id;
    threadRootId = todo.source.parentId ?? todo.source.messageId;
    const root = store.messages.get(threadRootId) ?? null;
    postMessage(app, sourceRoom, viewer, `@${agent.handle} please take this to-do: ${todo.title}${instructions ? `\n\n${instructions}` : ""}`, root);
  } else {
    // A thread it can't report in falls back to the private chat.
    report = "chat";
    const chat = agentChatFor(app, viewer, agent);
    const chats = chatConversations(store, chat);
    for (const message of store.messagesIn(chat.id)) if (!message.chatConversationId) message.chatConversationId = chats.current;
    const id = store.newId("cc");
    chats.list.push({ id, title: `To-do: ${todo.title.slice(0, 40)}`, startedAt: store.now() });
    chats.current = id;
    postMessage(app, chat, viewer, `To-do: ${todo.title}${instructions ? `\n\n${instructions}` : ""}`, null, [], {}, (message) => {
      message.chatConversationId = id;
    });
    roomId = chat.id;
  }
  // "due": it starts by itself when the to-do comes due; until then nothing runs.
  const waitsForDue = body.start === "due" && todo.dueAt !== null && Date.parse(todo.dueAt) > Date.now();
  const run = waitsForDue ? null : startRun(app, todo, agent, viewer, roomId, threadRootId);
  todo.agent = {
    memberId: agent.id,
    state: waitsForDue ? "none" : "working",
    handedBy: viewer.id,
    finish,
    report,
    reportRoomId: roomId,
    reportThreadId: threadRootId,
    summary: null,
    blocker: null,
    needs: null,
    runId: run?.id ?? null,
  };
  if (waitsForDue) todo.autoStart = true;
  todoWork().noteHandOff(store, todo, agent);
  logEvent(store, todo, "handoff", viewer.id, agent.displayName);
}

// ---------- routes ----------

function list(ctx: Ctx) {
  const { member, workspace } = ctx.membership();
  const store = ctx.app.store;
  return [...todosState(store).todos.values()].filter((t) => t.workspaceId === workspace.id && canSee(t, member));
}

export function registerTodos(router: Router<Handler>): void {
  router.get("/api/todos", (ctx) => {
    const { member } = ctx.membership();
    const store = ctx.app.store;
    const scope = ctx.query.get("scope");
    if (scope) return { tasks: tasks().taskList(ctx, scope) };
    const links = todoLinks(store);
    return { todos: list(ctx).map((t) => todoView(store, t, member, links)) };
  });

  router.post("/api/todos", async (ctx) => {
    const body = await ctx.json();
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const fields: Partial<TodoRecord> & { title: string } = { title: titleOf(body.title) };
    if (typeof body.sourceMessageId === "string") {
      const message = store.messages.get(body.sourceMessageId);
      const room = message ? store.conversations.get(message.roomId) : undefined;
      if (!message || !room || !store.canRead(room, member) || message.deleted) throw notFound("message");
      const plain = message.body.replace(/\s+/g, " ").trim();
      fields.source = {
        messageId: message.id,
        roomId: room.id,
        parentId: message.parentId,
        authorId: message.authorMemberId,
        excerpt: plain.length > 140 ? `${plain.slice(0, 139)}…` : plain,
      };
      fields.roomId = room.id;
    }
    if (typeof body.parentId === "string") {
      const parent = todosState(store).todos.get(body.parentId);
      if (!parent || !canSee(parent, member)) throw notFound("to-do");
      fields.parentId = parent.id;
    }
    const todo = newTodo(store, workspace.id, member, fields);
    try {
      applyPatch(ctx.app, todo, member, Object.fromEntries(Object.entries(body).filter(([k]) => k !== "title" && k !== "status")));
      tasks().placeTask(store, todo, body);
    } catch (failure) {
      todosState(store).todos.delete(todo.id);
      throw failure;
    }
    touch(store, todo);
    publishTodo(ctx.app, todo);
    return todoView(store, todo, member);
  });

  router.post("/api/todos/reorder", async (ctx) => {
    const body = await ctx.json();
    const { member } = ctx.membership();
    const store = ctx.app.store;
    if (!Array.isArray(body.ids) || !body.ids.every((id) => typeof id === "string")) throw new HttpError(400, "Send {ids: [\"…\"]}.");
    const records = (body.ids as string[]).map((id) => todosState(store).todos.get(id));
    if (records.some((t) => !t || t.ownerId !== member.id)) throw new HttpError(403, "You can only order your own to-dos.");
    records.forEach((todo, index) => {
      todo!.position = index;
      touch(store, todo!);
      publishTodo(ctx.app, todo!);
    });
    return {};
  });

  router.get("/api/todos/:id", (ctx) => {
    const { todo, member } = visibleTodo(ctx, ctx.params.id!);
    return detailView(ctx.app.store, todo, member);
  });

  router.patch("/api/todos/:id", async (ctx) => {
    const body = await ctx.json();
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    const before = JSON.stringify(todo);
    const saved = JSON.parse(before) as TodoRecord;
    let notice: Notice | null;
    const wasAssignee = todo.assigneeId;
    try {
      notice = applyPatch(ctx.app, todo, member, body);
    } catch (failure) {
      Object.assign(todo, saved);
      throw failure;
    }
    touch(store, todo);
    publishTodo(ctx.app, todo, notice, wasAssignee ? [wasAssignee] : []);
    return todoView(store, todo, member);
  });

  router.delete("/api/todos/:id", (ctx) => {
    const { todo, member } = visibleTodo(ctx, ctx.params.id!);
    if (todo.ownerId !== member.id) throw new HttpError(403, "Only its owner can delete this to-do.");
    const store = ctx.app.store;
    const gone = [todo, ...[...todosState(store).todos.values()].filter((t) => t.parentId === todo.id)];
    stopRun(ctx.app, todo);
    for (const record of gone) {
      const told = involved(record);
      todosState(store).todos.delete(record.id);
      for (const other of todosState(store).todos.values()) other.dependsOn = other.dependsOn.filter((id) => id !== record.id);
      ctx.app.hub.publish(record.workspaceId, { type: "todo.removed", todoId: record.id }, (m) => told.has(m.id));
    }
    return {};
  });

  router.post("/api/todos/:id/seen", (ctx) => {
    const { todo, member } = visibleTodo(ctx, ctx.params.id!);
    todo.seenAt[member.id] = ctx.app.store.now();
    return {};
  });

  router.post("/api/todos/:id/snooze", async (ctx) => {
    const body = await ctx.json();
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    const now = Date.now();
    if (body.preset === "20m") todo.remindAt = new Date(now + 20 * MINUTE).toISOString();
    else if (body.preset === "1h") todo.remindAt = new Date(now + 60 * MINUTE).toISOString();
    else if (body.preset === "tomorrow") todo.remindAt = timeOrNull(body.tomorrowAt, "time for tomorrow");
    else throw new HttpError(400, "Snooze for 20m, 1h or until tomorrow.");
    touch(store, todo);
    publishTodo(ctx.app, todo);
    return todoView(store, todo, member);
  });

  router.post("/api/todos/:id/comments", async (ctx) => {
    const body = await ctx.json();
    const { todo, member } = visibleTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    const comment = text(body.body, MAX_COMMENT, "comment").trim();
    if (!comment) throw new HttpError(400, "Write a comment first.");
    logEvent(store, todo, "comment", member.id, comment);
    touch(store, todo);
    publishTodo(ctx.app, todo, { kind: "comment", actorId: member.id, text: `${member.displayName}: ${comment.slice(0, 140)}` });
    return detailView(store, todo, member);
  });

  router.post("/api/todos/:id/dependencies", async (ctx) => {
    const body = await ctx.json();
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    const other = typeof body.dependsOnId === "string" ? todosState(store).todos.get(body.dependsOnId) : undefined;
    if (!other || !canSee(other, member)) throw notFound("to-do");
    if (other.id === todo.id) throw new HttpError(400, "A to-do can't wait on itself.");
    // Waiting in a circle would leave every one of them waiting for ever.
    const reaches = (from: TodoRecord, seen = new Set<string>()): boolean => {
      if (from.id === todo.id) return true;
      if (seen.has(from.id)) return false;
      seen.add(from.id);
      return from.dependsOn.some((id) => {
        const next = todosState(store).todos.get(id);
        return next ? reaches(next, seen) : false;
      });
    };
    if (reaches(other)) throw new HttpError(400, "That one already waits on this to-do.");
    if (!todo.dependsOn.includes(other.id)) todo.dependsOn.push(other.id);
    touch(store, todo);
    publishTodo(ctx.app, todo);
    publishTodo(ctx.app, other);
    return todoView(store, todo, member);
  });

  router.delete("/api/todos/:id/dependencies/:otherId", (ctx) => {
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    todo.dependsOn = todo.dependsOn.filter((id) => id !== ctx.params.otherId);
    touch(store, todo);
    publishTodo(ctx.app, todo);
    const other = todosState(store).todos.get(ctx.params.otherId!);
    if (other) publishTodo(ctx.app, other);
    return todoView(store, todo, member);
  });

  router.post("/api/todos/:id/relations", async (ctx) => {
    const body = await ctx.json();
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    const other = typeof body.otherId === "string" ? todosState(store).todos.get(body.otherId) : undefined;
    if (!other || !canSee(other, member) || other.id === todo.id) throw notFound("to-do");
    if (!todo.related.includes(other.id)) todo.related.push(other.id);
    touch(store, todo);
    publishTodo(ctx.app, todo);
    return todoView(store, todo, member);
  });

  router.delete("/api/todos/:id/relations/:otherId", (ctx) => {
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    todo.related = todo.related.filter((id) => id !== ctx.params.otherId);
    touch(ctx.app.store, todo);
    publishTodo(ctx.app, todo);
    return todoView(ctx.app.store, todo, member);
  });

  router.post("/api/todos/:id/suggestion", async (ctx) => {
    const body = await ctx.json();
    const { todo } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    if (todo.suggestion !== "pending") throw new HttpError(409, "Someone already decided on that suggestion.");
    if (body.keep === true) {
      todo.suggestion = null;
      touch(store, todo);
      publishTodo(ctx.app, todo);
    } else {
      const told = involved(todo);
      todosState(store).todos.delete(todo.id);
      ctx.app.hub.publish(todo.workspaceId, { type: "todo.removed", todoId: todo.id }, (m) => told.has(m.id));
    }
    return {};
  });

  router.post("/api/todos/:id/handoff", async (ctx) => {
    const body = await ctx.json();
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    if (todo.status !== "open") throw new HttpError(409, "Reopen it before handing it to an agent.");
    stopRun(ctx.app, todo);
    handOff(ctx.app, todo, member, body);
    touch(ctx.app.store, todo);
    publishTodo(ctx.app, todo);
    return detailView(ctx.app.store, todo, member);
  });

  router.post("/api/todos/:id/send-back", async (ctx) => {
    const body = await ctx.json();
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    const feedback = text(body.feedback, MAX_COMMENT, "feedback").trim();
    if (!feedback) throw new HttpError(400, "Say what it should change.");
    if (!todo.agent || !["review", "blocked", "failed"].includes(todo.agent.state)) throw new HttpError(409, "Its agent isn't waiting for you.");
    const agent = store.members.get(todo.agent.memberId);
    if (!agent) throw new HttpError(409, "Its agent was removed.");
    const run = startRun(ctx.app, todo, agent, member, todo.agent.reportRoomId ?? "", todo.agent.reportThreadId);
    Object.assign(todo.agent, { state: "working", runId: run.id, blocker: null, needs: null });
    logEvent(store, todo, "send_back", member.id, feedback);
    touch(store, todo);
    publishTodo(ctx.app, todo);
    return detailView(store, todo, member);
  });

  router.post("/api/todos/:id/take-back", (ctx) => {
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    if (!todo.agent) throw new HttpError(409, "No agent has it.");
    stopRun(ctx.app, todo);
    todo.agent.state = "none";
    todo.agentPausedAt = null;
    logEvent(store, todo, "taken_back", member.id);
    touch(store, todo);
    publishTodo(ctx.app, todo);
    return detailView(store, todo, member);
  });

  router.post("/api/todos/:id/pause", async (ctx) => {
    const body = await ctx.json();
    const { todo } = editableTodo(ctx, ctx.params.id!);
    if (!todo.agent) throw new HttpError(409, "No agent has it.");
    todo.agentPausedAt = body.paused === true ? ctx.app.store.now() : null;
    touch(ctx.app.store, todo);
    publishTodo(ctx.app, todo);
    return {};
  });

  router.post("/api/todos/:id/plan/approve", async (ctx) => {
    const body = await ctx.json();
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    if (!todo.plan) throw new HttpError(409, "There's no plan to approve.");
    const items = Array.isArray(body.items) ? (body.items as { title?: unknown; notes?: unknown; agentId?: unknown }[]) : [];
    if (!items.length) throw new HttpError(400, "A plan needs at least one sub-task.");
    const agents = items.map((item) => agentOf(store, todo.workspaceId, item.agentId, member));
    items.forEach((item, index) => {
      const sub = newTodo(store, todo.workspaceId, member, { title: titleOf(item.title), notes: typeof item.notes === "string" ? item.notes : "", parentId: todo.id });
      handOff(ctx.app, sub, member, { agentId: agents[index]!.id, report: "chat", finish: "review" });
      publishTodo(ctx.app, sub);
    });
    todo.plan = null;
    if (todo.agent) todo.agent.state = "subtasks";
    logEvent(store, todo, "plan_approved", member.id);
    touch(store, todo);
    publishTodo(ctx.app, todo);
    return detailView(store, todo, member);
  });

  router.delete("/api/todos/:id/plan", (ctx) => {
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    todo.plan = null;
    if (todo.agent?.state === "plan") todo.agent.state = "none";
    logEvent(store, todo, "plan_discarded", member.id);
    touch(store, todo);
    publishTodo(ctx.app, todo);
    return detailView(store, todo, member);
  });
}

// ---------- test controls ----------

function testTodo(ctx: Ctx, body: Record<string, unknown>): TodoRecord {
  const store = ctx.app.store;
  const all = [...todosState(store).todos.values()];
  const todo =
    (typeof body.todoId === "string" && todosState(store).todos.get(body.todoId)) ||
    (typeof body.title === "string" && all.find((t) => t.title === body.title));
  if (!todo) throw new HttpError(404, "No such to-do.");
  return todo;
}

export function registerTodoTestControls(router: Router<Handler>): void {
  // {todoId | title, state: "review" | "blocked" | "failed" | "plan" | "subtasks", summary?, blocker?, needs?}
  router.post("/api/_test/todos/agent", async (ctx) => {
    const body = await ctx.json();
    const store = ctx.app.store;
    const todo = testTodo(ctx, body);
    if (!todo.agent) throw new HttpError(409, "Hand it to an agent first.");
    const state = String(body.state ?? "review");
    const agent = todo.agent;
    const run = agent.runId ? store.runs.get(agent.runId) : undefined;
    if (run && state !== "working") {
      run.status = state === "failed" ? "failed" : "succeeded";
      run.finishedAt = store.now();
      ctx.app.hub.publish(todo.workspaceId, { type: "run.updated", run: store.runView(run) });
    }
    agent.state = state;
    if (state === "review") {
      agent.summary = typeof body.summary === "string" ? body.summary : "Done: the change is in and the checks pass.";
      todo.evidence.unshift({
        id: store.newId("ev"),
        authorId: agent.memberId,
        createdAt: store.now(),
        summary: agent.summary,
        verification: "Ran the test suite: all green.",
        changedFiles: ["src/app.ts"],
      });
      todoWork().noteHandIn(store, todo, ["src/app.ts"]);
      logEvent(store, todo, "completed", agent.memberId, agent.summary);
    } else if (state === "blocked" || state === "failed") {
      agent.blocker = typeof body.blocker === "string" ? body.blocker : "It can't reach the staging server.";
      agent.needs = typeof body.needs === "string" ? body.needs : "The staging password.";
      logEvent(store, todo, state, agent.memberId, agent.blocker);
    } else if (state === "subtasks") {
      // Two sub-tasks, each handed to the same agent, as an approved split would leave them.
      const owner = store.members.get(todo.ownerId)!;
      const agentMember = store.members.get(agent.memberId)!;
      for (const title of ["Write the copy", "Check the layout"]) {
        const sub = newTodo(store, todo.workspaceId, owner, { title, parentId: todo.id });
        handOff(ctx.app, sub, owner, { agentId: agentMember.id, report: "chat", finish: "review" });
        publishTodo(ctx.app, sub);
      }
      logEvent(store, todo, "plan_approved", owner.id);
    } else if (state === "plan") {
      todo.plan = {
        note: "Two parts that can go in parallel.",
        items: [
          { title: "Write the copy", notes: "", agentId: agent.memberId },
          { title: "Check the layout", notes: "", agentId: null },
        ],
      };
      logEvent(store, todo, "plan", agent.memberId);
    }
    if (state === "review" && agent.finish === "close") markDone(ctx.app, todo, store.members.get(agent.memberId) ?? null);
    touch(store, todo);
    const kind = state === "review" ? "review" : state === "failed" ? "failed" : state === "blocked" ? "blocked" : state === "plan" ? "plan" : null;
    const name = store.members.get(agent.memberId)?.displayName ?? "The agent";
    publishTodo(ctx.app, todo, kind ? { kind, actorId: agent.memberId, text: `${name}: ${todo.title}` } : null);
    return { ok: true };
  });

  // {todoId | title, kind?: "reminder" | "due"}: fires its reminder now.
  router.post("/api/_test/todos/remind", async (ctx) => {
    const body = await ctx.json();
    const todo = testTodo(ctx, body);
    const kind = body.kind === "due" ? "due" : "reminder";
    todo.remindAt = kind === "reminder" ? null : todo.remindAt;
    touch(ctx.app.store, todo);
    publishTodo(ctx.app, todo, { kind, actorId: null, text: todo.title });
    return { ok: true };
  });

  // {title, for?: handle, agent?: handle}: an agent suggests a to-do.
  router.post("/api/_test/todos/suggest", async (ctx) => {
    const body = await ctx.json();
    const store = ctx.app.store;
    const owner = [...store.members.values()].find((m) => m.handle === (typeof body.for === "string" ? body.for : "maya"));
    const agent = [...store.members.values()].find((m) => m.handle === (typeof body.agent === "string" ? body.agent : "scout") && m.workspaceId === owner?.workspaceId);
    if (!owner || !agent) throw new HttpError(404, "No such person or agent.");
    const todo = newTodo(store, owner.workspaceId, owner, { title: titleOf(body.title ?? "Look at the failing build"), suggestion: "pending", suggestedBy: agent.id });
    publishTodo(ctx.app, todo, { kind: "suggested", actorId: agent.id, text: todo.title });
    return { todoId: todo.id };
  });
}

// ---------- demo ----------

export function seedTodos(
  store: Store,
  people: { workspaceId: string; maya: MemberRecord; theo: MemberRecord; scout: MemberRecord; room: ConversationRecord; messageId: string | null },
): { handedOff: TodoRecord; overlapping: TodoRecord } {
  const { workspaceId, maya, theo, scout } = people;
  // Seeded records take times from the past: the store's clock must not run ahead of the demo messages made later.
  const past = Date.parse(people.room.createdAt);
  const day = (offset: number, hour: number) => {
    const at = new Date();
    at.setDate(at.getDate() + offset);
    at.setHours(hour, 0, 0, 0);
    return at.toISOString();
  };
  const add = (fields: Partial<TodoRecord> & { title: string }, owner = maya) => newTodo(store, workspaceId, owner, fields, past);
  add({ title: "Send the invoice to Northwind", dueAt: day(-1, 17), priority: "high" });
  add({ title: "Review the onboarding copy", dueAt: day(0, 16), labels: ["Design"] });
  add({ title: "Water the office plants", dueAt: day(2, 9), recurrence: { freq: "weekly", weekdays: [new Date(day(2, 9)).getDay()] } });
  add({ title: "Book the team offsite", notes: "Somewhere with a good table for planning.", position: 0 });
  add({ title: "Ask Theo about the icon set", assigneeId: theo.id, position: 1 });
  if (people.messageId) {
    const message = store.messages.get(people.messageId);
    if (message) {
      add({
        title: message.body.replace(/\s+/g, " ").trim().slice(0, 119) || "Follow up",
        source: { messageId: message.id, roomId: message.roomId, parentId: message.parentId, authorId: message.authorMemberId, excerpt: message.body.slice(0, 140) },
        roomId: message.roomId,
      });
    }
  }
  const review = add({ title: "Fix the date picker's week start", labels: ["Bug"] });
  review.agent = {
    memberId: scout.id,
    state: "review",
    handedBy: maya.id,
    finish: "review",
    report: "chat",
    reportRoomId: null,
    reportThreadId: null,
    summary: "Week start now follows the locale; Monday in en-GB, Sunday in en-US.",
    blocker: null,
    needs: null,
    runId: null,
  };
  review.evidence.push({
    id: store.newId("ev"),
    authorId: scout.id,
    createdAt: store.now(past),
    summary: review.agent.summary,
    verification: "Added cases for both locales; all tests pass.",
    changedFiles: ["web/src/schedule/locale.ts"],
  });
  // Theo's own to-do touches the same picker: Maya sees the overlap, not its title.
  const theirs = add({ title: "Tidy the schedule pickers", labels: ["Design"] }, theo);
  return { handedOff: review, overlapping: theirs };
  add({ title: "Update the release checklist", suggestion: "pending", suggestedBy: scout.id });
}

// The pieces the to-do's agent-work records share with this file.
export {
  canSee as canSeeTodo,
  canEdit as canEditTodo,
  logEvent as logTodoEvent,
  touch as touchTodo,
  testTodo as findTestTodo,
  detailView as todoDetailView,
  agentOf as usableAgent,
  handOff as handOffTodo,
};
