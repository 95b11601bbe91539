import { useEffect, useState } from "react";
import * as bridge from "../lib/bridge";
import type { KeepAwakeState, Settings } from "./types";

const getKeepAwakeState = () => bridge.invoke<KeepAwakeState>("keep_awake_state");
export const saveKeepAwakeSettings = (settings: Settings) => bridge.invoke<KeepAwakeState>("keep_awake_set", { settings });
export const keepAwakeUntil = (until: number | null) => bridge.invoke<KeepAwakeState>("keep_awake_once", { until, off: false });
export const stopKeepAwake = () => bridge.invoke<KeepAwakeState>("keep_awake_once", { until: null, off: true });
export const getLoginItem = () => bridge.invoke<boolean | null>("login_item_state");
export const setLoginItem = (on: boolean) => bridge.invoke<boolean | null>("login_item_set", { on });

/** The host's keep-awake state, kept current by its events; always null outside the app. */
export function useKeepAwakeState(): [KeepAwakeState | null, (state: KeepAwakeState) => void] {
  const [state, setState] = useState<KeepAwakeState | null>(null);
  useEffect(() => {
    if (!bridge.inShell()) return;
    let alive = true;
    getKeepAwakeState().then(
      (answer) => alive && setState(answer),
      () => {},
    );
    const stop = bridge.listen<KeepAwakeState>("keep-awake:state", (payload) => alive && setState(payload));
    return () => {
      alive = false;
      void stop.then((off) => off());
    };
  }, []);
  return [state, setState];
}

/** The current time, refreshed every 30 seconds. */
export function useHalfMinuteClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), 30_000);
    return () => window.clearInterval(timer);
  }, []);
  return now;
}
