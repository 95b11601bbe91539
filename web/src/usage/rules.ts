/* The texts and checks of usage reports, budgets and prices. */
import { budgetPeriodAdjective, budgetPeriodPhrase, formatMetric, formatUsedOf } from "./format";
import type { Budget, BudgetMetric, BudgetNotice, Price } from "./usageApi";

export const firstName = (name: string | null | undefined) => (name ?? "").trim().split(/\s+/)[0] ?? "";

export const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** What a number field keeps of what was typed. */
export const numberInput = (typed: string) => typed.replace(/[^0-9.]/g, "");

/** The budget editor's limit: a finite number above 0, whole for runs. */
export function limitError(metric: BudgetMetric, typed: string): string | null {
  if (typed.trim() === "") return null;
  const n = Number(typed);
  if (metric === "runs") return Number.isInteger(n) && n > 0 ? null : "A whole number of runs";
  return Number.isFinite(n) && n > 0 ? null : "More than nothing";
}

export function limitValid(metric: BudgetMetric, typed: string): boolean {
  return typed.trim() !== "" && limitError(metric, typed) === null;
}

/** "+12% on", "−8% on", "Same as"; null without a previous cost. */
export function changeText(current: number, previous: number): string | null {
  if (!(previous > 0)) return null;
  const p = Math.round(((current - previous) / previous) * 100);
  if (p === 0) return "Same as";
  return p > 0 ? `+${p}% on` : `\u2212${Math.abs(p)}% on`;
}

export function budgetTitle(budget: Pick<Budget, "metric" | "limit" | "period">): string {
  return `${formatMetric(budget.metric, budget.limit)} ${budgetPeriodPhrase(budget.period)}`;
}

/** What a budget covers, as the person reading it sees it. */
export function coversText(budget: Budget, mine: boolean, agentName: string | null, personName: (id: string | null) => string): string {
  const yours = `Your requests${agentName ? ` of ${agentName}` : " of any agent"}`;
  if (budget.appliesTo === "member") return mine ? yours : `${firstName(personName(budget.memberId))}'s requests`;
  if (budget.appliesTo === "each") return mine ? `${yours}. Everyone has the same.` : "Each person's own requests";
  return agentName ? `Everything ${agentName} runs` : "Every run in the workspace";
}

export function periodUsedText(budget: Pick<Budget, "metric" | "period">, used: number, limit: number): string {
  const amount = formatUsedOf(budget.metric, used, limit);
  return budget.period === "day" ? `${amount} today` : `${amount} this ${budget.period}`;
}

export interface NoticeParts {
  subject: string;
  usedOf: string;
  then: string;
}

/** A budget notice in three parts: the bold subject, the amount, and what happens next. */
export function noticeParts(notice: BudgetNotice, names: { person: (id: string) => string; agent: (id: string) => string | null }, when: (time: string) => string): NoticeParts {
  const whose = notice.memberId ? `${firstName(names.person(notice.memberId))}'s ` : "";
  const what = notice.agentId
    ? `${budgetPeriodAdjective(notice.period)} budget on ${names.agent(notice.agentId) ?? "an agent"}`
    : `${budgetPeriodAdjective(notice.period)} workspace cap`;
  const text = `${whose}${what} is ${notice.level === "reached" ? "used up" : "80% used"}.`;
  const subject = text.charAt(0).toUpperCase() + text.slice(1);
  const then =
    notice.level === "reached" && notice.onExceed === "pause"
      ? `New requests wait until ${when(notice.resetsAt)}, or until it's raised.`
      : `It starts again ${when(notice.resetsAt)}.`;
  return { subject, usedOf: `${formatUsedOf(notice.metric, notice.used, notice.limit)}.`, then };
}

export interface PriceDraft {
  model: string;
  input: string;
  output: string;
  cacheRead: string;
  cacheWrite: string;
}

export const emptyPriceRow = (): PriceDraft => ({ model: "", input: "", output: "", cacheRead: "", cacheWrite: "" });

export function priceDraft(price: Price): PriceDraft {
  const text = (n: number | null) => (n === null || n === undefined ? "" : String(n));
  return { model: price.model, input: text(price.input), output: text(price.output), cacheRead: text(price.cacheRead), cacheWrite: text(price.cacheWrite) };
}

/** A model name is "*" alone, or holds no "*". */
export const modelValid = (model: string) => model.trim() !== "" && (model.trim() === "*" || !model.includes("*"));

const atLeastZero = (typed: string) => typed.trim() !== "" && Number.isFinite(Number(typed)) && Number(typed) >= 0;

export function pricesValid(rows: readonly PriceDraft[]): boolean {
  const seen = new Set<string>();
  for (const row of rows) {
    if (!modelValid(row.model)) return false;
    if (!atLeastZero(row.input) || !atLeastZero(row.output)) return false;
    if ((row.cacheRead.trim() && !atLeastZero(row.cacheRead)) || (row.cacheWrite.trim() && !atLeastZero(row.cacheWrite))) return false;
    const key = row.model.trim().toLowerCase();
    if (seen.has(key)) return false;
    seen.add(key);
  }
  return true;
}

export function pricesOf(rows: readonly PriceDraft[]): Price[] {
  const cache = (typed: string) => (typed.trim() ? Number(typed) : null);
  return rows.map((row) => ({ model: row.model.trim(), input: Number(row.input), output: Number(row.output), cacheRead: cache(row.cacheRead), cacheWrite: cache(row.cacheWrite) }));
}

/** "$1.25"; at most four decimals. */
export const priceText = (n: number | null) => (n === null ? "As input" : `$${Number(n.toFixed(4))}`);
