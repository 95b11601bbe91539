import { clipOf } from "../lib/clipRecord";
import { formatBytes } from "../lib/format";

/*
 * How files come into a message: the limits and their wording, reading files
 * before they are sent, files on the server handed to a conversation's
 * composer by other views, and the stages of an upload.
 */

export const MAX_FILES_PER_MESSAGE = 10;

const SENDING_PAUSED_TEXT = "Sending is paused, so files can't be attached right now.";
const FILE_STORAGE_OFF_TEXT = "File storage isn't set up. Ask a workspace owner.";
const CLIP_ALONE_TEXT = "A clip goes out on its own. Send it or discard it first.";
export const TOO_MANY_FILES_TEXT = `Up to ${MAX_FILES_PER_MESSAGE} files per message.`;

/** A file on the server, as pickers and the share queue hand it over. */
export interface SharedFile {
  id: string;
  name: string;
  contentType?: string;
  size?: number;
  [field: string]: unknown;
}

/** Why files can't be attached now: storage exists but this composer can't send files, or there is none. */
export function attachRefusal(serverHasStorage: boolean): string {
  return serverHasStorage ? SENDING_PAUSED_TEXT : FILE_STORAGE_OFF_TEXT;
}

function overLimitText(names: readonly string[], maxBytes: number): string {
  return `${names.join(", ")} ${names.length === 1 ? "is" : "are"} over the ${formatBytes(maxBytes)} limit.`;
}

export function unreadableFilesMessage(names: readonly string[]): string {
  return `Couldn't read ${names.join(", ")}. If it came from the screenshot thumbnail, wait a moment or save it to a folder first, then attach it from there.`;
}

export interface AttachedNow {
  uploads: readonly File[];
  shared: readonly SharedFile[];
}

export interface UploadChoice {
  /** The files to read and attach, in order. */
  take: File[];
  /** Messages of the refusals, in order. */
  messages: string[];
}

/** Which of the offered uploads fit under the size limit and the per-message count. */
export function chooseUploads(attached: AttachedNow, offered: readonly File[], maxFileBytes: number): UploadChoice {
  if (offered.length === 0) return { take: [], messages: [] };
  if (attached.uploads.some((file) => clipOf(file))) return { take: [], messages: [CLIP_ALONE_TEXT] };
  const messages: string[] = [];
  let acceptable = [...offered];
  if (maxFileBytes > 0) {
    const over = acceptable.filter((file) => file.size > maxFileBytes);
    if (over.length > 0) {
      messages.push(overLimitText(over.map((file) => file.name), maxFileBytes));
      acceptable = acceptable.filter((file) => file.size <= maxFileBytes);
    }
  }
  const room = Math.max(0, MAX_FILES_PER_MESSAGE - attached.uploads.length - attached.shared.length);
  if (acceptable.length > room) {
    messages.push(TOO_MANY_FILES_TEXT);
    acceptable = acceptable.slice(0, room);
  }
  return { take: acceptable, messages };
}

/** Which shared files can join the message: none beside a clip, new ones only, up to the per-message count. */
export function chooseShared(
  attached: AttachedNow,
  offered: readonly SharedFile[],
): { shared: SharedFile[]; message: string | null } {
  if (attached.uploads.some((file) => clipOf(file))) return { shared: [...attached.shared], message: CLIP_ALONE_TEXT };
  const room = Math.max(0, MAX_FILES_PER_MESSAGE - attached.uploads.length - attached.shared.length);
  const known = new Set(attached.shared.map((file) => file.id));
  const fresh = offered.filter((file) => {
    if (known.has(file.id)) return false;
    known.add(file.id);
    return true;
  });
  return { shared: [...attached.shared, ...fresh.slice(0, room)], message: null };
}

/**
 * Reads each file wholly into memory (a clip stays as it is), so a file that
 * goes away or changes before sending (a screenshot thumbnail) fails now, with
 * a message, rather than when the message is sent.
 */
export async function readFilesIntoMemory(
  files: readonly File[],
  isClip: (file: File) => boolean = (file) => Boolean(clipOf(file)),
): Promise<{ ok: File[]; failed: string[] }> {
  const ok: File[] = [];
  const failed: string[] = [];
  for (const file of files) {
    if (isClip(file)) {
      ok.push(file);
      continue;
    }
    try {
      const bytes = await file.arrayBuffer();
      if (bytes.byteLength === 0 && file.size !== 0) throw new Error("empty read");
      ok.push(new File([bytes], file.name, { type: file.type, lastModified: file.lastModified }));
    } catch {
      failed.push(file.name || "a file");
    }
  }
  return { ok, failed };
}

// ---------------------------------------------------------------------------------------
// Files queued for a conversation's composer

const SHARE_FILES_EVENT = "quorvane:share-files";
export const FILES_DROPPED_EVENT = "quorvane:files-dropped";

/** The detail of "quorvane:files-dropped", dispatched by the window's drop handler. */
export interface FilesDroppedDetail {
  files: File[];
  target: EventTarget | null;
  taken: boolean;
}

const shareQueue = new Map<string, SharedFile[]>();

/** Queues server files for a conversation's composer and tells the composers. */
export function shareFilesToComposer(conversationId: string, records: readonly SharedFile[]): void {
  shareQueue.set(conversationId, [...(shareQueue.get(conversationId) ?? []), ...records]);
  window.dispatchEvent(new CustomEvent(SHARE_FILES_EVENT, { detail: conversationId }));
}

/** Takes (and removes) what is queued for a conversation. */
export function takeSharedFiles(conversationId: string): SharedFile[] {
  const records = shareQueue.get(conversationId) ?? [];
  shareQueue.delete(conversationId);
  return records;
}

export function onShareFiles(listener: (conversationId: string) => void): () => void {
  const handler = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (typeof detail === "string") listener(detail);
  };
  window.addEventListener(SHARE_FILES_EVENT, handler);
  return () => window.removeEventListener(SHARE_FILES_EVENT, handler);
}

export { uploadStages, uploadStageText } from "../files/uploads";
