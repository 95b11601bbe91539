import { useEffect, useState } from "react";

/**
 * Code that loads on first use, held once it has arrived, so that what it draws can be drawn
 * without suspending. React shows what replaces a suspense fallback no sooner than 300 ms after
 * the fallback appeared; opening the workspace has no use for that wait.
 */
export interface Loaded<T> {
  /** Starts the load (once) and answers it. */
  load: () => Promise<T>;
  /** What has arrived so far: null until then. */
  current: () => T | null;
}

export function loadedOnce<T>(start: () => Promise<T>): Loaded<T> {
  let asked: Promise<T> | null = null;
  let arrived: T | null = null;
  return {
    load: () =>
      (asked ??= start().then((value) => {
        arrived = value;
        return value;
      })),
    current: () => arrived,
  };
}

/**
 * The loaded code once it is in, else null (and the load is started when `enabled`). A load that
 * fails is thrown where the code would have been drawn, for the error boundary around it.
 */
export function useLoaded<T>(code: Loaded<T>, enabled = true): T | null {
  const [, arrived] = useState(0);
  const [failure, setFailure] = useState<{ error: unknown } | null>(null);
  const current = code.current();
  useEffect(() => {
    if (!enabled || current) return undefined;
    let alive = true;
    code.load().then(
      () => alive && arrived((n) => n + 1),
      (error: unknown) => alive && setFailure({ error }),
    );
    return () => {
      alive = false;
    };
  }, [code, enabled, current]);
  if (failure) throw failure.error;
  return current;
}
