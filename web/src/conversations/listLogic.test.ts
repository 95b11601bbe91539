import { describe, expect, it } from "vitest";
import {
  daySections,
  distanceFromBottom,
  firstNewMessage,
  groupsWithPrevious,
  lastMessageMark,
  messagesAfterMark,
  newArrivals,
  newMessagesLabel,
  placementOf,
  scrollTopCentering,
  scrollTopKeepingBottom,
  shouldLoadOlder,
  showsEnough,
  sticksAfterScroll,
} from "./listLogic";
import { at, msg } from "./testMessages";

const ME = "me";

describe("messagesAfterMark", () => {
  const list = [msg("a", { createdAt: at(9) }), msg("b", { createdAt: at(10) }), msg("c", { createdAt: at(11) })];

  it.each([
    ["no mark: everything", undefined, ["a", "b", "c"]],
    ["after the marked id", { id: "a", at: at(9) }, ["b", "c"]],
    ["the last one: nothing", { id: "c", at: at(11) }, []],
    ["id gone: by time", { id: "gone", at: at(10) }, ["c"]],
    ["id gone, time written differently", { id: "gone", at: at(10).replace(".000Z", "Z") }, ["c"]],
  ])("%s", (_, mark, ids) => {
    expect(messagesAfterMark(mark, list).map((m) => m.id)).toEqual(ids);
  });

  it("marks the last message", () => {
    expect(lastMessageMark(list)).toEqual({ id: "c", at: at(11) });
    expect(lastMessageMark([])).toBeUndefined();
  });
});

describe("firstNewMessage", () => {
  const read = at(8);
  const page = (count: number, mine: number[] = []) =>
    Array.from({ length: count }, (_, i) => msg(`m${i}`, { createdAt: at(9, i), authorMemberId: mine.includes(i) ? ME : "ann" }));

  it("puts the divider above the third-last of 3 unread", () => {
    const list = [msg("old", { createdAt: at(7) }), ...page(10)];
    expect(firstNewMessage(list, ME, read, 3)).toEqual({ id: "m7", more: false });
  });

  it("skips the user's own messages when counting back", () => {
    expect(firstNewMessage(page(10, [8]), ME, read, 3)).toEqual({ id: "m6", more: false });
  });

  it("with 70 unread and a page of 60, stands at the first and says there are more", () => {
    expect(firstNewMessage(page(60), ME, read, 70)).toEqual({ id: "m0", more: true });
  });

  it("says nothing of more when older messages of the page were already read", () => {
    const list = [msg("old", { createdAt: at(7) }), ...page(5)];
    expect(firstNewMessage(list, ME, read, 9)).toEqual({ id: "m0", more: false });
  });

  it.each([
    ["no unread", page(3), read, 0],
    ["nothing after the read time", page(3), at(23), 2],
    ["only own messages", page(2, [0, 1]), read, 2],
  ])("nothing for %s", (_, list, since, unread) => {
    expect(firstNewMessage(list, ME, since, unread)).toBeUndefined();
  });

  it("takes every message of others when there is no read time", () => {
    expect(firstNewMessage(page(4), ME, null, 2)).toEqual({ id: "m2", more: false });
  });
});

describe("newMessagesLabel", () => {
  it.each([
    [1, false, "1 new message"],
    [3, false, "3 new messages"],
    [60, true, "60+ new messages"],
    [1, true, "1+ new messages"],
  ])("%i with more %s", (n, more, text) => {
    expect(newMessagesLabel(n, more)).toBe(text);
  });
});

describe("grouping", () => {
  const base = msg("a", { createdAt: at(10) });
  const cases: [string, Partial<Parameters<typeof msg>[1]>, Partial<Parameters<typeof msg>[1]>, boolean, object?][] = [
    ["4 minutes apart", {}, { createdAt: at(10, 4) }, true],
    ["6 minutes apart", {}, { createdAt: at(10, 6) }, false],
    ["across midnight", { createdAt: at(23, 58, 4) }, { createdAt: at(0, 1, 5) }, false],
    ["the first has replies", { replyCount: 2 }, { createdAt: at(10, 1) }, false],
    ["replies outside a main list", { replyCount: 2 }, { createdAt: at(10, 1) }, true, { inRoom: false }],
    ["a pending run on the first", {}, { createdAt: at(10, 1) }, false, { hasPendingRun: (id: string) => id === "a" }],
    ["another author", {}, { createdAt: at(10, 1), authorMemberId: "bo" }, false],
    ["another relay", { bot: { id: "x", name: "X", kind: "custom" } }, { createdAt: at(10, 1), bot: { id: "y", name: "Y", kind: "custom" } }, false],
    ["another tool", { via: "CLI" }, { createdAt: at(10, 1) }, false],
    ["an observer's note", {}, { createdAt: at(10, 1), observerNote: true }, false],
    ["posted for someone", {}, { createdAt: at(10, 1), postedFor: { requesterId: "bo" } }, false],
    ["after a system line", { kind: "system" }, { createdAt: at(10, 1) }, false],
    ["the divider's message", {}, { id: "b", createdAt: at(10, 1) }, false, { dividerId: "b" }],
    ["another former author", { authorMemberId: null, formerAuthor: { handle: "x", displayName: "X" } }, { authorMemberId: null, createdAt: at(10, 1), formerAuthor: { handle: "y", displayName: "Y" } }, false],
  ];
  it.each(cases)("%s", (_, first, second, groups, options = {}) => {
    const previous = { ...base, ...first };
    const message = msg("b", { ...second });
    expect(groupsWithPrevious(previous, message, { inRoom: true, ...options })).toBe(groups);
  });

  it("never groups the first message", () => {
    expect(groupsWithPrevious(undefined, base, { inRoom: true })).toBe(false);
  });
});

