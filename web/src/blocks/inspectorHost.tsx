/* Hosts the event inspector in the frame: docked beside the conversation, or over it on narrow windows. */
import { lazy, Suspense, useEffect, type ReactNode } from "react";
import { selectEventCard, useInspectorHost, useSelectedEventCard } from "./selection";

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
    <Suspense fallback={null}>
      <EventInspector key={selected.messageId} roomId={selected.roomId} messageId={selected.messageId} overlay={overlay} onClose={close} />
    </Suspense>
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
