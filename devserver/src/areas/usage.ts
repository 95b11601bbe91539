import { randomBytes } from "node:crypto";
import type { Ctx, Handler } from "../routing.ts";
import { HttpError, noContent } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { MemberRecord } from "../types.ts";
import { notFound } from "./util.ts";

/*
 * Usage: a ledger of finished runs with their time, tokens and cost (Codex runs report none and
 * are priced from the workspace's price table when it names their model), budgets that warn or
 * pause at a limit, and open budget notices. Days are cut in the time zone each request names.
 */

interface UsageRun {
  id: string;
  workspaceId: string;
  agentId: string;
  roomId: string | null;
  requestedBy: string;
  startedAt: string;
  seconds: number;
  model: string;
  status: "succeeded" | "failed" | "cancelled";
  costUsd: number | null;
  inputTokens: number;
  outputTokens: number;
  toolCalls: number;
}

interface BudgetRecord {
  id: string;
  workspaceId: string;
  agentId: string | null;
  appliesTo: "all" | "each" | "member";
  memberId: string | null;
  metric: "usd" | "runs" | "minutes";
  period: "day" | "week" | "month";
  limit: number;
  onExceed: "warn" | "pause";
  timeZone: string;
}

interface PriceRecord {
  model: string;
  input: number;
  output: number;
  cacheRead: number | null;
  cacheWrite: number | null;
}

interface NoticeRecord {
  id: string;
  workspaceId: string;
  budgetId: string;
  agentId: string | null;
  memberId: string | null;
  period: BudgetRecord["period"];
  level: "warning" | "reached";
  metric: BudgetRecord["metric"];
  used: number;
  limit: number;
  onExceed: BudgetRecord["onExceed"];
  resetsAt: string;
  /** Who may read it: the budget's managers and, for a person's budget, that person. */
  audience: string[];
  dismissedBy: string[];
}

interface UsageState {
  runs: UsageRun[];
  budgets: BudgetRecord[];
  prices: Map<string, PriceRecord[]>;
  notices: NoticeRecord[];
  /** Short-lived export addresses: token → the request and when it stops working. */
  exports: Map<string, { workspaceId: string; memberId: string; query: ReportQuery; until: number }>;
}

const states = new WeakMap<Store, UsageState>();

function usageOf(store: Store): UsageState {
  let state = states.get(store);
  if (!state) states.set(store, (state = { runs: [], budgets: [], prices: new Map(), notices: [], exports: new Map() }));
  return state;
}

const EXPORT_TTL_MS = 60_000;
const DAY_MS = 24 * 3600_000;

// ---------------------------------------------------------------------------------------
// Days in a time zone

function validZone(tz: string): string {
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: tz });
    return tz;
  } catch {
    throw new HttpError(400, `"${tz}" isn't a time zone this server knows.`);
  }
}

const dayFormats = new Map<string, Intl.DateTimeFormat>();

/** The calendar day ("2026-12-14") of a moment in a zone. */
export function dayIn(at: number, tz: string): string {
  let format = dayFormats.get(tz);
  if (!format) dayFormats.set(tz, (format = new Intl.DateTimeFormat("en-CA", { timeZone: tz, year: "numeric", month: "2-digit", day: "2-digit" })));
  return format.format(new Date(at));
}

const DAY_RE = /^\d{4}-\d{2}-\d{2}$/;

function parseDay(day: string): Date {
  const [y, m, d] = day.split("-").map(Number);
  return new Date(Date.UTC(y!, m! - 1, d!));
}

const dayText = (date: Date) => date.toISOString().slice(0, 10);

function addDays(day: string, n: number): string {
  const date = parseDay(day);
  date.setUTCDate(date.getUTCDate() + n);
  return dayText(date);
}

