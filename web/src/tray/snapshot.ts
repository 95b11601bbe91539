import type { Approval, Conversation, Gateway, Member, PermissionRequest, Run, Todo } from "../api/types";
import { compareAppAndServer } from "../updates/versions";
import type {
  TrayAgent,
  TrayConversation,
  TrayRunsToday,
  TraySnapshot,
  TrayTodos,
  TrayWaitingItem,
  TrayWorkspace,
} from "./types";

/** Host names compare without case and without a trailing ".local". */
export function normalizeHostname(name: string | null | undefined): string {
  return (name ?? "").trim().toLowerCase().replace(/\.local$/, "");
}

export interface TraySnapshotInputs {
  server: string;
  connection: TraySnapshot["connection"];
  workspace: { id: string; name: string; logoUrl?: string | null; serverVersion?: string | null };
  workspaces: readonly { id: string; name: string; logoUrl?: string | null; unread?: number; mentions?: number }[];
  me: { id: string; name: string };
  /** The agents the user may use. */
  agents: readonly Member[];
  conversations: readonly Conversation[];
  gateways: readonly Gateway[];
  approvals: readonly Approval[];
  permissions: readonly PermissionRequest[];
  runsToday: readonly Run[] | null;
  todos: readonly Todo[] | null;
  now: number;
  displayName(id: string | null | undefined): string;
  conversationTitle(conversation: Conversation): string;
  runningRun(agentId: string): Run | undefined;
  agentOnline(agentId: string): boolean;
  worksHere(agentId: string): boolean;
}

const STATUS_ORDER = { working: 0, ready: 1, offline: 2 } as const;
const FINISHED = new Set(["succeeded", "failed", "cancelled", "declined"]);

function instant(text: string | null | undefined): number {
  const time = text ? Date.parse(text) : NaN;
  return Number.isNaN(time) ? -Infinity : time;
}

function localDay(time: number): string {
  const date = new Date(time);
  return `${date.getFullYear()}-${date.getMonth()}-${date.getDate()}`;
}

function pendingSuggestion(todo: Todo): boolean {
  return todo.suggestion === "pending";
}

function todoCounts(todos: readonly Todo[], now: number): TrayTodos {
  const open = todos.filter((todo) => todo.status === "open" && !pendingSuggestion(todo) && !todo.parentId);
  const today = localDay(now);
  let overdue = 0;
  let dueToday = 0;
  let review = 0;
  for (const todo of open) {
    const due = todo.dueAt ? Date.parse(todo.dueAt) : NaN;
    if (!Number.isNaN(due)) {
      const isToday = localDay(due) === today;
      if (due < now && !(todo.allDay && isToday)) overdue++;
      if (isToday && (todo.allDay || due >= now)) dueToday++;
    }
    const state = todo.agent?.state;
    if (state === "review" || state === "plan") review++;
  }
  return { open: open.length, overdue, dueToday, review };
}

function runCounts(runs: readonly Run[], inputs: TraySnapshotInputs): TrayRunsToday {
  let last: Run | null = null;
  for (const run of runs) {
    if (!FINISHED.has(run.status) || !run.finishedAt) continue;
    if (!last || instant(run.finishedAt) > instant(last.finishedAt)) last = run;
  }
  const conversation = last ? inputs.conversations.find((c) => c.id === last!.roomId) : undefined;
  return {
    count: runs.length,
    done: runs.filter((run) => run.status === "succeeded").length,
    failed: runs.filter((run) => run.status === "failed").length,
    active: runs.filter((run) => run.status === "running" || run.status === "queued").length,
    last: last
      ? {
          agentName: inputs.displayName(last.agentMemberId),
          status: last.status,
          where: conversation ? inputs.conversationTitle(conversation) : "a conversation",
          at: last.finishedAt!,
          conversationId: last.roomId,
        }
      : null,
  };
}

// Made once: making a collator costs more than sorting a workspace's agents with it.
let agentOrder: Intl.Collator | null = null;

