import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { postMessage, publishMessage } from "../messaging.ts";
import type { Router } from "../router.ts";
import { pollView } from "../store.ts";
import type { MemberRecord, MessageRecord, PollRecord } from "../types.ts";
import { postableConversation, readableConversation } from "./conversationAccess.ts";
import { notFound } from "./util.ts";

/*
 * Polls: a message with a question and answers. Votes are counted here; an
 * anonymous poll never shows who voted, and only the voter learns their own
 * choice (`mine`). A poll with a closing time closes by itself then.
 */

const START_OPTIONS = 10;
const MAX_OPTIONS = 20;
const MAX_CLOSE_MS = 365 * 24 * 3_600_000;
const LONGEST_TIMER_MS = 2 ** 31 - 1;

function text(value: unknown, limit: number, what: string): string {
  if (typeof value !== "string" || !value.trim()) throw new HttpError(400, `Write the ${what}.`);
  const trimmed = value.trim();
  if (trimmed.length > limit) throw new HttpError(400, `The ${what} has at most ${limit} characters.`);
  return trimmed;
}

/** Closes a poll whose time has come; true when it changed. */
function settle(message: MessageRecord, now = Date.now()): boolean {
  const poll = message.poll;
  if (!poll || poll.closedAt || !poll.closesAt || Date.parse(poll.closesAt) > now) return false;
  poll.closedAt = poll.closesAt;
  poll.closedBy = null;
  return true;
}

function answer(poll: PollRecord, member: MemberRecord) {
  return { ...pollView(poll), mine: poll.options.filter((o) => o.voterIds.includes(member.id)).map((o) => o.id) };
}

