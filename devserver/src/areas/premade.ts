import type { Ctx, DevServer, Handler } from "../routing.ts";
import { HttpError, Reply } from "../http.ts";
import { newMessageRecord, postMessage, publishConversation, publishMessage } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, GatewayRecord, MemberRecord, MessageRecord } from "../types.ts";
import { handleFromName, newAgentRecord, seesAgent } from "./agentRecords.ts";
import { notFound } from "./util.ts";

/*
 * Built-in agents: status reporters and stand-ins, their records, and the question log both keep.
 * Only an agent's owner sees its settings and its log; a stand-in is seen by nobody else at all.
 */

export interface JobLogRecord {
  id: string;
  agentId: string;
  question: string;
  askedBy: string;
  roomId: string | null;
  createdAt: string;
  outcome: string;
  note: string | null;
  answer: string | null;
}

const PAGE = 50;
const logs = new WeakMap<Store, JobLogRecord[]>();

function jobLogOf(store: Store): JobLogRecord[] {
  let list = logs.get(store);
  if (!list) logs.set(store, (list = []));
  return list;
}

export function addJobLogEntry(store: Store, fields: Omit<JobLogRecord, "id" | "createdAt"> & { createdAt?: string }): JobLogRecord {
  const record: JobLogRecord = { id: store.newId("qlog"), createdAt: fields.createdAt ?? store.now(), ...fields };
  jobLogOf(store).push(record);
  return record;
}

// ---------------------------------------------------------------------------------------
// Records

interface Project {
  id: string;
  name: string;
  path: string;
  notes: string[];
  exclude: string[];
}

interface Snapshot {
  projectId: string;
  collectedAt: string;
  error: string | null;
  snapshot: Record<string, unknown> | null;
}

interface ReporterRecord {
  agentId: string;
  enabled: boolean;
  projects: Project[];
  refreshMinutes: number;
  askers: "people" | "rooms" | "workspace";
  askerMembers: string[];
  askerRooms: string[];
  useAlwaysOn: boolean;
  snapshots: Snapshot[];
}

type Mode = "away" | "always" | "unanswered";
const PLACES = ["room_mentions", "dms", "group_dms", "threads"] as const;
type Place = (typeof PLACES)[number];

interface Plan {
  mode: Mode;
  waitMinutes: number;
  places: Place[];
  instructions: string;
  awayNote: string;
}

interface Period extends Plan {
  id: string;
  startsAt: string;
  endsAt: string;
  endedAt: string | null;
  replies: number;
}

interface StandInRecord {
  agentId: string;
  ownerId: string;
  enabled: boolean;
  defaults: Plan;
  periods: Period[];
  useAlwaysOn: boolean;
  waiting: number;
}

interface PremadeState {
  reporters: Map<string, ReporterRecord>;
  standIns: Map<string, StandInRecord>;
}

const states = new WeakMap<Store, PremadeState>();
function premadeState(store: Store): PremadeState {
  let state = states.get(store);
  if (!state) states.set(store, (state = { reporters: new Map(), standIns: new Map() }));
  return state;
}

// ---------------------------------------------------------------------------------------
// Shared checks

const INTERVALS = [15, 30, 60, 180, 720, 1440];
const FULL_PATH = /^(~[/\\]|\/|[A-Za-z]:[/\\])/;
const OUTSIDE = /^([/\\~]|[A-Za-z]:)/;

function ownGateway(store: Store, me: MemberRecord, id: unknown): GatewayRecord {
  const gateway = typeof id === "string" ? store.gateways.get(id) : undefined;
  if (!gateway || gateway.workspaceId !== me.workspaceId || gateway.ownerMemberId !== me.id) throw new HttpError(400, "Pick one of your own computers.");
  return gateway;
}

/** The owner's always-on computer other than the one it runs on, offered as a fallback. */
function alwaysOnOffer(store: Store, ownerId: string, gatewayId: string | null, enabled: boolean) {
  const server = [...store.gateways.values()].find((g) => g.ownerMemberId === ownerId && g.alwaysOn && g.id !== gatewayId);
  return server ? { enabled, computer: { name: server.name, online: server.online } } : null;
}

