import type { Message } from "../api/types";
import { dayKey } from "../lib/format";

/*
 * The message list draws its rows in small groups that React can skip as a
 * whole: a frame that adds a slice of an older page, or a new message, draws
 * again only the groups that changed, not the whole list. A message keeps the
 * group it was first given for as long as the list lives, so a row never moves
 * to another group, which would remount it (and lose an open editor or menu).
 */

/** Rows per group. */
const ROWS_PER_CHUNK = 24;

/** Gives each message, when first seen, a group it keeps. */
export class RowChunks {
  private readonly chunkOf = new Map<string, number>();
  private readonly sizes = new Map<number, number>();
  private next = 0;

  constructor(private readonly size = ROWS_PER_CHUNK) {}

  /** The group of a message given to `assign` before. */
  of(id: string): number | undefined {
    return this.chunkOf.get(id);
  }

  /** Gives the messages of the list not seen before a group next to their neighbours. */
  assign(list: readonly Message[]): void {
    let i = 0;
    while (i < list.length) {
      if (this.chunkOf.has(list[i].id)) {
        i += 1;
        continue;
      }
      let end = i;
      while (end < list.length && !this.chunkOf.has(list[end].id)) end += 1;
      if (i > 0) this.fillForward(list, i, end);
      else this.fillBackward(list, i, end);
      i = end;
    }
  }

  /** New rows after a known one (new messages): they join its group while it has room. */
  private fillForward(list: readonly Message[], from: number, end: number): void {
    let chunk = this.chunkOf.get(list[from - 1].id)!;
    for (let i = from; i < end; i += 1) {
      if ((this.sizes.get(chunk) ?? 0) >= this.size) chunk = this.next++;
      this.put(list[i].id, chunk);
    }
  }

  /** New rows before a known one (an older page), or a first page: grouped from their end. */
  private fillBackward(list: readonly Message[], from: number, end: number): void {
    let chunk = end < list.length ? this.chunkOf.get(list[end].id)! : this.next++;
    for (let i = end - 1; i >= from; i -= 1) {
      if ((this.sizes.get(chunk) ?? 0) >= this.size) chunk = this.next++;
      this.put(list[i].id, chunk);
    }
  }

  private put(id: string, chunk: number): void {
    this.chunkOf.set(id, chunk);
    this.sizes.set(chunk, (this.sizes.get(chunk) ?? 0) + 1);
  }
}

/** Consecutive rows of one group on one day, and the message before the first of them. */
export interface RowRun {
  key: string;
  before: Message | undefined;
  messages: Message[];
  /** The index of its first message in the list. */
  first: number;
}

export interface ChunkedDay {
  key: string;
  /** A time on that day, for its heading. */
  at: string;
  runs: RowRun[];
  /** The index of its first message in the list. */
  first: number;
}

/**
 * The day key of each message of a list, by index. `known` holds keys already worked out by
 * time; a list passes the same map at each render, so an older page costs only its own rows.
 */
export function dayKeysOf(list: readonly Message[], known = new Map<string, string>()): string[] {
  return list.map((message) => {
    let key = known.get(message.createdAt);
    if (key === undefined) {
      key = dayKey(message.createdAt);
      known.set(message.createdAt, key);
    }
    return key;
  });
}

/**
 * The whole list split into days (as `daySections` does) and each day into runs of one group.
 * `days` are the list's day keys by index; every message must have a group. Made once per list:
 * `drawnFrom` then takes the rows drawn out of it without walking the list again.
 */
export function splitIntoDays(list: readonly Message[], days: readonly string[], chunks: RowChunks): ChunkedDay[] {
  const sections: ChunkedDay[] = [];
  let section: ChunkedDay | null = null;
  let run: RowRun | null = null;
  let runChunk = -1;
  let used = new Set<string>();
  for (let i = 0; i < list.length; i += 1) {
    const message = list[i];
    if (!section || section.key !== days[i]) {
      section = { key: days[i], at: message.createdAt, runs: [], first: i };
      sections.push(section);
      run = null;
      used = new Set();
    }
    const chunk = chunks.of(message.id) ?? -1;
    if (!run || chunk !== runChunk) {
      // A group is one run of rows; should it ever come apart, the second part takes its own key.
      let key = String(chunk);
      for (let n = 1; used.has(key); n += 1) key = `${chunk}.${n}`;
      used.add(key);
      run = { key, before: i > 0 ? list[i - 1] : undefined, messages: [], first: i };
      runChunk = chunk;
      section.runs.push(run);
    }
    run.messages.push(message);
  }
  return sections;
}

/**
 * The days of `split` (the whole list) from row `from` on. The days after the one holding that
 * row are handed on as they are, so a list that draws one more slice finds them unchanged.
 */
export function drawnFrom(split: readonly ChunkedDay[], list: readonly Message[], from: number): ChunkedDay[] {
  if (from <= 0) return split as ChunkedDay[];
  let d = split.length - 1;
  while (d >= 0 && split[d].first > from) d -= 1;
  if (d < 0 || from >= list.length) return [];
  const day = split[d];
  let r = day.runs.length - 1;
  while (r > 0 && day.runs[r].first > from) r -= 1;
  const run = day.runs[r];
  const trimmed = run.first === from ? run : { ...run, before: list[from - 1], messages: run.messages.slice(from - run.first), first: from };
  const drawnDay = day.first === from ? day : { ...day, at: list[from].createdAt, runs: [trimmed, ...day.runs.slice(r + 1)], first: from };
  return [drawnDay, ...split.slice(d + 1)];
}
