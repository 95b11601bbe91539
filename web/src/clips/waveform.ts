/** Level samples (0..1) reduced to `bars` peaks, scaled to the loudest: integers from 4 to 100. */
export function waveformPeaks(levels: readonly number[], bars = 64): number[] {
  const n = levels.length;
  if (n === 0 || bars <= 0) return [];
  const peaks: number[] = [];
  for (let i = 0; i < bars; i++) {
    const from = Math.floor((i * n) / bars);
    const to = Math.max(from + 1, Math.floor(((i + 1) * n) / bars));
    let peak = 0;
    for (let j = from; j < to && j < n; j++) {
      const v = levels[j]!;
      if (Number.isFinite(v) && v > peak) peak = v;
    }
    peaks.push(peak);
  }
  const loudest = Math.max(...peaks);
  if (loudest <= 0) return peaks.map(() => 4);
  return peaks.map((p) => Math.max(4, Math.round((p / loudest) * 100)));
}
