import { useCallback, useRef, useState } from "react";

/**
 * State whose setter does nothing when handed the value it last set. React's own check for an
 * unchanged value is skipped while the component still has work left over from its last update,
 * and then it draws the component again only to find nothing changed: for a component that sets
 * state from a layout effect after each commit (a measurement), that is a second pass at every
 * commit, which in a long message list means walking the whole list again.
 */
export function useQuietState<T>(initial: T | (() => T)): [T, (next: T) => void] {
  const [value, setValue] = useState(initial);
  const last = useRef(value);
  const set = useCallback((next: T) => {
    if (Object.is(last.current, next)) return;
    last.current = next;
    setValue(next);
  }, []);
  return [value, set];
}
