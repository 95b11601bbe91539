/*
 * Line-by-line comparison of two texts: common ends first, then a longest
 * common subsequence over what is left, unless that table would pass four
 * million cells, where it shows a plain replacement instead.
 */

export type DiffLine = { kind: "same" | "del" | "add"; text: string };
export type FoldedLine = DiffLine | { kind: "fold"; count: number };

const MAX_DIFF_CELLS = 4_000_000;
const DIFF_CONTEXT = 2;

export function lineDiff(before: string, after: string): DiffLine[] {
  const a = before.split("\n");
  const b = after.split("\n");
  let start = 0;
  while (start < a.length && start < b.length && a[start] === b[start]) start++;
  let endA = a.length;
  let endB = b.length;
  while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) {
    endA--;
    endB--;
  }
  const out: DiffLine[] = [];
  for (let i = 0; i < start; i++) out.push({ kind: "same", text: a[i]! });
  const s = a.slice(start, endA);
  const c = b.slice(start, endB);
  const n = s.length;
  const m = c.length;
  if (n * m > MAX_DIFF_CELLS) {
    for (const line of s) out.push({ kind: "del", text: line });
    for (const line of c) out.push({ kind: "add", text: line });
  } else if (n > 0 || m > 0) {
    const width = m + 1;
    const table = new Uint32Array((n + 1) * width);
    for (let i = n - 1; i >= 0; i--) {
      for (let j = m - 1; j >= 0; j--) {
        table[i * width + j] = s[i] === c[j] ? table[(i + 1) * width + j + 1]! + 1 : Math.max(table[(i + 1) * width + j]!, table[i * width + j + 1]!);
      }
    }
    let i = 0;
    let j = 0;
    while (i < n && j < m) {
      if (s[i] === c[j]) {
        out.push({ kind: "same", text: s[i]! });
        i++;
        j++;
      } else if (table[(i + 1) * width + j]! >= table[i * width + j + 1]!) {
        out.push({ kind: "del", text: s[i++]! });
      } else {
        out.push({ kind: "add", text: c[j++]! });
      }
    }
    while (i < n) out.push({ kind: "del", text: s[i++]! });
    while (j < m) out.push({ kind: "add", text: c[j++]! });
  }
  for (let i = endA; i < a.length; i++) out.push({ kind: "same", text: a[i]! });
  return out;
}

/** Long runs of unchanged lines become one fold, keeping two lines of context each side of a change. */
export function foldDiff(lines: readonly DiffLine[], context = DIFF_CONTEXT): FoldedLine[] {
  const out: FoldedLine[] = [];
  let i = 0;
  while (i < lines.length) {
    if (lines[i]!.kind !== "same") {
      out.push(lines[i]!);
      i++;
      continue;
    }
    let end = i;
    while (end < lines.length && lines[end]!.kind === "same") end++;
    const run = lines.slice(i, end);
    const head = i === 0 ? 0 : context;
    const tail = end === lines.length ? 0 : context;
    if (run.length > head + tail + 1) {
      out.push(...run.slice(0, head));
      out.push({ kind: "fold", count: run.length - head - tail });
      out.push(...run.slice(run.length - tail));
    } else {
      out.push(...run);
    }
    i = end;
  }
  return out;
}
