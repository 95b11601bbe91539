import { useEffect, useState } from "react";
import { computerKind, isMac } from "../lib/shell";
import { DateTimePicker, TimePicker } from "../schedule/Pickers";
import { SettingsGroup, SettingsRow } from "../settings/blocks";
import { hasTray, readCloseToTray } from "../tray/closeToTray";
import { Button, IconButton } from "../ui/Button";
import { Toggle, TextInput } from "../ui/forms";
import { Icon } from "../ui/Icon";
import { useToast } from "../ui/toast";
import { getLoginItem, keepAwakeUntil, saveKeepAwakeSettings, setLoginItem, stopKeepAwake, useHalfMinuteClock, useKeepAwakeState } from "./host";
import type { KeepAwakeState, Schedule, Settings } from "./types";
import {
  DAY_INITIALS,
  DAY_NAMES,
  DEFAULT_KEEP_AWAKE_SCHEDULES,
  KEEP_AWAKE_DURATIONS,
  crossesMidnight,
  describeDays,
  describeHours,
  keepAwakeSummary,
  loginItemDetail,
  newScheduleId,
} from "./words";
import "./keepawake.css";

type Draft = Omit<Schedule, "id"> & { id: string | null };

const NEW_DRAFT: Draft = { id: null, name: "", days: [0, 1, 2, 3, 4], start: "22:00", end: "07:00", enabled: true };

/** Where "Until…" starts: eight hours from now. */
const UNTIL_START_MS = 28_800_000;

/** The schedule a saved draft becomes: a blank name reads as its days. */
function scheduleFromDraft(draft: Draft, makeId: () => string = newScheduleId): Schedule {
  const name = draft.name.trim() || describeDays(draft.days);
  return { ...draft, id: draft.id ?? makeId(), name };
}

/** The list with the schedule replaced in place, or appended when new. */
function withSchedule(list: readonly Schedule[], schedule: Schedule): Schedule[] {
  const at = list.findIndex((item) => item.id === schedule.id);
  if (at < 0) return [...list, schedule];
  return list.map((item, index) => (index === at ? schedule : item));
}

function KeepAwakeScheduleEditor({
  draft,
  onChange,
  onCancel,
  onSave,
  busy,
}: {
  draft: Draft;
  onChange: (draft: Draft) => void;
  onCancel: () => void;
  onSave: () => void;
  busy: boolean;
}) {
  const canSave = draft.days.length > 0 && draft.start !== "" && draft.end !== "";
  const toggleDay = (day: number) =>
    onChange({
      ...draft,
      days: draft.days.includes(day) ? draft.days.filter((d) => d !== day) : [...draft.days, day].sort((a, b) => a - b),
    });
  const hint = draft.start === draft.end ? "The whole day." : crossesMidnight(draft) ? "Ends the next morning." : null;
  return (
    <div className="sec-row ka-editor">
      <TextInput
        value={draft.name}
        placeholder="Name, like Weeknights"
        aria-label="Schedule name"
        onChange={(event) => onChange({ ...draft, name: event.target.value })}
      />
      <div className="ka-days" role="group" aria-label="Days">
        {DAY_INITIALS.map((initial, day) => (
          <button
            key={day}
            type="button"
            className="ka-day"
            title={DAY_NAMES[day]}
            aria-label={DAY_NAMES[day]}
            aria-pressed={draft.days.includes(day)}
            onClick={() => toggleDay(day)}
          >
            {initial}
          </button>
        ))}
      </div>
      <div className="ka-editor__hours">
        <span className="ka-editor__time">
          From <TimePicker value={draft.start} onChange={(start) => onChange({ ...draft, start })} step={30} aria-label="From" />
        </span>
        <span className="ka-editor__time">
          to <TimePicker value={draft.end} onChange={(end) => onChange({ ...draft, end })} step={30} aria-label="To" />
        </span>
      </div>
      {hint ? <div className="ka-editor__hint">{hint}</div> : null}
      <div className="ka-editor__actions">
        <Button variant="ghost" size="sm" onClick={onCancel}>
          Cancel
        </Button>
        <Button size="sm" disabled={!canSave || busy} onClick={onSave}>
          Save
        </Button>
      </div>
    </div>
  );
}

