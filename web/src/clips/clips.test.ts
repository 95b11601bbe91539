import { describe, expect, it } from "vitest";
import { clipFileName, clipSummary, formatClipTime } from "../lib/clipRecord";
import { moveMoovFirst, raiseChunkOffsets } from "./mp4";
import { clipPlan, deviceErrorText, pickClipMime } from "./plan";
import { waveformPeaks } from "./waveform";

describe("clipPlan", () => {
  it.each([
    ["video", 0, { maxMs: 275_089, width: 854, height: 480, videoBitsPerSecond: 1_200_000 }],
    ["video", 104_857_600, { maxMs: 274_665, width: 1280, height: 720 }],
    ["video", 10_485_760, { maxMs: 95_580, width: 640, height: 360 }],
    ["audio", 0, { maxMs: 300_000, audioBitsPerSecond: 96_000 }],
    ["audio", 1_000_000, { maxMs: 70_833 }],
  ] as const)("%s with a limit of %i bytes", (kind, limit, expected) => {
    expect(clipPlan(kind, limit)).toMatchObject(expected);
  });
});

describe("pickClipMime", () => {
  it("takes the first supported type, and none when nothing is", () => {
    expect(pickClipMime("audio", (t) => t.startsWith("audio/webm"))).toBe("audio/webm;codecs=opus");
    expect(pickClipMime("video", () => false)).toBeNull();
    expect(pickClipMime("video", (t) => { if (t.includes("mp4")) throw new Error("x"); return true; })).toBe("video/webm;codecs=vp9,opus");
  });
});

describe("deviceErrorText", () => {
  const err = (name: string, message = "") => Object.assign(new Error(message), { name });
  it.each([
    [err("NotAllowedError"), "screen", false, "Screen recording was blocked or cancelled."],
    [err("SecurityError"), "camera", true, "Quorvane can't use the camera. Allow it in System Settings › Privacy & Security › Camera, then try again."],
    [err("NotAllowedError"), "microphone", false, "Quorvane can't use the microphone. Allow it in your system's privacy settings, then try again."],
    [err("OverconstrainedError"), "camera", false, "No camera was found."],
    [err("NotReadableError"), "microphone", false, "The microphone is in use by another app."],
    [err("AbortError", "Stopped."), "camera", false, "Stopped."],
    [err("AbortError"), "screen", false, "Couldn't start the screen."],
  ] as const)("%s for the %s", (error, device, mac, text) => {
    expect(deviceErrorText(error, device, mac)).toBe(text);
  });
});

describe("names", () => {
  it.each([
    ["audio", "audio/mp4;codecs=mp4a.40.2", "Voice message 2026-03-05 14.07.m4a"],
    ["video", "video/mp4", "Video message 2026-03-05 14.07.mp4"],
    ["audio", "audio/ogg;codecs=opus", "Voice message 2026-03-05 14.07.ogg"],
    ["video", "video/webm;codecs=vp8,opus", "Video message 2026-03-05 14.07.webm"],
  ] as const)("%s as %s", (kind, type, name) => {
    expect(clipFileName(kind, type, new Date(2026, 2, 5, 14, 7))).toBe(name);
  });
  it.each([[0, "0:00"], [65_400, "1:05"], [3_725_000, "1:02:05"], [-5, "0:00"], [59_500, "1:00"]])("formatClipTime(%i)", (ms, text) => {
    expect(formatClipTime(ms)).toBe(text);
  });
  it("summarises clips only", () => {
    expect(clipSummary({ clip: { kind: "video_clip", durationMs: 42_000 } })).toBe("🎬 Video message 0:42");
    expect(clipSummary({ clip: { kind: "audio_clip", durationMs: 65_000 } })).toBe("🎙 Voice message 1:05");
    expect(clipSummary({})).toBeNull();
  });
});

describe("waveformPeaks", () => {
  it("spreads few samples over every bar and scales to the loudest", () => {
    const peaks = waveformPeaks([0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1], 64);
    expect(peaks).toHaveLength(64);
    expect(peaks[0]).toBe(10);
    expect(peaks[63]).toBe(100);
  });
  it.each([
    [[], 64, []],
    [[0.5], 0, []],
    [[0, 0, 0], 4, [4, 4, 4, 4]],
    [[0.01, 1, 0.5, 0.25], 2, [100, 50]],
    [[0.001, 1], 2, [4, 100]],
  ])("%j to %i bars", (levels, bars, expected) => {
    expect(waveformPeaks(levels, bars)).toEqual(expected);
  });
});

// --- MP4 fixtures: boxes built by hand ---------------------------------------------------------

