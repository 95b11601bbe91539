import { DrawingBoard, type DrawMessage } from "../src/huddles/drawing";
import { drawStrokes } from "../src/huddles/drawGeometry";

// The page side of drawing.bench.ts: a whiteboard of 3,000 strokes painted on a 1600 × 1000
// canvas, and 1,000 segments arriving from another window (checked and applied). Medians in ms.

const median = (times: number[]) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)]!;

/** A seeded walk, so every run paints the same board. */
function random(seed: number) {
  let s = seed;
  return () => ((s = (s * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
}

function fullBoard(): DrawingBoard {
  const board = new DrawingBoard("me", () => undefined, () => 0);
  const r = random(7);
  for (let i = 0; i < 3000; i++) {
    const kind = (["pen", "pen", "pen", "line", "arrow", "rect", "ellipse"] as const)[i % 7]!;
    const x = r() * 9000;
    const y = r() * 9000;
    const id = board.begin("wb", i % 7, [24, 48, 110][i % 3]!, x, y, kind, { x: x + r() * 1000, y: y + r() * 1000 });
    if (!id) throw new Error("the board is full");
    // Pen strokes of 40 points.
    if (kind === "pen") for (let p = 1; p < 40; p++) board.extend(id, x + p * 20, y + Math.sin(p / 3) * 200);
    board.end(id);
  }
  return board;
}

/** 1,000 segments: 50 pen strokes from another window, each sent in 20 pieces of 24 numbers. */
function segments(): DrawMessage[] {
  const out: DrawMessage[] = [];
  for (let s = 0; s < 50; s++) {
    const id = `theo-${s}`;
    for (let piece = 0; piece < 20; piece++) {
      const p = Array.from({ length: 24 }, (_, i) => (i % 2 ? 3000 + s * 100 + i : 1000 + piece * 300 + i * 10));
      out.push({ t: "seg", b: "wb", id, c: 5, w: 48, at: piece * 24, p, ...(piece === 19 ? { end: true as const } : {}) });
    }
  }
  return out;
}

async function run(): Promise<Record<string, number>> {
  const board = fullBoard();
  const strokes = board.strokes("wb");
  const canvas = document.createElement("canvas");
  canvas.width = 1600;
  canvas.height = 1000;
  document.body.appendChild(canvas);
  const ctx = canvas.getContext("2d")!;
  const paints: number[] = [];
  for (let i = 0; i < 15; i++) {
    const t = performance.now();
    drawStrokes(ctx, "wb", strokes, 1600, 1000, 0);
    ctx.getImageData(0, 0, 1, 1); // waits for the drawing to be done
    paints.push(performance.now() - t);
  }
  const applies: number[] = [];
  for (let i = 0; i < 15; i++) {
    const other = new DrawingBoard("me", () => undefined, () => 0);
    // What arrives is JSON, as on the data channel.
    const wire = segments().map((m) => JSON.parse(JSON.stringify(m)) as unknown);
    const t = performance.now();
    for (const message of wire) other.receive(message, "theo");
    applies.push(performance.now() - t);
    if (other.strokes("wb").length !== 50) throw new Error("segments were dropped");
  }
  return { strokes: strokes.length, paint3000: Number(median(paints).toFixed(1)), apply1000Segments: Number(median(applies).toFixed(2)) };
}

(window as unknown as { __drawingBench: { run: typeof run } }).__drawingBench = { run };
