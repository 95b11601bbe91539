import type { Ctx, DevServer, Handler } from "../routing.ts";
import { memoryNumbers } from "./memory.ts";
import { HttpError } from "../http.ts";
import { onMessagePosted, postMessage } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, MemberRecord, MessageRecord, PermissionRecord, RunRecord } from "../types.ts";
import { grantsOf, type GrantRecord } from "./agentGrants.ts";
import { checkBackDelay, scheduleFollowup } from "./agentAsks.ts";
import { answerAsBuiltIn } from "./premade.ts";
import { refreshRunTaskCards } from "./taskCards.ts";
import { notFound } from "./util.ts";

/*
 * Runs: a mention of an agent (or a message in its private chat) asks it for something. The run
 * waits for its owner's approval, waits its turn or for its computer, or starts at once; every
 * change goes out as "run.updated". With test controls on, runs move only when a test moves them;
 * without them the demo agents play a short scripted run and answer.
 */

const ACTIVE = ["approval", "queued", "running"];
/** How long a permission request waits for an answer before it counts as denied. */
export const PERMISSION_MS = 10 * 60 * 1000;
/** How long a run whose computer went away is kept for it. */
const LEASE_MS = 5 * 60 * 1000;

// ---------------------------------------------------------------------------------------
// Who may do what

function agentOf(store: Store, run: RunRecord): MemberRecord | undefined {
  const agent = store.members.get(run.agentMemberId);
  return agent?.kind === "agent" && !agent.removedAt ? agent : undefined;
}

function listOf(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
}

interface BackupRecord {
  id: string;
  agentId: string;
  approverId: string;
  expiresAt: string;
}

interface PolicyRecord {
  id: string;
  agentId: string;
  requesterId: string;
  expiresAt: string;
  revokedAt: string | null;
  maxRunsPerDay: number | null;
  roomIds: string[] | null;
  allowDelegation: boolean;
  allows: Record<string, unknown>;
  /** Runs it let start, by time. */
  started: string[];
}

const approvalState = new WeakMap<Store, { backups: BackupRecord[]; policies: PolicyRecord[]; letThrough: Map<string, string> }>();
function approvalsOf(store: Store) {
  let state = approvalState.get(store);
  if (!state) approvalState.set(store, (state = { backups: [], policies: [], letThrough: new Map() }));
  return state;
}

const live = (expiresAt: string) => Date.parse(expiresAt) > Date.now();
const startOfDay = () => new Date(new Date().setHours(0, 0, 0, 0)).toISOString();

/** The owner and the agent's backup approvers (until their date) decide on its runs waiting for approval. */
export function mayApprove(store: Store, agent: MemberRecord | undefined, member: MemberRecord): boolean {
  if (!agent?.agent) return false;
  if (agent.agent.ownerMemberId === member.id) return true;
  return approvalsOf(store).backups.some((b) => b.agentId === agent.id && b.approverId === member.id && live(b.expiresAt));
}

/** A policy that lets this person start the agent here without waiting, within its daily cap. */
function policyFor(store: Store, agent: MemberRecord, requester: MemberRecord, roomId: string): PolicyRecord | undefined {
  const today = startOfDay();
  return approvalsOf(store).policies.find(
    (p) =>
      p.agentId === agent.id &&
      p.requesterId === requester.id &&
      !p.revokedAt &&
      live(p.expiresAt) &&
      (!p.roomIds || p.roomIds.includes(roomId)) &&
      (p.maxRunsPerDay === null || p.started.filter((t) => t >= today).length < p.maxRunsPerDay),
  );
}

function needsApproval(store: Store, agent: MemberRecord, requester: MemberRecord, runId: string, roomId: string): boolean {
  const settings = agent.agent!;
  if (!settings.requireApproval || settings.ownerMemberId === requester.id) return false;
  const policy = policyFor(store, agent, requester, roomId);
  if (!policy) return true;
  policy.started.push(new Date().toISOString());
  approvalsOf(store).letThrough.set(runId, policy.id);
  return false;
}

function readableRun(ctx: Ctx): { run: RunRecord; member: MemberRecord; conversation: ConversationRecord } {
  const { member, workspace } = ctx.membership();
  const store = ctx.app.store;
  const run = store.runs.get(ctx.params.runId!);
  if (!run || run.workspaceId !== workspace.id) throw notFound("run");
  const conversation = store.conversations.get(run.roomId);
  if (!conversation || !store.canRead(conversation, member)) throw notFound("run");
  return { run, member, conversation };
}

// ---------------------------------------------------------------------------------------
// Moving runs

/** The answers that runs of work handed over on a call give when they finish. */
const callAnswers = new WeakMap<RunRecord, string>();

type RunListener = (app: DevServer, run: RunRecord) => void;
const runListeners = new Set<RunListener>();

/** Hears every change of a run, after it went out to the workspace. */
export function onRunChanged(listener: RunListener): void {
  runListeners.add(listener);
}

