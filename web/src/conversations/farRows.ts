import { useCallback, useLayoutEffect, useRef, type RefObject } from "react";

/*
 * Groups of rows more than a screen away from what the list shows are marked `data-far`, and the
 * style gives marked groups layout and style containment. When an older page's slice goes in
 * above, every group below it moves; a contained group moves as one piece, and the engine keeps
 * what is inside it (a row's positioned parts among them) under that one piece, so painting and
 * hit testing a long list pass over a few hundred groups, not every part of every row. Watching
 * groups rather than rows also keeps the observer's work a small fraction of the list's length.
 * Groups near the view are never marked, so their rows' hover bars and menus overlap their
 * neighbours as before.
 */

/** How far beyond the list's view, above and below, groups count as near. */
const NEAR_MARGIN = "100% 0px";

/** A ref for each group of rows: the list's groups far from its view get `data-far`. */
export function useFarRowGroups(containerRef: RefObject<HTMLElement | null>, listShown: boolean): (group: HTMLElement | null) => (() => void) | undefined {
  const groups = useRef(new Set<HTMLElement>());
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
    for (const group of groups.current) watcher.observe(group);
    return () => {
      watcher.disconnect();
      observer.current = null;
    };
  }, [containerRef, listShown]);

  return useCallback((group: HTMLElement | null) => {
    if (!group) return undefined;
    groups.current.add(group);
    observer.current?.observe(group);
    return () => {
      groups.current.delete(group);
      observer.current?.unobserve(group);
    };
  }, []);
}
