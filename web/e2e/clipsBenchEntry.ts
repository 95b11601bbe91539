import { moveMoovFirst } from "../src/clips/mp4";
import { decodeTo16kWav, encodeWav } from "../src/speech/wav";

// The page side of clips.bench.ts: builds the inputs, times the two steps, answers medians in ms.

const median = (times: number[]) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)]!;

function box(type: string, body: Uint8Array, extra = 0): Uint8Array {
  const out = new Uint8Array(8 + extra + body.length);
  new DataView(out.buffer).setUint32(0, out.length);
  for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
  out.set(body, 8 + extra);
  return out;
}

function join(...parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** ftyp, 50 MB of media data, then the index with 20,000 chunk offsets into it (as a recorder writes). */
function recordedMp4(): Uint8Array {
  const ftyp = box("ftyp", new Uint8Array([0x69, 0x73, 0x6f, 0x6d, 0, 0, 2, 0, 0x69, 0x73, 0x6f, 0x6d, 0x6d, 0x70, 0x34, 0x31]));
  const media = 50 * 1024 * 1024;
  const mdat = box("mdat", new Uint8Array(media));
  const chunks = 20_000;
  const stcoBody = new Uint8Array(8 + 4 * chunks);
  const view = new DataView(stcoBody.buffer);
  view.setUint32(4, chunks);
  for (let i = 0; i < chunks; i++) view.setUint32(8 + 4 * i, ftyp.length + 8 + Math.floor((i * media) / chunks));
  const stco = box("stco", stcoBody);
  const moov = box("moov", box("trak", box("mdia", box("minf", box("stbl", stco)))));
  return join(ftyp, mdat, moov);
}

/** Five minutes of a wavering tone at 48 kHz, one channel. */
function fiveMinutes(): Blob {
  const rate = 48_000;
  const samples = new Float32Array(rate * 300);
  for (let i = 0; i < samples.length; i++) samples[i] = 0.4 * Math.sin((2 * Math.PI * (220 + 40 * Math.sin(i / rate)) * i) / rate);
  return new Blob([encodeWav(samples, rate) as Uint8Array<ArrayBuffer>], { type: "audio/wav" });
}

async function run(): Promise<Record<string, number>> {
  const mp4 = recordedMp4();
  const moved: number[] = [];
  let reordered = false;
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    const out = moveMoovFirst(mp4);
    moved.push(performance.now() - start);
    reordered = out !== mp4 && String.fromCharCode(...out.subarray(28, 32)) === "moov";
  }
  const recording = fiveMinutes();
  const decoded: number[] = [];
  let bytes = 0;
  for (let i = 0; i < 3; i++) {
    const start = performance.now();
    bytes = (await decodeTo16kWav(recording)).length;
    decoded.push(performance.now() - start);
  }
  return { moveMoovFirst50MB: Math.round(median(moved)), reordered: reordered ? 1 : 0, decodeTo16kWav5min: Math.round(median(decoded)), wavBytes: bytes };
}

(window as unknown as { __clipBench: unknown }).__clipBench = { run };
