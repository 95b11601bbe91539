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
}

export interface ChunkedDay {
  key: string;
  /** A time on that day, for its heading. */
  at: string;
  runs: RowRun[];
}

/**
 * The day key of each message of a list, by index. `known` holds keys already worked out by
 * time, so a list that passes the same map each time costs only the rows it has not seen.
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
 * The list split into days (as `daySections` does) and each day into runs of one group.
 * `days` are the list's day keys by index; every message must have a group. `before` is the
 * message just before the list, when it is the end of a longer one.
 */
export function splitIntoDays(list: readonly Message[], days: readonly string[], chunks: RowChunks, before?: Message): ChunkedDay[] {
  const sections: ChunkedDay[] = [];
  let section: ChunkedDay | null = null;
  let run: RowRun | null = null;
  let runChunk = -1;
  let used = new Set<string>();
  for (let i = 0; i < list.length; i += 1) {
    const message = list[i];
    if (!section || section.key !== days[i]) {
      section = { key: days[i], at: message.createdAt, runs: [] };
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
      run = { key, before: i > 0 ? list[i - 1] : before, messages: [] };
      runChunk = chunk;
      section.runs.push(run);
    }
    run.messages.push(message);
  }
  return sections;
}

/**
 * The split of two lists put end to end, from the splits of each: `head`'s last day and run go on
 * into `tail`'s first ones when they are the same day and group. Null when the two would give a
 * day two runs of one key (a group come apart across them): the whole list is split again then.
 */
function joinDays(head: readonly ChunkedDay[], tail: readonly ChunkedDay[], chunks: RowChunks): ChunkedDay[] | null {
  const lastDay = head.at(-1);
  const firstDay = tail[0];
  if (!lastDay || !firstDay) return [...head, ...tail];
  const lastRun = lastDay.runs.at(-1)!;
  const firstRun = firstDay.runs[0];
  const lastMessage = lastRun.messages.at(-1)!;
  const joinedRun = firstRun.before === lastMessage ? firstRun : { ...firstRun, before: lastMessage };
  if (lastDay.key !== firstDay.key) {
    const joinedDay = joinedRun === firstRun ? firstDay : { ...firstDay, runs: [joinedRun, ...firstDay.runs.slice(1)] };
    return [...head, joinedDay, ...tail.slice(1)];
  }
  let runs: RowRun[];
  if (chunks.of(lastMessage.id) === chunks.of(firstRun.messages[0].id)) {
    if (lastRun.key !== firstRun.key) return null;
    runs = [...lastDay.runs.slice(0, -1), { ...lastRun, messages: [...lastRun.messages, ...firstRun.messages] }, ...firstDay.runs.slice(1)];
  } else {
    runs = [...lastDay.runs, joinedRun, ...firstDay.runs.slice(1)];
  }
  if (new Set(runs.map((run) => run.key)).size !== runs.length) return null;
  return [...head.slice(0, -1), { ...lastDay, runs }, ...tail.slice(1)];
}

/** Whether `list` holds every message of `part` from index `at` on, the same objects in order. */
function holdsAt(list: readonly Message[], part: readonly Message[], at: number): boolean {
  if (at < 0 || at + part.length > list.length) return false;
  for (let i = 0; i < part.length; i += 1) if (list[at + i] !== part[i]) return false;
  return true;
}

/**
 * A list's days and groups, kept from one list to the next. A list that only grew at one end (an
 * older page above, new messages below) costs its new rows, and one with the same messages costs
 * nothing: the days it already had are handed on as they were, so their rows are not compared or
 * drawn again. Any other change splits it afresh.
 */
export class ListDays {
  private list: readonly Message[] = [];
  private split: ChunkedDay[] = [];
  private readonly knownDays = new Map<string, string>();

  constructor(readonly chunks = new RowChunks()) {}

  of(list: readonly Message[]): ChunkedDay[] {
    if (list === this.list) return this.split;
    const kept = this.list;
    const grown = list.length - kept.length;
    let split: ChunkedDay[] | null = null;
    if (grown === 0 && holdsAt(list, kept, 0)) {
      split = this.split;
    } else if (kept.length > 0 && grown > 0) {
      if (holdsAt(list, kept, grown)) {
        // The new rows go in with the first kept one, which anchors their groups.
        this.chunks.assign(list.slice(0, grown + 1));
        split = joinDays(this.splitOf(list.slice(0, grown)), this.split, this.chunks);
      } else if (holdsAt(list, kept, 0)) {
        this.chunks.assign(list.slice(kept.length - 1));
        split = joinDays(this.split, this.splitOf(list.slice(kept.length), kept.at(-1)), this.chunks);
      }
    }
    if (!split) {
      this.chunks.assign(list);
      split = this.splitOf(list);
    }
    this.list = list;
    this.split = split;
    return split;
  }

  /** Rows whose groups are given, split into days. */
  private splitOf(rows: readonly Message[], before?: Message): ChunkedDay[] {
    return splitIntoDays(rows, dayKeysOf(rows, this.knownDays), this.chunks, before);
  }
}

/** How many messages a day holds. */
function daySize(day: ChunkedDay): number {
  let size = 0;
  for (const run of day.runs) size += run.messages.length;
  return size;
}

/**
 * The days of `split` (the whole list) from row `from` on. The days after the one holding that
 * row are handed on as they are, so a list that draws one more slice finds them unchanged. The
 * rows not drawn are the first few of the list, so finding where to start costs only those.
 */
export function drawnFrom(split: readonly ChunkedDay[], list: readonly Message[], from: number): ChunkedDay[] {
  if (from <= 0) return split as ChunkedDay[];
  if (from >= list.length) return [];
  let seen = 0;
  let d = 0;
  for (; d < split.length; d += 1) {
    const size = daySize(split[d]);
    if (seen + size > from) break;
    seen += size;
  }
  const day = split[d];
  if (!day) return [];
  let r = 0;
  while (seen + day.runs[r].messages.length <= from) seen += day.runs[r++].messages.length;
  const run = day.runs[r];
  const offset = from - seen;
  const trimmed = offset === 0 ? run : { ...run, before: list[from - 1], messages: run.messages.slice(offset) };
  const drawnDay = r === 0 && offset === 0 ? day : { ...day, at: list[from].createdAt, runs: [trimmed, ...day.runs.slice(r + 1)] };
  return [drawnDay, ...split.slice(d + 1)];
}
