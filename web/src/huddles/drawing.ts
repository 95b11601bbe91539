/*
 * Shared boards: the whiteboard and one board over each shared screen. Every window keeps its own
 * copy and exchanges small messages on the huddle's data topic; these rules make the copies agree.
 */

const DRAW_TOPIC = "huddle.draw";
const STROKE_KINDS = ["pen", "line", "arrow", "rect", "ellipse", "text"] as const;
export type StrokeKind = (typeof STROKE_KINDS)[number];
export const DRAW_COLORS = [
  { hex: "#1C1B19", name: "Black" },
  { hex: "#E5484D", name: "Red" },
  { hex: "#F76B15", name: "Orange" },
  { hex: "#FFC53D", name: "Yellow" },
  { hex: "#30A46C", name: "Green" },
  { hex: "#0090FF", name: "Blue" },
  { hex: "#8E4EC6", name: "Purple" },
  { hex: "#FFFFFF", name: "White" },
] as const;
export const DRAW_WIDTHS = [
  { size: 24, name: "Thin", text: 220 },
  { size: 48, name: "Medium", text: 320 },
  { size: 110, name: "Thick", text: 460 },
] as const;

const MAX_STROKES = 3000;
const MAX_PEN_NUMBERS = 80_000;
const SEG_NUMBERS = 2400;
const MAX_ERASE = 500;
const MAX_UNDO = 200;
const FLUSH_MS = 45;
const FADE_AFTER_MS = 3000;
const FADE_FOR_MS = 700;
/** An unfinished mark with no segment for this long stops keeping its surface repainting. */
const STALE_MARK_MS = 10_000;

const ID = /^[A-Za-z0-9_-]{1,64}$/;
const WB = "wb";

export type Placement = { m: [number, number, number, number] } | { p: number[] };

export interface Stroke {
  id: string;
  by: string;
  kind: StrokeKind;
  color: number;
  size: number;
  points: number[];
  base?: number[];
  m?: [number, number, number, number];
  rev?: number;
  text?: string;
  done: boolean;
  endedAt: number | null;
  /** When its last segment arrived (or was drawn here). */
  touchedAt?: number;
}

export type DrawMessage =
  | { t: "seg"; b: string; id: string; k?: number; c: number; w: number; at: number; p: number[]; s?: string; end?: true }
  | { t: "move"; b: "wb"; id: string; v: number; m?: [number, number, number, number]; p?: number[] }
  | { t: "erase"; b: string; ids: string[] }
  | { t: "clear"; b: string }
  | { t: "board"; open: boolean }
  | { t: "sync?" };

function isBoardName(b: unknown): b is string {
  return b === WB || (typeof b === "string" && b.startsWith("screen:") && ID.test(b.slice(7)));
}

const isId = (id: unknown): id is string => typeof id === "string" && ID.test(id);
const isInt = (n: unknown, lo: number, hi: number): n is number => Number.isInteger(n) && (n as number) >= lo && (n as number) <= hi;
const isCoord = (n: unknown): n is number => isInt(n, 0, 10000);

// eslint-disable-next-line no-control-regex -- control and direction characters are what a drawn label loses
const STRIP = /[\u0000-\u0009\u000B-\u001F\u007F-\u009F\u200B-\u200F\u202A-\u202E\u2066-\u2069]/g;

/** Text fit for a board: no control or direction characters, 20 lines and 500 characters at most. */
export function cleanDrawText(text: unknown): string | null {
  if (typeof text !== "string") return null;
  const lines = text.replace(/\r\n?/g, "\n").replace(STRIP, "").split("\n").slice(0, 20);
  const cleaned = lines.join("\n").slice(0, 500).replace(/\s+$/, "");
  return cleaned.trim() ? cleaned : null;
}