function ownedAgent(ctx: Ctx, id: string, job: "status_reporter" | "stand_in") {
  const { member: me, workspace } = ctx.membership();
  const agent = ctx.app.store.members.get(id);
  if (!agent || agent.workspaceId !== workspace.id || agent.removedAt || agent.agent?.job !== job || !seesAgent(agent, me)) throw notFound("agent");
  if (agent.agent.ownerMemberId !== me.id) throw new HttpError(403, "Only its owner can see and change this.");
  return { agent, me };
}

function publishAgent(ctx: Ctx, agent: MemberRecord) {
  const view = ctx.app.store.memberView(agent);
  ctx.app.hub.publish(agent.workspaceId, { type: "member.updated", member: view }, (m) => seesAgent(agent, m));
  return view;
}

function readName(value: unknown, fallback: string): string {
  const name = typeof value === "string" ? value.trim().slice(0, 64) : "";
  return name || fallback;
}

// ---------------------------------------------------------------------------------------
// Status reporters

function folderName(path: string): string {
  const parts = path.trim().replace(/[/\\]+$/, "").split(/[/\\]/);
  return parts[parts.length - 1] ?? "";
}

/** The folders as sent: full paths, distinct names, notes files inside their folder. */
function readProjects(store: Store, value: unknown, before: Project[] = []): Project[] {
  const list = Array.isArray(value) ? value : [];
  if (list.length > 10) throw new HttpError(400, "A status reporter reads at most 10 folders.");
  const texts = (v: unknown) => (Array.isArray(v) ? v.filter((s): s is string => typeof s === "string").map((s) => s.trim()).filter(Boolean).slice(0, 20) : []);
  const projects = list.map((raw) => {
    const p = (raw ?? {}) as Record<string, unknown>;
    const path = typeof p.path === "string" ? p.path.trim() : "";
    const name = (typeof p.name === "string" ? p.name.trim() : "") || folderName(path);
    const kept = before.find((b) => b.path === path);
    return { id: kept?.id ?? store.newId("proj"), name: name.slice(0, 64), path, notes: texts(p.notes), exclude: texts(p.exclude) };
  });
  if (projects.length === 0) throw new HttpError(400, "Pick at least one folder.");
  if (projects.some((p) => !FULL_PATH.test(p.path) || p.path.split(/[/\\]+/).includes(".."))) throw new HttpError(400, "Give each folder's full path, like ~/code/vela-svc.");
  if (new Set(projects.map((p) => p.name.toLowerCase())).size < projects.length) throw new HttpError(400, "Give each folder its own name.");
  if (projects.some((p) => [...p.notes, ...p.exclude].some((n) => OUTSIDE.test(n) || n.split(/[/\\]+/).includes(".."))))
    throw new HttpError(400, "Notes files are inside their folder: TODO.md, docs/STATUS.md.");
  return projects;
}

function readAskers(store: Store, me: MemberRecord, body: Record<string, unknown>) {
  const askers = body.askers;
  if (askers !== "people" && askers !== "rooms" && askers !== "workspace") throw new HttpError(400, "Who can ask it is people, rooms or workspace.");
  const ids = (v: unknown) => (Array.isArray(v) ? [...new Set(v.filter((s): s is string => typeof s === "string"))] : []);
  const askerMembers =
    askers === "people"
      ? ids(body.askerMembers).filter((id) => {
          const m = store.members.get(id);
          return m && m.workspaceId === me.workspaceId && m.kind === "human" && !m.removedAt && m.id !== me.id;
        })
      : [];
  const askerRooms =
    askers === "rooms"
      ? ids(body.askerRooms).filter((id) => {
          const room = store.conversations.get(id);
          return room && room.workspaceId === me.workspaceId && room.kind === "room" && room.memberIds.includes(me.id);
        })
      : [];
  if (askers === "rooms" && askerRooms.length === 0) throw new HttpError(400, "Pick at least one room.");
  return { askers, askerMembers, askerRooms } as const;
}

