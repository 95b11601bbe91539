import type { Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import { readableConversation } from "./conversationAccess.ts";
import { notFound } from "./util.ts";

/**
 * What happens when a message reaches someone else's agent: who approves
 * before it acts, and on whose computer it runs.
 */
export function registerDisclosure(router: Router<Handler>): void {
  router.get("/api/agents/:agentId/disclosure", (ctx) => {
    const roomId = ctx.query.get("roomId");
    if (!roomId) throw new HttpError(400, "Send the room: ?roomId=….");
    const { member, workspace } = readableConversation(ctx, roomId);
    const store = ctx.app.store;
    const agent = store.members.get(ctx.params.agentId!);
    if (!agent || agent.workspaceId !== workspace.id || agent.kind !== "agent" || !agent.agent || agent.removedAt) throw notFound("agent");
    const settings = agent.agent;
    const gateway = settings.gatewayId ? store.gateways.get(settings.gatewayId) : undefined;
    const ownApproval = settings.ownerMemberId === member.id;
    return {
      agentId: agent.id,
      approval: {
        required: settings.requireApproval,
        // The owner's own messages are theirs to send: nobody needs to approve them first.
        coveredInAdvance: settings.requireApproval && ownApproval,
        approverIds: settings.requireApproval ? [settings.ownerMemberId] : [],
      },
      otherPersonsComputer: Boolean(gateway && gateway.ownerMemberId !== member.id),
      runsOn: gateway ? { computerName: gateway.name } : null,
    };
  });
}
