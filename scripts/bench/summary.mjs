// What a figure taken a few times says: its median, its spread (lowest–highest), and whether that
// meets a goal. A busy machine moves the figures from run to run, so a figure whose spread is wider
// than its median's distance from the goal cannot tell either way, and says so.

/** The middle value (the mean of the two middle ones for an even count); NaN for none. */
export function median(values) {
  const sorted = values.filter(Number.isFinite).sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

/** Median, lowest and highest of the values that were taken (a run that failed gives NaN, left out). */
export function summary(values) {
  const taken = values.filter(Number.isFinite);
  return { median: median(taken), min: Math.min(...taken), max: Math.max(...taken), count: taken.length };
}

/**
 * The verdict on a goal `{ below: limit }` (the figure should be at most the limit) or
 * `{ above: limit }` (at least): "meets", "misses", or "too noisy to call" when the spread is wider
 * than the median's distance from the limit.
 */
export function verdict(s, goal) {
  if (s.count === 0) return "not measured";
  const limit = goal.below ?? goal.above;
  const meets = goal.below !== undefined ? s.median <= limit : s.median >= limit;
  if (s.count > 1 && s.max - s.min > Math.abs(s.median - limit)) return "too noisy to call";
  return meets ? "meets" : "misses";
}

/** "12.3 ms (10.1–15.0 ms)" with `digits` decimals, or "-" when none was taken. */
export function formatSummary(s, digits = 0, unit = "") {
  if (s.count === 0) return "-";
  const n = (x) => x.toFixed(digits);
  return s.count > 1 ? `${n(s.median)}${unit} (${n(s.min)}–${n(s.max)}${unit})` : `${n(s.median)}${unit}`;
}

/** Each round's a ÷ b, for the rounds where both were taken. */
export function ratios(a, b) {
  return a.map((x, i) => (Number.isFinite(x) && Number.isFinite(b[i]) && b[i] > 0 ? x / b[i] : NaN));
}
