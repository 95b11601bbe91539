import { DRAW_COLORS, DRAW_WIDTHS, strokeOpacity, type Placement, type Stroke, type StrokeKind } from "./drawing";

/** Board geometry and painting: coordinates run 0..10000 on both axes of a board. */

export interface Point {
  x: number;
  y: number;
}

export interface Bounds {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

const clamp = (n: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, n));
const coord = (n: number) => clamp(Math.round(n), 0, 10000);

export const textSize = (size: number) => DRAW_WIDTHS.find((w) => w.size === size)?.text ?? 320;
export const TEXT_FONT = "ui-sans-serif, system-ui, -apple-system, 'Helvetica Neue', sans-serif";

/** Straight at 15° steps for lines and arrows; square for rectangles and ellipses. */
export function snapPoint(kind: StrokeKind, start: Point, end: Point, aspect = 1): Point {
  const dx = (end.x - start.x) * aspect;
  const dy = end.y - start.y;
  if (kind === "line" || kind === "arrow") {
    const length = Math.hypot(dx, dy);
    const step = Math.PI / 12;
    const angle = Math.round(Math.atan2(dy, dx) / step) * step;
    return { x: start.x + (Math.cos(angle) * length) / aspect, y: start.y + Math.sin(angle) * length };
  }
  const side = Math.max(Math.abs(dx), Math.abs(dy));
  return { x: start.x + (Math.sign(dx || 1) * side) / aspect, y: start.y + Math.sign(dy || 1) * side };
}

export function strokeBounds(stroke: Pick<Stroke, "points" | "kind" | "text" | "size">, aspect = 1.6): Bounds {
  const xs = stroke.points.filter((_, i) => i % 2 === 0);
  const ys = stroke.points.filter((_, i) => i % 2 === 1);
  if (stroke.kind === "text") {
    const lines = (stroke.text ?? "").split("\n");
    const size = textSize(stroke.size);
    const w = Math.max(...lines.map((l) => l.length)) * 0.56 * size;
    const h = lines.length * 1.25 * size * aspect;
    return { x0: xs[0] ?? 0, y0: ys[0] ?? 0, x1: (xs[0] ?? 0) + w, y1: (ys[0] ?? 0) + h };
  }
  return { x0: Math.min(...xs), y0: Math.min(...ys), x1: Math.max(...xs), y1: Math.max(...ys) };
}

/** A placement shifted, never off the board. */
export function moveBy(placement: Placement, bounds: Bounds, dx: number, dy: number): Placement {
  const mx = clamp(dx, Math.min(0, -bounds.x0), Math.max(0, 10000 - bounds.x1));
  const my = clamp(dy, Math.min(0, -bounds.y0), Math.max(0, 10000 - bounds.y1));
  if ("m" in placement) {
    const [sx, sy, tx, ty] = placement.m;
    return { m: [sx, sy, tx + mx, ty + my] };
  }
  return { p: placement.p.map((n, i) => coord(n + (i % 2 === 0 ? mx : my))) };
}

export type Handle = "start" | "end" | "nw" | "ne" | "sw" | "se";

/** A placement with one handle dragged to (x, y); a pen drawing never flips nor shrinks below 40 units. */
export function resizeTo(kind: StrokeKind, placement: Placement, bounds: Bounds, handle: Handle, x: number, y: number, shift: boolean, aspect = 1.6): Placement {
  const px = clamp(x, 0, 10000);
  const py = clamp(y, 0, 10000);
  if (kind === "text") return placement;
  if ((kind === "line" || kind === "arrow") && "p" in placement) {
    const [x0, y0, x1, y1] = placement.p as [number, number, number, number];
    const fixed = handle === "start" ? { x: x1, y: y1 } : { x: x0, y: y0 };
    const to = shift ? snapPoint(kind, fixed, { x: px, y: py }, aspect) : { x: px, y: py };
    return { p: (handle === "start" ? [to.x, to.y, x1, y1] : [x0, y0, to.x, to.y]).map(coord) };
  }
  const hx = handle === "nw" || handle === "sw" ? bounds.x0 : bounds.x1;
  const hy = handle === "nw" || handle === "ne" ? bounds.y0 : bounds.y1;
  const fx = hx === bounds.x0 ? bounds.x1 : bounds.x0;
  const fy = hy === bounds.y0 ? bounds.y1 : bounds.y0;
  if ("p" in placement) {
    const to = shift ? snapPoint(kind, { x: fx, y: fy }, { x: px, y: py }, aspect) : { x: px, y: py };
    return { p: [fx, fy, to.x, to.y].map(coord) };
  }
  const [sx, sy, tx, ty] = placement.m;
  const factor = (p: number, h: number, f: number) => (h === f ? 1 : Math.max((p - f) / (h - f), 40 / Math.abs(h - f)));
  let kx = factor(px, hx, fx);
  let ky = factor(py, hy, fy);
  if (shift) kx = ky = Math.max(kx, ky);
  const nsx = clamp(kx * sx, 0.02, 50);
  const nsy = clamp(ky * sy, 0.02, 50);
  kx = nsx / sx;
  ky = nsy / sy;
  return { m: [nsx, nsy, kx * (tx - fx) + fx, ky * (ty - fy) + fy] };
}

