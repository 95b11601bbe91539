import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { publishMessage, newMessageRecord } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, MemberRecord, MessageRecord } from "../types.ts";
import { readableConversation } from "./conversationAccess.ts";
import { notFound, optionalText } from "./util.ts";

type Json = Record<string, unknown>;

const rec = (value: unknown): Json | null => (value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Json) : null);
const arr = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

/** Every block of a message with the id the interface gives it. */
function blocksById(blocks: unknown[]): Map<string, Json> {
  const out = new Map<string, Json>();
  const walk = (list: unknown[], idOf: (block: Json, index: number) => string) => {
    list.forEach((raw, index) => {
      const block = rec(raw);
      if (!block || typeof block.type !== "string") return;
      const id = typeof block.block_id === "string" && block.block_id ? block.block_id : idOf(block, index);
      out.set(id, block);
      if (block.type === "columns") {
        arr(block.columns).forEach((column, c) => walk(arr(rec(column)?.blocks), (_b, i) => `${id}.${c}.${i}`));
      } else if (block.type === "details") {
        walk(arr(block.blocks), (_b, i) => `${id}.${i}`);
      }
    });
  };
  walk(blocks, (_b, i) => `b${i}`);
  return out;
}

function elementsOf(block: Json): Json[] {
  const own = arr(block.elements).map(rec);
  const accessory = rec(block.accessory);
  return [...own, accessory].filter((e): e is Json => Boolean(e));
}

function messageFor(ctx: Ctx): { message: MessageRecord; member: MemberRecord; conversation: ConversationRecord } {
  const message = ctx.app.store.messages.get(ctx.params.messageId!);
  if (!message || message.deleted) throw notFound("message");
  const { member, conversation } = readableConversation(ctx, message.roomId);
  return { message, member, conversation };
}

/** Sets a table's own entry for a key from outside, "__proto__" included, never the prototype. */
function setOwn<T>(table: Record<string, T>, key: string, value: T): void {
  Object.defineProperty(table, key, { value, enumerable: true, writable: true, configurable: true });
}

/** The own entry of a table kept by a key from outside, made when missing: never a member every object has. */
function ownEntry<T>(table: Record<string, T>, key: string, make: () => T): T {
  if (!Object.hasOwn(table, key)) setOwn(table, key, make());
  return table[key]!;
}

function stateOf(message: MessageRecord, blockId: string): Json {
  message.blockState ??= {};
  return ownEntry(message.blockState, blockId, () => ({}));
}

const firstTries = new WeakMap<Store, Set<string>>();
function firstTry(store: Store, key: string): boolean {
  let seen = firstTries.get(store);
  if (!seen) firstTries.set(store, (seen = new Set()));
  if (seen.has(key)) return false;
  seen.add(key);
  return true;
}

/** What a demo relay answers to a click. */
function answerTo(element: Json, value: unknown): Json {
  const id = String(element.action_id ?? "");
  if (id === "rollback") {
    return {
      open: {
        title: "Roll back the deploy",
        callback_id: "rollback-form",
        submit: "Roll back",
        blocks: [
          { type: "section", text: "Staging goes back to the build before this one." },
          { type: "form", fields: [{ type: "input", action_id: "reason", label: "Why?", placeholder: "What went wrong" }] },
        ],
      },
    };
  }
  if (id === "logs") return { private: { text: "**Last lines of the log**\n\n`build 1842 finished in 3m 12s`" } };
  return { toast: value ? `Sent “${String(value)}”` : `Sent “${String(element.text ?? id)}”` };
}

