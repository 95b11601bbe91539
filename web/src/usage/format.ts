/* How money, counts, durations and budgets are written wherever usage shows. */
import { formatWith } from "../lib/format";
import type { BudgetMetric, BudgetPeriod, UsageRange } from "./usageApi";

const GROUPED = new Intl.NumberFormat("en-US", { maximumFractionDigits: 0 });

/** "$12.50", "$0.004", "<$0.001", "$1,235"; "—" for none. */
export function formatUsd(amount: number | null | undefined): string {
  if (amount === null || amount === undefined || Number.isNaN(amount)) return "—";
  if (amount === 0) return "$0.00";
  if (amount < 0.001) return "<$0.001";
  if (amount < 0.01) return `$${amount.toFixed(3)}`;
  if (amount >= 1000) return `$${GROUPED.format(amount)}`;
  return `$${amount.toFixed(2)}`;
}

/** One decimal below ten units, none above, without a trailing ".0". */
function scaled(value: number, unit: string): string {
  const text = value < 10 ? value.toFixed(1) : Math.round(value).toString();
  return `${text.replace(/\.0$/, "")}${unit}`;
}

/** "999", "1.5K", "12K", "3.2M", "1.1B". */
export function formatCount(n: number): string {
  if (n < 1000) return String(Math.round(n));
  if (n < 1_000_000) return scaled(n / 1000, "K");
  if (n < 1_000_000_000) return scaled(n / 1_000_000, "M");
  return `${(n / 1_000_000_000).toFixed(1)}B`;
}

/** "45s", "12m", "1.5h", "14h". */
export function formatSeconds(seconds: number): string {
  if (seconds < 60) return `${Math.round(seconds)}s`;
  if (seconds < 3600) return `${Math.round(seconds / 60)}m`;
  return scaled(seconds / 3600, "h");
}

const HOURS_FROM_MINUTES = 90;

function hoursText(minutes: number): string {
  return (minutes / 60).toFixed(1).replace(/\.0$/, "");
}

/** An amount in its metric: "$20.00", "1 run", "45 min", "2 h" (hours from 90 minutes). */
export function formatMetric(metric: BudgetMetric, amount: number): string {
  if (metric === "usd") return formatUsd(amount);
  if (metric === "runs") {
    const whole = Math.round(amount);
    return `${whole} ${whole === 1 ? "run" : "runs"}`;
  }
  if (amount >= HOURS_FROM_MINUTES) return `${hoursText(amount)} h`;
  return `${Math.round(amount)} min`;
}

/** "1.5 of 2 h", "45 of 60 min", "$3.20 of $20.00", "4 of 10 runs". */
export function formatUsedOf(metric: BudgetMetric, used: number, limit: number): string {
  const limitText = formatMetric(metric, limit);
  let usedText: string;
  if (metric === "usd") usedText = formatUsd(used);
  else if (metric === "runs") usedText = String(Math.round(used));
  else usedText = limit >= HOURS_FROM_MINUTES ? hoursText(used) : String(Math.round(used));
  return `${usedText} of ${limitText}`;
}

const ADJECTIVES: Record<BudgetPeriod, string> = { day: "daily", week: "weekly", month: "monthly" };
const PHRASES: Record<BudgetPeriod, string> = { day: "a day", week: "a week", month: "a month" };

export function budgetPeriodAdjective(period: BudgetPeriod): string {
  return ADJECTIVES[period];
}

export function budgetPeriodPhrase(period: BudgetPeriod): string {
  return PHRASES[period];
}

/** "Mon, Dec 14, 9:05 AM", as the interface writes times, in the zone usage counts in. */
export function formatUsageTime(time: string | number | Date, timeZone: string): string {
  const date = new Date(time);
  if (Number.isNaN(date.getTime())) return "";
  const day = formatWith(date, { weekday: "short", month: "short", day: "numeric", timeZone });
  const clock = formatWith(date, { hour: "numeric", minute: "2-digit", timeZone });
  return `${day}, ${clock}`.replace(/[\u202f\u00a0]/g, " ");
}

export type RangePreset = "7d" | "30d" | "month" | "last-month" | "custom";

function dayText(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** The days a preset covers, ending today (local calendar days, both ends included). */
export function usageRange(preset: Exclude<RangePreset, "custom">, today: Date = new Date()): UsageRange {
  const day = (offset: number) => new Date(today.getFullYear(), today.getMonth(), today.getDate() + offset);
  switch (preset) {
    case "month":
      return { from: dayText(new Date(today.getFullYear(), today.getMonth(), 1)), to: dayText(today) };
    case "last-month":
      return {
        from: dayText(new Date(today.getFullYear(), today.getMonth() - 1, 1)),
        to: dayText(new Date(today.getFullYear(), today.getMonth(), 0)),
      };
    case "7d":
      return { from: dayText(day(-6)), to: dayText(today) };
    default:
      return { from: dayText(day(-29)), to: dayText(today) };
  }
}
