import type { Handler } from "../app.ts";
import type { Router } from "../router.ts";
import { readableConversation } from "./conversations.ts";
import { mayApprove } from "./runs.ts";
import type { ConversationRecord } from "../types.ts";

function whereText(conversation: ConversationRecord | undefined): string {
  if (!conversation) return "another conversation";
  if (conversation.kind === "room") return `#${conversation.name}`;
  return conversation.kind === "agent" ? "a private chat" : "a direct message";
}

/** Agent computers, runs, approvals, permission requests and to-dos, as far as lists go. */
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

  router.get("/api/permissions", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    return [...store.permissions.values()]
      .filter((p) => p.workspaceId === workspace.id && p.status === "pending" && p.deciderIds.includes(member.id))
      .map((p) => store.permissionView(p));
  });

  router.get("/api/todos", (ctx) => {
    ctx.membership();
    return { todos: [] };
  });
}
