import { useEffect, useId, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { DrawingBoundary } from "./boundary";
import { IconButton } from "./Button";
import { useDocument } from "./document";
import { useEscapeLayer } from "./layers";

export interface ModalProps {
  onClose?: () => void;
  header?: ReactNode;
  width?: number;
  children?: ReactNode;
  inline?: boolean;
  footer?: ReactNode;
}

/**
 * Open dialogs by the order they were first drawn: a dialog drawn inside another (or opened
 * after it) has a higher number, and only the highest keeps Tab inside itself.
 */
const openDialogs = new Set<number>();
let drawnCount = 0;

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

export function Modal({ onClose, header, width = 680, children, inline, footer }: ModalProps) {
  const { doc, win } = useDocument();
  const dialogRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  const titleId = useId();
  const hasClose = Boolean(onClose);
  const order = useRef(0);
  if (order.current === 0) order.current = ++drawnCount;

  // Take the focus into the dialog and give it back where it was when the dialog goes.
  useEffect(() => {
    const previous = doc.activeElement as HTMLElement | null;
    const dialog = dialogRef.current;
    if (dialog && !dialog.contains(doc.activeElement)) dialog.focus();
    return () => {
      if (previous && previous.isConnected && typeof previous.focus === "function") previous.focus();
    };
  }, [doc]);

  // A dialog without a close still holds Escape: nothing under a modal dialog closes.
  useEscapeLayer(true, () => closeRef.current?.(), { element: dialogRef });

  useEffect(() => {
    const me = order.current;
    openDialogs.add(me);
    const onKey = (event: KeyboardEvent) => {
      if (Math.max(...openDialogs) !== me || event.key !== "Tab") return;
      keepTabInside(event, dialogRef.current, doc);
    };
    win.addEventListener("keydown", onKey, true);
    return () => {
      win.removeEventListener("keydown", onKey, true);
      openDialogs.delete(me);
    };
  }, [doc, win]);

  const scrim = (
    <div
      className={inline ? "qv-modal-scrim qv-modal-scrim--inline" : "qv-modal-scrim"}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) closeRef.current?.();
      }}
    >
      <div
        ref={dialogRef}
        className="qv-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby={header ? titleId : undefined}
        tabIndex={-1}
        style={{ maxWidth: width }}
      >
        {header || hasClose ? (
          <div className="qv-modal__header">
            <div className="qv-modal__title" id={titleId}>
              <DrawingBoundary what="a dialog's title" fallback={null}>
                {header}
              </DrawingBoundary>
            </div>
            {hasClose ? <IconButton icon="x" label="Close" size="sm" onClick={() => closeRef.current?.()} /> : null}
          </div>
        ) : null}
        <div className="qv-modal__body">
          <DrawingBoundary what="a dialog" fallback={<p>This couldn&apos;t be shown.</p>}>
            {children}
          </DrawingBoundary>
        </div>
        {footer ? (
          <div className="qv-modal__footer">
            <DrawingBoundary what="a dialog's buttons" fallback={null}>
              {footer}
            </DrawingBoundary>
          </div>
        ) : null}
      </div>
    </div>
  );
  return inline ? scrim : createPortal(scrim, doc.body);
}

function keepTabInside(event: KeyboardEvent, dialog: HTMLElement | null, doc: Document) {
  if (!dialog) return;
  const items = Array.from(dialog.querySelectorAll<HTMLElement>(FOCUSABLE));
  if (items.length === 0) {
    event.preventDefault();
    dialog.focus();
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  const active = doc.activeElement;
  if (event.shiftKey && (active === first || active === dialog || !dialog.contains(active))) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || !dialog.contains(active))) {
    event.preventDefault();
    first.focus();
  }
}
