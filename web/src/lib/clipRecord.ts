/** The clip record a recorded voice or video message carries until it is sent, and clip names. */

interface ClipMeta {
  kind: "audio_clip" | "video_clip";
  durationMs: number;
  /** 64 integers from 4 to 100. */
  waveform: number[];
  transcript: string | null;
}

export interface ClipRecord {
  meta: ClipMeta;
  /** The video's poster picture, when it has one. */
  poster: Blob | null;
}

const records = new WeakMap<Blob, ClipRecord>();

/** Marks a recorded file as a clip, and answers the file. */
export function attachClip<F extends Blob>(file: F, record: ClipRecord): F {
  records.set(file, record);
  return file;
}

/** The clip record of a recorded clip file, or undefined for an ordinary file. */
export function clipOf(file: Blob): ClipRecord | undefined {
  return records.get(file);
}

const two = (n: number) => String(n).padStart(2, "0");

/** A clip's length: "m:ss", or "h:mm:ss" from an hour on. */
export function formatClipTime(ms: number): string {
  const total = Math.max(0, Math.round((Number.isFinite(ms) ? ms : 0) / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

/** "🎬 Video message 0:42" or "🎙 Voice message 1:05"; null for an item without clip details. */
export function clipSummary(item: { clip?: { kind?: string; durationMs?: number } | null }): string | null {
  const clip = item.clip;
  if (!clip || typeof clip !== "object") return null;
  const label = clip.kind === "video_clip" ? "🎬 Video message" : "🎙 Voice message";
  return `${label} ${formatClipTime(clip.durationMs ?? 0)}`;
}

/** "Voice message 2026-03-05 14.07.m4a": the kind, the local time, and an extension for the type. */
export function clipFileName(kind: "audio" | "video", type: string, date: Date = new Date()): string {
  const base = type.split(";")[0]!.trim().toLowerCase();
  const ext = base === "audio/mp4" ? "m4a" : base.endsWith("/mp4") ? "mp4" : base.endsWith("/ogg") ? "ogg" : "webm";
  const day = `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
  const time = `${two(date.getHours())}.${two(date.getMinutes())}`;
  return `${kind === "video" ? "Video message" : "Voice message"} ${day} ${time}.${ext}`;
}