function Chip({ disabled, expanded, onClick, children }: { disabled: boolean; expanded?: boolean; onClick: () => void; children: React.ReactNode }) {
  return (
    <button type="button" className="ka-chip" aria-expanded={expanded} disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

/** Keep-awake in "This device": rendered only in the app, once the host's state has arrived. */
export function KeepAwakeSettings() {
  const [state, setState] = useKeepAwakeState();
  if (!state) return null;
  return <KeepAwakeBody state={state} setState={setState} />;
}

export function KeepAwakeBody({ state, setState }: { state: KeepAwakeState; setState: (state: KeepAwakeState) => void }) {
  const toast = useToast();
  const now = useHalfMinuteClock();
  const [busy, setBusy] = useState(false);
  const [login, setLogin] = useState<boolean | null>(null);
  const [draft, setDraft] = useState<Draft | null>(null);
  const [until, setUntil] = useState<Date | null>(null);
  const [untilError, setUntilError] = useState<string | null>(null);
  const computer = computerKind();
  const place = isMac ? "menu bar" : "system tray";

  useEffect(() => {
    let alive = true;
    getLoginItem().then(
      (on) => alive && setLogin(typeof on === "boolean" ? on : null),
      () => alive && setLogin(null),
    );
    return () => {
      alive = false;
    };
  }, []);

  const run = async (command: () => Promise<KeepAwakeState>) => {
    setBusy(true);
    try {
      setState(await command());
    } catch (cause) {
      toast(cause instanceof Error ? cause.message : String(cause), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };
  const save = (change: Partial<Settings>) => run(() => saveKeepAwakeSettings({ ...state.settings, ...change }));
  const schedules = state.settings.schedules ?? [];
  const summary = keepAwakeSummary(state, new Date(now), computer);
  const closing = readCloseToTray()
    ? `Keeping awake works while Quorvane is open; closing its window keeps it in the ${place}.`
    : "Keeping awake works while Quorvane is open; closing its window quits Quorvane.";

  const saveDraft = () => {
    if (!draft) return;
    const schedule = scheduleFromDraft(draft);
    setDraft(null);
    void save({ schedules: withSchedule(schedules, schedule) });
  };
  const editor = (current: Draft) => (
    <KeepAwakeScheduleEditor draft={current} onChange={setDraft} onCancel={() => setDraft(null)} onSave={saveDraft} busy={busy} />
  );

  const untilReady = until !== null && !untilError && until.getTime() > Date.now() && !busy;
  const option = (label: string, detail: string, checked: boolean, change: (on: boolean) => void) => (
    <Toggle label={label} detail={detail} checked={checked} disabled={busy} onChange={change} />
  );

  return (
    <div className="ka">
      <SettingsGroup title={`Keep this ${computer} awake`}>
        <SettingsRow
          className={`ka-now ka-now--${summary.tone}`}
          icon="coffee"
          title={summary.title}
          detail={state.error ?? summary.detail}
          trailing={
            state.settings.once ? (
              <Button variant="secondary" size="sm" disabled={busy} onClick={() => void run(stopKeepAwake)}>
                Turn off
              </Button>
            ) : null
          }
        />
        <SettingsRow
          title="Keep awake now"
          detail="One time. It goes back to sleeping as usual after."
          trailing={
            <span className="ka-chips" role="group" aria-label="Keep awake for">
              {KEEP_AWAKE_DURATIONS.map((choice) => (
                <Chip key={choice.minutes} disabled={busy} onClick={() => void run(() => keepAwakeUntil(Date.now() + choice.minutes * 60_000))}>
                  {choice.label}
                </Chip>
              ))}
              <Chip expanded={until !== null} disabled={busy} onClick={() => setUntil((open) => (open ? null : new Date(Date.now() + UNTIL_START_MS)))}>
                Until…
              </Chip>
              <Chip disabled={busy} onClick={() => void run(() => keepAwakeUntil(null))}>
                Until I turn it off
              </Chip>
            </span>
          }
        />
        {until ? (
          <div className="sec-row ka-until">
            <DateTimePicker value={until} onChange={setUntil} min={new Date(now)} aria-label="Keep awake until" summary="Stays awake" onInvalid={setUntilError} />
            <span className="ka-until__actions">
              <Button variant="ghost" size="sm" onClick={() => setUntil(null)}>
                Cancel
              </Button>
              <Button
                size="sm"
                disabled={!untilReady}
                onClick={() => {
                  const at = until.getTime();
                  setUntil(null);
                  void run(() => keepAwakeUntil(at));
                }}
              >
                Keep awake
              </Button>
            </span>
          </div>
        ) : null}
      </SettingsGroup>

      <SettingsGroup
        title="Schedules"
        action={
          !draft ? (
            <Button variant="ghost" size="sm" icon="plus" onClick={() => setDraft({ ...NEW_DRAFT })}>
              Add a schedule
            </Button>
          ) : null
        }
      >
        {schedules.length === 0 && !draft ? (
          <SettingsRow
            title=""
            detail="Keep it awake at the same times every week, for agents that work while you're away."
            trailing={
              <span className="ka-chips">
                {DEFAULT_KEEP_AWAKE_SCHEDULES.map((preset) => (
                  <Chip key={preset.name} disabled={busy} onClick={() => void save({ schedules: [{ ...preset, days: [...preset.days], id: newScheduleId() }] })}>
                    <Icon name="plus" size={12} /> {preset.name} · {describeHours(preset)}
                  </Chip>
                ))}
              </span>
            }
          />
        ) : null}
        {schedules.map((schedule) => {
          if (draft && draft.id === schedule.id) return <div key={schedule.id}>{editor(draft)}</div>;
          const name = schedule.name || describeDays(schedule.days);
          return (
            <div key={schedule.id} className="sec-row ka-schedule">
              <Toggle
                label={name}
                detail={`${describeDays(schedule.days)} · ${describeHours(schedule)}`}
                checked={schedule.enabled}
                disabled={busy}
                onChange={() =>
                  void save({
                    schedules: schedules.map((item) => (item.id === schedule.id ? { ...item, enabled: !item.enabled } : item)),
                  })
                }
              />
              <IconButton icon="pencil" label={`Edit ${name}`} size="sm" disabled={busy} onClick={() => setDraft({ ...schedule, days: [...schedule.days] })} />
              <IconButton
                icon="trash-2"
                label={`Remove ${name}`}
                size="sm"
                disabled={busy}
                onClick={() => void save({ schedules: schedules.filter((item) => item.id !== schedule.id) })}
              />
            </div>
          );
        })}
        {draft && draft.id === null ? editor(draft) : null}
      </SettingsGroup>

      <SettingsGroup title="Options">
        {option(
          `Keep awake while an agent is working on this ${computer}`,
          "Starts when a run starts here and lets go when the last one ends.",
          state.settings.whileAgents,
          (on) => void save({ whileAgents: on }),
        )}
        {option("Only while plugged in", "On battery it sleeps as usual, so a laptop isn't run down.", state.settings.onlyOnPower, (on) => void save({ onlyOnPower: on }))}
        {option(`Keep the display on too`, `Off: the screen may turn off while the ${computer} stays awake.`, state.settings.keepDisplay, (on) => void save({ keepDisplay: on }))}
        {login !== null ? (
          <Toggle
            label="Open Quorvane at login"
            detail={loginItemDetail({ closeToTray: readCloseToTray(), tray: hasTray(), place })}
            checked={login}
            onChange={(on) => {
              setLoginItem(on).then(
                (answer) => setLogin(typeof answer === "boolean" ? answer : null),
                (cause) => toast(cause instanceof Error ? cause.message : String(cause), { tone: "danger" }),
              );
            }}
          />
        ) : null}
      </SettingsGroup>
      <p className="sec-note">
        {closing}
        {isMac ? " A MacBook still sleeps when its lid closes, unless it's on power with an external display." : ""}
        {state.platform === "linux" ? " On Linux it asks the system through systemd-inhibit." : ""}
      </p>
    </div>
  );
}
