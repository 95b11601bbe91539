import { lazy, Suspense } from "react";
import type { EmojiPickerSlotProps } from "../composer/services";

/* The emoji picker as the composer's slot, loaded when first opened. */

const EmojiPicker = lazy(() => import("./EmojiPicker").then((m) => ({ default: m.EmojiPicker })));

export function emojiPickerSlot(props: EmojiPickerSlotProps) {
  return (
    <Suspense fallback={null}>
      <EmojiPicker {...props} />
    </Suspense>
  );
}
