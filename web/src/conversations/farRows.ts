import { useCallback, useLayoutEffect, useMemo, useRef, type RefObject } from "react";
import { setBodiesAside } from "./bodySize";

/*
 * Groups of rows more than a screen away from what the list shows are marked `data-far`, and the
 * style lets the engine skip a marked group's rows altogether (no style, layout, paint or hit
 * testing inside it) while the group keeps the size it had when last drawn. A long list then
 * costs, each frame, about what its near rows cost: when an older page's slice goes in above,
 * only the near groups are drawn again. Watching groups rather than rows keeps the observer's own
 * work a small fraction of the list's length.
 *
 * The size kept is the one the observer measured with its report. A group whose rows changed
 * after that measurement (a slice went into it) is not marked from that report: it stays drawn and
 * is watched again, so a far group never stands in with a size it no longer has. Groups near the
 * view are never marked, so their rows' hover bars and menus overlap their neighbours as before.
 * The bodies of a far group are not watched for size changes while it is far (see bodySize).
 */

/** How far beyond the list's view, above and below, groups count as near. */
const NEAR_MARGIN = "100% 0px";

/**
 * Marks a group far or near. A far group keeps, as its stand-in size, the box it had when last
 * drawn (the observer measured it along with its report, so reading it costs no layout). A group
 * without a box (its list not shown) is left near: it has no size to keep.
 */
export function markGroup(group: HTMLElement, far: boolean, box: { width: number; height: number }): void {
  const keep = far && box.height > 0;
  if (group.hasAttribute("data-far") !== keep) setBodiesAside(group, keep);
  group.toggleAttribute("data-far", keep);
  group.style.containIntrinsicSize = keep ? `${box.width}px ${box.height}px` : "";
}

const NO_BOX = { width: 0, height: 0 };

/** Draws a group again, and asks the observer for a fresh report of it with the box it now has. */
function redraw(watcher: IntersectionObserver | null, group: HTMLElement): void {
  markGroup(group, false, NO_BOX);
  watcher?.unobserve(group);
  watcher?.observe(group);
}

export interface FarRowGroups {
  /** The ref of each group of rows. */
  ref: (group: HTMLElement | null) => (() => void) | undefined;
  /**
   * A group whose rows changed: drawn again now, and marked afresh from its new size. A group
   * still `filling` (an older page's rows go into it a slice a frame) is not set aside meanwhile.
   */
  changed: (group: HTMLElement, filling?: boolean) => void;
}

/** Watches the list's groups of rows: those far from its view get `data-far`. */
export function useFarRowGroups(containerRef: RefObject<HTMLElement | null>, listShown: boolean): FarRowGroups {
  const groups = useRef(new Set<HTMLElement>());
  const observer = useRef<IntersectionObserver | null>(null);
  // When each group's rows last changed: a report measured before that has a size gone stale.
  const changedAt = useRef(new WeakMap<Element, number>());
  // Groups an older page is still being drawn into. Set aside between two slices, such a group
  // would be drawn again whole at the next one (all its rows laid out, not just the slice).
  const filling = useRef(new WeakSet<Element>());

  useLayoutEffect(() => {
    const container = containerRef.current;
    if (!listShown || !container || typeof IntersectionObserver === "undefined") return undefined;
    const watcher = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const group = entry.target as HTMLElement;
          // Rows went in after this was measured: the box is stale, so the group is drawn and asked about again.
          if ((changedAt.current.get(group) ?? -Infinity) >= entry.time) redraw(watcher, group);
          else markGroup(group, !entry.isIntersecting && !filling.current.has(group), entry.boundingClientRect);
        }
      },
      { root: container, rootMargin: NEAR_MARGIN },
    );
    observer.current = watcher;
    for (const group of groups.current) watcher.observe(group);
    return () => {
      watcher.disconnect();
      observer.current = null;
    };
  }, [containerRef, listShown]);

  const ref = useCallback((group: HTMLElement | null) => {
    if (!group) return undefined;
    groups.current.add(group);
    observer.current?.observe(group);
    return () => {
      groups.current.delete(group);
      observer.current?.unobserve(group);
    };
  }, []);

  const changed = useCallback((group: HTMLElement, stillFilling = false) => {
    changedAt.current.set(group, performance.now());
    const wasFilling = filling.current.has(group);
    if (stillFilling) filling.current.add(group);
    else filling.current.delete(group);
    // A group that has just been filled asks for a fresh report, since the one it had was passed over.
    if (group.hasAttribute("data-far") || (wasFilling && !stillFilling)) redraw(observer.current, group);
  }, []);

  return useMemo(() => ({ ref, changed }), [ref, changed]);
}