function readInterval(value: unknown): number {
  const minutes = Number(value);
  if (!INTERVALS.includes(minutes)) throw new HttpError(400, "Pick how often it looks from the list.");
  return minutes;
}

/** What the demo computer finds in a folder. */
function demoSnapshot(store: Store, project: Project): Snapshot {
  const repo = !/notes|docs/i.test(project.name);
  const found = project.notes.length === 0 && !project.exclude.includes("TODO.md") ? [{ file: "TODO.md", auto: true, open: 3, done: 5 }] : [];
  return {
    projectId: project.id,
    collectedAt: store.now(),
    error: null,
    snapshot: {
      isRepo: repo,
      repos: repo
        ? [{ path: ".", branch: "main", commits: [{ subject: "Health check answers 503 while draining" }, { subject: "Retry uploads once" }], changes: { staged: 0, modified: 2, untracked: 1 } }]
        : [],
      quietRepos: 0,
      skipped: [],
      notes: [...project.notes.map((file) => ({ file, auto: false, open: 2, done: 4 })), ...found],
    },
  };
}

function reporterView(store: Store, r: ReporterRecord) {
  const agent = store.members.get(r.agentId)!;
  const gatewayId = agent.agent?.gatewayId ?? null;
  const { useAlwaysOn, ...rest } = r;
  return {
    ...rest,
    snapshots: r.snapshots.filter((s) => r.projects.some((p) => p.id === s.projectId)),
    gatewayReady: Boolean(gatewayId && store.gateways.get(gatewayId)),
    alwaysOn: alwaysOnOffer(store, agent.agent!.ownerMemberId, gatewayId, useAlwaysOn),
  };
}

function mayAsk(store: Store, r: ReporterRecord, ownerId: string, viewer: MemberRecord): boolean {
  if (viewer.id === ownerId || r.askers === "workspace") return true;
  if (r.askers === "people") return r.askerMembers.includes(viewer.id);
  return r.askerRooms.some((id) => store.conversations.get(id)?.memberIds.includes(viewer.id));
}

function look(store: Store, r: ReporterRecord): void {
  r.snapshots = r.projects.map((p) => demoSnapshot(store, p));
}

