import { createHash, createHmac, randomBytes, timingSafeEqual } from "node:crypto";
import type { Ctx, DevServer, Handler } from "../routing.ts";
import { HttpError, noContent, Reply } from "../http.ts";
import { newMessageRecord, postMessage, publishMessage } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, MemberRecord, MessageRecord, RunRecord } from "../types.ts";
import { publishRun } from "./runs.ts";
import { notFound } from "./util.ts";

/*
 * Automations: saved work an agent does for a room, on a schedule, when its webhook is called, or
 * when someone runs it. Each run is an agent run in the room, answered where the automation says.
 */

type Destination = "main" | "thread" | "authoring" | "history";
type Schedule =
  | { kind: "interval"; minutes: number }
  | { kind: "weekly"; days: number[]; time: string }
  | { kind: "monthly"; day: number; time: string }
  | { kind: "once"; at: string };
interface Budget {
  period: "day" | "week" | "month";
  runs: number | null;
  minutes: number | null;
  action: "warn" | "pause";
}

interface Definition {
  name: string;
  agentId: string | null;
  instructions: string;
  destination: Destination;
  schedule: Schedule | null;
  timeZone: string;
  webhook: boolean;
  keepSession: boolean;
  failureLimit: number;
  budget: Budget | null;
}

interface HookRecord {
  /** SHA-256 of the address's token: the token itself is never kept. */
  hash: string;
  hint: string;
  signed: boolean;
  /** The key signed calls are checked with; it has to be kept to check them. */
  secret: string | null;
}

interface HeldCall {
  id: string;
  receivedAt: string;
  body: string;
}

export interface AutomationRecord extends Definition {
  id: string;
  workspaceId: string;
  roomId: string;
  createdBy: string;
  createdAt: string;
  revision: number;
  authoringThreadId: string | null;
  hook: HookRecord | null;
  consecutiveFailures: number;
  paused: boolean;
  pausedReason: string | null;
  pausedBy: string | null;
  pausedAt: string | null;
  lastRunId: string | null;
  /** The next run's failure, armed by the test control. */
  failNext: string | null;
  held: HeldCall[];
  revisions: { revision: number; note: string | null; createdBy: string; createdAt: string; definition: Definition }[];
}

interface AutomationRunRecord {
  id: string;
  automationId: string;
  workspaceId: string;
  roomId: string;
  status: "pending" | "completed" | "failed" | "skipped";
  trigger: string;
  triggeredBy: string | null;
  createdAt: string;
  durationMs: number | null;
  costUsd: number | null;
  revision: number;
  runId: string | null;
  skipReason: string | null;
  error: string | null;
  output: string | null;
  payload: unknown;
  replyMessageId: string | null;
  threadRootId: string | null;
}

interface ProposalRecord {
  id: string;
  workspaceId: string;
  status: "open" | "saved" | "dismissed";
  roomId: string;
  threadRootId: string | null;
  agentId: string | null;
  definition: Definition;
  decidedBy: string | null;
  messageId: string | null;
  messageRoomId: string;
}

interface AutomationsState {
  automations: Map<string, AutomationRecord>;
  runs: AutomationRunRecord[];
  proposals: Map<string, ProposalRecord>;
  seeded: boolean;
  ticker: NodeJS.Timeout | null;
}

const states = new WeakMap<Store, AutomationsState>();

const HELD_DAYS = 7;
const HELD_MAX = 1000;
const REPLAY_BATCH = 10;
const RUN_MS = 1200;
const DAY_MS = 24 * 60 * 60 * 1000;
const DESTINATIONS: readonly Destination[] = ["main", "thread", "authoring", "history"];
const FAILURE_LIMITS = [1, 2, 3, 4, 5, 10];

const sha256 = (text: string) => createHash("sha256").update(text).digest("hex");

// ---------------------------------------------------------------------------------------
// Signed calls

/**
 * Whether a call's signature header is "sha256=" and the hex HMAC-SHA256 of the raw body keyed
 * with the secret, compared in constant time.
 */
export function signatureMatches(secret: string, body: Buffer, header: string | null | undefined): boolean {
  if (typeof header !== "string" || !header.startsWith("sha256=")) return false;
  const expected = Buffer.from("sha256=" + createHmac("sha256", secret).update(body).digest("hex"), "utf8");
  const given = Buffer.from(header.trim(), "utf8");
  return given.length === expected.length && timingSafeEqual(given, expected);
}

/** The signature a call carries: ours first, else the one formed like it by code hosts. */
export function signatureHeader(headers: Record<string, string | string[] | undefined>): string | null {
  for (const name of ["x-quorvane-signature", "x-hub-signature-256"]) {
    const value = headers[name];
    if (typeof value === "string" && value) return value;
  }
  return null;
}

// ---------------------------------------------------------------------------------------
// Schedules and zones

const DAY_NAMES = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];

function suffix(day: number): string {
  if (day >= 11 && day <= 13) return "th";
  return ["th", "st", "nd", "rd"][day % 10] ?? "th";
}

function scheduleLabel(schedule: Schedule | null): string | null {
  if (!schedule) return null;
  switch (schedule.kind) {
    case "interval":
      if (schedule.minutes % 1440 === 0) return schedule.minutes === 1440 ? "Every day" : `Every ${schedule.minutes / 1440} days`;
      if (schedule.minutes % 60 === 0) return schedule.minutes === 60 ? "Every hour" : `Every ${schedule.minutes / 60} hours`;
      return `Every ${schedule.minutes} minutes`;
    case "monthly":
      return `On the ${schedule.day}${suffix(schedule.day)} of each month${schedule.day >= 29 ? " (or its last day)" : ""} at ${schedule.time}`;
    case "once":
      return `Once, on ${schedule.at.replace("T", " at ")}`;
    case "weekly": {
      const days = [...new Set(schedule.days)].sort((a, b) => a - b);
      if (days.length === 7) return `Every day at ${schedule.time}`;
      if (days.join() === "1,2,3,4,5") return `Every weekday at ${schedule.time}`;
      if (days.join() === "0,6") return `Every weekend day at ${schedule.time}`;
      const names = [...days.filter((d) => d !== 0), ...days.filter((d) => d === 0)].map((d) => DAY_NAMES[d]!);
      return `Every ${names.length > 1 ? `${names.slice(0, -1).join(", ")} and ${names.at(-1)}` : names[0]} at ${schedule.time}`;
    }
  }
}

interface Wall {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  weekday: number;
}

