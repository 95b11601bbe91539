import { act, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useSeenAfter } from "./ThreadsList";

let observer: { callback: IntersectionObserverCallback } | null = null;
class FakeObserver {
  constructor(callback: IntersectionObserverCallback) {
    observer = { callback };
  }
  observe() {}
  disconnect() {}
}

function Card({ onSeen }: { onSeen: () => void }) {
  const [element, setElement] = useState<HTMLElement | null>(null);
  useSeenAfter(element, true, onSeen);
  return <article ref={setElement} />;
}

const show = (ratio: number) => act(() => observer!.callback([{ intersectionRatio: ratio } as IntersectionObserverEntry], {} as IntersectionObserver));

describe("a followed thread counts as seen", () => {
  let focused = true;
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal("IntersectionObserver", FakeObserver);
    focused = true;
    vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("after 1500 ms more than half visible, not when scrolled past sooner", () => {
    const onSeen = vi.fn();
    render(<Card onSeen={onSeen} />);
    show(0.8);
    act(() => void vi.advanceTimersByTime(1000));
    show(0.2);
    act(() => void vi.advanceTimersByTime(2000));
    expect(onSeen).not.toHaveBeenCalled();
    show(0.6);
    act(() => void vi.advanceTimersByTime(1499));
    expect(onSeen).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(onSeen).toHaveBeenCalledTimes(1);
  });

  it("only while the window has focus, starting again when it comes back", () => {
    const onSeen = vi.fn();
    render(<Card onSeen={onSeen} />);
    focused = false;
    show(1);
    act(() => void vi.advanceTimersByTime(5000));
    expect(onSeen).not.toHaveBeenCalled();
    focused = true;
    act(() => void window.dispatchEvent(new Event("focus")));
    act(() => void vi.advanceTimersByTime(1500));
    expect(onSeen).toHaveBeenCalledTimes(1);
  });
});