export function registerStatusReporters(router: Router<Handler>): void {
  router.get("/api/status-reporters", (ctx) => {
    const { member: me, workspace } = ctx.membership();
    const store = ctx.app.store;
    return [...premadeState(store).reporters.values()].flatMap((r) => {
      const agent = store.members.get(r.agentId);
      if (!agent || agent.workspaceId !== workspace.id || agent.removedAt) return [];
      const youMayAsk = mayAsk(store, r, agent.agent!.ownerMemberId, me);
      return [{ agentId: r.agentId, enabled: r.enabled, youMayAsk, canAsk: youMayAsk }];
    });
  });

  router.post("/api/status-reporters", async (ctx) => {
    const { member: me, workspace } = ctx.membership();
    const store = ctx.app.store;
    const body = await ctx.json();
    const name = readName(body.name, "");
    if (!name) throw new HttpError(400, "Give it a name.");
    const gateway = ownGateway(store, me, body.gatewayId);
    const projects = readProjects(store, body.projects);
    const askers = readAskers(store, me, body);
    const refreshMinutes = readInterval(body.refreshMinutes);
    const agent = newAgentRecord(
      store,
      { workspaceId: workspace.id, handle: handleFromName(store, workspace.id, name), displayName: name, portraitId: null, ownerMemberId: me.id, gatewayId: gateway.id },
      // Its access is fixed: read-only, nothing from the computer, anyone may mention it and those not chosen get a polite no.
      { job: "status_reporter", accessLevel: "read_only", shareMode: "everyone", requireApproval: false, commandGroups: [], web: false, template: "custom", purpose: "Status" },
    );
    store.members.set(agent.id, agent);
    const record: ReporterRecord = { agentId: agent.id, enabled: true, projects, refreshMinutes, ...askers, askerMembers: [...askers.askerMembers], askerRooms: [...askers.askerRooms], useAlwaysOn: false, snapshots: [] };
    if (gateway.online) look(store, record);
    premadeState(store).reporters.set(agent.id, record);
    return { member: publishAgent(ctx, agent), ...reporterView(store, record) };
  });

  const reporterOf = (ctx: Ctx) => {
    const { agent } = ownedAgent(ctx, ctx.params.agentId!, "status_reporter");
    const record = premadeState(ctx.app.store).reporters.get(agent.id);
    if (!record) throw notFound("status reporter");
    return { agent, record };
  };

  router.get("/api/status-reporters/:agentId", (ctx) => reporterView(ctx.app.store, reporterOf(ctx).record));

  router.put("/api/status-reporters/:agentId", async (ctx) => {
    const { agent, record } = reporterOf(ctx);
    const store = ctx.app.store;
    const body = await ctx.json();
    const me = ctx.membership().member;
    // Checked first, applied together: a refused field changes nothing.
    const next: ReporterRecord = { ...record };
    if ("enabled" in body) next.enabled = body.enabled === true;
    if ("useAlwaysOn" in body) next.useAlwaysOn = body.useAlwaysOn === true;
    if ("projects" in body) next.projects = readProjects(store, body.projects, record.projects);
    if ("refreshMinutes" in body) next.refreshMinutes = readInterval(body.refreshMinutes);
    if ("askers" in body) Object.assign(next, readAskers(store, me, body));
    Object.assign(record, next);
    if ("projects" in body) {
      const gateway = agent.agent?.gatewayId ? store.gateways.get(agent.agent.gatewayId) : undefined;
      if (gateway?.online) look(store, record);
    }
    return reporterView(store, record);
  });

  router.post("/api/status-reporters/:agentId/refresh", (ctx) => {
    const { agent, record } = reporterOf(ctx);
    const store = ctx.app.store;
    const gateway = agent.agent?.gatewayId ? store.gateways.get(agent.agent.gatewayId) : undefined;
    if (!gateway?.online) return { asked: false };
    look(store, record);
    return { asked: true };
  });
}

// ---------------------------------------------------------------------------------------
// Stand-ins

const DEFAULT_PLAN: Plan = { mode: "away", waitMinutes: 30, places: [...PLACES], instructions: "", awayNote: "" };

function readPlan(value: unknown, base: Plan = DEFAULT_PLAN): Plan {
  const v = (value ?? {}) as Record<string, unknown>;
  const mode = v.mode ?? base.mode;
  if (mode !== "away" && mode !== "always" && mode !== "unanswered") throw new HttpError(400, "When it steps in is away, always or unanswered.");
  const wait = v.waitMinutes === undefined ? base.waitMinutes : Number(v.waitMinutes);
  if (!Number.isInteger(wait) || wait < 1 || wait > 1440) throw new HttpError(400, "Wait between 1 minute and a day.");
  const places = v.places === undefined ? base.places : Array.isArray(v.places) ? PLACES.filter((p) => (v.places as unknown[]).includes(p)) : [];
  if (places.length === 0) throw new HttpError(400, "Pick at least one place it replies for you.");
  const instructions = v.instructions === undefined ? base.instructions : typeof v.instructions === "string" ? v.instructions : "";
  const awayNote = v.awayNote === undefined ? base.awayNote : typeof v.awayNote === "string" ? v.awayNote : "";
  if (instructions.length > 4000) throw new HttpError(400, "Instructions can be at most 4,000 characters.");
  if (awayNote.length > 600) throw new HttpError(400, "The away note can be at most 600 characters.");
  return { mode, waitMinutes: wait, places: [...places], instructions, awayNote };
}