function wallTime(at: number, zone: string): Wall {
  const parts = new Intl.DateTimeFormat("en-US", {
    timeZone: zone,
    hourCycle: "h23",
    year: "numeric",
    month: "numeric",
    day: "numeric",
    hour: "numeric",
    minute: "numeric",
    weekday: "short",
  }).formatToParts(new Date(at));
  const get = (type: string) => parts.find((p) => p.type === type)?.value ?? "0";
  return {
    year: Number(get("year")),
    month: Number(get("month")),
    day: Number(get("day")),
    hour: Number(get("hour")) % 24,
    minute: Number(get("minute")),
    weekday: ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"].indexOf(get("weekday")),
  };
}

/** The moment a wall-clock time in a zone names (the later of two in a gap, the first of two in a fold). */
function zonedMoment(year: number, month: number, day: number, hour: number, minute: number, zone: string): number {
  const wanted = Date.UTC(year, month - 1, day, hour, minute);
  let guess = wanted;
  for (let i = 0; i < 3; i++) {
    const wall = wallTime(guess, zone);
    const shown = Date.UTC(wall.year, wall.month - 1, wall.day, wall.hour, wall.minute);
    guess += wanted - shown;
  }
  return guess;
}

function validZone(zone: string): boolean {
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

const timeParts = (time: string) => time.split(":").map(Number) as [number, number];

/** The first run after `after` (ms), or null when there is none. */
export function nextRunAfter(schedule: Schedule | null, zone: string, after: number, anchor: number): number | null {
  if (!schedule) return null;
  switch (schedule.kind) {
    case "interval": {
      const step = schedule.minutes * 60_000;
      return anchor + Math.max(1, Math.ceil((after + 1 - anchor) / step)) * step;
    }
    case "once": {
      const match = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/.exec(schedule.at);
      if (!match) return null;
      const at = zonedMoment(+match[1]!, +match[2]!, +match[3]!, +match[4]!, +match[5]!, zone);
      return at > after ? at : null;
    }
    case "weekly": {
      const [hour, minute] = timeParts(schedule.time);
      const today = wallTime(after, zone);
      for (let offset = 0; offset <= 8; offset++) {
        const date = new Date(Date.UTC(today.year, today.month - 1, today.day + offset));
        if (!schedule.days.includes(date.getUTCDay())) continue;
        const at = zonedMoment(date.getUTCFullYear(), date.getUTCMonth() + 1, date.getUTCDate(), hour, minute, zone);
        if (at > after) return at;
      }
      return null;
    }
    case "monthly": {
      const [hour, minute] = timeParts(schedule.time);
      const today = wallTime(after, zone);
      for (let offset = 0; offset <= 13; offset++) {
        const first = new Date(Date.UTC(today.year, today.month - 1 + offset, 1));
        const last = new Date(Date.UTC(first.getUTCFullYear(), first.getUTCMonth() + 1, 0)).getUTCDate();
        const at = zonedMoment(first.getUTCFullYear(), first.getUTCMonth() + 1, Math.min(schedule.day, last), hour, minute, zone);
        if (at > after) return at;
      }
      return null;
    }
  }
}

function nextRuns(record: Pick<AutomationRecord, "schedule" | "timeZone" | "createdAt">, count: number, from = Date.now()): string[] {
  const times: string[] = [];
  let after = from;
  const anchor = Date.parse(record.createdAt) || from;
  for (let i = 0; i < count; i++) {
    const next = nextRunAfter(record.schedule, record.timeZone, after, anchor);
    if (next === null) break;
    times.push(new Date(next).toISOString());
    after = next;
  }
  return times;
}

// ---------------------------------------------------------------------------------------
// Reading definitions

const isObject = (value: unknown): value is Record<string, unknown> => Boolean(value) && typeof value === "object" && !Array.isArray(value);
const TIME = /^([01]\d|2[0-3]):[0-5]\d$/;

function readSchedule(value: unknown): Schedule | null {
  if (value === null || value === undefined) return null;
  if (!isObject(value)) throw new HttpError(400, "That schedule isn't one this server understands.");
  const bad = () => new HttpError(400, "That schedule isn't one this server understands.");
  switch (value.kind) {
    case "interval": {
      const minutes = Number(value.minutes);
      if (!Number.isInteger(minutes) || minutes < 5 || minutes > 10080) throw bad();
      return { kind: "interval", minutes };
    }
    case "weekly": {
      const days = Array.isArray(value.days) ? [...new Set(value.days.map(Number))].sort((a, b) => a - b) : [];
      if (days.length === 0 || days.some((d) => !Number.isInteger(d) || d < 0 || d > 6) || typeof value.time !== "string" || !TIME.test(value.time)) throw bad();
      return { kind: "weekly", days, time: value.time };
    }
    case "monthly": {
      const day = Number(value.day);
      if (!Number.isInteger(day) || day < 1 || day > 31 || typeof value.time !== "string" || !TIME.test(value.time)) throw bad();
      return { kind: "monthly", day, time: value.time };
    }
    case "once":
      if (typeof value.at !== "string" || !/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}$/.test(value.at)) throw bad();
      return { kind: "once", at: value.at };
    default:
      throw bad();
  }
}

function readBudget(value: unknown): Budget | null {
  if (value === null || value === undefined) return null;
  if (!isObject(value)) throw new HttpError(400, "That budget isn't one this server understands.");
  const limit = (v: unknown) => {
    const n = Number(v);
    return v === null || v === undefined || !Number.isFinite(n) || n <= 0 ? null : Math.min(100_000, Math.floor(n));
  };
  const period = value.period === "day" || value.period === "month" ? value.period : "week";
  return { period, runs: limit(value.runs), minutes: limit(value.minutes), action: value.action === "pause" ? "pause" : "warn" };
}

function readDefinition(body: Record<string, unknown>, base?: Definition): Definition {
  const text = (field: string, fallback: string) => (typeof body[field] === "string" ? (body[field] as string).trim() : fallback);
  const destination = DESTINATIONS.includes(body.destination as Destination) ? (body.destination as Destination) : (base?.destination ?? "main");
  const failureLimit = FAILURE_LIMITS.includes(Number(body.failureLimit)) ? Number(body.failureLimit) : (base?.failureLimit ?? 3);
  const zone = typeof body.timeZone === "string" && validZone(body.timeZone) ? body.timeZone : (base?.timeZone ?? "UTC");
  return {
    name: text("name", base?.name ?? ""),
    agentId: body.agentId === undefined ? (base?.agentId ?? null) : typeof body.agentId === "string" && body.agentId ? body.agentId : null,
    instructions: text("instructions", base?.instructions ?? ""),
    destination,
    schedule: body.schedule === undefined ? (base?.schedule ?? null) : readSchedule(body.schedule),
    timeZone: zone,
    webhook: body.webhook === undefined ? Boolean(base?.webhook) : body.webhook === true,
    keepSession: body.keepSession === undefined ? Boolean(base?.keepSession) : body.keepSession === true,
    failureLimit,
    budget: body.budget === undefined ? (base?.budget ?? null) : readBudget(body.budget),
  };
}