function box(type: string, body: Uint8Array | number[] = [], sizeField?: number): Uint8Array {
  const bytes = body instanceof Uint8Array ? body : Uint8Array.from(body);
  const out = new Uint8Array(8 + bytes.length);
  new DataView(out.buffer).setUint32(0, sizeField ?? out.length);
  for (let i = 0; i < 4; i++) out[4 + i] = type.charCodeAt(i);
  out.set(bytes, 8);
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

function offsets(type: "stco" | "co64", values: number[]): Uint8Array {
  const wide = type === "co64";
  const body = new Uint8Array(8 + values.length * (wide ? 8 : 4));
  const view = new DataView(body.buffer);
  view.setUint32(4, values.length);
  values.forEach((v, i) => {
    if (wide) {
      view.setUint32(8 + i * 8, Math.floor(v / 2 ** 32));
      view.setUint32(12 + i * 8, v % 2 ** 32);
    } else view.setUint32(8 + i * 4, v);
  });
  return box(type, body);
}

const moovWith = (table: Uint8Array, sizeField?: number) =>
  box("moov", box("trak", box("mdia", box("minf", box("stbl", table)))), sizeField);

function readOffsets(file: Uint8Array): number[] {
  const view = new DataView(file.buffer, file.byteOffset);
  for (let p = 0; p + 8 < file.length; p++) {
    const type = String.fromCharCode(...file.subarray(p + 4, p + 8));
    if (type === "stco" || type === "co64") {
      const count = view.getUint32(p + 12);
      const wide = type === "co64";
      return Array.from({ length: count }, (_, i) =>
        wide ? view.getUint32(p + 16 + i * 8) * 2 ** 32 + view.getUint32(p + 20 + i * 8) : view.getUint32(p + 16 + i * 4),
      );
    }
  }
  return [];
}

const topTypes = (file: Uint8Array) => {
  const view = new DataView(file.buffer, file.byteOffset);
  const types: string[] = [];
  for (let p = 0; p < file.length; ) {
    types.push(String.fromCharCode(...file.subarray(p + 4, p + 8)));
    const size = view.getUint32(p);
    p += size === 0 ? file.length - p : size;
  }
  return types;
};

describe("moveMoovFirst", () => {
  const ftyp = box("ftyp", [0x69, 0x73, 0x6f, 0x6d, 0, 0, 0, 0]);
  const mdat = box("mdat", new Uint8Array(40).fill(7));
  const mdatStart = ftyp.length;

  it("puts the index first and raises the offsets into the media data", () => {
    const moov = moovWith(offsets("stco", [mdatStart + 8, mdatStart + 20, 4]));
    const file = join(ftyp, mdat, moov);
    const fixed = moveMoovFirst(file);
    expect(fixed.length).toBe(file.length);
    expect(topTypes(fixed)).toEqual(["ftyp", "moov", "mdat"]);
    expect(readOffsets(fixed)).toEqual([mdatStart + 8 + moov.length, mdatStart + 20 + moov.length, 4]);
    // The media data itself moved intact.
    expect(fixed.subarray(mdatStart + moov.length + 8, mdatStart + moov.length + 48).every((b) => b === 7)).toBe(true);
  });

  it("raises offsets into a free box between the media data and the index, which stays put", () => {
    const free = box("free", [1, 2, 3, 4]);
    const moov = moovWith(offsets("stco", [mdatStart + mdat.length + 8]));
    const fixed = moveMoovFirst(join(ftyp, mdat, free, moov));
    expect(topTypes(fixed)).toEqual(["ftyp", "moov", "mdat", "free"]);
    expect(readOffsets(fixed)).toEqual([mdatStart + mdat.length + 8 + moov.length]);
  });

  it("returns the very same bytes when it can't or needn't move anything", () => {
    const moov = moovWith(offsets("stco", [mdatStart + 8]));
    const cases: [string, Uint8Array][] = [
      ["index already first", join(ftyp, moov, mdat)],
      ["fragmented", join(ftyp, mdat, box("moof", [0, 0, 0, 0]), moov)],
      ["no ftyp first", join(mdat, ftyp, moov)],
      ["truncated", join(ftyp, mdat, moov).subarray(0, ftyp.length + mdat.length + moov.length - 3)],
      ["64-bit index header", join(ftyp, mdat, join(Uint8Array.from([0, 0, 0, 1, 0x6d, 0x6f, 0x6f, 0x76, 0, 0, 0, 0, 0, 0, 0, 16 + 8]), box("free")))],
      ["offset table cut short", join(ftyp, mdat, moovWith(box("stco", [0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1])))],
      ["no media data", join(ftyp, moov)],
    ];
    for (const [, file] of cases) expect(moveMoovFirst(file)).toBe(file);
  });

  it("gives an index whose header said 0 its real size when it moves", () => {
    const table = offsets("stco", [mdatStart + 8]);
    const moov = moovWith(table, 0);
    const fixed = moveMoovFirst(join(ftyp, mdat, moov));
    expect(topTypes(fixed)).toEqual(["ftyp", "moov", "mdat"]);
    expect(new DataView(fixed.buffer).getUint32(mdatStart)).toBe(moov.length);
    expect(readOffsets(fixed)).toEqual([mdatStart + 8 + moov.length]);
  });
});

describe("raiseChunkOffsets", () => {
  const edge = 2 ** 32 - 100;
  it.each([
    ["stco", [10, edge], 200, false, [10, edge]],
    ["co64", [10, edge], 200, true, [210, edge + 200]],
    ["stco", [10, 5000], 200, true, [210, 5200]],
  ] as const)("%s %j raised by %i", (type, values, shift, ok, after) => {
    const index = moovWith(offsets(type, [...values]));
    expect(raiseChunkOffsets(index, 8, 2 ** 33, shift)).toBe(ok);
    if (ok) expect(readOffsets(index)).toEqual(after);
  });
  it("only raises offsets from the media data up to the index", () => {
    const index = moovWith(offsets("stco", [4, 16, 99, 100]));
    expect(raiseChunkOffsets(index, 16, 100, 50)).toBe(true);
    expect(readOffsets(index)).toEqual([4, 66, 149, 100]);
  });
});

describe("deviceErrorText with no name", () => {
  it("uses the microphone's fallback", () => {
    expect(deviceErrorText(null, "microphone", false)).toBe("Couldn't start the microphone.");
  });
});
