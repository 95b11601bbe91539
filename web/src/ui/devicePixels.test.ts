// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { observeInDevicePixels } from "./devicePixels";

describe("observeInDevicePixels", () => {
  const observerWith = (boxes: readonly string[]) => {
    const seen: (string | undefined)[] = [];
    const observer = {
      observe(_element: Element, options?: ResizeObserverOptions) {
        if (options?.box && !boxes.includes(options.box)) throw new TypeError(`The provided value '${options.box}' is not a valid enum value`);
        seen.push(options?.box);
      },
    } as unknown as ResizeObserver;
    return { observer, seen };
  };

  it.each([
    ["an engine that counts device pixels", ["content-box", "device-pixel-content-box"], ["device-pixel-content-box"]],
    ["an engine without that box watches in CSS pixels", ["content-box"], [undefined]],
  ] as const)("%s", (_, boxes, expected) => {
    const { observer, seen } = observerWith(boxes);
    observeInDevicePixels(observer, document.createElement("div"));
    expect(seen).toEqual(expected);
  });
});