export function publishRun(app: DevServer, run: RunRecord): void {
  const store = app.store;
  const conversation = store.conversations.get(run.roomId);
  app.hub.publish(run.workspaceId, { type: "run.updated", run: store.runView(run) }, (m) => !conversation || store.canRead(conversation, m));
  refreshRunTaskCards(app, run);
  // An offline computer's count of waiting requests moves with its agents' runs.
  const gatewayId = store.members.get(run.agentMemberId)?.agent?.gatewayId;
  const gateway = gatewayId ? store.gateways.get(gatewayId) : undefined;
  if (gateway && !gateway.online) app.hub.publish(gateway.workspaceId, { type: "gateway.updated", gateway: store.gatewayView(gateway) });
  for (const listener of runListeners) listener(app, run);
}

function queuedAhead(store: Store, run: RunRecord): number {
  return [...store.runs.values()].filter(
    (r) => r.agentMemberId === run.agentMemberId && r.id !== run.id && (r.status === "running" || (r.status === "queued" && r.createdAt < run.createdAt)),
  ).length;
}

/** Starts the run, or queues it behind the agent's paused state, its computer or its other work. */
function startOrQueue(app: DevServer, run: RunRecord): void {
  const store = app.store;
  const agent = agentOf(store, run);
  const gateway = agent?.agent?.gatewayId ? store.gateways.get(agent.agent.gatewayId) : undefined;
  delete run.waitReason;
  delete run.position;
  if (agent?.agent?.pausedAt) {
    run.status = "queued";
    run.waitReason = "paused";
  } else if (!gateway?.online) {
    run.status = "queued";
    run.waitReason = "computer_offline";
  } else {
    const ahead = queuedAhead(store, run);
    if (ahead > 0) {
      run.status = "queued";
      run.position = ahead;
    } else {
      run.status = "running";
      run.startedAt = store.now();
      run.session = { mode: agent?.agent?.sessionMode === "headless" ? "headless" : "visible", runtime: agent?.agent?.runtime ?? "claude-code", shortId: run.id.replace(/[^0-9a-f]/gi, "").slice(-8).padStart(8, "a"), workdir: String(agent?.agent?.workdir ?? "") };
    }
  }
  publishRun(app, run);
  if (run.status !== "running") return;
  // Work handed over on a call plays the call's own steps, test controls or not.
  const answer = callAnswers.get(run);
  if (answer !== undefined) playCallRun(app, run, answer);
  else if (!app.options.testControls) playDemoRun(app, run);
}

/** After a run of an agent ends, its next queued run starts and the others move up. */
function moveQueue(app: DevServer, agentId: string): void {
  const queued = [...app.store.runs.values()]
    .filter((r) => r.agentMemberId === agentId && r.status === "queued" && !r.waitReason)
    .sort((a, b) => a.createdAt.localeCompare(b.createdAt));
  for (const run of queued) startOrQueue(app, run);
}

function closePermissions(app: DevServer, run: RunRecord): void {
  let changed = false;
  for (const request of app.store.permissions.values()) {
    if (request.runId === run.id && request.status === "pending") {
      request.status = "denied";
      changed = true;
    }
  }
  if (changed) app.hub.publish(run.workspaceId, { type: "permissions.changed" });
}

function finish(app: DevServer, run: RunRecord, status: string, error: string | null = null): void {
  const was = run.status;
  run.status = status;
  run.error = error;
  run.finishedAt = app.store.now();
  delete run.waitReason;
  delete run.position;
  run.reconnectBy = null;
  closePermissions(app, run);
  publishRun(app, run);
  if (was === "approval") app.hub.publish(run.workspaceId, { type: "approvals.changed" });
  if (was === "running") moveQueue(app, run.agentMemberId);
}

/** The answer lands in the thread that asked (top level in an agent's private chat). */
function reply(app: DevServer, run: RunRecord, text: string, usage?: RunRecord["usage"]): MessageRecord | null {
  const store = app.store;
  const conversation = store.conversations.get(run.roomId);
  const agent = agentOf(store, run);
  if (!conversation || !agent) return null;
  const root = run.threadRootId && conversation.kind !== "agent" ? store.messages.get(run.threadRootId) ?? null : null;
  const message = postMessage(app, conversation, agent, text, root);
  run.replyMessageId = message.id;
  run.usage = usage ?? { toolCalls: run.activity.filter((a) => a.kind === "tool").length, inputTokens: 0, outputTokens: 0 };
  finish(app, run, "succeeded");
  // Asked to check back later, it schedules a wake-up in the same thread.
  const trigger = run.triggerMessageId ? store.messages.get(run.triggerMessageId) : undefined;
  const delay = trigger ? checkBackDelay(trigger.body) : null;
  if (delay !== null) {
    scheduleFollowup(app, {
      agent,
      room: conversation,
      threadRootId: root?.id ?? run.threadRootId,
      askedBy: run.requestedBy,
      note: `Look again at: ${trigger!.body.replace(/@\S+\s*/g, "").slice(0, 120)}`,
      dueAt: new Date(Date.now() + delay).toISOString(),
    });
  }
  return message;
}