describe("daySections", () => {
  it("splits on local calendar days, keeping order", () => {
    const list = [msg("a", { createdAt: at(23, 0, 3) }), msg("b", { createdAt: at(0, 5, 4) }), msg("c", { createdAt: at(9, 0, 4) }), msg("d", { createdAt: at(9, 0, 6) })];
    expect(daySections(list).map((s) => s.messages.map((m) => m.id))).toEqual([["a"], ["b", "c"], ["d"]]);
  });
});

describe("newArrivals", () => {
  const list = [msg("a"), msg("b", { authorMemberId: ME }), msg("c"), msg("d", { kind: "system", authorMemberId: null })];

  it.each([
    ["the first render counts nothing", "first" as const, false, []],
    ["others' messages after the mark", { id: "b", at: at(1) }, false, ["c"]],
    ["only what follows the user's own message", { id: "a", at: at(1) }, true, ["c"]],
    ["a list that was empty", null, true, ["c"]],
  ])("%s", (_, previous, ownSent, ids) => {
    const result = newArrivals(previous, list, ME);
    expect(result.ownSent).toBe(ownSent);
    expect(result.arrivals.map((m) => m.id)).toEqual(ids);
  });
});

describe("scroll arithmetic", () => {
  it("keeps the view in place when an older page is put on top", () => {
    const before = { scrollTop: 40, scrollHeight: 3000, clientHeight: 600 };
    const distance = distanceFromBottom(before);
    // A page of 2400 px arrives above: the same content must stay in view.
    const restored = scrollTopKeepingBottom(distance, { scrollHeight: 5400, clientHeight: 600 });
    expect(restored).toBe(2440);
    expect(distanceFromBottom({ scrollTop: restored, scrollHeight: 5400, clientHeight: 600 })).toBe(distance);
  });

  it.each([
    ["close to the bottom", false, 0, { scrollTop: 1330, scrollHeight: 2000, clientHeight: 600 }, true],
    ["stuck and scrolled down", true, 500, { scrollTop: 600, scrollHeight: 2000, clientHeight: 600 }, true],
    ["stuck and scrolled up", true, 1400, { scrollTop: 1000, scrollHeight: 2000, clientHeight: 600 }, false],
    ["not stuck and far away", false, 500, { scrollTop: 900, scrollHeight: 2000, clientHeight: 600 }, false],
  ])("sticks: %s", (_, was, previousTop, box, sticks) => {
    expect(sticksAfterScroll(was, previousTop, box)).toBe(sticks);
  });

  it.each([
    [{ top: -60, bottom: -10 }, "above"],
    [{ top: 650, bottom: 700 }, "below"],
    [{ top: -10, bottom: 20 }, "in"],
  ])("places %j", (box, placement) => {
    expect(placementOf(box, { top: 0, bottom: 600 })).toBe(placement);
  });

  it("centres a row", () => {
    expect(scrollTopCentering({ top: 900, height: 100 }, { top: 100, height: 600 }, 1000)).toBe(1550);
  });

  it.each([
    [{ scrollTop: 10, inRoom: true, complete: false, loading: false, empty: false }, true],
    [{ scrollTop: 10, inRoom: false, complete: false, loading: false, empty: false }, false],
    [{ scrollTop: 10, inRoom: true, complete: true, loading: false, empty: false }, false],
    [{ scrollTop: 10, inRoom: true, complete: false, loading: true, empty: false }, false],
    [{ scrollTop: 10, inRoom: true, complete: false, loading: false, empty: true }, false],
    [{ scrollTop: 90, inRoom: true, complete: false, loading: false, empty: false }, false],
  ])("loads older pages: %j", (check, load) => {
    expect(shouldLoadOlder(check)).toBe(load);
  });

  it.each([
    [80, 300, true],
    [79, 300, false],
    [40, 40, true],
    [0, 0, false],
  ])("counts %i px of a %i px row as in view: %s", (visible, height, enough) => {
    expect(showsEnough(visible, height)).toBe(enough);
  });
});