/** Block actions, changes and submissions; pull details for event cards. */
export function registerBlocks(router: Router<Handler>): void {
  router.post("/api/messages/:messageId/actions", async (ctx) => {
    const { message, member } = messageFor(ctx);
    const body = await ctx.json();
    const blockId = optionalText(body, "blockId") ?? "";
    const actionId = optionalText(body, "actionId") ?? "";
    const block = blocksById(message.blocks ?? []).get(blockId);
    const element = block ? elementsOf(block).find((e) => e.action_id === actionId) : undefined;
    if (!block || !element) throw new HttpError(404, "That button isn't on this message any more.");
    const who = rec(element.who);
    const people = arr(who?.people).filter((p): p is string => typeof p === "string");
    const allowed = !who || (people.length === 0 && !who.owners) || people.includes(member.id) || (Boolean(who.owners) && member.role === "owner");
    if (!allowed) throw new HttpError(403, "This isn't yours to answer.");
    const state = stateOf(message, blockId);
    const spent = arr(state.spent);
    const used = (rec(state.used) ?? {}) as Record<string, string[]>;
    const usedBy = arr(Object.hasOwn(used, actionId) ? used[actionId] : undefined);
    if (spent.includes(actionId) || (element.once && usedBy.includes(member.id))) {
      throw new HttpError(403, "That was already done.");
    }
    if (element.once) {
      ownEntry(used, actionId, () => []).push(member.id);
      state.used = used;
      publishMessage(ctx.app, "message.updated", message);
    }
    return answerTo(element, body.value ?? body.values);
  });

  router.post("/api/messages/:messageId/blocks/:blockId", async (ctx) => {
    const { message, member } = messageFor(ctx);
    const blockId = ctx.params.blockId!;
    const block = blocksById(message.blocks ?? []).get(blockId);
    if (!block) throw new HttpError(404, "That block isn't on this message any more.");
    const body = await ctx.json();
    const state = stateOf(message, blockId);
    const now = ctx.app.store.now();
    switch (body.op) {
      case "vote": {
        if (state.closed) throw new HttpError(409, "This poll is closed.");
        const options = arr(block.options);
        const picked = arr(body.options).filter((i): i is number => Number.isInteger(i) && (i as number) >= 0 && (i as number) < options.length);
        if (block.type !== "quiz" && !block.multiple && picked.length > 1) throw new HttpError(400, "Pick one option.");
        const voters = options.map((_, i) => arr(arr(state.voters)[i]).filter((id) => id !== member.id) as string[]);
        if (block.type === "quiz" && arr(state.voters).some((list) => arr(list).includes(member.id))) throw new HttpError(409, "You answered this quiz already.");
        for (const i of picked) voters[i]!.push(member.id);
        state.voters = voters;
        state.votes = voters.map((list) => list.length);
        break;
      }
      case "check": {
        const item = String(body.item ?? "");
        if (!arr(block.items).some((i) => rec(i)?.id === item)) throw new HttpError(400, "That item isn't on the list.");
        const done = (rec(state.done) ?? Object.fromEntries(arr(block.items).map(rec).filter((i) => i?.done).map((i) => [String(i!.id), {}]))) as Json;
        if (body.done) setOwn<unknown>(done, item, { by: member.id, at: now });
        else delete done[item];
        state.done = done;
        break;
      }
      case "approve":
      case "reject": {
        const approvers = arr(block.approvers);
        if (approvers.length > 0 && !approvers.includes(member.id)) throw new HttpError(403, "You aren't one of the approvers.");
        if (state.outcome) throw new HttpError(409, "This was decided already.");
        const decisions = arr(state.decisions).filter((d) => rec(d)?.member !== member.id);
        const reason = typeof body.reason === "string" && body.reason.trim() ? body.reason.trim().slice(0, 500) : undefined;
        if (body.op === "reject" && block.reasonRequired && !reason) throw new HttpError(400, "Say why you reject it.");
        decisions.push({ member: member.id, decision: body.op, ...(reason ? { reason } : {}) });
        state.decisions = decisions;
        const approvals = decisions.filter((d) => rec(d)?.decision === "approve").length;
        if (decisions.some((d) => rec(d)?.decision === "reject")) state.outcome = "rejected";
        else if (approvals >= (Number(block.required) || 1)) state.outcome = "approved";
        break;
      }
      case "claim":
        if (rec(state.claimedBy)) throw new HttpError(409, "Someone took it already.");
        state.claimedBy = { member: member.id };
        break;
      case "rsvp": {
        if (!["going", "maybe", "no"].includes(String(body.answer))) throw new HttpError(400, "Answer going, maybe or no.");
        state.rsvp = { ...(rec(state.rsvp) ?? {}), [member.id]: body.answer };
        break;
      }
      case "answer":
        state.answers = (Number(state.answers) || 0) + 1;
        break;
      default:
        throw new HttpError(400, "That isn't something a block can do.");
    }
    publishMessage(ctx.app, "message.updated", message);
    return {};
  });

  router.post("/api/messages/:messageId/submit", async (ctx) => {
    const { message, member } = messageFor(ctx);
    const body = await ctx.json();
    const values = rec(body.values) ?? {};
    const target = optionalText(body, "blockId") ?? optionalText(body, "callbackId") ?? "";
    const first = Object.keys(values)[0];
    // The demo relay checks the first field once, so the form shows what a refused entry looks like.
    if (first && firstTry(ctx.app.store, `${message.id}/${target}/${member.id}`)) {
      return { errors: { [first]: "Check this and try again: it needs a little more detail." } };
    }
    return { toast: "Thanks, that's sent." };
  });

  const pull = (ctx: Ctx) => {
    const { message } = messageFor(ctx);
    if (!message.bot && !message.card) throw notFound("pull request");
    const files = Array.from({ length: 8 }, (_, i) => ({
      filename: `src/sync/part${i + 1}.ts`,
      status: i === 0 ? "added" : "modified",
      additions: 3 + i,
      deletions: i,
      blob_url: `https://code.example.com/harbor/blob/main/src/sync/part${i + 1}.ts`,
      patch: `@@ -1,3 +1,${3 + i} @@\n export const part = ${i + 1};\n-const old = true;\n+const retries = ${i + 1};\n+const backoff = 30;\n context();`,
    }));
    return { files, description: "Retries now back off up to **30 seconds**, and read marks are stored per member.", truncated: true };
  };
  router.get("/api/messages/:messageId/github/pull", pull);
  router.get("/api/messages/:messageId/bitbucket/pull", pull);
}