const definitionOf = (record: Definition): Definition => ({
  name: record.name,
  agentId: record.agentId,
  instructions: record.instructions,
  destination: record.destination,
  schedule: record.schedule,
  timeZone: record.timeZone,
  webhook: record.webhook,
  keepSession: record.keepSession,
  failureLimit: record.failureLimit,
  budget: record.budget,
});

// ---------------------------------------------------------------------------------------
// State, rights and views

function automationsState(store: Store): AutomationsState {
  let state = states.get(store);
  if (!state) {
    state = { automations: new Map(), runs: [], proposals: new Map(), seeded: false, ticker: null };
    states.set(store, state);
  }
  return state;
}

/** The state with the demo automations in place (seeded on first use). */
function ready(app: DevServer): AutomationsState {
  const state = automationsState(app.store);
  if (!state.seeded) {
    state.seeded = true;
    seedAutomations(app.store, state);
    if (!app.options.testControls) startTicker(app, app.store);
  }
  return state;
}

export { ready as automationsReady };

function roomOf(store: Store, record: { roomId: string }): ConversationRecord | undefined {
  return store.conversations.get(record.roomId);
}

/** The creator, the room's creator, or a workspace owner in the room. */
export function mayChange(store: Store, record: AutomationRecord, member: MemberRecord): boolean {
  const room = roomOf(store, record);
  if (!room || !store.canRead(room, member)) return false;
  if (record.createdBy === member.id || room.createdBy === member.id) return true;
  return member.role === "owner" && room.memberIds.includes(member.id);
}

function budgetUse(state: AutomationsState, record: AutomationRecord): { runs: number; minutes: number; state: string } | null {
  if (!record.budget) return null;
  const now = new Date();
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  if (record.budget.period === "week") start.setDate(start.getDate() - ((start.getDay() + 6) % 7));
  if (record.budget.period === "month") start.setDate(1);
  const counted = state.runs.filter((r) => r.automationId === record.id && r.status !== "skipped" && Date.parse(r.createdAt) >= start.getTime());
  const runs = counted.length;
  const minutes = Math.round(counted.reduce((sum, r) => sum + (r.durationMs ?? 0), 0) / 60_000);
  const over = (record.budget.runs !== null && runs >= record.budget.runs) || (record.budget.minutes !== null && minutes >= record.budget.minutes);
  return { runs, minutes, state: over ? "over" : "ok" };
}

function view(app: DevServer, record: AutomationRecord, member: MemberRecord) {
  const store = app.store;
  const state = automationsState(store);
  const agent = record.agentId ? store.members.get(record.agentId) : undefined;
  const last = record.lastRunId ? state.runs.find((r) => r.id === record.lastRunId) : undefined;
  const next = record.paused ? null : (nextRuns(record, 1)[0] ?? null);
  return {
    id: record.id,
    name: record.name,
    roomId: record.roomId,
    agentId: agent && !agent.removedAt ? agent.id : null,
    instructions: record.instructions,
    createdBy: record.createdBy,
    canEdit: mayChange(store, record, member),
    revision: record.revision,
    authoringThreadId: record.authoringThreadId,
    destination: record.destination,
    schedule: record.schedule,
    scheduleLabel: scheduleLabel(record.schedule),
    timeZone: record.timeZone,
    nextRunAt: next,
    webhook: record.webhook,
    hook: record.hook ? { hint: record.hook.hint, signed: record.hook.signed, held: record.held.length } : null,
    keepSession: record.keepSession,
    failureLimit: record.failureLimit,
    consecutiveFailures: record.consecutiveFailures,
    budget: record.budget,
    budgetUse: budgetUse(state, record),
    paused: record.paused,
    pausedReason: record.pausedReason,
    pausedBy: record.pausedBy,
    pausedAt: record.pausedAt,
    lastRun: last ? { id: last.id, runId: last.runId, status: last.status, createdAt: last.createdAt } : null,
  };
}

function runView(store: Store, run: AutomationRunRecord) {
  const { workspaceId: _w, ...rest } = run;
  const agentRun = run.runId ? store.runs.get(run.runId) : undefined;
  return { ...rest, runStatus: run.status === "pending" ? (agentRun?.status ?? "queued") : null };
}

/** A proposal the caller may read: it sits in a conversation they can read. */
function readableProposal(ctx: Ctx) {
  const { member, workspace } = ctx.membership();
  const store = ctx.app.store;
  const proposal = ready(ctx.app).proposals.get(ctx.params.id!);
  const where = proposal ? store.conversations.get(proposal.messageRoomId) : undefined;
  if (!proposal || proposal.workspaceId !== workspace.id || !where || !store.canRead(where, member)) throw notFound("proposal");
  return { proposal, member };
}

function proposalView({ workspaceId: _w, messageId: _m, messageRoomId: _r, ...rest }: ProposalRecord) {
  return rest;
}

function findAutomation(ctx: Ctx): { record: AutomationRecord; member: MemberRecord; state: AutomationsState } {
  const { member, workspace } = ctx.membership();
  const state = ready(ctx.app);
  const record = state.automations.get(ctx.params.id!);
  const room = record ? roomOf(ctx.app.store, record) : undefined;
  if (!record || record.workspaceId !== workspace.id || !room || !ctx.app.store.canRead(room, member)) throw notFound("automation");
  return { record, member, state };
}

function changeable(ctx: Ctx) {
  const found = findAutomation(ctx);
  if (!mayChange(ctx.app.store, found.record, found.member)) {
    throw new HttpError(403, "Only its creator, the room's creator and workspace owners in the room can change or run it.");
  }
  return found;
}

// ---------------------------------------------------------------------------------------
// Webhook addresses

function issueHook(store: Store, record: AutomationRecord, signed: boolean): { url: string; signingSecret?: string } {
  const token = randomBytes(24).toString("base64url");
  const secret = signed ? `whsec_${randomBytes(24).toString("base64url")}` : null;
  record.hook = { hash: sha256(token), hint: token.slice(-4), signed, secret };
  const url = `${store.origin}/api/hooks/${token}`;
  return secret ? { url, signingSecret: secret } : { url };
}

