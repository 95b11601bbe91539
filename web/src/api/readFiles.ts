import { isRecord, numberOrAbsent, pictureAddress, textOrAbsent, withoutDirectionControls } from "../lib/outside";
import type { Attachment } from "./types";

/*
 * Files as the server sends them, in messages and in the files lists: read through their type once,
 * where they enter, so views never meet a name that isn't text or an address that isn't one.
 */

type Clip = NonNullable<Attachment["clip"]>;

function readClip(value: unknown): Clip | undefined {
  if (!isRecord(value) || (value.kind !== "audio_clip" && value.kind !== "video_clip")) return undefined;
  const transcript = textOrAbsent(value.transcript);
  const clip: Clip = {
    kind: value.kind,
    durationMs: numberOrAbsent(value.durationMs) ?? 0,
    posterUrl: pictureAddress(value.posterUrl) ?? null,
    transcript: transcript ?? null,
  };
  if (Array.isArray(value.waveform)) clip.waveform = value.waveform.filter((n): n is number => typeof n === "number" && Number.isFinite(n));
  // What the clip player reads of the transcript besides its text.
  for (const field of ["transcriptStatus", "transcriptEngine", "transcriptBy"] as const) {
    const text = textOrAbsent(value[field]);
    if (text !== undefined) clip[field] = text;
  }
  return clip;
}

/**
 * A file attached to a message, or null when it has no id, name or address to open it by. Its name
 * is shown without direction controls, which could make "invoice\u202Efdp.exe" read as "invoiceexe.pdf".
 */
export function readAttachment(value: unknown): Attachment | null {
  if (!isRecord(value)) return null;
  const id = textOrAbsent(value.id);
  const name = textOrAbsent(value.name);
  const url = pictureAddress(value.url);
  if (!id || name === undefined || !url) return null;
  const file: Attachment = {
    id,
    name: withoutDirectionControls(name),
    contentType: textOrAbsent(value.contentType) ?? "",
    size: numberOrAbsent(value.size) ?? 0,
    url,
  };
  const version = numberOrAbsent(value.version);
  if (version !== undefined) file.version = version;
  const comments = numberOrAbsent(value.comments);
  if (comments !== undefined) file.comments = comments;
  const clip = readClip(value.clip);
  if (clip) file.clip = clip;
  return file;
}
