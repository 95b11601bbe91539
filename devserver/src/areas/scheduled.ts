import type { Ctx, DevServer, Handler } from "../routing.ts";
import { HttpError, noContent } from "../http.ts";
import { postMessage } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import { readableConversation } from "./conversationAccess.ts";
import { notFound } from "./util.ts";

/** Messages waiting to be sent at their time; each belongs to the member who scheduled it. */
export interface ScheduledRecord {
  id: string;
  workspaceId: string;
  memberId: string;
  roomId: string;
  parentId: string | null;
  body: string;
  sendAt: string;
  status: "scheduled" | "sending" | "failed" | "sent" | "cancelled";
  error: string | null;
}

interface ScheduledState {
  items: Map<string, ScheduledRecord>;
  timers: Map<string, NodeJS.Timeout>;
  failNext: string | null;
}

const states = new WeakMap<Store, ScheduledState>();

function scheduledState(store: Store): ScheduledState {
  let state = states.get(store);
  if (!state) {
    state = { items: new Map(), timers: new Map(), failNext: null };
    states.set(store, state);
  }
  return state;
}

const scheduledView = ({ workspaceId: _w, memberId: _m, ...view }: ScheduledRecord) => view;

function tell(app: DevServer, item: ScheduledRecord): void {
  app.hub.publishEach(item.workspaceId, (member) => (member.id === item.memberId ? { type: "scheduled.changed", scheduled: scheduledView(item) } : null));
}

/** Sends the message now, as its author; a failure keeps it in the list with the reason. */
function sendNow(app: DevServer, store: Store, item: ScheduledRecord): void {
  const state = scheduledState(store);
  clearTimeout(state.timers.get(item.id));
  state.timers.delete(item.id);
  if (app.store !== store || item.status !== "scheduled") return;
  const conversation = store.conversations.get(item.roomId);
  const author = store.members.get(item.memberId);
  const failure = state.failNext ?? (!conversation || !author || !store.canPost(conversation, author) ? "You can't post in that conversation any more." : null);
  state.failNext = null;
  if (failure) {
    item.status = "failed";
    item.error = failure;
    tell(app, item);
    return;
  }
  const parent = item.parentId ? (store.messages.get(item.parentId) ?? null) : null;
  postMessage(app, conversation!, author!, item.body, parent);
  item.status = "sent";
  tell(app, item);
}

function arm(app: DevServer, item: ScheduledRecord): void {
  const store = app.store;
  const state = scheduledState(store);
  clearTimeout(state.timers.get(item.id));
  const wait = Math.max(0, Date.parse(item.sendAt) - Date.now());
  // Timers past what setTimeout holds are re-armed when they come due.
  const timer = setTimeout(() => (Date.parse(item.sendAt) <= Date.now() ? sendNow(app, store, item) : arm(app, item)), Math.min(wait, 2 ** 31 - 1));
  timer.unref();
  state.timers.set(item.id, timer);
}

/** A demo item, armed when the scheduled calls are first used. */
export function seedScheduled(store: Store, fields: Omit<ScheduledRecord, "id" | "status" | "error">): void {
  const item: ScheduledRecord = { id: store.newId("sch"), status: "scheduled", error: null, ...fields };
  scheduledState(store).items.set(item.id, item);
}

/** Arms every waiting item that has no timer yet (demo items are seeded before the server runs). */
function armWaiting(app: DevServer): void {
  const state = scheduledState(app.store);
  for (const item of state.items.values()) if (item.status === "scheduled" && !state.timers.has(item.id)) arm(app, item);
}

function addScheduled(app: DevServer, fields: Omit<ScheduledRecord, "id" | "status" | "error">): ScheduledRecord {
  const item: ScheduledRecord = { id: app.store.newId("sch"), status: "scheduled", error: null, ...fields };
  scheduledState(app.store).items.set(item.id, item);
  arm(app, item);
  return item;
}

