import { Suspense, lazy, useEffect, useState } from "react";
import "./huddles.css";
import type { Conversation, Message } from "../api/types";
import { formatCallClock } from "../voice/callClock";
import { Avatar, Button, Icon } from "../ui";
import { useWorkspace } from "../workspace/context";
import { findConversation } from "../workspace/rules";
import { useHuddles, useHuddlesOptional } from "./context";
import { MeetingReminderCards } from "./MeetingCard";
import { useMeetings } from "./meetingsContext";
import { Faces } from "./Faces";
import { LEAVE_SHORTCUT } from "./shortcuts";
import { useHuddleLookup } from "./lookup";
import type { HuddleRecord, HuddleRing } from "./types";
import { agentsListening, canHoldHuddle, endedCardWords, firstName, huddlePlaceName, huddleSeconds, listNames, peopleInHuddle } from "./words";

/** Seconds since a time, ticking every second while `live`. */
export function useClock(huddle: Pick<HuddleRecord, "startedAt" | "endedAt"> | null, live: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!live) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [live]);
  return huddle ? huddleSeconds(huddle, live ? now : Date.now()) : 0;
}

/** The conversation header's huddle button: in the huddle, join it, or start one. */
export function HuddleJoinButton({ conversation }: { conversation: Conversation }) {
  const h = useHuddles();
  const ws = useWorkspace();
  const lookup = useHuddleLookup();
  if (!h.available || !canHoldHuddle(conversation, ws.me.id)) return null;
  const running = h.byRoom(conversation.id);
  const ids = running?.participants.map((p) => p.memberId) ?? [];
  const faces = ids.length ? <Faces ids={ids} size={20} max={3} speaking={h.current?.id === running?.id ? h.view?.speaking : []} /> : <Icon name="headphones" size={16} />;
  if (h.currentRoomId === conversation.id) {
    return (
      <button type="button" className="qv-huddlebtn qv-huddlebtn--in" aria-pressed="true" title="Show the huddle window" onClick={h.showWindow}>
        {faces}
        <span>In huddle</span>
      </button>
    );
  }
  if (running) {
    return (
      <button
        type="button"
        className="qv-huddlebtn qv-huddlebtn--join"
        title={`Join the huddle with ${peopleInHuddle(running, lookup)} (${LEAVE_SHORTCUT})`}
        disabled={h.busy}
        onClick={() => h.join(running.id)}
      >
        {faces}
        <span>Join</span>
      </button>
    );
  }
  return (
    <button type="button" className="qv-iconbtn qv-huddlebtn--start" title={`Start a huddle (${LEAVE_SHORTCUT})`} aria-label={`Start a huddle (${LEAVE_SHORTCUT})`} disabled={h.busy} onClick={() => h.start(conversation.id)}>
      <Icon name="headphones" size={16} />
    </button>
  );
}

function SoundBars() {
  return (
    <span className="qv-huddlecard__bars" aria-hidden="true">
      <i />
      <i />
      <i />
    </span>
  );
}

const NotesDialog = lazy(() => import("./NotesView").then((m) => ({ default: m.NotesDialog })));

/** A huddle's card in the timeline, live or ended. */
export function HuddleCard({ message }: { message: Message }) {
  const h = useHuddlesOptional();
  const ws = useWorkspace();
  const lookup = useHuddleLookup();
  const snapshot = message.huddle as HuddleRecord | undefined;
  const huddle = (snapshot && h?.live[snapshot.id]) || snapshot;
  const live = huddle?.status === "live";
  const seconds = useClock(huddle ?? null, live);
  if (!huddle) return null;
  const isAgent = (id: string) => ws.member(id)?.kind === "agent";

  if (live) {
    const ids = huddle.participants.map((p) => p.memberId);
    const others = ids.filter((id) => id !== ws.me.id);
    const title = others.length
      ? `Huddle with ${peopleInHuddle(huddle, lookup)}`
      : `${huddle.startedBy === ws.me.id ? "You" : firstName(ws.displayName(huddle.startedBy))} started a huddle`;
    const rung = huddle.ringing.filter((id) => id !== ws.me.id).map((id) => firstName(ws.displayName(id)));
    const mine = h?.current?.id === huddle.id;
    const agents = agentsListening(huddle, lookup);
    return (
      <div className="qv-huddlecard qv-huddlecard--live" role="group" aria-label={title}>
        <span className="qv-huddlecard__tile">
          <SoundBars />
        </span>
        <span className="qv-huddlecard__text">
          <span className="qv-huddlecard__eyebrow">
            Live · <span className="qv-huddlecard__clock">{formatCallClock(seconds)}</span>
          </span>
          <span className="qv-huddlecard__title">{title}</span>
          {rung.length ? <span className="qv-huddlecard__line">Ringing {listNames(rung)}…</span> : null}
          {agents ? <span className="qv-huddlecard__line">{agents}</span> : null}
        </span>
        <span className="qv-huddlecard__side">
          <Faces ids={ids} size={26} max={4} speaking={mine ? h?.view?.speaking : []} />
          {h?.available ? (
            mine ? (
              <Button size="sm" onClick={h.showWindow}>
                Open
              </Button>
            ) : (
              <Button size="sm" icon="headphones" disabled={h.busy} onClick={() => h.join(huddle.id)}>
                Join
              </Button>
            )
          ) : null}
        </span>
      </div>
    );
  }

  const words = endedCardWords(huddle, lookup, isAgent);
  const conversation = findConversation(ws.state, huddle.roomId);
  const callBack = words.missed && conversation?.kind === "dm" && canHoldHuddle(conversation, ws.me.id) && h?.available;
  const moved = huddle.movedTo ? findConversation(ws.state, huddle.movedTo.roomId) : undefined;
  return (
    <div className={words.missed ? "qv-huddlecard qv-huddlecard--missed" : "qv-huddlecard"} role="group" aria-label={words.title}>
      <span className="qv-huddlecard__tile">
        <Icon name={words.missed ? "phone-off" : "headphones"} size={18} />
      </span>
      <span className="qv-huddlecard__text">
        <span className="qv-huddlecard__eyebrow">{words.eyebrow}</span>
        <span className="qv-huddlecard__title">{words.title}</span>
        {words.nobody ? <span className="qv-huddlecard__line">{words.nobody}</span> : null}
        {huddle.movedTo ? (
          <button type="button" className="qv-huddlecard__moved" disabled={!moved} onClick={() => moved && h?.open(moved.id)}>
            Moved to {moved ? huddlePlaceName({ ...huddle, roomId: moved.id }, lookup) : "another conversation"} →
          </button>
        ) : null}
      </span>
      <span className="qv-huddlecard__side">
        {words.people.length > 1 ? <Faces ids={words.people} size={24} max={4} /> : null}
        {callBack ? (
          <Button size="sm" variant="secondary" icon="headphones" disabled={h!.busy} onClick={() => h!.start(conversation!.id)}>
            Call back
          </Button>
        ) : null}
        {h && huddle.notes && huddle.notes.lines > 0 && conversation ? (
          <Suspense fallback={null}>
            <NotesDialog api={h.api} huddleId={huddle.id} lines={huddle.notes.lines} />
          </Suspense>
        ) : null}
      </span>
    </div>
  );
}

