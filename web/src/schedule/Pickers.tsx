import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { Icon, useEscapeLayer } from "../ui";
import { placementStyle, useOutsidePointerDown, usePopoverPosition } from "../ui/popover";
import { weekStartDay } from "./locale";
import { clockParts, dayLabel, describeSchedule, readClock, readDay, roundUpToStep, schedulePresets, timeLabel } from "./words";
import "./schedule.css";

/* Fields that take a day, a time of day or a moment, and the schedule popover. */

const DAY_POPOVER_WIDTH = 288;
const DAY_POPOVER_HEIGHT = 348;
const TIME_POPOVER_WIDTH = 132;
const TIME_POPOVER_HEIGHT = 248;

const pad = (n: number) => String(n).padStart(2, "0");
const startOfDay = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate());
const addDays = (d: Date, n: number) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);
const sameDay = (a: Date | null | undefined, b: Date | null | undefined) => Boolean(a && b && startOfDay(a).getTime() === startOfDay(b).getTime());
const longDate = (d: Date) => d.toLocaleDateString(undefined, { weekday: "long", day: "numeric", month: "long", year: "numeric" });

function addMonthsClamped(day: Date, months: number): Date {
  const target = new Date(day.getFullYear(), day.getMonth() + months, 1);
  const last = new Date(target.getFullYear(), target.getMonth() + 1, 0).getDate();
  return new Date(target.getFullYear(), target.getMonth(), Math.min(day.getDate(), last));
}

function clampDay(day: Date, min?: Date | null, max?: Date | null): Date {
  if (min && day < startOfDay(min)) return startOfDay(min);
  if (max && day > startOfDay(max)) return startOfDay(max);
  return day;
}

function Portal({ children }: { children: ReactNode }) {
  return createPortal(children, document.body);
}

export interface DayPickerProps {
  value: Date | null;
  onChange: (day: Date) => void;
  min?: Date | null;
  max?: Date | null;
  "aria-label"?: string;
  id?: string;
  disabled?: boolean;
  placeholder?: string;
  onInvalid?: (error: string | null) => void;
}

