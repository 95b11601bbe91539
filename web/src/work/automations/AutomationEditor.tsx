import { useMemo, useState, type ReactNode } from "react";
import { errorText } from "../../api/errors";
import type { Conversation, Member } from "../../api/types";
import { copyText } from "../../lib/shell";
import { DateTimePicker, TimePicker } from "../../schedule/Pickers";
import { Button, Choices, Field, Icon, Modal, SearchSelect, Select, TextArea, TextInput, Toggle, useToast } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { useAutomationsApi } from "./api";
import {
  budgetIncomplete,
  budgetNumber,
  createBody,
  FAILURE_LIMITS,
  foldStartsOpen,
  formDefinition,
  initialForm,
  INSTRUCTIONS_MAX,
  NAME_MAX,
  presetMatches,
  reviewProblem,
  switchKind,
  toggleDay,
  updateBody,
  type EditorForm,
} from "./editorRules";
import { roomLabel } from "./parts";
import type { Automation, AutomationPreview, AutomationProposal, AutomationRun, AutomationSecrets, ScheduleKind } from "./types";
import {
  AUTOMATION_DESTINATIONS,
  DAY_LETTERS,
  DAY_NAMES,
  formatInZone,
  INTERVAL_CHOICES,
  readLocalDateTime,
  REPEAT_KINDS,
  SCHEDULE_PRESETS,
  scheduleWords,
  timeZoneOptions,
  writeLocalDateTime,
  zoneWords,
} from "./words";

export interface AutomationEditorProps {
  roomId?: string | null;
  automation?: Automation | null;
  proposal?: AutomationProposal | null;
  authoringThreadId?: string | null;
  inline?: boolean;
  onClose: () => void;
  onSaved: (automation: Automation, extra: { trial: AutomationRun | null }) => void;
}

/** Agents the person may use here: not job agents, not hidden, and in a private room only the room's. */
function offeredAgents(agents: readonly Member[], canUse: (agent: Member) => boolean, room: Conversation | undefined): Member[] {
  return agents.filter((agent) => {
    if (agent.removedAt || agent.hidden || agent.agent?.job || !canUse(agent)) return false;
    if (room?.private) return (room.agents ?? []).some((a) => a.memberId === agent.id);
    return true;
  });
}

const WEEK_ORDER = [1, 2, 3, 4, 5, 6, 0];

type Step = { kind: "edit" } | { kind: "review"; preview: AutomationPreview } | { kind: "webhook"; secrets: AutomationSecrets; automation: Automation; trial: AutomationRun | null };

