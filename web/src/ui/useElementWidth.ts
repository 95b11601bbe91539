import { useLayoutEffect, useState } from "react";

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
    // A report is taken on the next frame: a new width redraws the layout, and changing what is
    // watched within the frame that reported it makes the engine log a resize loop.
    let frame = 0;
    let reported = 0;
    const observer = new ResizeObserver((entries) => {
      for (const entry of entries) reported = entry.contentRect.width;
      frame ||= requestAnimationFrame(() => {
        frame = 0;
        take(reported);
      });
    });
    observer.observe(element);
    return () => {
      observer.disconnect();
      cancelAnimationFrame(frame);
    };
  }, [element, band]);
  return width;
}

function paddingOf(element: HTMLElement): number {
  const style = element.ownerDocument.defaultView?.getComputedStyle(element);
  if (!style) return 0;
  return (parseFloat(style.paddingLeft) || 0) + (parseFloat(style.paddingRight) || 0);
}