export function DayPicker({ value, onChange, min, max, id, disabled, placeholder = "Pick a day", onInvalid, ...rest }: DayPickerProps) {
  const label = rest["aria-label"] ?? "Day";
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [cursor, setCursor] = useState<Date>(() => startOfDay(value ?? new Date()));
  const input = useRef<HTMLInputElement>(null);
  const field = useRef<HTMLDivElement>(null);
  const pop = useRef<HTMLDivElement>(null);
  // A press that brings focus into the field: its click selects the text and opens the calendar.
  const focusingPress = useRef(false);
  const place = usePopoverPosition(field, open, DAY_POPOVER_WIDTH, DAY_POPOVER_HEIGHT);
  const popId = useId();
  const weekStart = useMemo(() => weekStartDay(), []);
  const today = startOfDay(new Date());
  const inBounds = (day: Date) => (!min || day >= startOfDay(min)) && (!max || day <= startOfDay(max));

  const fail = (text: string | null) => {
    setError(text);
    onInvalid?.(text);
  };
  const commit = (): boolean => {
    if (typed === null) return true;
    if (!typed.trim()) {
      setTyped(null);
      fail(null);
      return true;
    }
    const day = readDay(typed, new Date());
    if (!day) {
      fail("Try “tomorrow”, “next mon” or “21 Oct”.");
      return false;
    }
    if (min && day < startOfDay(min)) {
      fail(`Pick ${dayLabel(startOfDay(min)).toLowerCase()} or later.`);
      return false;
    }
    if (max && day > startOfDay(max)) {
      fail("That's too far ahead.");
      return false;
    }
    setTyped(null);
    fail(null);
    setCursor(day);
    if (!sameDay(day, value)) onChange(day);
    return true;
  };
  const focusCursor = () => requestAnimationFrame(() => pop.current?.querySelector<HTMLElement>("[data-cursor='true']")?.focus());
  const choose = (day: Date) => {
    if (!inBounds(day)) return;
    setTyped(null);
    fail(null);
    setCursor(day);
    if (!sameDay(day, value)) onChange(day);
    setOpen(false);
    input.current?.focus();
  };
  useOutsidePointerDown(open, () => setOpen(false), [field, pop]);
  useEscapeLayer(open, () => {
    setOpen(false);
    input.current?.focus();
  });

  const onInputKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      if (!open && typed === null) return;
      event.preventDefault();
      if (commit()) setOpen(false);
    } else if (event.key === "Escape" && !open && (typed !== null || error)) {
      // With the calendar shut, Escape undoes what was typed; the open calendar is a layer of its own.
      event.preventDefault();
      setTyped(null);
      fail(null);
    } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      commit();
      setOpen(true);
      focusCursor();
    } else if (event.key === "Tab") {
      commit();
      setOpen(false);
    }
  };
  const onGridKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const moves: Record<string, () => Date> = {
      ArrowLeft: () => addDays(cursor, -1),
      ArrowRight: () => addDays(cursor, 1),
      ArrowUp: () => addDays(cursor, -7),
      ArrowDown: () => addDays(cursor, 7),
      PageUp: () => addMonthsClamped(cursor, event.shiftKey ? -12 : -1),
      PageDown: () => addMonthsClamped(cursor, event.shiftKey ? 12 : 1),
      Home: () => addDays(cursor, -((cursor.getDay() - weekStart + 7) % 7)),
      End: () => addDays(cursor, 6 - ((cursor.getDay() - weekStart + 7) % 7)),
    };
    if (moves[event.key]) {
      event.preventDefault();
      setCursor(clampDay(moves[event.key]!(), min, max));
      focusCursor();
    } else if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      choose(cursor);
    }
  };

  const first = new Date(cursor.getFullYear(), cursor.getMonth(), 1);
  const gridStart = addDays(first, -((first.getDay() - weekStart + 7) % 7));
  const days = Array.from({ length: 42 }, (_, i) => addDays(gridStart, i));
  const heads = Array.from({ length: 7 }, (_, i) => addDays(gridStart, i).toLocaleDateString(undefined, { weekday: "short" }).slice(0, 3));
  const prevDisabled = Boolean(min && new Date(cursor.getFullYear(), cursor.getMonth(), 0) < startOfDay(min));
  const nextDisabled = Boolean(max && new Date(cursor.getFullYear(), cursor.getMonth() + 1, 1) > startOfDay(max));
  const moveMonth = (n: number) => setCursor(clampDay(addMonthsClamped(cursor, n), min, max));

  return (
    <div className="qv-dt__field" ref={field}>
      <input
        ref={input}
        id={id}
        className={error ? "qv-input qv-dt__input qv-input--invalid" : "qv-input qv-dt__input"}
        role="combobox"
        aria-haspopup="dialog"
        aria-expanded={open}
        aria-controls={open ? popId : undefined}
        aria-label={label}
        aria-invalid={error ? true : undefined}
        title={error ?? undefined}
        placeholder={placeholder}
        disabled={disabled}
        value={typed ?? (value ? dayLabel(value) : "")}
        onFocus={(event) => event.currentTarget.select()}
        onMouseDown={(event) => {
          focusingPress.current = event.button === 0 && event.currentTarget.ownerDocument.activeElement !== event.currentTarget;
        }}
        onClick={(event) => {
          if (!focusingPress.current) return;
          focusingPress.current = false;
          event.currentTarget.select();
          setOpen(true);
        }}
        onChange={(event) => {
          setTyped(event.target.value);
          fail(null);
          const day = readDay(event.target.value, new Date());
          if (day) setCursor(day);
          setOpen(true);
        }}
        onKeyDown={onInputKey}
        onBlur={(event) => {
          const next = event.relatedTarget;
          if (next instanceof Node && (pop.current?.contains(next) || field.current?.contains(next))) return;
          commit();
          setOpen(false);
        }}
      />
      <button
        type="button"
        className="qv-dt__button"
        aria-label={`Choose ${label.toLowerCase()} from a calendar`}
        title="Calendar"
        disabled={disabled}
        onClick={() => {
          if (open) {
            setOpen(false);
            input.current?.focus();
          } else {
            commit();
            setOpen(true);
            focusCursor();
          }
        }}
      >
        <Icon name="calendar" size={14} />
      </button>
      {open && place ? (
        <Portal>
          <div ref={pop} id={popId} className="qv-dt-pop qv-dt-pop--day" role="dialog" aria-label={`Choose ${label.toLowerCase()}`} style={placementStyle(place)}>
            <div className="qv-cal__head">
              <button type="button" className="qv-dt__button" aria-label="Previous month" disabled={prevDisabled} onClick={() => moveMonth(-1)}>
                <Icon name="chevron-left" size={14} />
              </button>
              <span className="qv-cal__title" aria-live="polite">
                {cursor.toLocaleDateString(undefined, { month: "long", year: "numeric" })}
              </span>
              <button type="button" className="qv-dt__button" aria-label="Next month" disabled={nextDisabled} onClick={() => moveMonth(1)}>
                <Icon name="chevron-right" size={14} />
              </button>
            </div>
            <div className="qv-cal__grid" role="grid" onKeyDown={onGridKey}>
              {heads.map((head, i) => (
                <span key={`h${i}`} className="qv-cal__weekday" role="columnheader">
                  {head}
                </span>
              ))}
              {days.map((day) => {
                const isCursor = sameDay(day, cursor);
                const classes = ["qv-cal__day"];
                if (day.getMonth() !== cursor.getMonth()) classes.push("qv-cal__day--outside");
                if (sameDay(day, today)) classes.push("qv-cal__day--today");
                if (sameDay(day, value)) classes.push("qv-cal__day--selected");
                return (
                  <button
                    key={day.getTime()}
                    type="button"
                    role="gridcell"
                    className={classes.join(" ")}
                    aria-label={longDate(day) + (sameDay(day, today) ? ", today" : "")}
                    aria-selected={sameDay(day, value)}
                    aria-disabled={!inBounds(day) || undefined}
                    tabIndex={isCursor ? 0 : -1}
                    data-cursor={isCursor}
                    onClick={() => choose(day)}
                  >
                    {day.getDate()}
                  </button>
                );
              })}
            </div>
            <div className="qv-cal__foot">
              <button type="button" className="qv-btn qv-btn--ghost qv-btn--sm" disabled={!inBounds(today)} onClick={() => choose(today)}>
                Today
              </button>
              <span className="qv-cal__value">{value ? longDate(value) : ""}</span>
            </div>
          </div>
        </Portal>
      ) : null}
    </div>
  );
}