function createRun(
  app: DevServer,
  agent: MemberRecord,
  conversation: ConversationRecord,
  trigger: MessageRecord,
  requester: MemberRecord,
  call?: { answer: string; ownerMustApprove: boolean },
): RunRecord {
  const store = app.store;
  const run: RunRecord = {
    id: store.newId("run"),
    workspaceId: conversation.workspaceId,
    agentMemberId: agent.id,
    roomId: conversation.id,
    requestedBy: requester.id,
    triggerMessageId: trigger.id,
    threadRootId: trigger.parentId ?? trigger.id,
    replyMessageId: null,
    status: "queued",
    activity: [],
    error: null,
    createdAt: store.now(),
    startedAt: null,
    finishedAt: null,
    runtime: agent.agent?.runtime ?? "claude-code",
    reconnectBy: null,
  };
  store.runs.set(run.id, run);
  if (call) callAnswers.set(run, call.answer);
  if (call?.ownerMustApprove || needsApproval(store, agent, requester, run.id, conversation.id)) {
    run.status = "approval";
    run.authorization = { basis: "owner_approval", reason: "" };
    run.approvalText = trigger.body;
    publishRun(app, run);
    app.hub.publish(run.workspaceId, { type: "approvals.changed" });
  } else {
    startOrQueue(app, run);
  }
  return run;
}

/** Agents a message asks: the agent of a private chat, or the agents it mentions. */
function askedAgents(store: Store, conversation: ConversationRecord, message: MessageRecord): MemberRecord[] {
  const ids = conversation.kind === "agent" ? [conversation.agentId ?? ""] : message.mentionIds;
  return ids
    .map((id) => store.members.get(id))
    .filter((m): m is MemberRecord => Boolean(m && m.kind === "agent" && !m.removedAt && m.workspaceId === conversation.workspaceId));
}

function heard(app: DevServer, message: MessageRecord): void {
  const store = app.store;
  if (message.kind !== "message" || !message.authorMemberId) return;
  const author = store.members.get(message.authorMemberId);
  const conversation = store.conversations.get(message.roomId);
  if (!author || author.kind !== "human" || !conversation) return;
  // Work handed over on a call gets its run from the call.
  if ((message as MessageRecord & { voice?: unknown }).voice) return;
  for (const agent of askedAgents(store, conversation, message)) {
    if (!answerAsBuiltIn(app, agent, conversation, message, author)) createRun(app, agent, conversation, message, author);
  }
}
onMessagePosted(heard);

// ---------------------------------------------------------------------------------------
// The demo's scripted run

const DEMO_STEPS: { after: number; kind: string; text: string }[] = [
  { after: 900, kind: "status", text: "Reading the thread" },
  { after: 2000, kind: "tool", text: "Using Read: README.md" },
];

function playDemoRun(app: DevServer, run: RunRecord): void {
  const store = app.store;
  const still = () => app.store === store && run.status === "running";
  for (const step of DEMO_STEPS) {
    setTimeout(() => {
      if (!still()) return;
      run.activity.push({ kind: step.kind, text: step.text, at: store.now() });
      publishRun(app, run);
    }, step.after).unref?.();
  }
  setTimeout(() => {
    if (!still()) return;
    const agent = agentOf(store, run);
    reply(app, run, `Here's what I found: the README covers setup and the release steps. Ask me if you'd like ${agent ? "me" : "someone"} to dig into one of them.`, {
      toolCalls: 1,
      inputTokens: 8200,
      outputTokens: 640,
    });
  }, 3400).unref?.();
}

/**
 * The run of work handed over on a call: it waits for the owner when the call says so, else starts
 * or queues as any run, and once running reads the thread and answers as the call's agent.
 */
export function runForCall(
  app: DevServer,
  opts: { agent: MemberRecord; conversation: ConversationRecord; trigger: MessageRecord; requester: MemberRecord; answer: string; ownerMustApprove: boolean },
): RunRecord {
  return createRun(app, opts.agent, opts.conversation, opts.trigger, opts.requester, { answer: opts.answer, ownerMustApprove: opts.ownerMustApprove });
}

function playCallRun(app: DevServer, run: RunRecord, answer: string): void {
  const store = app.store;
  const still = () => app.store === store && run.status === "running";
  setTimeout(() => {
    if (!still()) return;
    run.activity.push({ kind: "status", text: "Reading the thread", at: store.now() });
    publishRun(app, run);
  }, 400).unref?.();
  setTimeout(() => {
    if (still()) reply(app, run, answer, { toolCalls: 0, inputTokens: 4100, outputTokens: 120 });
  }, 1_200).unref?.();
}

