import { describe, expect, it } from "vitest";
import type { Message } from "../api/types";
import { ListDays, RowChunks, dayKeysOf, drawnFrom, splitIntoDays } from "./rowChunks";
import { at, msg } from "./testMessages";

const ids = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => msg(`m${from + i}`, { createdAt: at(9, from + i) }));

function groupsOf(chunks: RowChunks, list: readonly Message[]): string[][] {
  const groups = new Map<number, string[]>();
  for (const message of list) {
    const chunk = chunks.of(message.id)!;
    groups.set(chunk, [...(groups.get(chunk) ?? []), message.id]);
  }
  return [...groups.values()];
}

describe("RowChunks", () => {
  it.each([
    ["a first page is grouped from its end", [ids(0, 7)], [["m0"], ["m1", "m2", "m3"], ["m4", "m5", "m6"]]],
    ["an older page fills the first group, then groups from its own end", [ids(4, 8), ids(1, 8)], [["m1"], ["m2", "m3", "m4"], ["m5", "m6", "m7"]]],
    ["new messages fill the last group, then start new ones", [ids(0, 5), ids(0, 9)], [["m0", "m1"], ["m2", "m3", "m4"], ["m5", "m6", "m7"], ["m8"]]],
  ])("%s", (_, lists, expected) => {
    const chunks = new RowChunks(3);
    for (const list of lists) chunks.assign(list);
    expect(groupsOf(chunks, lists[lists.length - 1])).toEqual(expected);
  });

  it("never moves a message to another group, whatever comes in around it", () => {
    const chunks = new RowChunks(4);
    chunks.assign(ids(10, 16));
    // A message that arrives between two others joins the group of the one before it.
    const late = msg("late", { createdAt: at(9, 10) });
    const withLate = [...ids(10, 11), late, ...ids(11, 16)];
    chunks.assign(withLate);
    expect(chunks.of("late")).toBe(chunks.of("m10"));
    const before = new Map(withLate.map((m) => [m.id, chunks.of(m.id)]));
    const grown = [...ids(0, 10), ...withLate, ...ids(16, 20)];
    chunks.assign(grown);
    chunks.assign(grown.filter((m) => m.id !== "m13"));
    for (const [id, chunk] of before) expect(chunks.of(id)).toBe(chunk);
  });
});

/** The days drawn from row `from` on, as the list makes them. */
const chunkedDays = (list: readonly Message[], days: readonly string[], chunks: RowChunks, from = 0) => drawnFrom(splitIntoDays(list, days, chunks), list, from);