export function registerPolls(router: Router<Handler>): void {
  const pollMessage = (ctx: Ctx, post: boolean) => {
    const { member } = ctx.membership();
    const store = ctx.app.store;
    const message = store.messages.get(ctx.params.messageId!);
    if (!message?.poll || message.deleted) throw notFound("poll");
    if (post) postableConversation(ctx, message.roomId, "You can't vote in this conversation.");
    else readableConversation(ctx, message.roomId);
    if (settle(message)) publishMessage(ctx.app, "message.updated", message);
    return { member, message, poll: message.poll };
  };

  router.post("/api/rooms/:roomId/polls", async (ctx) => {
    const { member, conversation } = postableConversation(ctx, ctx.params.roomId!);
    const store = ctx.app.store;
    const body = await ctx.json();
    const question = text(body.question, 300, "question");
    const texts = Array.isArray(body.options) ? body.options.map((o) => (typeof o === "string" ? o.trim() : "")).filter((o) => o) : [];
    if (texts.length < 2 || texts.length > START_OPTIONS) throw new HttpError(400, "A poll starts with 2 to 10 answers.");
    const seen = new Set<string>();
    for (const option of texts) {
      if (option.length > 100) throw new HttpError(400, "An answer has at most 100 characters.");
      if (seen.has(option.toLowerCase())) throw new HttpError(400, `“${option}” is there twice.`);
      seen.add(option.toLowerCase());
    }
    let closesAt: string | null = null;
    if (body.closesAt !== null && body.closesAt !== undefined) {
      const at = typeof body.closesAt === "string" ? Date.parse(body.closesAt) : NaN;
      if (Number.isNaN(at) || at < Date.now() + 30_000 || at > Date.now() + MAX_CLOSE_MS + 60_000) throw new HttpError(400, "Pick a closing time from a minute to a year ahead.");
      closesAt = new Date(at).toISOString();
    }
    let parent: MessageRecord | null = null;
    if (typeof body.parentId === "string" && body.parentId) {
      parent = store.messages.get(body.parentId) ?? null;
      if (!parent || parent.roomId !== conversation.id || parent.parentId) throw new HttpError(400, "That thread isn't in this conversation.");
    }
    const poll: PollRecord = {
      question,
      options: texts.map((t: string) => ({ id: store.newId("opt"), text: t, voterIds: [], addedBy: member.id })),
      multiple: body.multiple === true,
      anonymous: body.anonymous === true,
      allowAdding: body.allowAdding === true,
      closesAt,
      closedAt: null,
      closedBy: null,
    };
    // A poll's question mentions nobody.
    const message = postMessage(ctx.app, conversation, member, `📊 ${question}`, parent, [], {}, (created) => {
      created.roomMention = false;
      created.mentionIds = [];
      created.poll = poll;
    });
    if (closesAt && Date.parse(closesAt) - Date.now() < LONGEST_TIMER_MS) {
      const app = ctx.app;
      setTimeout(() => {
        const current = app.store.messages.get(message.id);
        if (current && settle(current)) publishMessage(app, "message.updated", current);
      }, Date.parse(closesAt) - Date.now() + 5).unref();
    }
    return store.messageView(message);
  });

  router.get("/api/polls/:messageId", (ctx) => {
    const { member, poll } = pollMessage(ctx, false);
    return answer(poll, member);
  });

  router.post("/api/polls/:messageId/vote", async (ctx) => {
    const { member, message, poll } = pollMessage(ctx, true);
    if (poll.closedAt) throw new HttpError(409, "This poll is closed.");
    const body = await ctx.json();
    const option = body.option === null ? null : poll.options.find((o) => o.id === body.option);
    if (option === undefined) throw new HttpError(400, "That answer isn't in this poll.");
    if (poll.multiple) {
      if (!option) throw new HttpError(400, "Choose an answer.");
      option.voterIds = option.voterIds.filter((id) => id !== member.id);
      if (body.selected === true) option.voterIds.push(member.id);
    } else {
      for (const o of poll.options) o.voterIds = o.voterIds.filter((id) => id !== member.id);
      if (option) option.voterIds.push(member.id);
    }
    publishMessage(ctx.app, "message.updated", message);
    return answer(poll, member);
  });

  router.post("/api/polls/:messageId/close", async (ctx) => {
    const { member, message, poll } = pollMessage(ctx, true);
    if (message.authorMemberId !== member.id) throw new HttpError(403, "Only whoever posted the poll can close it.");
    const reopen = (await ctx.json()).reopen === true;
    if (reopen) {
      poll.closedAt = null;
      poll.closedBy = null;
      if (poll.closesAt && Date.parse(poll.closesAt) <= Date.now()) poll.closesAt = null;
    } else if (!poll.closedAt) {
      poll.closedAt = ctx.app.store.now();
      poll.closedBy = member.id;
    }
    publishMessage(ctx.app, "message.updated", message);
    return answer(poll, member);
  });

  router.post("/api/polls/:messageId/options", async (ctx) => {
    const { member, message, poll } = pollMessage(ctx, true);
    if (poll.closedAt) throw new HttpError(409, "This poll is closed.");
    if (!poll.allowAdding && message.authorMemberId !== member.id) throw new HttpError(403, "This poll doesn't take new answers.");
    if (poll.options.length >= MAX_OPTIONS) throw new HttpError(400, `A poll has at most ${MAX_OPTIONS} answers.`);
    const option = text((await ctx.json()).text, 100, "answer");
    if (poll.options.some((o) => o.text.toLowerCase() === option.toLowerCase())) throw new HttpError(400, `“${option}” is there already.`);
    poll.options.push({ id: ctx.app.store.newId("opt"), text: option, voterIds: [], addedBy: member.id });
    publishMessage(ctx.app, "message.updated", message);
    return answer(poll, member);
  });

  router.delete("/api/polls/:messageId/options/:optionId", (ctx) => {
    const { member, message, poll } = pollMessage(ctx, true);
    if (message.authorMemberId !== member.id) throw new HttpError(403, "Only whoever posted the poll can take out answers.");
    const option = poll.options.find((o) => o.id === ctx.params.optionId);
    if (!option) throw notFound("answer");
    if (option.voterIds.length > 0) throw new HttpError(409, "That answer has votes already.");
    if (poll.options.length <= 2) throw new HttpError(400, "A poll keeps at least two answers.");
    poll.options = poll.options.filter((o) => o !== option);
    publishMessage(ctx.app, "message.updated", message);
    return answer(poll, member);
  });
}