// ---------------------------------------------------------------------------------------
// Routes

export function registerRuns(router: Router<Handler>): void {
  // The owner decides even on a request in a conversation they aren't in: the approval says where.
  const decide = (approve: boolean): Handler => (ctx) => {
    const { member, workspace } = ctx.membership();
    const run = ctx.app.store.runs.get(ctx.params.runId!);
    if (!run || run.workspaceId !== workspace.id) throw notFound("run");
    if (!mayApprove(ctx.app.store, agentOf(ctx.app.store, run), member)) throw new HttpError(403, "Only the agent's owner or a backup approver can decide on this run.");
    if (run.status !== "approval") throw new HttpError(409, "This run isn't waiting for approval any more.");
    delete run.approvalText;
    if (approve) {
      startOrQueue(ctx.app, run);
      ctx.app.hub.publish(run.workspaceId, { type: "approvals.changed" });
    } else {
      finish(ctx.app, run, "declined", `${member.displayName.split(/\s+/)[0]} declined it.`);
    }
    return ctx.app.store.runView(run);
  };
  router.post("/api/runs/:runId/approve", decide(true));
  router.post("/api/runs/:runId/decline", decide(false));

  router.post("/api/runs/:runId/cancel", (ctx) => {
    const { run } = readableRun(ctx);
    if (!ACTIVE.includes(run.status)) throw new HttpError(409, "This run has already ended.");
    finish(ctx.app, run, "cancelled");
    return ctx.app.store.runView(run);
  });

  router.post("/api/runs/:runId/retry", (ctx) => {
    const { run } = readableRun(ctx);
    if (ACTIVE.includes(run.status) || run.status === "succeeded") throw new HttpError(409, "Only a run that didn't finish can be tried again.");
    if (!agentOf(ctx.app.store, run)) throw new HttpError(409, "That agent was removed, so the request can't be tried again.");
    Object.assign(run, { activity: [], error: null, startedAt: null, finishedAt: null, reconnectBy: null, createdAt: ctx.app.store.now() });
    delete run.recovery;
    delete run.usage;
    startOrQueue(ctx.app, run);
    return ctx.app.store.runView(run);
  });

  router.post("/api/runs/:runId/reassign", async (ctx) => {
    const { run, member, conversation } = readableRun(ctx);
    const agentId = (await ctx.json()).agentId;
    const store = ctx.app.store;
    const other = typeof agentId === "string" ? store.members.get(agentId) : undefined;
    if (!other || other.kind !== "agent" || other.removedAt || other.workspaceId !== run.workspaceId) throw new HttpError(404, "That agent doesn't exist.");
    if (run.status !== "queued") throw new HttpError(409, "Only a request that hasn't started can go to another agent.");
    if (conversation.kind === "agent") throw new HttpError(409, "A request in an agent's private chat stays with that agent.");
    const trigger = run.triggerMessageId ? store.messages.get(run.triggerMessageId) : undefined;
    if (!trigger) throw new HttpError(409, "The message that asked is gone.");
    finish(ctx.app, run, "cancelled");
    return store.runView(createRun(ctx.app, other, conversation, trigger, member));
  });

  // Lets one request held by a budget run although the budget is reached.
  router.post("/api/runs/:runId/budget-override", (ctx) => {
    const { run, member } = readableRun(ctx);
    const store = ctx.app.store;
    if (run.status !== "queued" || run.waitReason !== "budget") throw new HttpError(409, "This request isn't held by a budget.");
    const agent = agentOf(store, run);
    const scope = run.budget?.scope;
    const allowed = scope === "agent" ? Boolean(agent && (agent.agent?.ownerMemberId === member.id || listOf(agent.agent?.maintainers).includes(member.id))) : member.role === "owner";
    if (!allowed) throw new HttpError(403, scope === "agent" ? "Only the agent's owner can let a request past its budget." : "Only a workspace owner can let a request past the workspace's cap.");
    delete run.budget;
    startOrQueue(ctx.app, run);
    return store.runView(run);
  });

  router.get("/api/runs/interrupted", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    return [...store.runs.values()]
      .filter((run) => run.workspaceId === workspace.id && run.status === "interrupted" && !run.recovery)
      .filter((run) => mayApprove(store, agentOf(store, run), member) || run.requestedBy === member.id)
      .map((run) => {
        const conversation = store.conversations.get(run.roomId);
        const trigger = run.triggerMessageId ? store.messages.get(run.triggerMessageId) : undefined;
        return {
          run: store.runView(run),
          where: conversation?.kind === "room" ? `#${conversation.name}` : conversation?.kind === "agent" ? "a private chat" : "a direct message",
          text: trigger?.body ?? "",
          uncertainActions: 0,
          restartWarnings: [],
          sessionKept: false,
          ...(run.interruption ?? {}),
        };
      });
  });

  router.post("/api/runs/:runId/recover", async (ctx) => {
    const { run, member } = readableRun(ctx);
    const body = await ctx.json();
    const action = body.action;
    if (!["leave", "resume", "restart"].includes(action as string)) throw new HttpError(400, "Choose leave, resume or restart.");
    if (run.status !== "interrupted" || run.recovery) throw new HttpError(409, "Someone already decided what happens to this run.");
    if (!mayApprove(ctx.app.store, agentOf(ctx.app.store, run), member) && run.requestedBy !== member.id) throw new HttpError(403, "Only the agent's owner or the person who asked can decide this.");
    const facts = run.interruption ?? {};
    const uncertain = typeof facts.uncertainActions === "number" ? facts.uncertainActions : 0;
    const warned = Array.isArray(facts.restartWarnings) && facts.restartWarnings.length > 0;
    // Nothing outside may happen twice: with uncertain outside actions only "leave" is allowed.
    if (action !== "leave" && uncertain > 0) throw new HttpError(409, "Some of its last actions may or may not have happened: check them, then leave it as it is.");
    if (action === "restart" && warned && body.acknowledge !== true) throw new HttpError(409, "Confirm the warnings before starting it again.");
    if (action === "resume" && typeof facts.resumeBlockedBy === "string" && facts.resumeBlockedBy) throw new HttpError(409, `This run can't be resumed: ${facts.resumeBlockedBy}`);
    run.recovery = { by: member.id, action: action as string };
    publishRun(ctx.app, run);
    ctx.app.hub.publish(run.workspaceId, { type: "interrupted.changed" });
    if (action !== "leave") {
      const store = ctx.app.store;
      const conversation = store.conversations.get(run.roomId);
      const trigger = run.triggerMessageId ? store.messages.get(run.triggerMessageId) : undefined;
      const agent = agentOf(store, run);
      const requester = store.members.get(run.requestedBy);
      if (conversation && trigger && agent && requester) createRun(ctx.app, agent, conversation, trigger, requester);
    }
    return ctx.app.store.runView(run);
  });
}

