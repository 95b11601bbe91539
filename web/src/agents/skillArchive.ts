/*
 * Reading a skill from a chosen folder or .zip file into the upload body. The .zip reader is our
 * own: it checks every offset and length against the file, refuses paths that leave the skill's
 * folder, and stops inflating once a skill's limit is passed, so a crafted archive can't run it out
 * of memory. Entries inflate with the engine's "deflate-raw" stream where it has one, else as a gzip
 * member built from the central directory's CRC-32 and size (which also checks the CRC).
 */

const SKILL_MAX_FILES = 200;
export const SKILL_MAX_BYTES = 5242880;

export interface SkillFile {
  path: string;
  bytes: Uint8Array;
}

export interface SkillUpload {
  files: { path: string; base64: string }[];
}

class SkillReadError extends Error {}

const fail = (message: string): never => {
  throw new SkillReadError(message);
};

const DAMAGED = "That .zip file is damaged.";
const TOO_BIG = "A skill can be at most 5 MB.";
const JUNK = new Set([".DS_Store", "__MACOSX", ".git", "Thumbs.db"]);

function isJunkPath(path: string): boolean {
  return path.split("/").some((part) => JUNK.has(part));
}

/** Absolute, with a drive letter, or going up: it would leave the skill's folder. */
function leavesFolder(path: string): boolean {
  return path.startsWith("/") || /^[A-Za-z]:/.test(path) || path.split("/").includes("..");
}

export type InflateMode = "deflate-raw" | "gzip";

// Small, because deflate packs long runs a thousandfold: one piece never inflates past a skill's limit at once.
const PIECE = 1024;

let rawSupport: boolean | null = null;
/** Whether this engine's DecompressionStream takes "deflate-raw" (Chromium 102 doesn't). */
export function hasDeflateRaw(): boolean {
  if (rawSupport === null) {
    try {
      new DecompressionStream("deflate-raw" as CompressionFormat);
      rawSupport = true;
    } catch {
      rawSupport = false;
    }
  }
  return rawSupport;
}

/** A gzip member around raw deflate data, trailed by the entry's CRC-32 and size. */
function gzipMember(data: Uint8Array, crc: number, size: number): Uint8Array {
  const out = new Uint8Array(10 + data.length + 8);
  out.set([0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff]);
  out.set(data, 10);
  const view = new DataView(out.buffer);
  view.setUint32(10 + data.length, crc >>> 0, true);
  view.setUint32(14 + data.length, size >>> 0, true);
  return out;
}

/** Inflates one entry, failing once the output would pass `budget` bytes. */
async function inflate(data: Uint8Array, crc: number, size: number, budget: number, mode: InflateMode): Promise<Uint8Array> {
  const input = mode === "deflate-raw" ? data : gzipMember(data, crc, size);
  // Fed in pieces as it is read, so the output is counted as it grows rather than after the end.
  let offset = 0;
  const source = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (offset >= input.length) {
        controller.close();
        return;
      }
      controller.enqueue(input.subarray(offset, offset + PIECE));
      offset += PIECE;
    },
  });
  const stream = source.pipeThrough(new DecompressionStream(mode as CompressionFormat) as unknown as ReadableWritablePair<Uint8Array, Uint8Array>);
  const reader = stream.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > budget) {
        void reader.cancel().catch(() => undefined);
        fail(TOO_BIG);
      }
      chunks.push(value);
    }
  } catch (error) {
    if (error instanceof SkillReadError) throw error;
    fail(DAMAGED);
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

/** The files of a .zip file's bytes, junk and folders left out. */
export async function readZipEntries(bytes: Uint8Array, mode: InflateMode = hasDeflateRaw() ? "deflate-raw" : "gzip"): Promise<SkillFile[]> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const length = bytes.length;
  const u16 = (at: number) => (at + 2 <= length ? view.getUint16(at, true) : fail(DAMAGED));
  const u32 = (at: number) => (at + 4 <= length ? view.getUint32(at, true) : fail(DAMAGED));

  let end = -1;
  for (let at = length - 22; at >= Math.max(0, length - 22 - 65535); at--) {
    if (view.getUint32(at, true) === 0x06054b50) {
      end = at;
      break;
    }
  }
  if (end < 0) fail("That isn't a .zip file.");
  const count = u16(end + 10);
  let at = u32(end + 16);
  const decoder = new TextDecoder();
  const files: SkillFile[] = [];
  let total = 0;

  for (let i = 0; i < count; i++) {
    if (u32(at) !== 0x02014b50) fail(DAMAGED);
    const flags = u16(at + 8);
    const method = u16(at + 10);
    const crc = u32(at + 16);
    const packed = u32(at + 20);
    const size = u32(at + 24);
    const nameLength = u16(at + 28);
    const extraLength = u16(at + 30);
    const commentLength = u16(at + 32);
    const local = u32(at + 42);
    if (at + 46 + nameLength > length) fail(DAMAGED);
    const path = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength)).replace(/\\/g, "/");
    at += 46 + nameLength + extraLength + commentLength;

    if (path.endsWith("/") || isJunkPath(path)) continue;
    if (leavesFolder(path)) fail(`${path} points outside the skill's folder.`);
    if (flags & 1) fail("That .zip file has a password. Zip the folder without one.");
    if (method !== 0 && method !== 8) fail(`${path} is compressed in a way Quorvane can't read. Zip the folder with your computer's own Compress.`);
    // Refused before inflating: what it says it holds is already too much.
    if (size > SKILL_MAX_BYTES - total) fail(TOO_BIG);

    if (u32(local) !== 0x04034b50) fail(DAMAGED);
    const start = local + 30 + u16(local + 26) + u16(local + 28);
    if (start + packed > length) fail(DAMAGED);
    const data = bytes.subarray(start, start + packed);
    let content: Uint8Array;
    if (method === 0) {
      if (packed !== size) fail(DAMAGED);
      content = data.slice();
    } else {
      content = await inflate(data, crc, size, SKILL_MAX_BYTES - total, mode);
    }
    total += content.length;
    files.push({ path, bytes: content });
  }
  return files;
}

