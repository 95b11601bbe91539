import { HttpError } from "../http.ts";
import { postMessage, publishConversation } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Handler } from "../routing.ts";
import { readableConversation } from "./conversationAccess.ts";

const NOTE_MAX_CHARS = 4000;

/**
 * A conversation between agents that a person only watches: a note its agents
 * read without being started by it, stepping in to take part, and keeping it
 * in the background.
 */
export function registerWatching(router: Router<Handler>): void {
  // {body}: a note from someone watching; it shows as their note and starts nobody.
  router.post("/api/rooms/:roomId/notes", async (ctx) => {
    const { member, conversation } = readableConversation(ctx, ctx.params.roomId!);
    if (!conversation.observerIds.includes(member.id)) throw new HttpError(403, "Only someone watching this conversation can leave a note.");
    if (conversation.archivedAt) throw new HttpError(403, "This conversation is archived. Nobody can post in it.");
    const body = await ctx.json();
    const text = typeof body.body === "string" ? body.body.trim() : "";
    if (!text) throw new HttpError(400, "Write something first.");
    if (text.length > NOTE_MAX_CHARS) throw new HttpError(413, `A note holds at most ${NOTE_MAX_CHARS} characters.`);
    const first = member.displayName.trim().split(/\s+/)[0] ?? "";
    const note = postMessage(ctx.app, conversation, member, text, null, [], { observerNote: { first } });
    return ctx.app.store.messageView(note);
  });

  // Someone watching joins the conversation: from now on what they write reaches its agents.
  router.post("/api/rooms/:roomId/step-in", (ctx) => {
    const { member, conversation } = readableConversation(ctx, ctx.params.roomId!);
    if (!conversation.observerIds.includes(member.id)) throw new HttpError(409, "You're already taking part in this conversation.");
    conversation.observerIds = conversation.observerIds.filter((id) => id !== member.id);
    if (!conversation.memberIds.includes(member.id)) conversation.memberIds = [...conversation.memberIds, member.id];
    publishConversation(ctx.app, conversation);
    return ctx.app.store.conversationView(conversation, member);
  });

  // {background}: a conversation between agents whose agents leave no sessions behind.
  router.put("/api/rooms/:roomId/background", async (ctx) => {
    const { member, conversation } = readableConversation(ctx, ctx.params.roomId!);
    if (conversation.purpose !== "agent_chat") throw new HttpError(400, "Only a conversation between agents can be kept in the background.");
    const body = await ctx.json();
    if (typeof body.background !== "boolean") throw new HttpError(400, "Send {background: true or false}.");
    conversation.background = body.background;
    publishConversation(ctx.app, conversation);
    return ctx.app.store.conversationView(conversation, member);
  });
}
