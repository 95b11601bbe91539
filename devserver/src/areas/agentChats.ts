import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { postMessage, publishConversation, newMessageRecord } from "../messaging.ts";
import type { Router } from "../router.ts";
import { MESSAGE_PAGE_SIZE, type ChatConversation, type ChatConversations, type Store } from "../store.ts";
import type { ConversationRecord, GatewayRecord, MessageRecord } from "../types.ts";
import { readableConversation } from "./conversationAccess.ts";
import { notFound, optionalText } from "./util.ts";

/** The chat's conversations, made on first need with everything so far in one. */
export function chatConversations(store: Store, chat: ConversationRecord): ChatConversations {
  let held = store.agentChats.get(chat.id);
  if (!held) {
    const id = store.newId("cc");
    const first = store.messagesIn(chat.id).find((m) => m.kind === "message" && m.authorMemberId !== chat.agentId);
    held = { current: id, list: [{ id, title: titleFrom(first?.body), startedAt: chat.createdAt }] };
    store.agentChats.set(chat.id, held);
  }
  return held;
}

function titleFrom(body: string | undefined): string {
  const text = (body ?? "").replace(/\s+/g, " ").trim();
  if (!text) return "New conversation";
  return text.length > 60 ? `${text.slice(0, 59)}…` : text;
}

function conversationOf(message: MessageRecord, chats: ChatConversations): string {
  return message.chatConversationId ?? chats.current;
}

/** Whether an agent chat's message belongs to the conversation open now (what the room's pages show). */
export function inCurrentChatConversation(store: Store, chat: ConversationRecord): (message: MessageRecord) => boolean {
  const chats = chatConversations(store, chat);
  return (message) => conversationOf(message, chats) === chats.current;
}

/** Gives untagged messages to the current conversation before the current one changes. */
function settle(store: Store, chat: ConversationRecord, chats: ChatConversations): void {
  for (const message of store.messagesIn(chat.id)) if (!message.chatConversationId) message.chatConversationId = chats.current;
}

function chatOf(ctx: Ctx) {
  const found = readableConversation(ctx, ctx.params.id!);
  if (found.conversation.kind !== "agent") throw notFound("chat");
  return { ...found, chats: chatConversations(ctx.app.store, found.conversation) };
}

function findConversation(chats: ChatConversations, id: string): ChatConversation {
  const found = chats.list.find((c) => c.id === id);
  if (!found) throw notFound("conversation");
  return found;
}

// ---------- a small made-up history of the demo computer ----------

interface DemoSession {
  runtime: "claude-code" | "codex";
  sessionId: string;
  title: string;
  firstPrompt: string;
  gitBranch: string;
  folder: string;
  messages: number;
  hoursAgo: number;
  turns: { prompt: string; reply: string; steps: string[] }[];
}

const HOME = "/home/maya";
const FOLDERS = [
  { path: `${HOME}/code/harbor`, lastHoursAgo: 3 },
  { path: `${HOME}/code/notes-site`, lastHoursAgo: 60 },
];

