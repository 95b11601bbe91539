import { useCallback, useRef } from "react";

/**
 * A function that stays the same for the component's life and calls the latest `handler` it was
 * given: children that take it don't draw again when the caller makes a new handler each render.
 * Call it from events and effects, not while rendering.
 */
export function useLatestCallback<Args extends unknown[], Result>(handler: (...args: Args) => Result): (...args: Args) => Result {
  const latest = useRef(handler);
  latest.current = handler;
  return useCallback((...args: Args) => latest.current(...args), []);
}
