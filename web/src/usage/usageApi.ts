import { useMemo } from "react";
import { enc, query } from "../api/client";
import { apiRequest, authHeaders, type HttpMethod } from "../api/request";
import { useWorkspace } from "../workspace/context";

export type UsageScope = "workspace" | "mine" | "agent";
export type BudgetMetric = "usd" | "runs" | "minutes";
export type BudgetPeriod = "day" | "week" | "month";
export type BudgetState = "ok" | "warning" | "reached";

/** Inclusive local calendar days, "2026-12-01". */
export interface UsageRange {
  from: string;
  to: string;
}

export interface UsageTotals {
  costUsd: number;
  runs: number;
  failed: number;
  seconds: number;
  toolCalls: number;
  inputTokens: number;
  outputTokens: number;
  unpriced: number;
}

export interface UsageDay {
  day: string;
  costUsd: number;
  runs: number;
  seconds: number;
  unpriced: number;
}

export interface UsageLine {
  id: string;
  label: string;
  removed: boolean;
  runs: number;
  seconds: number;
  inputTokens: number;
  outputTokens: number;
  costUsd: number;
  unpriced: number;
}

interface CostlyRun {
  runId: string;
  agentLabel: string;
  place: string;
  roomId: string | null;
  requestedBy: string | null;
  startedAt: string;
  seconds: number;
  model: string | null;
  status: string;
  costUsd: number | null;
  inputTokens: number;
  outputTokens: number;
  costSource?: "prices" | null;
}

export interface Budget {
  id: string;
  agentId: string | null;
  appliesTo: "all" | "each" | "member";
  memberId: string | null;
  metric: BudgetMetric;
  period: BudgetPeriod;
  limit: number;
  onExceed: "warn" | "pause";
  used: number;
  state: BudgetState;
  resetsAt: string;
  people?: { memberId: string; used: number; state: BudgetState }[];
  held?: number;
  canManage: boolean;
}

export interface BudgetNotice {
  id: string;
  agentId: string | null;
  memberId: string | null;
  period: BudgetPeriod;
  level: "warning" | "reached";
  metric: BudgetMetric;
  used: number;
  limit: number;
  onExceed: "warn" | "pause";
  resetsAt: string;
}

export interface Price {
  model: string;
  input: number;
  output: number;
  cacheRead: number | null;
  cacheWrite: number | null;
}

export interface UsageReportData {
  totals: UsageTotals;
  previous: UsageTotals;
  days: UsageDay[];
  agents: UsageLine[];
  people: UsageLine[];
  places: UsageLine[];
  models: UsageLine[];
  top: CostlyRun[];
  budgets: Budget[];
  notices: BudgetNotice[];
  timeZone: string;
}

interface ReportRequest extends UsageRange {
  scope: UsageScope;
  agentId?: string | null;
}

interface BudgetFields {
  scope: UsageScope;
  agentId: string | null;
  appliesTo: Budget["appliesTo"];
  memberId: string | null;
  period: BudgetPeriod;
  metric: BudgetMetric;
  limit: number;
  onExceed: Budget["onExceed"];
}

/** This computer's zone; "UTC" when the platform doesn't say. */
function deviceTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
}

/**
 * The one zone usage works in: the profile's, which budgets count their periods in, so the
 * report's days, a budget's reset and the zone the report names agree; this computer's when the
 * profile names none, or none the platform knows.
 */
export function usageTimeZone(profileZone: string | null | undefined): string {
  if (profileZone) {
    try {
      new Intl.DateTimeFormat("en-US", { timeZone: profileZone });
      return profileZone;
    } catch {
      // An unknown zone falls back to this computer's.
    }
  }
  return deviceTimeZone();
}

/** The zone usage works in for the signed-in person. */
export function useUsageTimeZone(): string {
  const { user, me } = useWorkspace();
  return usageTimeZone(user.timeZone || me.timeZone);
}

function reportQuery(request: ReportRequest, tz: string): string {
  return query([
    ["scope", request.scope],
    ["agentId", request.agentId ?? null],
    ["from", request.from],
    ["to", request.to],
    ["tz", tz],
  ]);
}

/** Every usage call of one account in one workspace. */
function usageApi(server: string, token: string | null, workspaceId: string | null, timeZone: () => string) {
  const req = <T>(method: HttpMethod, path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  return {
    report: (request: ReportRequest) => req<UsageReportData>("GET", `/api/usage/report${reportQuery(request, timeZone())}`),
    exportLink: (request: ReportRequest) =>
      req<{ url: string; runs: number; filename: string }>("POST", "/api/usage/export", {
        scope: request.scope,
        ...(request.agentId ? { agentId: request.agentId } : {}),
        from: request.from,
        to: request.to,
        tz: timeZone(),
      }),
    exportCsv: async (request: ReportRequest): Promise<Blob> => {
      const response = await fetch(`${server}/api/usage/export.csv${reportQuery(request, timeZone())}`, { headers: authHeaders(token, workspaceId) });
      if (!response.ok) throw new Error(`Couldn't export (${response.status}).`);
      return response.blob();
    },
    budgets: (agentId?: string | null) => req<Budget[]>("GET", `/api/usage/budgets${query([["agentId", agentId ?? null]])}`),
    addBudget: (fields: BudgetFields) => req<Budget>("POST", "/api/usage/budgets", { timeZone: timeZone(), ...fields }),
    updateBudget: (id: string, fields: Partial<BudgetFields>) => req<Budget>("PATCH", `/api/usage/budgets/${enc(id)}`, fields),
    removeBudget: (id: string) => req<unknown>("DELETE", `/api/usage/budgets/${enc(id)}`),
    letThrough: (runId: string) => req<unknown>("POST", `/api/runs/${enc(runId)}/budget-override`, {}),
    prices: () => req<Price[]>("GET", "/api/usage/prices"),
    savePrices: (prices: Price[]) => req<Price[]>("PUT", "/api/usage/prices", { prices }),
    notices: () => req<BudgetNotice[]>("GET", "/api/usage/notices"),
    dismissNotice: (id: string) => req<unknown>("POST", `/api/usage/notices/${enc(id)}/dismiss`, {}),
    runCosts: (ids: readonly string[]) => req<unknown>("GET", `/api/usage/runs?ids=${ids.map(enc).join(",")}`),
  };
}

export type UsageApi = ReturnType<typeof usageApi>;

/** The usage client of the open workspace. */
export function useUsageApi(): UsageApi {
  const { account, state } = useWorkspace();
  const workspaceId = state.workspace.id || null;
  const zone = useUsageTimeZone();
  return useMemo(() => usageApi(account.server, account.token, workspaceId, () => zone), [account.server, account.token, workspaceId, zone]);
}
