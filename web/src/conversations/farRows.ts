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
 *
 * In a very long list even skipped rows cost: every layout still walks their boxes, and every
 * garbage collection walks their elements and components. From `LET_GO_FROM` rows on, a far group
 * lets its rows go altogether and stands in as an empty box of the same height, unless something
 * in it must stay: the focus, a selection, a playing recording or video, or an element marked
 * `data-hold` (a message being edited, an unfolded body, a poll option being written). The list
 * keeps the rows it looks for in the page too (a jump's message, the new-messages line, unread
 * rows). Its rows come back when it comes near again. Shorter lists keep all their rows, and each
 * row all of its state. When a list grows long, the groups already far (which the observer will
 * not report again until they come near) let their rows go a few a frame, so what was loaded
 * first does not stay in the page for good.
 *
 * The engine works out every watched group's place at each frame the list scrolls, so a long list
 * watches only the groups near its view and a few on each side of them: scrolling reaches a group
 * only through its neighbours, and a group that comes near has its own neighbours watched in turn.
 * Should no watched group be near (the list jumped far), every group is watched again until one is.
 */

/** How far beyond the list's view, above and below, groups count as near. */
const NEAR_MARGIN = "100% 0px";

/** From how many rows on a far group lets its rows go (see above). */
export const LET_GO_FROM = 1500;

/** How many groups already far let their rows go in one frame once the list has grown long. */
const LET_GO_PER_FRAME = 4;

/** In a long list, how many groups on each side of a near one are watched (see above). */
export const WATCHED_AROUND = 4;

/** The attribute every group of rows carries, so the list can find them in the page's order. */
export const ROW_GROUP_ATTRIBUTE = "data-row-group";

/** Spread on a group's box: its mark (see ROW_GROUP_ATTRIBUTE). */
export const ROW_GROUP_MARK = { [ROW_GROUP_ATTRIBUTE]: "" } as const;

/** Whether a group holds something its rows must stay in the page for. */
export function holdsRows(group: HTMLElement): boolean {
  const page = group.ownerDocument;
  if (page.activeElement && group.contains(page.activeElement)) return true;
  if (group.querySelector("[data-hold]")) return true;
  for (const media of group.querySelectorAll<HTMLMediaElement>("audio, video")) {
    if (!media.paused) return true;
  }
  const selection = page.getSelection();
  if (!selection || selection.isCollapsed) return false;
  for (let index = 0; index < selection.rangeCount; index++) {
    if (selection.getRangeAt(index).intersectsNode(group)) return true;
  }
  return false;
}

/** Told the height a far group stands in with once it has let its rows go, or null to draw them. */
export type StandIn = (height: number | null) => void;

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

/**
 * Draws a group again (taking its rows back if it stood in for them), and asks the observer for a
 * fresh report of it with the box it now has.
 */
function redraw(group: HTMLElement, standIn: StandIn | undefined, farHeight: WeakMap<Element, number>, askAgain: (group: HTMLElement) => void): void {
  farHeight.delete(group);
  standIn?.(null);
  markGroup(group, false, NO_BOX);
  askAgain(group);
}

/**
 * The groups a long list watches: those near its view and `WATCHED_AROUND` on each side of each,
 * in the page's order; null when none is near, and every group is to be watched.
 */
function groupsAround(ordered: ArrayLike<HTMLElement>, near: ReadonlySet<Element>): Set<HTMLElement> | null {
  if (near.size === 0) return null;
  const around = new Set<HTMLElement>();
  for (let index = 0; index < ordered.length; index += 1) {
    if (!near.has(ordered[index])) continue;
    const last = Math.min(ordered.length - 1, index + WATCHED_AROUND);
    for (let other = Math.max(0, index - WATCHED_AROUND); other <= last; other += 1) around.add(ordered[other]);
  }
  return around;
}

export interface FarRowGroups {
  /** The ref of each group of rows, with what to tell it when it lets its rows go or takes them back. */
  ref: (group: HTMLElement | null, standIn?: StandIn) => (() => void) | undefined;
  /**
   * A group whose rows changed: drawn again now, and marked afresh from its new size. A group
   * still `filling` (an older page's rows go into it a slice a frame) is not set aside meanwhile.
   */
  changed: (group: HTMLElement, filling?: boolean) => void;
}

/**
 * Watches the list's groups of rows: those far from its view get `data-far`, and while `long`
 * (the list has `LET_GO_FROM` rows or more) they let their rows go.
 */
