// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { useElementWidth } from "./useElementWidth";

let report: ((entries: { contentRect: { width: number } }[]) => void) | null = null;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame"] });
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(callback: typeof report) {
        report = callback;
      }
      observe() {}
      disconnect() {}
    },
  );
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  report = null;
});

it("takes a resize on the next frame, once, so what it redraws can't resize the element within the reporting frame", () => {
  const element = document.createElement("div");
  const { result } = renderHook(() => useElementWidth(element, 1200));
  act(() => {
    report!([{ contentRect: { width: 700 } }]);
    report!([{ contentRect: { width: 640 } }]);
  });
  expect(result.current).toBe(1200);
  act(() => {
    vi.advanceTimersToNextFrame();
  });
  expect(result.current).toBe(640);
});
