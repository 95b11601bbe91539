import { useEffect, useRef } from "react";

/** Calls `handler` on Escape anywhere in the window while `handler` is given. */
export function useEscape(handler: (() => void) | undefined): void {
  const ref = useRef(handler);
  ref.current = handler;
  const active = Boolean(handler);
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      ref.current?.();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [active]);
}
