import { useEffect, useRef } from "react";

// Layers that take Escape for themselves: an open menu, dialog or date popover.
const OPEN_LAYERS = ".qv-select__menu, .qv-modal-scrim, .qv-dt-pop";

/** Escape cancels a wizard unless a menu, dialog or popover is open; nothing else sees the key. */
export function useEscapeCancels(onCancel: () => void): void {
  const cancel = useRef(onCancel);
  cancel.current = onCancel;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || document.querySelector(OPEN_LAYERS)) return;
      event.stopPropagation();
      event.preventDefault();
      cancel.current();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
}