export function AutomationEditor(props: AutomationEditorProps) {
  const { automation, proposal, inline = true, onClose, onSaved } = props;
  const ws = useWorkspace();
  const api = useAutomationsApi();
  const toast = useToast();
  const fixedRoom = props.roomId ?? automation?.roomId ?? proposal?.roomId ?? null;
  const activeId = ws.state.activeConversationId;
  const [pickedRoom, setPickedRoom] = useState<string | null>(() => {
    if (fixedRoom) return fixedRoom;
    const active = activeId ? ws.state.conversations.get(activeId) : undefined;
    return active?.kind === "room" ? active.id : null;
  });
  const roomId = fixedRoom ?? pickedRoom;
  const room = roomId ? ws.state.conversations.get(roomId) : undefined;
  const authoringThreadId = props.authoringThreadId ?? automation?.authoringThreadId ?? proposal?.threadRootId ?? null;

  const agents = offeredAgents(ws.agents, (agent) => ws.canUseAgent(agent), room);
  const [form, setForm] = useState<EditorForm>(() => initialForm({ automation, proposal, authoringThreadId, firstAgentId: agents[0]?.id ?? "" }));
  const [fold, setFold] = useState(() => foldStartsOpen(automation));
  const [step, setStep] = useState<Step>({ kind: "edit" });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [runsText, setRunsText] = useState(() => (form.budget.runs === null ? "" : String(form.budget.runs)));
  const [minutesText, setMinutesText] = useState(() => (form.budget.minutes === null ? "" : String(form.budget.minutes)));
  const zones = useMemo(() => timeZoneOptions(form.timeZone), [form.timeZone]);

  const set = <K extends keyof EditorForm>(key: K, value: EditorForm[K]) => setForm((now) => ({ ...now, [key]: value }));
  const setBudget = (patch: Partial<EditorForm["budget"]>) => setForm((now) => ({ ...now, budget: { ...now.budget, ...patch } }));

  const agentName = ws.member(form.agentId)?.displayName;
  const title = step.kind === "webhook" ? "Its webhook" : automation ? `Edit ${automation.name}` : proposal ? "Save the proposed automation" : "New automation";
  const header = (
    <span className="au-editor__head">
      <span className="au-glyph" aria-hidden="true">
        <Icon name="zap" size={15} />
      </span>
      <span>
        <b>{title}</b>
        <span className="au-editor__where">
          {room ? roomLabel(room).replace(/^🔒 /, "#") : "A room"}
          {step.kind === "review" ? " · Review" : ""}
        </span>
      </span>
    </span>
  );

  const review = async () => {
    const problem = reviewProblem(form, roomId);
    if (problem) {
      setError(problem);
      return;
    }
    setError(null);
    setBusy(true);
    try {
      const preview = await api.preview({ definition: formDefinition(form), roomId, authoringThreadId, ...(automation ? { automationId: automation.id } : {}) });
      setStep({ kind: "review", preview });
    } catch (failure) {
      setError(errorText(failure));
    }
    setBusy(false);
  };

  const save = async (tryOnce: boolean) => {
    if (!roomId) return;
    setBusy(true);
    setError(null);
    try {
      let saved: Automation;
      let secrets: AutomationSecrets | null | undefined;
      let trial: AutomationRun | null = null;
      if (automation) {
        const answer = await api.update(automation.id, updateBody(form));
        saved = answer.automation;
        secrets = answer.secrets;
        if (tryOnce) trial = await api.run(saved.id, true);
        toast(`Saved ${saved.name}${saved.revision !== automation.revision ? ` (revision ${saved.revision})` : ""}`);
      } else {
        const answer = await api.create(createBody(form, { roomId, authoringThreadId, tryOnce, proposalId: proposal?.id }));
        saved = answer.automation;
        secrets = answer.secrets;
        trial = answer.trial ?? null;
        toast(`${saved.name} is set up`);
      }
      if (secrets?.url) setStep({ kind: "webhook", secrets, automation: saved, trial });
      else onSaved(saved, { trial });
    } catch (failure) {
      setError(errorText(failure));
    }
    setBusy(false);
  };

  if (step.kind === "webhook") {
    // A trial may have ended while the address was being read: the page is handed the automation as
    // it is now, so its last run shows how the trial went and a trial still running is followed.
    const done = () => {
      const { automation: saved, trial } = step;
      if (!trial) {
        onSaved(saved, { trial });
        return;
      }
      api.get(saved.id).then(
        (fresh) => onSaved(fresh, { trial }),
        () => onSaved(saved, { trial }),
      );
    };
    return <WebhookStep automation={step.automation} secrets={step.secrets} roomName={room ? roomLabel(room) : undefined} inline={inline} onDone={done} />;
  }

  if (step.kind === "review") {
    const { preview } = step;
    const blocked = busy || preview.problems.length > 0;
    return (
      <Modal inline={inline} width={640} header={header} onClose={onClose}>
        <div className="au-review">
          <p className="au-review__summary">
            <Icon name="zap" size={14} /> <b>{form.name.trim()}</b> {preview.summary}
          </p>
          {preview.problems.length > 0 ? (
            <ul className="au-review__problems" role="alert">
              {preview.problems.map((problem) => (
                <li key={problem}>
                  <Icon name="triangle-alert" size={13} /> {problem}
                </li>
              ))}
            </ul>
          ) : null}
          {preview.nextRuns.length > 0 ? (
            <div>
              <h4>Its next runs ({zoneWords(form.timeZone)})</h4>
              <ul className="au-review__runs">
                {preview.nextRuns.map((time) => (
                  <li key={time}>{formatInZone(time, form.timeZone)}</li>
                ))}
              </ul>
            </div>
          ) : null}
          <Field label={`What ${agentName ?? "Its agent"} is given each time`} hint="Then the room's latest messages, as they are when it runs.">
            <pre className="au-pre">{preview.prompt}</pre>
          </Field>
          {error ? <p className="au-error" role="alert">{error}</p> : null}
          <div className="au-editor__foot">
            <Button variant="ghost" icon="arrow-left" onClick={() => setStep({ kind: "edit" })}>
              Back
            </Button>
            <span className="au-editor__spacer" />
            <span title="Saves it, then runs it once now: its answer is kept in its history, not posted.">
              <Button variant="secondary" disabled={blocked} onClick={() => void save(true)}>
                Save and try it once
              </Button>
            </span>
            <Button disabled={blocked} onClick={() => void save(false)}>
              {automation ? "Save changes" : "Save"}
            </Button>
          </div>
        </div>
      </Modal>
    );
  }

  const rooms = ws.state.conversations.values()
    .filter((c) => c.kind === "room")
    .sort((a, b) => (a.name ?? "").localeCompare(b.name ?? ""));
  const current = automation?.agentId ? ws.member(automation.agentId) : undefined;
  const agentOptions = [
    ...(current && !agents.some((a) => a.id === current.id) ? [current] : []),
    ...agents,
  ].map((agent) => ({ value: agent.id, label: `${agent.displayName}${ws.agentOnline(agent.id) ? "" : " · offline"}` }));

  return (
    <Modal inline={inline} width={680} header={header} onClose={onClose}>
      <div className="au-editor">
        {proposal ? <p className="au-editor__note">{ws.member(proposal.agentId)?.displayName ?? "An agent"} proposed this. Check it over: nothing runs until you save it.</p> : null}
        {!props.roomId && !automation && !proposal ? (
          <Field label="Room" hint="It works in this room: it reads it, and posts its answers there. Its members see it.">
            <Select
              aria-label="Room"
              placeholder="Pick a room"
              options={rooms.map((r) => ({ value: r.id, label: roomLabel(r) }))}
              value={pickedRoom ?? ""}
              onChange={(event) => setPickedRoom(event.target.value || null)}
            />
          </Field>
        ) : null}
        <div className="au-editor__pair">
          <Field label="Name">
            <TextInput value={form.name} maxLength={NAME_MAX} placeholder="Morning digest" autoFocus={!automation} onChange={(event) => set("name", event.target.value)} />
          </Field>
          <Field label="Agent" hint={agentOptions.length === 0 ? (room?.private ? "Add an agent to this room first." : "No agent is shared with you.") : undefined}>
            <Select aria-label="Agent" options={agentOptions} value={form.agentId} onChange={(event) => set("agentId", event.target.value)} />
          </Field>
        </div>
        <Field label="What it does" hint="What to read, what to do, and what to post. It's given the room's latest messages each time, and what set it off.">
          <TextArea
            rows={6}
            maxLength={INSTRUCTIONS_MAX}
            value={form.instructions}
            placeholder="Read yesterday's messages in this room and post a short digest: what shipped, what's blocked, and who needs to answer what."
            onChange={(event) => set("instructions", event.target.value)}
          />
        </Field>

        <section className="au-editor__section">
          <h4>When it runs</h4>
          <Choices
            name="au-when"
            value={form.when}
            onChange={(id) => set("when", id as EditorForm["when"])}
            options={[
              { id: "manual", label: "When someone runs it", detail: "Run now, from here or the room." },
              { id: "schedule", label: "On a schedule", detail: "By itself, in its time zone. Someone can still run it any time." },
            ]}
          />
          {form.when === "schedule" ? (
            <>
              <div className="au-presets" role="group" aria-label="Schedule presets">
                {SCHEDULE_PRESETS.map((preset) => (
                  <button
                    key={preset.label}
                    type="button"
                    className={`au-preset${presetMatches(preset.schedule, form.schedule) ? " au-preset--on" : ""}`}
                    aria-pressed={presetMatches(preset.schedule, form.schedule)}
                    onClick={() => set("schedule", structuredClone(preset.schedule))}
                  >
                    {preset.label}
                  </button>
                ))}
              </div>
              <ScheduleFields form={form} onChange={(schedule) => set("schedule", schedule)} />
              <Field label="Time zone">
                <SearchSelect aria-label="Time zone" options={zones} value={form.timeZone} onChange={(event) => set("timeZone", event.target.value)} />
              </Field>
              <p className="au-hint">
                {scheduleWords(form.schedule)}, {zoneWords(form.timeZone)} time.
              </p>
            </>
          ) : null}
          <Toggle
            label="Also when its webhook is called"
            detail="It gets a secret URL; whatever calls it (a deploy, a form, another service) sets it off with what it sent."
            checked={form.webhook}
            onChange={(on) => set("webhook", on)}
          />
          {form.webhook ? (
            <Toggle
              label="Require signed calls"
              detail="Calls must carry an HMAC-SHA256 signature of their body. Safer, if the caller can sign."
              checked={form.signed}
              onChange={(on) => set("signed", on)}
            />
          ) : null}
        </section>

        <section className="au-editor__section">
          <h4>Where its answers go</h4>
          <Choices
            name="au-destination"
            value={form.destination}
            onChange={(id) => set("destination", id as EditorForm["destination"])}
            options={AUTOMATION_DESTINATIONS.map((d) =>
              d.id === "authoring" && !authoringThreadId
                ? { id: d.id, label: d.label, detail: "Only for automations made from a thread, like an agent's proposal.", disabled: true }
                : { id: d.id, label: d.label, detail: d.detail },
            )}
          />
        </section>

        <details className="au-fold" open={fold} onToggle={(event) => setFold((event.target as HTMLDetailsElement).open)}>
          <summary>Sessions, failures and budget</summary>
          <Toggle
            label="Continue the last run's session"
            detail="Off: every run starts fresh. On: each picks up where the last one left off, on the same computer."
            checked={form.keepSession}
            onChange={(on) => set("keepSession", on)}
          />
          <Field label="Pause it after this many failed runs in a row">
            <Select
              aria-label="Pause it after this many failed runs in a row"
              options={FAILURE_LIMITS.map((n) => ({ value: String(n), label: n === 1 ? "1 failure" : `${n} failures` }))}
              value={String(form.failureLimit)}
              onChange={(event) => set("failureLimit", Number(event.target.value))}
            />
          </Field>
          <Toggle
            label="Limit how much it runs"
            detail="Per day, week or month. Over the limit it either warns (in gold) or pauses until the next period."
            checked={form.budgetOn}
            onChange={(on) => set("budgetOn", on)}
          />
          {form.budgetOn ? (
            <div className="au-budget">
              <Field label="Per">
                <Select
                  aria-label="Per"
                  options={[
                    { value: "day", label: "Day" },
                    { value: "week", label: "Week" },
                    { value: "month", label: "Month" },
                  ]}
                  value={form.budget.period}
                  onChange={(event) => setBudget({ period: event.target.value as EditorForm["budget"]["period"] })}
                />
              </Field>
              <Field label="Most runs">
                <TextInput
                  inputMode="numeric"
                  placeholder="No limit"
                  value={runsText}
                  onChange={(event) => {
                    const value = budgetNumber(event.target.value);
                    setRunsText(value === null ? event.target.value.replace(/\D/g, "") : String(value));
                    setBudget({ runs: value });
                  }}
                />
              </Field>
              <Field label="Most minutes running">
                <TextInput
                  inputMode="numeric"
                  placeholder="No limit"
                  value={minutesText}
                  onChange={(event) => {
                    const value = budgetNumber(event.target.value);
                    setMinutesText(value === null ? event.target.value.replace(/\D/g, "") : String(value));
                    setBudget({ minutes: value });
                  }}
                />
              </Field>
              <Choices
                name="au-budget-action"
                value={form.budget.action}
                onChange={(id) => setBudget({ action: id as "warn" | "pause" })}
                options={[
                  { id: "warn", label: "Warn", detail: "It keeps running; it shows in gold here and in the room's list." },
                  { id: "pause", label: "Pause", detail: "It skips runs and pauses, holding webhook calls, until the next period starts." },
                ]}
              />
            </div>
          ) : null}
        </details>

        {error ? <p className="au-error" role="alert">{error}</p> : null}
        <div className="au-editor__foot">
          <span className="au-editor__spacer" />
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button iconRight="arrow-right" disabled={busy || budgetIncomplete(form)} onClick={() => void review()}>
            Review
          </Button>
        </div>
      </div>
    </Modal>
  );
}

