import { useEffect, useRef, useState } from "react";

/*
 * Waiting for a sign-in the person finishes in the system browser: the server is asked every few
 * seconds, and at once when the window comes back into focus, until it reports the link.
 */

export const SIGN_IN_POLL_MS = 3000;
/** After this many checks (two minutes) the wait ends without a word. */
export const SIGN_IN_MAX_TICKS = 40;

export type SignInKind = "link" | "act";

export function useBrowserSignInWait<T>(
  load: () => Promise<T>,
  done: (result: T, kind: SignInKind) => boolean,
  onDone: (kind: SignInKind, result: T) => void,
): [SignInKind | null, (kind: SignInKind | null) => void] {
  const [waiting, setWaiting] = useState<SignInKind | null>(null);
  const latest = useRef({ load, done, onDone });
  latest.current = { load, done, onDone };

  useEffect(() => {
    if (!waiting) return;
    let ticks = 0;
    let over = false;
    const check = async () => {
      if (over) return;
      const result = await latest.current.load().catch(() => undefined);
      if (over || result === undefined) return;
      if (latest.current.done(result, waiting)) {
        over = true;
        setWaiting(null);
        latest.current.onDone(waiting, result);
      }
    };
    const timer = window.setInterval(() => {
      ticks += 1;
      if (ticks > SIGN_IN_MAX_TICKS) {
        over = true;
        setWaiting(null);
        return;
      }
      void check();
    }, SIGN_IN_POLL_MS);
    const onFocus = () => void check();
    window.addEventListener("focus", onFocus);
    return () => {
      over = true;
      window.clearInterval(timer);
      window.removeEventListener("focus", onFocus);
    };
  }, [waiting]);

  return [waiting, setWaiting];
}