/** The moment local midnight of a day begins in a zone. */
function midnightIn(day: string, tz: string): number {
  const guess = parseDay(day).getTime();
  const parts = new Intl.DateTimeFormat("en-US", { timeZone: tz, hourCycle: "h23", year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit" }).formatToParts(new Date(guess));
  const get = (type: string) => Number(parts.find((p) => p.type === type)?.value ?? 0);
  const local = Date.UTC(get("year"), get("month") - 1, get("day"), get("hour") % 24, get("minute"));
  return guess - (local - guess);
}

/** The first day of the budget period holding `today`, and the first day of the next one. */
function periodBounds(period: BudgetRecord["period"], today: string): { start: string; next: string } {
  const date = parseDay(today);
  if (period === "day") return { start: today, next: addDays(today, 1) };
  if (period === "week") {
    const sinceMonday = (date.getUTCDay() + 6) % 7;
    const start = addDays(today, -sinceMonday);
    return { start, next: addDays(start, 7) };
  }
  const start = dayText(new Date(Date.UTC(date.getUTCFullYear(), date.getUTCMonth(), 1)));
  return { start, next: dayText(new Date(Date.UTC(date.getUTCFullYear(), date.getUTCMonth() + 1, 1))) };
}

// ---------------------------------------------------------------------------------------
// Prices and costs

/** The price of a model: the longest name it starts with, else "*". */
function priceFor(prices: readonly PriceRecord[], model: string): PriceRecord | null {
  const name = model.toLowerCase();
  let best: PriceRecord | null = null;
  for (const price of prices) {
    const key = price.model.toLowerCase();
    if (key !== "*" && name.startsWith(key) && (!best || best.model === "*" || key.length > best.model.length)) best = price;
  }
  return best ?? prices.find((p) => p.model === "*") ?? null;
}

function costOf(state: UsageState, run: UsageRun): { cost: number | null; source: "prices" | null } {
  if (run.costUsd !== null) return { cost: run.costUsd, source: null };
  const price = priceFor(state.prices.get(run.workspaceId) ?? [], run.model);
  if (!price) return { cost: null, source: null };
  return { cost: (run.inputTokens * price.input + run.outputTokens * price.output) / 1_000_000, source: "prices" };
}

// ---------------------------------------------------------------------------------------
// Budgets

const usedBy = (metric: BudgetRecord["metric"], runs: readonly UsageRun[], state: UsageState) => {
  if (metric === "runs") return runs.length;
  if (metric === "minutes") return runs.reduce((sum, r) => sum + r.seconds, 0) / 60;
  return runs.reduce((sum, r) => sum + (costOf(state, r).cost ?? 0), 0);
};

const stateOf = (used: number, limit: number) => (used >= limit ? "reached" : used >= limit * 0.8 ? "warning" : "ok");

function budgetRuns(state: UsageState, budget: BudgetRecord, now: number) {
  const today = dayIn(now, budget.timeZone);
  const { start, next } = periodBounds(budget.period, today);
  const runs = state.runs.filter(
    (r) => r.workspaceId === budget.workspaceId && (!budget.agentId || r.agentId === budget.agentId) && dayIn(Date.parse(r.startedAt), budget.timeZone) >= start,
  );
  return { runs, resetsAt: new Date(midnightIn(next, budget.timeZone)).toISOString() };
}

function canManage(store: Store, budget: { agentId: string | null }, member: MemberRecord): boolean {
  if (member.role === "owner") return true;
  if (!budget.agentId) return false;
  const agent = store.members.get(budget.agentId);
  return Boolean(agent?.agent && (agent.agent.ownerMemberId === member.id || agent.agent.maintainers.includes(member.id)));
}

function budgetView(store: Store, state: UsageState, budget: BudgetRecord, viewer: MemberRecord, now = Date.now()) {
  const { runs, resetsAt } = budgetRuns(state, budget, now);
  const { timeZone: _tz, workspaceId: _ws, ...fields } = budget;
  const base = { ...fields, resetsAt, held: 0, canManage: canManage(store, budget, viewer) };
  if (budget.appliesTo === "each") {
    const byPerson = new Map<string, UsageRun[]>();
    for (const run of runs) byPerson.set(run.requestedBy, [...(byPerson.get(run.requestedBy) ?? []), run]);
    const people = [...byPerson].map(([memberId, list]) => {
      const used = usedBy(budget.metric, list, state);
      return { memberId, used, state: stateOf(used, budget.limit) };
    });
    people.sort((a, b) => b.used - a.used);
    const mine = people.find((p) => p.memberId === viewer.id);
    const top = people[0];
    const used = mine?.used ?? top?.used ?? 0;
    return { ...base, used, state: stateOf(used, budget.limit), people };
  }
  const counted = budget.appliesTo === "member" ? runs.filter((r) => r.requestedBy === budget.memberId) : runs;
  const used = usedBy(budget.metric, counted, state);
  return { ...base, used, state: stateOf(used, budget.limit) };
}

/** Opens a notice for each budget that a new run took past 80% or its limit. */
function noticeCrossings(store: Store, state: UsageState, run: UsageRun, before: Map<string, string>): NoticeRecord[] {
  const opened: NoticeRecord[] = [];
  for (const budget of state.budgets.filter((b) => b.workspaceId === run.workspaceId)) {
    const owner = [...store.membersOf(run.workspaceId)].find((m) => m.role === "owner");
    const view = budgetView(store, state, budget, store.members.get(run.requestedBy) ?? owner!);
    const key = `${budget.id}:${budget.appliesTo === "each" ? run.requestedBy : ""}`;
    const level = view.state === "ok" ? null : (view.state as "warning" | "reached");
    if (!level || before.get(key) === level) continue;
    const managers = store.membersOf(run.workspaceId).filter((m) => m.kind === "human" && canManage(store, budget, m)).map((m) => m.id);
    const person = budget.appliesTo === "member" ? budget.memberId : budget.appliesTo === "each" ? run.requestedBy : null;
    const notice: NoticeRecord = {
      id: store.newId("ntc"),
      workspaceId: run.workspaceId,
      budgetId: budget.id,
      agentId: budget.agentId,
      memberId: person,
      period: budget.period,
      level,
      metric: budget.metric,
      used: view.used,
      limit: budget.limit,
      onExceed: budget.onExceed,
      resetsAt: view.resetsAt,
      audience: [...new Set([...managers, ...(person ? [person] : [])])],
      dismissedBy: [],
    };
    state.notices = state.notices.filter((n) => !(n.budgetId === budget.id && n.memberId === person));
    state.notices.push(notice);
    opened.push(notice);
  }
  return opened;
}

function budgetLevels(store: Store, state: UsageState, run: UsageRun): Map<string, string> {
  const levels = new Map<string, string>();
  for (const budget of state.budgets.filter((b) => b.workspaceId === run.workspaceId)) {
    const viewer = store.members.get(run.requestedBy);
    if (!viewer) continue;
    levels.set(`${budget.id}:${budget.appliesTo === "each" ? run.requestedBy : ""}`, budgetView(store, state, budget, viewer).state);
  }
  return levels;
}

/** Adds a finished run to the ledger, opening notices and telling the workspace. */
function recordUsageRun(ctx: Ctx, run: UsageRun): void {
  const store = ctx.app.store;
  const state = usageOf(store);
  const before = budgetLevels(store, state, run);
  state.runs.push(run);
  const opened = noticeCrossings(store, state, run, before);
  ctx.app.hub.publish(run.workspaceId, { type: "usage.changed" });
  for (const notice of opened) {
    ctx.app.hub.publish(run.workspaceId, { type: "usage.notice", notice: noticeView(notice) }, (m) => notice.audience.includes(m.id));
  }
}

function noticeView(notice: NoticeRecord) {
  const { workspaceId: _w, budgetId: _b, audience: _a, dismissedBy: _d, ...view } = notice;
  return view;
}

// ---------------------------------------------------------------------------------------
// Reports

interface ReportQuery {
  scope: "workspace" | "mine" | "agent";
  agentId: string | null;
  from: string;
  to: string;
  tz: string;
}

function readQuery(source: { get(name: string): string | null | undefined }): ReportQuery {
  const scope = source.get("scope");
  if (scope !== "workspace" && scope !== "mine" && scope !== "agent") throw new HttpError(400, "The scope is workspace, mine or agent.");
  const from = source.get("from") ?? "";
  const to = source.get("to") ?? "";
  if (!DAY_RE.test(from) || !DAY_RE.test(to) || from > to) throw new HttpError(400, "Give the range as two days, the first not after the second.");
  if (parseDay(to).getTime() - parseDay(from).getTime() > 400 * DAY_MS) throw new HttpError(400, "Reports cover at most 400 days.");
  const agentId = source.get("agentId") || null;
  if (scope === "agent" && !agentId) throw new HttpError(400, "Name the agent.");
  return { scope, agentId, from, to, tz: validZone(source.get("tz") || "UTC") };
}

function queryFromBody(body: Record<string, unknown>): ReportQuery {
  return readQuery({ get: (name: string) => (typeof body[name] === "string" ? (body[name] as string) : null) });
}

/** The runs a member may count in a scope; owners see the workspace, everyone their own and their agents'. */
function scopedRuns(ctx: Ctx, query: ReportQuery, member: MemberRecord): UsageRun[] {
  const store = ctx.app.store;
  const all = usageOf(store).runs.filter((r) => r.workspaceId === member.workspaceId);
  if (query.scope === "workspace") {
    if (member.role !== "owner") throw new HttpError(403, "Only owners of the workspace can see its usage.");
    return all;
  }
  if (query.scope === "mine") return all.filter((r) => r.requestedBy === member.id);
  const agent = store.members.get(query.agentId!);
  if (!agent || agent.workspaceId !== member.workspaceId || agent.kind !== "agent") throw notFound("agent");
  const manages = member.role === "owner" || agent.agent?.ownerMemberId === member.id || agent.agent?.maintainers.includes(member.id);
  return all.filter((r) => r.agentId === agent.id && (manages || r.requestedBy === member.id));
}

const emptyTotals = () => ({ costUsd: 0, runs: 0, failed: 0, seconds: 0, toolCalls: 0, inputTokens: 0, outputTokens: 0, unpriced: 0 });

function totalsOf(state: UsageState, runs: readonly UsageRun[]) {
  const totals = emptyTotals();
  for (const run of runs) {
    const { cost } = costOf(state, run);
    totals.costUsd += cost ?? 0;
    totals.runs += 1;
    if (run.status !== "succeeded") totals.failed += 1;
    totals.seconds += run.seconds;
    totals.toolCalls += run.toolCalls;
    totals.inputTokens += run.inputTokens;
    totals.outputTokens += run.outputTokens;
    if (cost === null) totals.unpriced += 1;
  }
  return totals;
}

function lines(state: UsageState, runs: readonly UsageRun[], keyOf: (run: UsageRun) => { id: string; label: string; removed: boolean }) {
  const map = new Map<string, ReturnType<typeof keyOf> & { runs: number; seconds: number; inputTokens: number; outputTokens: number; costUsd: number; unpriced: number }>();
  for (const run of runs) {
    const key = keyOf(run);
    const line = map.get(key.id + "\u0000" + key.label) ?? { ...key, runs: 0, seconds: 0, inputTokens: 0, outputTokens: 0, costUsd: 0, unpriced: 0 };
    const { cost } = costOf(state, run);
    line.runs += 1;
    line.seconds += run.seconds;
    line.inputTokens += run.inputTokens;
    line.outputTokens += run.outputTokens;
    line.costUsd += cost ?? 0;
    if (cost === null) line.unpriced += 1;
    map.set(key.id + "\u0000" + key.label, line);
  }
  return [...map.values()].sort((a, b) => b.costUsd - a.costUsd || b.runs - a.runs);
}

function report(ctx: Ctx, query: ReportQuery, member: MemberRecord) {
  const store = ctx.app.store;
  const state = usageOf(store);
  const scoped = scopedRuns(ctx, query, member);
  const dayOf = (run: UsageRun) => dayIn(Date.parse(run.startedAt), query.tz);
  const inRange = scoped.filter((r) => dayOf(r) >= query.from && dayOf(r) <= query.to);
  const span = Math.round((parseDay(query.to).getTime() - parseDay(query.from).getTime()) / DAY_MS) + 1;
  const prevFrom = addDays(query.from, -span);
  const previous = scoped.filter((r) => dayOf(r) >= prevFrom && dayOf(r) < query.from);

  const days = [];
  for (let day = query.from; day <= query.to; day = addDays(day, 1)) {
    const t = totalsOf(state, inRange.filter((r) => dayOf(r) === day));
    days.push({ day, costUsd: t.costUsd, runs: t.runs, seconds: t.seconds, unpriced: t.unpriced });
  }

  const memberLabel = (id: string) => {
    const m = store.members.get(id);
    return { id, label: m ? m.displayName : "Removed member", removed: !m || Boolean(m.removedAt) };
  };
  const placeOf = (run: UsageRun) => {
    const room = run.roomId ? store.conversations.get(run.roomId) : undefined;
    if (!room) return { id: "", label: "Somewhere removed", removed: true };
    // A private room is named only to its members.
    if (!store.canRead(room, member)) return { id: "", label: "A private conversation", removed: false };
    const label = room.kind === "room" ? `#${room.name}` : room.kind === "agent" ? "Agent chat" : "Direct message";
    return { id: room.id, label, removed: Boolean(room.archivedAt) };
  };

  const budgets = state.budgets
    .filter((b) => b.workspaceId === member.workspaceId)
    .filter((b) => {
      if (query.scope === "workspace") return b.agentId === null;
      if (query.scope === "agent") return b.agentId === query.agentId;
      return b.appliesTo === "each" || (b.appliesTo === "member" && b.memberId === member.id);
    })
    .map((b) => budgetView(store, state, b, member));

  const top = [...inRange]
    .sort((a, b) => (costOf(state, b).cost ?? -1) - (costOf(state, a).cost ?? -1) || b.seconds - a.seconds)
    .slice(0, 5)
    .map((run) => {
      const { cost, source } = costOf(state, run);
      const place = placeOf(run);
      return {
        runId: run.id,
        agentLabel: memberLabel(run.agentId).label,
        place: place.label,
        roomId: place.id || null,
        requestedBy: run.requestedBy,
        startedAt: run.startedAt,
        seconds: run.seconds,
        model: run.model,
        status: run.status,
        costUsd: cost,
        inputTokens: run.inputTokens,
        outputTokens: run.outputTokens,
        costSource: source,
      };
    });

  return {
    totals: totalsOf(state, inRange),
    previous: totalsOf(state, previous),
    days,
    agents: lines(state, inRange, (r) => memberLabel(r.agentId)),
    people: lines(state, inRange, (r) => memberLabel(r.requestedBy)),
    places: lines(state, inRange, placeOf),
    models: lines(state, inRange, (r) => ({ id: r.model, label: r.model, removed: false })),
    top,
    budgets,
    notices: openNotices(state, member),
    timeZone: query.tz,
  };
}

function openNotices(state: UsageState, member: MemberRecord) {
  return state.notices.filter((n) => n.workspaceId === member.workspaceId && n.audience.includes(member.id) && !n.dismissedBy.includes(member.id)).map(noticeView);
}

const csvCell = (value: unknown) => {
  const text = value === null || value === undefined ? "" : String(value);
  // Cells that a spreadsheet would read as a formula are quoted as text.
  const safe = /^[=+\-@\t\r]/.test(text) ? `'${text}` : text;
  return /[",\n]/.test(safe) ? `"${safe.replace(/"/g, '""')}"` : safe;
};

function csvOf(ctx: Ctx, query: ReportQuery, member: MemberRecord): { csv: string; runs: number } {
  const store = ctx.app.store;
  const state = usageOf(store);
  const dayOf = (run: UsageRun) => dayIn(Date.parse(run.startedAt), query.tz);
  const runs = scopedRuns(ctx, query, member).filter((r) => dayOf(r) >= query.from && dayOf(r) <= query.to);
  const rows = [["run", "day", "agent", "requested_by", "model", "status", "seconds", "input_tokens", "output_tokens", "cost_usd", "cost_source"]];
  for (const run of runs) {
    const { cost, source } = costOf(state, run);
    rows.push([
      run.id,
      dayOf(run),
      store.members.get(run.agentId)?.displayName ?? "Removed agent",
      store.members.get(run.requestedBy)?.displayName ?? "Removed member",
      run.model,
      run.status,
      String(run.seconds),
      String(run.inputTokens),
      String(run.outputTokens),
      cost === null ? "" : cost.toFixed(6),
      source ?? (cost === null ? "" : "runtime"),
    ]);
  }
  return { csv: rows.map((r) => r.map(csvCell).join(",")).join("\n") + "\n", runs: runs.length };
}

const filenameOf = (query: ReportQuery) => `quorvane-usage-${query.from}-to-${query.to}.csv`;

function sendCsv(ctx: Ctx, csv: string, filename: string) {
  ctx.res.writeHead(200, {
    "Content-Type": "text/csv; charset=utf-8",
    "Content-Disposition": `attachment; filename="${filename}"`,
    "X-Content-Type-Options": "nosniff",
    "Cache-Control": "no-store",
  });
  ctx.res.end(csv);
}

// ---------------------------------------------------------------------------------------
// Validation of budgets and prices

const METRICS = ["usd", "runs", "minutes"];
const PERIODS = ["day", "week", "month"];

function budgetFields(ctx: Ctx, body: Record<string, unknown>, base: Partial<BudgetRecord>): Omit<BudgetRecord, "id" | "workspaceId" | "timeZone"> {
  const merged = { ...base, ...body } as Record<string, unknown>;
  const metric = String(merged.metric);
  const period = String(merged.period);
  const appliesTo = String(merged.appliesTo);
  const limit = Number(merged.limit);
  if (!METRICS.includes(metric)) throw new HttpError(400, "A budget is measured in usd, runs or minutes.");
  if (!PERIODS.includes(period)) throw new HttpError(400, "A budget's period is a day, a week or a month.");
  if (!["all", "each", "member"].includes(appliesTo)) throw new HttpError(400, "A budget covers all runs, each person, or one person.");
  if (!Number.isFinite(limit) || limit <= 0 || (metric === "runs" && !Number.isInteger(limit))) {
    throw new HttpError(400, metric === "runs" ? "A runs budget's limit is a whole number above 0." : "A budget's limit is a number above 0.");
  }
  const memberId = appliesTo === "member" ? String(merged.memberId ?? "") : null;
  if (memberId !== null) {
    const person = ctx.app.store.members.get(memberId);
    if (!person || person.kind !== "human" || person.workspaceId !== ctx.membership().workspace.id) throw new HttpError(400, "Choose whose requests the budget covers.");
  }
  return {
    agentId: (merged.agentId as string | null) ?? null,
    appliesTo: appliesTo as BudgetRecord["appliesTo"],
    memberId,
    metric: metric as BudgetRecord["metric"],
    period: period as BudgetRecord["period"],
    limit,
    onExceed: merged.onExceed === "pause" ? "pause" : "warn",
  };
}

function readPrices(body: Record<string, unknown>): PriceRecord[] {
  if (!Array.isArray(body.prices)) throw new HttpError(400, "Send the prices as a list.");
  const seen = new Set<string>();
  const amount = (value: unknown, nullable: boolean) => {
    if (nullable && (value === null || value === undefined)) return null;
    const n = Number(value);
    if (!Number.isFinite(n) || n < 0) throw new HttpError(400, "Prices are numbers of at least 0.");
    return n;
  };
  return body.prices.map((raw) => {
    const entry = (raw ?? {}) as Record<string, unknown>;
    const model = typeof entry.model === "string" ? entry.model.trim() : "";
    if (!model || (model !== "*" && model.includes("*"))) throw new HttpError(400, "Each price names a model, or * for any other.");
    const key = model.toLowerCase();
    if (seen.has(key)) throw new HttpError(400, `${model} is priced twice.`);
    seen.add(key);
    return { model, input: amount(entry.input, false)!, output: amount(entry.output, false)!, cacheRead: amount(entry.cacheRead, true), cacheWrite: amount(entry.cacheWrite, true) };
  });
}

// ---------------------------------------------------------------------------------------
// Routes

export function registerUsage(router: Router<Handler>): void {
  router.get("/api/usage/report", (ctx) => {
    const { member } = ctx.membership();
    return report(ctx, readQuery(ctx.query), member);
  });

  router.post("/api/usage/export", async (ctx) => {
    const { member, workspace } = ctx.membership();
    const query = queryFromBody(await ctx.json());
    const { runs } = csvOf(ctx, query, member);
    const token = randomBytes(18).toString("base64url");
    const state = usageOf(ctx.app.store);
    state.exports.set(token, { workspaceId: workspace.id, memberId: member.id, query, until: Date.now() + EXPORT_TTL_MS });
    return { url: `${ctx.app.store.origin}/api/usage/exports/${token}`, runs, filename: filenameOf(query) };
  });

  router.get("/api/usage/exports/:token", (ctx) => {
    const state = usageOf(ctx.app.store);
    const found = state.exports.get(ctx.params.token!);
    if (!found || found.until < Date.now()) {
      state.exports.delete(ctx.params.token!);
      throw new HttpError(404, "That export link has expired. Export again.");
    }
    const member = ctx.app.store.members.get(found.memberId);
    if (!member || member.removedAt) throw new HttpError(404, "That export link has expired. Export again.");
    sendCsv(ctx, csvOf(ctx, found.query, member).csv, filenameOf(found.query));
    return undefined;
  });

  router.get("/api/usage/export.csv", (ctx) => {
    const { member } = ctx.membership();
    const query = readQuery(ctx.query);
    sendCsv(ctx, csvOf(ctx, query, member).csv, filenameOf(query));
    return undefined;
  });

  router.get("/api/usage/budgets", (ctx) => {
    const { member, workspace } = ctx.membership();
    const state = usageOf(ctx.app.store);
    const agentId = ctx.query.get("agentId");
    return state.budgets
      .filter((b) => b.workspaceId === workspace.id && (agentId ? b.agentId === agentId : true))
      .map((b) => budgetView(ctx.app.store, state, b, member));
  });

  router.post("/api/usage/budgets", async (ctx) => {
    const { member, workspace } = ctx.membership();
    const body = await ctx.json();
    const agentId = typeof body.agentId === "string" && body.agentId ? body.agentId : null;
    if (agentId) {
      const agent = ctx.app.store.members.get(agentId);
      if (!agent || agent.kind !== "agent" || agent.workspaceId !== workspace.id) throw notFound("agent");
    }
    if (!canManage(ctx.app.store, { agentId }, member)) throw new HttpError(403, agentId ? "Only the agent's managers can set its budgets." : "Only owners of the workspace can set its cap.");
    const timeZone = validZone(typeof body.timeZone === "string" && body.timeZone ? body.timeZone : "UTC");
    const budget: BudgetRecord = { id: ctx.app.store.newId("bud"), workspaceId: workspace.id, timeZone, ...budgetFields(ctx, { ...body, agentId }, {}) };
    const state = usageOf(ctx.app.store);
    state.budgets.push(budget);
    ctx.app.hub.publish(workspace.id, { type: "usage.changed" });
    return budgetView(ctx.app.store, state, budget, member);
  });

  const ownBudget = (ctx: Ctx) => {
    const { member, workspace } = ctx.membership();
    const state = usageOf(ctx.app.store);
    const budget = state.budgets.find((b) => b.id === ctx.params.id && b.workspaceId === workspace.id);
    if (!budget) throw notFound("budget");
    if (!canManage(ctx.app.store, budget, member)) throw new HttpError(403, "You can't change that budget.");
    return { member, workspace, state, budget };
  };

  router.patch("/api/usage/budgets/:id", async (ctx) => {
    const { member, workspace, state, budget } = ownBudget(ctx);
    const body = await ctx.json();
    // The agent a budget belongs to stays put.
    Object.assign(budget, budgetFields(ctx, { ...body, agentId: budget.agentId }, budget));
    ctx.app.hub.publish(workspace.id, { type: "usage.changed" });
    return budgetView(ctx.app.store, state, budget, member);
  });

  router.delete("/api/usage/budgets/:id", (ctx) => {
    const { workspace, state, budget } = ownBudget(ctx);
    state.budgets = state.budgets.filter((b) => b !== budget);
    state.notices = state.notices.filter((n) => n.budgetId !== budget.id);
    ctx.app.hub.publish(workspace.id, { type: "usage.changed" });
    return noContent();
  });

  router.post("/api/runs/:id/budget-override", (ctx) => {
    const { workspace } = ctx.membership();
    const run = ctx.app.store.runs.get(ctx.params.id!);
    if (!run || run.workspaceId !== workspace.id) throw notFound("run");
    return {};
  });

  router.get("/api/usage/prices", (ctx) => usageOf(ctx.app.store).prices.get(ctx.membership().workspace.id) ?? []);

  router.put("/api/usage/prices", async (ctx) => {
    const { member, workspace } = ctx.membership();
    if (member.role !== "owner") throw new HttpError(403, "Only owners of the workspace can set prices.");
    const prices = readPrices(await ctx.json());
    usageOf(ctx.app.store).prices.set(workspace.id, prices);
    ctx.app.hub.publish(workspace.id, { type: "usage.changed" });
    return prices;
  });

  router.get("/api/usage/notices", (ctx) => openNotices(usageOf(ctx.app.store), ctx.membership().member));

  router.post("/api/usage/notices/:id/dismiss", (ctx) => {
    const { member } = ctx.membership();
    const notice = usageOf(ctx.app.store).notices.find((n) => n.id === ctx.params.id && n.audience.includes(member.id));
    if (!notice) throw notFound("notice");
    if (!notice.dismissedBy.includes(member.id)) notice.dismissedBy.push(member.id);
    return {};
  });

  router.get("/api/usage/runs", (ctx) => {
    const { member } = ctx.membership();
    const state = usageOf(ctx.app.store);
    const ids = new Set((ctx.query.get("ids") ?? "").split(",").filter(Boolean));
    return state.runs
      .filter((r) => ids.has(r.id) && r.workspaceId === member.workspaceId && (member.role === "owner" || r.requestedBy === member.id))
      .map((r) => {
        const { cost, source } = costOf(state, r);
        return { runId: r.id, costUsd: cost, costSource: source, seconds: r.seconds, inputTokens: r.inputTokens, outputTokens: r.outputTokens };
      });
  });
}

/** Test control: {agentId?, requestedBy?, costUsd?, seconds?} adds a run that finished just now. */
export function registerUsageTestControls(router: Router<Handler>): void {
  router.post("/api/_test/usage/run", async (ctx) => {
    const body = await ctx.json();
    const store = ctx.app.store;
    const workspace = typeof body.workspaceId === "string" ? store.workspaces.get(body.workspaceId) : [...store.workspaces.values()][0];
    if (!workspace) throw notFound("workspace");
    const members = store.membersOf(workspace.id);
    const agent = members.find((m) => m.id === body.agentId) ?? members.find((m) => m.kind === "agent" && m.agent?.runtime !== "codex");
    const requester = members.find((m) => m.id === body.requestedBy) ?? members.find((m) => m.role === "owner");
    if (!agent || !requester) throw notFound("agent");
    const room = store.conversationsOf(workspace.id).find((c) => c.kind === "room" && c.name === "general");
    const seconds = typeof body.seconds === "number" ? body.seconds : 120;
    const run: UsageRun = {
      id: store.newId("urun"),
      workspaceId: workspace.id,
      agentId: agent.id,
      roomId: room?.id ?? null,
      requestedBy: requester.id,
      startedAt: new Date(Date.now() - seconds * 1000).toISOString(),
      seconds,
      model: agent.agent?.model ?? "claude-sonnet-4-5",
      status: "succeeded",
      costUsd: body.costUsd === null ? null : typeof body.costUsd === "number" ? body.costUsd : 1,
      inputTokens: 20_000,
      outputTokens: 3_000,
      toolCalls: 6,
    };
    recordUsageRun(ctx, run);
    return { runId: run.id };
  });
}

/**
 * Forty days of the demo's finished runs: Scout (Claude Code, priced by the runtime) most days,
 * Quill (Codex, without a cost) now and then, one failed and one cancelled run.
 */
export function seedUsage(store: Store, demo: { workspaceId: string; scout: MemberRecord; quill: MemberRecord; people: MemberRecord[]; rooms: string[] }): void {
  const state = usageOf(store);
  const now = Date.now();
  // A fixed sequence keeps the demo the same on every start.
  let seed = 7;
  const random = () => {
    seed = (seed * 16807) % 2147483647;
    return seed / 2147483647;
  };
  for (let daysAgo = 39; daysAgo >= 0; daysAgo--) {
    const count = daysAgo % 7 === 5 || daysAgo % 7 === 6 ? Math.floor(random() * 2) : 1 + Math.floor(random() * 4);
    for (let i = 0; i < count; i++) {
      const codex = random() < 0.25;
      const agent = codex ? demo.quill : demo.scout;
      const seconds = 40 + Math.floor(random() * 900);
      const inputTokens = 5_000 + Math.floor(random() * 80_000);
      const outputTokens = 800 + Math.floor(random() * 9_000);
      const at = now - daysAgo * DAY_MS - Math.floor(random() * 8 * 3600_000) - 600_000;
      state.runs.push({
        id: store.newId("urun"),
        workspaceId: demo.workspaceId,
        agentId: agent.id,
        roomId: demo.rooms[Math.floor(random() * demo.rooms.length)] ?? null,
        requestedBy: demo.people[Math.floor(random() * demo.people.length)]!.id,
        startedAt: new Date(Math.min(at, now - seconds * 1000)).toISOString(),
        seconds,
        model: codex ? "gpt-5-codex" : "claude-sonnet-4-5",
        status: "succeeded",
        costUsd: codex ? null : Math.round((inputTokens * 3 + outputTokens * 15) / 10_000) / 100,
        inputTokens,
        outputTokens,
        toolCalls: Math.floor(random() * 30),
      });
    }
  }
  const failed = state.runs[state.runs.length - 3];
  const cancelled = state.runs[state.runs.length - 8];
  if (failed) failed.status = "failed";
  if (cancelled) cancelled.status = "cancelled";
  const owner = demo.people.find((p) => p.role === "owner");
  if (owner) {
    state.budgets.push({
      id: store.newId("bud"),
      workspaceId: demo.workspaceId,
      agentId: null,
      appliesTo: "all",
      memberId: null,
      metric: "usd",
      period: "month",
      limit: 150,
      onExceed: "warn",
      timeZone: demo.people[0]?.timeZone || "UTC",
    });
  }
}
