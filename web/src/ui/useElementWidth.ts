import { useLayoutEffect, useState } from "react";
import { observeInDevicePixels } from "./devicePixels";

const asMeasured = (width: number) => width;

/**
 * The element's content width in pixels: `initial` (1200) until measured; a hidden element's 0 is
 * not taken. `band` (a module-level function) rounds the width to what its user tells apart, so a
 * resize that stays within one band draws nothing again.
 */
export function useElementWidth(element: HTMLElement | null, initial = 1200, band: (width: number) => number = asMeasured): number {
  const [width, setWidth] = useState(() => band(initial));
  useLayoutEffect(() => {
    if (!element) return;
    const take = (next: number) => {
      if (next > 0) setWidth(band(next));
    };
    take(element.clientWidth - paddingOf(element));
    if (typeof ResizeObserver === "undefined") return;
    // In whole device pixels: a new width redraws the layout, and a move of a fraction of a pixel
    // that the redraw causes must not count as another resize.
    const observer = new ResizeObserver((entries) => {
      for (const entry of entries) take(entry.contentRect.width);
    });
    observeInDevicePixels(observer, element);
    return () => observer.disconnect();
  }, [element, band]);
  return width;
}

function paddingOf(element: HTMLElement): number {
  const style = element.ownerDocument.defaultView?.getComputedStyle(element);
  if (!style) return 0;
  return (parseFloat(style.paddingLeft) || 0) + (parseFloat(style.paddingRight) || 0);
}