export interface TimePickerProps {
  value: string;
  onChange: (value: string) => void;
  min?: string;
  max?: string;
  step?: number;
  "aria-label"?: string;
  id?: string;
  disabled?: boolean;
  placeholder?: string;
  onInvalid?: (error: string | null) => void;
}

export function timeList(step: number): string[] {
  return Array.from({ length: Math.ceil(1440 / step) }, (_, i) => `${pad(Math.floor((i * step) / 60))}:${pad((i * step) % 60)}`);
}

export function TimePicker({ value, onChange, min, max, step = 15, id, disabled, placeholder = "Time", onInvalid, ...rest }: TimePickerProps) {
  const label = rest["aria-label"] ?? "Time";
  const times = useMemo(() => timeList(step), [step]);
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [active, setActive] = useState(-1);
  const [navigated, setNavigated] = useState(false);
  const field = useRef<HTMLDivElement>(null);
  const pop = useRef<HTMLDivElement>(null);
  const place = usePopoverPosition(field, open, TIME_POPOVER_WIDTH, TIME_POPOVER_HEIGHT);
  const listId = useId();
  const allowed = (time: string) => Boolean(clockParts(time)) && (!min || time >= min) && (!max || time <= max);
  const best = (wanted: string | null) => {
    const target = wanted && clockParts(wanted) ? wanted : "09:00";
    let i = times.findIndex((t) => t >= target);
    if (i < 0) i = times.length;
    for (let j = i; j < times.length; j++) if (allowed(times[j]!)) return j;
    for (let j = times.length - 1; j >= 0; j--) if (allowed(times[j]!)) return j;
    return -1;
  };
  const fail = (text: string | null) => {
    setError(text);
    onInvalid?.(text);
  };
  const center = (index: number) =>
    requestAnimationFrame(() => pop.current?.querySelector<HTMLElement>(`[data-index='${index}']`)?.scrollIntoView?.({ block: "center" }));
  const openList = () => {
    if (open) return;
    const index = best(value || (typed ? readClock(typed) : null));
    setActive(index);
    setOpen(true);
    center(index);
  };
  const commit = () => {
    if (typed === null) return;
    if (navigated && active >= 0) {
      const time = times[active]!;
      setTyped(null);
      fail(null);
      if (time !== value) onChange(time);
      return;
    }
    if (!typed.trim()) {
      setTyped(null);
      fail(null);
      return;
    }
    const time = readClock(typed);
    if (!time) return fail("Try “9am”, “14:30” or “noon”.");
    if (min && time < min) return fail(`Pick ${timeLabel(min)} or later.`);
    if (max && time > max) return fail(`Pick ${timeLabel(max)} or earlier.`);
    setTyped(null);
    fail(null);
    if (time !== value) onChange(time);
  };
  const move = (amount: number) => {
    let index = active < 0 ? best(value) : active;
    if (active >= 0) {
      let next = index + amount;
      while (next >= 0 && next < times.length && !allowed(times[next]!)) next += Math.sign(amount);
      if (next >= 0 && next < times.length) index = next;
    }
    if (index < 0) return;
    setActive(index);
    setTyped(timeLabel(times[index]!));
    setNavigated(true);
    requestAnimationFrame(() => pop.current?.querySelector<HTMLElement>(`[data-index='${index}']`)?.scrollIntoView?.({ block: "nearest" }));
  };
  useOutsidePointerDown(open, () => setOpen(false), [field, pop]);

  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (!open) openList();
      move(event.key === "ArrowDown" ? 1 : -1);
    } else if ((event.key === "PageDown" || event.key === "PageUp") && open) {
      event.preventDefault();
      move((event.key === "PageDown" ? 1 : -1) * Math.max(1, Math.round(60 / step)));
    } else if (event.key === "Enter") {
      if (!open && typed === null) return;
      event.preventDefault();
      if (typed === null && active >= 0 && allowed(times[active]!)) {
        if (times[active] !== value) onChange(times[active]!);
      } else commit();
      setOpen(false);
      setNavigated(false);
    } else if (event.key === "Escape") {
      if (!open && typed === null) return;
      event.preventDefault();
      event.stopPropagation();
      event.nativeEvent.stopImmediatePropagation();
      if (navigated || !open) {
        setTyped(null);
        fail(null);
      }
      setOpen(false);
      setNavigated(false);
    } else if (event.key === "Tab") {
      commit();
      setOpen(false);
      setNavigated(false);
    }
  };

  return (
    <div className="qv-dt__field qv-dt__field--time" ref={field}>
      <Icon name="clock" size={14} className="qv-dt__clock" />
      <input
        id={id}
        className={error ? "qv-input qv-dt__input qv-input--invalid" : "qv-input qv-dt__input"}
        role="combobox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-label={label}
        aria-invalid={error ? true : undefined}
        title={error ?? undefined}
        placeholder={placeholder}
        disabled={disabled}
        value={typed ?? (value ? timeLabel(value) : "")}
        onFocus={openList}
        onClick={openList}
        onChange={(event) => {
          setTyped(event.target.value);
          setNavigated(false);
          fail(null);
          const time = readClock(event.target.value);
          if (!open) setOpen(true);
          if (time) {
            const index = best(time);
            setActive(index);
            center(index);
          }
        }}
        onKeyDown={onKey}
        onBlur={(event) => {
          if (event.relatedTarget instanceof Node && pop.current?.contains(event.relatedTarget)) return;
          commit();
          setOpen(false);
          setNavigated(false);
        }}
      />
      {open && place ? (
        <Portal>
          <div ref={pop} className="qv-dt-pop qv-dt-pop--time" style={placementStyle(place)}>
            <div id={listId} role="listbox" aria-label={label} className="qv-time__list">
              {times.map((time, index) => {
                const ok = allowed(time);
                const classes = ["qv-time__option"];
                if (index === active) classes.push("qv-time__option--active");
                if (time === value) classes.push("qv-time__option--selected");
                return (
                  <div
                    key={time}
                    role="option"
                    data-index={index}
                    aria-selected={time === value}
                    aria-disabled={!ok || undefined}
                    className={classes.join(" ")}
                    onMouseEnter={() => ok && setActive(index)}
                    onMouseDown={(event) => event.preventDefault()}
                    onClick={() => {
                      if (!ok) return;
                      setTyped(null);
                      fail(null);
                      if (time !== value) onChange(time);
                      setOpen(false);
                    }}
                  >
                    {timeLabel(time)}
                  </div>
                );
              })}
            </div>
          </div>
        </Portal>
      ) : null}
    </div>
  );
}

