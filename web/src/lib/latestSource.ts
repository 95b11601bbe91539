import { useLayoutEffect, useMemo, useRef, useSyncExternalStore } from "react";

/** A value that changes, handed out through an object that does not. */
export interface LatestSource<T> {
  get(): T;
  subscribe(listener: () => void): () => void;
}

const anyChange = <T,>(before: T, after: T) => before !== after;

/**
 * Hands `value` to readers through one lasting source instead of a context whose value changes
 * (React searches everything below a changed context that did not draw again for its readers).
 * A new value is published once it is committed, and listeners are told then (when `tells(before,
 * after)` says the change concerns them), all in the same task: until then a reader drawn along
 * with its parent reads the value its parent was drawn with, never a newer one.
 */
export function useLatestSource<T>(value: T, tells: (before: T, after: T) => boolean = anyChange): LatestSource<T> {
  const latest = useRef(value);
  const listeners = useRef(new Set<() => void>());
  const source = useMemo<LatestSource<T>>(
    () => ({
      get: () => latest.current,
      subscribe: (listener) => {
        listeners.current.add(listener);
        return () => {
          listeners.current.delete(listener);
        };
      },
    }),
    [],
  );
  useLayoutEffect(() => {
    const before = latest.current;
    if (before === value) return;
    latest.current = value;
    if (tells(before, value)) for (const listener of [...listeners.current]) listener();
  }, [value, tells]);
  return source;
}

const subscribeNowhere = () => () => {};
const nothing = () => null;

/** The source's value, drawing the reader again whenever it changes; null without a source. */
export function useSourceValue<T>(source: LatestSource<T> | null): T | null {
  return useSyncExternalStore(source?.subscribe ?? subscribeNowhere, source?.get ?? nothing);
}

/**
 * What `pick` reads of the source's value, or undefined without a source. The reader draws again
 * only when the picked value changes (compared by identity), so `pick` must hand back something the
 * value keeps (a record, a callback, a string), never a new object or array.
 */
export function useSourcePick<T, P>(source: LatestSource<T> | null, pick: (value: T) => P): P | undefined {
  return useSyncExternalStore(source?.subscribe ?? subscribeNowhere, () => (source ? pick(source.get()) : undefined));
}
