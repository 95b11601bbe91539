import { describe, expect, it } from "vitest";
import { drawStrokes, fitAspect, hitStroke, moveBy, resizeTo, snapPoint } from "./drawGeometry";
import type { Stroke } from "./drawing";

describe("board geometry", () => {
  it("snaps a 40° arrow to 45°, keeping its length", () => {
    const rad = (40 * Math.PI) / 180;
    const end = snapPoint("arrow", { x: 1000, y: 1000 }, { x: 1000 + Math.cos(rad) * 1000, y: 1000 + Math.sin(rad) * 1000 });
    expect(end.x).toBeCloseTo(1000 + Math.SQRT1_2 * 1000);
    expect(end.y).toBeCloseTo(1000 + Math.SQRT1_2 * 1000);
  });

  it("makes a square on a 16:10 board, keeping the drag's direction", () => {
    expect(snapPoint("rect", { x: 5000, y: 5000 }, { x: 4000, y: 5800 }, 1.6)).toEqual({ x: 5000 - 1600 / 1.6, y: 6600 });
  });

  it.each([
    ["past the right edge", 3000, 0, { p: [9000, 0, 10000, 100] }],
    ["past the top", 0, -500, { p: [8000, 0, 9000, 100] }],
    ["freely", -100, 50, { p: [7900, 50, 8900, 150] }],
  ])("moves a shape %s and never off the board", (_, dx, dy, placement) => {
    expect(moveBy({ p: [8000, 0, 9000, 100] }, { x0: 8000, y0: 0, x1: 9000, y1: 100 }, dx, dy)).toEqual(placement);
  });

  it("moves a pen drawing by its translation", () => {
    expect(moveBy({ m: [1, 1, 10, 20] }, { x0: 0, y0: 0, x1: 100, y1: 100 }, 30, -5)).toEqual({ m: [1, 1, 40, 20] });
  });

  it("stops a pen drawing at 40 units wide rather than flipping it past its fixed corner", () => {
    const bounds = { x0: 1000, y0: 1000, x1: 2000, y1: 2000 };
    const out = resizeTo("pen", { m: [1, 1, 0, 0] }, bounds, "se", 500, 3000, false);
    if (!("m" in out)) throw new Error("a pen placement");
    const [sx, sy, tx] = out.m;
    expect(sx).toBeCloseTo(0.04);
    expect(sy).toBeCloseTo(2);
    // The fixed corner stays where it was.
    expect(1000 * sx + tx).toBeCloseTo(1000);
  });

  it("keeps the opposite corner of a rectangle and moves a line's grabbed end", () => {
    const bounds = { x0: 1000, y0: 1000, x1: 2000, y1: 2000 };
    expect(resizeTo("rect", { p: [1000, 1000, 2000, 2000] }, bounds, "nw", 500, 600, false)).toEqual({ p: [2000, 2000, 500, 600] });
    expect(resizeTo("line", { p: [0, 0, 100, 100] }, bounds, "start", 50, 70, false)).toEqual({ p: [50, 70, 100, 100] });
    expect(resizeTo("text", { p: [5, 5] }, bounds, "se", 50, 70, false)).toEqual({ p: [5, 5] });
  });

  it("fits an aspect into a box, and nothing into nothing", () => {
    expect(fitAspect(1600, 1600, 1.6)).toEqual({ x: 0, y: 300, width: 1600, height: 1000 });
    expect(fitAspect(0, 100, 1.6).width).toBe(0);
  });

  it("hits the topmost stroke near its outline", () => {
    const stroke = (id: string, kind: Stroke["kind"], points: number[]): Stroke => ({ id, by: "a", kind, color: 0, size: 48, points, done: true, endedAt: 0 });
    const strokes = [stroke("under", "rect", [0, 0, 1000, 1000]), stroke("over", "line", [0, 0, 1000, 1000])];
    expect(hitStroke(strokes, 500, 500, 10)?.id).toBe("over");
    expect(hitStroke(strokes, 1000, 500, 10)?.id).toBe("under");
    expect(hitStroke(strokes, 700, 300, 10)).toBeNull();
  });
});