function readSendAt(value: unknown): string {
  const at = typeof value === "string" ? Date.parse(value) : NaN;
  if (Number.isNaN(at)) throw new HttpError(400, "Pick when to send it.");
  if (at <= Date.now()) throw new HttpError(400, "That time has passed. Pick a time ahead.");
  if (at > Date.now() + 366 * 86_400_000) throw new HttpError(400, "That's too far ahead.");
  return new Date(at).toISOString();
}

function mine(ctx: Ctx, id: string): ScheduledRecord {
  const { member } = ctx.membership();
  const item = scheduledState(ctx.app.store).items.get(id);
  if (!item || item.memberId !== member.id || item.status === "sent" || item.status === "cancelled") throw notFound("scheduled message");
  return item;
}

export function registerScheduled(router: Router<Handler>): void {
  router.get("/api/scheduled", (ctx) => {
    const { member } = ctx.membership();
    armWaiting(ctx.app);
    const roomId = ctx.query.get("roomId");
    return [...scheduledState(ctx.app.store).items.values()]
      .filter((i) => i.memberId === member.id && ["scheduled", "sending", "failed"].includes(i.status) && (!roomId || i.roomId === roomId))
      .sort((a, b) => Date.parse(a.sendAt) - Date.parse(b.sendAt))
      .map(scheduledView);
  });

  router.post("/api/scheduled", async (ctx) => {
    const body = await ctx.json();
    const { member, workspace, conversation } = readableConversation(ctx, String(body.roomId ?? ""));
    if (!ctx.app.store.canPost(conversation, member)) throw new HttpError(403, "You can't post in this conversation.");
    const text = typeof body.body === "string" ? body.body.trim() : "";
    if (!text) throw new HttpError(400, "Write something first.");
    const parentId = typeof body.parentId === "string" && body.parentId ? body.parentId : null;
    if (parentId) {
      const parent = ctx.app.store.messages.get(parentId);
      if (!parent || parent.roomId !== conversation.id || parent.parentId !== null) throw new HttpError(400, "That thread isn't in this conversation.");
    }
    const item = addScheduled(ctx.app, { workspaceId: workspace.id, memberId: member.id, roomId: conversation.id, parentId, body: text, sendAt: readSendAt(body.sendAt) });
    tell(ctx.app, item);
    return scheduledView(item);
  });

  router.patch("/api/scheduled/:id", async (ctx) => {
    const item = mine(ctx, ctx.params.id!);
    const body = await ctx.json();
    if (item.status === "sending") throw new HttpError(409, "It's being sent right now.");
    if ("body" in body) {
      const text = typeof body.body === "string" ? body.body.trim() : "";
      if (!text) throw new HttpError(400, "Write something first.");
      item.body = text;
    }
    if ("sendAt" in body) {
      item.sendAt = readSendAt(body.sendAt);
      item.status = "scheduled";
      item.error = null;
      arm(ctx.app, item);
    }
    tell(ctx.app, item);
    return scheduledView(item);
  });

  router.delete("/api/scheduled/:id", (ctx) => {
    const item = mine(ctx, ctx.params.id!);
    const state = scheduledState(ctx.app.store);
    clearTimeout(state.timers.get(item.id));
    item.status = "cancelled";
    tell(ctx.app, item);
    state.items.delete(item.id);
    return noContent();
  });

  router.post("/api/scheduled/:id/send", (ctx) => {
    const item = mine(ctx, ctx.params.id!);
    if (item.status === "failed") item.status = "scheduled";
    sendNow(ctx.app, ctx.app.store, item);
    if ((item.status as string) === "failed") throw new HttpError(409, item.error ?? "It didn't send.");
    return scheduledView(item);
  });
}

/** Test control: the next send fails with the given reason. */
export function registerScheduledTestControls(router: Router<Handler>): void {
  router.post("/api/_test/scheduled/fail-next", async (ctx) => {
    const body = await ctx.json();
    scheduledState(ctx.app.store).failNext = typeof body.error === "string" && body.error ? body.error : "The server couldn't send it.";
    return {};
  });
}
