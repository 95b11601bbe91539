import { act, render } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useSeenTracking } from "./useSeenTracking";

type Callback = (entries: Partial<IntersectionObserverEntry>[]) => void;
let observed: { callback: Callback; targets: Element[] } | null = null;

class FakeObserver {
  targets: Element[] = [];
  constructor(callback: Callback) {
    observed = { callback, targets: this.targets };
  }
  observe(target: Element) {
    this.targets.push(target);
  }
  disconnect() {}
  unobserve() {}
}

function Rows({ onSeen }: { onSeen: (ids: string[]) => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useSeenTracking(ref, true, onSeen, "rows");
  return (
    <div ref={ref}>
      <div data-unread-message="r1">one</div>
      <div>read already</div>
    </div>
  );
}

function show(visible: number, height = 300) {
  const target = observed!.targets[0];
  act(() =>
    observed!.callback([{ target, isIntersecting: visible > 0, intersectionRect: { height: visible } as DOMRectReadOnly, boundingClientRect: { height } as DOMRectReadOnly }]),
  );
}

describe("seen tracking", () => {
  let focus: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    focus = vi.spyOn(document, "hasFocus").mockReturnValue(true);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    focus.mockRestore();
    observed = null;
  });

  it("watches only unread rows and reports one after 1400 ms in view", () => {
    const onSeen = vi.fn();
    render(<Rows onSeen={onSeen} />);
    expect(observed?.targets).toHaveLength(1);
    show(120);
    act(() => void vi.advanceTimersByTime(1399));
    expect(onSeen).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(onSeen).toHaveBeenCalledWith(["r1"]);
  });

  it("does not count a row with too little of it showing, or one that left the view", () => {
    const onSeen = vi.fn();
    render(<Rows onSeen={onSeen} />);
    show(60);
    act(() => void vi.advanceTimersByTime(2000));
    show(120);
    act(() => void vi.advanceTimersByTime(700));
    show(0);
    act(() => void vi.advanceTimersByTime(2000));
    expect(onSeen).not.toHaveBeenCalled();
  });

  it("stops counting when the page loses focus and starts again when it comes back", () => {
    const onSeen = vi.fn();
    render(<Rows onSeen={onSeen} />);
    show(120);
    act(() => void vi.advanceTimersByTime(1000));
    focus.mockReturnValue(false);
    act(() => {
      window.dispatchEvent(new Event("blur"));
      vi.advanceTimersByTime(2000);
    });
    expect(onSeen).not.toHaveBeenCalled();
    focus.mockReturnValue(true);
    act(() => {
      window.dispatchEvent(new Event("focus"));
      vi.advanceTimersByTime(1400);
    });
    expect(onSeen).toHaveBeenCalledWith(["r1"]);
  });
});
