/* Numbers and geometry of the data blocks. */
import { extentOf } from "../lib/outside";

/** 1.2M, 12M, 3.4k, 12k, 7, 2.5 */
export function shortNumber(x: number): string {
  const a = Math.abs(x);
  if (a >= 1_000_000) return `${(x / 1_000_000).toFixed(a >= 10_000_000 ? 0 : 1)}M`;
  if (a >= 1_000) return `${(x / 1_000).toFixed(a >= 10_000 ? 0 : 1)}k`;
  if (Number.isInteger(x)) return String(x);
  return x.toFixed(1);
}

const NICE = [1, 1.5, 2, 3, 4, 5, 6, 8, 10];

export function niceCeil(v: number): number {
  if (v <= 0) return 1;
  const m = 10 ** Math.floor(Math.log10(v));
  const step = NICE.find((n) => n * m >= v) ?? 10;
  return step * m;
}

export interface Series {
  name: string;
  values: number[];
  tone?: string;
}

/** The bar scale's maximum. */
export function barMax(labels: number, series: readonly Series[], stacked: boolean, yMax?: number): number {
  if (typeof yMax === "number" && Number.isFinite(yMax)) return yMax;
  let largest = 0;
  for (let i = 0; i < labels; i++) {
    const values = series.map((s) => Number(s.values[i] ?? 0) || 0);
    const total = stacked ? Math.max(0, values.reduce((a, b) => a + b, 0)) : Math.max(0, extentOf(values)?.[1] ?? 0);
    largest = Math.max(largest, total);
  }
  return Math.max(1, niceCeil(1.05 * largest));
}

/** The line chart's value range: [bottom, top]. */
export function lineRange(series: readonly Series[], y?: { min?: number; max?: number }): [number, number] {
  const all = series.flatMap((s) => s.values.map((v) => Number(v) || 0));
  const [min, max] = extentOf(all) ?? [0, 0];
  const pad = 0.15 * (max - min || Math.abs(max) || 1);
  const top = typeof y?.max === "number" ? y.max : max + pad;
  const bottom = typeof y?.min === "number" ? y.min : all.every((v) => v >= 0) ? Math.max(0, min - pad) : min - pad;
  return [bottom, top];
}

/** x of point i over a plot from left to right. */
export function pointX(i: number, count: number, left: number, right: number): number {
  if (count <= 1) return (left + right) / 2;
  return left + ((right - left) * i) / (count - 1);
}

export function colourOf(index: number, tone?: unknown): string {
  if (typeof tone === "string" && /^[a-z0-9-]{1,32}$/.test(tone)) return `var(--bk-${tone})`;
  return `var(--bk-c${(index % 6) + 1})`;
}

/** The heat level of a day: 0 at or below 0, else 1 to 4. */
export function heatLevel(value: number, max: number): number {
  if (value <= 0) return 0;
  return Math.min(4, Math.ceil((value / Math.max(1, max)) * 4));
}

/** How many hidden cells come before the first day (Monday = 0). */
export function heatLead(date: string): number {
  const day = new Date(`${date}T00:00:00Z`).getUTCDay();
  return (day + 6) % 7;
}

export function gaugeFraction(value: number, min: number, max: number): number {
  if (max === min) return 0;
  return Math.min(1, Math.max(0, (value - min) / (max - min)));
}

/** "+12%" / "−5%" and whether it is good. */
export function comparisonChange(before: number, after: number, good: string = "up"): { text: string; good: boolean } {
  const c = before === 0 ? 0 : ((after - before) / Math.abs(before)) * 100;
  const isGood = good === "down" ? after <= before : after >= before;
  return { text: `${c < 0 ? "−" : "+"}${Math.abs(Math.round(c))}%`, good: isGood };
}

/** Table sorting: numbers as numbers, anything else as text. */
export function compareCells(a: unknown, b: unknown): number {
  if (typeof a === "number" && typeof b === "number") return a - b;
  return String(a ?? "").localeCompare(String(b ?? ""));
}

export function statusTone(value: string): "danger" | "success" | "neutral" {
  if (/fail|lost|down|error/i.test(value)) return "danger";
  if (/pass|won|ok|done|healthy/i.test(value)) return "success";
  return "neutral";
}
