/** Whether the person is at the screen, as the event stream reports it. */

const PRESENCE_AVAILABLE_MS = 600_000;
const PRESENCE_REPORT_MS = 25_000;

export interface PresenceReport {
  active: boolean;
  available: boolean;
}

export interface PresenceEnvironment {
  /** Where input, focus and blur events arrive (the window). */
  target: EventTarget;
  /** The page: its visibility, focus and "visibilitychange". */
  page: Pick<Document, "visibilityState" | "hasFocus" | "addEventListener" | "removeEventListener">;
  now: () => number;
  setInterval: (callback: () => void, ms: number) => unknown;
  clearInterval: (handle: unknown) => void;
}

export interface PresenceShared {
  lastInput: number;
}

const INPUT_EVENTS = ["pointermove", "pointerdown", "keydown", "wheel", "touchstart"] as const;

function browserEnvironment(): PresenceEnvironment {
  return {
    target: window,
    page: document,
    now: () => Date.now(),
    setInterval: (callback, ms) => window.setInterval(callback, ms),
    clearInterval: (handle) => window.clearInterval(handle as number),
  };
}

/**
 * Tells `report` whether the person is at the screen: on every change and, forced,
 * every 25 seconds. Returns the function that stops watching.
 */
export function watchPresence(
  report: (state: PresenceReport) => void,
  environment: PresenceEnvironment = browserEnvironment(),
  shared: PresenceShared = { lastInput: environment.now() },
): () => void {
  const { target, page, now } = environment;
  let last: PresenceReport | null = null;

  const looking = () => page.visibilityState === "visible" && page.hasFocus();
  const send = (forced: boolean) => {
    const available = now() - shared.lastInput < PRESENCE_AVAILABLE_MS;
    const next = { active: looking() && available, available };
    if (!forced && last && last.active === next.active && last.available === next.available) return;
    last = next;
    report(next);
  };
  const onInput = () => {
    if (!looking()) return;
    shared.lastInput = now();
    send(false);
  };
  const onFocusChange = () => {
    if (looking()) shared.lastInput = now();
    send(false);
  };

  for (const type of INPUT_EVENTS) target.addEventListener(type, onInput, { passive: true });
  target.addEventListener("focus", onFocusChange);
  target.addEventListener("blur", onFocusChange);
  page.addEventListener("visibilitychange", onFocusChange);

  send(false);
  const timer = environment.setInterval(() => send(true), PRESENCE_REPORT_MS);

  return () => {
    environment.clearInterval(timer);
    for (const type of INPUT_EVENTS) target.removeEventListener(type, onInput);
    target.removeEventListener("focus", onFocusChange);
    target.removeEventListener("blur", onFocusChange);
    page.removeEventListener("visibilitychange", onFocusChange);
  };
}