/** A 2D context that records the name tags painted: their text, pill colour, text colour, place and opacity. */
function recordingContext() {
  const tags: { text: string; pill: string; ink: string; x: number; y: number; alpha: number }[] = [];
  let pill = "";
  const ctx = {
    globalAlpha: 1,
    fillStyle: "",
    strokeStyle: "",
    lineWidth: 1,
    lineCap: "",
    lineJoin: "",
    font: "",
    textBaseline: "",
    measureText: (text: string) => ({ width: text.length * 6 }),
    fill() {
      pill = String(ctx.fillStyle);
    },
    fillText(text: string, x: number, y: number) {
      tags.push({ text, pill, ink: String(ctx.fillStyle), x, y, alpha: ctx.globalAlpha });
    },
  };
  for (const noop of ["clearRect", "beginPath", "moveTo", "lineTo", "arc", "arcTo", "closePath", "stroke", "ellipse", "quadraticCurveTo"]) (ctx as Record<string, unknown>)[noop] = () => undefined;
  return { ctx: ctx as unknown as CanvasRenderingContext2D, tags };
}

describe("name tags on screen marks", () => {
  const mark = (id: string, by: string, color: number, points: number[], endedAt: number | null): Stroke => ({ id, by, kind: "pen", color, size: 48, points, done: endedAt !== null, endedAt });
  const names = (by: string) => (by === "me" ? "You" : by === "theo" ? "Theo" : "Ana");

  it("tags each author's latest mark once, and fades the tag with it", () => {
    const { ctx, tags } = recordingContext();
    const strokes = [mark("a", "me", 1, [1000, 1000, 2000, 2000], 0), mark("b", "theo", 5, [5000, 5000, 6000, 6000], 1000), mark("c", "me", 1, [3000, 3000, 4000, 4000], 2000)];
    drawStrokes(ctx, "screen:TR_1", strokes, 1000, 500, 4350, { nameOf: names });
    // Theo's mark ended 3.35 s ago: half faded; my latest ended 2.35 s ago: fully there.
    expect(tags.map((t) => [t.text, t.alpha.toFixed(2)])).toEqual([
      ["Theo", "0.50"],
      ["You", "1.00"],
    ]);
    // "You" sits beside the end of the latest of my marks (400, 200), 10 px right and 12 px below.
    expect(tags[1]).toMatchObject({ x: 416, y: 221 });
    drawStrokes(ctx, "screen:TR_1", strokes, 1000, 500, 2000 + 3700, { nameOf: names });
    expect(tags.slice(2)).toEqual([]);
  });

  it.each([
    ["Yellow", 3, "#1C1B19"],
    ["White", 7, "#1C1B19"],
    ["Blue", 5, "#FFFFFF"],
  ])("writes dark on light pills: %s", (_, color, ink) => {
    const { ctx, tags } = recordingContext();
    drawStrokes(ctx, "screen:TR_1", [mark("a", "ana", color, [0, 0, 10, 10], null)], 400, 300, 0, { nameOf: names });
    expect(tags).toEqual([expect.objectContaining({ text: "Ana", ink })]);
  });

  it("keeps a tag inside the canvas near its right and bottom edges", () => {
    const { ctx, tags } = recordingContext();
    drawStrokes(ctx, "screen:TR_1", [mark("a", "theo", 1, [9000, 9000, 10000, 10000], null)], 400, 300, 0, { nameOf: names });
    // Text 24 px wide: left at most 400 - 24 - 14, top at most 300 - 20 (text 6 px in, middle 9 px down).
    expect(tags[0]).toMatchObject({ x: 362 + 6, y: 280 + 9 });
  });

  it("puts no tags on the whiteboard, nor without a name source", () => {
    const { ctx, tags } = recordingContext();
    const strokes = [mark("a", "theo", 1, [0, 0, 10, 10], null)];
    drawStrokes(ctx, "wb", strokes, 400, 300, 0, { nameOf: names });
    drawStrokes(ctx, "screen:TR_1", strokes, 400, 300, 0);
    expect(tags).toEqual([]);
  });
});