const SESSIONS: DemoSession[] = [
  {
    runtime: "claude-code",
    sessionId: "5f1c2a",
    title: "Reset the progress bar on cancel",
    firstPrompt: "The upload progress bar stays at its last value after cancelling",
    gitBranch: "fix/upload-cancel",
    folder: `${HOME}/code/harbor`,
    messages: 14,
    hoursAgo: 3,
    turns: [
      { prompt: "The upload progress bar stays at its last value after cancelling. Fix it.", reply: "The bar now **resets to zero** when the request aborts.", steps: ["Read src/upload.ts", "Edit src/upload.ts", "Run npm test"] },
      { prompt: "Add a test for it.", reply: "Added `cancel resets progress` to the upload tests.", steps: ["Edit src/upload.test.ts", "Run npm test"] },
    ],
  },
  {
    runtime: "claude-code",
    sessionId: "9b7e40",
    title: "Back off sync retries",
    firstPrompt: "Make sync retries back off up to 30 seconds",
    gitBranch: "main",
    folder: `${HOME}/code/harbor`,
    messages: 22,
    hoursAgo: 30,
    turns: [{ prompt: "Make sync retries back off up to 30 seconds.", reply: "Retries now double from 1 s to 30 s.", steps: ["Read src/sync.ts", "Edit src/sync.ts"] }],
  },
  {
    runtime: "codex",
    sessionId: "c0d3x1",
    title: "Answer 413 for large uploads",
    firstPrompt: "Uploads over the limit should answer 413",
    gitBranch: "feat/upload-limit",
    folder: `${HOME}/code/harbor`,
    messages: 6,
    hoursAgo: 50,
    turns: [{ prompt: "Uploads over the limit should answer 413.", reply: "Done: the server answers 413 past the limit.", steps: ["Edit server/upload.ts"] }],
  },
  {
    runtime: "claude-code",
    sessionId: "a11ce5",
    title: "Write the about page",
    firstPrompt: "Draft an about page",
    gitBranch: "",
    folder: `${HOME}/code/notes-site`,
    messages: 4,
    hoursAgo: 60,
    turns: [{ prompt: "Draft an about page.", reply: "Here's a first draft of the about page.", steps: [] }],
  },
];

/** The demo history: sessions imported before count their new turns since. */
const IMPORTED_BEFORE = { sessionId: "9b7e40", newTurns: 3 };

function ago(hours: number): string {
  return new Date(Date.now() - hours * 3_600_000).toISOString();
}

function ownedGateway(ctx: Ctx, chat: ConversationRecord): GatewayRecord {
  const { member } = ctx.membership();
  const store = ctx.app.store;
  const agent = chat.agentId ? store.members.get(chat.agentId) : undefined;
  if (!agent?.agent || agent.agent.ownerMemberId !== member.id) throw new HttpError(403, "Only the agent's owner can import history into this chat.");
  const gateway = store.gateways.get(ctx.query.get("gatewayId") ?? "");
  if (!gateway || gateway.ownerMemberId !== member.id) throw notFound("computer");
  if (!gateway.online) throw new HttpError(409, `${gateway.name} is offline. Start Quorvane's gateway there to see its history.`);
  return gateway;
}

function importedIds(chats: ChatConversations): Set<string> {
  return new Set(chats.list.flatMap((c) => (c.imported ? [c.imported.sessionId] : [])));
}

function sessionView(session: DemoSession, chats: ChatConversations) {
  const imported = importedIds(chats).has(session.sessionId);
  const appended = (chats.appended ?? []).includes(session.sessionId);
  return {
    runtime: session.runtime,
    sessionId: session.sessionId,
    title: session.title,
    firstPrompt: session.firstPrompt,
    gitBranch: session.gitBranch,
    cwd: session.folder,
    messages: session.messages,
    startedAt: ago(session.hoursAgo + 1),
    updatedAt: ago(session.hoursAgo),
    imported,
    newTurns: imported && session.sessionId === IMPORTED_BEFORE.sessionId && !appended ? IMPORTED_BEFORE.newTurns : 0,
  };
}

