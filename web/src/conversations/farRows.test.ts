import { renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { markGroup, useFarRowGroups } from "./farRows";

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

/** An observer whose reports the test hands in. */
class FakeObserver {
  static last: FakeObserver | null = null;
  observed: Element[] = [];
  constructor(readonly report: (entries: IntersectionObserverEntry[]) => void) {
    FakeObserver.last = this;
  }
  observe(target: Element) {
    this.observed.push(target);
  }
  unobserve() {}
  disconnect() {}
  send(target: Element, far: boolean, time: number, height: number) {
    this.report([{ target, isIntersecting: !far, time, boundingClientRect: { width: 500, height } } as unknown as IntersectionObserverEntry]);
  }
}

describe("watching the groups of a list", () => {
  afterEach(() => vi.unstubAllGlobals());

  function watch() {
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    const container = { current: document.createElement("div") };
    const { result } = renderHook(() => useFarRowGroups(container, true));
    const group = document.createElement("div");
    result.current.ref(group);
    return { groups: result.current, group, observer: FakeObserver.last! };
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
