import { lazy, Suspense } from "react";
import { useHuddles } from "./context";
import { useMeetings } from "./meetingsContext";

const LazyRings = lazy(() => import("./entry").then((m) => ({ default: m.HuddleRings })));
const LazySchedule = lazy(() => import("./ScheduleHuddleDialog").then((m) => ({ default: m.ScheduleHuddleDialogHost })));
const LazyWindow = lazy(() => import("./HuddleWindow").then((m) => ({ default: m.HuddleWindow })));

/** The floating huddle pieces over the main window: the rings and the huddle window. */
export function HuddleHosts() {
  const h = useHuddles();
  const m = useMeetings();
  return (
    <>
      {h.media ? (
        <Suspense fallback={null}>
          <LazyWindow />
        </Suspense>
      ) : null}
      {m?.scheduling ? (
        <Suspense fallback={null}>
          <LazySchedule />
        </Suspense>
      ) : null}
      {h.available && (h.ringing.length || m?.reminders.length) ? (
        <Suspense fallback={null}>
          <LazyRings />
        </Suspense>
      ) : null}
    </>
  );
}
