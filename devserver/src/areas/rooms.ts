import type { Ctx, Handler } from "../routing.ts";
import { HttpError, noContent } from "../http.ts";
import { postMessage, publishConversation } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { ConversationRecord, MemberRecord, MessageRecord } from "../types.ts";
import { postableConversation, readableConversation } from "./conversationAccess.ts";

/*
 * Managing rooms: editing, people and agents, the guideline and the answering
 * agent (each with its system line), archive, restore, move and delete.
 * Only the room's creator or a workspace owner manages a room.
 */

const EDIT_NAME = /^[a-z0-9][a-z0-9-]{0,39}$/;
const GUIDELINE_MAX = 4000;
const ROOM_COLOUR_KEYS = new Set([
  "sage", "periwinkle", "lilac", "pink", "amber", "sky", "leaf", "coral", "green",
  "blue", "indigo", "violet", "rose", "red", "orange", "gold", "olive", "slate",
]);

function managedRoom(ctx: Ctx, id: string) {
  const found = readableConversation(ctx, id);
  const { member, conversation } = found;
  if (conversation.kind !== "room") throw new HttpError(400, "That isn't a room.");
  if (conversation.createdBy !== member.id && member.role !== "owner") {
    throw new HttpError(403, "Only the room's creator or a workspace owner can do that.");
  }
  return found;
}

function nameTaken(ctx: Ctx, workspaceId: string, name: string, except?: string): boolean {
  return ctx.app.store.conversationsOf(workspaceId).some((c) => c.kind === "room" && c.name === name && c.id !== except);
}

/** Adds a system line to a conversation and tells its readers. */
function postSystemLine(ctx: Ctx, conversation: ConversationRecord, system: MessageRecord["system"]): MessageRecord {
  return postMessage(ctx.app, conversation, null, "", null, [], {}, (message) => {
    message.kind = "system";
    message.system = system;
  });
}

function liveHumans(ctx: Ctx, workspaceId: string, ids: unknown): MemberRecord[] {
  if (!Array.isArray(ids)) return [];
  return ids
    .map((id) => (typeof id === "string" ? ctx.app.store.members.get(id) : undefined))
    .filter((m): m is MemberRecord => Boolean(m && m.workspaceId === workspaceId && !m.removedAt && m.kind === "human"));
}

function tellRemoved(ctx: Ctx, conversation: ConversationRecord, memberIds: string[]): void {
  const ids = new Set(memberIds);
  ctx.app.hub.publishEach(conversation.workspaceId, (m) =>
    ids.has(m.id) ? { type: "conversation.removed", conversationId: conversation.id } : null,
  );
}

