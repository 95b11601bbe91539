import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { postMessage, publishMessage } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { MessageRecord } from "../types.ts";
import { readableConversation } from "./conversationAccess.ts";
import { addThreadLink, threadLinks } from "./fileSharing.ts";
import { notFound, optionalText } from "./util.ts";

function thread(ctx: Ctx) {
  const message = ctx.app.store.messages.get(ctx.params.messageId!);
  if (!message) throw notFound("message");
  const found = readableConversation(ctx, message.roomId);
  if (!found.workspace.capabilities.publicLinks) throw new HttpError(403, "Public links are off in this workspace.");
  const root = message.parentId ? ctx.app.store.messages.get(message.parentId)! : message;
  return { ...found, root };
}

/** Public links to a thread, and agents' cross-posts waiting for the person who asked. */
export function registerThreadSharing(router: Router<Handler>): void {
  router.get("/api/messages/:messageId/share/preview", (ctx) => {
    const { conversation, root } = thread(ctx);
    const store = ctx.app.store;
    const all = [root, ...store.repliesTo(root.id)];
    const shown = all.filter((m) => m.kind === "message" && !m.deleted);
    const author = (m: MessageRecord) => (m.authorMemberId ? store.members.get(m.authorMemberId) : undefined);
    return {
      title: root.body.split("\n")[0]!.slice(0, 80) || "A thread",
      messages: shown.map((m) => ({
        author: author(m)?.displayName ?? "Someone",
        agent: author(m)?.kind === "agent",
        at: m.createdAt,
        body: m.body,
        poll: [],
        files: m.attachments.map((a) => ({ id: a.id, name: a.name, size: a.size })),
      })),
      omitted: all.length - shown.length,
      lastMessageId: all[all.length - 1]!.id,
      private: conversation.kind !== "room" || conversation.private,
    };
  });

  router.get("/api/messages/:messageId/public-links", (ctx) => {
    const { member, workspace, root } = thread(ctx);
    return threadLinks(ctx, root.id, member, workspace);
  });

  router.post("/api/messages/:messageId/public-links", async (ctx) => {
    const { member, workspace, conversation, root } = thread(ctx);
    const store = ctx.app.store;
    const body = await ctx.json();
    const isPrivate = conversation.kind !== "room" || conversation.private;
    if (isPrivate && body.confirmPrivate !== true) throw new HttpError(400, "This thread is private: confirm that you want to publish it.");
    const files = new Set([root, ...store.repliesTo(root.id)].flatMap((m) => m.attachments.map((a) => a.id)));
    const fileIds = Array.isArray(body.fileIds) ? body.fileIds.filter((id): id is string => typeof id === "string") : [];
    if (fileIds.some((id) => !files.has(id))) throw new HttpError(400, "Only the thread's own files can be included.");
    const expiresAt = optionalText(body, "expiresAt") ?? null;
    if (expiresAt && Number.isNaN(Date.parse(expiresAt))) throw new HttpError(400, "That expiry isn't a time.");
    const shown = [root, ...store.repliesTo(root.id)].filter((m) => m.kind === "message" && !m.deleted);
    return addThreadLink(
      ctx,
      {
        workspaceId: conversation.workspaceId,
        rootId: root.id,
        roomId: conversation.id,
        name: root.body.split("\n")[0]!.slice(0, 80) || "A thread",
        fileIds,
        lastMessageId: optionalText(body, "lastMessageId") ?? root.id,
        messageCount: shown.length,
        expiresAt,
        createdBy: member.id,
      },
      member,
      workspace,
    );
  });

  router.post("/api/cross-posts/:id/confirm", async (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const body = await ctx.json();
    const holder = [...store.messages.values()].find(
      (m) => m.workspaceId === workspace.id && (m.system?.crossPost as { id?: string } | undefined)?.id === ctx.params.id,
    );
    const crossPost = holder?.system?.crossPost as Record<string, unknown> | undefined;
    if (!holder || !crossPost) throw notFound("cross-post");
    if (crossPost.requesterId !== member.id) throw new HttpError(403, "Only whoever asked the agent can confirm this.");
    if (crossPost.status !== "pending_confirm") throw new HttpError(409, "This was settled already.");
    const target = store.conversations.get(String(crossPost.targetRoomId ?? ""));
    const agent = store.members.get(String(crossPost.agentId ?? ""));
    if (body.post === true) {
      if (!target || !agent || !store.canPost(target, member)) {
        crossPost.status = "failed";
        crossPost.reason = "you can't post there any more";
      } else {
        const posted = postMessage(ctx.app, target, agent, String(crossPost.preview ?? crossPost.what ?? ""), null);
        crossPost.status = "posted";
        crossPost.postedMessageId = posted.id;
      }
    } else {
      crossPost.status = "cancelled";
    }
    publishMessage(ctx.app, "message.updated", holder);
    return { ...crossPost, targetLabel: target?.kind === "room" ? `#${target.name}` : "a direct message" };
  });
}
