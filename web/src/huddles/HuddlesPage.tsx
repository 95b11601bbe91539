import { useCallback, useEffect, useMemo, useState } from "react";
import "./huddles.css";
import "./meetings.css";
import "./huddlesPage.css";
import { errorText } from "../api/errors";
import { onSideEvent } from "../api/events";
import { ApiError } from "../api/request";
import { Button, ConfirmButton, Icon, PaneHeader, Skeleton, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { findConversation } from "../workspace/rules";
import { useHuddlesOptional } from "./context";
import { Faces } from "./Faces";
import { useHuddleLookup } from "./lookup";
import { AnswerChoices, asksAnswer, CalendarTile, MeetingJoinButton, useNow } from "./MeetingCard";
import { clockText, heldOccurrence, joinableNow, lengthWords, otherZoneTime, repeatWords, startsIn, stillAhead, viewerZone, type PassedMeeting } from "./meetingTime";
import { useMeetings } from "./meetingsContext";
import type { Meeting, MeetingResponse } from "./meetingTypes";
import { StartHuddleDialog } from "./StartHuddleDialog";
import type { HuddleRecord } from "./types";
import { canHoldHuddle, conversationLabel, durationWords, firstName, huddlePlaceName, huddleSeconds, listNames } from "./words";

const DAY = 86_400_000;
const NO_HUDDLES: HuddleRecord[] = [];

/** Shows a huddle's card in its conversation, where its thread is. */
function jumpToCard(roomId: string, messageId: string) {
  window.dispatchEvent(new CustomEvent("quorvane:jump", { detail: { roomId, messageId, parentId: null } }));
}

/** "Today", "Yesterday", "Tomorrow", else "Tuesday, March 10" (with the year when it isn't this one). */
export function dayLabel(date: Date, now: Date, locale?: string): string {
  const key = (d: Date) => `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;
  const shift = (days: number) => new Date(now.getFullYear(), now.getMonth(), now.getDate() + days);
  if (key(date) === key(now)) return "Today";
  if (key(date) === key(shift(-1))) return "Yesterday";
  if (key(date) === key(shift(1))) return "Tomorrow";
  return date.toLocaleDateString(locale, { weekday: "long", day: "numeric", month: "long", ...(date.getFullYear() !== now.getFullYear() ? { year: "numeric" } : {}) });
}

const isMissed = (h: HuddleRecord, meId: string) => Boolean(h.missed?.includes(meId)) && !h.people?.includes(meId);

type Filter = "all" | "scheduled" | "missed";

export type HistoryRow = { kind: "huddle"; at: number; huddle: HuddleRecord } | { kind: "passed"; at: number; passed: PassedMeeting };

/** History rows: loaded huddles through the filter, and (unless only missed ones show) occurrences nobody joined. */
export function historyRows(history: HuddleRecord[], passed: PassedMeeting[], filter: Filter, meId: string, olderPages: boolean, live: Record<string, HuddleRecord>): HistoryRow[] {
  const huddles = history.filter((h) => (filter === "scheduled" ? Boolean(h.meetingId) : filter === "missed" ? isMissed(h, meId) : true));
  const oldest = history.length ? Math.min(...history.map((h) => Date.parse(h.startedAt))) : -Infinity;
  const shown =
    filter === "missed"
      ? []
      : passed.filter(
          (p) =>
            (!olderPages || Date.parse(p.meeting.startsAt) >= oldest) &&
            !heldOccurrence(p.meeting, history) &&
            !(p.meeting.huddleId && live[p.meeting.huddleId]?.status === "live"),
        );
  return [
    ...huddles.map((huddle) => ({ kind: "huddle" as const, at: Date.parse(huddle.startedAt), huddle })),
    ...shown.map((p) => ({ kind: "passed" as const, at: Date.parse(p.meeting.startsAt), passed: p })),
  ].sort((a, b) => b.at - a.at);
}

function groupByDay<T>(items: T[], at: (item: T) => number, now: number): [string, T[]][] {
  const groups: [string, T[]][] = [];
  for (const item of items) {
    const label = dayLabel(new Date(at(item)), new Date(now));
    const last = groups[groups.length - 1];
    if (last && last[0] === label) last[1].push(item);
    else groups.push([label, [item]]);
  }
  return groups;
}

const GROUPS: [MeetingResponse, string, string][] = [
  ["yes", "Going", "going"],
  ["maybe", "Maybe", "maybe"],
  ["no", "Can't make it", "can't"],
  ["none", "No answer yet", "no answer"],
];

/** The host and the invitees by answer, folded into a line of faces and counts. */
function InviteesSummary({ meeting }: { meeting: Meeting }) {
  const ws = useWorkspace();
  const [open, setOpen] = useState(false);
  const [full, setFull] = useState<Set<string>>(() => new Set());
  const nameOf = (memberId?: string, email?: string) => (memberId ? (memberId === ws.me.id ? "You" : firstName(ws.displayName(memberId))) : email || "Guest");
  const people = [
    { id: meeting.hostId, memberId: meeting.hostId as string | undefined, name: nameOf(meeting.hostId), response: "yes" as MeetingResponse, host: true },
    ...meeting.invitees
      .filter((i) => i.memberId !== meeting.hostId)
      .map((i) => ({ id: i.memberId ?? i.email ?? "guest", memberId: i.memberId, name: nameOf(i.memberId, i.email), response: i.response, host: false })),
  ];
  const groups = GROUPS.map(([response, label, short]) => ({ response, label, short, people: people.filter((p) => p.response === response) })).filter((g) => g.people.length);
  return (
    <div className="qv-invitees">
      <button type="button" className="qv-invitees__summary" aria-expanded={open} onClick={() => setOpen(!open)}>
        <Faces ids={people.flatMap((p) => (p.memberId ? [p.memberId] : [])).slice(0, 5)} size={20} max={5} />
        <span>{groups.map((g) => `${g.people.length} ${g.short}`).join(" · ")}</span>
        <span className="qv-invitees__toggle">{open ? "Hide" : "Show everyone"}</span>
      </button>
      {open ? (
        <div className="qv-invitees__groups">
          {groups.map((g) => {
            const all = full.has(g.response);
            const shown = g.people.length > 12 && !all ? g.people.slice(0, 11) : g.people;
            return (
              <div key={g.response} className="qv-invitees__group">
                <div className="qv-invitees__label">
                  {g.label} <span>{g.people.length}</span>
                </div>
                {shown.map((p) => (
                  <span key={p.id} className="qv-invitees__person" title={`${p.name}${p.host ? ", hosting" : ""} · ${g.label.toLowerCase()}`}>
                    {p.name}
                  </span>
                ))}
                {shown.length < g.people.length ? (
                  <button type="button" className="qv-linkbtn" onClick={() => setFull(new Set([...full, g.response]))}>
                    +{g.people.length - shown.length} more
                  </button>
                ) : null}
              </div>
            );
          })}
        </div>
      ) : null}
    </div>
  );
}

/** Everything about huddles in the workspace: start, live now, coming up, and history. */
export function HuddlesPage() {
  const h = useHuddlesOptional();
  const m = useMeetings();
  const ws = useWorkspace();
  const toast = useToast();
  const lookup = useHuddleLookup();
  const now = useNow(30_000);
  const [history, setHistory] = useState<HuddleRecord[] | null>(null);
  const [nextBefore, setNextBefore] = useState<string | null>(null);
  const [loadingMore, setLoadingMore] = useState(false);
  const [filter, setFilter] = useState<Filter>("all");
  const [starting, setStarting] = useState(false);
  const available = Boolean(h?.available && m?.available);
  const api = h?.api;

  const loadFirst = useCallback(() => {
    if (!api) return () => undefined;
    let active = true;
    api
      .history()
      .then((page) => {
        if (!active) return;
        setHistory(page.huddles);
        setNextBefore(page.nextBefore);
      })
      .catch((failure) => {
        if (!active) return;
        setHistory([]);
        setNextBefore(null);
        if (!(failure instanceof ApiError && failure.status === 404)) toast(errorText(failure), { tone: "danger" });
      });
    return () => {
      active = false;
    };
  }, [api, toast]);

  useEffect(() => (available ? loadFirst() : undefined), [available, loadFirst]);
  useEffect(
    () =>
      onSideEvent((event) => {
        if (event.type === "huddle.updated" && (event.huddle as HuddleRecord | undefined)?.status === "ended") loadFirst();
      }),
    [loadFirst],
  );

  const live = useMemo(() => Object.values(h?.live ?? {}).filter((x) => x.status === "live"), [h?.live]);
  const loaded = history ?? NO_HUDDLES;
  const comingUp = useMemo(() => (m?.upcoming ?? []).filter((x) => !(x.huddleId && h?.live[x.huddleId]) && stillAhead(x, now, loaded)), [m?.upcoming, h?.live, now, loaded]);
  const week = loaded.filter((x) => x.people?.includes(ws.me.id) && now - Date.parse(x.startedAt) <= 7 * DAY);
  const weekSeconds = week.reduce((sum, x) => sum + huddleSeconds(x, now), 0);

  if (!h || !m || !available) {
    return (
      <section className="qv-areapage qv-huddlespage" aria-label="Huddles">
        <PaneHeader title="Huddles" />
        <p className="qv-huddlespage__off">Huddles are off in this workspace. An owner can turn them on in Settings.</p>
      </section>
    );
  }

  const subtitle = [
    ...(live.length ? [`${live.length} live now`] : []),
    `${comingUp.length} coming up`,
    ...(week.length ? [`${week.length} this week${weekSeconds >= 60 ? `, ${durationWords(weekSeconds)} together` : ""}`] : []),
  ].join(" · ");

  const recentPeople = (() => {
    const counts = new Map<string, number>();
    for (const x of loaded) for (const id of x.people ?? []) if (id !== ws.me.id) counts.set(id, (counts.get(id) ?? 0) + 1);
    return [...counts.entries()].sort((a, b) => b[1] - a[1]).map(([id]) => id);
  })();

  const inHuddle = Boolean(h.current);
  const showOlder = () => {
    if (!nextBefore) return;
    setLoadingMore(true);
    h.api
      .history(nextBefore)
      .then((page) => {
        setHistory((was) => [...(was ?? []), ...page.huddles]);
        setNextBefore(page.nextBefore);
      })
      .catch((failure) => toast(errorText(failure), { tone: "danger" }))
      .finally(() => setLoadingMore(false));
  };

  const labelOf = (roomId: string) => {
    const c = findConversation(ws.state, roomId);
    return c ? conversationLabel(c, lookup) : null;
  };

  const liveRow = (x: HuddleRecord) => {
    const place = huddlePlaceName(x, lookup);
    const names = [...x.participants.map((p) => (p.memberId === ws.me.id ? "you" : firstName(ws.displayName(p.memberId)))), ...x.webGuests.map((g) => `${g.name} (guest)`)];
    const mine = h.current?.id === x.id;
    return (
      <li key={x.id} className="qv-hrow">
        <span className="qv-hrow__time">
          <strong>{durationWords(huddleSeconds(x, now))}</strong>
          <span>since {clockText(Date.parse(x.startedAt))}</span>
        </span>
        <span className="qv-hrow__main">
          <span className="qv-hrow__title">{x.title || place}</span>
          <span className="qv-hrow__line">
            {x.title ? `${place} · ` : ""}
            {listNames(names)}
            {x.waiting.length ? ` · ${x.waiting.length} waiting to join` : ""}
          </span>
        </span>
        <Faces ids={x.participants.map((p) => p.memberId)} size={24} max={4} />
        {mine ? (
          <Button size="sm" onClick={h.showWindow}>
            Open
          </Button>
        ) : (
          <Button size="sm" icon="headphones" disabled={h.busy || !h.supported} onClick={() => h.join(x.id)}>
            Join
          </Button>
        )}
      </li>
    );
  };

  const comingRow = (x: Meeting) => {
    const start = Date.parse(x.startsAt);
    const label = labelOf(x.roomId);
    const manager = x.canManage ?? x.hostId === ws.me.id;
    const line = [label ?? "You're a guest", repeatWords(x.repeat), otherZoneTime(x, viewerZone())].filter(Boolean).join(" · ");
    const copy = () =>
      navigator.clipboard
        .writeText(x.link ?? "")
        .then(() => toast("Link copied."))
        .catch(() => toast("Couldn't copy the link.", { tone: "danger" }));
    const huddleLive = Boolean(x.huddleId && h.live[x.huddleId]);
    return (
      <li key={x.id} className={`qv-hrow${start - now <= 3_600_000 ? " qv-hrow--soon" : ""}`}>
        <span className="qv-hrow__time">
          <strong>{clockText(start)}</strong>
          <span>{lengthWords(x.durationMinutes)}</span>
        </span>
        <span className="qv-hrow__main">
          <span className="qv-hrow__title">{x.title}</span>
          <span className="qv-hrow__line">{line}</span>
          {x.invitees.length ? (
            <InviteesSummary meeting={x} />
          ) : (
            <span className="qv-hrow__line">
              {x.hostId === ws.me.id ? "You're hosting" : `${firstName(ws.displayName(x.hostId))} is hosting`} · {label ? `Open to everyone in ${label}` : "Nobody else invited yet"}
            </span>
          )}
          {asksAnswer(x, ws.me.id) ? <AnswerChoices meeting={x} /> : null}
        </span>
        <span className="qv-hrow__tools">
          {label && x.cardMessageId ? (
            <Button size="sm" variant="ghost" onClick={() => h.open(x.roomId)}>
              Open {label}
            </Button>
          ) : null}
          {x.link ? (
            <button type="button" className="qv-iconbtn" title={x.access === "link" && ws.capabilities.huddleLinkGuests ? "Copy the link: anyone with it can ask to join" : "Copy the link (for the people invited)"} aria-label="Copy the link" onClick={copy}>
              <Icon name="link" size={15} />
            </button>
          ) : null}
          {manager ? (
            <>
              <Button size="sm" variant="secondary" onClick={() => m.schedule({ meeting: x })}>
                Edit
              </Button>
              <ConfirmButton
                size="sm"
                variant="secondary"
                confirmLabel="Cancel for everyone"
                onConfirm={() =>
                  m.api.cancel(x.id, false).then(
                    (done) => {
                      m.upsert(done);
                      toast(`Cancelled ${x.title}. Everyone invited has been told.`);
                    },
                    (failure) => toast(errorText(failure), { tone: "danger" }),
                  )
                }
              >
                Cancel
              </ConfirmButton>
            </>
          ) : null}
          {joinableNow(x, now, huddleLive) ? <MeetingJoinButton meeting={x} /> : <span className="qv-meetcard__soon">{startsIn(x, now)}</span>}
        </span>
      </li>
    );
  };

  const huddleRow = (x: HuddleRecord) => {
    const place = huddlePlaceName(x, lookup);
    const missed = isMissed(x, ws.me.id);
    const conversation = findConversation(ws.state, x.roomId);
    const others = (x.people ?? []).filter((id) => id !== ws.me.id).map((id) => firstName(ws.displayName(id)));
    const names = [...others, ...(x.guestNames ?? []).map((n) => `${n} (guest)`)];
    const end = x.endedAt ? `–${clockText(Date.parse(x.endedAt))}` : "";
    return (
      <li key={x.id} className="qv-hrow">
        <span className={`qv-hrow__mark${missed ? " qv-hrow__mark--missed" : ""}`}>
          <Icon name={missed ? "phone-off" : x.meetingId ? "calendar-check" : "headphones"} size={16} />
        </span>
        <span className="qv-hrow__main">
          <span className="qv-hrow__title">{x.title || place}</span>
          <span className="qv-hrow__line">
            {clockText(Date.parse(x.startedAt))}
            {end} · {durationWords(huddleSeconds(x, now))}
            {x.title ? ` · ${place}` : ""}
          </span>
          <span className="qv-hrow__line">
            {missed ? `You missed it${x.startedBy !== ws.me.id ? `: ${firstName(ws.displayName(x.startedBy))} rang you` : ""}` : names.length ? `With ${listNames(names)}` : "Just you"}
          </span>
        </span>
        <Faces ids={x.people ?? []} size={24} max={4} />
        <span className="qv-hrow__tools">
          {conversation && x.cardMessageId ? (
            <Button size="sm" variant="ghost" onClick={() => jumpToCard(x.roomId, x.cardMessageId!)}>
              Chat
            </Button>
          ) : null}
          {conversation && h.supported && !inHuddle && canHoldHuddle(conversation, ws.me.id) ? (
            <Button size="sm" variant="secondary" icon="headphones" disabled={h.busy} onClick={() => h.start(conversation.id)}>
              Huddle again in {place}
            </Button>
          ) : null}
        </span>
      </li>
    );
  };

  const passedRow = (p: PassedMeeting) => {
    const x = p.meeting;
    const label = labelOf(x.roomId);
    const start = Date.parse(x.startsAt);
    return (
      <li key={p.key} className="qv-hrow">
        <span className="qv-hrow__mark">
          <CalendarTile crossed />
        </span>
        <span className="qv-hrow__main">
          <span className="qv-hrow__title">{x.title}</span>
          <span className="qv-hrow__line">
            {clockText(start)}–{clockText(Date.parse(x.endsAt))}
            {label ? ` · ${label}` : ""}
          </span>
          <span className="qv-hrow__line">
            Nobody joined
            {x.hostId ? ` · ${x.hostId === ws.me.id ? "You were hosting" : `${firstName(ws.displayName(x.hostId))} was hosting`}` : ""}
          </span>
        </span>
        <Faces ids={[x.hostId, ...x.invitees.flatMap((i) => (i.memberId ? [i.memberId] : []))]} size={24} max={4} />
        <span className="qv-hrow__tools">
          {label && x.cardMessageId ? (
            <Button size="sm" variant="ghost" onClick={() => jumpToCard(x.roomId, x.cardMessageId!)}>
              Chat
            </Button>
          ) : null}
        </span>
      </li>
    );
  };

  const rows = historyRows(loaded, m.passed, filter, ws.me.id, Boolean(nextBefore), h.live);
  const empty = filter === "missed" ? "You haven't missed any." : filter === "scheduled" ? "No scheduled huddles have happened yet." : "Huddles you're in show here once they end.";

  return (
    <section className="qv-areapage qv-huddlespage" aria-label="Huddles">
      <PaneHeader title="Huddles" subtitle={subtitle} />
      <div className="qv-huddlespage__body">
        <section className="qv-huddlespage__start" aria-label="Start or schedule a huddle">
          <p>
            {inHuddle
              ? "You're in a huddle now. Schedule the next one."
              : h.supported
                ? "Start one now with anyone or in a room, or set a time and invite people."
                : "Join huddles from your phone on this computer, or set a time and invite people."}
          </p>
          <div className="qv-huddlespage__actions">
            <Button variant="secondary" icon="calendar-plus" onClick={() => m.schedule({})}>
              Schedule
            </Button>
            <Button icon="headphones" disabled={!h.supported || inHuddle} onClick={() => setStarting(true)}>
              Start a huddle
            </Button>
          </div>
        </section>

        {live.length ? (
          <section aria-label="Live now">
            <h3 className="qv-huddlespage__h">Live now</h3>
            <ul className="qv-huddlespage__list">{live.map(liveRow)}</ul>
          </section>
        ) : null}

        <section aria-label="Coming up">
          <h3 className="qv-huddlespage__h">Coming up</h3>
          {comingUp.length === 0 ? (
            <button type="button" className="qv-huddlespage__empty" onClick={() => m.schedule({})}>
              <strong>Nothing on the calendar</strong>
              <span>Schedule a huddle and it shows here, with who's coming.</span>
            </button>
          ) : (
            groupByDay(comingUp, (x) => Date.parse(x.startsAt), now).map(([label, items]) => (
              <div key={label}>
                <div className="qv-huddlespage__day">{label}</div>
                <ul className="qv-huddlespage__list">{items.map(comingRow)}</ul>
              </div>
            ))
          )}
        </section>

        <section aria-label="History">
          <div className="qv-huddlespage__historyhead">
            <h3 className="qv-huddlespage__h">History</h3>
            <div role="radiogroup" aria-label="Show" className="qv-huddlespage__filter">
              {(
                [
                  ["all", "All"],
                  ["scheduled", "Scheduled"],
                  ["missed", "Missed"],
                ] as const
              ).map(([id, text]) => (
                <button key={id} type="button" role="radio" aria-checked={filter === id} onClick={() => setFilter(id)}>
                  {text}
                </button>
              ))}
            </div>
          </div>
          {history === null ? (
            <Skeleton count={3} label="Loading huddles" />
          ) : rows.length === 0 ? (
            <p className="qv-huddlespage__none">{empty}</p>
          ) : (
            groupByDay(rows, (r) => r.at, now).map(([label, items]) => (
              <div key={label}>
                <div className="qv-huddlespage__day">{label}</div>
                <ul className="qv-huddlespage__list">{items.map((r) => (r.kind === "huddle" ? huddleRow(r.huddle) : passedRow(r.passed)))}</ul>
              </div>
            ))
          )}
          {nextBefore ? (
            <Button variant="secondary" size="sm" disabled={loadingMore} onClick={showOlder}>
              {loadingMore ? "Loading…" : "Show older"}
            </Button>
          ) : null}
        </section>
      </div>
      {starting ? <StartHuddleDialog recent={recentPeople} onClose={() => setStarting(false)} /> : null}
    </section>
  );
}