/** What happens to a run's pending step when someone decides; "allow_always" keeps the rule. */
export function applyPermissionDecision(app: DevServer, request: PermissionRecord, decision: string): void {
  const store = app.store;
  if (decision === "allow_always" && request.suggestedRule) {
    const agent = store.members.get(request.agentMemberId);
    if (agent?.agent) {
      const rules = listOf(agent.agent.allowRules);
      if (!rules.includes(request.suggestedRule)) agent.agent.allowRules = [...rules, request.suggestedRule];
    }
  }
  const run = request.runId ? store.runs.get(request.runId) : undefined;
  if (run) {
    const verb = decision === "deny" ? "Denied" : "Allowed";
    run.activity.push({ kind: "status", text: `${verb}: ${request.summary}`, at: store.now() });
    publishRun(app, run);
  }
}

/** Requests nobody answered by their end are denied, as the people asked were told. */
export function denyUnanswered(app: DevServer): void {
  const now = Date.now();
  const told = new Set<string>();
  for (const request of app.store.permissions.values()) {
    if (request.status !== "pending" || Date.parse(request.expiresAt) > now) continue;
    request.status = "denied";
    applyPermissionDecision(app, request, "deny");
    told.add(request.workspaceId);
  }
  for (const workspaceId of told) app.hub.publish(workspaceId, { type: "permissions.changed" });
  armPermissionExpiry(app);
}

const expiryTimers = new WeakMap<Store, ReturnType<typeof setTimeout>>();

/** Wakes when the next pending request ends, so it is denied then and everyone hears it. */
function armPermissionExpiry(app: DevServer): void {
  const store = app.store;
  clearTimeout(expiryTimers.get(store));
  let next = Infinity;
  for (const request of store.permissions.values()) {
    if (request.status === "pending") next = Math.min(next, Date.parse(request.expiresAt));
  }
  if (!Number.isFinite(next)) return;
  // Timers past what setTimeout holds wake early and arm again.
  const timer = setTimeout(() => {
    // A reset in between (the tests' controls) made a new store with its own requests.
    if (app.store === store) denyUnanswered(app);
  }, Math.min(Math.max(0, next - Date.now()), 2 ** 31 - 1));
  timer.unref();
  expiryTimers.set(store, timer);
}

// ---------------------------------------------------------------------------------------
// Backup approvers and approvals in advance: only the agent's owner sees and changes them

function ownedAgent(ctx: Ctx): { agent: MemberRecord; member: MemberRecord } {
  const { member, workspace } = ctx.membership();
  const agent = ctx.app.store.members.get(ctx.params.agentId!);
  if (!agent?.agent || agent.workspaceId !== workspace.id || agent.removedAt) throw notFound("agent");
  if (agent.agent.ownerMemberId !== member.id) throw new HttpError(403, "Only the agent's owner can change this.");
  return { agent, member };
}

