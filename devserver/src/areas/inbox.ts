import type { Ctx, Handler } from "../routing.ts";
import { HttpError, noContent } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, InboxBook, MemberRecord, MessageRecord } from "../types.ts";
import { notFound } from "./util.ts";

/*
 * Each member's inbox: the messages that concern them (mentions, direct
 * messages, agents' answers, replies in threads they follow), what they read,
 * the threads they follow and the messages they saved.
 */

type Reason = "mention" | "dm" | "agent" | "thread";
type Filter = "all" | "me" | "unread" | "threads" | "agents";
const FILTERS = new Set<Filter>(["all", "me", "unread", "threads", "agents"]);
const THREAD_PAGE = 20;
const SHOWN_REPLIES = 3;

interface Entry {
  message: MessageRecord;
  conversation: ConversationRecord;
  reasons: Reason[];
  unread: boolean;
}

function whereOf(_store: Store, conversation: ConversationRecord): string {
  if (conversation.kind === "room") return `#${conversation.name}`;
  if (conversation.kind === "agent") return "an agent chat";
  return "a direct message";
}

/** Whether the member follows the thread, by choice or by taking part in it. */
function followsThread(store: Store, book: InboxBook, member: MemberRecord, root: MessageRecord): { following: boolean; muted: boolean } {
  const chosen = book.follows.get(root.id);
  if (chosen) return chosen;
  const involved =
    root.authorMemberId === member.id ||
    root.mentionIds.includes(member.id) ||
    store.repliesTo(root.id).some((r) => r.authorMemberId === member.id || r.mentionIds.includes(member.id));
  return { following: involved, muted: false };
}

function unreadFor(book: InboxBook, conversation: ConversationRecord, message: MessageRecord, memberId: string): boolean {
  if (book.unreadIds.has(message.id)) return true;
  if (book.readIds.has(message.id)) return false;
  if (message.parentId) {
    const readAt = book.threadReadAt.get(message.parentId);
    return !readAt || message.createdAt > readAt;
  }
  const readAt = conversation.lastReadAt[memberId];
  return !readAt || message.createdAt > readAt;
}

function entriesOf(store: Store, member: MemberRecord): Entry[] {
  const book = store.inboxOf(member.id);
  const entries: Entry[] = [];
  for (const conversation of store.conversationsOf(member.workspaceId)) {
    if (!conversation.memberIds.includes(member.id) || conversation.archivedAt || conversation.purpose === "notes") continue;
    for (const message of store.messagesIn(conversation.id)) {
      if (message.kind !== "message" || message.deleted || message.authorMemberId === member.id || !message.authorMemberId) continue;
      const author = store.members.get(message.authorMemberId);
      const root = message.parentId ? store.messages.get(message.parentId) : undefined;
      const reasons: Reason[] = [];
      const mentioned = message.mentionIds.includes(member.id) || (message.roomMention && conversation.kind === "room");
      const agentAnswer =
        author?.kind === "agent" &&
        (conversation.kind === "agent" ||
          root?.authorMemberId === member.id ||
          [...store.runs.values()].some((r) => r.replyMessageId === message.id && r.requestedBy === member.id));
      if (agentAnswer) reasons.push("agent");
      if (mentioned) reasons.push("mention");
      if (conversation.kind === "dm" && !conversation.purpose) reasons.push("dm");
      if (root) {
        const follow = followsThread(store, book, member, root);
        if (follow.muted) {
          if (!mentioned) continue;
          entries.push({ message, conversation, reasons: ["mention"], unread: unreadFor(book, conversation, message, member.id) });
          continue;
        }
        if (follow.following) reasons.push("thread");
      }
      if (reasons.length === 0) continue;
      entries.push({ message, conversation, reasons, unread: unreadFor(book, conversation, message, member.id) });
    }
  }
  entries.sort((a, b) => (a.message.createdAt < b.message.createdAt ? 1 : a.message.createdAt > b.message.createdAt ? -1 : b.message.seq - a.message.seq));
  return entries;
}

function matches(entry: Entry, filter: Filter): boolean {
  switch (filter) {
    case "all":
      return true;
    case "me":
      return entry.reasons.includes("mention") || entry.reasons.includes("dm");
    case "unread":
      return entry.unread;
    case "threads":
      return entry.reasons.includes("thread");
    case "agents":
      return entry.reasons.includes("agent");
  }
}

function inboxCounts(store: Store, member: MemberRecord) {
  const unread = entriesOf(store, member).filter((e) => e.unread);
  const book = store.inboxOf(member.id);
  return {
    all: unread.length,
    me: unread.filter((e) => matches(e, "me")).length,
    threads: unread.filter((e) => matches(e, "threads")).length,
    saved: [...book.saved.values()].filter((s) => !s.doneAt).length,
    agents: unread.filter((e) => matches(e, "agents")).length,
  };
}

function savedView(store: Store, memberId: string, messageId: string) {
  const book = store.inboxOf(memberId);
  const saved = book.saved.get(messageId);
  const message = store.messages.get(messageId);
  if (!saved || !message) return null;
  const conversation = store.conversations.get(message.roomId);
  return {
    message: store.messageView(message),
    where: conversation ? whereOf(store, conversation) : "",
    savedAt: saved.savedAt,
    doneAt: saved.doneAt,
    reminder: saved.remindAt ? { remindAt: saved.remindAt } : null,
  };
}

