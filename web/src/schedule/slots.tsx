import { lazy, Suspense } from "react";
import type { SchedulePopoverSlotProps } from "../composer/services";
import type { DateTimePickerProps } from "./Pickers";

/* The schedule popover and the time fields for other areas, each loaded when first drawn. */

const SchedulePopover = lazy(() => import("./Pickers").then((m) => ({ default: m.SchedulePopover })));
const LazyDateTimePicker = lazy(() => import("./Pickers").then((m) => ({ default: m.DateTimePicker })));

export function schedulePopoverSlot({ onPick, onClose, busy }: SchedulePopoverSlotProps) {
  return (
    <Suspense fallback={null}>
      <SchedulePopover onSchedule={onPick} onClose={onClose} busy={busy} />
    </Suspense>
  );
}

/** `DateTimePicker` for areas whose first screen should not carry the pickers. */
export function DateTimeField(props: DateTimePickerProps) {
  return (
    <Suspense fallback={null}>
      <LazyDateTimePicker {...props} />
    </Suspense>
  );
}
