import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { postMessage, publishConversation } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { ConversationRecord } from "../types.ts";
import { readableConversation } from "./conversationAccess.ts";
import { notFound, optionalText } from "./util.ts";

const SCOPES = new Set(["recent", "all", "none"]);

/** What each brought-in agent may read, by conversation and agent. */
const readScopes = new WeakMap<ConversationRecord, Map<string, string>>();

/** A group DM the member started: three or more in it, no special purpose. */
function ownGroupDm(conversation: ConversationRecord, memberId: string): boolean {
  return conversation.kind === "dm" && !conversation.purpose && conversation.memberIds.length >= 3 && conversation.createdBy === memberId;
}

async function bring(ctx: Ctx, conversation: ConversationRecord) {
  const { member, workspace } = ctx.membership();
  const store = ctx.app.store;
  if (!store.canPost(conversation, member)) throw new HttpError(403, "You can't bring agents into this conversation.");
  const body = await ctx.json();
  const agent = store.members.get(optionalText(body, "agentId") ?? "");
  if (!agent || agent.workspaceId !== workspace.id || agent.kind !== "agent" || agent.removedAt || !agent.agent) throw notFound("agent");
  const settings = agent.agent;
  const usable =
    settings.ownerMemberId === member.id ||
    settings.shareMode === "everyone" ||
    (settings.shareMode === "people" && settings.shares.some((s) => s.memberId === member.id));
  if (!usable) throw new HttpError(403, `${agent.displayName} isn't shared with you.`);
  const scope = optionalText(body, "scope") ?? "recent";
  if (!SCOPES.has(scope)) throw new HttpError(400, "Choose recent, all or none.");
  if (!conversation.memberIds.includes(agent.id)) conversation.memberIds.push(agent.id);
  if (!conversation.agents.some((a) => a.memberId === agent.id)) conversation.agents.push({ memberId: agent.id });
  const scopes = readScopes.get(conversation) ?? new Map<string, string>();
  scopes.set(agent.id, scope);
  readScopes.set(conversation, scopes);
  publishConversation(ctx.app, conversation);
  const brief = (optionalText(body, "brief") ?? "").trim();
  // The ask is the user's own message, addressed to the agent.
  if (brief) postMessage(ctx.app, conversation, member, `@${agent.handle} ${brief}`, null);
  return store.conversationView(conversation, member);
}

/** Bringing agents into rooms and DMs, removing them, and archiving group DMs. */
export function registerDirectMessages(router: Router<Handler>): void {
  router.post("/api/dms/:id/agents", (ctx) => {
    const { conversation } = readableConversation(ctx, ctx.params.id!);
    if (conversation.kind !== "dm") throw notFound("conversation");
    return bring(ctx, conversation);
  });

  router.post("/api/rooms/:id/agents", (ctx) => {
    const { conversation } = readableConversation(ctx, ctx.params.id!);
    if (conversation.kind !== "room") throw notFound("room");
    return bring(ctx, conversation);
  });

  const removeAgent = (ctx: Ctx) => {
    const { member, conversation } = readableConversation(ctx, ctx.params.id!);
    if (!ctx.app.store.canPost(conversation, member)) throw new HttpError(403, "You can't change who is in this conversation.");
    const agentId = ctx.params.agentId!;
    if (!conversation.agents.some((a) => a.memberId === agentId)) throw notFound("agent");
    conversation.agents = conversation.agents.filter((a) => a.memberId !== agentId);
    conversation.memberIds = conversation.memberIds.filter((id) => id !== agentId);
    readScopes.get(conversation)?.delete(agentId);
    publishConversation(ctx.app, conversation);
    return ctx.app.store.conversationView(conversation, member);
  };
  router.delete("/api/dms/:id/agents/:agentId", removeAgent);
  router.delete("/api/rooms/:id/agents/:agentId", removeAgent);

  router.get("/api/dms/archived", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    return store
      .conversationsOf(workspace.id)
      .filter((c) => c.kind === "dm" && c.archivedAt && c.memberIds.includes(member.id))
      .map((c) => store.conversationView(c, member));
  });

  const starterOnly = (ctx: Ctx) => {
    const { member, conversation } = readableConversation(ctx, ctx.params.id!);
    if (!ownGroupDm(conversation, member.id)) {
      throw new HttpError(403, "Only whoever started a group conversation can archive, restore or delete it.");
    }
    return { member, conversation };
  };

  router.post("/api/dms/:id/archive", (ctx) => {
    const { member, conversation } = starterOnly(ctx);
    conversation.archivedAt = ctx.app.store.now();
    publishConversation(ctx.app, conversation);
    return ctx.app.store.conversationView(conversation, member);
  });

  router.post("/api/dms/:id/restore", (ctx) => {
    const { member, conversation } = starterOnly(ctx);
    conversation.archivedAt = null;
    publishConversation(ctx.app, conversation);
    return ctx.app.store.conversationView(conversation, member);
  });

  router.delete("/api/dms/:id", (ctx) => {
    const { conversation } = starterOnly(ctx);
    const store = ctx.app.store;
    const readers = [...store.membersOf(conversation.workspaceId)].filter((m) => conversation.memberIds.includes(m.id));
    store.conversations.delete(conversation.id);
    for (const message of store.messagesIn(conversation.id)) store.messages.delete(message.id);
    const readerIds = new Set(readers.map((m) => m.id));
    ctx.app.hub.publish(conversation.workspaceId, { type: "conversation.removed", conversationId: conversation.id }, (m) => readerIds.has(m.id));
    return {};
  });
}