/** A clean copy of a valid message, or null. */
export function parseDrawMessage(raw: unknown): DrawMessage | null {
  if (!raw || typeof raw !== "object") return null;
  const m = raw as Record<string, unknown>;
  switch (m.t) {
    case "seg": {
      if (!isBoardName(m.b) || !isId(m.id)) return null;
      if (m.k !== undefined && !isInt(m.k, 0, 5)) return null;
      const k = (m.k as number | undefined) ?? 0;
      if (!isInt(m.c, 0, 7) || ![24, 48, 110].includes(m.w as number)) return null;
      if (!Number.isInteger(m.at) || (m.at as number) < 0 || (m.at as number) % 2 !== 0 || (m.at as number) >= MAX_PEN_NUMBERS) return null;
      const at = m.at as number;
      if (!Array.isArray(m.p) || m.p.length % 2 !== 0 || m.p.length > SEG_NUMBERS || !m.p.every(isCoord)) return null;
      const p = [...(m.p as number[])];
      if (k >= 1 && k <= 4 && at + p.length > 4) return null;
      // A piece that would take a pen stroke past its limit is dropped whole.
      if (k === 0 && at + p.length > MAX_PEN_NUMBERS) return null;
      let s: string | undefined;
      if (k === 5) {
        const clean = cleanDrawText(m.s);
        if (!clean || at !== 0 || p.length !== 2) return null;
        s = clean;
      }
      return { t: "seg", b: m.b, id: m.id, ...(k ? { k } : {}), c: m.c, w: m.w as number, at, p, ...(s !== undefined ? { s } : {}), ...(m.end === true ? { end: true as const } : {}) };
    }
    case "move": {
      if (m.b !== WB || !isId(m.id) || !isInt(m.v, 1, 1_000_000_000)) return null;
      if ((m.m === undefined) === (m.p === undefined)) return null;
      if (m.m !== undefined) {
        const t = m.m;
        if (!Array.isArray(t) || t.length !== 4) return null;
        const [sx, sy, tx, ty] = t as unknown[];
        const scale = (n: unknown) => typeof n === "number" && n >= 0.02 && n <= 50;
        const shift = (n: unknown) => typeof n === "number" && Number.isFinite(n) && Math.abs(n) <= 1_000_000;
        if (!scale(sx) || !scale(sy) || !shift(tx) || !shift(ty)) return null;
        return { t: "move", b: WB, id: m.id, v: m.v, m: [sx as number, sy as number, tx as number, ty as number] };
      }
      if (!Array.isArray(m.p) || (m.p.length !== 2 && m.p.length !== 4) || !m.p.every(isCoord)) return null;
      return { t: "move", b: WB, id: m.id, v: m.v, p: [...(m.p as number[])] };
    }
    case "erase":
      if (!isBoardName(m.b) || !Array.isArray(m.ids) || m.ids.length > MAX_ERASE || !m.ids.every(isId)) return null;
      return { t: "erase", b: m.b, ids: [...(m.ids as string[])] };
    case "clear":
      return isBoardName(m.b) ? { t: "clear", b: m.b } : null;
    case "board":
      return typeof m.open === "boolean" ? { t: "board", open: m.open } : null;
    case "sync?":
      return { t: "sync?" };
    default:
      return null;
  }
}

let counter = 0;
function newStrokeId(now = Date.now()): string {
  counter += 1;
  let tail = "";
  for (let i = 0; i < 4; i++) tail += Math.floor(Math.random() * 36).toString(36);
  return `${now.toString(36)}${counter.toString(36)}${tail}`;
}

export function strokeOpacity(board: string, stroke: Pick<Stroke, "done" | "endedAt">, now: number): number {
  if (board === WB || !stroke.done || stroke.endedAt === null) return 1;
  const age = now - stroke.endedAt;
  if (age <= FADE_AFTER_MS) return 1;
  return Math.max(0, 1 - (age - FADE_AFTER_MS) / FADE_FOR_MS);
}

/** 1 (Red) .. 6 (Purple) for a member, the same everywhere. */
export function memberColor(id: string): number {
  let h = 5381;
  for (let i = 0; i < id.length; i++) h = (Math.imul(h, 33) + id.charCodeAt(i)) | 0;
  return 1 + (Math.abs(h) % 6);
}

const clampCoord = (n: number) => Math.min(10000, Math.max(0, Math.round(n)));

export function placementOf(stroke: Stroke): Placement {
  return stroke.kind === "pen" ? { m: stroke.m ?? [1, 1, 0, 0] } : { p: [...stroke.points] };
}

function fits(stroke: Stroke, placement: Placement): boolean {
  if ("m" in placement) return stroke.kind === "pen";
  if (stroke.kind === "pen") return false;
  return placement.p.length === (stroke.kind === "text" ? 2 : 4);
}

function apply(stroke: Stroke, placement: Placement): void {
  if ("m" in placement) {
    stroke.base ??= [...stroke.points];
    stroke.m = [...placement.m] as [number, number, number, number];
    const [sx, sy, tx, ty] = stroke.m;
    stroke.points = stroke.base.map((n, i) => clampCoord(i % 2 === 0 ? n * sx + tx : n * sy + ty));
  } else stroke.points = placement.p.map(clampCoord);
}