function futureTime(value: unknown): string {
  if (typeof value !== "string" || Number.isNaN(Date.parse(value)) || Date.parse(value) <= Date.now()) {
    throw new HttpError(400, "Choose an end date in the future.");
  }
  return new Date(value).toISOString();
}

function teammate(ctx: Ctx, agent: MemberRecord, id: unknown, what: string): MemberRecord {
  const person = typeof id === "string" ? ctx.app.store.members.get(id) : undefined;
  if (!person || person.kind !== "human" || person.removedAt || person.workspaceId !== agent.workspaceId) throw new HttpError(400, `Choose a person of this workspace as ${what}.`);
  if (person.id === agent.agent!.ownerMemberId) throw new HttpError(400, "You already approve your own agent's requests.");
  return person;
}

/** How much an agent is used, and what it scheduled to check back on. */
export function registerAgentActivity(router: Router<Handler>): void {
  router.get("/api/agents/:agentId/stats", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const agent = store.members.get(ctx.params.agentId!);
    if (!agent?.agent || agent.workspaceId !== workspace.id) throw notFound("agent");
    const runs = [...store.runs.values()].filter((r) => r.agentMemberId === agent.id).sort((a, b) => b.createdAt.localeCompare(a.createdAt));
    const week = Date.now() - 7 * 24 * 3600 * 1000;
    const ended = runs.filter((r) => r.startedAt && r.finishedAt);
    const seconds = ended.map((r) => (Date.parse(r.finishedAt!) - Date.parse(r.startedAt!)) / 1000);
    const decided = runs.filter((r) => ["succeeded", "failed"].includes(r.status));
    return {
      runsThisWeek: runs.filter((r) => Date.parse(r.createdAt) >= week).length,
      memory: memoryNumbers(store, agent as Parameters<typeof memoryNumbers>[1], member),
      averageSeconds: seconds.length ? Math.round(seconds.reduce((a, b) => a + b, 0) / seconds.length) : null,
      successRate: decided.length ? decided.filter((r) => r.status === "succeeded").length / decided.length : null,
      // The text of a request only where the viewer can read it.
      recent: runs.slice(0, 10).map((r) => {
        const conversation = store.conversations.get(r.roomId);
        const readable = Boolean(conversation && store.canRead(conversation, member));
        const trigger = readable && r.triggerMessageId ? store.messages.get(r.triggerMessageId) : undefined;
        return {
          runId: r.id,
          status: r.status,
          text: trigger?.body ?? "",
          requestedBy: r.requestedBy,
          roomId: r.roomId,
          createdAt: r.createdAt,
          durationSeconds: r.startedAt && r.finishedAt ? Math.round((Date.parse(r.finishedAt) - Date.parse(r.startedAt)) / 1000) : null,
        };
      }),
    };
  });

}

// ---------------------------------------------------------------------------------------
// Permissions an owner grants in words

const grantView = ({ agentId: _a, ...grant }: GrantRecord) => ({ ...grant, expired: grant.expiresAt !== null && Date.parse(grant.expiresAt) <= Date.now() });

function grantFields(body: Record<string, unknown>): { text: string; expiresAt: string | null } {
  const text = typeof body.text === "string" ? body.text.trim() : "";
  if (!text) throw new HttpError(400, "Write what it may do.");
  if (text.length > 500) throw new HttpError(400, "Keep a permission to 500 characters.");
  const expiresAt = body.expiresAt === null || body.expiresAt === undefined ? null : typeof body.expiresAt === "string" && !Number.isNaN(Date.parse(body.expiresAt)) ? new Date(body.expiresAt).toISOString() : undefined;
  if (expiresAt === undefined) throw new HttpError(400, "The end must be a time.");
  return { text, expiresAt };
}

export function registerGrants(router: Router<Handler>): void {
  router.get("/api/agents/:agentId/grants", (ctx) => {
    const { member, workspace } = ctx.membership();
    const agent = ctx.app.store.members.get(ctx.params.agentId!);
    if (!agent?.agent || agent.workspaceId !== workspace.id) throw notFound("agent");
    if (agent.agent.ownerMemberId !== member.id && !listOf(agent.agent.maintainers).includes(member.id)) throw new HttpError(403, "Only the people who manage this agent see what it was granted.");
    return grantsOf(ctx.app.store).filter((g) => g.agentId === agent.id).map(grantView);
  });
  router.post("/api/agents/:agentId/grants", async (ctx) => {
    const { agent, member } = ownedAgent(ctx);
    const record: GrantRecord = { id: ctx.app.store.newId("grant"), agentId: agent.id, createdBy: member.id, ...grantFields(await ctx.json()) };
    grantsOf(ctx.app.store).push(record);
    return grantView(record);
  });
  router.put("/api/agents/:agentId/grants/:grantId", async (ctx) => {
    const { agent } = ownedAgent(ctx);
    const record = grantsOf(ctx.app.store).find((g) => g.agentId === agent.id && g.id === ctx.params.grantId);
    if (!record) throw notFound("permission");
    Object.assign(record, grantFields(await ctx.json()));
    return grantView(record);
  });
  router.delete("/api/agents/:agentId/grants/:grantId", (ctx) => {
    const { agent } = ownedAgent(ctx);
    const list = grantsOf(ctx.app.store);
    const index = list.findIndex((g) => g.agentId === agent.id && g.id === ctx.params.grantId);
    if (index < 0) throw notFound("permission");
    list.splice(index, 1);
    return {};
  });
}

