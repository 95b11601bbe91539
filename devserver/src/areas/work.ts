import type { Handler } from "../routing.ts";
import type { Router } from "../router.ts";
import { readableConversation } from "./conversationAccess.ts";
import { denyUnanswered, mayApprove } from "./runs.ts";
import type { ConversationRecord, MemberRecord } from "../types.ts";
import type { Store } from "../store.ts";
import { projectsOf } from "./projects.ts";
import { assigneesOf, needsYouReason, taskSees } from "./tasks.ts";
import { todosState, todoView } from "./todos.ts";
import { overlapCount } from "./todoWork.ts";

type Todo = ReturnType<typeof todosState>["todos"] extends Map<string, infer T> ? T : never;

/** Where the task's agent runs: the computer of its gateway, and whose it is. */
function runsOn(store: Store, todo: Todo) {
  const agent = todo.agent ? store.members.get(todo.agent.memberId) : undefined;
  const gateway = agent?.agent?.gatewayId ? store.gateways.get(agent.agent.gatewayId) : undefined;
  return gateway ? { serverHosted: gateway.kind === "server", computerName: gateway.name, ownerId: gateway.ownerMemberId } : null;
}

/** Tasks handed to agents that the viewer may see: theirs, handed by them, or shown to their project. */
function workItems(store: Store, member: MemberRecord, filters: { projectId: string | null; agentId: string | null; personId: string | null }) {
  const todos = [...todosState(store).todos.values()];
  return todos
    .filter((t) => t.workspaceId === member.workspaceId && t.agent && !t.parentId)
    .filter((t) => t.ownerId === member.id || assigneesOf(t).includes(member.id) || t.agent!.handedBy === member.id || taskSees(t, member))
    .filter((t) => !filters.projectId || t.projectId === filters.projectId)
    .filter((t) => !filters.agentId || t.agent!.memberId === filters.agentId)
    .filter((t) => !filters.personId || t.ownerId === filters.personId || assigneesOf(t).includes(filters.personId) || t.agent!.handedBy === filters.personId)
    .map((t) => ({
      task: todoView(store, t, member),
      needsYou: needsYouReason(store, t, member),
      projectName: t.projectId ? (projectsOf(store).get(t.projectId)?.name ?? null) : null,
      runsOn: runsOn(store, t),
      attempts: t.attempts.length,
      delegated: todos.filter((c) => c.parentId === t.id && c.agent && c.agent.memberId !== t.agent!.memberId).length,
      hasEvidence: t.evidence.length > 0,
      overlaps: overlapCount(store, t),
    }));
}

function whereText(conversation: ConversationRecord | undefined): string {
  if (!conversation) return "another conversation";
  if (conversation.kind === "room") return `#${conversation.name}`;
  return conversation.kind === "agent" ? "a private chat" : "a direct message";
}

/** Agent computers, runs, approvals and permission requests, as far as lists go. */
export function registerWork(router: Router<Handler>): void {
  router.get("/api/gateways", (ctx) => {
    const { workspace } = ctx.membership();
    return [...ctx.app.store.gateways.values()]
      .filter((g) => g.workspaceId === workspace.id)
      .map((g) => ctx.app.store.gatewayView(g));
  });

  router.get("/api/rooms/:roomId/runs", (ctx) => {
    const { conversation } = readableConversation(ctx, ctx.params.roomId!);
    return [...ctx.app.store.runs.values()].filter((r) => r.roomId === conversation.id).map((r) => ctx.app.store.runView(r));
  });

  // Runs waiting for the signed-in person's approval as the agent's owner or a backup approver.
  router.get("/api/approvals", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    return [...store.runs.values()]
      .filter((run) => run.workspaceId === workspace.id && run.status === "approval")
      .filter((run) => mayApprove(store, store.members.get(run.agentMemberId), member))
      .map((run) => ({
        run: store.runView(run),
        text: run.approvalText ?? "",
        where: whereText(store.conversations.get(run.roomId)),
      }));
  });

  // The Work page: tasks with agents across the viewer's projects, each with why it needs them.
  router.get("/api/work", (ctx) => {
    const { member } = ctx.membership();
    const pick = (name: string) => ctx.query.get(name) || null;
    return { items: workItems(ctx.app.store, member, { projectId: pick("projectId"), agentId: pick("agentId"), personId: pick("personId") }) };
  });

  router.get("/api/permissions", (ctx) => {
    const { member, workspace } = ctx.membership();
    denyUnanswered(ctx.app);
    const store = ctx.app.store;
    return [...store.permissions.values()]
      .filter((p) => p.workspaceId === workspace.id && p.status === "pending" && p.deciderIds.includes(member.id))
      .map((p) => store.permissionView(p));
  });
}
