/** What a clip is recorded as: the container type and the size plan that fits the upload limit. */

const CLIP_MIME_TYPES = {
  audio: ["audio/mp4;codecs=mp4a.40.2", "audio/mp4", "audio/webm;codecs=opus", "audio/webm", "audio/ogg;codecs=opus"],
  video: [
    "video/mp4;codecs=avc1.42E01E,mp4a.40.2",
    "video/mp4;codecs=avc1,mp4a",
    "video/mp4",
    "video/webm;codecs=vp9,opus",
    "video/webm;codecs=vp8,opus",
    "video/webm",
  ],
} as const;

export type ClipKind = "audio" | "video";

/** The first type the recorder supports, or null. */
export function pickClipMime(kind: ClipKind, isSupported: (type: string) => boolean): string | null {
  for (const type of CLIP_MIME_TYPES[kind]) {
    try {
      if (isSupported(type)) return type;
    } catch {
      // A type the engine can't even ask about isn't supported.
    }
  }
  return null;
}

/** The type a file is stored as: the part before ";", lower-cased. */
export const baseType = (type: string) => type.split(";")[0]!.trim().toLowerCase();

export interface ClipPlan {
  maxMs: number;
  audioBitsPerSecond: number;
  videoBitsPerSecond?: number;
  width?: number;
  height?: number;
}

const MAX_CLIP_MS = 300_000;
const FALLBACK_UPLOAD_BYTES = 52_428_800;
const AUDIO_BPS = 96_000;
const MIN_VIDEO_MS = 180_000;
const LADDER = [
  { width: 1280, height: 720, bps: 2_500_000 },
  { width: 854, height: 480, bps: 1_200_000 },
  { width: 640, height: 360, bps: 650_000 },
] as const;

/** Milliseconds that fit in 85 % of `bytes` at `bps` (integer arithmetic, so no rounding drift). */
function budget(bytes: number, bps: number): number {
  return Math.floor((bytes * 85 * 8 * 1000) / (100 * bps));
}

/** The longest recording and its bit rates that fit the server's upload limit. */
export function clipPlan(kind: ClipKind, maxUploadBytes: number): ClipPlan {
  const limit = maxUploadBytes > 0 ? maxUploadBytes : FALLBACK_UPLOAD_BYTES;
  if (kind === "audio") return { maxMs: Math.min(MAX_CLIP_MS, budget(limit, AUDIO_BPS)), audioBitsPerSecond: AUDIO_BPS };
  const rung = LADDER.find((r) => budget(limit, r.bps + AUDIO_BPS) >= MIN_VIDEO_MS) ?? LADDER[LADDER.length - 1]!;
  return {
    maxMs: Math.min(MAX_CLIP_MS, budget(limit, rung.bps + AUDIO_BPS)),
    audioBitsPerSecond: AUDIO_BPS,
    videoBitsPerSecond: rung.bps,
    width: rung.width,
    height: rung.height,
  };
}

export type ClipDevice = "screen" | "camera" | "microphone";

/** The sentence for a device the recorder couldn't open. */
export function deviceErrorText(error: unknown, device: ClipDevice, mac: boolean): string {
  const name = (error as { name?: string } | null)?.name ?? "";
  if (name === "NotAllowedError" || name === "SecurityError") {
    if (device === "screen") {
      return mac
        ? "Quorvane can't record the screen. Allow it in System Settings › Privacy & Security › Screen & System Audio Recording, then try again."
        : "Screen recording was blocked or cancelled.";
    }
    return mac
      ? `Quorvane can't use the ${device}. Allow it in System Settings › Privacy & Security › ${device === "camera" ? "Camera" : "Microphone"}, then try again.`
      : `Quorvane can't use the ${device}. Allow it in your system's privacy settings, then try again.`;
  }
  if (name === "NotFoundError" || name === "OverconstrainedError") return `No ${device} was found.`;
  if (name === "NotReadableError") return `The ${device} is in use by another app.`;
  const message = (error as { message?: string } | null)?.message;
  return message || `Couldn't start the ${device}.`;
}
