import { lazy, Suspense } from "react";
import { useHuddles } from "./context";

const LazyRings = lazy(() => import("./entry").then((m) => ({ default: m.HuddleRings })));
const LazyWindow = lazy(() => import("./HuddleWindow").then((m) => ({ default: m.HuddleWindow })));

/** The floating huddle pieces over the main window: the rings and the huddle window. */
export function HuddleHosts() {
  const h = useHuddles();
  return (
    <>
      {h.media ? (
        <Suspense fallback={null}>
          <LazyWindow />
        </Suspense>
      ) : null}
      {h.available && h.ringing.length ? (
        <Suspense fallback={null}>
          <LazyRings />
        </Suspense>
      ) : null}
    </>
  );
}
