import type { DevServer } from "../routing.ts";
import { newMessageRecord, onMessagePosted, publishMessage } from "../messaging.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, MemberRecord, MessageRecord, RunRecord } from "../types.ts";
import { assigneesOf, derivedStage, statusName } from "./tasks.ts";
import { canSeeTodo, newTodo, onTodoPublished, todosState, type TodoRecord } from "./todos.ts";

/*
 * Task blocks in messages: the card of a task or to-do that the server keeps in the block's shared
 * state, made again whenever the task or its run changes. The card is shared by everyone who reads
 * the message, so it shows only as "a private task" when one of the room's people may not see it.
 */

interface TaskCard {
  private?: true;
  title?: string;
  status?: string;
  stage?: string;
  ref?: string | null;
  agentId?: string | null;
  agentState?: string | null;
  assigneeIds?: string[];
  ownerId?: string;
  needs?: string | null;
  button?: "review" | "approve" | "answer" | "open";
  runId?: string | null;
}

const RUN_STATES: Record<string, string> = {
  approval: "awaiting_approval",
  queued: "queued",
  running: "working",
  failed: "failed",
  cancelled: "cancelled",
  declined: "cancelled",
};

/** The agent's state as cards name it: its run's while the run waits, works or failed, else the task's. */
function agentStateOf(todo: TodoRecord, run: RunRecord | undefined): string | null {
  if (!todo.agent) return null;
  if (run && Object.hasOwn(RUN_STATES, run.status)) return RUN_STATES[run.status]!;
  return todo.agent.state === "review" ? "ready_for_review" : todo.agent.state;
}

function taskCard(store: Store, todo: TodoRecord, room: ConversationRecord): TaskCard {
  const readers = room.memberIds.map((id) => store.members.get(id)).filter((m): m is MemberRecord => Boolean(m && m.kind === "human"));
  if (readers.some((m) => !canSeeTodo(todo, m))) return { private: true };
  const run = todo.agent?.runId ? store.runs.get(todo.agent.runId) : undefined;
  const agentState = agentStateOf(todo, run);
  const waiting = run?.status === "approval";
  const button = waiting ? "approve" : agentState === "ready_for_review" ? "review" : todo.blocked || agentState === "blocked" ? "answer" : "open";
  return {
    title: todo.title,
    status: statusName(todo),
    stage: derivedStage(todo),
    ref: todo.ref ?? null,
    agentId: todo.agent?.memberId ?? null,
    agentState,
    assigneeIds: assigneesOf(todo),
    ownerId: todo.ownerId,
    needs: todo.blocked?.needs ?? todo.agent?.needs ?? null,
    button,
    runId: waiting ? run.id : null,
  };
}

/** The message's top-level task blocks: their state ids and the tasks they show. */
function taskBlocks(message: MessageRecord): { blockId: string; todoId: string }[] {
  return (message.blocks ?? []).flatMap((block, index) => {
    const b = block as { type?: unknown; id?: unknown; block_id?: unknown };
    if (b.type !== "task" || typeof b.id !== "string") return [];
    return [{ blockId: typeof b.block_id === "string" && b.block_id ? b.block_id : `b${index}`, todoId: b.id }];
  });
}

/** Makes the message's cards (of one task, or all) again; sends the message when one changed. */
function refreshMessage(app: DevServer, message: MessageRecord, onlyTodoId?: string): void {
  const store = app.store;
  const room = store.conversations.get(message.roomId);
  if (!room || message.deleted) return;
  let changed = false;
  for (const { blockId, todoId } of taskBlocks(message)) {
    if (onlyTodoId && todoId !== onlyTodoId) continue;
    const todo = todosState(store).todos.get(todoId);
    // A task this server doesn't hold keeps the card it was posted with.
    if (!todo || todo.workspaceId !== message.workspaceId) continue;
    const card = taskCard(store, todo, room);
    message.blockState ??= {};
    const state = (message.blockState[blockId] ??= {});
    if (JSON.stringify(state.task) === JSON.stringify(card)) continue;
    state.task = card;
    changed = true;
  }
  if (changed) publishMessage(app, "message.updated", message);
}

/** Makes the cards of every message that shows this task again. */
function refreshTaskCards(app: DevServer, todoId: string): void {
  for (const message of app.store.messages.values()) {
    if (message.blocks?.length && taskBlocks(message).some((b) => b.todoId === todoId)) refreshMessage(app, message, todoId);
  }
}

onMessagePosted((app, message) => {
  if (message.blocks?.length) refreshMessage(app, message);
});
onTodoPublished((app, todo) => refreshTaskCards(app, todo.id));

/** The run's task, when the run works on one. */
export function refreshRunTaskCards(app: DevServer, run: RunRecord): void {
  const todoId = (run as RunRecord & { todoId?: string }).todoId;
  if (todoId) refreshTaskCards(app, todoId);
}

/**
 * The demo's task card: the staging deploy waiting for Maya's approval becomes a to-do of hers that
 * Scout works on, and Scout posts its card in their chat.
 */
export function seedTaskCard(store: Store, demo: { maya: MemberRecord; scout: MemberRecord; chat: ConversationRecord; run: RunRecord; title: string }): MessageRecord {
  const { maya, scout, chat, run } = demo;
  // Seeded records take times from the past: the store's clock must not run ahead of what is seeded later.
  const todo = newTodo(store, chat.workspaceId, maya, { title: demo.title, labels: ["Deploys"] }, Date.parse(chat.createdAt));
  todo.agent = { memberId: scout.id, state: "working", handedBy: maya.id, finish: "review", report: "chat", reportRoomId: chat.id, reportThreadId: null, summary: null, blocker: null, needs: null, runId: run.id };
  (run as RunRecord & { todoId?: string }).todoId = todo.id;
  const message = newMessageRecord(store, {
    workspaceId: chat.workspaceId,
    roomId: chat.id,
    authorMemberId: scout.id,
    body: `I've taken your to-do **${demo.title}**. The deploy waits for your OK before I start.`,
    createdAt: new Date(Date.parse(run.createdAt) + 1_000).toISOString(),
    blocks: [{ type: "task", id: todo.id }],
    blockState: { b0: { task: taskCard(store, todo, chat) } },
  });
  store.messages.set(message.id, message);
  return message;
}