const BASE64 = new TextEncoder().encode("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
const PAD = 61; // "="

/** Base64 by our own table, a block at a time: some engines' btoa is slow on megabytes. */
export function bytesToBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  const block = 32766; // a multiple of 3, so the blocks' texts join without padding between them
  for (let start = 0; start < bytes.length; start += block) {
    const end = Math.min(bytes.length, start + block);
    const codes = new Uint8Array(Math.ceil((end - start) / 3) * 4);
    let o = 0;
    for (let i = start; i < end; i += 3) {
      const a = bytes[i]!;
      const b = i + 1 < end ? bytes[i + 1]! : 0;
      const c = i + 2 < end ? bytes[i + 2]! : 0;
      codes[o++] = BASE64[a >> 2]!;
      codes[o++] = BASE64[((a & 3) << 4) | (b >> 4)]!;
      codes[o++] = i + 1 < end ? BASE64[((b & 15) << 2) | (c >> 6)]! : PAD;
      codes[o++] = i + 2 < end ? BASE64[c & 63]! : PAD;
    }
    parts.push(String.fromCharCode.apply(null, codes as unknown as number[]));
  }
  return parts.join("");
}

/** The upload body of a skill's files, within its limits. */
export function packSkillFiles(files: readonly SkillFile[]): SkillUpload {
  const kept = files.filter((f) => !isJunkPath(f.path));
  if (kept.length === 0) fail("That folder is empty.");
  if (kept.length > SKILL_MAX_FILES) fail(`A skill can have at most ${SKILL_MAX_FILES} files.`);
  const size = kept.reduce((sum, f) => sum + f.bytes.length, 0);
  if (size > SKILL_MAX_BYTES) fail(TOO_BIG);
  return { files: kept.map((f) => ({ path: f.path, base64: bytesToBase64(f.bytes) })) };
}

export async function readSkillZip(file: Blob, mode?: InflateMode): Promise<SkillUpload> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  return packSkillFiles(await readZipEntries(bytes, mode));
}

/** The files of a folder chosen with the folder input, by their path inside it. */
export async function readSkillFolder(files: readonly File[]): Promise<SkillUpload> {
  const read: SkillFile[] = [];
  let total = 0;
  for (const file of files) {
    const relative = (file as File & { webkitRelativePath?: string }).webkitRelativePath || file.name;
    const path = relative.replace(/\\/g, "/");
    if (isJunkPath(path)) continue;
    if (leavesFolder(path)) fail(`${path} points outside the skill's folder.`);
    total += file.size;
    if (total > SKILL_MAX_BYTES) fail(TOO_BIG);
    read.push({ path, bytes: new Uint8Array(await file.arrayBuffer()) });
  }
  return packSkillFiles(read);
}
