import { act } from "@testing-library/react";

/**
 * An intersection observer whose reports a test hands in. `groups` is the latest one made with a
 * margin around the view: the list's watcher of its row groups (the seen rows' watcher has none).
 */
export class FakeGroupObserver {
  static groups: FakeGroupObserver | null = null;
  observed: Element[] = [];
  /** What it watches now. */
  watching = new Set<Element>();
  constructor(
    readonly report: (entries: IntersectionObserverEntry[]) => void,
    options?: IntersectionObserverInit,
  ) {
    if (options?.rootMargin) FakeGroupObserver.groups = this;
  }
  observe(target: Element) {
    this.observed.push(target);
    this.watching.add(target);
  }
  unobserve(target: Element) {
    this.watching.delete(target);
  }
  disconnect() {}
  /** Reports `target` far from the view or near it, measured at `time` with a 500 px wide box `height` tall. */
  send(target: Element, far: boolean, time: number, height: number) {
    act(() => this.report([{ target, isIntersecting: !far, time, boundingClientRect: { width: 500, height } } as unknown as IntersectionObserverEntry]));
  }
}