export function useFarRowGroups(containerRef: RefObject<HTMLElement | null>, listShown: boolean, long = false): FarRowGroups {
  const groups = useRef(new Map<HTMLElement, StandIn | undefined>());
  const observer = useRef<IntersectionObserver | null>(null);
  // When each group's rows last changed: a report measured before that has a size gone stale.
  const changedAt = useRef(new WeakMap<Element, number>());
  // Groups an older page is still being drawn into. Set aside between two slices, such a group
  // would be drawn again whole at the next one (all its rows laid out, not just the slice).
  const filling = useRef(new WeakSet<Element>());
  // Whether far groups let their rows go. A group set aside before the list grew long keeps its
  // rows until its next report: letting them all go at once would hold up the page.
  const letGo = useRef(long);
  // The height each far group was last measured with: what it stands in with once it lets go.
  const farHeight = useRef(new WeakMap<Element, number>());
  // The groups the observer watches, those of them it has not reported on since, and those its
  // last reports found near the view.
  const watched = useRef(new Set<HTMLElement>());
  const unreported = useRef(new WeakSet<Element>());
  const near = useRef(new Set<HTMLElement>());

  const watch = useCallback((group: HTMLElement) => {
    const watcher = observer.current;
    if (!watcher) return;
    // Watched afresh, a group is reported on with the box it has now.
    if (watched.current.has(group)) watcher.unobserve(group);
    watcher.observe(group);
    watched.current.add(group);
    unreported.current.add(group);
  }, []);

  // A long list watches the groups around its near ones; a shorter one (or one that jumped to
  // where no watched group is near) watches them all.
  const narrow = useCallback(() => {
    const watcher = observer.current;
    const container = containerRef.current;
    if (!watcher || !container) return;
    const around = letGo.current ? groupsAround(container.querySelectorAll<HTMLElement>(`[${ROW_GROUP_ATTRIBUTE}]`), near.current) : null;
    if (around) {
      for (const group of [...watched.current]) {
        if (around.has(group) || unreported.current.has(group)) continue;
        watcher.unobserve(group);
        watched.current.delete(group);
      }
    }
    for (const group of around ?? groups.current.keys()) {
      if (!watched.current.has(group) && groups.current.has(group)) watch(group);
    }
  }, [containerRef, watch]);

  useLayoutEffect(() => {
    letGo.current = long;
    if (!long) {
      narrow();
      return undefined;
    }
    const waiting = [...groups.current.keys()].filter((group) => farHeight.current.has(group));
    let frame = 0;
    const next = () => {
      for (const group of waiting.splice(0, LET_GO_PER_FRAME)) {
        const height = farHeight.current.get(group);
        // Still far, still in the list, and measured since its rows last changed.
        if (height === undefined || !groups.current.has(group) || !group.hasAttribute("data-far") || holdsRows(group)) continue;
        groups.current.get(group)?.(height);
      }
      if (waiting.length > 0) frame = requestAnimationFrame(next);
    };
    if (waiting.length > 0) frame = requestAnimationFrame(next);
    return () => cancelAnimationFrame(frame);
  }, [long, narrow]);

  useLayoutEffect(() => {
    const container = containerRef.current;
    if (!listShown || !container || typeof IntersectionObserver === "undefined") return undefined;
    const watcher = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const group = entry.target as HTMLElement;
          if (!groups.current.has(group)) continue;
          unreported.current.delete(group);
          const standIn = groups.current.get(group);
          // Rows went in after this was measured: the box is stale, so the group is drawn and asked about again.
          if ((changedAt.current.get(group) ?? -Infinity) >= entry.time) {
            redraw(group, standIn, farHeight.current, watch);
          } else {
            if (entry.isIntersecting) near.current.add(group);
            else near.current.delete(group);
            const box = entry.boundingClientRect;
            const far = !entry.isIntersecting && !filling.current.has(group);
            markGroup(group, far, box);
            if (far && box.height > 0) farHeight.current.set(group, box.height);
            else farHeight.current.delete(group);
            standIn?.(far && letGo.current && box.height > 0 && !holdsRows(group) ? box.height : null);
          }
        }
        // A shorter list watches every group already.
        if (letGo.current) narrow();
      },
      { root: container, rootMargin: NEAR_MARGIN },
    );
    observer.current = watcher;
    // The sets live as long as the list; a new watcher starts them afresh.
    const watchedNow = watched.current;
    const nearNow = near.current;
    watchedNow.clear();
    nearNow.clear();
    for (const group of groups.current.keys()) watch(group);
    return () => {
      watcher.disconnect();
      observer.current = null;
      watchedNow.clear();
      nearNow.clear();
    };
  }, [containerRef, listShown, narrow, watch]);

  const ref = useCallback(
    (group: HTMLElement | null, standIn?: StandIn) => {
      if (!group) return undefined;
      groups.current.set(group, standIn);
      watch(group);
      return () => {
        groups.current.delete(group);
        near.current.delete(group);
        if (watched.current.delete(group)) observer.current?.unobserve(group);
      };
    },
    [watch],
  );

  const changed = useCallback(
    (group: HTMLElement, stillFilling = false) => {
      changedAt.current.set(group, performance.now());
      const wasFilling = filling.current.has(group);
      if (stillFilling) filling.current.add(group);
      else filling.current.delete(group);
      // A group that has just been filled asks for a fresh report, since the one it had was passed over.
      if (group.hasAttribute("data-far") || (wasFilling && !stillFilling)) redraw(group, groups.current.get(group), farHeight.current, watch);
    },
    [watch],
  );

  return useMemo(() => ({ ref, changed }), [ref, changed]);
}