export function registerOwnerApprovals(router: Router<Handler>): void {
  router.get("/api/agents/:agentId/backup-approvers", (ctx) => {
    const { agent } = ownedAgent(ctx);
    return approvalsOf(ctx.app.store).backups.filter((b) => b.agentId === agent.id && live(b.expiresAt)).map(({ agentId: _a, ...view }) => view);
  });
  router.post("/api/agents/:agentId/backup-approvers", async (ctx) => {
    const { agent } = ownedAgent(ctx);
    const body = await ctx.json();
    const person = teammate(ctx, agent, body.approverId, "a backup approver");
    const expiresAt = futureTime(body.expiresAt);
    const state = approvalsOf(ctx.app.store);
    state.backups = state.backups.filter((b) => !(b.agentId === agent.id && b.approverId === person.id));
    const record = { id: ctx.app.store.newId("bak"), agentId: agent.id, approverId: person.id, expiresAt };
    state.backups.push(record);
    ctx.app.hub.publish(agent.workspaceId, { type: "approvals.changed" });
    return { id: record.id, approverId: record.approverId, expiresAt };
  });
  router.delete("/api/agents/:agentId/backup-approvers/:entryId", (ctx) => {
    const { agent } = ownedAgent(ctx);
    const state = approvalsOf(ctx.app.store);
    const before = state.backups.length;
    state.backups = state.backups.filter((b) => !(b.agentId === agent.id && b.id === ctx.params.entryId));
    if (state.backups.length === before) throw notFound("backup approver");
    ctx.app.hub.publish(agent.workspaceId, { type: "approvals.changed" });
    return {};
  });

  router.get("/api/agents/:agentId/access-policies", (ctx) => {
    const { agent } = ownedAgent(ctx);
    const today = startOfDay();
    return approvalsOf(ctx.app.store)
      .policies.filter((p) => p.agentId === agent.id)
      .map(({ agentId: _a, started, ...view }) => ({ ...view, runsToday: started.filter((t) => t >= today).length }));
  });
  router.post("/api/agents/:agentId/access-policies", async (ctx) => {
    const { agent } = ownedAgent(ctx);
    const body = await ctx.json();
    const person = teammate(ctx, agent, body.requesterId, "the person to approve");
    const cap = body.maxRunsPerDay;
    if (cap !== null && cap !== undefined && !(Number.isInteger(cap) && (cap as number) > 0)) throw new HttpError(400, "A daily limit is a whole number above zero.");
    const roomIds = Array.isArray(body.roomIds) ? body.roomIds.filter((id): id is string => typeof id === "string" && ctx.app.store.conversations.get(id)?.workspaceId === agent.workspaceId) : null;
    const allows = body.allows && typeof body.allows === "object" ? (body.allows as Record<string, unknown>) : {};
    const record: PolicyRecord = {
      id: ctx.app.store.newId("pol"),
      agentId: agent.id,
      requesterId: person.id,
      expiresAt: futureTime(body.expiresAt),
      revokedAt: null,
      maxRunsPerDay: typeof cap === "number" ? cap : null,
      roomIds: roomIds && roomIds.length > 0 ? roomIds : null,
      allowDelegation: body.allowDelegation === true,
      allows: { edits: allows.edits !== false, commands: allows.commands !== false, web: allows.web !== false, draftPr: allows.draftPr === true, repositories: Array.isArray(allows.repositories) ? allows.repositories : null },
      started: [],
    };
    approvalsOf(ctx.app.store).policies.push(record);
    return { id: record.id };
  });
  router.delete("/api/agents/:agentId/access-policies/:policyId", (ctx) => {
    const { agent } = ownedAgent(ctx);
    const policy = approvalsOf(ctx.app.store).policies.find((p) => p.agentId === agent.id && p.id === ctx.params.policyId);
    if (!policy || policy.revokedAt) throw notFound("approval in advance");
    policy.revokedAt = new Date().toISOString();
    // Requests it let through that haven't started go back to the owner.
    let sentBack = 0;
    for (const run of ctx.app.store.runs.values()) {
      if (approvalsOf(ctx.app.store).letThrough.get(run.id) === policy.id && run.status === "queued") {
        run.status = "approval";
        run.authorization = { basis: "owner_approval", reason: "" };
        delete run.waitReason;
        delete run.position;
        publishRun(ctx.app, run);
        sentBack += 1;
      }
    }
    if (sentBack) ctx.app.hub.publish(agent.workspaceId, { type: "approvals.changed" });
    return { sentBackForApproval: sentBack };
  });
}