/** The tray's summary of the open workspace; pure. */
export function buildTraySnapshot(inputs: TraySnapshotInputs): TraySnapshot {
  const collator = (agentOrder ??= new Intl.Collator(undefined));
  const agents: TrayAgent[] = inputs.agents.map((agent) => {
    const running = inputs.runningRun(agent.id);
    const status = running ? "working" : inputs.agentOnline(agent.id) ? "ready" : "offline";
    return {
      id: agent.id,
      name: agent.displayName,
      handle: agent.handle,
      status,
      runtime: agent.agent?.runtime ?? "claude-code",
      startedAt: running ? (running.startedAt ?? running.createdAt ?? null) : null,
      toApprove: inputs.approvals.filter((approval) => approval.run.agentMemberId === agent.id).length,
      mine: agent.agent?.ownerMemberId === inputs.me.id,
    };
  });
  agents.sort(
    (a, b) =>
      STATUS_ORDER[a.status] - STATUS_ORDER[b.status] ||
      Number(b.mine) - Number(a.mine) ||
      collator.compare(a.name, b.name),
  );

  const known = new Set(inputs.conversations.map((conversation) => conversation.id));
  const waiting: (TrayWaitingItem & { at: number })[] = [];
  for (const request of inputs.permissions) {
    if ((request.status ?? "pending") !== "pending") continue;
    waiting.push({
      kind: "permission",
      id: request.id,
      agentId: request.agentMemberId,
      agentName: inputs.displayName(request.agentMemberId),
      title: request.summary || request.tool,
      where: request.where ?? "",
      from: null,
      conversationId: request.roomId,
      at: instant(request.createdAt),
    });
  }
  for (const approval of inputs.approvals) {
    const run = approval.run;
    waiting.push({
      kind: "approval",
      id: run.id,
      agentId: run.agentMemberId,
      agentName: inputs.displayName(run.agentMemberId),
      title: approval.text,
      where: approval.where,
      from: run.requestedBy ? inputs.displayName(run.requestedBy) : null,
      conversationId: known.has(run.roomId) ? run.roomId : null,
      at: instant(run.createdAt),
    });
  }
  // Newest first, as instants: "…00Z" and "…00.000Z" are the same time.
  waiting.sort((a, b) => b.at - a.at);
  const waitingItems = waiting.map(({ at: _at, ...item }) => item);

  const conversations: TrayConversation[] = inputs.conversations
    .filter((conversation) => (conversation.unread ?? 0) > 0 || (conversation.mentions ?? 0) > 0)
    .map((conversation) => ({
      id: conversation.id,
      title: inputs.conversationTitle(conversation),
      unread: conversation.unread ?? 0,
      mentions: conversation.mentions ?? 0,
    }))
    .sort((a, b) => b.mentions - a.mentions || b.unread - a.unread);

  const todos = inputs.todos ? todoCounts(inputs.todos, inputs.now) : null;
  const entry = inputs.workspaces.find((workspace) => workspace.id === inputs.workspace.id);
  const workspaces: TrayWorkspace[] = inputs.workspaces.map((workspace) => ({
    id: workspace.id,
    name: workspace.name,
    unread: workspace.unread ?? 0,
    mentions: workspace.mentions ?? 0,
    current: workspace.id === inputs.workspace.id,
  }));
  const working = agents.filter((agent) => agent.status === "working");

  return {
    signedIn: true,
    connection: inputs.connection,
    server: inputs.server,
    serverHost: inputs.server.replace(/^[a-z][a-z0-9+.-]*:\/\//i, ""),
    workspaceId: inputs.workspace.id,
    workspaceName: inputs.workspace.name,
    workspaceLogo: inputs.workspace.logoUrl || entry?.logoUrl || null,
    workspaces,
    me: inputs.me,
    agents,
    working: working.length,
    workingHere: working.filter((agent) => inputs.worksHere(agent.id)).length,
    waiting: waitingItems.length,
    waitingItems: waitingItems.slice(0, 6),
    mentions: conversations.reduce((sum, c) => sum + c.mentions, 0),
    unread: conversations.reduce((sum, c) => sum + c.unread, 0),
    conversations: conversations.slice(0, 4),
    todos,
    todosAttention: todos ? todos.overdue + todos.review : 0,
    runsToday: inputs.runsToday ? runCounts(inputs.runsToday, inputs) : null,
    gatewayUpdates: inputs.gateways
      .filter(
        (gateway) =>
          gateway.ownerMemberId === inputs.me.id &&
          gateway.online &&
          compareAppAndServer(gateway.info?.version ?? null, inputs.workspace.serverVersion ?? null).relation ===
            "app-older",
      )
      .map((gateway) => ({ id: gateway.id, name: gateway.name, bundled: gateway.info?.install === "bundled" })),
  };
}
