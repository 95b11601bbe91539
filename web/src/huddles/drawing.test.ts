import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanDrawText, DrawingBoard, memberColor, parseDrawMessage, strokeOpacity, type DrawMessage } from "./drawing";

const seg = (fields: Record<string, unknown>) => ({ t: "seg", b: "wb", id: "s1", c: 1, w: 48, at: 0, p: [10, 10], ...fields });

describe("parseDrawMessage", () => {
  it.each([
    ["a pen piece", seg({}), true],
    ["an odd at", seg({ at: 3 }), false],
    ["at at the limit", seg({ at: 80_000 }), false],
    ["a pen piece past 80,000 numbers", seg({ at: 79_998, p: [1, 1, 2, 2] }), false],
    ["a line piece at 2 with 4 numbers", seg({ k: 1, at: 2, p: [1, 1, 2, 2] }), false],
    ["a line piece at 2 with 2 numbers", seg({ k: 1, at: 2, p: [1, 1] }), true],
    ["an unknown colour", seg({ c: 8 }), false],
    ["an unknown width", seg({ w: 50 }), false],
    ["a coordinate off the board", seg({ p: [10, 10001] }), false],
    ["a bad board", seg({ b: "screen:no/slash" }), false],
    ["a screen board", seg({ b: "screen:TR_abc-1" }), true],
    ["a text without words", seg({ k: 5, s: " \u202E " }), false],
    ["a move with both m and p", { t: "move", b: "wb", id: "s1", v: 1, m: [1, 1, 0, 0], p: [1, 2] }, false],
    ["a move scaled too far", { t: "move", b: "wb", id: "s1", v: 1, m: [51, 1, 0, 0] }, false],
    ["a move on a screen", { t: "move", b: "screen:x", id: "s1", v: 1, p: [1, 2] }, false],
    ["an erase of 501 ids", { t: "erase", b: "wb", ids: Array.from({ length: 501 }, (_, i) => `i${i}`) }, false],
  ])("%s", (_, raw, ok) => {
    expect(parseDrawMessage(raw) !== null).toBe(ok);
  });

  it("keeps only the listed fields, end only when exactly true, and cleans text", () => {
    expect(parseDrawMessage({ ...seg({}), end: "yes", extra: 1 })).toEqual({ t: "seg", b: "wb", id: "s1", c: 1, w: 48, at: 0, p: [10, 10] });
    const text = parseDrawMessage(seg({ k: 5, s: "\u202Eevil\r\nline", end: true }));
    expect(text).toMatchObject({ k: 5, s: "evil\nline", end: true });
  });

  it("cleans text: line breaks, hidden characters, 20 lines, 500 characters", () => {
    expect(cleanDrawText("a\r\nb\rc")).toBe("a\nb\nc");
    expect(cleanDrawText("\u200Bhi\u2066 ")).toBe("hi");
    expect(cleanDrawText(Array.from({ length: 25 }, (_, i) => `l${i}`).join("\n"))!.split("\n")).toHaveLength(20);
    expect(cleanDrawText("x".repeat(600))).toHaveLength(500);
    expect(cleanDrawText("   ")).toBeNull();
    expect(cleanDrawText(7)).toBeNull();
  });
});

describe("a board sending", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("flushes 45 ms after a change, in pieces of 2,400 numbers, ending with an empty end piece", () => {
    const sent: DrawMessage[] = [];
    const board = new DrawingBoard("me", (m) => sent.push(m));
    const id = board.begin("wb", 1, 48, 0, 0)!;
    for (let i = 1; i < 1300; i++) board.extend(id, i, i);
    vi.advanceTimersByTime(44);
    expect(sent).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(sent.map((m) => (m.t === "seg" ? [m.at, m.p.length, m.end ?? false] : m.t))).toEqual([
      [0, 2400, false],
      [2400, 200, false],
    ]);
    board.end(id);
    expect(sent[2]).toMatchObject({ t: "seg", at: 2600, p: [], end: true });
  });

  it("resends only a shape's end point after a reshape", () => {
    const sent: DrawMessage[] = [];
    const board = new DrawingBoard("me", (m) => sent.push(m));
    const id = board.begin("wb", 1, 48, 100, 100, "line", { x: 200, y: 200 })!;
    vi.advanceTimersByTime(45);
    board.reshape(id, 300, 300);
    vi.advanceTimersByTime(45);
    expect(sent[1]).toMatchObject({ at: 2, p: [300, 300], k: 1 });
  });

  it("neither draws nor accepts a 3,001st stroke", () => {
    const board = new DrawingBoard("me", () => undefined);
    for (let i = 0; i < 3000; i++) board.receive(seg({ id: `x${i}`, end: true }), "other");
    expect(board.strokes("wb")).toHaveLength(3000);
    expect(board.begin("wb", 1, 48, 5, 5)).toBeNull();
    board.receive(seg({ id: "late", end: true }), "other");
    expect(board.strokes("wb")).toHaveLength(3000);
  });
});

