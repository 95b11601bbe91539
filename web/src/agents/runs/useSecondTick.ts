import { useEffect, useState, useSyncExternalStore } from "react";

/*
 * One clock for every card that shows moving times: all of them draw in the same task once a
 * second, so a page of many active runs lays out once per second rather than once per card.
 */

const listeners = new Set<() => void>();
let second = 0;
let timer: number | undefined;

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  if (timer === undefined) {
    timer = window.setInterval(() => {
      second += 1;
      for (const each of [...listeners]) each();
    }, 1000);
  }
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && timer !== undefined) {
      window.clearInterval(timer);
      timer = undefined;
    }
  };
}

const current = () => second;
const never = () => () => undefined;

/** Draws the calling component again once a second while `active`, so the times it shows move. */
export function useSecondTick(active: boolean): number {
  return useSyncExternalStore(active ? subscribe : never, current, current);
}

// ---------------------------------------------------------------------------------------
// Cards out of sight don't tick: their times are right again the moment they scroll back in.

const seen = new WeakMap<Element, (visible: boolean) => void>();
let observer: IntersectionObserver | null = null;

function watch(element: Element, onChange: (visible: boolean) => void): () => void {
  if (typeof IntersectionObserver === "undefined") {
    onChange(true);
    return () => undefined;
  }
  observer ??= new IntersectionObserver((entries) => {
    for (const entry of entries) seen.get(entry.target)?.(entry.isIntersecting);
  });
  seen.set(element, onChange);
  observer.observe(element);
  return () => {
    seen.delete(element);
    observer?.unobserve(element);
  };
}

/** Whether the element is on screen (true until first told otherwise). */
export function useInView(): [(element: Element | null) => void, boolean] {
  const [visible, setVisible] = useState(true);
  const [element, setElement] = useState<Element | null>(null);
  useEffect(() => (element ? watch(element, setVisible) : undefined), [element]);
  return [setElement, visible];
}
