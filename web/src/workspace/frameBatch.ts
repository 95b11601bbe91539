/**
 * Coalesces draws to one per animation frame: a burst of stream events changes the store at once
 * (handlers read it through a ref) but is drawn once. A window that draws no frames (hidden,
 * minimised) still gets its draw within `FALLBACK_MS`, since views beyond the page (the dock and
 * tray counts) follow the drawn state.
 */
const FALLBACK_MS = 100;

interface FrameBatch {
  /** Draws at the next frame (or after `FALLBACK_MS`), once however often asked before it. */
  schedule(): void;
  /** Draws now if a draw is waiting, and drops the waiting one. */
  flush(): void;
  /** Drops a waiting draw without drawing. */
  cancel(): void;
}

/** Whether React's `act` drives the page (the view tests): it flushes only React's own work, not a frame. */
function underAct(): boolean {
  return (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT === true;
}

export function frameBatch(draw: () => void): FrameBatch {
  let frame: number | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancel = () => {
    if (frame !== null) cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
    frame = null;
    timer = null;
  };
  const run = () => {
    cancel();
    draw();
  };
  return {
    schedule() {
      if (underAct()) return void draw();
      if (timer !== null) return;
      timer = setTimeout(run, FALLBACK_MS);
      if (typeof requestAnimationFrame === "function") frame = requestAnimationFrame(run);
    },
    flush() {
      if (timer !== null) run();
    },
    cancel,
  };
}