/** Agent chats: their conversations, reset, sharing an answer, and importing history. */
export function registerAgentChats(router: Router<Handler>): void {
  router.get("/api/agent-chats/:id/conversations", (ctx) => {
    const { conversation, chats } = chatOf(ctx);
    const messages = ctx.app.store.messagesIn(conversation.id).filter((m) => m.kind === "message" && !m.parentId);
    return chats.list
      .map((c) => ({
        id: c.id,
        title: c.title,
        startedAt: c.startedAt,
        messageCount: messages.filter((m) => conversationOf(m, chats) === c.id).length,
        current: c.id === chats.current,
        ...(c.imported ? { imported: { ...c.imported } } : {}),
      }))
      .sort((a, b) => (a.current ? -1 : b.current ? 1 : a.startedAt < b.startedAt ? 1 : -1));
  });

  router.get("/api/agent-chats/:id/conversations/:cid/messages", (ctx) => {
    const { conversation, chats } = chatOf(ctx);
    const store = ctx.app.store;
    findConversation(chats, ctx.params.cid!);
    let list = store.messagesIn(conversation.id).filter((m) => !m.parentId && conversationOf(m, chats) === ctx.params.cid);
    const cursor = ctx.query.get("before");
    if (cursor) {
      const anchor = store.messages.get(cursor);
      const at = anchor ? anchor.createdAt : cursor;
      list = list.filter((m) => m.createdAt < at);
    }
    return list.slice(-MESSAGE_PAGE_SIZE).map((m) => store.messageView(m));
  });

  router.post("/api/agent-chats/:id/conversations/:cid/continue", (ctx) => {
    const { member, conversation, chats } = chatOf(ctx);
    findConversation(chats, ctx.params.cid!);
    settle(ctx.app.store, conversation, chats);
    chats.current = ctx.params.cid!;
    publishConversation(ctx.app, conversation);
    return ctx.app.store.conversationView(conversation, member);
  });

  router.get("/api/agent-chats/:id/messages/:messageId/conversation", (ctx) => {
    const { conversation, chats } = chatOf(ctx);
    const message = ctx.app.store.messages.get(ctx.params.messageId!);
    if (!message || message.roomId !== conversation.id) throw notFound("message");
    const conversationId = conversationOf(message, chats);
    return { conversationId, current: conversationId === chats.current };
  });

  router.post("/api/agent-chats/:id/reset", (ctx) => {
    const { member, conversation, chats } = chatOf(ctx);
    const store = ctx.app.store;
    settle(store, conversation, chats);
    const id = store.newId("cc");
    chats.list.push({ id, title: "New conversation", startedAt: store.now() });
    chats.current = id;
    postMessage(ctx.app, conversation, null, "chat_reset", null, [], {}, (message) => {
      message.kind = "system";
      message.system = { event: "chat_reset" };
      message.chatConversationId = id;
    });
    publishConversation(ctx.app, conversation);
    return store.conversationView(conversation, member);
  });

  router.post("/api/agent-chats/:id/share", async (ctx) => {
    const { member, conversation } = chatOf(ctx);
    const store = ctx.app.store;
    const body = await ctx.json();
    const answer = store.messages.get(optionalText(body, "messageId") ?? "");
    if (!answer || answer.roomId !== conversation.id || !answer.body.trim()) throw notFound("answer");
    const room = store.conversations.get(optionalText(body, "toRoomId") ?? "");
    if (!room || room.kind !== "room" || !store.canPost(room, member)) throw new HttpError(403, "You can't post in that room.");
    const author = answer.authorMemberId ? store.members.get(answer.authorMemberId) : undefined;
    const quoted = answer.body
      .split("\n")
      .map((line) => `> ${line}`)
      .join("\n");
    postMessage(ctx.app, room, member, `${quoted}\n\n_${author?.displayName ?? "An agent"}, from my private chat_`, null);
    return { roomId: room.id };
  });

  router.delete("/api/agent-chats/:id/history/imports/:importId", (ctx) => {
    const { member, conversation, chats } = chatOf(ctx);
    const store = ctx.app.store;
    const gone = chats.list.find((c) => c.imported?.id === ctx.params.importId);
    if (!gone) throw notFound("import");
    if (gone.id === chats.current) throw new HttpError(409, "Go back to another conversation before taking this one out.");
    chats.list = chats.list.filter((c) => c !== gone);
    for (const message of store.messagesIn(conversation.id)) if (message.chatConversationId === gone.id) store.messages.delete(message.id);
    return store.conversationView(conversation, member);
  });

  router.get("/api/agent-chats/:id/history/folders", (ctx) => {
    const { conversation } = chatOf(ctx);
    ownedGateway(ctx, conversation);
    return {
      folders: FOLDERS.map((f) => ({
        path: f.path,
        claudeCode: SESSIONS.filter((s) => s.folder === f.path && s.runtime === "claude-code").length,
        codex: SESSIONS.filter((s) => s.folder === f.path && s.runtime === "codex").length,
        lastActiveAt: ago(f.lastHoursAgo),
      })),
    };
  });

  router.get("/api/agent-chats/:id/history/sessions", (ctx) => {
    const { conversation, chats } = chatOf(ctx);
    ownedGateway(ctx, conversation);
    const folder = ctx.query.get("folder") ?? "";
    return { sessions: SESSIONS.filter((s) => s.folder === folder).map((s) => sessionView(s, chats)) };
  });

  router.get("/api/agent-chats/:id/history/sessions/:runtime/:sessionId", (ctx) => {
    const { conversation } = chatOf(ctx);
    const gateway = ownedGateway(ctx, conversation);
    const session = SESSIONS.find((s) => s.runtime === ctx.params.runtime && s.sessionId === ctx.params.sessionId);
    if (!session) throw notFound("session");
    return {
      resumable: session.runtime === "claude-code",
      resumeNote: session.runtime === "claude-code" ? "" : `Scout runs Claude Code, so this Codex session on ${gateway.name} can't be resumed.`,
      skipped: 0,
      turns: session.turns.map((t, i) => ({
        key: `${session.sessionId}:${i}`,
        at: ago(session.hoursAgo + 1 - i * 0.1),
        prompt: t.prompt,
        images: 0,
        reply: t.reply,
        replyAt: ago(session.hoursAgo + 0.95 - i * 0.1),
        steps: t.steps,
      })),
    };
  });

  router.post("/api/agent-chats/:id/history/import", async (ctx) => {
    const { member, conversation, chats } = chatOf(ctx);
    const store = ctx.app.store;
    const body = await ctx.json();
    const gateway = store.gateways.get(optionalText(body, "gatewayId") ?? "");
    if (!gateway || gateway.ownerMemberId !== member.id) throw notFound("computer");
    const agent = conversation.agentId ? store.members.get(conversation.agentId) : undefined;
    if (!agent?.agent || agent.agent.ownerMemberId !== member.id) throw new HttpError(403, "Only the agent's owner can import history into this chat.");
    const wanted = Array.isArray(body.sessions) ? (body.sessions as { runtime?: unknown; sessionId?: unknown }[]) : [];
    if (wanted.length === 0 || wanted.length > 20) throw new HttpError(400, "Pick between 1 and 20 sessions.");
    const results = wanted.map((pick) => {
      const session = SESSIONS.find((s) => s.runtime === pick.runtime && s.sessionId === pick.sessionId);
      if (!session) return { status: "failed", error: "That session isn't on the computer any more." };
      const held = chats.list.find((c) => c.imported?.sessionId === session.sessionId);
      if (held) {
        const fresh = session.sessionId === IMPORTED_BEFORE.sessionId && !(chats.appended ?? []).includes(session.sessionId);
        if (!fresh) return { status: "unchanged", conversationId: held.id };
        chats.appended = [...(chats.appended ?? []), session.sessionId];
        return { status: "appended", conversationId: held.id };
      }
      const id = store.newId("cc");
      chats.list.push({
        id,
        title: session.title,
        startedAt: ago(session.hoursAgo + 1),
        imported: {
          id: store.newId("imp"),
          runtime: session.runtime,
          computerName: gateway.name,
          cwd: session.folder,
          resumable: session.runtime === (agent.agent?.runtime ?? "claude-code") && gateway.id === agent.agent?.gatewayId,
          skipped: 0,
          sessionId: session.sessionId,
        },
      });
      // An import is history: stored in its own conversation without telling anyone's open chat.
      let at = Date.parse(ago(session.hoursAgo + 1));
      for (const turn of session.turns) {
        for (const [author, text] of [
          [member, turn.prompt],
          [agent, turn.reply],
        ] as const) {
          at += 1000;
          const message = newMessageRecord(store, {
            workspaceId: conversation.workspaceId,
            roomId: conversation.id,
            authorMemberId: author.id,
            body: text,
            createdAt: new Date(at).toISOString(),
            chatConversationId: id,
          });
          store.messages.set(message.id, message);
        }
      }
      return { status: "imported", conversationId: id };
    });
    return { results };
  });
}