/** The largest rectangle of an aspect centred in w × h. */
export function fitAspect(w: number, h: number, aspect: number): { x: number; y: number; width: number; height: number } {
  if (!(w > 0) || !(h > 0) || !(aspect > 0)) return { x: 0, y: 0, width: 0, height: 0 };
  const width = Math.min(w, h * aspect);
  const height = width / aspect;
  return { x: (w - width) / 2, y: (h - height) / 2, width, height };
}

function segDistance(p: Point, a: Point, b: Point): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const len = dx * dx + dy * dy;
  const t = len ? clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len, 0, 1) : 0;
  return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

function outline(stroke: Stroke): Point[] {
  const pts: Point[] = [];
  for (let i = 0; i + 1 < stroke.points.length; i += 2) pts.push({ x: stroke.points[i]!, y: stroke.points[i + 1]! });
  if (stroke.kind === "rect" && pts.length === 2) {
    const [a, b] = pts as [Point, Point];
    return [a, { x: b.x, y: a.y }, b, { x: a.x, y: b.y }, a];
  }
  if (stroke.kind === "ellipse" && pts.length === 2) {
    const [a, b] = pts as [Point, Point];
    const cx = (a.x + b.x) / 2;
    const cy = (a.y + b.y) / 2;
    const rx = Math.abs(b.x - a.x) / 2;
    const ry = Math.abs(b.y - a.y) / 2;
    return Array.from({ length: 49 }, (_, i) => ({ x: cx + rx * Math.cos((i / 48) * 2 * Math.PI), y: cy + ry * Math.sin((i / 48) * 2 * Math.PI) }));
  }
  return pts;
}

/** The topmost stroke within r board units of a point. */
export function hitStroke(strokes: Stroke[], x: number, y: number, r: number, aspect = 1.6): Stroke | null {
  const p = { x, y };
  for (let i = strokes.length - 1; i >= 0; i--) {
    const s = strokes[i]!;
    if (s.kind === "text") {
      const b = strokeBounds(s, aspect);
      if (x >= b.x0 - r && x <= b.x1 + r && y >= b.y0 - r && y <= b.y1 + r) return s;
      continue;
    }
    const pts = outline(s);
    const reach = r + s.size / 2;
    if (pts.length === 1 && Math.hypot(pts[0]!.x - x, pts[0]!.y - y) <= reach) return s;
    for (let j = 0; j + 1 < pts.length; j++) if (segDistance(p, pts[j]!, pts[j + 1]!) <= reach) return s;
  }
  return null;
}

const TAG_FONT = "600 11px system-ui, -apple-system, sans-serif";

/** Each author's latest visible stroke on a board, in board order, with its opacity. */
function taggedStrokes(board: string, strokes: Stroke[], now: number): { stroke: Stroke; alpha: number }[] {
  const latest = new Map<string, { stroke: Stroke; alpha: number }>();
  for (const s of strokes) {
    const alpha = strokeOpacity(board, s, now);
    if (alpha <= 0 || s.points.length < 2) continue;
    latest.delete(s.by);
    latest.set(s.by, { stroke: s, alpha });
  }
  return [...latest.values()];
}

/** A pill with the author's name beside the end of their latest mark, kept inside the canvas. */
function paintNameTag(ctx: CanvasRenderingContext2D, stroke: Stroke, alpha: number, name: string, width: number, height: number): void {
  const p = stroke.points;
  const x = (p[p.length - 2]! / 10000) * width;
  const y = (p[p.length - 1]! / 10000) * height;
  ctx.font = TAG_FONT;
  const textWidth = ctx.measureText(name).width;
  const left = Math.max(0, Math.min(x + 10, width - textWidth - 14));
  const top = Math.max(0, Math.min(y + 12, height - 20));
  const w = textWidth + 12;
  const r = 9;
  ctx.globalAlpha = alpha;
  ctx.fillStyle = DRAW_COLORS[stroke.color]?.hex ?? DRAW_COLORS[1].hex;
  ctx.beginPath();
  ctx.moveTo(left + r, top);
  ctx.arcTo(left + w, top, left + w, top + 18, r);
  ctx.arcTo(left + w, top + 18, left, top + 18, r);
  ctx.arcTo(left, top + 18, left, top, r);
  ctx.arcTo(left, top, left + w, top, r);
  ctx.closePath();
  ctx.fill();
  // Dark text on the light swatches (Yellow, White), white on the rest.
  ctx.fillStyle = stroke.color === 3 || stroke.color === 7 ? "#1C1B19" : "#FFFFFF";
  ctx.textBaseline = "middle";
  ctx.fillText(name, left + 6, top + 9);
}