// ---------------------------------------------------------------------------------------
// Test controls

function targetRun(store: Store, body: Record<string, unknown>): RunRecord {
  if (typeof body.runId === "string") {
    const run = store.runs.get(body.runId);
    if (!run) throw new HttpError(404, "No run has that id.");
    return run;
  }
  const handle = typeof body.agent === "string" ? body.agent.replace(/^@/, "") : "";
  const agent = [...store.members.values()].find((m) => m.kind === "agent" && m.handle === handle);
  if (!agent) throw new HttpError(400, "Send {runId} or {agent: handle}.");
  const runs = [...store.runs.values()].filter((r) => r.agentMemberId === agent.id).sort((a, b) => a.createdAt.localeCompare(b.createdAt));
  const run = runs.at(-1);
  if (!run) throw new HttpError(404, "That agent has no run.");
  return run;
}

/**
 * Moves a run (the given one, or the agent's latest): {step: {kind, text}}, {status, error},
 * {permission: {summary, tool, input, suggestedRule, deciders}}, {reconnectBy}, {interrupt: facts},
 * {budget}, {finish: {reply, usage}}. Parts apply in that order.
 */
export function registerRunTestControls(router: Router<Handler>): void {
  router.post("/api/_test/runs/move", async (ctx) => {
    const app = ctx.app;
    const store = app.store;
    const body = await ctx.json();
    const run = targetRun(store, body);
    const step = body.step as { kind?: unknown; text?: unknown } | undefined;
    if (step) run.activity.push({ kind: typeof step.kind === "string" ? step.kind : "status", text: String(step.text ?? ""), at: store.now() });
    if (typeof body.status === "string") {
      if (["failed", "cancelled", "declined", "succeeded"].includes(body.status)) finish(app, run, body.status, typeof body.error === "string" ? body.error : null);
      else {
        run.status = body.status;
        if (body.status === "running" && !run.startedAt) run.startedAt = store.now();
        if (typeof body.waitReason === "string") run.waitReason = body.waitReason;
        if (typeof body.position === "number") run.position = body.position;
      }
    }
    const permission = body.permission as Record<string, unknown> | undefined;
    if (permission) {
      const agent = agentOf(store, run);
      const deciderHandles = listOf(permission.deciders);
      const deciders = deciderHandles.length
        ? [...store.members.values()].filter((m) => m.workspaceId === run.workspaceId && deciderHandles.includes(m.handle)).map((m) => m.id)
        : [agent?.agent?.ownerMemberId ?? run.requestedBy];
      const request: PermissionRecord = {
        id: store.newId("perm"),
        workspaceId: run.workspaceId,
        status: "pending",
        agentMemberId: run.agentMemberId,
        roomId: run.roomId,
        tool: typeof permission.tool === "string" ? permission.tool : "Bash",
        summary: typeof permission.summary === "string" ? permission.summary : "Run a command",
        input: { command: typeof permission.input === "string" ? permission.input : "npm test" },
        cwd: String(agent?.agent?.workdir ?? ""),
        where: store.conversations.get(run.roomId)?.name ? `#${store.conversations.get(run.roomId)!.name}` : "a conversation",
        suggestedRule: typeof permission.suggestedRule === "string" ? permission.suggestedRule : "",
        deciderIds: deciders,
        expiresAt: new Date(Date.now() + PERMISSION_MS).toISOString(),
        createdAt: store.now(),
        runId: run.id,
      };
      store.permissions.set(request.id, request);
      app.hub.publish(run.workspaceId, { type: "permissions.changed" });
      armPermissionExpiry(app);
    }
    if (body.reconnectBy !== undefined) {
      run.reconnectBy = body.reconnectBy === true ? new Date(Date.now() + LEASE_MS).toISOString() : typeof body.reconnectBy === "string" ? body.reconnectBy : null;
    }
    if (body.interrupt) {
      run.interruption = typeof body.interrupt === "object" ? (body.interrupt as Record<string, unknown>) : {};
      finish(app, run, "interrupted", typeof run.interruption.error === "string" ? run.interruption.error : "Its computer went away and didn't come back in time.");
      app.hub.publish(run.workspaceId, { type: "interrupted.changed" });
    }
    if (body.budget && typeof body.budget === "object") {
      run.status = "queued";
      run.waitReason = "budget";
      run.budget = body.budget as Record<string, unknown>;
    }
    const done = body.finish as { reply?: unknown; usage?: RunRecord["usage"] } | undefined;
    if (done) {
      reply(app, run, typeof done.reply === "string" ? done.reply : "Done.", done.usage);
    } else {
      publishRun(app, run);
    }
    return store.runView(run);
  });
}
