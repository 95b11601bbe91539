import { useCallback, useState } from "react";

/** How many rows of a long list are drawn at first, and how many each "Show more" adds. */
export const SHOWN_STEP = 100;

/**
 * A long list drawn a step at a time: the first `step` rows, then `step` more on each `more()`.
 * What is filtered or counted is still the whole list; only what is drawn is bounded. A new `from`
 * (another filter, another page) starts again from the first step.
 */
export function useShownCount(from: unknown, step: number = SHOWN_STEP): { shown: number; more: () => void } {
  const [state, setState] = useState({ from, shown: step });
  const current = state.from === from ? state.shown : step;
  if (state.from !== from) setState({ from, shown: step });
  const more = useCallback(() => setState((now) => ({ from, shown: (now.from === from ? now.shown : step) + step })), [from, step]);
  return { shown: current, more };
}