function hookFor(state: AutomationsState, token: string): AutomationRecord | null {
  const hash = Buffer.from(sha256(token), "utf8");
  let found: AutomationRecord | null = null;
  for (const record of state.automations.values()) {
    if (!record.hook || !record.webhook) continue;
    const stored = Buffer.from(record.hook.hash, "utf8");
    if (stored.length === hash.length && timingSafeEqual(stored, hash)) found = record;
  }
  return found;
}

function keepHeld(record: AutomationRecord, now = Date.now()): void {
  record.held = record.held.filter((call) => now - Date.parse(call.receivedAt) < HELD_DAYS * DAY_MS);
  if (record.held.length > HELD_MAX) record.held.splice(0, record.held.length - HELD_MAX);
}

function readPayload(text: string): unknown {
  if (!text) return "";
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

// ---------------------------------------------------------------------------------------
// Running

function pause(record: AutomationRecord, reason: string, by: string | null, at: string): void {
  record.paused = true;
  record.pausedReason = reason;
  record.pausedBy = by;
  record.pausedAt = at;
}

/** A new automation at its first revision, unpaused and with nothing held, kept in the state. */
function addAutomation(
  store: Store,
  state: AutomationsState,
  definition: Definition,
  made: Pick<AutomationRecord, "workspaceId" | "roomId" | "createdBy" | "createdAt" | "authoringThreadId">,
): AutomationRecord {
  const record: AutomationRecord = {
    ...definition,
    id: store.newId("auto"),
    ...made,
    revision: 1,
    hook: null,
    consecutiveFailures: 0,
    paused: false,
    pausedReason: null,
    pausedBy: null,
    pausedAt: null,
    lastRunId: null,
    failNext: null,
    held: [],
    revisions: [{ revision: 1, note: null, createdBy: made.createdBy, createdAt: made.createdAt, definition }],
  };
  state.automations.set(record.id, record);
  return record;
}

/** A run of `record`, added to its history as its latest. */
function addRun(state: AutomationsState, record: AutomationRecord, fields: Pick<AutomationRunRecord, "status" | "trigger" | "triggeredBy" | "createdAt"> & Partial<AutomationRunRecord>): AutomationRunRecord {
  const run: AutomationRunRecord = {
    id: `arun_${randomBytes(6).toString("hex")}`,
    automationId: record.id,
    workspaceId: record.workspaceId,
    roomId: record.roomId,
    durationMs: null,
    costUsd: null,
    revision: record.revision,
    runId: null,
    skipReason: null,
    error: null,
    output: null,
    payload: null,
    replyMessageId: null,
    threadRootId: null,
    ...fields,
  };
  state.runs.push(run);
  record.lastRunId = run.id;
  return run;
}

function skip(state: AutomationsState, record: AutomationRecord, trigger: string, by: string | null, reason: string, at: string): AutomationRunRecord {
  return addRun(state, record, { status: "skipped", trigger, triggeredBy: by, createdAt: at, skipReason: reason });
}

function systemLine(app: DevServer, room: ConversationRecord, record: AutomationRecord, run: AutomationRunRecord, agentId: string, parent: MessageRecord | null): MessageRecord {
  const store = app.store;
  const message = newMessageRecord(store, {
    workspaceId: room.workspaceId,
    roomId: room.id,
    parentId: parent?.id ?? null,
    authorMemberId: null,
    kind: "system",
    body: `${record.name} ran`,
    system: {
      event: "automation_run",
      automation: { id: record.id, name: record.name, trigger: run.trigger, runRecordId: run.id },
      agentId,
      actorId: run.triggeredBy,
    },
  });
  store.messages.set(message.id, message);
  publishMessage(app, "message.created", message);
  if (parent) {
    parent.replyCount++;
    parent.lastReplyAt = message.createdAt;
    publishMessage(app, "message.updated", parent);
  }
  return message;
}

/** Starts a run; answers the run record (skipped when it can't run). */
function startAutomationRun(app: DevServer, record: AutomationRecord, trigger: string, by: string | null, payload: unknown = null): AutomationRunRecord {
  const store = app.store;
  const state = automationsState(store);
  const at = store.now();
  const room = roomOf(store, record);
  const agent = record.agentId ? store.members.get(record.agentId) : undefined;
  if (!room || room.archivedAt) return skip(state, record, trigger, by, "Its room is archived.", at);
  if (!agent || agent.removedAt) return skip(state, record, trigger, by, "Its agent was removed.", at);
  const use = budgetUse(state, record);
  if (use?.state === "over" && record.budget?.action === "pause") {
    pause(record, "budget", null, at);
    return skip(state, record, trigger, by, "It used its budget.", at);
  }
  const run = addRun(state, record, { status: "pending", trigger, triggeredBy: by, createdAt: at, payload });

  // A trial keeps its answer in the history, whatever the destination says.
  const destination: Destination = trigger === "trial" ? "history" : record.destination;
  const authoring = record.authoringThreadId ? (store.messages.get(record.authoringThreadId) ?? null) : null;
  let line: MessageRecord | null = null;
  if (destination === "main" || destination === "thread") line = systemLine(app, room, record, run, agent.id, null);
  else if (destination === "authoring" && authoring) line = systemLine(app, room, record, run, agent.id, authoring);
  run.threadRootId = destination === "thread" ? (line?.id ?? null) : destination === "authoring" ? (authoring?.id ?? null) : null;

  const agentRun: RunRecord = {
    id: store.newId("run"),
    workspaceId: record.workspaceId,
    agentMemberId: agent.id,
    roomId: room.id,
    requestedBy: record.createdBy,
    triggerMessageId: line?.id ?? null,
    threadRootId: run.threadRootId,
    replyMessageId: null,
    status: "running",
    activity: [{ kind: "status", text: `Running ${record.name}`, at }],
    error: null,
    createdAt: at,
    startedAt: at,
    finishedAt: null,
    runtime: agent.agent?.runtime ?? "claude-code",
    reconnectBy: null,
  };
  store.runs.set(agentRun.id, agentRun);
  run.runId = agentRun.id;
  publishRun(app, agentRun);

  if (record.failNext !== null) {
    const error = record.failNext;
    record.failNext = null;
    failRun(app, record, run, error);
    return run;
  }
  const timer = setTimeout(() => {
    if (app.store === store && run.status === "pending") completeRun(app, record, run, destination, line);
  }, RUN_MS);
  timer.unref?.();
  return run;
}

function answerText(record: AutomationRecord, run: AutomationRunRecord, room: ConversationRecord): string {
  const what = run.payload === null || run.payload === "" ? "" : `\n\nIt was set off with: \`${JSON.stringify(run.payload).slice(0, 160)}\``;
  return `**${record.name}** for #${room.name}: nothing is blocked, two changes shipped, and nobody is waiting on an answer.${what}`;
}

function completeRun(app: DevServer, record: AutomationRecord, run: AutomationRunRecord, destination: Destination, line: MessageRecord | null): void {
  const store = app.store;
  const room = roomOf(store, record);
  const agentRun = run.runId ? store.runs.get(run.runId) : undefined;
  const agent = agentRun ? store.members.get(agentRun.agentMemberId) : undefined;
  if (!room || !agentRun || !agent) return;
  const output = answerText(record, run, room);
  run.status = "completed";
  run.output = output;
  run.durationMs = Date.now() - Date.parse(run.createdAt);
  run.costUsd = 0.004;
  record.consecutiveFailures = 0;
  if (destination !== "history") {
    const parent = destination === "thread" ? line : destination === "authoring" && record.authoringThreadId ? (store.messages.get(record.authoringThreadId) ?? null) : null;
    const answer = postMessage(app, room, agent, output, parent, [], {}, (message) => {
      (message as MessageRecord & { automation?: unknown }).automation = { id: record.id, name: record.name, runRecordId: run.id };
    });
    run.replyMessageId = answer.id;
    agentRun.replyMessageId = answer.id;
  }
  agentRun.status = "succeeded";
  agentRun.finishedAt = store.now();
  agentRun.usage = { toolCalls: 1, inputTokens: 4200, outputTokens: 380 };
  publishRun(app, agentRun);
  const use = budgetUse(automationsState(store), record);
  if (use?.state === "over" && record.budget?.action === "pause") pause(record, "budget", null, store.now());
}

function failRun(app: DevServer, record: AutomationRecord, run: AutomationRunRecord, error: string): void {
  const store = app.store;
  run.status = "failed";
  run.error = error;
  run.durationMs = Date.now() - Date.parse(run.createdAt);
  const agentRun = run.runId ? store.runs.get(run.runId) : undefined;
  if (agentRun) {
    agentRun.status = "failed";
    agentRun.error = error;
    agentRun.finishedAt = store.now();
    publishRun(app, agentRun);
  }
  record.consecutiveFailures++;
  if (record.consecutiveFailures >= record.failureLimit && !record.paused) pause(record, "failures", null, store.now());
}

/** Runs every automation whose time has come (or the one named, now). */
function runDue(app: DevServer, onlyId?: string): AutomationRunRecord[] {
  const state = ready(app);
  const started: AutomationRunRecord[] = [];
  const now = Date.now();
  for (const record of state.automations.values()) {
    if (onlyId ? record.id !== onlyId : !record.schedule) continue;
    if (record.paused) {
      if (onlyId) started.push(skip(state, record, "schedule", null, "It's paused.", app.store.now()));
      continue;
    }
    const last = record.lastRunId ? state.runs.find((r) => r.id === record.lastRunId) : undefined;
    const from = last ? Date.parse(last.createdAt) : Date.parse(record.createdAt);
    const due = nextRunAfter(record.schedule, record.timeZone, from, Date.parse(record.createdAt));
    if (onlyId || (due !== null && due <= now)) started.push(startAutomationRun(app, record, "schedule", null));
  }
  return started;
}

function startTicker(app: DevServer, store: Store): void {
  const state = automationsState(store);
  state.ticker = setInterval(() => {
    if (app.store !== store) {
      clearInterval(state.ticker!);
      return;
    }
    runDue(app);
  }, 30_000);
  state.ticker.unref?.();
}

// ---------------------------------------------------------------------------------------
// Preview

function problemsOf(store: Store, definition: Definition, room: ConversationRecord | undefined, authoringThreadId: string | null): string[] {
  const problems: string[] = [];
  if (!room) problems.push("Pick its room.");
  if (!definition.name) problems.push("Give it a name.");
  if (definition.name.length > 80) problems.push("Its name is longer than 80 characters.");
  if (!definition.instructions) problems.push("Say what it should do.");
  if (definition.instructions.length > 8000) problems.push("What it does is longer than 8,000 characters.");
  const agent = definition.agentId ? store.members.get(definition.agentId) : undefined;
  if (!agent || agent.kind !== "agent" || agent.removedAt) problems.push("Pick an agent.");
  else if (room?.private && !room.agents.some((a) => a.memberId === agent.id)) problems.push(`${agent.displayName} isn't in this room: add it to the room first.`);
  if (definition.destination === "authoring" && !authoringThreadId) problems.push("Only automations made from a thread can answer in the thread they were made in.");
  if (definition.schedule?.kind === "once" && nextRunAfter(definition.schedule, definition.timeZone, Date.now(), Date.now()) === null) {
    problems.push("That time has passed: pick a later one.");
  }
  return problems;
}

function promptOf(definition: Definition, room: ConversationRecord | undefined): string {
  return [
    `You're running the automation "${definition.name}" for ${room ? `#${room.name}` : "a room"}.`,
    "",
    definition.instructions,
    "",
    "What set you off (a schedule, a person, or a webhook call with what it sent) follows.",
  ].join("\n");
}

// ---------------------------------------------------------------------------------------
// Routes

function roomFor(ctx: Ctx, member: MemberRecord, roomId: unknown): ConversationRecord {
  const room = typeof roomId === "string" ? ctx.app.store.conversations.get(roomId) : undefined;
  if (!room || room.kind !== "room" || room.workspaceId !== member.workspaceId || !room.memberIds.includes(member.id)) {
    throw new HttpError(404, "You aren't in that room.");
  }
  if (room.archivedAt) throw new HttpError(409, "That room is archived.");
  return room;
}

function revise(record: AutomationRecord, by: string, at: string, note: string | null): void {
  record.revision++;
  record.revisions.push({ revision: record.revision, note, createdBy: by, createdAt: at, definition: definitionOf(record) });
}

function decideProposal(app: DevServer, proposal: ProposalRecord, status: "saved" | "dismissed", by: string, automationId?: string): void {
  proposal.status = status;
  proposal.decidedBy = by;
  const message = proposal.messageId ? app.store.messages.get(proposal.messageId) : undefined;
  if (message?.system) {
    const automation = { ...(message.system.automation as Record<string, unknown>), proposalStatus: status, ...(automationId ? { id: automationId } : {}) };
    message.system = { ...message.system, automation };
    publishMessage(app, "message.updated", message);
  }
}

export function registerAutomations(router: Router<Handler>): void {
  router.get("/api/automations", (ctx) => {
    const { member, workspace } = ctx.membership();
    const state = ready(ctx.app);
    const roomId = ctx.query.get("roomId");
    const store = ctx.app.store;
    return [...state.automations.values()]
      .filter((record) => {
        const room = roomOf(store, record);
        return record.workspaceId === workspace.id && room && room.memberIds.includes(member.id) && (!roomId || record.roomId === roomId);
      })
      .map((record) => view(ctx.app, record, member));
  });

  router.get("/api/automations/runs", (ctx) => {
    const { member, workspace } = ctx.membership();
    const state = ready(ctx.app);
    const store = ctx.app.store;
    const q = (name: string) => ctx.query.get(name) || null;
    const automationId = q("automationId");
    const status = q("status");
    const trigger = q("trigger");
    const before = q("before");
    const limit = Math.max(1, Math.min(100, Number(q("limit")) || 20));
    const readable = (run: AutomationRunRecord) => {
      const record = state.automations.get(run.automationId);
      const room = roomOf(store, run);
      return record && room && run.workspaceId === workspace.id && store.canRead(room, member);
    };
    const runs = state.runs
      .filter((r) => readable(r) && (!automationId || r.automationId === automationId) && (!status || r.status === status) && (!trigger || r.trigger === trigger) && (!before || r.createdAt < before))
      .sort((a, b) => b.createdAt.localeCompare(a.createdAt));
    return { runs: runs.slice(0, limit).map((r) => runView(store, r)), more: runs.length > limit };
  });

  router.get("/api/automations/runs/:runId", (ctx) => {
    const { member } = ctx.membership();
    const state = ready(ctx.app);
    const run = state.runs.find((r) => r.id === ctx.params.runId);
    const room = run ? roomOf(ctx.app.store, run) : undefined;
    if (!run || !room || run.workspaceId !== member.workspaceId || !ctx.app.store.canRead(room, member)) throw notFound("run");
    return runView(ctx.app.store, run);
  });

  router.post("/api/automations/preview", async (ctx) => {
    const { member } = ctx.membership();
    ready(ctx.app);
    const body = await ctx.json();
    const store = ctx.app.store;
    let base: Definition | undefined;
    let roomId = body.roomId;
    let authoringThreadId = typeof body.authoringThreadId === "string" ? body.authoringThreadId : null;
    if (typeof body.automationId === "string") {
      const record = automationsState(store).automations.get(body.automationId);
      if (!record || !mayChange(store, record, member)) throw notFound("automation");
      base = definitionOf(record);
      roomId = record.roomId;
      authoringThreadId = record.authoringThreadId;
    }
    const definition = readDefinition(body, base);
    const room = typeof roomId === "string" ? store.conversations.get(roomId) : undefined;
    const readableRoom = room && room.memberIds.includes(member.id) ? room : undefined;
    const agent = definition.agentId ? store.members.get(definition.agentId) : undefined;
    const when = definition.schedule ? scheduleLabel(definition.schedule)! : "When someone runs it";
    const summary = `${agent?.displayName ?? "Its agent"} runs it ${when.charAt(0).toLowerCase()}${when.slice(1)}${definition.webhook ? ", and when its webhook is called" : ""}, working in ${readableRoom ? `#${readableRoom.name}` : "its room"}.`;
    return {
      summary,
      problems: problemsOf(store, definition, readableRoom, authoringThreadId),
      nextRuns: nextRuns({ schedule: definition.schedule, timeZone: definition.timeZone, createdAt: store.now() }, 3),
      prompt: promptOf(definition, readableRoom),
    };
  });

  router.post("/api/automations", async (ctx) => {
    const { member, workspace } = ctx.membership();
    const state = ready(ctx.app);
    const store = ctx.app.store;
    const body = await ctx.json();
    const room = roomFor(ctx, member, body.roomId);
    const authoringThreadId = typeof body.authoringThreadId === "string" && store.messages.get(body.authoringThreadId)?.roomId === room.id ? body.authoringThreadId : null;
    const definition = readDefinition(body);
    const problems = problemsOf(store, definition, room, authoringThreadId);
    if (problems.length > 0) throw new HttpError(400, problems[0]!);
    let proposal: ProposalRecord | undefined;
    if (typeof body.proposalId === "string") {
      proposal = state.proposals.get(body.proposalId);
      if (!proposal || proposal.workspaceId !== workspace.id) throw new HttpError(404, "That proposal doesn't exist any more.");
      if (proposal.status !== "open") throw new HttpError(409, "That proposal was already decided.");
    }
    const at = store.now();
    const record = addAutomation(store, state, definition, { workspaceId: workspace.id, roomId: room.id, createdBy: member.id, createdAt: at, authoringThreadId });
    const secrets = record.webhook ? issueHook(store, record, body.signed === true) : null;
    if (proposal) decideProposal(ctx.app, proposal, "saved", member.id, record.id);
    const trial = body.tryOnce === true ? runView(store, startAutomationRun(ctx.app, record, "trial", member.id)) : null;
    return new Reply(201, { automation: view(ctx.app, record, member), secrets, trial });
  });

  router.get("/api/automations/:id", (ctx) => {
    const { record, member } = findAutomation(ctx);
    return view(ctx.app, record, member);
  });

  router.patch("/api/automations/:id", async (ctx) => {
    const { record, member } = changeable(ctx);
    const store = ctx.app.store;
    const body = await ctx.json();
    const definition = readDefinition(body, definitionOf(record));
    const problems = problemsOf(store, definition, roomOf(store, record), record.authoringThreadId);
    if (problems.length > 0) throw new HttpError(400, problems[0]!);
    const changed = JSON.stringify(definition) !== JSON.stringify(definitionOf(record));
    Object.assign(record, definition);
    let secrets: { url: string; signingSecret?: string } | null = null;
    if (!record.webhook) record.hook = null;
    else {
      const signed = body.signed === undefined ? Boolean(record.hook?.signed) : body.signed === true;
      if (!record.hook || (signed && !record.hook.signed)) secrets = issueHook(store, record, signed);
      else if (!signed && record.hook.signed) record.hook = { ...record.hook, signed: false, secret: null };
    }
    if (changed) revise(record, member.id, store.now(), null);
    return { automation: view(ctx.app, record, member), secrets };
  });

  router.delete("/api/automations/:id", (ctx) => {
    const { record, state } = changeable(ctx);
    state.automations.delete(record.id);
    return noContent();
  });

  router.post("/api/automations/:id/run", async (ctx) => {
    const { record, member } = changeable(ctx);
    const body = await ctx.json();
    const tryOnce = body.tryOnce === true;
    if (record.paused && !tryOnce) throw new HttpError(409, "It's paused: resume it first.");
    return runView(ctx.app.store, startAutomationRun(ctx.app, record, tryOnce ? "trial" : "manual", member.id));
  });

  router.post("/api/automations/:id/pause", (ctx) => {
    const { record, member } = changeable(ctx);
    if (!record.paused) pause(record, "manual", member.id, ctx.app.store.now());
    return view(ctx.app, record, member);
  });

  router.post("/api/automations/:id/resume", (ctx) => {
    const { record, member } = changeable(ctx);
    record.paused = false;
    record.pausedReason = null;
    record.pausedBy = null;
    record.pausedAt = null;
    record.consecutiveFailures = 0;
    return view(ctx.app, record, member);
  });

  router.get("/api/automations/:id/revisions", (ctx) => {
    const { record } = findAutomation(ctx);
    return [...record.revisions].reverse();
  });

  router.post("/api/automations/:id/revisions/:revision/restore", (ctx) => {
    const { record, member } = changeable(ctx);
    const wanted = record.revisions.find((r) => String(r.revision) === ctx.params.revision);
    if (!wanted) throw new HttpError(404, "That revision doesn't exist.");
    Object.assign(record, wanted.definition);
    if (!record.webhook) record.hook = null;
    revise(record, member.id, ctx.app.store.now(), `Restored revision ${wanted.revision}`);
    return view(ctx.app, record, member);
  });

  router.post("/api/automations/:id/webhook", async (ctx) => {
    const { record, member } = changeable(ctx);
    const body = await ctx.json();
    record.webhook = true;
    const secrets = issueHook(ctx.app.store, record, body.signed === true);
    return { automation: view(ctx.app, record, member), secrets };
  });

  router.delete("/api/automations/:id/webhook", (ctx) => {
    const { record, member } = changeable(ctx);
    record.hook = null;
    record.webhook = false;
    record.held = [];
    return view(ctx.app, record, member);
  });

  router.get("/api/automations/:id/deliveries", (ctx) => {
    const { record } = changeable(ctx);
    keepHeld(record);
    return record.held.map((call) => ({ id: call.id, receivedAt: call.receivedAt, preview: call.body.slice(0, 200) }));
  });

  router.post("/api/automations/:id/deliveries", async (ctx) => {
    const { record, member } = changeable(ctx);
    const body = await ctx.json();
    const ids = Array.isArray(body.ids) ? body.ids.filter((id): id is string => typeof id === "string") : null;
    keepHeld(record);
    const chosen = record.held.filter((call) => !ids || ids.includes(call.id));
    if (body.action === "discard") {
      record.held = record.held.filter((call) => !chosen.includes(call));
      return { count: chosen.length };
    }
    if (body.action !== "replay") throw new HttpError(400, 'Send {action: "replay"} or {action: "discard"}.');
    if (record.paused) throw new HttpError(409, "It's paused: resume it first.");
    const batch = chosen.slice(0, REPLAY_BATCH);
    record.held = record.held.filter((call) => !batch.includes(call));
    for (const call of batch) startAutomationRun(ctx.app, record, "replay", member.id, readPayload(call.body));
    return { count: batch.length };
  });

  router.get("/api/automation-proposals/:id", (ctx) => proposalView(readableProposal(ctx).proposal));

  router.post("/api/automation-proposals/:id/dismiss", (ctx) => {
    const { proposal, member } = readableProposal(ctx);
    if (proposal.status !== "open") throw new HttpError(409, "That proposal was already decided.");
    decideProposal(ctx.app, proposal, "dismissed", member.id);
    return proposalView(proposal);
  });

  // A webhook call: the address is the credential; a signed hook checks the signature before
  // anything in the body is read, and a call that fails the check runs nothing.
  router.post("/api/hooks/:token", async (ctx) => {
    const state = ready(ctx.app);
    const record = hookFor(state, ctx.params.token!);
    if (!record || !record.hook) throw new HttpError(404, "There's nothing at that address.");
    const raw = await ctx.raw(1024 * 1024);
    if (record.hook.signed && !signatureMatches(record.hook.secret ?? "", raw, signatureHeader(ctx.req.headers))) {
      throw new HttpError(401, "That call isn't signed with this webhook's secret.");
    }
    const text = raw.toString("utf8");
    if (record.paused) {
      keepHeld(record);
      record.held.push({ id: `held_${randomBytes(6).toString("hex")}`, receivedAt: ctx.app.store.now(), body: text });
      keepHeld(record);
      return new Reply(202, { held: true });
    }
    const run = startAutomationRun(ctx.app, record, "webhook", null, readPayload(text));
    return new Reply(202, { runRecordId: run.id, status: run.status });
  });
}

// ---------------------------------------------------------------------------------------
// Test controls

function automationForTest(state: AutomationsState, body: Record<string, unknown>): AutomationRecord {
  const record =
    typeof body.automationId === "string"
      ? state.automations.get(body.automationId)
      : [...state.automations.values()].find((a) => typeof body.name === "string" && a.name === body.name);
  if (!record) throw new HttpError(404, "No automation has that id or name.");
  return record;
}

export function registerAutomationTestControls(router: Router<Handler>): void {
  // Runs what is due now; {automationId} or {name} runs that one as if its time had come.
  router.post("/api/_test/automations/due", async (ctx) => {
    const state = ready(ctx.app);
    const body = await ctx.json();
    const only = body.automationId || body.name ? automationForTest(state, body).id : undefined;
    return { runs: runDue(ctx.app, only).map((r) => runView(ctx.app.store, r)) };
  });

  // The automation's run going now fails, or else its next one: {automationId | name, error}.
  router.post("/api/_test/automations/fail", async (ctx) => {
    const state = ready(ctx.app);
    const body = await ctx.json();
    const record = automationForTest(state, body);
    const error = typeof body.error === "string" ? body.error : "The agent's computer went away before it answered.";
    const going = state.runs.find((r) => r.automationId === record.id && r.status === "pending");
    if (going) failRun(ctx.app, record, going, error);
    else record.failNext = error;
    return { failed: going ? going.id : null };
  });

  // An agent proposes an automation in a thread: {agent (handle), room (name) | roomId, threadId?, definition}.
  router.post("/api/_test/automations/propose", async (ctx) => {
    const app = ctx.app;
    const store = app.store;
    const state = ready(app);
    const body = await ctx.json();
    const handle = typeof body.agent === "string" ? body.agent.replace(/^@/, "") : "scout";
    const agent = [...store.members.values()].find((m) => m.kind === "agent" && m.handle === handle && !m.removedAt);
    if (!agent) throw new HttpError(400, "No agent has that handle.");
    const room =
      typeof body.roomId === "string"
        ? store.conversations.get(body.roomId)
        : [...store.conversations.values()].find((c) => c.workspaceId === agent.workspaceId && c.kind === "room" && c.name === (typeof body.room === "string" ? body.room : "general"));
    if (!room) throw new HttpError(404, "No room has that name.");
    let root = typeof body.threadId === "string" ? (store.messages.get(body.threadId) ?? null) : null;
    if (!root) root = postMessage(app, room, agent, "I can do this every weekday: here's an automation for it.", null);
    const definition = readDefinition(isObject(body.definition) ? body.definition : {});
    if (!definition.name) definition.name = "Morning digest";
    if (!definition.instructions) definition.instructions = "Read yesterday's messages in this room and post a short digest.";
    if (!isObject(body.definition) || body.definition.schedule === undefined) definition.schedule = { kind: "weekly", days: [1, 2, 3, 4, 5], time: "09:00" };
    if (!isObject(body.definition) || body.definition.destination === undefined) definition.destination = "authoring";
    definition.agentId = agent.id;
    const proposal: ProposalRecord = {
      id: store.newId("prop"),
      workspaceId: agent.workspaceId,
      status: "open",
      roomId: room.id,
      threadRootId: root.id,
      agentId: agent.id,
      definition,
      decidedBy: null,
      messageId: null,
      messageRoomId: room.id,
    };
    state.proposals.set(proposal.id, proposal);
    const message = postMessage(app, room, agent, `Proposed automation: ${definition.name}`, root, [], {}, (m) => {
      m.kind = "system";
      m.system = { event: "automation_proposal", automation: { name: definition.name, proposalId: proposal.id, proposalStatus: "open" }, agentId: agent.id };
    });
    proposal.messageId = message.id;
    return { proposal: proposalView(proposal), messageId: message.id, threadId: root.id };
  });
}

// ---------------------------------------------------------------------------------------
// Demo

function seedAutomations(store: Store, state: AutomationsState): void {
  const rooms = [...store.conversations.values()].filter((c) => c.kind === "room");
  const general = rooms.find((c) => c.name === "general");
  const release = rooms.find((c) => c.name === "release-planning");
  if (!general) return;
  const owner = store.members.get(general.createdBy ?? "");
  const scout = [...store.members.values()].find((m) => m.kind === "agent" && m.handle === "scout" && m.workspaceId === general.workspaceId);
  const quill = [...store.members.values()].find((m) => m.kind === "agent" && m.handle === "quill" && m.workspaceId === general.workspaceId);
  if (!owner || !scout) return;
  const hour = 60 * 60 * 1000;
  const ago = (ms: number) => new Date(Date.now() - ms).toISOString();
  const make = (fields: Partial<AutomationRecord> & Pick<AutomationRecord, "name" | "roomId" | "agentId" | "instructions">): AutomationRecord => {
    const definition: Definition = {
      destination: "main",
      schedule: null,
      timeZone: "America/New_York",
      webhook: false,
      keepSession: false,
      failureLimit: 3,
      budget: null,
      ...fields,
    } as Definition;
    const record = addAutomation(store, state, definitionOf(definition), { workspaceId: general.workspaceId, roomId: general.id, createdBy: owner.id, createdAt: ago(9 * DAY_MS), authoringThreadId: null });
    Object.assign(record, fields);
    return record;
  };
  const pastRun = (record: AutomationRecord, fields: Partial<AutomationRunRecord>) =>
    addRun(state, record, { status: "completed", trigger: "schedule", triggeredBy: null, createdAt: ago(DAY_MS), durationMs: 48_000, costUsd: 0.03, ...fields });

  const digest = make({
    name: "Weekday digest",
    roomId: general.id,
    agentId: scout.id,
    instructions: "Read yesterday's messages in this room and post a short digest: what shipped, what's blocked, and who needs to answer what.",
    schedule: { kind: "weekly", days: [1, 2, 3, 4, 5], time: "09:00" },
    budget: { period: "week", runs: 10, minutes: null, action: "warn" },
  });
  pastRun(digest, { createdAt: ago(2 * DAY_MS), output: "**Weekday digest**: the sign-in screens are in review; nothing is blocked." });
  pastRun(digest, { createdAt: ago(DAY_MS), output: "**Weekday digest**: retries now back off up to 30 seconds; Priya needs the upload limits checked." });

  const checker = make({
    name: "Nightly build check",
    roomId: (release ?? general).id,
    agentId: (release && quill ? quill : scout).id,
    instructions: "Check last night's build and post what failed, with the first error of each failing step.",
    schedule: { kind: "weekly", days: [0, 1, 2, 3, 4, 5, 6], time: "06:00" },
    consecutiveFailures: 3,
  });
  for (const days of [3, 2, 1]) pastRun(checker, { status: "failed", createdAt: ago(days * DAY_MS), durationMs: 12_000, costUsd: 0.004, error: "The build log wasn't where it looked: ci/logs/nightly.txt is missing." });
  pause(checker, "failures", null, ago(DAY_MS));

  const deploys = make({
    name: "Deploy notes",
    roomId: general.id,
    agentId: scout.id,
    instructions: "When a deploy finishes, post which changes went out and anything to watch for.",
    webhook: true,
    destination: "thread",
  });
  issueHook(store, deploys, true);
  pastRun(deploys, { trigger: "webhook", createdAt: ago(30 * hour), payload: { service: "web", version: "0.6.8" }, output: "Deployed **web 0.6.8**: 3 fixes, nothing to watch for." });
  pause(deploys, "manual", owner.id, ago(5 * hour));
  deploys.held = [
    { id: `held_${randomBytes(6).toString("hex")}`, receivedAt: ago(4 * hour), body: JSON.stringify({ service: "web", version: "0.6.9" }) },
    { id: `held_${randomBytes(6).toString("hex")}`, receivedAt: ago(2 * hour), body: JSON.stringify({ service: "sync", version: "1.4.0" }) },
  ];
}
