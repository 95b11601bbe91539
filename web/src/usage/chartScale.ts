/* The geometry of the daily chart: its scale, bars and day labels. */
import { formatCount, formatSeconds, formatUsd } from "./format";

export type ChartMetric = "cost" | "runs" | "time";

export const CHART_HEIGHT = 190;
export const CHART_LEFT = 44;
export const CHART_BOTTOM = 168;
const CHART_PLOT = 150;
export const CHART_LABEL_Y = 184;

/** The value the scale reaches: a round number at or above the largest day. */
export function scaleTop(metric: ChartMetric, largest: number): number {
  if (largest <= 0) return metric === "cost" ? 1 : metric === "runs" ? 4 : 600;
  if (metric === "time" && largest >= 60) {
    const unit = largest >= 3600 ? 3600 : 60;
    return Math.ceil(largest / unit / 2) * 2 * unit;
  }
  const magnitude = 10 ** Math.floor(Math.log10(largest));
  const m = [1, 2, 5, 10].find((step) => step * magnitude >= largest) ?? 10;
  const top = m * magnitude;
  return metric === "runs" ? Math.max(2, Math.ceil(top)) : top;
}

export function valueText(metric: ChartMetric, value: number): string {
  if (metric === "cost") return formatUsd(value);
  if (metric === "runs") return formatCount(value);
  return formatSeconds(value);
}

export interface Slots {
  plotWidth: number;
  slot: number;
  bar: number;
}

export function slotsFor(width: number, days: number): Slots {
  const plotWidth = Math.max(120, width - 48);
  const slot = plotWidth / Math.max(1, days);
  return { plotWidth, slot, bar: Math.max(2, Math.min(24, slot - 2)) };
}

export const yOf = (value: number, top: number) => CHART_BOTTOM - (value / top) * CHART_PLOT;

function localDay(day: string): Date {
  const [y, m, d] = day.split("-").map(Number);
  return new Date(y!, m! - 1, d!);
}

export interface DayLabel {
  index: number;
  text: string;
  anchor: "start" | "middle" | "end";
}

/** Every day by weekday up to 8 days; otherwise the first, middle and last by day and month. */
export function dayLabels(days: readonly string[], locale?: string): DayLabel[] {
  if (days.length <= 8) {
    const weekday = new Intl.DateTimeFormat(locale, { weekday: "short" });
    return days.map((day, index) => ({ index, text: weekday.format(localDay(day)), anchor: "middle" }));
  }
  const short = new Intl.DateTimeFormat(locale, { day: "numeric", month: "short" });
  const middle = Math.floor((days.length - 1) / 2);
  return [
    { index: 0, text: short.format(localDay(days[0]!)), anchor: "start" },
    { index: middle, text: short.format(localDay(days[middle]!)), anchor: "middle" },
    { index: days.length - 1, text: short.format(localDay(days[days.length - 1]!)), anchor: "end" },
  ];
}

export function longDay(day: string, locale?: string): string {
  return new Intl.DateTimeFormat(locale, { weekday: "long", day: "numeric", month: "long" }).format(localDay(day));
}

export function shortDay(day: string, locale?: string): string {
  return new Intl.DateTimeFormat(locale, { weekday: "short", day: "numeric", month: "short" }).format(localDay(day));
}

/** The path of a bar with rounded top corners. */
export function barPath(x: number, top: number, width: number): string {
  const height = CHART_BOTTOM - top;
  const r = Math.max(0, Math.min(4, width / 2, height));
  return `M${x},${CHART_BOTTOM}V${top + r}Q${x},${top} ${x + r},${top}H${x + width - r}Q${x + width},${top} ${x + width},${top + r}V${CHART_BOTTOM}Z`;
}