const kindIndex = (kind: StrokeKind) => STROKE_KINDS.indexOf(kind);
const copy = (s: Stroke): Stroke => ({ ...s, points: [...s.points], base: s.base ? [...s.base] : undefined, m: s.m ? ([...s.m] as Stroke["m"]) : undefined });

interface UndoEntry {
  board: string;
  added?: string[];
  removed?: Stroke[];
  moved?: { id: string; before: Placement };
}

/** One window's copy of every board of a huddle. */
export class DrawingBoard {
  private boards = new Map<string, Map<string, Stroke>>();
  private drawing = new Map<string, { board: string; sent: number }>();
  private moves = new Set<string>();
  private placing = new Map<string, Placement>();
  private undos: UndoEntry[] = [];
  private listeners = new Set<() => void>();
  private version = 0;
  private flushTimer: ReturnType<typeof setTimeout> | null = null;
  private syncTimer: ReturnType<typeof setTimeout> | null = null;
  open = false;
  openedBy: string | null = null;

  constructor(
    private me: string,
    private send: (message: DrawMessage) => void,
    private now: () => number = () => Date.now(),
  ) {}

  // ---- reading ----

  strokes(board: string): Stroke[] {
    return [...(this.boards.get(board)?.values() ?? [])];
  }

  hasStrokes(board: string): boolean {
    return (this.boards.get(board)?.size ?? 0) > 0;
  }