function readSpan(body: Record<string, unknown>, now: number): { startsAt: string; endsAt: string } {
  const starts = Date.parse(String(body.startsAt ?? ""));
  const ends = Date.parse(String(body.endsAt ?? ""));
  if (Number.isNaN(starts) || Number.isNaN(ends)) throw new HttpError(400, "Give when it starts and ends.");
  if (ends <= starts) throw new HttpError(400, "It has to end after it starts.");
  if (ends <= now) throw new HttpError(400, "Pick an end that hasn't passed yet.");
  return { startsAt: new Date(starts).toISOString(), endsAt: new Date(ends).toISOString() };
}

function periodView(p: Period, now: number) {
  const active = !p.endedAt && Date.parse(p.startsAt) <= now && Date.parse(p.endsAt) > now;
  return { ...p, active };
}

function standInView(store: Store, s: StandInRecord) {
  const agent = store.members.get(s.agentId)!;
  const now = Date.now();
  const gatewayId = agent.agent?.gatewayId ?? null;
  const mine = [...store.gateways.values()].filter((g) => g.ownerMemberId === s.ownerId && g.workspaceId === agent.workspaceId);
  return {
    agentId: s.agentId,
    enabled: s.enabled,
    defaults: s.defaults,
    periods: s.periods.map((p) => periodView(p, now)).sort((a, b) => a.startsAt.localeCompare(b.startsAt)),
    gatewayReady: Boolean(gatewayId && store.gateways.get(gatewayId)),
    waiting: s.waiting,
    computersOnline: mine.filter((g) => g.online).length,
    alwaysOn: alwaysOnOffer(store, s.ownerId, gatewayId, s.useAlwaysOn),
  };
}

function standInOf(store: Store, me: MemberRecord): StandInRecord | undefined {
  return [...premadeState(store).standIns.values()].find((s) => {
    const agent = store.members.get(s.agentId);
    return s.ownerId === me.id && agent && agent.workspaceId === me.workspaceId && !agent.removedAt;
  });
}

/** What the demo stand-in would say: a small table of answers by what the message is about. */
const REPLIES: { words: RegExp; reply: (first: string) => string }[] = [
  { words: /launch|release|ship|date/i, reply: (first) => `${first} is away right now. The launch date hasn't changed as far as I know, but ${first} will confirm when back: I can't commit to dates.` },
  { words: /review|pull request|\bpr\b/i, reply: (first) => `${first} is away, so the review will wait until they're back. If it's urgent, ask in #engineering.` },
  { words: /meet|call|sync/i, reply: (first) => `${first} is away and can't join. Leave the agenda here and ${first} will pick it up.` },
];
const SECRET = /password|secret|token|api[ _-]?key/i;

function preview(owner: MemberRecord, gateway: GatewayRecord | undefined, plan: Plan, body: Record<string, unknown>) {
  const first = owner.displayName.split(/\s+/)[0] || owner.displayName;
  const place = PLACES.includes(body.place as Place) ? (body.place as Place) : "room_mentions";
  const reasons: string[] = [];
  if (!plan.places.includes(place)) reasons.push("It doesn't reply there in this plan.");
  if (plan.mode === "away" && !owner.status) reasons.push("Your status doesn't say you're away.");
  if (plan.mode === "unanswered") reasons.push(`It waits ${plan.waitMinutes} minutes for you to answer first.`);
  const awayNote = plan.awayNote.trim() || `${first} is away until later. They'll answer when they're back.`;
  const text = String(body.body ?? "");
  if (!gateway?.online) {
    return { reasons, error: null, reply: null, awayNote, heldBack: false, notes: ["Your computers are off, so it posts your away note and replies once one is back."], ranOn: null };
  }
  const found = REPLIES.find((r) => r.words.test(text));
  let reply = found ? found.reply(first) : `${first} is away right now and will get back to you. I've noted your message.`;
  const heldBack = SECRET.test(text);
  if (heldBack) reply = `${first} is away right now. I can't help with that one: ${first} will answer when back.`;
  const notes = plan.instructions.trim() ? ["It followed your instructions for this time."] : [];
  return { reasons, error: null, reply, awayNote: null, heldBack, notes, ranOn: gateway.name };
}

