import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from "react";
import { useDocument } from "./document";

const GAP = 4;
const EDGE = 8;

export interface PopoverPlacement {
  left: number;
  width: number;
  top?: number;
  bottom?: number;
  maxHeight: number;
  above: boolean;
}

export interface AnchorBox {
  left: number;
  top: number;
  bottom: number;
  width: number;
}

/** Where a popover sits against its anchor inside a window of the given size. */
export function placePopover(
  anchor: AnchorBox,
  view: { width: number; height: number },
  leastWidth: number,
  greatestHeight: number,
): PopoverPlacement {
  const width = Math.min(Math.max(leastWidth, anchor.width), view.width - 2 * EDGE);
  const left = Math.max(EDGE, Math.min(anchor.left, view.width - width - EDGE));
  const roomBelow = view.height - anchor.bottom - GAP - EDGE;
  const roomAbove = anchor.top - GAP - EDGE;
  const above = roomBelow < greatestHeight && roomAbove > roomBelow;
  const maxHeight = Math.max(120, Math.min(greatestHeight, above ? roomAbove : roomBelow));
  return above
    ? { left, width, bottom: view.height - anchor.top + GAP, maxHeight, above }
    : { left, width, top: anchor.bottom + GAP, maxHeight, above };
}

export function placementStyle(place: PopoverPlacement): CSSProperties {
  return {
    position: "fixed",
    left: place.left,
    width: place.width,
    top: place.top,
    bottom: place.bottom,
    maxHeight: place.maxHeight,
  };
}

/**
 * Follows `track` while open: calls it now and again on every window resize and any scroll.
 */
export function useFollowLayout(open: boolean, track: () => void) {
  const { win } = useDocument();
  const trackRef = useRef(track);
  trackRef.current = track;
  useLayoutEffect(() => {
    if (!open) return;
    const run = () => trackRef.current();
    run();
    win.addEventListener("resize", run);
    win.addEventListener("scroll", run, true);
    return () => {
      win.removeEventListener("resize", run);
      win.removeEventListener("scroll", run, true);
    };
  }, [open, win]);
}

/** The fixed position of a popover opened from `anchor`, recomputed on resize and scroll. */
export function usePopoverPosition(
  anchor: RefObject<HTMLElement | null>,
  open: boolean,
  leastWidth: number,
  greatestHeight: number,
): PopoverPlacement | null {
  const { win } = useDocument();
  const [place, setPlace] = useState<PopoverPlacement | null>(null);
  useFollowLayout(open, () => {
    const element = anchor.current;
    if (!element) return;
    const rect = element.getBoundingClientRect();
    setPlace(
      placePopover(
        { left: rect.left, top: rect.top, bottom: rect.bottom, width: rect.width },
        { width: win.innerWidth, height: win.innerHeight },
        leastWidth,
        greatestHeight,
      ),
    );
  });
  return open ? place : null;
}

/** Calls `onOutside` on a pointer press (capture phase) outside every given element while open. */
export function useOutsidePointerDown(
  open: boolean,
  onOutside: (event: PointerEvent) => void,
  elements: RefObject<HTMLElement | null>[],
) {
  const { doc } = useDocument();
  const handler = useRef(onOutside);
  handler.current = onOutside;
  const refs = useRef(elements);
  refs.current = elements;
  useEffect(() => {
    if (!open) return;
    const onDown = (event: PointerEvent) => {
      const target = event.target;
      const inside = refs.current.some((ref) => ref.current && target instanceof Node && ref.current.contains(target));
      if (!inside) handler.current(event);
    };
    doc.addEventListener("pointerdown", onDown, true);
    return () => doc.removeEventListener("pointerdown", onDown, true);
  }, [open, doc]);
}
