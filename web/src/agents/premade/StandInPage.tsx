import { useCallback, useEffect, useState, type ReactNode } from "react";
import { errorText } from "../../api/errors";
import type { Member } from "../../api/types";
import { AlwaysOnFallbackLine } from "../../computers/alwaysOn";
import { firstName } from "../../lib/format";
import { DateTimeField } from "../../schedule/slots";
import { SectionHeader } from "../../settings/blocks";
import { useRememberedSection } from "../../settings/sections";
import { Badge, Banner, Button, ConfirmButton, Spinner, useToast } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { useAgentForm } from "../agentForm";
import { AgentOverviewTab } from "../AgentOverviewTab";
import { SettingsRowGroup, SwitchRow } from "../kit";
import { AgentActivityTab, useAgentStats } from "../runs/AgentActivity";
import { useStandInsApi } from "./hooks";
import { JobLogList } from "./JobLogList";
import { FIXED_CONTROLS_FOOT, FixedRows, PremadePageFrame, type PremadePageProps, TimeBox } from "./parts";
import {
  dayAndTime,
  periodSpan,
  planSummary,
  splitPeriods,
  STAND_IN_FIXED,
  standInComputerNote,
  tomorrowNine,
  type StandInPeriod,
  type StandInPlan,
  type StandInRecord,
} from "./standInRules";
import { StandInPlanEditor, StandInTry } from "./StandInTry";

const RELOAD_MS = 30_000;

const STAND_IN_TABS = [
  { id: "overview", label: "Overview", icon: "bot" },
  { id: "times", label: "Stand-in times", icon: "calendar-clock" },
  { id: "plan", label: "How it stands in", icon: "settings" },
  { id: "try", label: "Try it", icon: "message-square" },
  { id: "replies", label: "What it did", icon: "history" },
  { id: "controls", label: "Controls", icon: "shield-check" },
  { id: "activity", label: "Activity", icon: "activity" },
] as const;