export interface DateTimePickerProps {
  value: Date | null;
  onChange: (moment: Date) => void;
  min?: Date | null;
  max?: Date | null;
  "aria-label"?: string;
  summary?: string;
  step?: number;
  disabled?: boolean;
  onInvalid?: (error: string | null) => void;
}

export function DateTimePicker({ value, onChange, min, max, summary, step = 15, disabled, onInvalid, ...rest }: DateTimePickerProps) {
  const label = rest["aria-label"] ?? "Date and time";
  const [dayError, setDayError] = useState<string | null>(null);
  const [timeError, setTimeError] = useState<string | null>(null);
  const time = value ? `${pad(value.getHours())}:${pad(value.getMinutes())}` : "";
  const minTime = min && value && sameDay(min, value) ? (() => {
    const up = roundUpToStep(min, 1);
    return `${pad(up.getHours())}:${pad(up.getMinutes())}`;
  })() : undefined;
  const maxTime = max && value && sameDay(max, value) ? `${pad(max.getHours())}:${pad(max.getMinutes())}` : undefined;
  useEffect(() => {
    onInvalid?.(dayError ?? timeError);
  }, [dayError, timeError, onInvalid]);

  const chooseDay = (day: Date) => {
    const parts = value ? { hours: value.getHours(), minutes: value.getMinutes() } : { hours: 9, minutes: 0 };
    let moment = new Date(day.getFullYear(), day.getMonth(), day.getDate(), parts.hours, parts.minutes);
    if (min && moment < min) moment = roundUpToStep(min, step);
    if (max && moment > max) moment = new Date(max);
    onChange(moment);
  };
  const chooseTime = (text: string) => {
    const parts = clockParts(text);
    if (!parts) return;
    const day = value ?? new Date();
    onChange(new Date(day.getFullYear(), day.getMonth(), day.getDate(), parts.hours, parts.minutes));
  };
  const firstError = dayError ?? timeError;
  const line = firstError ? { text: firstError, error: true } : value && summary ? describeSchedule(value, summary, { min, max }) : null;

  return (
    <div className="qv-dt" role="group" aria-label={label}>
      <div className="qv-dt__row">
        <DayPicker value={value} onChange={chooseDay} min={min} max={max} disabled={disabled} onInvalid={setDayError} aria-label="Day" />
        <TimePicker value={time} onChange={chooseTime} min={minTime} max={maxTime} step={step} disabled={disabled} onInvalid={setTimeError} aria-label="Time" />
      </div>
      {line ? (
        <p className={line.error ? "qv-dt__summary qv-dt__summary--error" : "qv-dt__summary"} aria-live="polite">
          {line.text}
        </p>
      ) : null}
    </div>
  );
}