export function registerStandIns(router: Router<Handler>): void {
  router.get("/api/stand-ins/mine", (ctx) => {
    const { member: me } = ctx.membership();
    const found = standInOf(ctx.app.store, me);
    return found ? { agentId: found.agentId, enabled: found.enabled } : new Reply(200, null);
  });

  router.post("/api/stand-ins", async (ctx) => {
    const { member: me, workspace } = ctx.membership();
    const store = ctx.app.store;
    if (me.kind !== "human") throw new HttpError(403, "Only people have stand-ins.");
    if (standInOf(store, me)) throw new HttpError(409, "You already have a stand-in: there's one per person.");
    const body = await ctx.json();
    const gateway = ownGateway(store, me, body.gatewayId);
    const defaults = readPlan(body.defaults);
    const period = body.period ? { ...readSpan(body.period as Record<string, unknown>, Date.now()), ...readPlan(body.period, defaults) } : null;
    const first = me.displayName.split(/\s+/)[0] || me.displayName;
    const agent = newAgentRecord(
      store,
      { workspaceId: workspace.id, handle: handleFromName(store, workspace.id, `${me.handle}-stand-in`), displayName: `${first}'s stand-in`, portraitId: null, ownerMemberId: me.id, gatewayId: gateway.id },
      { job: "stand_in", accessLevel: "read_only", shareMode: "private", requireApproval: false, commandGroups: [], web: false, template: "custom", purpose: "Stand-in" },
    );
    store.members.set(agent.id, agent);
    const record: StandInRecord = { agentId: agent.id, ownerId: me.id, enabled: true, defaults, periods: [], useAlwaysOn: false, waiting: 0 };
    if (period) record.periods.push({ id: store.newId("sip"), endedAt: null, replies: 0, ...period });
    premadeState(store).standIns.set(agent.id, record);
    return { member: publishAgent(ctx, agent), ...standInView(store, record) };
  });

  const standIn = (ctx: Ctx) => {
    const { agent, me } = ownedAgent(ctx, ctx.params.agentId!, "stand_in");
    const record = premadeState(ctx.app.store).standIns.get(agent.id);
    if (!record) throw notFound("stand-in");
    return { agent, me, record };
  };

  router.get("/api/stand-ins/:agentId", (ctx) => standInView(ctx.app.store, standIn(ctx).record));

  router.put("/api/stand-ins/:agentId", async (ctx) => {
    const { record } = standIn(ctx);
    const body = await ctx.json();
    const defaults = "defaults" in body ? readPlan(body.defaults) : record.defaults;
    if ("enabled" in body) record.enabled = body.enabled === true;
    if ("useAlwaysOn" in body) record.useAlwaysOn = body.useAlwaysOn === true;
    record.defaults = defaults;
    return standInView(ctx.app.store, record);
  });

  router.post("/api/stand-ins/:agentId/periods", async (ctx) => {
    const { record } = standIn(ctx);
    const body = await ctx.json();
    const period: Period = { id: ctx.app.store.newId("sip"), endedAt: null, replies: 0, ...readSpan(body, Date.now()), ...readPlan(body, record.defaults) };
    record.periods.push(period);
    return periodView(period, Date.now());
  });

  router.patch("/api/stand-ins/:agentId/periods/:periodId", async (ctx) => {
    const { record } = standIn(ctx);
    const period = record.periods.find((p) => p.id === ctx.params.periodId);
    if (!period || period.endedAt) throw notFound("stand-in time");
    const body = await ctx.json();
    Object.assign(period, readSpan(body, Date.now()), readPlan(body, period));
    return periodView(period, Date.now());
  });

  router.post("/api/stand-ins/:agentId/periods/:periodId/end", (ctx) => {
    const { agent, me, record } = standIn(ctx);
    const period = record.periods.find((p) => p.id === ctx.params.periodId);
    if (!period || period.endedAt) throw notFound("stand-in time");
    const now = Date.now();
    if (Date.parse(period.startsAt) > now) {
      record.periods = record.periods.filter((p) => p !== period);
      return { removed: true };
    }
    period.endedAt = new Date(now).toISOString();
    postDigest(ctx, agent, me, period);
    return { removed: false };
  });

  router.post("/api/away", async (ctx) => {
    const { member: me, user } = ctx.membership();
    const store = ctx.app.store;
    const body = await ctx.json();
    const until = Date.parse(String(body.until ?? ""));
    if (Number.isNaN(until) || until <= Date.now()) throw new HttpError(400, "Pick a time that hasn't passed yet.");
    const note = typeof body.note === "string" ? body.note.trim().slice(0, 100) : "";
    const status = { emoji: "🌴", text: note || "Away", expiresAt: new Date(until).toISOString() };
    user.status = status;
    for (const member of store.membershipsOf(user.id)) {
      member.status = status;
      ctx.app.hub.publish(member.workspaceId, { type: "member.updated", member: store.memberView(member) });
    }
    const record = standInOf(store, me);
    if (!record?.enabled) return new Reply(200, null);
    const period: Period = { id: store.newId("sip"), endedAt: null, replies: 0, startsAt: new Date().toISOString(), endsAt: status.expiresAt, ...record.defaults, awayNote: note || record.defaults.awayNote };
    record.periods.push(period);
    return { ...periodView(period, Date.now()), agentId: record.agentId };
  });

  router.post("/api/stand-ins/preview", async (ctx) => {
    const { member: me } = ctx.membership();
    const store = ctx.app.store;
    const body = await ctx.json();
    const message = typeof body.body === "string" ? body.body.trim() : "";
    if (!message) throw new HttpError(400, "Write a message to try it with.");
    if (message.length > 4000) throw new HttpError(400, "A message can be at most 4,000 characters.");
    if (typeof body.agentId === "string" && body.agentId) {
      const agent = store.members.get(body.agentId);
      const record = agent ? premadeState(store).standIns.get(agent.id) : undefined;
      if (!agent || !record || record.ownerId !== me.id || agent.removedAt) throw notFound("stand-in");
      const now = Date.now();
      const current = record.periods.find((p) => periodView(p, now).active);
      const answer = preview(me, agent.agent?.gatewayId ? store.gateways.get(agent.agent.gatewayId) : undefined, current ?? record.defaults, body);
      if (!record.enabled) answer.reasons.unshift("It's switched off.");
      addJobLogEntry(store, { agentId: agent.id, question: message, askedBy: me.id, roomId: typeof body.roomId === "string" ? body.roomId : null, outcome: "preview", note: answer.reasons.join(" ") || null, answer: answer.reply ?? answer.awayNote });
      return answer;
    }
    const gateway = ownGateway(store, me, body.gatewayId);
    return preview(me, gateway, readPlan(body.plan), body);
  });
}

