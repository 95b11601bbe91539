/* Where clips sit in the composer and in messages; each view loads as its own chunk when first drawn. */
import { lazy, Suspense, useMemo, type ReactNode } from "react";
import type { Attachment } from "../api/types";
import type { ClipPreviewSlotProps, ClipRecorderSlotProps } from "../composer/services";
import { MessageServicesContext, useMessageServices } from "../conversations/host";

const LazyRecorder = lazy(() => import("./ClipRecorder").then((m) => ({ default: m.ClipRecorder })));
const LazyPreview = lazy(() => import("./ClipPreview").then((m) => ({ default: m.ClipPreview })));
const LazyPlayer = lazy(() => import("./ClipPlayer").then((m) => ({ default: m.ClipPlayer })));

export const clipRecorderSlot = (props: ClipRecorderSlotProps) => (
  <Suspense fallback={null}>
    <LazyRecorder {...props} />
  </Suspense>
);

export const clipPreviewSlot = (props: ClipPreviewSlotProps) => (
  <Suspense fallback={null}>
    <LazyPreview {...props} />
  </Suspense>
);

const clipPlayerSlot = (item: Attachment) => (
  <Suspense fallback={null}>
    <LazyPlayer item={item} />
  </Suspense>
);

/** Gives message rows the clip player, keeping the parts given further out. */
export function ClipMessageParts({ children }: { children: ReactNode }) {
  const outer = useMessageServices();
  const value = useMemo(() => ({ ...outer, parts: { clipPlayer: clipPlayerSlot, ...outer.parts } }), [outer]);
  return <MessageServicesContext.Provider value={value}>{children}</MessageServicesContext.Provider>;
}
