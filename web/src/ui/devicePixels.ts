/*
 * At a fractional display scale (125 %, say) an element's height can move by a fraction of a CSS
 * pixel when its scroller scrolls, since scrolling snaps to device pixels. An observer that scrolls
 * from its report (the message list keeping its end in view) then finds its element resized again
 * within the same frame, and the engine reports "ResizeObserver loop limit exceeded". Counted in
 * whole device pixels, such a move is no change at all, and nothing on screen moves by less.
 */

/** Watches the element's size in whole device pixels, or in CSS pixels where the engine can't. */
export function observeInDevicePixels(observer: ResizeObserver, element: Element): void {
  try {
    observer.observe(element, { box: "device-pixel-content-box" });
  } catch {
    observer.observe(element);
  }
}
