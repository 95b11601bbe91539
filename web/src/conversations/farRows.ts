import { useCallback, useLayoutEffect, useRef, type RefObject } from "react";

/*
 * Rows more than a screen away from what the list shows are marked `data-far`, and the style
 * gives marked rows layout and style containment. When an older page's slice goes in above,
 * every row below it moves; a contained row moves as one piece, so the engine does not walk
 * everything inside each row of a long list again for each slice. Rows near the view are never
 * marked, so their hover bars and menus overlap their neighbours as before.
 */

/** How far beyond the list's view, above and below, rows count as near. */
const NEAR_MARGIN = "100% 0px";

/** A ref for each row: the list's rows far from its view get `data-far`. */
export function useFarRows(containerRef: RefObject<HTMLElement | null>, listShown: boolean): (row: HTMLElement | null) => (() => void) | undefined {
  const rows = useRef(new Set<HTMLElement>());
  const observer = useRef<IntersectionObserver | null>(null);

  useLayoutEffect(() => {
    const container = containerRef.current;
    if (!listShown || !container || typeof IntersectionObserver === "undefined") return undefined;
    const watcher = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) (entry.target as HTMLElement).toggleAttribute("data-far", !entry.isIntersecting);
      },
      { root: container, rootMargin: NEAR_MARGIN },
    );
    observer.current = watcher;
    for (const row of rows.current) watcher.observe(row);
    return () => {
      watcher.disconnect();
      observer.current = null;
    };
  }, [containerRef, listShown]);

  return useCallback((row: HTMLElement | null) => {
    if (!row) return undefined;
    rows.current.add(row);
    observer.current?.observe(row);
    return () => {
      rows.current.delete(row);
      observer.current?.unobserve(row);
    };
  }, []);
}
