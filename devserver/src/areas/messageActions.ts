import type { Ctx, DevServer, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { postMessage, publishConversation } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { ConversationRecord, MemberRecord, MessageRecord } from "../types.ts";
import { readableConversation } from "./conversationAccess.ts";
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

const URGENCY = [
  { value: "now", text: "Now" },
  { value: "soon", text: "Soon" },
  { value: "whenever", text: "Whenever" },
];

/** The demo relay's one form: what "File a report…" opens. */
const REPORT_FORM = {
  title: "File a report",
  callback_id: "report",
  submit: "File the report",
  blocks: [
    { type: "context", elements: [{ type: "text", text: "The message goes with the report." }] },
    {
      type: "form",
      fields: [
        { type: "input", action_id: "title", label: "Title", placeholder: "What went wrong", max: 200 },
        { type: "menu", action_id: "urgency", label: "How urgent", placeholder: "Choose…", options: URGENCY, initial: "soon" },
        { type: "input", action_id: "details", label: "Details", multiline: true, optional: true, max: 2000 },
      ],
    },
  ],
};

/** The relay answers a while later, to the person who asked only, as a real relay's answer would arrive. */
function answerLater(app: DevServer, message: MessageRecord, member: MemberRecord, result: Record<string, unknown>): void {
  const answer = { type: "message_action.answer", messageId: message.id, roomId: message.roomId, relay: { id: DEMO_RELAY.id, name: DEMO_RELAY.name }, result };
  const store = app.store;
  setTimeout(() => {
    // A reset in between (the tests' controls) made a new workspace that never asked.
    if (app.store === store) app.hub.publish(message.workspaceId, answer, (m) => m.id === member.id);
  }, LATER_ANSWER_MS).unref?.();
}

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
        return { open: REPORT_FORM };
      case "forward":
        return {};
      case "later":
        answerLater(ctx.app, message, member, {
          toast: "Harbor Desk looked at it.",
          private: { text: "**Harbor Desk looked at it.** Nothing here needs the desk; it's noted for the next review." },
        });
        return {};
      default:
        throw notFound("action");
    }
  });

  router.post("/api/messages/:messageId/message-actions/:relayId/submit", async (ctx) => {
    const { member, message } = roomMessage(ctx, ctx.params.messageId!);
    if (ctx.params.relayId !== DEMO_RELAY.id) throw notFound("form");
    const body = await ctx.json();
    if (body.callbackId !== REPORT_FORM.callback_id) throw notFound("form");
    const values = body.values && typeof body.values === "object" && !Array.isArray(body.values) ? (body.values as Record<string, unknown>) : {};
    const title = typeof values.title === "string" ? values.title.trim() : "";
    if (!title) return { errors: { title: "Give the report a title." } };
    if (title.length < 4) return { errors: { title: "Say a little more: four letters at least." } };
    const urgency = URGENCY.find((u) => u.value === values.urgency)?.text ?? "Soon";
    answerLater(ctx.app, message, member, {
      private: { text: `**Your report is with the desk.** “${title.slice(0, 120)}”, marked *${urgency.toLowerCase()}*. Someone picks it up within the hour.` },
    });
    return { toast: `Report “${title.slice(0, 120)}” filed.` };
  });
}