function ScheduleFields({ form, onChange }: { form: EditorForm; onChange: (schedule: EditorForm["schedule"]) => void }) {
  const schedule = form.schedule;
  let fields: ReactNode;
  if (schedule.kind === "weekly") {
    fields = (
      <>
        <div className="au-field">
          <span className="qv-field__label">On</span>
          <div className="au-days" role="group" aria-label="On">
            {WEEK_ORDER.map((day) => {
              const on = schedule.days.includes(day);
              return (
                <button
                  key={day}
                  type="button"
                  className={`au-day${on ? " au-day--on" : ""}`}
                  aria-pressed={on}
                  aria-label={DAY_NAMES[day]}
                  title={DAY_NAMES[day]}
                  onClick={() => onChange({ ...schedule, days: toggleDay(schedule.days, day) })}
                >
                  {DAY_LETTERS[day]}
                </button>
              );
            })}
          </div>
        </div>
        <div className="au-field">
          <span className="qv-field__label">At</span>
          <TimePicker aria-label="At" value={schedule.time} step={15} onChange={(time) => onChange({ ...schedule, time })} />
        </div>
      </>
    );
  } else if (schedule.kind === "interval") {
    fields = (
      <Field label="Every">
        <Select
          aria-label="Every"
          options={INTERVAL_CHOICES.map((minutes) => ({ value: String(minutes), label: scheduleWords({ kind: "interval", minutes }).replace(/^Every /, "") }))}
          value={String(schedule.minutes)}
          onChange={(event) => onChange({ kind: "interval", minutes: Number(event.target.value) })}
        />
      </Field>
    );
  } else if (schedule.kind === "monthly") {
    fields = (
      <>
        <Field label="On day">
          <Select
            aria-label="On day"
            options={Array.from({ length: 31 }, (_, i) => String(i + 1))}
            value={String(schedule.day)}
            onChange={(event) => onChange({ ...schedule, day: Number(event.target.value) })}
          />
        </Field>
        <div className="au-field">
          <span className="qv-field__label">At</span>
          <TimePicker aria-label="At" value={schedule.time} step={15} onChange={(time) => onChange({ ...schedule, time })} />
        </div>
      </>
    );
  } else {
    fields = (
      <div className="au-field">
        <span className="qv-field__label">At</span>
        <DateTimePicker aria-label="Runs at" value={readLocalDateTime(schedule.at)} min={new Date()} onChange={(moment) => onChange({ kind: "once", at: writeLocalDateTime(moment) })} />
      </div>
    );
  }
  return (
    <div className="au-schedule">
      <Field label="Repeats">
        <Select
          aria-label="Repeats"
          options={REPEAT_KINDS.map((kind) => ({ value: kind.id, label: kind.label }))}
          value={schedule.kind}
          onChange={(event) => onChange(switchKind(schedule, event.target.value as ScheduleKind))}
        />
      </Field>
      {fields}
    </div>
  );
}

