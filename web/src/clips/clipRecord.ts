/** The clip record a recorded voice or video message carries until it is sent. */

export interface ClipMeta {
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

/** Marks a recorded file as a clip. */
export function attachClip(file: Blob, record: ClipRecord): void {
  records.set(file, record);
}

/** The clip record of a recorded clip file, or undefined for an ordinary file. */
export function clipOf(file: Blob): ClipRecord | undefined {
  return records.get(file);
}