/** The summary of a time away, posted in the owner's chat with the stand-in. */
function postDigest(ctx: Ctx, agent: MemberRecord, owner: MemberRecord, period: Period): void {
  const store = ctx.app.store;
  let chat = store.conversationsOf(agent.workspaceId).find((c) => c.kind === "agent" && c.agentId === agent.id && c.memberIds.includes(owner.id));
  if (!chat) {
    chat = store.addConversation({ workspaceId: agent.workspaceId, createdBy: owner.id, createdAt: store.now(), kind: "agent", agentId: agent.id, memberIds: [owner.id, agent.id], agents: [{ memberId: agent.id }] });
    publishConversation(ctx.app, chat);
  }
  const items = jobLogOf(store)
    .filter((e) => e.agentId === agent.id && e.outcome !== "preview" && e.createdAt >= period.startsAt)
    .map((e) => ({ messageId: e.id, roomId: e.roomId ?? chat!.id, parentId: null, askedBy: e.askedBy, where: "a conversation", at: e.createdAt, outcome: e.outcome, question: e.question, answer: e.answer }));
  const body = items.length ? `While you were away I looked at ${items.length} message${items.length === 1 ? "" : "s"} for you.` : "While you were away I had nothing to reply to.";
  const message = newMessageRecord(store, { workspaceId: agent.workspaceId, roomId: chat.id, authorMemberId: null, kind: "system", body, system: { event: "stand_in_digest", digest: { from: period.startsAt, to: period.endedAt ?? period.endsAt, items } } });
  store.messages.set(message.id, message);
  publishMessage(ctx.app, "message.created", message);
}

