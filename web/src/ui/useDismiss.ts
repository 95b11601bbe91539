import { useEffect, useRef, type RefObject } from "react";
import { useDocument } from "./document";
import { useEscapeLayer } from "./layers";

/**
 * While `open`, a mouse-down outside `ref`'s element closes, and so does Escape while this is the
 * innermost open layer (see `useEscapeLayer`).
 */
export function useDismiss(open: boolean, close: () => void, ref: RefObject<HTMLElement | null>) {
  const { doc } = useDocument();
  const closeRef = useRef(close);
  closeRef.current = close;
  useEscapeLayer(open, close, { element: ref });

  useEffect(() => {
    if (!open) return;
    const onMouseDown = (event: MouseEvent) => {
      const element = ref.current;
      if (element && event.target instanceof Node && element.contains(event.target)) return;
      closeRef.current();
    };
    doc.addEventListener("mousedown", onMouseDown);
    return () => doc.removeEventListener("mousedown", onMouseDown);
  }, [open, doc, ref]);
}
