import { useEffect, useRef, type RefObject } from "react";
import { SEEN_AFTER_MS, showsEnough } from "./listLogic";

const THRESHOLDS = Array.from({ length: 21 }, (_, i) => i / 20);

function pageLooked(doc: Document): boolean {
  return doc.visibilityState === "visible" && doc.hasFocus();
}

/**
 * Reports rows marked `data-unread-message` once each has stayed in view for
 * 1400 ms, with enough of it showing, while the page has focus and is visible.
 */
export function useSeenTracking(
  containerRef: RefObject<HTMLElement | null>,
  enabled: boolean,
  onSeen: ((ids: string[]) => void) | undefined,
  /** Changes whenever the rows may have changed. */
  rowsKey: unknown,
): void {
  const onSeenRef = useRef(onSeen);
  onSeenRef.current = onSeen;
  const seenRef = useRef(new Set<string>());

  useEffect(() => {
    const container = containerRef.current;
    if (!enabled || !container || typeof IntersectionObserver === "undefined") return undefined;
    const doc = container.ownerDocument;
    const win = doc.defaultView ?? window;
    const timers = new Map<string, number>();
    const showing = new Set<string>();

    const cancelAll = () => {
      for (const timer of timers.values()) win.clearTimeout(timer);
      timers.clear();
    };
    const arm = (id: string) => {
      if (timers.has(id) || seenRef.current.has(id) || !pageLooked(doc)) return;
      timers.set(
        id,
        win.setTimeout(() => {
          timers.delete(id);
          if (!showing.has(id) || !pageLooked(doc)) return;
          seenRef.current.add(id);
          onSeenRef.current?.([id]);
        }, SEEN_AFTER_MS),
      );
    };

    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const id = (entry.target as HTMLElement).dataset.unreadMessage;
          if (!id) continue;
          if (entry.isIntersecting && showsEnough(entry.intersectionRect.height, entry.boundingClientRect.height)) {
            showing.add(id);
            arm(id);
          } else {
            showing.delete(id);
            const timer = timers.get(id);
            if (timer !== undefined) win.clearTimeout(timer);
            timers.delete(id);
          }
        }
      },
      { root: container, threshold: THRESHOLDS },
    );
    for (const row of container.querySelectorAll<HTMLElement>("[data-unread-message]")) {
      if (!seenRef.current.has(row.dataset.unreadMessage ?? "")) observer.observe(row);
    }

    const onAttention = () => {
      if (pageLooked(doc)) for (const id of showing) arm(id);
      else cancelAll();
    };
    win.addEventListener("focus", onAttention);
    win.addEventListener("blur", onAttention);
    doc.addEventListener("visibilitychange", onAttention);
    return () => {
      observer.disconnect();
      cancelAll();
      win.removeEventListener("focus", onAttention);
      win.removeEventListener("blur", onAttention);
      doc.removeEventListener("visibilitychange", onAttention);
    };
  }, [containerRef, enabled, rowsKey]);
}
