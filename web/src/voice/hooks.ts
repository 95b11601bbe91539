import { useEffect, useState, type RefObject } from "react";
import { useVoice } from "./context";

/** Seconds since startMs, refreshed every second while active. */
export function useElapsedSeconds(startMs: number | null, active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1_000);
    return () => clearInterval(timer);
  }, [active]);
  return startMs === null ? 0 : Math.max(0, (now - startMs) / 1000);
}

/** Writes the call's levels into "--call-agent" and "--call-caller" on every frame while active. */
export function useCallLevelVars(ref: RefObject<HTMLElement | null>, active: boolean): void {
  const { session, view } = useVoice();
  const live = active && Boolean(session) && view?.phase === "live";
  useEffect(() => {
    if (!live || !session) return;
    let frame = 0;
    const draw = () => {
      const element = ref.current;
      if (element) {
        const { caller, agent } = session.levels();
        element.style.setProperty("--call-agent", agent.toFixed(3));
        element.style.setProperty("--call-caller", caller.toFixed(3));
      }
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => cancelAnimationFrame(frame);
  }, [live, session, ref]);
}