function RingCard({ ring }: { ring: HuddleRing }) {
  const h = useHuddles();
  const ws = useWorkspace();
  const lookup = useHuddleLookup();
  const { huddle } = ring;
  const inviter = ring.invitedBy ?? huddle.startedBy;
  const m = ws.member(inviter);
  const first = firstName(ws.displayName(inviter));
  const conversation = findConversation(ws.state, huddle.roomId);
  let where: string;
  if (conversation?.kind === "room" || (!conversation && huddle.roomName)) where = `in ${huddlePlaceName(huddle, lookup)}`;
  else if (conversation?.kind === "dm" && conversation.memberIds.length === 2) where = "Direct message";
  else if (huddle.participants.length) where = `with ${peopleInHuddle(huddle, lookup)}`;
  else where = `with ${huddlePlaceName(huddle, lookup)}`;
  const agents = agentsListening(huddle, lookup);
  const label = `${first} is inviting you to a huddle`;
  return (
    <div className="qv-ring" role="alertdialog" aria-label={label}>
      <Avatar name={m?.displayName ?? first} handle={m?.handle} size={40} memberId={inviter} />
      <div className="qv-ring__text">
        <strong>{label}</strong>
        <span>{where}</span>
        {!conversation ? <span className="qv-ring__note">You'll join as a guest: you're not in this conversation, so you won't see its messages.</span> : null}
        {agents ? <span className="qv-ring__note">{agents}: it hears everyone in the huddle.</span> : null}
      </div>
      <div className="qv-ring__actions">
        <Button variant="secondary" size="sm" onClick={() => h.decline(huddle.id)}>
          Decline
        </Button>
        {h.supported ? (
          <Button size="sm" icon="headphones" disabled={h.busy} onClick={() => h.join(huddle.id)}>
            Join
          </Button>
        ) : (
          <Button size="sm" disabled>
            Answer on your phone
          </Button>
        )}
      </div>
    </div>
  );
}

/** The invitations to huddles, stacked over the main window. */
export function HuddleRings() {
  const h = useHuddles();
  const m = useMeetings();
  if (!h.available || (h.ringing.length === 0 && !m?.reminders.length)) return null;
  return (
    <div className="qv-rings" aria-live="assertive">
      {h.ringing.map((ring) => (
        <RingCard key={ring.huddle.id} ring={ring} />
      ))}
      <MeetingReminderCards />
    </div>
  );
}

/** Opens the schedule dialog for this conversation. */
export function ScheduleHuddleButton({ conversation }: { conversation: Conversation }) {
  const m = useMeetings();
  const ws = useWorkspace();
  if (!m?.available || !canHoldHuddle(conversation, ws.me.id) || conversation.archivedAt) return null;
  return (
    <button type="button" className="qv-iconbtn qv-huddlebtn--schedule" title="Schedule a huddle" aria-label="Schedule a huddle" onClick={() => m.schedule({ roomId: conversation.id })}>
      <Icon name="calendar-plus" size={16} />
    </button>
  );
}

/** The mark after a sidebar row's name while its conversation has a live huddle. */
export function HuddleMark({ roomId }: { roomId: string }) {
  const h = useHuddlesOptional();
  const lookup = useHuddleLookup();
  const huddle = h?.available ? h.byRoom(roomId) : undefined;
  if (!h || !huddle) return null;
  const mine = h.current?.id === huddle.id;
  const count = huddle.participants.length;
  const title = mine ? "You're in this huddle" : count ? `Huddle with ${peopleInHuddle(huddle, lookup)}` : "Huddle";
  return (
    <span className={mine ? "qv-huddlemark qv-huddlemark--mine" : "qv-huddlemark"} title={title} aria-label={title}>
      <Icon name="headphones" size={12} />
      {count > 0 ? <span>{count}</span> : null}
    </span>
  );
}

/** The "In a huddle" badge on a direct message's avatar. */
export function InHuddleBadge({ memberId }: { memberId: string }) {
  const h = useHuddlesOptional();
  if (!h?.available || !h.inHuddle.has(memberId)) return null;
  return (
    <span className="qv-inhuddle" title="In a huddle" aria-label="In a huddle">
      <Icon name="headphones" size={9} />
    </span>
  );
}
