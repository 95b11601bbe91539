/* Hosts the event inspector in the frame: docked beside the conversation, or over it on narrow windows. */
import { lazy, Suspense, useEffect, type ReactNode } from "react";
import { DrawingBoundary, IconButton, useEscapeLayer } from "../ui";
import { INSPECTOR_WIDTH, selectEventCard, useInspectorHost, useSelectedEventCard } from "./selection";
import "./inspector.css";

const EventInspector = lazy(() => import("./EventInspector").then((m) => ({ default: m.EventInspector })));

export interface InspectorPlace {
  room: string | null;
  thread: string | null;
  page: string | null;
  overlay: boolean;
  closeThread: () => void;
}

export function useEventInspectorPane({ room, thread, page, overlay, closeThread }: InspectorPlace): ReactNode {
  useInspectorHost();
  const selected = useSelectedEventCard();
  // Opening a thread or another conversation clears the selection; selecting a card closes the thread.
  useEffect(() => {
    if (thread) selectEventCard(null);
  }, [thread]);
  useEffect(() => {
    selectEventCard(null);
  }, [room, page]);
  useEffect(() => {
    if (selected) closeThread();
  }, [selected]); // eslint-disable-line react-hooks/exhaustive-deps -- only a newly chosen card closes the thread
  useEffect(() => () => selectEventCard(null), []);

  if (!selected || thread || page) return null;
  const close = () => selectEventCard(null);
  const pane = (
    <DrawingBoundary key={selected.messageId} what="the event inspector" fallback={<BrokenInspector overlay={overlay} onClose={close} />}>
      <Suspense fallback={null}>
        <EventInspector roomId={selected.roomId} messageId={selected.messageId} overlay={overlay} onClose={close} />
      </Suspense>
    </DrawingBoundary>
  );
  return overlay ? (
    <>
      <div className="qv-pane-scrim" onClick={close} />
      {pane}
    </>
  ) : (
    pane
  );
}

/** The pane in place of an event it couldn't show: a word and the way out. */
function BrokenInspector({ overlay, onClose }: { overlay: boolean; onClose: () => void }) {
  useEscapeLayer(true, onClose);
  return (
    <aside className={overlay ? "ei ei--overlay" : "ei"} aria-label="Details" style={{ width: INSPECTOR_WIDTH }}>
      <div className="ei-head">
        <span className="ei-head__kind">Details</span>
        <IconButton icon="x" label="Close" size="sm" onClick={onClose} />
      </div>
      <div className="ei-empty">This event couldn&apos;t be shown.</div>
    </aside>
  );
}
