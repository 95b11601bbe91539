import type { Ctx, Handler } from "../app.ts";
import { HttpError } from "../http.ts";
import { postMessage, publishConversation } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { ConversationRecord, MessageRecord } from "../types.ts";
import { readableConversation } from "./conversations.ts";
import { addProposal } from "./knowledge.ts";
import { relayDirectory, relayForDm, roomRelayActions, runRelayAction } from "./relays.ts";
import { notFound, optionalText } from "./util.ts";

/** The demo relay: it takes direct messages and offers actions on room messages. */
const DEMO_RELAY = { id: "relay_desk", name: "Harbor Desk", handle: "harbor-desk", kind: "custom", takesDms: true };

/** Each demo action answers one way: a toast, a private answer, a form, nothing, or later as an event. */
const ACTIONS = [
  { id: "ticket", label: "Open a ticket" },
  { id: "summary", label: "Summarize for me" },
  { id: "report", label: "File a report…" },
  { id: "forward", label: "Forward to the desk" },
  { id: "later", label: "Check it later" },
];

const LATER_ANSWER_MS = 800;

function readableMessage(ctx: Ctx, id: string) {
  const message = ctx.app.store.messages.get(id);
  if (!message) throw notFound("message");
  return { ...readableConversation(ctx, message.roomId), message };
}

function roomMessage(ctx: Ctx, id: string) {
  const found = readableMessage(ctx, id);
  if (found.conversation.kind !== "room" || found.conversation.archivedAt) throw new HttpError(400, "Relays act only on messages in open rooms.");
  return found;
}

function notesOf(ctx: Ctx): ConversationRecord {
  const { member, workspace } = ctx.membership();
  const store = ctx.app.store;
  const held = store.conversationsOf(workspace.id).find((c) => c.kind === "dm" && c.purpose === "notes" && c.memberIds.includes(member.id));
  if (held) return held;
  const notes = store.addConversation({ workspaceId: workspace.id, kind: "dm", purpose: "notes", memberIds: [member.id], createdBy: member.id, createdAt: store.now() });
  publishConversation(ctx.app, notes);
  return notes;
}

/** Save to notes, save to knowledge, and relays' message actions. */
export function registerMessageActions(router: Router<Handler>): void {
  router.post("/api/messages/:messageId/save-to-notes", (ctx) => {
    const { member, conversation, message } = readableMessage(ctx, ctx.params.messageId!);
    if (message.deleted || message.kind === "system") throw new HttpError(400, "That message can't be sent to yourself.");
    const store = ctx.app.store;
    const notes = notesOf(ctx);
    const author = message.authorMemberId ? store.members.get(message.authorMemberId) : undefined;
    const copy = postMessage(ctx.app, notes, member, message.body || " ", null, [...message.attachments], {}, (record: MessageRecord) => {
      record.savedFrom = {
        roomId: conversation.id,
        ...(conversation.kind === "room" ? { roomName: conversation.name } : {}),
        messageId: message.id,
        ...(author ? { authorName: author.displayName } : {}),
      };
    });
    return store.messageView(copy);
  });

  router.post("/api/messages/:messageId/knowledge", (ctx) => {
    const { conversation, message } = readableMessage(ctx, ctx.params.messageId!);
    if (conversation.kind !== "room" || conversation.private || conversation.purpose || conversation.archivedAt) {
      throw new HttpError(400, "Only messages in open, public rooms can become knowledge.");
    }
    if (!message.body.trim()) throw new HttpError(400, "That message has no text to save.");
    const { member } = ctx.membership();
    const firstLine = message.body.trim().split("\n")[0]!.replace(/[#*_`>]/g, "").trim().slice(0, 80) || "Saved message";
    const proposal = addProposal(ctx.app, {
      workspaceId: conversation.workspaceId,
      pageId: null,
      title: firstLine,
      body: message.body,
      agentId: message.authorMemberId ?? member.id,
      requestedBy: member.id,
      sourceMessageId: message.id,
      roomId: conversation.id,
    });
    return { proposalId: proposal.id };
  });

  router.get("/api/relays", (ctx) => {
    const { workspace } = ctx.membership();
    return [DEMO_RELAY, ...relayDirectory(ctx.app.store, workspace.id)];
  });

  router.post("/api/relays/:relayId/dm", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const made = relayForDm(store, workspace.id, ctx.params.relayId!);
    if (ctx.params.relayId !== DEMO_RELAY.id && !made) throw notFound("relay");
    const relay = made ? { id: made.id, name: made.name } : { id: DEMO_RELAY.id, name: DEMO_RELAY.name };
    const held = store
      .conversationsOf(workspace.id)
      .find((c) => c.purpose === "relay_dm" && c.relay?.id === relay.id && c.memberIds.includes(member.id) && !c.archivedAt);
    const dm =
      held ??
      store.addConversation({
        workspaceId: workspace.id,
        kind: "dm",
        purpose: "relay_dm",
        relay,
        memberIds: [member.id],
        createdBy: member.id,
        createdAt: store.now(),
      });
    if (!held) publishConversation(ctx.app, dm);
    return store.conversationView(dm, member);
  });

  router.get("/api/rooms/:roomId/message-actions", (ctx) => {
    const { conversation } = readableConversation(ctx, ctx.params.roomId!);
    if (conversation.kind !== "room") return { actions: [] };
    const demo = ACTIONS.map((a) => ({ ...a, relayId: DEMO_RELAY.id, relayName: DEMO_RELAY.name }));
    return { actions: [...demo, ...roomRelayActions(ctx.app.store, conversation.workspaceId, conversation.id)] };
  });

  router.post("/api/messages/:messageId/message-actions/:relayId", async (ctx) => {
    const { member, conversation, message } = roomMessage(ctx, ctx.params.messageId!);
    const body = await ctx.json();
    if (typeof body.clickId !== "string" || !body.clickId) throw new HttpError(400, "Send a clickId.");
    if (ctx.params.relayId !== DEMO_RELAY.id) {
      // A made relay hears the message at its webhook and answers through the relay API.
      if (!runRelayAction(ctx.app, ctx.params.relayId!, optionalText(body, "actionId") ?? "", body.clickId, message, conversation, member)) throw notFound("action");
      return {};
    }
    switch (optionalText(body, "actionId")) {
      case "ticket":
        return { toast: "Ticket HD-12 opened from this message." };
      case "summary":
        return { private: { text: `Summary: ${message.body.slice(0, 120)}` } };
      case "report":
        return { open: { title: "File a report", callback_id: "report", fields: [{ name: "title", label: "Title" }] } };
      case "forward":
        return {};
      case "later": {
        const app = ctx.app;
        setTimeout(() => {
          app.hub.publish(
            message.workspaceId,
            { type: "message_action.answer", messageId: message.id, roomId: conversation.id, relay: { id: DEMO_RELAY.id, name: DEMO_RELAY.name }, result: { toast: "Harbor Desk looked at it." } },
            (m) => m.id === member.id,
          );
        }, LATER_ANSWER_MS);
        return {};
      }
      default:
        throw notFound("action");
    }
  });

  router.post("/api/messages/:messageId/message-actions/:relayId/submit", async (ctx) => {
    roomMessage(ctx, ctx.params.messageId!);
    if (ctx.params.relayId !== DEMO_RELAY.id) throw notFound("form");
    const body = await ctx.json();
    const values = body.values && typeof body.values === "object" ? (body.values as Record<string, unknown>) : {};
    const title = typeof values.title === "string" ? values.title.trim() : "";
    if (!title) return { errors: { title: "Give the report a title." } };
    return { toast: `Report “${title}” filed.` };
  });
}

