import { lazy, Suspense } from "react";
import type { SchedulePopoverSlotProps } from "../composer/services";

/* The schedule popover as the composer's slot, loaded when first opened. */

const SchedulePopover = lazy(() => import("./Pickers").then((m) => ({ default: m.SchedulePopover })));

export function schedulePopoverSlot({ onPick, onClose, busy }: SchedulePopoverSlotProps) {
  return (
    <Suspense fallback={null}>
      <SchedulePopover onSchedule={onPick} onClose={onClose} busy={busy} />
    </Suspense>
  );
}