/**
 * Paints a board's strokes on a 2D context of `width` × `height` CSS pixels. On screen boards, with
 * `nameOf`, each author's latest mark carries their name.
 */
export function drawStrokes(
  ctx: CanvasRenderingContext2D,
  board: string,
  strokes: Stroke[],
  width: number,
  height: number,
  now: number,
  options: { hiding?: string | null; opaque?: boolean; nameOf?: (by: string) => string } = {},
): void {
  ctx.clearRect(0, 0, width, height);
  const X = (n: number) => (n / 10000) * width;
  const Y = (n: number) => (n / 10000) * height;
  for (const s of strokes) {
    if (s.id === options.hiding) continue;
    const alpha = options.opaque ? 1 : strokeOpacity(board, s, now);
    if (alpha <= 0 || s.points.length < 2) continue;
    const colour = DRAW_COLORS[s.color]?.hex ?? DRAW_COLORS[0].hex;
    const lw = Math.max(1.5, (s.size / 10000) * width);
    ctx.globalAlpha = alpha;
    ctx.strokeStyle = colour;
    ctx.fillStyle = colour;
    ctx.lineWidth = lw;
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    const p = s.points;
    if (s.kind === "text") {
      const size = (textSize(s.size) / 10000) * width;
      ctx.font = `500 ${size}px ${TEXT_FONT}`;
      ctx.textBaseline = "top";
      (s.text ?? "").split("\n").forEach((line, i) => ctx.fillText(line, X(p[0]!), Y(p[1]!) + size * 0.125 + i * size * 1.25));
      continue;
    }
    if (p.length === 2) {
      ctx.beginPath();
      ctx.arc(X(p[0]!), Y(p[1]!), lw / 2, 0, Math.PI * 2);
      ctx.fill();
      continue;
    }
    ctx.beginPath();
    if (s.kind === "rect" && p.length === 4) {
      const x = Math.min(X(p[0]!), X(p[2]!));
      const y = Math.min(Y(p[1]!), Y(p[3]!));
      const w = Math.abs(X(p[2]!) - X(p[0]!));
      const h = Math.abs(Y(p[3]!) - Y(p[1]!));
      const r = 0.08 * Math.min(w, h);
      ctx.moveTo(x + r, y);
      ctx.arcTo(x + w, y, x + w, y + h, r);
      ctx.arcTo(x + w, y + h, x, y + h, r);
      ctx.arcTo(x, y + h, x, y, r);
      ctx.arcTo(x, y, x + w, y, r);
      ctx.closePath();
    } else if (s.kind === "ellipse" && p.length === 4) {
      ctx.ellipse((X(p[0]!) + X(p[2]!)) / 2, (Y(p[1]!) + Y(p[3]!)) / 2, Math.abs(X(p[2]!) - X(p[0]!)) / 2, Math.abs(Y(p[3]!) - Y(p[1]!)) / 2, 0, 0, Math.PI * 2);
    } else if ((s.kind === "line" || s.kind === "arrow") && p.length === 4) {
      const [x0, y0, x1, y1] = [X(p[0]!), Y(p[1]!), X(p[2]!), Y(p[3]!)];
      ctx.moveTo(x0, y0);
      ctx.lineTo(x1, y1);
      if (s.kind === "arrow") {
        const angle = Math.atan2(y1 - y0, x1 - x0);
        const head = Math.min(Math.max(4 * lw, 10), Math.hypot(x1 - x0, y1 - y0) / 2);
        for (const turn of [Math.PI / 7, -Math.PI / 7]) {
          ctx.moveTo(x1, y1);
          ctx.lineTo(x1 - head * Math.cos(angle + turn), y1 - head * Math.sin(angle + turn));
        }
      }
    } else {
      ctx.moveTo(X(p[0]!), Y(p[1]!));
      const n = p.length / 2;
      for (let i = 1; i < n - 1; i++) {
        const cx = X(p[i * 2]!);
        const cy = Y(p[i * 2 + 1]!);
        ctx.quadraticCurveTo(cx, cy, (cx + X(p[i * 2 + 2]!)) / 2, (cy + Y(p[i * 2 + 3]!)) / 2);
      }
      ctx.lineTo(X(p[p.length - 2]!), Y(p[p.length - 1]!));
    }
    ctx.stroke();
  }
  if (options.nameOf && board !== "wb") {
    for (const { stroke, alpha } of taggedStrokes(board, strokes, now)) {
      if (stroke.id !== options.hiding) paintNameTag(ctx, stroke, alpha, options.nameOf(stroke.by), width, height);
    }
  }
  ctx.globalAlpha = 1;
}