/**
 * Test controls: {messageId, result, to?} sends a later block answer to everyone who can read the
 * message (or only the member with handle `to`).
 */
export function registerBlockTestControls(router: Router<Handler>): void {
  router.post("/api/_test/block-answer", async (ctx) => {
    const body = await ctx.json();
    const store = ctx.app.store;
    const message = store.messages.get(String(body.messageId ?? ""));
    if (!message) throw new HttpError(404, "No message has that id.");
    const conversation = store.conversations.get(message.roomId)!;
    const to = typeof body.to === "string" ? store.memberByHandle(message.workspaceId, body.to) : null;
    const sent = ctx.app.hub.publish(message.workspaceId, { type: "block.answer", messageId: message.id, result: rec(body.result) ?? {} }, (m) =>
      to ? m.id === to.id : store.canRead(conversation, m),
    );
    return { sent };
  });
}

/** Takes the structured parts of a test message: blocks, their state, a card and a relay author. */
export function structuredParts(body: Json): Partial<MessageRecord> {
  const out: Partial<MessageRecord> = {};
  if (Array.isArray(body.blocks)) out.blocks = body.blocks.filter((b) => rec(b)) as Json[];
  if (rec(body.blockState)) out.blockState = body.blockState as MessageRecord["blockState"];
  if (rec(body.card)) out.card = body.card as Json;
  const relay = typeof body.relay === "string" ? body.relay : null;
  if (relay) out.bot = { id: `relay-${relay.toLowerCase().replace(/[^a-z0-9]+/g, "-")}`, name: relay, kind: typeof body.relayKind === "string" ? body.relayKind : "webhook" };
  return out;
}

const DEMO_CHART = {
  type: "chart",
  kind: "column",
  title: "Sign-ins this week",
  summary: "Sign-ins per day this week, web and desktop.",
  labels: ["Mon", "Tue", "Wed", "Thu", "Fri"],
  series: [
    { name: "Web", values: [42, 51, 48, 63, 58] },
    { name: "Desktop", values: [18, 22, 25, 31, 29] },
  ],
};

const DEMO_TABLE = {
  type: "table",
  caption: "Services",
  sortable: true,
  columns: [
    { key: "name", label: "Service" },
    { key: "latency", label: "p95 (ms)", format: "number" },
    { key: "status", label: "Status", format: "status" },
  ],
  rows: [
    { name: "sync", latency: 182, status: "healthy" },
    { name: "uploads", latency: 640, status: "degraded" },
    { name: "search", latency: 95, status: "ok" },
    { name: "mail", latency: 1210, status: "error" },
  ],
};