/** The step that shows a new webhook address (and signing secret) once, after a save or a rotation. */
export function WebhookStep({ automation, secrets, roomName, inline = true, onDone }: { automation: Automation; secrets: AutomationSecrets; roomName?: string; inline?: boolean; onDone: () => void }) {
  const header = (
    <span className="au-editor__head">
      <span className="au-glyph" aria-hidden="true">
        <Icon name="zap" size={15} />
      </span>
      <span>
        <b>Its webhook</b>
        <span className="au-editor__where">{roomName ? roomName.replace(/^🔒 /, "#") : "A room"}</span>
      </span>
    </span>
  );
  return (
    <Modal inline={inline} width={600} header={header} onClose={onDone}>
      <WebhookSecrets name={automation.name} secrets={secrets} showAgain={Boolean(automation.hook?.url)} />
      <div className="au-editor__foot">
        <span className="au-editor__spacer" />
        <Button onClick={onDone}>Done</Button>
      </div>
    </Modal>
  );
}

/** The webhook address and signing secret, shown once with their Copy buttons. */
function WebhookSecrets({ name, secrets, showAgain }: { name: string; secrets: AutomationSecrets; showAgain: boolean }) {
  const toast = useToast();
  const copy = (text: string) => void copyText(text).then((ok) => toast(ok ? "Copied" : "Couldn't copy it."));
  return (
    <div className="au-webhook">
      <p>Calls to this URL run {name}, with what they send. Keep it secret: anyone with it can set it off.</p>
      <Field label="Webhook URL">
        <span className="au-secret">
          <code data-secret="url">{secrets.url}</code>
          <Button size="sm" variant="secondary" icon="copy" aria-label="Copy the webhook URL" onClick={() => copy(secrets.url)}>
            Copy
          </Button>
        </span>
      </Field>
      {secrets.signingSecret ? (
        <>
          <Field label="Signing secret">
            <span className="au-secret">
              <code data-secret="signing">{secrets.signingSecret}</code>
              <Button size="sm" variant="secondary" icon="copy" aria-label="Copy the signing secret" onClick={() => copy(secrets.signingSecret!)}>
                Copy
              </Button>
            </span>
          </Field>
          <p>
            Each call must carry <code>X-Quorvane-Signature: sha256=…</code>, the HMAC-SHA256 of its body with this secret (GitHub's X-Hub-Signature-256 works as is). Unsigned
            calls are refused.
          </p>
        </>
      ) : null}
      {!showAgain ? (
        <p className="au-editor__note">
          <Icon name="key-round" size={13} /> Copy them now: this server can't show them again. Rotating gives new ones.
        </p>
      ) : null}
    </div>
  );
}
