import { useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { onSideEvent } from "../api/events";
import { hasFeature } from "../api/features";
import type { NotifyTarget } from "../api/types";
import { readSoundPrefs } from "../lib/preferences";
import { isQuiet } from "../lib/shell";
import { useWorkspace, type WorkspaceValue } from "../workspace/context";
import { notify, playHuddleRing } from "../workspace/notify";
import { findConversation } from "../workspace/rules";
import { HuddleContext, type HuddleContextValue } from "./context";
import { RING_EVERY_MS, RING_FOR_MS } from "./ringing";
import { collectPassed, clockText, meetingWhen, repeatWords, type PassedMeeting } from "./meetingTime";
import { MeetingsContext, type MeetingsContextValue, type ScheduleTarget } from "./meetingsContext";
import { meetingsApi, type Meeting, type MeetingEvent, type MeetingReminder } from "./meetingTypes";

const REMINDER_LIVES_MS = 600_000;
const SWEEP_MS = 30_000;
const EXPIRE_AFTER_MS = 3_600_000;

const passedKey = (workspaceId: string) => `quorvane.passedMeetings.${workspaceId}`;

function readPassed(workspaceId: string | null): PassedMeeting[] {
  if (!workspaceId) return [];
  try {
    const raw = localStorage.getItem(passedKey(workspaceId));
    const list = raw ? (JSON.parse(raw) as unknown) : [];
    return Array.isArray(list) ? (list as (Partial<PassedMeeting> | null)[]).filter((p): p is PassedMeeting => Boolean(p && typeof p.key === "string" && p.meeting && typeof p.meeting.startsAt === "string")) : [];
  } catch {
    return [];
  }
}

function savePassed(workspaceId: string | null, list: PassedMeeting[]): void {
  if (!workspaceId) return;
  try {
    localStorage.setItem(passedKey(workspaceId), JSON.stringify(list));
  } catch {
    // Storage full or off: the list lives on in memory.
  }
}

/** A cancelled or finished meeting leaves; otherwise the new copy wins, keeping the viewer's answer and rights it lacks. */
function upsertMeeting(meetings: Record<string, Meeting>, meeting: Meeting): Record<string, Meeting> {
  const next = { ...meetings };
  if (meeting.status === "cancelled" || meeting.state === "over") {
    if (!(meeting.id in meetings)) return meetings;
    delete next[meeting.id];
    return next;
  }
  const was = meetings[meeting.id];
  next[meeting.id] = {
    ...meeting,
    myResponse: meeting.myResponse ?? was?.myResponse,
    canManage: meeting.canManage ?? was?.canManage,
  };
  return next;
}

function whenWords(meeting: Meeting): string {
  const when = meetingWhen(meeting, Date.now());
  const repeat = repeatWords(meeting.repeat);
  return repeat ? `${when} · ${repeat.toLowerCase()}` : when;
}

function targetOf(w: WorkspaceValue, meeting: Meeting): NotifyTarget {
  return findConversation(w.state, meeting.roomId) ? { kind: "conversation", id: meeting.roomId } : { kind: "workspace", workspaceId: w.state.workspace.id };
}

/** What to say when a meeting changed for this person; null when it did not concern them. */
function changeBody(meeting: Meeting, change: string | undefined, edited: boolean | undefined, hostName: string): string | null {
  if (!change) return null;
  if (change === "invited") return edited ? `${hostName} updated it · ${whenWords(meeting)}` : `${hostName} invited you · ${whenWords(meeting)}`;
  if (change === "moved") return `Moved to ${whenWords(meeting)}`;
  return "Cancelled";
}

/** Scheduled huddles for its children, inside `HuddleProvider`. */
export function MeetingsProvider({ children }: { children: ReactNode }) {
  const h = useContext(HuddleContext);
  if (!h) throw new Error("MeetingsProvider outside HuddleProvider");
  return <MeetingsContext.Provider value={useMeetingsSession(h)}>{children}</MeetingsContext.Provider>;
}

/** Scheduled huddles, inside the huddle session: it reads the session's rings and live huddles. */
export function useMeetingsSession(h: HuddleContextValue): MeetingsContextValue {
  const ws = useWorkspace();
  const workspaceId = ws.state.workspace.id || null;
  const available = h.available && hasFeature(ws.state.workspace, "scheduled-huddles");
  const api = useMemo(() => meetingsApi(ws.account.server, ws.account.token, workspaceId), [ws.account.server, ws.account.token, workspaceId]);
  const [meetings, setMeetings] = useState<Record<string, Meeting>>({});
  const [reminders, setReminders] = useState<MeetingReminder[]>([]);
  const [passed, setPassed] = useState<PassedMeeting[]>(() => readPassed(workspaceId));
  const [scheduling, setScheduling] = useState<ScheduleTarget | null>(null);
  const live = useRef({ ws, h });
  live.current = { ws, h };

  useEffect(() => setPassed(readPassed(workspaceId)), [workspaceId]);

  const upsert = useCallback((meeting: Meeting) => setMeetings((now) => upsertMeeting(now, meeting)), []);
  const dropReminders = useCallback((meetingId: string) => setReminders((now) => (now.some((r) => r.meeting.id === meetingId) ? now.filter((r) => r.meeting.id !== meetingId) : now)), []);

  // Loading: each time the connection comes online.
  const online = ws.connection === "online";
  useEffect(() => {
    if (!available) {
      setMeetings({});
      setReminders([]);
      return;
    }
    if (!online) return;
    let active = true;
    api
      .list()
      .then((list) => {
        if (active) setMeetings(list.reduce<Record<string, Meeting>>((all, m) => upsertMeeting(all, m), {}));
      })
      .catch(() => undefined);
    return () => {
      active = false;
    };
  }, [api, available, online]);

  // Events.
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const all = timers.current;
    return () => {
      for (const timer of all.values()) clearTimeout(timer);
      all.clear();
    };
  }, []);
  useEffect(
    () =>
      onSideEvent((raw) => {
        if (!raw.type.startsWith("meeting.") || !live.current.h.available) return;
        const event = raw as unknown as MeetingEvent;
        const w = live.current.ws;
        const huddles = live.current.h;
        switch (event.type) {
          case "meeting.removed":
            setMeetings((now) => {
              if (!(event.meetingId in now)) return now;
              const next = { ...now };
              delete next[event.meetingId];
              return next;
            });
            dropReminders(event.meetingId);
            break;
          case "meeting.updated": {
            upsert(event.meeting);
            if (event.meeting.status === "cancelled") dropReminders(event.meeting.id);
            const host = w.member(event.meeting.hostId)?.displayName || "Someone";
            const body = changeBody(event.meeting, event.change, event.edited, host);
            if (body) void notify({ kind: "needsYou", title: event.meeting.title, body, target: targetOf(w, event.meeting) });
            break;
          }
          case "meeting.reminder": {
            const meeting = event.meeting;
            upsert(meeting);
            if (huddles.current?.meetingId === meeting.id) break;
            const huddleId = meeting.huddleId;
            const rung = Boolean(huddleId && huddles.ringing.some((r) => r.huddle.id === huddleId));
            const running = Boolean(huddleId && huddles.live[huddleId]?.status === "live");
            if (!(event.kind === "start" && (rung || running))) {
              const reminder: MeetingReminder = { key: `${meeting.id}:${event.occurrenceAt}:${event.kind}`, meeting, kind: event.kind, occurrenceAt: event.occurrenceAt };
              setReminders((now) => [...now.filter((r) => r.meeting.id !== meeting.id), reminder]);
              const all = timers.current;
              clearTimeout(all.get(reminder.key));
              all.set(
                reminder.key,
                setTimeout(() => {
                  all.delete(reminder.key);
                  setReminders((now) => now.filter((r) => r.key !== reminder.key));
                }, REMINDER_LIVES_MS),
              );
            }
            const body = event.kind === "start" ? "Starting now" : `Starts at ${clockText(Date.parse(event.occurrenceAt))}`;
            void notify({ kind: "needsYou", title: meeting.title, body, target: targetOf(w, meeting) });
            break;
          }
        }
      }),
    [dropReminders, upsert],
  );

  // Being in a meeting's huddle drops its reminders.
  const currentMeeting = h.current?.meetingId;
  useEffect(() => {
    if (currentMeeting) dropReminders(currentMeeting);
  }, [currentMeeting, dropReminders]);

  // Start reminders ring like an invitation.
  const startKey = reminders
    .filter((r) => r.kind === "start")
    .map((r) => r.key)
    .sort()
    .join(",");
  useEffect(() => {
    if (!startKey) return;
    const sounds = readSoundPrefs();
    if (!sounds.sounds || isQuiet()) return;
    const first = Date.now();
    void playHuddleRing(sounds.volume);
    const timer = setInterval(() => {
      if (Date.now() - first >= RING_FOR_MS) {
        clearInterval(timer);
        return;
      }
      void playHuddleRing(sounds.volume);
    }, RING_EVERY_MS);
    return () => clearInterval(timer);
  }, [startKey]);

  // The sweep: passed occurrences remembered; meetings an hour past their end expire.
  const meetingsRef = useRef(meetings);
  meetingsRef.current = meetings;
  useEffect(() => {
    if (!available) return;
    const sweep = () => {
      const now = Date.now();
      const list = Object.values(meetingsRef.current);
      setPassed((was) => {
        const next = collectPassed(was, list, now);
        if (next !== was) savePassed(workspaceId, next);
        return next;
      });
      const expired = list.filter((m) => !m.huddleId && now - Date.parse(m.endsAt) >= EXPIRE_AFTER_MS);
      if (!expired.length) return;
      if (expired.some((m) => m.repeat)) {
        api
          .list()
          .then((fresh) => setMeetings(fresh.reduce<Record<string, Meeting>>((all, m) => upsertMeeting(all, m), {})))
          .catch(() => undefined);
        return;
      }
      setMeetings((now) => {
        const next = { ...now };
        for (const m of expired) delete next[m.id];
        return next;
      });
    };
    sweep();
    const timer = setInterval(sweep, SWEEP_MS);
    return () => clearInterval(timer);
  }, [api, available, workspaceId]);

  // A list just loaded may hold occurrences that already passed: remember them without waiting for the sweep.
  useEffect(() => {
    if (!available) return;
    const list = Object.values(meetings);
    setPassed((was) => {
      const next = collectPassed(was, list, Date.now());
      if (next !== was) savePassed(workspaceId, next);
      return next;
    });
  }, [available, meetings, workspaceId]);

  const dismiss = useCallback((key: string) => {
    clearTimeout(timers.current.get(key));
    timers.current.delete(key);
    setReminders((now) => now.filter((r) => r.key !== key));
  }, []);

  return useMemo<MeetingsContextValue>(() => {
    const shown = available ? meetings : {};
    return {
      available,
      meetings: shown,
      upcoming: Object.values(shown).sort((a, b) => Date.parse(a.startsAt) - Date.parse(b.startsAt)),
      reminders: available ? reminders : [],
      passed,
      dismiss,
      upsert,
      schedule: (target = {}) => setScheduling(target),
      scheduling: available ? scheduling : null,
      closeSchedule: () => setScheduling(null),
      api,
    };
  }, [api, available, dismiss, meetings, passed, reminders, scheduling, upsert]);
}
