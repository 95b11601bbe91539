import type { DevServer } from "../app.ts";
import { onMessagePosted, postMessage } from "../messaging.ts";
import type { Store } from "../store.ts";
import type { MessageRecord, RunRecord } from "../types.ts";

/*
 * A workspace someone has just created gets working agents at once: a mention of one of its
 * agents starts a run that waits while the agent's computer is offline and, once it is online,
 * answers in the mention's thread. The demo workspace keeps its own scripted runs.
 */

const fresh = new WeakMap<Store, Set<string>>();
const tickers = new WeakMap<Store, ReturnType<typeof setInterval>>();
const TICK_MS = 400;
const RUN_MS = 900;

/** Marks a workspace made through the interface, whose agents answer mentions. */
export function markFreshWorkspace(store: Store, workspaceId: string): void {
  let set = fresh.get(store);
  if (!set) fresh.set(store, (set = new Set()));
  set.add(workspaceId);
}

const REPLY =
  "Hi! I can look things up and answer with sources, read code and docs, and sum up what a thread decided. Ask me a real question in any room I'm in, and I'll reply in its thread.";

function publishRun(app: DevServer, run: RunRecord): void {
  const room = app.store.conversations.get(run.roomId);
  app.hub.publish(run.workspaceId, { type: "run.updated", run: app.store.runView(run) }, (m) => !room || app.store.canRead(room, m));
}

function online(app: DevServer, agentId: string): boolean {
  const gatewayId = app.store.members.get(agentId)?.agent?.gatewayId;
  return Boolean(gatewayId && app.store.gateways.get(gatewayId)?.online);
}

/** Moves every waiting or running mention run one step on. */
function tick(app: DevServer, store: Store): void {
  if (app.store !== store) {
    clearInterval(tickers.get(store));
    tickers.delete(store);
    return;
  }
  const now = Date.now();
  for (const run of store.runs.values()) {
    if (!fresh.get(store)?.has(run.workspaceId) || !run.triggerMessageId) continue;
    if (run.status === "queued") {
      const ready = online(app, run.agentMemberId);
      const reason = ready ? undefined : "computer_offline";
      if (ready) {
        run.status = "running";
        run.startedAt = store.now();
        delete run.waitReason;
        run.activity = [{ kind: "status", text: "Reading the question", at: store.now() }];
        publishRun(app, run);
      } else if (run.waitReason !== reason) {
        run.waitReason = reason;
        publishRun(app, run);
      }
    } else if (run.status === "running" && run.startedAt && now - Date.parse(run.startedAt) >= RUN_MS) {
      const room = store.conversations.get(run.roomId);
      const root = store.messages.get(run.triggerMessageId);
      const agent = store.members.get(run.agentMemberId);
      if (!room || !root || !agent) continue;
      const reply = postMessage(app, room, agent, REPLY, root);
      run.replyMessageId = reply.id;
      run.status = "succeeded";
      run.finishedAt = store.now();
      publishRun(app, run);
    }
  }
}

function heard(app: DevServer, message: MessageRecord): void {
  const store = app.store;
  if (!fresh.get(store)?.has(message.workspaceId) || message.parentId || !message.authorMemberId) return;
  const author = store.members.get(message.authorMemberId);
  if (!author || author.kind !== "human") return;
  for (const id of message.mentionIds) {
    const agent = store.members.get(id);
    if (!agent || agent.kind !== "agent" || agent.removedAt) continue;
    const run: RunRecord = {
      id: store.newId("run"),
      workspaceId: message.workspaceId,
      agentMemberId: agent.id,
      roomId: message.roomId,
      requestedBy: author.id,
      triggerMessageId: message.id,
      threadRootId: message.id,
      replyMessageId: null,
      status: "queued",
      activity: [],
      error: null,
      createdAt: store.now(),
      startedAt: null,
      finishedAt: null,
      ...(online(app, agent.id) ? {} : { waitReason: "computer_offline" }),
    };
    store.runs.set(run.id, run);
    publishRun(app, run);
  }
  if (!tickers.has(store)) {
    const timer = setInterval(() => tick(app, store), TICK_MS);
    timer.unref?.();
    tickers.set(store, timer);
  }
}

onMessagePosted(heard);
