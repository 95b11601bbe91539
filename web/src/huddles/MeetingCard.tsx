import { useEffect, useState } from "react";
import "./huddles.css";
import "./meetings.css";
import { errorText } from "../api/errors";
import type { Message } from "../api/types";
import { Button, ConfirmButton, Icon, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { findConversation } from "../workspace/rules";
import { useHuddlesOptional } from "./context";
import { useHuddleLookup } from "./lookup";
import { answersSummary, joinableNow, meetingWhen, otherZoneTime, repeatWords, startsIn, viewerZone } from "./meetingTime";
import { useMeetings } from "./meetingsContext";
import type { Meeting, MeetingReminder, MeetingResponse } from "./meetingTypes";
import { conversationLabel, firstName } from "./words";

/** Now, refreshed every `every` ms. */
export function useNow(every = 30_000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), every);
    return () => clearInterval(timer);
  }, [every]);
  return now;
}

/** Open the meeting's huddle, join it, or say it needs a phone. */
export function MeetingJoinButton({ meeting, size = "sm" }: { meeting: Meeting; size?: "sm" | "md" }) {
  const h = useHuddlesOptional();
  if (!h?.available) return null;
  if (h.current && h.current.meetingId === meeting.id && h.current.id === meeting.huddleId) {
    return (
      <Button size={size} onClick={h.showWindow}>
        Open
      </Button>
    );
  }
  if (!h.supported) {
    return (
      <Button size={size} disabled>
        Join on your phone
      </Button>
    );
  }
  return (
    <Button size={size} icon="headphones" disabled={h.busy} onClick={() => h.joinMeeting(meeting.id, meeting.roomId)}>
      Join
    </Button>
  );
}

const CHOICES: [MeetingResponse, string][] = [
  ["yes", "Going"],
  ["maybe", "Maybe"],
  ["no", "Can't"],
];

/** "Are you going?": Going, Maybe, Can't. */
export function AnswerChoices({ meeting }: { meeting: Meeting }) {
  const m = useMeetings();
  const toast = useToast();
  const [saving, setSaving] = useState(false);
  // Without scheduled huddles on this server an answer would go nowhere the card shows.
  if (!m?.available) return null;
  const answer = (response: MeetingResponse) => {
    setSaving(true);
    m.api
      .answer(meeting.id, response)
      .then(m.upsert, (failure) => toast(errorText(failure), { tone: "danger" }))
      .finally(() => setSaving(false));
  };
  return (
    <div className="qv-meetanswer" role="group" aria-label="Are you going?">
      {CHOICES.map(([value, label]) => (
        <button key={value} type="button" className="qv-meetanswer__choice" aria-pressed={meeting.myResponse === value} disabled={saving} onClick={() => answer(value)}>
          {label}
        </button>
      ))}
    </div>
  );
}

export function CalendarTile({ crossed, pulse }: { crossed?: boolean; pulse?: boolean }) {
  return (
    <span className={`qv-meetcard__tile${pulse ? " qv-meetcard__tile--pulse" : ""}`} aria-hidden="true">
      <Icon name={pulse ? "headphones" : crossed ? "calendar-x" : "calendar"} size={18} />
    </span>
  );
}

/** Whether the viewer is asked for an answer: not the host, and invited or already answered. */
export function asksAnswer(meeting: Meeting, meId: string): boolean {
  if (meeting.hostId === meId) return false;
  return meeting.invitees.some((i) => i.memberId === meId) || Boolean(meeting.myResponse && meeting.myResponse !== "none");
}

/**
 * A scheduled huddle's card in the timeline. It is drawn from the message's copy whatever the
 * server offers; its controls only while scheduled huddles are available (the schedule dialog and
 * the list they act on exist only then).
 */