export interface SchedulePopoverProps {
  onSchedule: (moment: Date) => void;
  onClose: () => void;
  busy?: boolean;
  title?: string;
  inline?: boolean;
}

/** Where the custom moment starts: the next whole hour in working hours, else 9:00. */
export function initialCustomMoment(opened: Date): Date {
  const next = new Date(opened.getFullYear(), opened.getMonth(), opened.getDate(), opened.getHours() + 1, 0);
  if (next.getHours() >= 8 && next.getHours() <= 21 && sameDay(next, opened)) return next;
  if (opened.getHours() < 8) return new Date(opened.getFullYear(), opened.getMonth(), opened.getDate(), 9, 0);
  return new Date(opened.getFullYear(), opened.getMonth(), opened.getDate() + 1, 9, 0);
}

export function SchedulePopover({ onSchedule, onClose, busy = false, title = "Schedule message", inline }: SchedulePopoverProps) {
  const [opened] = useState(() => new Date());
  const presets = useMemo(() => schedulePresets(opened), [opened]);
  const [custom, setCustom] = useState<Date | null>(() => initialCustomMoment(opened));
  const [invalid, setInvalid] = useState<string | null>(null);
  const min = new Date(Date.now() + 60_000);
  const max = new Date(opened.getFullYear() + 1, opened.getMonth(), opened.getDate() - 1, 23, 59);
  const valid = Boolean(custom && custom >= min && custom <= max && !invalid && !busy);
  useEscapeLayer(true, onClose);
  const classes = inline ? "qv-schedule qv-schedule--inline" : "qv-schedule qv-menu qv-composer__menu";
  return (
    <div
      className={classes}
      role="dialog"
      aria-label={title}
    >
      <div className="qv-schedule__title">
        <Icon name="calendar-clock" size={15} />
        <span>{title}</span>
      </div>
      <div role="menu" aria-label="Quick times" className="qv-schedule__presets">
        {presets.map((preset) => (
          <button key={preset.label} type="button" role="menuitem" className="qv-rowbtn qv-schedule__preset" disabled={busy} onClick={() => onSchedule(preset.at)}>
            <span>{preset.label}</span>
            <span className="qv-schedule__hint">{preset.hint}</span>
          </button>
        ))}
      </div>
      <form
        className="qv-schedule__custom"
        aria-label="Custom time"
        onSubmit={(event) => {
          event.preventDefault();
          if (valid && custom) onSchedule(custom);
        }}
      >
        <DateTimePicker value={custom} onChange={setCustom} min={min} max={max} summary="Sends" onInvalid={setInvalid} aria-label="Send at" />
        <button type="submit" className="qv-btn qv-btn--primary qv-btn--sm" disabled={!valid}>
          Schedule
        </button>
      </form>
    </div>
  );
}
