// @vitest-environment jsdom
import { renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LET_GO_FROM, ROW_GROUP_ATTRIBUTE, WATCHED_AROUND, markGroup, useFarRowGroups } from "./farRows";
import { FakeGroupObserver } from "./testGroupObserver";

describe("marking a group of rows far or near", () => {
  it.each([
    ["far, with the box it was drawn with", true, { width: 800, height: 764.5 }, true, "800px 764.5px"],
    ["near", false, { width: 800, height: 764.5 }, false, ""],
    ["far, but without a box (its list not shown)", true, { width: 0, height: 0 }, false, ""],
  ])("%s", (_case, far, box, marked, size) => {
    const group = document.createElement("div");
    group.setAttribute("data-far", "");
    group.style.containIntrinsicSize = "1px 1px";
    markGroup(group, far, box);
    expect(group.hasAttribute("data-far")).toBe(marked);
    expect(group.style.containIntrinsicSize).toBe(size);
  });
});

describe("watching the groups of a list", () => {
  afterEach(() => vi.unstubAllGlobals());

  function watch() {
    vi.stubGlobal("IntersectionObserver", FakeGroupObserver);
    const container = { current: document.createElement("div") };
    const { result } = renderHook(() => useFarRowGroups(container, true));
    const group = document.createElement("div");
    result.current.ref(group);
    return { groups: result.current, group, observer: FakeGroupObserver.groups! };
  }

  it("marks a far group with the size it was measured at, and clears it when it comes near", () => {
    const { group, observer } = watch();
    observer.send(group, true, performance.now(), 640);
    expect(group.hasAttribute("data-far")).toBe(true);
    expect(group.style.containIntrinsicSize).toBe("500px 640px");
    observer.send(group, false, performance.now(), 640);
    expect(group.hasAttribute("data-far")).toBe(false);
  });

  it("does not keep a size measured before its rows changed, and asks for a fresh report", () => {
    const { groups, group, observer } = watch();
    const measuredAt = performance.now();
    groups.changed(group);
    const watchedBefore = observer.observed.length;
    observer.send(group, true, measuredAt - 1, 220);
    expect(group.hasAttribute("data-far")).toBe(false);
    expect(observer.observed.length).toBe(watchedBefore + 1);
    observer.send(group, true, performance.now() + 1, 660);
    expect(group.style.containIntrinsicSize).toBe("500px 660px");
  });

  it("draws a far group again at once when its rows change", () => {
    const { groups, group, observer } = watch();
    observer.send(group, true, performance.now(), 640);
    groups.changed(group);
    expect(group.hasAttribute("data-far")).toBe(false);
    expect(group.style.containIntrinsicSize).toBe("");
  });

  it("keeps a group an older page is still being drawn into near, and asks about it afresh once it is full", () => {
    const { groups, group, observer } = watch();
    groups.changed(group, true);
    observer.send(group, true, performance.now() + 1, 400);
    expect(group.hasAttribute("data-far")).toBe(false);
    const watchedBefore = observer.observed.length;
    groups.changed(group, false);
    expect(observer.observed.length).toBe(watchedBefore + 1);
    observer.send(group, true, performance.now() + 1, 900);
    expect(group.hasAttribute("data-far")).toBe(true);
    expect(group.style.containIntrinsicSize).toBe("500px 900px");
  });
});