describe("a board receiving", () => {
  it("drops pieces that don't fit, and leaves no empty stroke for a dropped first piece", () => {
    const board = new DrawingBoard("me", () => undefined);
    board.receive(seg({ at: 2 }), "ann");
    expect(board.strokes("wb")).toHaveLength(0);
    board.receive(seg({ p: [1, 1, 2, 2] }), "ann");
    board.receive(seg({ at: 6, p: [3, 3] }), "ann");
    board.receive(seg({ at: 4, p: [3, 3] }), "bob");
    expect(board.strokes("wb")[0]!.points).toEqual([1, 1, 2, 2]);
    board.receive(seg({ at: 4, p: [3, 3], end: true }), "ann");
    board.receive(seg({ at: 6, p: [4, 4] }), "ann");
    expect(board.strokes("wb")[0]).toMatchObject({ points: [1, 1, 2, 2, 3, 3], done: true });
  });

  it("orders moves by version, then by the placement's text", () => {
    const a = new DrawingBoard("a", () => undefined);
    const b = new DrawingBoard("b", () => undefined);
    for (const board of [a, b]) board.receive(seg({ k: 3, p: [0, 0, 10, 10], end: true }), "ann");
    a.receive({ t: "move", b: "wb", id: "s1", v: 3, p: [5, 5, 20, 20] }, "x");
    a.receive({ t: "move", b: "wb", id: "s1", v: 3, p: [1, 1, 20, 20] }, "y");
    b.receive({ t: "move", b: "wb", id: "s1", v: 3, p: [1, 1, 20, 20] }, "y");
    b.receive({ t: "move", b: "wb", id: "s1", v: 3, p: [5, 5, 20, 20] }, "x");
    a.receive({ t: "move", b: "wb", id: "s1", v: 2, p: [9, 9, 20, 20] }, "z");
    expect(a.strokes("wb")[0]!.points).toEqual([5, 5, 20, 20]);
    expect(b.strokes("wb")[0]!.points).toEqual([5, 5, 20, 20]);
  });

  it("undo skips a stroke someone else erased and takes back the one before", () => {
    vi.useFakeTimers();
    const board = new DrawingBoard("me", () => undefined);
    const first = board.begin("wb", 1, 48, 1, 1)!;
    board.end(first);
    const second = board.begin("wb", 1, 48, 2, 2)!;
    board.end(second);
    board.receive({ t: "erase", b: "wb", ids: [second] }, "other");
    board.undo("wb");
    expect(board.strokes("wb")).toHaveLength(0);
    vi.useRealTimers();
  });

  it("takes 'board' from another identity as theirs", () => {
    const board = new DrawingBoard("me", () => undefined);
    board.setOpen(true);
    board.receive({ t: "board", open: true }, "ann");
    expect([board.open, board.openedBy]).toEqual([true, "ann"]);
  });
});