describe("days and groups drawn from a row", () => {
  it("splits days like daySections, each day into runs of one group, each run knowing the message before it", () => {
    const list = [msg("a", { createdAt: at(23, 0, 3) }), msg("b", { createdAt: at(0, 5, 4) }), msg("c", { createdAt: at(9, 0, 4) }), msg("d", { createdAt: at(9, 1, 4) })];
    const chunks = new RowChunks(2);
    chunks.assign(list);
    const days = chunkedDays(list, dayKeysOf(list), chunks);
    expect(days.map((day) => day.runs.map((run) => run.messages.map((m) => m.id)))).toEqual([[["a"]], [["b"], ["c", "d"]]]);
    expect(days.map((day) => day.runs.map((run) => run.before?.id ?? null))).toEqual([[null], ["a", "b"]]);
    expect(days[1].at).toBe(list[1].createdAt);
  });

  it("starts at the first row drawn, the run before it still knowing the hidden message", () => {
    const list = ids(0, 6);
    const chunks = new RowChunks(4);
    chunks.assign(list);
    const [day] = chunkedDays(list, dayKeysOf(list), chunks, 3);
    expect(day.runs.map((run) => [run.before?.id, run.messages.map((m) => m.id)])).toEqual([["m2", ["m3", "m4", "m5"]]]);
  });

  it("gives a group that comes apart a second key, so no two runs of a day share one", () => {
    const chunks = new RowChunks(4);
    chunks.assign(ids(0, 2));
    // The same group on both sides of another one.
    const list = [...ids(0, 1), msg("x", { createdAt: at(9, 0) }), ...ids(1, 2)];
    const mixed = { of: (id: string) => (id === "x" ? 99 : chunks.of(id)) } as unknown as RowChunks;
    const [day] = chunkedDays(list, dayKeysOf(list), mixed);
    expect(day.runs.map((run) => run.key)).toEqual([String(chunks.of("m0")), "99", `${chunks.of("m0")}.1`]);
  });

  it("hands on the days after the first drawn one as they are, so a list drawing one more slice finds them unchanged", () => {
    // Two days, the second one's rows from 9:00 on.
    const list = [...Array.from({ length: 6 }, (_, i) => msg(`y${i}`, { createdAt: at(9, i, 3) })), ...ids(0, 6)];
    const chunks = new RowChunks(4);
    chunks.assign(list);
    const split = splitIntoDays(list, dayKeysOf(list), chunks);
    for (const from of [0, 1, 3, 5, 6, 7, 11]) {
      const runs = drawnFrom(split, list, from).flatMap((day) => day.runs);
      expect(runs.flatMap((run) => run.messages.map((m) => m.id))).toEqual(list.slice(from).map((m) => m.id));
      for (const run of runs) expect(run.before).toBe(list[list.indexOf(run.messages[0]) - 1]);
    }
    expect(drawnFrom(split, list, 3)[1]).toBe(split[1]);
    expect(drawnFrom(split, list, 0)).toBe(split);
    expect(drawnFrom(split, list, 12)).toEqual([]);
    // The day holding the first drawn row starts at it: its heading's time and its first run's row before.
    const [first] = drawnFrom(split, list, 3);
    expect(first.at).toBe(list[3].createdAt);
    expect(first.runs[0].before?.id).toBe("y2");
  });
});

describe("a list's days kept from one list to the next", () => {
  // Messages m0… four an hour from 22:00 on the 3rd, so the list crosses midnight at m8.
  const timeline = Array.from({ length: 40 }, (_, i) => msg(`m${i}`, { createdAt: at(22 + Math.floor(i / 4), (i % 4) * 15, 3) }));
  const part = (from: number, to: number) => timeline.slice(from, to);
  const edited = (list: Message[], index: number) => list.map((m, i) => (i === index ? { ...m, body: "edited" } : m));

  it.each([
    ["older pages come above, across groups and midnight", [part(20, 30), part(13, 30), part(5, 30), part(0, 30)]],
    ["new messages come below, one at a time and several at once", [part(0, 6), part(0, 7), part(0, 8), part(0, 13), part(0, 14)]],
    ["both ends grow in turn", [part(10, 12), part(6, 12), part(6, 15), part(0, 15), part(0, 40)]],
    ["a message changes or goes in the middle", [part(0, 20), edited(part(0, 20), 9), part(0, 20).filter((_, i) => i !== 4), part(0, 20)]],
    ["the list shrinks or is replaced", [part(0, 20), part(10, 20), part(30, 40), part(25, 40)]],
  ])("%s: the same days and groups as splitting the whole list", (_, lists) => {
    const days = new ListDays(new RowChunks(3));
    for (const list of lists) {
      const kept = days.of(list);
      expect(kept).toEqual(splitIntoDays(list, dayKeysOf(list), days.chunks));
    }
  });

  it("hands on the days an older page or a new message does not reach as they were", () => {
    // Five messages a day over six days.
    const week = Array.from({ length: 30 }, (_, i) => msg(`w${i}`, { createdAt: at(9, i % 5, 1 + Math.floor(i / 5)) }));
    const days = new ListDays(new RowChunks(3));
    const first = days.of(week.slice(12, 29));
    const older = days.of(week.slice(4, 29));
    // The page's last day goes on into the list's first one; the later days are the same objects.
    expect(older.map((day) => day.runs.length)).not.toHaveLength(0);
    first.slice(1).forEach((day, index) => expect(older[older.length - first.length + 1 + index]).toBe(day));
    const newer = days.of(week.slice(4, 30));
    older.slice(0, -1).forEach((day, index) => expect(newer[index]).toBe(day));
    expect(days.of(week.slice(4, 30))).toBe(newer);
  });
});
