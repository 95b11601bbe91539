import { hasDeflateRaw, packSkillFiles, readZipEntries, SKILL_MAX_BYTES } from "../src/agents/skillArchive";
import { lineDiff } from "../src/knowledge/diff";
import { scatteredEdit } from "../src/knowledge/diff.fixture";
import { loadCodeHighlighting, renderMarkdown } from "../src/markdown";
import { bodies, setBenchContext } from "../src/markdown/render.fixture";
import { drawStrokes } from "../src/huddles/drawGeometry";
import { DrawingBoard } from "../src/huddles/drawing";
import { applyServerEvent } from "../src/workspace/rules";
import { ME, events, workspace } from "../src/workspace/rules.fixture";

/*
 * The web benchmarks as one script that `make bench` evaluates inside the real engine (the host's
 * page) and in the browser beside it: `window.__qvBench.run()` answers the medians in ms.
 */

function median(times: number[]): number {
  const sorted = [...times].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function timeIt(runs: number, body: () => void): number {
  body(); // warm up
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    body();
    times.push(performance.now() - start);
  }
  return median(times);
}

/** Raw deflate data: gzip's, without its 10-byte header and 8-byte trailer (no "deflate-raw" needed). */
async function deflateRaw(data: Uint8Array): Promise<Uint8Array> {
  const stream = new Response(data).body!.pipeThrough(new CompressionStream("gzip"));
  const gz = new Uint8Array(await new Response(stream).arrayBuffer());
  return gz.subarray(10, gz.length - 8);
}

const CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(data: Uint8Array): number {
  let c = 0xffffffff;
  for (let i = 0; i < data.length; i++) c = CRC[(c ^ data[i]!) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** A 200-file archive of 5 MB in all, every file deflated, with varied text so it isn't trivial. */
async function skillArchive(): Promise<Uint8Array> {
  const per = Math.floor(SKILL_MAX_BYTES / 200);
  const parts: Uint8Array[] = [];
  const central: Uint8Array[] = [];
  let offset = 0;
  let seed = 7;
  for (let i = 0; i < 200; i++) {
    const raw = new Uint8Array(per);
    for (let j = 0; j < per; j++) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      raw[j] = 97 + ((seed >>> 16) % 20);
    }
    const packed = await deflateRaw(raw);
    const name = new TextEncoder().encode(`skill/file-${i}.md`);
    const head = new DataView(new ArrayBuffer(30));
    head.setUint32(0, 0x04034b50, true);
    head.setUint16(8, 8, true);
    head.setUint32(14, crc32(raw), true);
    head.setUint32(18, packed.length, true);
    head.setUint32(22, raw.length, true);
    head.setUint16(26, name.length, true);
    const dir = new DataView(new ArrayBuffer(46));
    dir.setUint32(0, 0x02014b50, true);
    dir.setUint16(10, 8, true);
    dir.setUint32(16, crc32(raw), true);
    dir.setUint32(20, packed.length, true);
    dir.setUint32(24, raw.length, true);
    dir.setUint16(28, name.length, true);
    dir.setUint32(42, offset, true);
    parts.push(new Uint8Array(head.buffer), name, packed);
    central.push(new Uint8Array(dir.buffer), name);
    offset += 30 + name.length + packed.length;
  }
  const dirSize = central.reduce((n, c) => n + c.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, 200, true);
  end.setUint16(10, 200, true);
  end.setUint32(12, dirSize, true);
  end.setUint32(16, offset, true);
  const all = [...parts, ...central, new Uint8Array(end.buffer)];
  const out = new Uint8Array(all.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of all) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** Reading and packing the archive, the median of a few runs, by the engine's own inflate path. */
async function skillArchiveRead(): Promise<number> {
  const zip = await skillArchive();
  const times: number[] = [];
  for (let i = 0; i < 4; i++) {
    const start = performance.now();
    packSkillFiles(await readZipEntries(zip));
    if (i > 0) times.push(performance.now() - start);
  }
  return median(times);
}

/** A pen stroke's segment as another person's board sends it: `count` numbers from `at`. */
function penSegment(id: string, at: number, count: number, end: boolean) {
  const p = Array.from({ length: count }, (_, i) => ((at + i) * 37) % 10000);
  return { t: "seg", b: "wb", id, c: 1, w: 48, at, p, ...(end ? { end: true } : {}) };
}

/** Whiteboard: a full board of 3,000 strokes painted once, and 1,000 arriving segments applied. */
function whiteboard(): { paint: number; segments: number } {
  const full = new DrawingBoard("me", () => {}, () => 0);
  for (let i = 0; i < 3000; i++) full.receive(penSegment(`s${i}`, 0, 24, true), "other");
  const canvas = document.createElement("canvas");
  canvas.width = 1200;
  canvas.height = 800;
  const ctx = canvas.getContext("2d")!;
  const strokes = full.strokes("wb");
  const paint = timeIt(5, () => drawStrokes(ctx, "wb", strokes, 1200, 800, 0));
  full.dispose();
  const segments = timeIt(5, () => {
    const board = new DrawingBoard("me", () => {}, () => 0);
    // 50 strokes drawn live, 20 segments of 24 numbers each.
    for (let n = 0; n < 20; n++) for (let i = 0; i < 50; i++) board.receive(penSegment(`live${i}`, n * 24, 24, n === 19), "other");
    board.dispose();
  });
  return { paint, segments };
}

async function run(): Promise<Record<string, number>> {
  // The store goes first: the Markdown runs below leave tens of megabytes of rendered text for the
  // collector, whose pauses otherwise land in whichever measurement comes next.
  const start = workspace();
  const stream = events();
  const storeEvents = timeIt(7, () => {
    let state = start;
    for (const event of stream) state = applyServerEvent(state, event, ME, "me", false);
  });
  setBenchContext();
  await loadCodeHighlighting();
  const holder = document.createElement("div");
  const markdown = timeIt(5, () => {
    for (const body of bodies) renderMarkdown(body);
  });
  // What a row does with a body: render it and put it in the page.
  const intoPage = timeIt(5, () => {
    for (const body of bodies) {
      const element = document.createElement("div");
      element.innerHTML = renderMarkdown(body);
      holder.appendChild(element);
    }
    holder.textContent = "";
  });
  const skillZip = await skillArchiveRead();
  const edit = scatteredEdit();
  const pageDiff = timeIt(7, () => void lineDiff(edit.before, edit.after));
  const board = whiteboard();
  return { markdown, intoPage, storeEvents, skillZip, skillZipRaw: hasDeflateRaw() ? 1 : 0, pageDiff, whiteboardPaint: board.paint, whiteboardSegments: board.segments };
}

(window as unknown as { __qvBench: unknown }).__qvBench = { run };
