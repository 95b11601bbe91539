import { useEffect, useRef, type RefObject } from "react";
import { useDocument } from "./document";

/**
 * While `open`, a mouse-down outside `ref`'s element or an Escape key closes.
 * Escape is taken in the capture phase so it ends here and not in an enclosing dialog.
 */
export function useDismiss(open: boolean, close: () => void, ref: RefObject<HTMLElement | null>) {
  const { doc } = useDocument();
  const closeRef = useRef(close);
  closeRef.current = close;

  useEffect(() => {
    if (!open) return;
    const onMouseDown = (event: MouseEvent) => {
      const element = ref.current;
      if (element && event.target instanceof Node && element.contains(event.target)) return;
      closeRef.current();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.stopPropagation();
      event.preventDefault();
      closeRef.current();
    };
    doc.addEventListener("mousedown", onMouseDown);
    doc.addEventListener("keydown", onKey, true);
    return () => {
      doc.removeEventListener("mousedown", onMouseDown);
      doc.removeEventListener("keydown", onKey, true);
    };
  }, [open, doc, ref]);
}