  boardNames(): string[] {
    return [...this.boards.keys()];
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getVersion = (): number => this.version;

  private changed(): void {
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  }

  private boardOf(name: string, create = false): Map<string, Stroke> | undefined {
    let found = this.boards.get(name);
    if (!found && create) this.boards.set(name, (found = new Map<string, Stroke>()));
    return found;
  }

  private find(id: string): { board: string; stroke: Stroke } | null {
    for (const [board, strokes] of this.boards) {
      const stroke = strokes.get(id);
      if (stroke) return { board, stroke };
    }
    return null;
  }

  private record(entry: UndoEntry): void {
    if (entry.board !== WB) return;
    this.undos.push(entry);
    if (this.undos.length > MAX_UNDO) this.undos.shift();
  }

  // ---- sending ----

  private schedule(): void {
    if (this.flushTimer !== null) return;
    this.flushTimer = setTimeout(() => {
      this.flushTimer = null;
      this.flush();
    }, FLUSH_MS);
  }

  private flush(): void {
    for (const [id, state] of [...this.drawing]) {
      const stroke = this.boards.get(state.board)?.get(id);
      if (!stroke) {
        this.drawing.delete(id);
        continue;
      }
      state.sent = this.sendRest(state.board, stroke, state.sent);
      if (stroke.done) this.drawing.delete(id);
    }
    this.sendMoves();
  }

  private sendMoves(): void {
    for (const id of [...this.moves]) {
      this.moves.delete(id);
      const found = this.find(id);
      if (found && found.board === WB) this.sendMove(found.stroke);
    }
  }

  private sendMove(stroke: Stroke): void {
    if (!stroke.rev) return;
    const placement = placementOf(stroke);
    this.send({ t: "move", b: WB, id: stroke.id, v: stroke.rev, ...placement });
  }

  /** Sends the numbers from `sent` on, in pieces; a finished stroke ends with an `end` piece. */
  private sendRest(board: string, stroke: Stroke, sent: number, numbers: number[] = stroke.points): number {
    const count = numbers.length;
    while (sent < count || (stroke.done && sent === count)) {
      const p = numbers.slice(sent, sent + SEG_NUMBERS);
      const reaches = sent + p.length >= count;
      const k = kindIndex(stroke.kind);
      this.send({
        t: "seg",
        b: board,
        id: stroke.id,
        ...(k ? { k } : {}),
        c: stroke.color,
        w: stroke.size,
        at: sent,
        p,
        ...(stroke.kind === "text" && stroke.text ? { s: stroke.text } : {}),
        ...(reaches && stroke.done ? { end: true as const } : {}),
      });
      sent += p.length;
      if (reaches) break;
    }
    return sent;
  }

  /**
   * A moved pen stroke goes out as its points before the move: the move message that follows
   * places it, so a receiver doesn't apply the move twice.
   */
  private sendFull(board: string, stroke: Stroke): void {
    this.sendRest(board, stroke, 0, stroke.kind === "pen" && stroke.base && stroke.rev ? stroke.base : stroke.points);
    if (board === WB) this.sendMove(stroke);
  }

  // ---- drawing here ----

  begin(board: string, color: number, size: number, x: number, y: number, kind: StrokeKind = "pen", to?: { x: number; y: number }): string | null {
    if (kind === "text") return null;
    const strokes = this.boardOf(board, true)!;
    if (strokes.size >= MAX_STROKES) return null;
    const id = newStrokeId(this.now());
    const start = [clampCoord(x), clampCoord(y)];
    const points = kind === "pen" ? start : [...start, ...(to ? [clampCoord(to.x), clampCoord(to.y)] : start)];
    strokes.set(id, { id, by: this.me, kind, color, size, points, done: false, endedAt: null, touchedAt: this.now() });
    this.drawing.set(id, { board, sent: 0 });
    this.schedule();
    this.changed();
    return id;
  }

  extend(id: string, x: number, y: number): void {
    const state = this.drawing.get(id);
    const stroke = state && this.boards.get(state.board)?.get(id);
    if (!stroke || stroke.kind !== "pen" || stroke.done || stroke.points.length >= MAX_PEN_NUMBERS) return;
    const px = clampCoord(x);
    const py = clampCoord(y);
    const n = stroke.points.length;
    if (stroke.points[n - 2] === px && stroke.points[n - 1] === py) return;
    stroke.points.push(px, py);
    stroke.touchedAt = this.now();
    this.schedule();
    this.changed();
  }

  reshape(id: string, x: number, y: number): void {
    const state = this.drawing.get(id);
    const stroke = state && this.boards.get(state.board)?.get(id);
    if (!state || !stroke || stroke.kind === "pen" || stroke.kind === "text" || stroke.done) return;
    const px = clampCoord(x);
    const py = clampCoord(y);
    if (stroke.points[2] === px && stroke.points[3] === py) return;
    stroke.points[2] = px;
    stroke.points[3] = py;
    state.sent = Math.min(state.sent, 2);
    this.schedule();
    this.changed();
  }

  end(id: string): void {
    const state = this.drawing.get(id);
    const stroke = state && this.boards.get(state.board)?.get(id);
    if (!state || !stroke || stroke.done) return;
    stroke.done = true;
    stroke.endedAt = this.now();
    state.sent = this.sendRest(state.board, stroke, state.sent);
    this.drawing.delete(id);
    this.record({ board: state.board, added: [id] });
    this.changed();
  }

  write(board: string, color: number, size: number, x: number, y: number, text: string): string | null {
    const clean = cleanDrawText(text);
    const strokes = this.boardOf(board, true)!;
    if (!clean || strokes.size >= MAX_STROKES) return null;
    const id = newStrokeId(this.now());
    const stroke: Stroke = { id, by: this.me, kind: "text", color, size, points: [clampCoord(x), clampCoord(y)], text: clean, done: true, endedAt: this.now() };
    strokes.set(id, stroke);
    this.sendRest(board, stroke, 0);
    this.record({ board, added: [id] });
    this.changed();
    return id;
  }

  rewrite(board: string, id: string, color: number, size: number, text: string): string | null {
    const stroke = this.boards.get(board)?.get(id);
    if (!stroke || stroke.kind !== "text" || !stroke.done) return null;
    const clean = cleanDrawText(text);
    if (clean === stroke.text && color === stroke.color && size === stroke.size) return id;
    this.boards.get(board)!.delete(id);
    this.send({ t: "erase", b: board, ids: [id] });
    const removed = [copy(stroke)];
    let added: string | null = null;
    if (clean) {
      added = newStrokeId(this.now());
      const fresh: Stroke = { id: added, by: this.me, kind: "text", color, size, points: [...stroke.points], text: clean, done: true, endedAt: this.now() };
      this.boards.get(board)!.set(added, fresh);
      this.sendRest(board, fresh, 0);
    }
    this.record({ board, removed, ...(added ? { added: [added] } : {}) });
    this.changed();
    return added;
  }

  place(id: string, placement: Placement): void {
    const stroke = this.boards.get(WB)?.get(id);
    if (!stroke || !stroke.done || !fits(stroke, placement)) return;
    if (!this.placing.has(id)) this.placing.set(id, placementOf(stroke));
    const before = JSON.stringify(placementOf(stroke));
    apply(stroke, placement);
    if (JSON.stringify(placementOf(stroke)) === before) return;
    stroke.rev = (stroke.rev ?? 0) + 1;
    this.moves.add(id);
    this.schedule();
    this.changed();
  }

  endPlace(id: string): void {
    const before = this.placing.get(id);
    this.placing.delete(id);
    this.sendMoves();
    const stroke = this.boards.get(WB)?.get(id);
    if (before && stroke && JSON.stringify(before) !== JSON.stringify(placementOf(stroke))) this.record({ board: WB, moved: { id, before } });
  }

  erase(board: string, ids: string[]): void {
    const strokes = this.boards.get(board);
    if (!strokes) return;
    const removed = ids.map((id) => strokes.get(id)).filter((s): s is Stroke => Boolean(s));
    if (!removed.length) return;
    for (const s of removed) strokes.delete(s.id);
    for (let i = 0; i < removed.length; i += MAX_ERASE) this.send({ t: "erase", b: board, ids: removed.slice(i, i + MAX_ERASE).map((s) => s.id) });
    this.record({ board, removed: removed.map((s) => ({ ...copy(s), done: true })) });
    this.changed();
  }

  clear(board: string): void {
    this.boards.delete(board);
    this.undos = this.undos.filter((u) => u.board !== board);
    this.send({ t: "clear", b: board });
    this.changed();
  }

  undo(board: string): void {
    for (let i = this.undos.length - 1; i >= 0; i--) {
      const entry = this.undos[i]!;
      if (entry.board !== board) continue;
      this.undos.splice(i, 1);
      if (this.takeBack(entry)) {
        this.changed();
        return;
      }
    }
  }

  private takeBack(entry: UndoEntry): boolean {
    const strokes = this.boardOf(entry.board, true)!;
    let changed = false;
    const present = (entry.added ?? []).filter((id) => strokes.has(id));
    if (present.length) {
      for (const id of present) strokes.delete(id);
      this.send({ t: "erase", b: entry.board, ids: present });
      changed = true;
    }
    for (const old of entry.removed ?? []) {
      if (strokes.has(old.id) || strokes.size >= MAX_STROKES) continue;
      const back = { ...copy(old), done: true, endedAt: this.now() };
      strokes.set(back.id, back);
      this.sendFull(entry.board, back);
      changed = true;
    }
    if (entry.moved) {
      const stroke = strokes.get(entry.moved.id);
      if (stroke && stroke.done && JSON.stringify(placementOf(stroke)) !== JSON.stringify(entry.moved.before)) {
        apply(stroke, entry.moved.before);
        stroke.rev = (stroke.rev ?? 0) + 1;
        this.sendMove(stroke);
        changed = true;
      }
    }
    return changed;
  }

  setOpen(open: boolean): void {
    if (open === this.open) return;
    this.open = open;
    if (open) this.openedBy = this.me;
    this.send({ t: "board", open });
    this.changed();
  }

  askForBoard(): void {
    this.send({ t: "sync?" });
  }

  // ---- receiving ----

  receive(raw: unknown, sender: string): void {
    const message = parseDrawMessage(raw);
    if (!message) return;
    switch (message.t) {
      case "seg":
        return this.receiveSeg(message, sender);
      case "move": {
        const stroke = this.boards.get(WB)?.get(message.id);
        const placement: Placement = message.m ? { m: message.m } : { p: message.p! };
        if (!stroke || !stroke.done || !fits(stroke, placement)) return;
        const rev = stroke.rev ?? 0;
        if (!(message.v > rev || (message.v === rev && JSON.stringify(placement) > JSON.stringify(placementOf(stroke))))) return;
        apply(stroke, placement);
        stroke.rev = message.v;
        this.changed();
        return;
      }
      case "erase": {
        const strokes = this.boards.get(message.b);
        if (!strokes) return;
        let any = false;
        for (const id of message.ids) any = strokes.delete(id) || any;
        if (any) this.changed();
        return;
      }
      case "clear":
        this.undos = this.undos.filter((u) => u.board !== message.b);
        if (this.boards.delete(message.b)) this.changed();
        return;
      case "board":
        if (this.syncTimer !== null) {
          clearTimeout(this.syncTimer);
          this.syncTimer = null;
        }
        if (message.open !== this.open || (message.open && this.openedBy !== sender)) {
          this.open = message.open;
          if (message.open) this.openedBy = sender;
          this.changed();
        }
        return;
      case "sync?":
        if (!this.open && !this.hasStrokes(WB)) return;
        if (this.syncTimer !== null) clearTimeout(this.syncTimer);
        this.syncTimer = setTimeout(() => {
          this.syncTimer = null;
          this.send({ t: "board", open: this.open });
          for (const stroke of this.strokes(WB)) if (stroke.done) this.sendFull(WB, stroke);
        }, 80 + Math.floor(Math.random() * 400));
        return;
    }
  }

  private receiveSeg(message: Extract<DrawMessage, { t: "seg" }>, sender: string): void {
    const kind = STROKE_KINDS[message.k ?? 0]!;
    let strokes = this.boards.get(message.b);
    let stroke = strokes?.get(message.id);
    if (!stroke) {
      // Checked before the stroke exists, so a dropped piece leaves no empty stroke behind.
      if (message.at !== 0 || (strokes?.size ?? 0) >= MAX_STROKES) return;
      strokes ??= this.boardOf(message.b, true)!;
      stroke = { id: message.id, by: sender, kind, color: message.c, size: message.w, points: [], ...(message.s ? { text: message.s } : {}), done: false, endedAt: null };
      strokes.set(stroke.id, stroke);
    }
    if (stroke.kind !== kind || stroke.done) return;
    if (stroke.by !== sender && !(message.b === WB && message.at === 0)) return;
    if (message.at > stroke.points.length) return;
    stroke.points.splice(message.at, message.p.length, ...message.p);
    stroke.touchedAt = this.now();
    if (message.end) {
      stroke.done = true;
      stroke.endedAt = this.now();
    }
    this.changed();
  }

  /** A sender left: their unfinished marks on screens are finished now, so they fade. */
  senderLeft(identity: string): void {
    let any = false;
    for (const [board, strokes] of this.boards) {
      if (board === WB) continue;
      for (const stroke of strokes.values()) {
        if (stroke.by === identity && !stroke.done) {
          stroke.done = true;
          stroke.endedAt = this.now();
          any = true;
        }
      }
    }
    if (any) this.changed();
  }

  /** Drops faded marks; answers whether some still need repainting. */
  prune(): boolean {
    const now = this.now();
    let removed = false;
    let busy = false;
    for (const [board, strokes] of [...this.boards]) {
      if (board === WB) continue;
      for (const stroke of [...strokes.values()]) {
        if (stroke.done && stroke.endedAt !== null && now - stroke.endedAt >= FADE_AFTER_MS + FADE_FOR_MS) {
          strokes.delete(stroke.id);
          removed = true;
        } else if (stroke.done || now - (stroke.touchedAt ?? now) < STALE_MARK_MS) busy = true;
      }
      if (strokes.size === 0) this.boards.delete(board);
    }
    if (removed) this.changed();
    return busy;
  }

  dispose(): void {
    if (this.flushTimer !== null) clearTimeout(this.flushTimer);
    if (this.syncTimer !== null) clearTimeout(this.syncTimer);
    this.flushTimer = null;
    this.syncTimer = null;
    this.listeners.clear();
  }
}

/** What a board needs of the media connection. */
export interface DrawingMedia {
  sendData(topic: string, value: unknown): void;
  onData(topic: string, listener: (value: unknown, sender: string) => void): () => void;
  subscribe(listener: () => void): () => void;
  snapshot(): { phase: string; present: string[] };
}

const boardsOf = new WeakMap<object, DrawingBoard>();

/** The one board of a media connection: it sends and hears on the drawing topic and asks for the whiteboard once live. */
export function drawingBoardFor(media: DrawingMedia, me: string): DrawingBoard {
  const known = boardsOf.get(media);
  if (known) return known;
  const board = new DrawingBoard(me, (message) => media.sendData(DRAW_TOPIC, message));
  boardsOf.set(media, board);
  media.onData(DRAW_TOPIC, (value, sender) => board.receive(value, sender));
  let asked = false;
  let present = new Set<string>();
  const look = () => {
    const view = media.snapshot();
    if (view.phase === "live" && !asked) {
      asked = true;
      board.askForBoard();
    }
    const now = new Set(view.present);
    for (const id of present) if (!now.has(id)) board.senderLeft(id);
    present = now;
  };
  media.subscribe(look);
  look();
  return board;
}