export function registerRooms(router: Router<Handler>): void {
  router.patch("/api/rooms/:roomId", async (ctx) => {
    const { member, workspace, conversation } = managedRoom(ctx, ctx.params.roomId!);
    const body = await ctx.json();
    if (body.name !== undefined) {
      const name = typeof body.name === "string" ? body.name.trim() : "";
      if (!EDIT_NAME.test(name)) throw new HttpError(400, "Use 1 to 40 lowercase letters, numbers and dashes, starting with a letter or number.");
      if (nameTaken(ctx, workspace.id, name, conversation.id)) throw new HttpError(409, `#${name} is taken. Try another.`);
      conversation.name = name;
    }
    if (typeof body.topic === "string") conversation.topic = body.topic.trim().slice(0, 80);
    if (typeof body.icon === "string") conversation.icon = body.icon;
    if (body.color === null) conversation.color = "";
    else if (typeof body.color === "string") {
      if (!ROOM_COLOUR_KEYS.has(body.color)) throw new HttpError(400, "That isn't one of the room colours.");
      conversation.color = body.color;
    }
    publishConversation(ctx.app, conversation);
    return ctx.app.store.conversationView(conversation, member);
  });

  router.post("/api/rooms/:roomId/members", async (ctx) => {
    const { member, workspace, conversation } = readableConversation(ctx, ctx.params.roomId!);
    if (conversation.kind !== "room") throw new HttpError(400, "That isn't a room.");
    if (!conversation.memberIds.includes(member.id)) throw new HttpError(403, "Join the room before adding people to it.");
    const people = liveHumans(ctx, workspace.id, (await ctx.json()).memberIds);
    for (const person of people) if (!conversation.memberIds.includes(person.id)) conversation.memberIds.push(person.id);
    publishConversation(ctx.app, conversation);
    return ctx.app.store.conversationView(conversation, member);
  });

  router.delete("/api/rooms/:roomId/members/:memberId", (ctx) => {
    const { member, conversation } = managedRoom(ctx, ctx.params.roomId!);
    const gone = ctx.params.memberId!;
    if (gone === member.id) throw new HttpError(400, "Leave the room instead.");
    conversation.memberIds = conversation.memberIds.filter((id) => id !== gone);
    publishConversation(ctx.app, conversation);
    tellRemoved(ctx, conversation, [gone]);
    return ctx.app.store.conversationView(conversation, member);
  });

  router.delete("/api/rooms/:roomId/agents/:agentId", (ctx) => {
    const { member, conversation } = readableConversation(ctx, ctx.params.roomId!);
    const agentId = ctx.params.agentId!;
    const entry = conversation.agents.find((a) => a.memberId === agentId);
    if (!entry) throw new HttpError(404, "That agent isn't in this room.");
    const manages = conversation.createdBy === member.id || member.role === "owner";
    if (conversation.kind === "room" && entry.addedBy !== member.id && !manages) {
      throw new HttpError(403, "Only whoever added the agent, the room's creator or a workspace owner can remove it.");
    }
    conversation.agents = conversation.agents.filter((a) => a.memberId !== agentId);
    conversation.memberIds = conversation.memberIds.filter((id) => id !== agentId);
    if (conversation.answerAgentId === agentId) conversation.answerAgentId = null;
    publishConversation(ctx.app, conversation);
    return ctx.app.store.conversationView(conversation, member);
  });

  router.put("/api/rooms/:roomId/guideline", async (ctx) => {
    const { member, conversation } = postableConversation(ctx, ctx.params.roomId!, "You can't change this conversation's guideline.");
    const text = (await ctx.json()).text;
    if (typeof text !== "string") throw new HttpError(400, "Send the guideline's text.");
    if (text.length > GUIDELINE_MAX) throw new HttpError(400, `A guideline has at most ${GUIDELINE_MAX.toLocaleString("en-US")} characters.`);
    const cleared = !text.trim();
    if (cleared) delete conversation.guideline;
    else conversation.guideline = { text, updatedBy: member.id, updatedAt: ctx.app.store.now() };
    postSystemLine(ctx, conversation, { event: "guideline_updated", cleared, actorId: member.id });
    publishConversation(ctx.app, conversation);
    return ctx.app.store.conversationView(conversation, member);
  });

  router.put("/api/rooms/:roomId/responder", async (ctx) => {
    const { member, conversation } = readableConversation(ctx, ctx.params.roomId!);
    if (conversation.kind !== "room" || !ctx.app.store.canPost(conversation, member)) throw new HttpError(403, "You can't change who answers here.");
    const agentId = (await ctx.json()).agentId;
    if (agentId !== null) {
      const agent = typeof agentId === "string" ? ctx.app.store.members.get(agentId) : undefined;
      if (!agent || agent.kind !== "agent" || agent.workspaceId !== conversation.workspaceId || agent.removedAt) throw new HttpError(400, "Choose an agent of this workspace.");
      if (conversation.private && !conversation.agents.some((a) => a.memberId === agent.id)) throw new HttpError(400, "Add the agent to this room first.");
    }
    conversation.answerAgentId = agentId as string | null;
    postSystemLine(ctx, conversation, { event: "responder_changed", ...(agentId ? { agentId } : {}), actorId: member.id });
    publishConversation(ctx.app, conversation);
    return ctx.app.store.conversationView(conversation, member);
  });

  router.post("/api/rooms/:roomId/archive", (ctx) => {
    const { member, conversation } = managedRoom(ctx, ctx.params.roomId!);
    if (conversation.purpose) throw new HttpError(400, "This room can't be archived.");
    if (!conversation.archivedAt) conversation.archivedAt = ctx.app.store.now();
    publishConversation(ctx.app, conversation);
    return ctx.app.store.conversationView(conversation, member);
  });

  router.post("/api/rooms/:roomId/restore", (ctx) => {
    const { member, conversation } = managedRoom(ctx, ctx.params.roomId!);
    conversation.archivedAt = null;
    publishConversation(ctx.app, conversation);
    return ctx.app.store.conversationView(conversation, member);
  });

  router.delete("/api/rooms/:roomId", async (ctx) => {
    const { conversation } = managedRoom(ctx, ctx.params.roomId!);
    if (conversation.purpose) throw new HttpError(400, "This room can't be deleted.");
    const typed = (await ctx.json()).confirmName;
    const text = typeof typed === "string" ? typed.trim() : "";
    if (text !== conversation.name && text !== `#${conversation.name}`) {
      throw new HttpError(400, `Type ${conversation.name} to confirm.`);
    }
    const store = ctx.app.store;
    const readers = store.membersOf(conversation.workspaceId).filter((m) => store.canRead(conversation, m)).map((m) => m.id);
    for (const message of store.messagesIn(conversation.id)) store.messages.delete(message.id);
    store.conversations.delete(conversation.id);
    tellRemoved(ctx, conversation, readers);
    return noContent();
  });

  router.post("/api/rooms/:roomId/move", async (ctx) => {
    const { user, conversation } = managedRoom(ctx, ctx.params.roomId!);
    if (conversation.purpose) throw new HttpError(400, "This room can't be moved.");
    const body = await ctx.json();
    const store = ctx.app.store;
    const target = typeof body.targetWorkspaceId === "string" ? store.workspaces.get(body.targetWorkspaceId) : undefined;
    const mine = target ? store.memberIn(target.id, user.id) : undefined;
    if (!target || !mine || target.id === conversation.workspaceId) throw new HttpError(400, "Choose another workspace you're in.");

    let name = conversation.name;
    for (let n = 2; nameTaken(ctx, target.id, name); n++) name = `${conversation.name}-${n}`;
    // People come along by account; everyone else keeps their name as a former member.
    const mapped = new Map<string, string>();
    for (const id of conversation.memberIds) {
      const old = store.members.get(id);
      const there = old?.userId ? store.memberIn(target.id, old.userId) : undefined;
      if (there) mapped.set(id, there.id);
    }
    const copy = store.addConversation({
      workspaceId: target.id,
      kind: "room",
      name,
      topic: conversation.topic,
      icon: conversation.icon,
      color: conversation.color,
      private: conversation.private,
      memberIds: [...new Set([mine.id, ...mapped.values()])],
      createdBy: mine.id,
      createdAt: store.now(),
    });
    const former = new Set<string>();
    const ids = new Map<string, string>();
    let messages = 0;
    let polls = 0;
    for (const message of store.messagesIn(conversation.id)) {
      if (message.deleted || message.kind !== "message") continue;
      const author = message.authorMemberId ? store.members.get(message.authorMemberId) : undefined;
      const there = author?.userId ? store.memberIn(target.id, author.userId) : undefined;
      if (author && !there) former.add(author.id);
      if (message.poll) polls++;
      const moved: MessageRecord = {
        ...message,
        id: store.newId("msg"),
        workspaceId: target.id,
        roomId: copy.id,
        parentId: message.parentId ? (ids.get(message.parentId) ?? null) : null,
        authorMemberId: there?.id ?? null,
        formerAuthor: author && !there ? { displayName: author.displayName } : undefined,
        reactions: message.reactions.map((r) => ({ ...r, memberIds: r.memberIds.flatMap((id) => (mapped.has(id) ? [mapped.get(id)!] : [])) })),
        mentionIds: message.mentionIds.flatMap((id) => (mapped.has(id) ? [mapped.get(id)!] : [])),
        poll: undefined,
        replyAuthorIds: [],
        seq: store.nextSeq(),
      };
      ids.set(message.id, moved.id);
      store.messages.set(moved.id, moved);
      messages++;
    }
    const skippedAgents = conversation.agents.map((a) => store.members.get(a.memberId)?.displayName).filter((n): n is string => Boolean(n));
    const archive = body.archiveOriginal === true && !conversation.archivedAt;
    if (archive) conversation.archivedAt = store.now();
    const originalArchived = Boolean(conversation.archivedAt);
    publishConversation(ctx.app, conversation);
    publishConversation(ctx.app, copy);
    return {
      room: { id: copy.id, name: copy.name },
      workspaceName: target.name,
      messages,
      formerAuthors: former.size,
      originalArchived,
      skipped: {
        agents: skippedAgents,
        runs: [...store.runs.values()].filter((r) => r.roomId === conversation.id).length,
        automations: 0,
        apps: 0,
        polls,
        voiceCalls: 0,
        scheduledMessages: 0,
        savedMessages: 0,
      },
    };
  });

}
