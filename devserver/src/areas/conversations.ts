import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { publishConversation, publishConversationTo } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { ConversationRecord, MemberRecord, NotifyLevel } from "../types.ts";
import { notFound } from "./util.ts";
import { seesAgent } from "./agentRecords.ts";
import { findDm, readableConversation } from "./conversationAccess.ts";

const ROOM_NAME = /^[a-z0-9][a-z0-9_-]{0,79}$/;

function newConversation(ctx: Ctx, fields: Partial<ConversationRecord> & Pick<ConversationRecord, "kind" | "memberIds">): ConversationRecord {
  const { member, workspace } = ctx.membership();
  return ctx.app.store.addConversation({ workspaceId: workspace.id, createdBy: member.id, createdAt: ctx.app.store.now(), ...fields });
}

function liveMembers(ctx: Ctx, ids: unknown): MemberRecord[] {
  const { workspace } = ctx.membership();
  if (!Array.isArray(ids)) return [];
  return ids
    .map((id) => (typeof id === "string" ? ctx.app.store.members.get(id) : undefined))
    .filter((m): m is MemberRecord => Boolean(m && m.workspaceId === workspace.id && !m.removedAt));
}

/** Rooms, direct messages, notes and agent chats: listing, browsing, joining, reading. */
export function registerConversations(router: Router<Handler>): void {
  router.get("/api/conversations", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const archived = ctx.query.get("archived") === "1";
    return store
      .conversationsOf(workspace.id)
      .filter((c) => (c.memberIds.includes(member.id) || c.observerIds.includes(member.id)) && Boolean(c.archivedAt) === archived)
      .map((c) => store.conversationView(c, member));
  });

  router.get("/api/rooms/browse", (ctx) => {
    const { member, workspace } = ctx.membership();
    return ctx.app.store
      .conversationsOf(workspace.id)
      .filter((c) => c.kind === "room" && !c.private && !c.archivedAt)
      .map((c) => ({
        id: c.id,
        name: c.name,
        topic: c.topic,
        memberCount: c.memberIds.length,
        joined: c.memberIds.includes(member.id),
      }));
  });

  router.post("/api/rooms", async (ctx) => {
    const { member, workspace } = ctx.membership();
    const body = await ctx.json();
    const name = typeof body.name === "string" ? body.name.trim().toLowerCase() : "";
    if (!ROOM_NAME.test(name)) {
      throw new HttpError(400, "Room names use lower-case letters, numbers, dashes and underscores.");
    }
    const store = ctx.app.store;
    if (store.conversationsOf(workspace.id).some((c) => c.kind === "room" && c.name === name)) {
      throw new HttpError(409, `There's already a room called #${name}.`);
    }
    const isPrivate = body.private === true;
    const people = liveMembers(ctx, body.memberIds).filter((m) => m.kind === "human");
    const agents = isPrivate ? liveMembers(ctx, body.agentIds).filter((m) => m.kind === "agent") : [];
    const room = newConversation(ctx, {
      kind: "room",
      name,
      topic: typeof body.topic === "string" ? body.topic.trim() : "",
      private: isPrivate,
      memberIds: [...new Set([member.id, ...people.map((m) => m.id), ...agents.map((m) => m.id)])],
      agents: agents.map((a) => ({ memberId: a.id })),
    });
    publishConversation(ctx.app, room);
    return store.conversationView(room, member);
  });

  router.post("/api/rooms/:roomId/join", (ctx) => {
    const { member, conversation } = readableConversation(ctx, ctx.params.roomId!);
    if (conversation.kind !== "room" || conversation.archivedAt) throw new HttpError(400, "You can only join open rooms.");
    if (!conversation.memberIds.includes(member.id)) {
      conversation.memberIds.push(member.id);
      publishConversation(ctx.app, conversation);
    }
    return ctx.app.store.conversationView(conversation, member);
  });

  router.post("/api/rooms/:roomId/leave", (ctx) => {
    const { member, conversation } = readableConversation(ctx, ctx.params.roomId!);
    if (conversation.kind !== "room") throw new HttpError(400, "You can only leave rooms.");
    conversation.memberIds = conversation.memberIds.filter((id) => id !== member.id);
    publishConversation(ctx.app, conversation);
    // The person who left hears it too: without them in memberIds, their client drops the room.
    publishConversationTo(ctx.app, conversation, member);
    return {};
  });

  router.post("/api/rooms/:roomId/read", (ctx) => {
    const { member, conversation } = readableConversation(ctx, ctx.params.roomId!);
    conversation.lastReadAt[member.id] = ctx.app.store.now();
    publishConversationTo(ctx.app, conversation, member);
    return {};
  });

  router.put("/api/rooms/:roomId/notify", async (ctx) => {
    const { member, conversation } = readableConversation(ctx, ctx.params.roomId!);
    const notify = (await ctx.json()).notify;
    if (notify !== "all" && notify !== "mentions" && notify !== "off") {
      throw new HttpError(400, "Choose all, mentions or off.");
    }
    conversation.notifyChoice[member.id] = notify as NotifyLevel;
    publishConversationTo(ctx.app, conversation, member);
    return ctx.app.store.conversationView(conversation, member);
  });

  router.post("/api/dms", async (ctx) => {
    const { member, workspace } = ctx.membership();
    const others = liveMembers(ctx, (await ctx.json()).memberIds).filter((m) => m.id !== member.id);
    if (others.length === 0) throw new HttpError(400, "Choose who to message.");
    const store = ctx.app.store;
    const ids = [member.id, ...others.map((m) => m.id)];
    const existing = findDm(store.conversationsOf(workspace.id), ids);
    const dm =
      existing ??
      newConversation(ctx, {
        kind: "dm",
        memberIds: ids,
        agents: others.filter((m) => m.kind === "agent").map((m) => ({ memberId: m.id })),
      });
    if (!existing) publishConversation(ctx.app, dm);
    return store.conversationView(dm, member);
  });

  router.post("/api/me/notes", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const existing = findDm(store.conversationsOf(workspace.id), [member.id], "notes");
    const notes = existing ?? newConversation(ctx, { kind: "dm", purpose: "notes", memberIds: [member.id] });
    if (!existing) publishConversation(ctx.app, notes);
    return store.conversationView(notes, member);
  });

  router.post("/api/agents/:agentId/chat", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const agent = store.members.get(ctx.params.agentId!);
    if (!agent || agent.workspaceId !== workspace.id || agent.kind !== "agent" || agent.removedAt || !seesAgent(agent, member)) throw notFound("agent");
    const existing = store
      .conversationsOf(workspace.id)
      .find((c) => c.kind === "agent" && c.agentId === agent.id && c.memberIds.includes(member.id));
    const chat =
      existing ??
      newConversation(ctx, {
        kind: "agent",
        agentId: agent.id,
        memberIds: [member.id, agent.id],
        agents: [{ memberId: agent.id }],
      });
    if (!existing) publishConversation(ctx.app, chat);
    return store.conversationView(chat, member);
  });
}
