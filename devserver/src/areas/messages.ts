import type { Ctx, Handler } from "../routing.ts";
import { HttpError, noContent } from "../http.ts";
import { mentionsIn, postMessage, publishMessage } from "../messaging.ts";
import type { Router } from "../router.ts";
import { MESSAGE_PAGE_SIZE } from "../store.ts";
import type { MessageRecord } from "../types.ts";
import { inCurrentChatConversation } from "./agentChats.ts";
import { readableConversation } from "./conversationAccess.ts";
import { notFound } from "./util.ts";

const MAX_BODY_CHARS = 40_000;

/** A message in a conversation the signed-in member may read; 404 otherwise. */
function readableMessage(ctx: Ctx, id: string) {
  const message = ctx.app.store.messages.get(id);
  if (!message) throw notFound("message");
  const found = readableConversation(ctx, message.roomId);
  return { ...found, message };
}

/** Orders by time, then by insertion: the stable order pages are cut from. */
const before = (a: MessageRecord, b: { createdAt: string; seq: number }) =>
  a.createdAt < b.createdAt || (a.createdAt === b.createdAt && a.seq < b.seq);

/** Messages: pages, posting, threads, edits, deletions, reactions, pins and search. */
export function registerMessages(router: Router<Handler>): void {
  // One page of at most 60 top-level messages, oldest first, strictly before the cursor
  // (a time, or a message id).
  router.get("/api/rooms/:roomId/messages", (ctx) => {
    const { conversation } = readableConversation(ctx, ctx.params.roomId!);
    const store = ctx.app.store;
    let list = store.messagesIn(conversation.id).filter((m) => m.parentId === null);
    // An agent chat's pages hold its current conversation; earlier ones have their own calls.
    if (conversation.kind === "agent") list = list.filter(inCurrentChatConversation(store, conversation));
    const cursor = ctx.query.get("before");
    if (cursor) {
      const anchor = store.messages.get(cursor);
      const time = Date.parse(cursor);
      if (anchor && anchor.roomId === conversation.id) list = list.filter((m) => before(m, anchor));
      else if (!Number.isNaN(time)) list = list.filter((m) => Date.parse(m.createdAt) < time);
      else throw new HttpError(400, "The before cursor must be a time or a message id.");
    }
    return list.slice(-MESSAGE_PAGE_SIZE).map((m) => store.messageView(m));
  });

  router.post("/api/rooms/:roomId/messages", async (ctx) => {
    const { member, conversation } = readableConversation(ctx, ctx.params.roomId!);
    if (!ctx.app.store.canPost(conversation, member)) throw new HttpError(403, "You can't post in this conversation.");
    const body = await ctx.json();
    const text = typeof body.body === "string" ? body.body : "";
    if (!text.trim()) throw new HttpError(400, "Write something first.");
    if (text.length > MAX_BODY_CHARS) throw new HttpError(413, "That message is too long. Split it into parts.");
    let parent: MessageRecord | null = null;
    if (typeof body.parentId === "string" && body.parentId) {
      parent = ctx.app.store.messages.get(body.parentId) ?? null;
      if (!parent || parent.roomId !== conversation.id || parent.parentId !== null) {
        throw new HttpError(400, "That thread isn't in this conversation.");
      }
    }
    return ctx.app.store.messageView(postMessage(ctx.app, conversation, member, text, parent));
  });

  router.get("/api/messages/:messageId/thread", (ctx) => {
    const { message } = readableMessage(ctx, ctx.params.messageId!);
    const store = ctx.app.store;
    const root = message.parentId ? store.messages.get(message.parentId)! : message;
    return { root: store.messageView(root), replies: store.repliesTo(root.id).map((m) => store.messageView(m)) };
  });

  router.patch("/api/messages/:messageId", async (ctx) => {
    const { member, message } = readableMessage(ctx, ctx.params.messageId!);
    if (message.authorMemberId !== member.id || message.deleted) throw new HttpError(403, "You can only edit your own messages.");
    const text = (await ctx.json()).body;
    if (typeof text !== "string" || !text.trim()) throw new HttpError(400, "Write something first.");
    if (text.length > MAX_BODY_CHARS) throw new HttpError(413, "That message is too long. Split it into parts.");
    const mentions = mentionsIn(ctx.app, message.workspaceId, text);
    message.body = text;
    message.mentionIds = mentions.ids;
    message.roomMention = mentions.room;
    message.editedAt = ctx.app.store.now();
    publishMessage(ctx.app, "message.updated", message);
    return ctx.app.store.messageView(message);
  });

  router.delete("/api/messages/:messageId", (ctx) => {
    const { member, workspace, conversation, message } = readableMessage(ctx, ctx.params.messageId!);
    if (message.authorMemberId !== member.id) throw new HttpError(403, "You can only delete your own messages.");
    const minutes = workspace.capabilities.messageDeleteMinutes;
    if (Date.now() - Date.parse(message.createdAt) > minutes * 60_000) {
      throw new HttpError(403, `Messages can be deleted only in the first ${minutes} minutes.`);
    }
    const store = ctx.app.store;
    if (message.pinned) {
      // Readers count the room's pins from this event; it goes out before the deletion, while
      // their copy of the message still says it was pinned.
      ctx.app.hub.publish(message.workspaceId, { type: "pin.changed", roomId: message.roomId, messageId: message.id, pinned: false }, (m) =>
        store.canRead(conversation, m),
      );
    }
    if (message.parentId === null && message.replyCount > 0) {
      // A thread root stays as a tombstone so its replies keep their place.
      message.deleted = true;
      message.pinned = false;
      publishMessage(ctx.app, "message.updated", message);
    } else {
      store.messages.delete(message.id);
      ctx.app.hub.publish(
        message.workspaceId,
        {
          type: "message.deleted",
          messageId: message.id,
          roomId: message.roomId,
          parentId: message.parentId,
          authorMemberId: message.authorMemberId,
          createdAt: message.createdAt,
        },
        (m) => store.canRead(conversation, m),
      );
    }
    return noContent();
  });

  router.post("/api/messages/:messageId/reactions", async (ctx) => {
    const { member, conversation, message } = readableMessage(ctx, ctx.params.messageId!);
    if (!ctx.app.store.canPost(conversation, member)) throw new HttpError(403, "You can't react in this conversation.");
    const emoji = (await ctx.json()).emoji;
    if (typeof emoji !== "string" || !emoji || emoji.length > 64) throw new HttpError(400, "Choose an emoji.");
    let reaction = message.reactions.find((r) => r.emoji === emoji);
    if (!reaction) {
      reaction = { emoji, memberIds: [], relays: [] };
      message.reactions.push(reaction);
    }
    if (reaction.memberIds.includes(member.id)) reaction.memberIds = reaction.memberIds.filter((id) => id !== member.id);
    else reaction.memberIds.push(member.id);
    message.reactions = message.reactions.filter((r) => r.memberIds.length > 0 || r.relays.length > 0);
    publishMessage(ctx.app, "message.updated", message);
    return ctx.app.store.messageView(message);
  });

  router.get("/api/rooms/:roomId/pins", (ctx) => {
    const { conversation } = readableConversation(ctx, ctx.params.roomId!);
    const store = ctx.app.store;
    // Newest pin first; a pin without a time (none made here lacks one) counts from its message.
    const pinnedAt = (m: MessageRecord) => m.pinnedAt ?? m.createdAt;
    return store
      .messagesIn(conversation.id)
      .filter((m) => m.pinned && !m.deleted)
      .sort((a, b) => pinnedAt(b).localeCompare(pinnedAt(a)))
      .map((m) => ({ messageId: m.id, message: store.messageView(m), pinnedBy: m.pinnedBy ?? null, pinnedAt: pinnedAt(m) }));
  });

  const setPinned = (pinned: boolean) => (ctx: Ctx) => {
    const { member, conversation, message } = readableMessage(ctx, ctx.params.messageId!);
    if (!ctx.app.store.canPost(conversation, member)) throw new HttpError(403, "You can't pin in this conversation.");
    if (message.deleted) throw notFound("message");
    if (message.pinned !== pinned) {
      message.pinned = pinned;
      if (pinned) {
        message.pinnedBy = member.id;
        message.pinnedAt = ctx.app.store.now();
      } else {
        delete message.pinnedBy;
        delete message.pinnedAt;
      }
      ctx.app.hub.publish(message.workspaceId, { type: "pin.changed", roomId: message.roomId, messageId: message.id, pinned }, (m) =>
        ctx.app.store.canRead(conversation, m),
      );
    }
    return {};
  };
  router.post("/api/messages/:messageId/pin", setPinned(true));
  router.delete("/api/messages/:messageId/pin", setPinned(false));

  router.get("/api/search", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    // "from:@handle" at the start keeps one member's messages; the rest is the text to find.
    const query = (ctx.query.get("q") ?? "").trim();
    const from = /^from:@?([A-Za-z0-9_-]+)\s*/i.exec(query);
    const needle = (from ? query.slice(from[0].length) : query).trim().toLowerCase();
    if (!needle && !from) return [];
    const author = from ? store.memberByHandle(workspace.id, from[1]!) : undefined;
    if (from && !author) return [];
    const roomId = ctx.query.get("roomId");
    const hits = [];
    for (const conversation of store.conversationsOf(workspace.id)) {
      if (roomId && conversation.id !== roomId) continue;
      if (!conversation.memberIds.includes(member.id) && !conversation.observerIds.includes(member.id)) continue;
      for (const message of store.messagesIn(conversation.id)) {
        if (message.deleted || (author && message.authorMemberId !== author.id)) continue;
        if (message.body.toLowerCase().includes(needle)) hits.push(message);
      }
    }
    hits.sort((a, b) => (a.createdAt < b.createdAt ? 1 : -1));
    return hits.slice(0, 50).map((message) => ({ message: store.messageView(message) }));
  });
}