export function MeetingCard({ message }: { message: Message }) {
  const m = useMeetings();
  const h = useHuddlesOptional();
  const ws = useWorkspace();
  const toast = useToast();
  const now = useNow();
  const snapshot = (message as Message & { scheduledHuddle?: Meeting }).scheduledHuddle;
  const meeting = (snapshot && m?.meetings[snapshot.id]) || snapshot;
  if (!meeting || !meeting.id) return null;
  const cancelled = meeting.status === "cancelled";
  const over = meeting.state === "over";
  const huddleLive = Boolean(meeting.huddleId && h?.live[meeting.huddleId]?.status === "live");
  const when = [meetingWhen(meeting, now), otherZoneTime(meeting, viewerZone()), repeatWords(meeting.repeat)].filter(Boolean).join(" · ");
  const hosting = meeting.hostId === ws.me.id ? "You're hosting" : `${firstName(ws.displayName(meeting.hostId))} is hosting`;
  const manager = meeting.canManage ?? meeting.hostId === ws.me.id;
  const joinable = !cancelled && !over && joinableNow(meeting, now, huddleLive);
  const tone = cancelled || over ? " qv-meetcard--ended" : huddleLive ? " qv-meetcard--live" : "";
  return (
    <div className={`qv-meetcard${tone}`} role="group" aria-label={meeting.title}>
      <CalendarTile crossed={cancelled} />
      <div className="qv-meetcard__text">
        <span className={cancelled ? "qv-meetcard__title qv-meetcard__title--struck" : "qv-meetcard__title"}>{meeting.title}</span>
        <span className="qv-meetcard__when">
          {cancelled ? "Cancelled · " : ""}
          {huddleLive ? "Live · " : ""}
          {when}
        </span>
        <span className="qv-meetcard__line">
          {hosting} · {answersSummary(meeting)}
        </span>
        {meeting.description ? <p className="qv-meetcard__note">{meeting.description}</p> : null}
        {!cancelled && !over && asksAnswer(meeting, ws.me.id) ? <AnswerChoices meeting={meeting} /> : null}
      </div>
      <div className="qv-meetcard__side">
        {joinable ? <MeetingJoinButton meeting={meeting} /> : !cancelled && !over ? <span className="qv-meetcard__soon">{startsIn(meeting, now)}</span> : null}
        {m?.available && manager && !cancelled && !over ? (
          <>
            <Button size="sm" variant="secondary" onClick={() => m.schedule({ meeting })}>
              Edit
            </Button>
            <ConfirmButton
              size="sm"
              variant="secondary"
              confirmLabel="Cancel it for everyone"
              onConfirm={() => m.api.cancel(meeting.id, false).then(m.upsert, (failure) => toast(errorText(failure), { tone: "danger" }))}
            >
              Cancel
            </ConfirmButton>
          </>
        ) : null}
      </div>
    </div>
  );
}

const GUEST_NOTE = "You'll join as a guest: you're not in its conversation, so you won't see its messages.";

function ReminderCard({ reminder }: { reminder: MeetingReminder }) {
  const m = useMeetings()!;
  const h = useHuddlesOptional();
  const ws = useWorkspace();
  const lookup = useHuddleLookup();
  const now = useNow(15_000);
  const meeting = m.meetings[reminder.meeting.id] ?? reminder.meeting;
  const conversation = findConversation(ws.state, meeting.roomId);
  const label = conversation ? conversationLabel(conversation, lookup) : null;
  const huddleLive = Boolean(meeting.huddleId && h?.live[meeting.huddleId]?.status === "live");
  const joinable = joinableNow(meeting, now, huddleLive);
  const actions = (
    <div className="qv-ring__actions">
      <Button variant="secondary" size="sm" onClick={() => m.dismiss(reminder.key)}>
        Dismiss
      </Button>
      {joinable ? <MeetingJoinButton meeting={meeting} /> : null}
    </div>
  );
  if (reminder.kind === "start") {
    const line = [meeting.hostId !== ws.me.id ? `${firstName(ws.displayName(meeting.hostId))} is hosting` : null, label].filter(Boolean).join(" · ");
    return (
      <div className="qv-ring qv-ring--meeting" role="alertdialog" aria-label={`${meeting.title} is starting now`}>
        <CalendarTile pulse />
        <div className="qv-ring__text">
          <span className="qv-ring__eyebrow">Starting now</span>
          <strong>{meeting.title}</strong>
          {line ? <span>{line}</span> : null}
          {!conversation ? <span className="qv-ring__note">{GUEST_NOTE}</span> : null}
        </div>
        {actions}
      </div>
    );
  }
  return (
    <div className="qv-ring qv-ring--meeting" role="alertdialog" aria-label={`${meeting.title} is about to start`}>
      <CalendarTile />
      <div className="qv-ring__text">
        <strong>{meeting.title}</strong>
        <span>
          Starts {startsIn(meeting, now)}
          {label ? ` · ${label}` : ""}
        </span>
        {!conversation ? <span className="qv-ring__note">{GUEST_NOTE}</span> : null}
      </div>
      {actions}
    </div>
  );
}

/** The meeting reminders, under the rings. */
export function MeetingReminderCards() {
  const m = useMeetings();
  if (!m?.reminders.length) return null;
  return (
    <>
      {m.reminders.map((r) => (
        <ReminderCard key={r.key} reminder={r} />
      ))}
    </>
  );
}
