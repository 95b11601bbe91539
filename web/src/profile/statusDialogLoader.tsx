import { Suspense, lazy } from "react";

const StatusDialog = lazy(() => import("./StatusDialog"));

/** The "Set a status" dialog, loaded the first time it opens. */
export function LazyStatusDialog({ onClose }: { onClose: () => void }) {
  return (
    <Suspense fallback={null}>
      <StatusDialog onClose={onClose} />
    </Suspense>
  );
}
