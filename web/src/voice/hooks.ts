import { useEffect, type RefObject } from "react";
import { useVoice } from "./context";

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