describe("letting a far group's rows go in a long list", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    document.body.replaceChildren();
  });

  function watch(rowCount: number, fill?: (group: HTMLElement) => void) {
    vi.stubGlobal("IntersectionObserver", FakeGroupObserver);
    const container = { current: document.createElement("div") };
    const hook = renderHook(({ rows }) => useFarRowGroups(container, true, rows >= LET_GO_FROM), { initialProps: { rows: rowCount } });
    const group = document.createElement("div");
    fill?.(group);
    document.body.append(group);
    const standIn = vi.fn();
    hook.result.current.ref(group, standIn);
    return { hook, groups: hook.result.current, group, standIn, observer: FakeGroupObserver.groups! };
  }

  it("stands a far group in with its height once the list is long, and takes its rows back when it comes near", () => {
    const { group, standIn, observer } = watch(LET_GO_FROM);
    observer.send(group, true, performance.now(), 640);
    expect(standIn).toHaveBeenLastCalledWith(640);
    expect(group.hasAttribute("data-far")).toBe(true);
    observer.send(group, false, performance.now(), 640);
    expect(standIn).toHaveBeenLastCalledWith(null);
  });

  it("keeps the rows of a shorter list", () => {
    const { group, standIn, observer } = watch(LET_GO_FROM - 1);
    observer.send(group, true, performance.now(), 640);
    expect(standIn).toHaveBeenLastCalledWith(null);
    expect(group.hasAttribute("data-far")).toBe(true);
  });

  it.each([
    ["the focus", (group: HTMLElement) => {
      const button = document.createElement("button");
      group.append(button);
      queueMicrotask(() => button.focus());
    }],
    ["a message being edited", (group: HTMLElement) => {
      const row = document.createElement("article");
      row.setAttribute("data-hold", "");
      group.append(row);
    }],
    ["a playing recording", (group: HTMLElement) => {
      const audio = document.createElement("audio");
      Object.defineProperty(audio, "paused", { value: false });
      group.append(audio);
    }],
  ])("keeps the rows of a far group holding %s", async (_what, fill) => {
    const { group, standIn, observer } = watch(LET_GO_FROM, fill);
    await Promise.resolve();
    observer.send(group, true, performance.now(), 640);
    expect(standIn).toHaveBeenLastCalledWith(null);
  });

  it("keeps the rows of a far group with text selected in it", () => {
    const { group, standIn, observer } = watch(LET_GO_FROM, (group) => {
      group.textContent = "a line someone is copying";
    });
    const range = document.createRange();
    range.selectNodeContents(group);
    document.getSelection()!.removeAllRanges();
    document.getSelection()!.addRange(range);
    observer.send(group, true, performance.now(), 640);
    expect(standIn).toHaveBeenLastCalledWith(null);
    document.getSelection()!.removeAllRanges();
  });

  it("takes a stood-in group's rows back at once when they change", () => {
    const { groups, group, standIn, observer } = watch(LET_GO_FROM);
    observer.send(group, true, performance.now(), 640);
    groups.changed(group);
    expect(standIn).toHaveBeenLastCalledWith(null);
    expect(group.hasAttribute("data-far")).toBe(false);
  });

  it("lets a group go from its first report after the list grew long", () => {
    const { hook, group, standIn, observer } = watch(LET_GO_FROM - 10);
    observer.send(group, true, performance.now(), 640);
    expect(standIn).toHaveBeenLastCalledWith(null);
    hook.rerender({ rows: LET_GO_FROM + 90 });
    observer.send(group, true, performance.now(), 640);
    expect(standIn).toHaveBeenLastCalledWith(640);
  });
});

describe("watching only the groups around the view of a long list", () => {
  afterEach(() => vi.unstubAllGlobals());

  function list(rows: number, count = 20) {
    vi.stubGlobal("IntersectionObserver", FakeGroupObserver);
    const container = { current: document.createElement("div") };
    const hook = renderHook(({ rows }) => useFarRowGroups(container, true, rows >= LET_GO_FROM), { initialProps: { rows } });
    const groups = Array.from({ length: count }, () => {
      const group = document.createElement("div");
      group.setAttribute(ROW_GROUP_ATTRIBUTE, "");
      container.current.append(group);
      hook.result.current.ref(group, vi.fn());
      return group;
    });
    const observer = FakeGroupObserver.groups!;
    /** Reports every group, those at `nearIndexes` near the view. */
    const scrollTo = (...nearIndexes: number[]) => groups.forEach((group, index) => observer.send(group, !nearIndexes.includes(index), performance.now(), 300));
    const watching = () => groups.flatMap((group, index) => (observer.watching.has(group) ? [index] : []));
    return { hook, groups, observer, scrollTo, watching };
  }

  const span = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

  it("watches the near groups and a few on each side, following the view as it moves", () => {
    const { scrollTo, watching } = list(LET_GO_FROM);
    scrollTo(10, 11);
    expect(watching()).toEqual(span(10 - WATCHED_AROUND, 11 + WATCHED_AROUND));
    scrollTo(2);
    expect(watching()).toEqual(span(0, 2 + WATCHED_AROUND));
  });

  it("watches every group again when none watched is near (a jump), and narrows once one is", () => {
    const { groups, observer, scrollTo, watching } = list(LET_GO_FROM);
    scrollTo(15);
    // The view jumped to group 3, which nothing watched: the watched ones report far.
    for (const index of watching()) observer.send(groups[index], true, performance.now(), 300);
    expect(watching()).toEqual(span(0, 19));
    // Each group watched afresh is reported on, and group 3 is near.
    scrollTo(3);
    expect(watching()).toEqual(span(0, 3 + WATCHED_AROUND));
  });

  it("keeps watching a group until its first report, and a group whose rows changed until it is reported again", () => {
    const { hook, groups, observer, scrollTo, watching } = list(LET_GO_FROM);
    scrollTo(15);
    const added = document.createElement("div");
    added.setAttribute(ROW_GROUP_ATTRIBUTE, "");
    hook.result.current.ref(added, vi.fn());
    groups[0].before(added);
    observer.send(groups[15], false, performance.now(), 300);
    expect(observer.watching.has(added)).toBe(true);
    observer.send(added, true, performance.now(), 300);
    expect(observer.watching.has(added)).toBe(false);
    hook.result.current.changed(groups[1]);
    observer.send(groups[15], false, performance.now(), 300);
    expect(watching()).toContain(1);
  });

  it("watches every group of a shorter list, and again once a long one shrinks", () => {
    const short = list(LET_GO_FROM - 1);
    short.scrollTo(10);
    expect(short.watching()).toEqual(span(0, 19));
    const long = list(LET_GO_FROM);
    long.scrollTo(10);
    long.hook.rerender({ rows: LET_GO_FROM - 1 });
    expect(long.watching()).toEqual(span(0, 19));
  });
});