export function registerJobLog(router: Router<Handler>): void {
  router.get("/api/agents/:agentId/job-log", (ctx) => {
    const { member, workspace } = ctx.membership();
    const agent = ctx.app.store.members.get(ctx.params.agentId!);
    if (!agent?.agent || agent.workspaceId !== workspace.id || !seesAgent(agent, member)) throw notFound("agent");
    if (agent.agent.ownerMemberId !== member.id) throw new HttpError(403, "Only its owner sees what it was asked.");
    const before = ctx.query.get("before");
    return jobLogOf(ctx.app.store)
      .filter((e) => e.agentId === agent.id && (!before || e.createdAt < before))
      .sort((a, b) => b.createdAt.localeCompare(a.createdAt))
      .slice(0, PAGE)
      .map(({ agentId: _a, ...view }) => view);
  });
}

/**
 * A message that asks a built-in agent: a stand-in never answers it (it replies for its owner
 * elsewhere), and a status reporter answers from its last look, or politely says no to someone its
 * owner didn't choose. Answers whether it took the message, so no ordinary run is made.
 */
export function answerAsBuiltIn(app: DevServer, agent: MemberRecord, conversation: ConversationRecord, message: MessageRecord, asker: MemberRecord): boolean {
  const job = agent.agent?.job;
  if (job === "stand_in") return true;
  if (job !== "status_reporter") return false;
  const store = app.store;
  const record = premadeState(store).reporters.get(agent.id);
  if (!record) return false;
  const owner = store.members.get(agent.agent!.ownerMemberId);
  const first = owner?.displayName.split(/\s+/)[0] ?? "its owner";
  let outcome: string;
  let text: string;
  if (!record.enabled) {
    outcome = "off";
    text = `I'm switched off right now, so I can't say how ${first}'s work is going. Ask ${first} directly.`;
  } else if (!mayAsk(store, record, agent.agent!.ownerMemberId, asker)) {
    outcome = "refused";
    text = `Sorry, ${first} hasn't set me up to answer you. Ask ${first} directly.`;
  } else {
    const gateway = agent.agent!.gatewayId ? store.gateways.get(agent.agent!.gatewayId) : undefined;
    outcome = gateway?.online ? "answered" : "snapshot";
    const lines = record.projects.map((p) => {
      const snap = record.snapshots.find((s) => s.projectId === p.id)?.snapshot as { repos?: { commits?: { subject: string }[] }[]; notes?: { open: number; done: number }[] } | null | undefined;
      if (!snap) return `- **${p.name}**: not looked at yet.`;
      const latest = snap.repos?.[0]?.commits?.[0]?.subject;
      const open = (snap.notes ?? []).reduce((n, f) => n + f.open, 0);
      const done = (snap.notes ?? []).reduce((n, f) => n + f.done, 0);
      return `- **${p.name}**: ${latest ? `latest work is “${latest}”` : "no recent commits"}; ${done} done, ${open} open in the notes.`;
    });
    text = `${gateway?.online ? "Here's where things stand" : `From my last look (${gateway?.name ?? "the computer"} is offline)`}:\n${lines.join("\n")}`;
  }
  const root = conversation.kind === "agent" ? null : (message.parentId ? store.messages.get(message.parentId) : message) ?? null;
  const answer = postMessage(app, conversation, agent, text, root);
  addJobLogEntry(store, { agentId: agent.id, question: message.body, askedBy: asker.id, roomId: conversation.id, outcome, note: outcome === "refused" ? `${asker.displayName} isn't among the people who may ask it.` : null, answer: answer.body });
  return true;
}
