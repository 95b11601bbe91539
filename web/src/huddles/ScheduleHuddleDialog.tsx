import { useEffect, useMemo, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import "./huddles.css";
import "./meetings.css";
import { errorText } from "../api/errors";
import { hasFeature } from "../api/features";
import { TimePicker } from "../schedule/Pickers";
import { timeLabel } from "../schedule/words";
import { Button, Icon, Modal, Select, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { findConversation } from "../workspace/rules";
import { useHuddlesOptional } from "./context";
import type { HuddlesApi } from "./api";
import { useHuddleLookup } from "./lookup";
import { useMeetings, type ScheduleTarget } from "./meetingsContext";
import { dateKey, lengthWords, meetingWhen, repeatWords, viewerZone, zonedParts, zoneName, type WallTime } from "./meetingTime";
import type { Meeting } from "./meetingTypes";
import { PeoplePicker } from "./PeoplePicker";
import {
  clockFromMinutes,
  DAY_PARTS,
  dayPartOf,
  END_WEEKS,
  initialForm,
  lengthChoices,
  minutesOf,
  nextDay,
  notifyOn,
  REMIND_CHOICES,
  repeatDays,
  requestBody,
  slotsFor,
  startOf,
  type DayPart,
  type RepeatChoice,
  type ScheduleForm,
  type WallDate,
} from "./scheduleRules";
import { conversationLabel, firstName, listNames } from "./words";

const MINUTE = 60_000;
const TWO_LETTERS = ["Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"];
/** Monday first. */
const WEEK = [1, 2, 3, 4, 5, 6, 0];

const asDate = (d: WallDate) => new Date(Date.UTC(d.year, d.month - 1, d.day, 12));
const dayText = (d: WallDate, options: Intl.DateTimeFormatOptions) => asDate(d).toLocaleDateString(undefined, { ...options, timeZone: "UTC" });
const weekdayOf = (d: WallDate) => asDate(d).getUTCDay();

/** Who the user huddled with most, from the first page of history. */
async function recentHuddlePeople(api: Pick<HuddlesApi, "history">, meId: string): Promise<string[]> {
  try {
    const page = await api.history();
    const counts = new Map<string, number>();
    for (const h of page.huddles) for (const id of h.people ?? []) if (id !== meId) counts.set(id, (counts.get(id) ?? 0) + 1);
    return [...counts.entries()].sort((a, b) => b[1] - a[1]).map(([id]) => id);
  } catch {
    return [];
  }
}

interface MonthCalendarProps {
  value: WallDate;
  today: WallDate;
  busy: Set<string>;
  onChange: (day: WallDate) => void;
}

/** A month of days to pick from, never before today and at most a year ahead. */
function MonthCalendar({ value, today, busy, onChange }: MonthCalendarProps) {
  const [shown, setShown] = useState({ year: value.year, month: value.month });
  const grid = useRef<HTMLDivElement>(null);
  const focusAfter = useRef(false);
  useEffect(() => setShown({ year: value.year, month: value.month }), [value.year, value.month]);
  useEffect(() => {
    if (!focusAfter.current) return;
    focusAfter.current = false;
    grid.current?.querySelector<HTMLElement>("[aria-selected='true']")?.focus();
  });
  const monthIndex = (d: { year: number; month: number }) => d.year * 12 + d.month - 1;
  const atFirst = monthIndex(shown) <= monthIndex(today);
  const atLast = monthIndex(shown) >= monthIndex(today) + 12;
  const move = (delta: number) => {
    const i = monthIndex(shown) + delta;
    setShown({ year: Math.floor(i / 12), month: (i % 12) + 1 });
  };
  const first: WallDate = { ...shown, day: 1 };
  const lead = (weekdayOf(first) + 6) % 7;
  const daysIn = new Date(Date.UTC(shown.year, shown.month, 0)).getUTCDate();
  const cells: (WallDate | null)[] = [...Array<null>(lead).fill(null), ...Array.from({ length: daysIn }, (_, i) => ({ ...shown, day: i + 1 }))];
  const todayKey = dateKey(today);
  const pick = (d: WallDate) => {
    if (dateKey(d) < todayKey) return;
    onChange(d);
  };
  const onKey = (event: KeyboardEvent) => {
    const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 }[event.key];
    if (!step) return;
    event.preventDefault();
    const next = nextDay(value, step);
    if (dateKey(next) < todayKey) return;
    focusAfter.current = true;
    onChange(next);
  };
  const tomorrow = nextDay(today, 1);
  const nextMonday = nextDay(today, ((8 - weekdayOf(today)) % 7) || 7);
  return (
    <div className="qv-cal2">
      <div className="qv-cal2__head">
        <button type="button" className="qv-iconbtn" aria-label="Previous month" disabled={atFirst} onClick={() => move(-1)}>
          <Icon name="chevron-left" size={16} />
        </button>
        <span className="qv-cal2__month">{dayText(first, { month: "long", year: "numeric" })}</span>
        <button type="button" className="qv-iconbtn" aria-label="Next month" disabled={atLast} onClick={() => move(1)}>
          <Icon name="chevron-right" size={16} />
        </button>
      </div>
      <div className="qv-cal2__grid" role="grid" ref={grid} onKeyDown={onKey}>
        {WEEK.map((d) => (
          <span key={d} className="qv-cal2__wd" aria-hidden="true">
            {TWO_LETTERS[d]}
          </span>
        ))}
        {cells.map((d, i) => {
          if (!d) return <span key={`e${i}`} />;
          const key = dateKey(d);
          const chosen = key === dateKey(value);
          const other = busy.has(key);
          const label = dayText(d, { weekday: "long", day: "numeric", month: "long" }) + (other ? ", another huddle that day" : "");
          return (
            <button
              key={key}
              type="button"
              role="gridcell"
              aria-selected={chosen}
              aria-label={label}
              tabIndex={chosen ? 0 : -1}
              disabled={key < todayKey}
              className={`qv-cal2__day${chosen ? " qv-cal2__day--chosen" : ""}${key === todayKey ? " qv-cal2__day--today" : ""}`}
              onClick={() => pick(d)}
            >
              {d.day}
              {other ? <i className="qv-cal2__dot" /> : null}
            </button>
          );
        })}
      </div>
      <div className="qv-cal2__quick">
        <button type="button" onClick={() => onChange(today)}>
          Today
        </button>
        <button type="button" onClick={() => onChange(tomorrow)}>
          Tomorrow
        </button>
        {dateKey(nextMonday) !== dateKey(tomorrow) ? (
          <button type="button" onClick={() => onChange(nextMonday)}>
            Next Monday
          </button>
        ) : null}
      </div>
    </div>
  );
}

interface TimeSlotsProps {
  day: WallDate;
  clock: string;
  length: number;
  nowWall: WallTime;
  overlap: (clock: string) => Meeting | undefined;
  onChange: (clock: string) => void;
}

/** The half-hour times of the chosen day, by part of the day, and another time typed in. */
function TimeSlots({ day, clock, length, nowWall, overlap, onChange }: TimeSlotsProps) {
  const slots = slotsFor(day, clock, nowWall);
  const partOf = (c: string) => (minutesOf(c) < 7 * 60 ? "Morning" : dayPartOf(c));
  const [part, setPart] = useState<DayPart>(() => partOf(clock));
  useEffect(() => setPart(partOf(clock)), [clock, day.year, day.month, day.day]);
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    list.current?.querySelector<HTMLElement>("[aria-pressed='true']")?.scrollIntoView?.({ block: "nearest" });
  }, [clock, part]);
  const inPart = slots.filter((s) => partOf(s) === part);
  const endText = clockFromMinutes(Math.min(minutesOf(clock) + length, 23 * 60 + 59));
  return (
    <div className="qv-slots">
      <div className="qv-slots__head">{dayText(day, { weekday: "long", day: "numeric", month: "long" })}</div>
      <div className="qv-slots__parts" role="tablist" aria-label="Part of the day">
        {DAY_PARTS.map((p) => (
          <button key={p} type="button" role="tab" aria-selected={p === part} disabled={!slots.some((s) => partOf(s) === p)} onClick={() => setPart(p)}>
            {p}
          </button>
        ))}
      </div>
      <div className="qv-slots__list" ref={list}>
        {inPart.length === 0 ? (
          <p className="qv-slots__empty">{slots.length ? "Nothing left in this part of the day." : "Nothing left today. Pick another day, or type a time below."}</p>
        ) : (
          inPart.map((s) => {
            const other = overlap(s);
            const chosen = s === clock;
            return (
              <button
                key={s}
                type="button"
                aria-pressed={chosen}
                title={other ? `Overlaps ${other.title}` : undefined}
                className={`qv-slots__slot${chosen ? " qv-slots__slot--chosen" : ""}${other ? " qv-slots__slot--busy" : ""}`}
                onClick={() => onChange(s)}
              >
                {timeLabel(s)}
                {chosen ? <span className="qv-slots__to"> to {timeLabel(endText)}</span> : null}
              </button>
            );
          })
        )}
      </div>
      <label className="qv-slots__other">
        <span>Other time</span>
        <TimePicker value={clock} step={5} placeholder="Type a time" aria-label="Another time" onChange={(v) => v && onChange(v)} />
      </label>
    </div>
  );
}

