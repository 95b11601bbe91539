/**
 * Moves a recorded MP4 file's index ("moov") in front of its media data ("mdat"), so a player can
 * start before the whole file has arrived. Never throws: anything it can't read safely comes back
 * unchanged, as the very same bytes.
 */

interface Box {
  type: string;
  start: number;
  size: number;
  body: number;
  /** The header said 0: the box ran to the end of its container. */
  open: boolean;
}

const CONTAINERS = new Set(["moov", "trak", "mdia", "minf", "stbl"]);
const U32 = 4_294_967_296;

function typeAt(bytes: Uint8Array, p: number): string {
  return String.fromCharCode(bytes[p]!, bytes[p + 1]!, bytes[p + 2]!, bytes[p + 3]!);
}

function parseBoxes(bytes: Uint8Array, view: DataView, start: number, end: number): Box[] | null {
  const boxes: Box[] = [];
  let p = start;
  while (p < end) {
    if (end - p < 8) return null;
    let size = view.getUint32(p);
    const type = typeAt(bytes, p + 4);
    let body = p + 8;
    let open = false;
    if (size === 1) {
      if (end - p < 16) return null;
      size = view.getUint32(p + 8) * U32 + view.getUint32(p + 12);
      body = p + 16;
    } else if (size === 0) {
      size = end - p;
      open = true;
    }
    if (size < body - p || p + size > end) return null;
    boxes.push({ type, start: p, size, body, open });
    p += size;
  }
  return boxes;
}

/** Raises the chunk offsets inside the copied index; false when one can't be written. */
function patchOffsets(copy: Uint8Array, view: DataView, start: number, end: number, from: number, below: number, shift: number): boolean {
  const boxes = parseBoxes(copy, view, start, end);
  if (!boxes) return false;
  for (const box of boxes) {
    const boxEnd = box.start + box.size;
    if (CONTAINERS.has(box.type)) {
      if (!patchOffsets(copy, view, box.body, boxEnd, from, below, shift)) return false;
    } else if (box.type === "stco" || box.type === "co64") {
      const wide = box.type === "co64";
      if (boxEnd - box.body < 8) return false;
      const count = view.getUint32(box.body + 4);
      const width = wide ? 8 : 4;
      if (box.body + 8 + count * width > boxEnd) return false;
      for (let i = 0; i < count; i++) {
        const at = box.body + 8 + i * width;
        const offset = wide ? view.getUint32(at) * U32 + view.getUint32(at + 4) : view.getUint32(at);
        if (offset < from || offset >= below) continue;
        const raised = offset + shift;
        if (wide) {
          view.setUint32(at, Math.floor(raised / U32));
          view.setUint32(at + 4, raised % U32);
        } else {
          if (raised >= U32) return false;
          view.setUint32(at, raised);
        }
      }
    }
  }
  return true;
}

/**
 * Raises, inside one index box (header included), every chunk offset in [from, below) by `shift`.
 * False when a table is malformed or a 32-bit offset would overflow; the bytes may then be half
 * patched, so callers work on a copy.
 */
export function raiseChunkOffsets(index: Uint8Array, from: number, below: number, shift: number): boolean {
  const view = new DataView(index.buffer, index.byteOffset, index.byteLength);
  return patchOffsets(index, view, 8, index.length, from, below, shift);
}

export function moveMoovFirst(bytes: Uint8Array): Uint8Array {
  try {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const top = parseBoxes(bytes, view, 0, bytes.length);
    if (!top || top.length === 0 || top[0]!.type !== "ftyp" || top.some((b) => b.type === "moof")) return bytes;
    const moov = top.find((b) => b.type === "moov");
    const mdat = top.find((b) => b.type === "mdat");
    if (!moov || !mdat || moov.start < mdat.start) return bytes;
    if (moov.body - moov.start !== 8) return bytes;
    // A size of 0 only held while the index was last; in front of the media data it needs its real size.
    if (moov.open && moov.size >= U32) return bytes;

    const copy = bytes.slice(moov.start, moov.start + moov.size);
    const copyView = new DataView(copy.buffer);
    if (moov.open) copyView.setUint32(0, moov.size);
    if (!raiseChunkOffsets(copy, mdat.start, moov.start, moov.size)) return bytes;

    const out = new Uint8Array(bytes.length);
    out.set(bytes.subarray(0, mdat.start), 0);
    out.set(copy, mdat.start);
    out.set(bytes.subarray(mdat.start, moov.start), mdat.start + moov.size);
    out.set(bytes.subarray(moov.start + moov.size), moov.start + moov.size);
    return out;
  } catch {
    return bytes;
  }
}