export function StandInPage({ agent, agents, requested, onNavigate, onOpenConversation }: PremadePageProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useStandInsApi();
  const form = useAgentForm(agent);
  const stats = useAgentStats(agent);
  const [record, setRecord] = useState<StandInRecord | null>(null);
  const [error, setError] = useState<string | null>(null);
  const reload = useCallback(async () => {
    try {
      setRecord((await api.get(agent.id)) as StandInRecord);
      setError(null);
    } catch (failure) {
      setError(errorText(failure));
    }
  }, [api, agent.id]);
  useEffect(() => {
    void reload();
    const timer = setInterval(() => void reload(), RELOAD_MS);
    return () => clearInterval(timer);
  }, [reload]);

  const [active, choose] = useRememberedSection(
    "stand-in",
    STAND_IN_TABS.map((t) => t.id),
    requested,
  );
  const current = record?.periods.find((p) => p.active);
  const status = [
    record && !record.enabled ? "Switched off" : current ? `Standing in until ${dayAndTime(new Date(current.endsAt))}` : "Not standing in right now",
    "Stand-in",
    "Only you can see it",
  ].join(" · ");
  const sections = STAND_IN_TABS.map((t) => ({
    id: t.id,
    label: t.label,
    icon: t.icon,
    meta:
      t.id === "times" && current
        ? "Now"
        : t.id === "plan" && record
          ? record.enabled
            ? "On"
            : "Off"
          : t.id === "activity" && stats?.runsThisWeek
            ? String(stats.runsThisWeek)
            : null,
    tone: t.id === "plan" ? (record?.enabled ? ("on" as const) : ("off" as const)) : t.id === "times" ? ("on" as const) : ("count" as const),
  }));

  const openChat = async () => {
    try {
      const chat = ws.agentChat(agent.id) ?? (await ws.api.agentChat(agent.id));
      ws.upsertConversation(chat);
      onOpenConversation(chat.id);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  const guarded = (body: ReactNode) => (
    <div className="ag-page">
      {error ? <Banner tone="danger">{error}</Banner> : null}
      {record ? body : <Spinner size={18} />}
    </div>
  );

  let body: ReactNode = null;
  switch (active) {
    case "overview":
      body = (
        <AgentOverviewTab
          agent={agent}
          form={form}
          canEdit
          statusLine={ws.agentRunning(agent.id) ? "Replying now" : status}
          onNavigate={onNavigate}
          onOpenChat={() => void openChat()}
        />
      );
      break;
    case "times":
      body = guarded(record ? <TimesSection agent={agent} record={record} reload={reload} /> : null);
      break;
    case "plan":
      body = guarded(record ? <PlanSection agent={agent} record={record} onSaved={setRecord} /> : null);
      break;
    case "try":
      body = guarded(
        <>
          <SectionHeader
            title="Try it"
            sub="Write a message as if from a colleague and see what it would say, from its current time (or your defaults). Nothing is posted and nobody is told. It never answers you, so this is how you try it."
          />
          <StandInTry agentId={agent.id} titled={false} />
        </>,
      );
      break;
    case "replies":
      body = guarded(
        <JobLogList
          agent={agent}
          title="What it did"
          sub="Every message it could have stepped in for: what it said, the away notes it posted, and when it stayed out and why. Only you see this."
          empty="Nothing yet. When it stands in for you, everything it does shows here."
        />,
      );
      break;
    case "controls":
      body = (
        <div className="ag-page">
          <FixedRows title="Controls" sub="It replies for you, briefly, and nothing else." rows={STAND_IN_FIXED} foot={FIXED_CONTROLS_FOOT} />
        </div>
      );
      break;
    case "activity":
      body = <AgentActivityTab agent={agent} />;
      break;
  }

  return (
    <PremadePageFrame agent={agent} agents={agents} sections={sections} active={active} choose={choose} onNavigate={onNavigate}>
      {body}
    </PremadePageFrame>
  );
}

interface Editing {
  id: string | null;
  from: Date;
  until: Date;
  plan: StandInPlan;
}

const planOf = (p: StandInPlan): StandInPlan => ({ mode: p.mode, waitMinutes: p.waitMinutes, places: [...p.places], instructions: p.instructions, awayNote: p.awayNote });

function TimesSection({ agent, record, reload }: { agent: Member; record: StandInRecord; reload: () => Promise<void> }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useStandInsApi();
  const [editing, setEditing] = useState<Editing | null>(null);
  const [editError, setEditError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const computer = ws.agentGateway(agent.id)?.name ?? "Its computer";
  const note = standInComputerNote(record, computer);
  const { coming, past } = splitPeriods(record.periods);
  const first = firstName(ws.me.displayName);

  const save = async () => {
    if (!editing) return;
    if (editing.until.getTime() <= editing.from.getTime()) return setEditError("It has to end after it starts.");
    if (editing.plan.places.length === 0) return setEditError("Pick at least one place it replies for you.");
    setSaving(true);
    setEditError(null);
    const body = { startsAt: editing.from.toISOString(), endsAt: editing.until.toISOString(), ...editing.plan };
    try {
      if (editing.id) await api.updatePeriod(agent.id, editing.id, body);
      else await api.addPeriod(agent.id, body);
      toast(editing.id ? "Saved" : `${agent.displayName} stands in for you until ${dayAndTime(editing.until)}`);
      setEditing(null);
      await reload();
    } catch (failure) {
      setEditError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  const end = async (period: StandInPeriod) => {
    try {
      const answer = await api.endPeriod(agent.id, period.id);
      toast(answer?.removed ? "Removed" : "Ended. Its summary is in your chat with it.");
      await reload();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  const row = (p: StandInPeriod, coming: boolean) => {
    const shownEnd = p.endedAt ? new Date(p.endedAt) : new Date(p.endsAt);
    const early = p.endedAt && Date.parse(p.endedAt) < Date.parse(p.endsAt);
    const replies = p.replies ?? 0;
    return (
      <div key={p.id} className="sec-row qv-period">
        <span className="sec-row__main">
          <span className="sec-row__title">
            {periodSpan(new Date(p.startsAt), shownEnd)} {p.active ? <Badge tone="ok">Now</Badge> : null} {early ? <Badge tone="muted">Ended early</Badge> : null}
          </span>
          <span className="sec-row__detail">
            {planSummary(p)}
            {replies > 0 ? ` · replied ${replies} ${replies === 1 ? "time" : "times"}` : ""}
          </span>
          {p.instructions ? <span className="sec-row__detail">“{p.instructions}”</span> : null}
        </span>
        {coming ? (
          <>
            <Button
              size="sm"
              variant="ghost"
              onClick={() => {
                setEditError(null);
                setEditing({ id: p.id, from: new Date(p.startsAt), until: new Date(p.endsAt), plan: planOf(p) });
              }}
            >
              Change
            </Button>
            <ConfirmButton size="sm" confirmLabel={p.active ? "End it now and get the summary" : "Remove this time"} onConfirm={() => void end(p)}>
              {p.active ? "End now" : "Remove"}
            </ConfirmButton>
          </>
        ) : null}
      </div>
    );
  };

  return (
    <>
      <SectionHeader
        title="Stand-in times"
        sub={`When ${agent.displayName} replies for you. Each time has its own rules; new ones start from \u201cHow it stands in\u201d. /away starts one too.`}
        action={
          <Button
            icon="plus"
            disabled={!record.enabled || Boolean(editing)}
            onClick={() => {
              setEditError(null);
              setEditing({ id: null, from: new Date(), until: tomorrowNine(), plan: planOf(record.defaults) });
            }}
          >
            New time
          </Button>
        }
      />
      {note ? <Banner tone="warning">{note}</Banner> : null}
      {!record.enabled ? <Banner tone="info">It's switched off: it stands in nowhere until you turn it on in “How it stands in”.</Banner> : null}
      {editing ? (
        <section className="qv-period-editor" aria-label={editing.id ? "Change this time" : "A new time"}>
          <h3 className="sec-group__title">{editing.id ? "Change this time" : "A new time"}</h3>
          {editError ? <Banner tone="danger">{editError}</Banner> : null}
          <div className="ag-fields qv-premade-times">
            <TimeBox label="From">
              <DateTimeField value={editing.from} onChange={(from) => setEditing({ ...editing, from })} aria-label="From" />
            </TimeBox>
            <TimeBox label="Until">
              <DateTimeField value={editing.until} onChange={(until) => setEditing({ ...editing, until })} min={editing.from} aria-label="Until" />
            </TimeBox>
          </div>
          <StandInPlanEditor plan={editing.plan} onChange={(plan) => setEditing({ ...editing, plan })} first={first} />
          <p className="qv-premade-have__actions">
            <Button variant="ghost" disabled={saving} onClick={() => setEditing(null)}>
              Cancel
            </Button>
            <Button disabled={saving} onClick={() => void save()}>
              {saving ? "Saving…" : editing.id ? "Save" : "Stand in for me"}
            </Button>
          </p>
        </section>
      ) : null}
      <SettingsRowGroup title="Now and coming up">
        {coming.length === 0 ? <p className="ag-hint">No stand-in time set. Add one, or type /away when you leave.</p> : coming.map((p) => row(p, true))}
      </SettingsRowGroup>
      {past.length > 0 ? <SettingsRowGroup title="Past">{past.map((p) => row(p, false))}</SettingsRowGroup> : null}
    </>
  );
}

function PlanSection({ agent, record, onSaved }: { agent: Member; record: StandInRecord; onSaved: (record: StandInRecord) => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useStandInsApi();
  const [plan, setPlan] = useState<StandInPlan>(() => planOf(record.defaults));
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const changed = JSON.stringify(plan) !== JSON.stringify(planOf(record.defaults));

  const update = async (body: Record<string, unknown>, done: string) => {
    try {
      onSaved((await api.update(agent.id, body)) as StandInRecord);
      toast(done);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };
  const save = async () => {
    if (plan.places.length === 0) return setSaveError("Pick at least one place it replies for you.");
    setSaving(true);
    setSaveError(null);
    try {
      onSaved((await api.update(agent.id, { defaults: plan })) as StandInRecord);
      toast("Saved. New stand-in times start from this.");
    } catch (failure) {
      setSaveError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  return (
    <>
      <SectionHeader title="How it stands in" sub="Your defaults: each new time (and /away) starts from these, and can change them." />
      <SettingsRowGroup>
        <SwitchRow
          label="Stand in for me"
          detail={record.enabled ? "On, during the times you set." : "Off: it stands in nowhere until you turn it on."}
          checked={record.enabled}
          onChange={(on) =>
            void update({ enabled: on }, on ? `${agent.displayName} is on` : `${agent.displayName} is off: it stands in nowhere, and stops anything it was about to do`)
          }
        />
        {record.alwaysOn ? (
          <SwitchRow
            label="Use my always-on computer"
            detail={<AlwaysOnFallbackLine what="While its computer is off, it replies from your always-on computer first." fallback={record.alwaysOn} />}
            checked={record.alwaysOn.enabled}
            onChange={(on) => void update({ useAlwaysOn: on }, "Saved")}
          />
        ) : null}
      </SettingsRowGroup>
      {saveError ? <Banner tone="danger">{saveError}</Banner> : null}
      <StandInPlanEditor plan={plan} onChange={setPlan} first={firstName(ws.me.displayName)} />
      {changed ? (
        <p className="qv-premade-have__actions">
          <Button variant="ghost" disabled={saving} onClick={() => setPlan(planOf(record.defaults))}>
            Cancel
          </Button>
          <Button disabled={saving} onClick={() => void save()}>
            {saving ? "Saving…" : "Save"}
          </Button>
        </p>
      ) : null}
    </>
  );
}
