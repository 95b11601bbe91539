import { lazy, Suspense, useMemo, type ReactNode } from "react";
import type { Conversation, Message } from "../api/types";
import { MessageServicesContext, useMessageServices } from "../conversations/host";
import { useHuddlesOptional } from "./context";
import { useMeetings } from "./meetingsContext";

/*
 * Where the huddle pieces sit in the rest of the interface. Each piece is drawn only while huddles
 * are on, and its code loads then, as its own chunk.
 */

const entry = () => import("./entry");
const LazyJoinButton = lazy(() => entry().then((m) => ({ default: m.HuddleJoinButton })));
const LazyCard = lazy(() => entry().then((m) => ({ default: m.HuddleCard })));
const LazySchedule = lazy(() => entry().then((m) => ({ default: m.ScheduleHuddleButton })));
const LazyMeetingCard = lazy(() => import("./MeetingCard").then((m) => ({ default: m.MeetingCard })));
const LazyMark = lazy(() => entry().then((m) => ({ default: m.HuddleMark })));
const LazyBadge = lazy(() => entry().then((m) => ({ default: m.InHuddleBadge })));
const LazyDock = lazy(() => import("./HuddleDock").then((m) => ({ default: m.HuddleDock })));

/** The conversation header's huddle button. */
export function HuddleHeaderSlot({ conversation }: { conversation: Conversation }) {
  const h = useHuddlesOptional();
  const meetings = useMeetings();
  if (!h?.available) return null;
  return (
    <Suspense fallback={null}>
      <LazyJoinButton conversation={conversation} />
      {meetings?.available ? <LazySchedule conversation={conversation} /> : null}
    </Suspense>
  );
}

/** The live-huddle mark after a sidebar row's name. */
export function HuddleMarkSlot({ roomId }: { roomId: string }) {
  const h = useHuddlesOptional();
  if (!h?.available || !h.byRoom(roomId)) return null;
  return (
    <Suspense fallback={null}>
      <LazyMark roomId={roomId} />
    </Suspense>
  );
}

/** The "In a huddle" badge of a member. */
export function InHuddleSlot({ memberId }: { memberId: string }) {
  const h = useHuddlesOptional();
  if (!h?.available || !h.inHuddle.has(memberId)) return null;
  return (
    <Suspense fallback={null}>
      <LazyBadge memberId={memberId} />
    </Suspense>
  );
}

/** The huddle bar at the sidebar's foot while this window is in a huddle. */
export function HuddleDockSlot({ rail }: { rail?: boolean }) {
  const h = useHuddlesOptional();
  if (!h?.media) return null;
  return (
    <Suspense fallback={null}>
      <LazyDock rail={rail} />
    </Suspense>
  );
}

const huddleCard = (message: Message) => (
  <Suspense fallback={null}>
    <LazyCard message={message} />
  </Suspense>
);

const meetingCard = (message: Message) => (
  <Suspense fallback={null}>
    <LazyMeetingCard message={message} />
  </Suspense>
);

/** Gives message rows the huddle and meeting cards, keeping the parts given further out. */
export function HuddleMessageParts({ children }: { children: ReactNode }) {
  const outer = useMessageServices();
  const value = useMemo(() => ({ ...outer, parts: { huddleCard, meetingCard, ...outer.parts } }), [outer]);
  return <MessageServicesContext.Provider value={value}>{children}</MessageServicesContext.Provider>;
}