function allZones(mine: string): string[] {
  try {
    const list = (Intl as unknown as { supportedValuesOf?: (key: string) => string[] }).supportedValuesOf?.("timeZone");
    if (!list?.length) return [mine];
    return list.includes(mine) ? list : [mine, ...list];
  } catch {
    return [mine];
  }
}

/** Creates or edits a scheduled huddle: when, then who. */
export function ScheduleHuddleDialog({ target, onClose }: { target: ScheduleTarget; onClose: () => void }) {
  const m = useMeetings()!;
  const h = useHuddlesOptional();
  const ws = useWorkspace();
  const toast = useToast();
  const lookup = useHuddleLookup();
  const meeting = target.meeting;
  const mine = viewerZone();
  const [form, setForm] = useState<ScheduleForm>(() => {
    const room = target.roomId ? findConversation(ws.state, target.roomId) : undefined;
    return initialForm(target, Date.now(), mine, room ? conversationLabel(room, lookup) : null);
  });
  const [step, setStep] = useState<"when" | "who">("when");
  const [saving, setSaving] = useState(false);
  const [zonePicking, setZonePicking] = useState(false);
  const [noteOpen, setNoteOpen] = useState(Boolean(form.note));
  const [recent, setRecent] = useState<string[]>([]);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(timer);
  }, []);
  useEffect(() => {
    if (!h) return;
    let active = true;
    void recentHuddlePeople(h.api, ws.me.id).then((ids) => active && setRecent(ids));
    return () => {
      active = false;
    };
  }, [h, ws.me.id]);
  const set = (patch: Partial<ScheduleForm>) => setForm((f) => ({ ...f, ...patch }));

  const links = hasFeature(ws.state.workspace, "huddle-links");
  const linkGuests = Boolean(ws.capabilities.huddleLinkGuests);
  const conversation = form.roomId ? findConversation(ws.state, form.roomId) : undefined;
  const label = conversation ? (conversation.kind === "room" ? conversationLabel(conversation, lookup) : "this conversation") : null;
  const start = startOf(form);
  const end = start + form.length * MINUTE;
  const nowWall = zonedParts(now, form.zone);
  const today: WallDate = { year: nowWall.year, month: nowWall.month, day: nowWall.day };
  const passed = start < now && !meeting;
  const days = repeatDays(form, start);
  const weekday = weekdayOf(form.day);
  const guests = conversation ? form.invitees.filter((id) => !conversation.memberIds.includes(id)) : [];
  const needsPeople = !form.roomId && form.invitees.length === 0;
  const name = form.title.trim() || (form.invitees.length ? `Huddle with ${listNames(form.invitees.map((id) => firstName(ws.displayName(id))), 2)}` : "Huddle");
  const others = m.upcoming.filter((x) => x.id !== meeting?.id);
  const busyDays = useMemo(() => new Set(others.map((x) => dateKey(zonedParts(Date.parse(x.startsAt), form.zone)))), [others, form.zone]);
  const overlapping = (from: number, to: number) => others.find((x) => Date.parse(x.startsAt) < to && Date.parse(x.endsAt) > from);
  const overlap = overlapping(start, end);
  const othersInvited = meeting ? meeting.invitees.some((i) => i.memberId && i.memberId !== ws.me.id) || form.invitees.some((id) => id !== ws.me.id) : form.invitees.length > 0;
  const notify = notifyOn(form, meeting);
  const canSave = !saving && !passed && !needsPeople;
  const clockAt = (t: number) => new Date(t).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit", timeZone: form.zone });
  const repeatText = days ? repeatWords({ kind: "weekly", days }) : null;
  const lower = (s: string) => s.charAt(0).toLowerCase() + s.slice(1);

  const pickDay = (d: WallDate) => {
    const patch: Partial<ScheduleForm> = { day: d };
    if (dateKey(d) === dateKey(today)) {
      const candidate = startOf({ ...form, day: d });
      if (candidate < now) {
        const soon = new Date(Date.UTC(2000, 0, 1, nowWall.hour, nowWall.minute + 15));
        const rounded = Math.ceil((soon.getUTCHours() * 60 + soon.getUTCMinutes()) / 15) * 15;
        patch.clock = clockFromMinutes(Math.min(rounded, 23 * 60 + 45));
      }
    }
    set(patch);
  };

  const save = async () => {
    if (!canSave) return;
    setSaving(true);
    try {
      const body = requestBody(form, name, meeting, links);
      let result: Meeting;
      if (meeting) {
        result = await m.api.update(meeting.id, body);
        const before = meeting.invitees.map((i) => i.memberId).filter((id): id is string => Boolean(id));
        const added = form.invitees.filter((id) => !before.includes(id));
        const removed = before.filter((id) => !form.invitees.includes(id));
        if (added.length) result = await m.api.invite(meeting.id, added);
        for (const id of removed) result = await m.api.uninvite(meeting.id, id);
        m.upsert(result);
        toast(`Saved ${name}.${notify && othersInvited ? " Everyone invited has been told." : ""}`);
      } else {
        result = await m.api.create(body);
        m.upsert(result);
        const when = meetingWhen(result, Date.now()).replace(/^(Today|Tomorrow)/, (w) => w.toLowerCase());
        toast(`${name} is on for ${when}.${notify && form.invitees.length ? " Everyone invited has been told." : ""}`);
      }
      onClose();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setSaving(false);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (step === "when") {
      if (!passed) setStep("who");
    } else void save();
  };

  const header = (
    <div className="qv-sched__header">
      <span>{meeting ? "Edit huddle" : "Schedule a huddle"}</span>
      <span className="qv-sched__steps">
        <button type="button" aria-current={step === "when" ? "step" : undefined} onClick={() => setStep("when")}>
          {step === "who" ? <Icon name="check" size={12} /> : null} When
        </button>
        <button type="button" aria-current={step === "who" ? "step" : undefined} disabled={passed} onClick={() => setStep("who")}>
          Who
        </button>
      </span>
    </div>
  );

  const repeatOptions: [RepeatChoice, string][] = [
    ["never", "Once"],
    ["weekly", `Every ${dayText(form.day, { weekday: "short" })}`],
    ["weekdays", "Weekdays"],
    ["custom", "Pick days"],
  ];
  const endOptions = [
    ...(meeting?.repeatUntil ? [{ value: "-1", label: `Until ${meeting.repeatUntil}` }] : []),
    { value: "0", label: "Until you stop it" },
    ...END_WEEKS.map((n) => ({ value: String(n), label: `For ${n} weeks` })),
  ];

  const whenStep = (
    <div className="qv-sched__when">
      <input
        className="qv-sched__name"
        aria-label="Name"
        autoFocus
        maxLength={120}
        placeholder="What's it about? (Design review, Weekly sync…)"
        value={form.title}
        onChange={(e) => set({ title: e.target.value })}
      />
      <div className="qv-sched__pick">
        <MonthCalendar value={form.day} today={today} busy={busyDays} onChange={pickDay} />
        <TimeSlots
          day={form.day}
          clock={form.clock}
          length={form.length}
          nowWall={nowWall}
          overlap={(c) => {
            const s = startOf({ ...form, clock: c });
            return overlapping(s, s + form.length * MINUTE);
          }}
          onChange={(clock) => set({ clock })}
        />
      </div>
      <div className="qv-sched__row" role="group" aria-label="Length">
        <span className="qv-sched__label">Length</span>
        {lengthChoices(form.length).map((n) => (
          <button key={n} type="button" aria-pressed={form.length === n} className="qv-sched__chip" onClick={() => set({ length: n })}>
            {lengthWords(n)}
          </button>
        ))}
      </div>
      <div className="qv-sched__row" role="group" aria-label="Repeats">
        <span className="qv-sched__label">Repeats</span>
        {repeatOptions.map(([id, text]) => (
          <button key={id} type="button" aria-pressed={form.repeat === id} className="qv-sched__chip" onClick={() => set({ repeat: id })}>
            {text}
          </button>
        ))}
      </div>
      {form.repeat === "custom" ? (
        <div className="qv-sched__row" role="group" aria-label="Days">
          {WEEK.map((d) => {
            const first = d === weekday;
            const on = first || form.customDays.includes(d);
            return (
              <button
                key={d}
                type="button"
                aria-pressed={on}
                disabled={first}
                title={first ? "The first one is on this day" : undefined}
                className="qv-sched__chip"
                onClick={() => set({ customDays: on ? form.customDays.filter((x) => x !== d) : [...form.customDays, d] })}
              >
                {TWO_LETTERS[d]}
              </button>
            );
          })}
        </div>
      ) : null}
      {form.repeat !== "never" ? (
        <label className="qv-sched__row">
          <span className="qv-sched__label">Ends</span>
          <Select aria-label="Ends" options={endOptions} value={String(form.ends)} onChange={(e) => set({ ends: Number(e.target.value) })} />
        </label>
      ) : null}
      <div className="qv-sched__zone">
        {zonePicking ? (
          <Select aria-label="Time zone" options={allZones(mine).map((z) => ({ value: z, label: zoneName(z) }))} value={form.zone} onChange={(e) => set({ zone: e.target.value })} />
        ) : (
          <>
            Times in {zoneName(form.zone)}
            {form.zone === mine ? " (yours)" : ""}. Everyone sees it in their own time.{" "}
            <button type="button" className="qv-linkbtn" onClick={() => setZonePicking(true)}>
              Change
            </button>
          </>
        )}
      </div>
    </div>
  );

  const whoStep = (
    <div className="qv-sched__who">
      <button type="button" className="qv-sched__recap" title="Change when" onClick={() => setStep("when")}>
        <span className="qv-sched__recapday">
          {dayText(form.day, { month: "short" })} <strong>{form.day.day}</strong>
        </span>
        <span>
          <strong>{name}</strong>
          <span>
            {dayText(form.day, { weekday: "long" })}, {clockAt(start)}–{clockAt(end)}
            {repeatText ? ` · ${repeatText}` : ""}
          </span>
        </span>
      </button>
      <p className="qv-sched__where">
        {label ? `It lives in ${label}: everyone there sees it and can join. Invite people to remind them.` : "It gets its own conversation with you and the people you invite, for its chat and notes."}
      </p>
      <PeoplePicker selected={form.invitees} onChange={(invitees) => set({ invitees })} room={conversation} roomLabel={label ?? undefined} recent={recent} autoFocus />
      {guests.length ? (
        <p className="qv-sched__guests">
          {listNames(guests.map((id) => firstName(ws.displayName(id))))}
          {guests.length === 1 ? " isn't" : " aren't"} in {label}, so {guests.length === 1 ? "joins as a guest" : "join as guests"}: in the call, without the conversation.
        </p>
      ) : null}
      {links ? (
        <div className="qv-sched__row" role="radiogroup" aria-label="Who can join">
          <span className="qv-sched__label">Who can join</span>
          <button type="button" role="radio" aria-checked={form.access === "invited"} className="qv-sched__chip" onClick={() => set({ access: "invited" })}>
            {label ? `Invited and ${label}` : "Only people invited"}
          </button>
          <button type="button" role="radio" aria-checked={form.access === "link"} className="qv-sched__chip" onClick={() => set({ access: "link" })}>
            Anyone with the link
          </button>
        </div>
      ) : null}
      {links && form.access === "link" ? (
        linkGuests ? (
          <p className="qv-sched__hint">People without an account can ask to join from a browser, with their full name. Someone in the huddle lets them in, and their name is kept with its record.</p>
        ) : (
          <p className="qv-sched__hint qv-sched__hint--warn">
            An owner hasn't let people without an account in yet (Settings › Huddles). Until then, the link only works for the people invited.
          </p>
        )
      ) : null}
      <div className="qv-sched__row" role="radiogroup" aria-label="Remind everyone">
        <span className="qv-sched__label">Remind</span>
        {REMIND_CHOICES.map(([value, text]) => (
          <button key={text} type="button" role="radio" aria-checked={form.remind === value} className="qv-sched__chip" onClick={() => set({ remind: value })}>
            {text}
          </button>
        ))}
      </div>
      {noteOpen ? (
        <textarea
          className="qv-sched__note"
          rows={2}
          maxLength={2000}
          aria-label="Note"
          placeholder="An agenda, a link, what to bring"
          autoFocus={!meeting}
          value={form.note}
          onChange={(e) => set({ note: e.target.value })}
        />
      ) : (
        <button type="button" className="qv-linkbtn" onClick={() => setNoteOpen(true)}>
          Add a note
        </button>
      )}
      {form.invitees.length || othersInvited ? (
        <label className="qv-sched__notify">
          <input type="checkbox" checked={notify} onChange={(e) => set({ notify: e.target.checked })} />
          <span>
            {meeting ? "Let everyone invited know about the change" : "Notify everyone invited"}
            <small>In Quorvane and on their phones, with the time, how it repeats, and Going or Can't buttons.</small>
          </span>
        </label>
      ) : null}
    </div>
  );

  const summary = passed ? (
    <span className="qv-sched__passed">That time has passed. Pick a later one.</span>
  ) : (
    <span className="qv-sched__summary">
      {dayText(form.day, { weekday: "long", day: "numeric", month: "long" })}, {clockAt(start)}–{clockAt(end)} · {lengthWords(form.length)}
      {repeatText ? ` · ${lower(repeatText)}` : ""}
      {overlap ? ` · overlaps ${overlap.title}` : ""}
    </span>
  );

  const footer =
    step === "when" ? (
      <>
        {summary}
        {meeting ? (
          <Button variant="secondary" disabled={!canSave} onClick={() => void save()}>
            Save
          </Button>
        ) : null}
        <Button type="submit" form="qv-sched-form" disabled={passed}>
          Who's coming
        </Button>
      </>
    ) : (
      <>
        <Button variant="secondary" onClick={() => setStep("when")}>
          Back
        </Button>
        <span className="qv-sched__count">{needsPeople ? "Pick at least one person." : form.invitees.length ? `${form.invitees.length} invited` : ""}</span>
        <Button type="submit" form="qv-sched-form" disabled={!canSave}>
          {meeting ? "Save" : "Schedule it"}
        </Button>
      </>
    );

  return (
    <Modal width={680} header={header} onClose={onClose} footer={footer}>
      <form id="qv-sched-form" className="qv-sched" onSubmit={submit}>
        {step === "when" ? whenStep : whoStep}
      </form>
    </Modal>
  );
}

/** Shows the schedule dialog while the meetings provider has something to schedule. */
export function ScheduleHuddleDialogHost() {
  const m = useMeetings();
  if (!m?.scheduling) return null;
  const target = m.scheduling;
  return <ScheduleHuddleDialog key={target.meeting?.id ?? target.roomId ?? "new"} target={target} onClose={m.closeSchedule} />;
}