function readableRoot(ctx: Ctx, id: string) {
  const { member } = ctx.membership();
  const store = ctx.app.store;
  const root = store.messages.get(id);
  const conversation = root ? store.conversations.get(root.roomId) : undefined;
  if (!root || root.parentId !== null || !conversation || !store.canRead(conversation, member)) throw notFound("thread");
  return { member, root, conversation };
}

function followView(store: Store, member: MemberRecord, root: MessageRecord) {
  return followsThread(store, store.inboxOf(member.id), member, root);
}

function threadUnread(store: Store, member: MemberRecord, root: MessageRecord) {
  const book = store.inboxOf(member.id);
  const readAt = book.threadReadAt.get(root.id);
  const fresh = store.repliesTo(root.id).filter((r) => !r.deleted && r.authorMemberId !== member.id && (!readAt || r.createdAt > readAt) && !book.readIds.has(r.id));
  return { unread: fresh.length, firstUnreadId: fresh[0]?.id ?? null };
}

function validIso(value: unknown): string | null {
  if (typeof value !== "string" || Number.isNaN(Date.parse(value))) throw new HttpError(400, "Send the reminder as a time.");
  return new Date(value).toISOString();
}

export function registerInbox(router: Router<Handler>): void {
  router.get("/api/inbox", (ctx) => {
    const { member } = ctx.membership();
    const store = ctx.app.store;
    const filter = (ctx.query.get("filter") ?? "all") as Filter;
    if (!FILTERS.has(filter)) throw new HttpError(400, "That isn't an Activity list.");
    const limit = Math.min(100, Math.max(1, Number(ctx.query.get("limit")) || 50));
    const before = ctx.query.get("before");
    const book = store.inboxOf(member.id);
    let list = entriesOf(store, member).filter((e) => matches(e, filter));
    if (before) list = list.filter((e) => e.message.createdAt < before);
    const page = list.slice(0, limit);
    return {
      items: page.map((e) => {
        const root = e.message.parentId ? store.messages.get(e.message.parentId) : undefined;
        return {
          message: store.messageView(e.message),
          unread: e.unread,
          reasons: e.reasons,
          relayUpdate: false,
          where: whereOf(store, e.conversation),
          threadRoot: root ? store.messageView(root) : null,
          saved: Boolean(book.saved.get(e.message.id) && !book.saved.get(e.message.id)!.doneAt),
        };
      }),
      next: list.length > limit ? page[page.length - 1]!.message.createdAt : null,
    };
  });

  router.get("/api/inbox/counts", (ctx) => inboxCounts(ctx.app.store, ctx.membership().member));

  router.post("/api/inbox/read", async (ctx) => {
    const { member } = ctx.membership();
    const ids = (await ctx.json()).messageIds;
    if (!Array.isArray(ids)) throw new HttpError(400, "Send the message ids.");
    const book = ctx.app.store.inboxOf(member.id);
    for (const id of ids) {
      if (typeof id !== "string") continue;
      book.readIds.add(id);
      book.unreadIds.delete(id);
    }
    return inboxCounts(ctx.app.store, member);
  });

  router.post("/api/inbox/unread", async (ctx) => {
    const { member } = ctx.membership();
    const id = (await ctx.json()).messageId;
    if (typeof id !== "string" || !ctx.app.store.messages.has(id)) throw notFound("message");
    const book = ctx.app.store.inboxOf(member.id);
    book.unreadIds.add(id);
    book.readIds.delete(id);
    return inboxCounts(ctx.app.store, member);
  });

  router.post("/api/inbox/read-all", async (ctx) => {
    const { member } = ctx.membership();
    const filter = ((await ctx.json()).filter ?? "all") as Filter;
    if (!FILTERS.has(filter)) throw new HttpError(400, "That isn't an Activity list.");
    const store = ctx.app.store;
    const book = store.inboxOf(member.id);
    const now = store.now();
    for (const entry of entriesOf(store, member)) {
      if (!entry.unread || !matches(entry, filter)) continue;
      book.readIds.add(entry.message.id);
      book.unreadIds.delete(entry.message.id);
      if (filter === "threads" && entry.message.parentId) book.threadReadAt.set(entry.message.parentId, now);
    }
    return inboxCounts(store, member);
  });

  router.get("/api/inbox/threads", (ctx) => {
    const { member } = ctx.membership();
    const store = ctx.app.store;
    const book = store.inboxOf(member.id);
    const before = ctx.query.get("before");
    const limit = Math.min(50, Math.max(1, Number(ctx.query.get("limit")) || THREAD_PAGE));
    const threads = [];
    for (const conversation of store.conversationsOf(member.workspaceId)) {
      if (!conversation.memberIds.includes(member.id) || conversation.archivedAt) continue;
      for (const root of store.messagesIn(conversation.id)) {
        if (root.parentId || root.replyCount === 0 || (root.deleted && root.replyCount === 0)) continue;
        const follow = followsThread(store, book, member, root);
        if (!follow.following || follow.muted) continue;
        const replies = store.repliesTo(root.id).filter((r) => !r.deleted);
        const last = replies[replies.length - 1];
        threads.push({
          root: store.messageView(root),
          replies: replies.slice(-SHOWN_REPLIES).map((r) => store.messageView(r)),
          replyCount: replies.length,
          lastReplyAt: last?.createdAt ?? root.lastReplyAt,
          ...threadUnread(store, member, root),
          where: whereOf(store, conversation),
        });
      }
    }
    threads.sort((a, b) => ((a.lastReplyAt ?? "") < (b.lastReplyAt ?? "") ? 1 : -1));
    const list = before ? threads.filter((t) => (t.lastReplyAt ?? "") < before) : threads;
    const page = list.slice(0, limit);
    return { threads: page, next: list.length > limit ? page[page.length - 1]!.lastReplyAt : null };
  });

  router.get("/api/inbox/threads/:rootId", (ctx) => {
    const { member, root } = readableRoot(ctx, ctx.params.rootId!);
    return { rootId: root.id, ...followView(ctx.app.store, member, root) };
  });

  // {following} or {muted}: following a thread unmutes it, muting it stops following, and
  // unmuting follows it again (so an undone mute brings the thread back).
  router.put("/api/inbox/threads/:rootId", async (ctx) => {
    const { member, root } = readableRoot(ctx, ctx.params.rootId!);
    const store = ctx.app.store;
    const body = await ctx.json();
    const book = store.inboxOf(member.id);
    if (typeof body.following === "boolean") book.follows.set(root.id, { following: body.following, muted: false });
    else if (typeof body.muted === "boolean") book.follows.set(root.id, { following: !body.muted, muted: body.muted });
    else throw new HttpError(400, "Send {following: true or false} or {muted: true or false}.");
    return { rootId: root.id, ...followView(store, member, root) };
  });

  router.post("/api/inbox/threads/:rootId/read", (ctx) => {
    const { member, root } = readableRoot(ctx, ctx.params.rootId!);
    const store = ctx.app.store;
    const book = store.inboxOf(member.id);
    book.threadReadAt.set(root.id, store.now());
    for (const reply of store.repliesTo(root.id)) book.unreadIds.delete(reply.id);
    return {};
  });

  router.get("/api/inbox/threads/:rootId/unread", (ctx) => {
    const { member, root } = readableRoot(ctx, ctx.params.rootId!);
    return threadUnread(ctx.app.store, member, root);
  });

  router.get("/api/inbox/saved", (ctx) => {
    const { member } = ctx.membership();
    const store = ctx.app.store;
    const done = ctx.query.get("done") === "1";
    return {
      items: [...store.inboxOf(member.id).saved.entries()]
        .filter(([, s]) => Boolean(s.doneAt) === done)
        .sort(([, a], [, b]) => ((done ? a.doneAt! < b.doneAt! : a.savedAt < b.savedAt) ? 1 : -1))
        .map(([id]) => savedView(store, member.id, id))
        .filter(Boolean),
    };
  });

  router.get("/api/inbox/saved/ids", (ctx) => {
    const { member } = ctx.membership();
    return { ids: [...ctx.app.store.inboxOf(member.id).saved.entries()].filter(([, s]) => !s.doneAt).map(([id]) => id) };
  });

  const savedMessage = (ctx: Ctx) => {
    const { member } = ctx.membership();
    const store = ctx.app.store;
    const message = store.messages.get(ctx.params.messageId!);
    const conversation = message ? store.conversations.get(message.roomId) : undefined;
    if (!message || !conversation || !store.canRead(conversation, member)) throw notFound("message");
    return { member, message, book: store.inboxOf(member.id) };
  };

  router.put("/api/inbox/saved/:messageId", async (ctx) => {
    const { member, message, book } = savedMessage(ctx);
    const body = await ctx.json();
    const remindAt = body.remindAt === undefined || body.remindAt === null ? null : validIso(body.remindAt);
    const had = book.saved.get(message.id);
    book.saved.set(message.id, { savedAt: had && !had.doneAt ? had.savedAt : ctx.app.store.now(), doneAt: null, remindAt: remindAt ?? had?.remindAt ?? null });
    return savedView(ctx.app.store, member.id, message.id);
  });

  router.patch("/api/inbox/saved/:messageId", async (ctx) => {
    const { member, message, book } = savedMessage(ctx);
    const saved = book.saved.get(message.id);
    if (!saved) throw new HttpError(404, "That message isn't saved.");
    const body = await ctx.json();
    if (typeof body.done === "boolean") saved.doneAt = body.done ? ctx.app.store.now() : null;
    if (body.remindAt !== undefined) saved.remindAt = body.remindAt === null ? null : validIso(body.remindAt);
    return savedView(ctx.app.store, member.id, message.id);
  });

  router.delete("/api/inbox/saved/:messageId", (ctx) => {
    const { message, book } = savedMessage(ctx);
    book.saved.delete(message.id);
    return noContent();
  });
}