describe("marks on a screen", () => {
  it("stay whole for 3 s after they end and are gone at 3.7 s", () => {
    let now = 1000;
    const board = new DrawingBoard("me", () => undefined, () => now);
    board.receive(seg({ b: "screen:s", end: true }), "ann");
    const stroke = board.strokes("screen:s")[0]!;
    expect(strokeOpacity("screen:s", stroke, now + 3000)).toBe(1);
    expect(strokeOpacity("screen:s", stroke, now + 3350)).toBeCloseTo(0.5);
    expect(strokeOpacity("wb", stroke, now + 9000)).toBe(1);
    now += 3700;
    expect(board.prune()).toBe(false);
    expect(board.boardNames()).toEqual([]);
  });

  it("finishes a mark whose sender left, and stops repainting one gone quiet for 10 s", () => {
    let now = 0;
    const board = new DrawingBoard("me", () => undefined, () => now);
    board.receive(seg({ b: "screen:s", id: "quiet" }), "bob");
    now = 10_000;
    expect(board.prune()).toBe(false);
    board.receive(seg({ b: "screen:s", id: "open" }), "ann");
    board.senderLeft("ann");
    expect(board.strokes("screen:s").find((s) => s.id === "open")).toMatchObject({ done: true, endedAt: 10_000 });
    expect(board.prune()).toBe(true);
  });

  it("gives each member one of six colours", () => {
    const colours = new Set(["maya", "theo", "priya", "a", "b", "c", "d"].map(memberColor));
    for (const c of colours) expect(c >= 1 && c <= 6).toBe(true);
    expect(memberColor("maya")).toBe(memberColor("maya"));
  });
});

/** A seeded shuffle: the same seed gives the same delivery order. */
function rng(seed: number) {
  return () => {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return seed / 0x7fffffff;
  };
}

describe("three boards on one bus", () => {
  afterEach(() => vi.useRealTimers());

  it.each([1, 2, 3, 4, 5, 6, 7, 8])("end identical under delivery order %i, a late joiner included", (seed) => {
    vi.useFakeTimers();
    const random = rng(seed);
    vi.spyOn(Math, "random").mockImplementation(random);
    const queue: { to: string; from: string; message: DrawMessage }[] = [];
    const boards = new Map<string, DrawingBoard>();
    const join = (who: string) => {
      const board = new DrawingBoard(who, (message) => {
        for (const other of boards.keys()) if (other !== who) queue.push({ to: other, from: who, message: JSON.parse(JSON.stringify(message)) });
      });
      boards.set(who, board);
      return board;
    };
    // Deliver a random pending message, keeping each sender's messages to each receiver in order.
    const deliver = (count: number) => {
      for (let i = 0; i < count && queue.length; i++) {
        const pick = queue[Math.floor(random() * queue.length)]!;
        const first = queue.find((q) => q.to === pick.to && q.from === pick.from)!;
        queue.splice(queue.indexOf(first), 1);
        boards.get(first.to)!.receive(first.message, first.from);
      }
    };
    const a = join("a");
    const b = join("b");
    const c = join("c");
    a.setOpen(true);
    const strokes: string[] = [];
    for (let round = 0; round < 6; round++) {
      for (const [who, board] of [["a", a], ["b", b], ["c", c]] as const) {
        const pen = board.begin("wb", round % 7, 48, round * 100, 50)!;
        for (let i = 1; i < 30; i++) board.extend(pen, round * 100 + i * 7, 50 + i * 3);
        vi.advanceTimersByTime(45);
        deliver(5);
        board.end(pen);
        strokes.push(pen);
        const box = board.begin("wb", 2, 24, 10, 10 + round, "rect", { x: 400, y: 300 })!;
        board.reshape(box, 500, 350);
        vi.advanceTimersByTime(45);
        board.end(box);
        board.place(box, { p: [20, 20 + round, 600, 400] });
        board.endPlace(box);
        if (who === "b") board.place(strokes[0]!, { p: [1, 1, 2, 2] });
        deliver(Math.floor(random() * 10));
      }
      if (round === 2) a.erase("wb", [strokes[1]!]);
      if (round === 3) b.undo("wb");
      if (round === 4) c.place(strokes[3]!, { m: [1.5, 1, 10, 0] });
      if (round === 4) c.endPlace(strokes[3]!);
      vi.advanceTimersByTime(45);
      deliver(Math.floor(random() * 20));
    }
    vi.advanceTimersByTime(45);
    deliver(100_000);
    const late = join("d");
    late.askForBoard();
    vi.advanceTimersByTime(1000);
    deliver(100_000);
    vi.advanceTimersByTime(1000);
    deliver(100_000);
    const picture = (board: DrawingBoard) => board.strokes("wb").map((s) => ({ id: s.id, kind: s.kind, points: s.points, done: s.done })).sort((x, y) => x.id.localeCompare(y.id));
    expect(picture(b)).toEqual(picture(a));
    expect(picture(c)).toEqual(picture(a));
    expect(picture(late)).toEqual(picture(a));
    expect(late.open).toBe(true);
    expect(picture(a).length).toBeGreaterThan(20);
  });
});
