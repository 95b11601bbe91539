// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { useElementWidth } from "./useElementWidth";

let report: ((entries: { contentRect: { width: number } }[]) => void) | null = null;
let boxes: (string | undefined)[] = [];

beforeEach(() => {
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(callback: typeof report) {
        report = callback;
      }
      observe(_element: Element, options?: ResizeObserverOptions) {
        boxes.push(options?.box);
      }
      disconnect() {}
    },
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  report = null;
  boxes = [];
});

it("watches the element in whole device pixels, so a redraw moving it by a fraction is no resize", () => {
  renderHook(() => useElementWidth(document.createElement("div"), 1200));
  expect(boxes).toEqual(["device-pixel-content-box"]);
});

it.each([
  ["takes the last width reported", [700, 640], 640],
  ["keeps the last width while the element is hidden", [700, 0], 700],
])("%s", (_, widths, expected) => {
  const { result } = renderHook(() => useElementWidth(document.createElement("div"), 1200));
  act(() => {
    for (const width of widths) report!([{ contentRect: { width } }]);
  });
  expect(result.current).toBe(expected);
});