/** The demo's room of relay posts: a deploy, a pull request, a poll, a checklist, an approval, a chart and a table. */
export function seedBlocks(store: Store, demo: { workspaceId: string; people: MemberRecord[]; at: string }): ConversationRecord {
  const [maya, theo, priya] = demo.people as [MemberRecord, MemberRecord, MemberRecord];
  const ops = store.addConversation({
    workspaceId: demo.workspaceId,
    kind: "room",
    name: "ops",
    topic: "Deploys, reviews and the numbers",
    icon: "hash",
    memberIds: demo.people.map((p) => p.id),
    createdBy: maya.id,
    createdAt: demo.at,
  });
  let tick = Date.parse(demo.at);
  const add = (author: MemberRecord | null, body: string, parts: Partial<MessageRecord>) => {
    tick += 60_000;
    const message = newMessageRecord(store, {
      workspaceId: demo.workspaceId,
      roomId: ops.id,
      authorMemberId: author?.id ?? null,
      body,
      createdAt: new Date(tick).toISOString(),
      ...parts,
    });
    store.messages.set(message.id, message);
    return message;
  };
  const deploys = { id: "relay-deploys", name: "Deploys", kind: "webhook" };
  add(null, "", {
    bot: deploys,
    card: { title: "Staging deploy 1842", tone: "success", url: "https://deploy.example.com/1842", fields: [{ title: "Build", value: "1842", short: true }, { title: "Took", value: "3m 12s", short: true }] },
    blocks: [
      { type: "section", text: "**Staging** is on build 1842." },
      {
        type: "actions",
        elements: [
          { type: "button", text: "Roll back", action_id: "rollback", style: "danger", confirm: { title: "Roll back staging?", text: "Staging goes back to build 1841.", confirm: "Roll back" } },
          { type: "button", text: "Show the log", action_id: "logs" },
          { type: "button", text: "Promote", action_id: "promote", style: "primary", who: { owners: true }, once: true },
          { type: "button", text: "Open", url: "https://deploy.example.com/1842" },
        ],
      },
    ],
  });
  add(null, "", {
    bot: { id: "relay-code", name: "Code hosting", kind: "github" },
    card: {
      eyebrow: "harbor/sync · pull request #212",
      title: "Back off retries up to 30 seconds #212",
      url: "https://code.example.com/harbor/sync/pull/212",
      icon: "pull",
      tone: "info",
      state: { label: "Open", tone: "info" },
      meta: [{ text: "retry-backoff → main", code: true }, { text: "by theo" }, { text: "+52 −28 in 8 files" }],
      body: "Retries now double from 1 s to 30 s.",
      links: [{ label: "Open on GitHub", url: "https://code.example.com/harbor/sync/pull/212" }],
    },
    blocks: [{ type: "facts", facts: [{ label: "Reviews", value: "waiting on maya · priya approved" }, { label: "Checks", value: "3 passing" }] }],
  });
  add(priya, "Quick vote before the retro.", {
    blocks: [{ type: "poll", question: "Which day works for the retro?", options: ["Tuesday", "Wednesday", "Thursday"] }],
  });
  add(maya, "Release 0.7 checklist.", {
    blocks: [
      {
        type: "checklist",
        title: "Release 0.7",
        items: [
          { id: "notes", text: "Release notes drafted", done: true },
          { id: "qa", text: "QA pass on desktop", assignee: theo.id },
          { id: "tag", text: "Tag the build" },
        ],
      },
    ],
  });
  add(theo, "Can we ship the new sign-in screen?", {
    blocks: [{ type: "approval", title: "Ship the new sign-in screen", text: "Design signed off on **Monday**.", approvers: [maya.id, priya.id], required: 1 }],
  });
  add(null, "", { bot: { id: "relay-metrics", name: "Metrics", kind: "webhook" }, blocks: [DEMO_CHART, DEMO_TABLE] });
  add(priya, "Tell us how the week went.", {
    blocks: [
      {
        type: "form",
        title: "Weekly check-in",
        fields: [
          { type: "input", action_id: "summary", label: "What went well?" },
          { type: "rating", action_id: "mood", label: "How was the week?", scale: "stars" },
        ],
        submit: { text: "Send" },
      },
    ],
  });
  // Everyone has read the demo posts already.
  const last = new Date(tick).toISOString();
  for (const person of demo.people) ops.lastReadAt[person.id] = last;
  return ops;
}
