import { useEffect, useState } from "react";

/** Draws the calling component again once a second while `active`, so the times it shows move. */
export function useSecondTick(active: boolean): number {
  const [tick, setTick] = useState(0);
  useEffect(() => {
    if (!active) return undefined;
    const timer = window.setInterval(() => setTick((n) => n + 1), 1000);
    return () => window.clearInterval(timer);
  }, [active]);
  return tick;
}
