import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../../api/errors";
import type { Member } from "../../api/types";
import { AlwaysOnFallbackLine } from "../../computers/alwaysOn";
import { firstName } from "../../lib/format";
import { SectionHeader } from "../../settings/blocks";
import { useRememberedSection } from "../../settings/sections";
import { Banner, Button, Select, Spinner, useToast } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { useAgentForm } from "../agentForm";
import { AgentOverviewTab } from "../AgentOverviewTab";
import { SaveBar, SettingsRowGroup, SwitchRow } from "../kit";
import { AgentActivityTab, useAgentStats } from "../runs/AgentActivity";
import type { StatusReporter } from "../thinClients";
import { useStatusReporters, useStatusReportersApi } from "./hooks";
import { JobLogList } from "./JobLogList";
import { AskersChoice, FIXED_CONTROLS_FOOT, FixedRows, PremadePageFrame, type PremadePageProps, ProjectSnapshot, ReporterFolders } from "./parts";
import {
  askersText,
  checkProjects,
  moveNotesFile,
  projectsDiffer,
  REPORTER_INTERVALS,
  reporterFixed,
  rowsFromProjects,
  type AskersMode,
  type FolderRow,
  type ReporterProject,
  type SnapshotRecord,
} from "./reporterRules";

const RELOAD_MS = 20_000;
const SETTLE_MS = 2_500;

interface ReporterRecord extends StatusReporter {
  projects: ReporterProject[];
  refreshMinutes: number;
  askers: AskersMode;
  askerMembers: string[];
  askerRooms: string[];
  gatewayReady?: boolean;
  alwaysOn?: { enabled: boolean; computer?: { name: string; online: boolean } | null } | null;
  snapshots?: SnapshotRecord[];
}

const REPORTER_TABS = [
  { id: "overview", label: "Overview", icon: "bot" },
  { id: "reporting", label: "Reporting", icon: "activity" },
  { id: "askers", label: "Who can ask", icon: "users" },
  { id: "questions", label: "Questions", icon: "message-square" },
  { id: "controls", label: "Controls", icon: "shield-check" },
  { id: "activity", label: "Activity", icon: "history" },
] as const;

const OTHERS_SEE = new Set(["overview", "controls", "activity"]);

/** The owner's reporter record, loaded on open and every 20 seconds. */
function useReporter(agentId: string, owner: boolean) {
  const api = useStatusReportersApi();
  const [record, setRecord] = useState<ReporterRecord | null>(null);
  const [error, setError] = useState<string | null>(null);
  const reload = useCallback(async () => {
    try {
      setRecord((await api.get(agentId)) as ReporterRecord);
      setError(null);
    } catch (failure) {
      setError(errorText(failure));
    }
  }, [api, agentId]);
  useEffect(() => {
    if (!owner) return;
    void reload();
    const timer = setInterval(() => void reload(), RELOAD_MS);
    return () => clearInterval(timer);
  }, [owner, reload]);
  return { record, setRecord, error, reload };
}

export function StatusReporterPage({ agent, agents, requested, onNavigate, onOpenConversation }: PremadePageProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const owner = agent.agent?.ownerMemberId === ws.me.id;
  const { record, setRecord, error, reload } = useReporter(agent.id, owner);
  const stats = useAgentStats(agent);
  const form = useAgentForm(agent);
  const listed = useStatusReporters(!owner);
  const entry = owner ? null : listed.get(agent.id);
  const mayAsk = entry ? Boolean(entry.youMayAsk) : null;
  const enabled = owner ? record?.enabled : entry?.enabled;

  const tabs = REPORTER_TABS.filter((t) => owner || OTHERS_SEE.has(t.id));
  const [active, choose] = useRememberedSection(
    "reporter",
    tabs.map((t) => t.id),
    requested,
  );
  const computer = ws.agentGateway(agent.id);
  const ownerMember = ws.member(agent.agent?.ownerMemberId);
  const ownerFirst = owner ? null : firstName(ownerMember?.displayName ?? "its owner");
  const running = ws.agentRunning(agent.id);

  const status: string[] = [];
  if (enabled === false) status.push("Switched off");
  else if (running) status.push("Looking now");
  else if (computer?.online) status.push("Ready");
  else if (computer) status.push(`${computer.name} is offline: answers from its last look`);
  else status.push("No computer");
  status.push("Status reporter");
  if (!owner) {
    status.push(`${ownerFirst}'s`);
    if (mayAsk !== null) status.push(mayAsk ? "You can ask it" : "Only people its owner chose can ask it");
  }

  const askersMeta = record ? (record.askers === "workspace" ? "Everyone" : String(record.askers === "rooms" ? record.askerRooms.length : record.askerMembers.length)) : null;
  const sections = tabs.map((t) => ({
    id: t.id,
    label: t.label,
    icon: t.icon,
    meta:
      t.id === "reporting" && record
        ? record.enabled
          ? "On"
          : "Off"
        : t.id === "askers"
          ? askersMeta
          : t.id === "activity" && stats?.runsThisWeek
            ? String(stats.runsThisWeek)
            : null,
    tone: t.id === "reporting" ? (record?.enabled ? ("on" as const) : ("off" as const)) : ("count" as const),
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

  const ownerSection = (body: React.ReactNode) => (
    <div className="ag-page">
      {error ? <Banner tone="danger">{error}</Banner> : null}
      {record ? body : <Spinner size={18} />}
    </div>
  );

  let body: React.ReactNode = null;
  switch (active) {
    case "overview":
      body = <AgentOverviewTab agent={agent} form={form} canEdit={owner} statusLine={status.join(" · ")} onNavigate={onNavigate} onOpenChat={() => void openChat()} />;
      break;
    case "reporting":
      body = ownerSection(record ? <ReportingSection agent={agent} record={record} onSaved={setRecord} reload={reload} /> : null);
      break;
    case "askers":
      body = ownerSection(record ? <AskersSection agent={agent} record={record} onSaved={setRecord} /> : null);
      break;
    case "questions":
      body = ownerSection(
        <JobLogList agent={agent} title="Questions" sub={`Everything ${agent.displayName} was asked, by whom, and what it said. Only you see this.`} empty="Nobody has asked it anything yet." />,
      );
      break;
    case "controls":
      body = (
        <div className="ag-page">
          <FixedRows
            title="Controls"
            sub={`${agent.displayName} is a status reporter: read-only, and only about the folders ${owner ? "you" : ownerFirst} picked.`}
            rows={reporterFixed(ownerFirst)}
            foot={FIXED_CONTROLS_FOOT}
          />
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

/** What the reporter tells people about, and what it last saw. */
function ReportingSection({
  agent,
  record,
  onSaved,
  reload,
}: {
  agent: Member;
  record: ReporterRecord;
  onSaved: (record: ReporterRecord) => void;
  reload: () => Promise<void>;
}) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useStatusReportersApi();
  const computer = ws.agentGateway(agent.id);
  const computerName = computer?.name ?? "Its computer";
  const [rows, setRows] = useState<FolderRow[]>(() => rowsFromProjects(record.projects));
  const [minutes, setMinutes] = useState(record.refreshMinutes);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [looking, setLooking] = useState(false);
  const timers = useRef<number[]>([]);
  useEffect(() => () => timers.current.forEach((t) => window.clearTimeout(t)), []);
  const later = (run: () => void) => timers.current.push(window.setTimeout(run, SETTLE_MS));

  // The rows follow the record whenever its projects or interval change.
  const savedKey = JSON.stringify([record.projects, record.refreshMinutes]);
  const [shownKey, setShownKey] = useState(savedKey);
  if (shownKey !== savedKey) {
    setShownKey(savedKey);
    setRows(rowsFromProjects(record.projects));
    setMinutes(record.refreshMinutes);
  }

  const update = async (body: Record<string, unknown>, done: string) => {
    try {
      onSaved((await api.update(agent.id, body)) as ReporterRecord);
      toast(done);
      return true;
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      return false;
    }
  };

  const changes = (projectsDiffer(rows, record.projects) ? 1 : 0) + (minutes !== record.refreshMinutes ? 1 : 0);
  const save = async () => {
    const { projects, problem } = checkProjects(rows);
    if (problem) {
      setSaveError(problem);
      return;
    }
    setSaving(true);
    setSaveError(null);
    try {
      onSaved((await api.update(agent.id, { projects, refreshMinutes: minutes })) as ReporterRecord);
      toast("Saved");
    } catch (failure) {
      setSaveError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  const look = async () => {
    setLooking(true);
    try {
      const answer = await api.refresh(agent.id);
      if (answer?.asked) later(() => void reload());
      else toast(record.gatewayReady === false ? "Its computer's gateway is too old to look" : `${computerName} is offline`, { tone: "danger" });
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
    later(() => setLooking(false));
  };

  const notes = (projectId: string) => (file: string, to: "notes" | "exclude" | null, done: string) => {
    void update({ projects: moveNotesFile(record.projects, projectId, file, to) }, done).then((ok) => {
      if (ok) later(() => void reload());
    });
  };

  return (
    <>
      <SectionHeader title="Reporting" sub={`What ${agent.displayName} tells people about, and what it last saw.`} />
      {record.gatewayReady === false ? <Banner tone="warning">{`${computerName}'s gateway is too old to run status reporters. Update it: until then it can't answer.`}</Banner> : null}
      <SettingsRowGroup>
        <SwitchRow
          label="Answer questions"
          detail={record.enabled ? "On: the people you chose can ask it." : "Off: it tells everyone it's switched off, and stops anything it's doing."}
          checked={record.enabled}
          onChange={(on) => void update({ enabled: on }, on ? `${agent.displayName} is on` : `${agent.displayName} is off: it answers nobody until you turn it on`)}
        />
        {record.alwaysOn ? (
          <SwitchRow
            label="Answer from my always-on computer"
            detail={<AlwaysOnFallbackLine what={`While ${computerName} is off, it writes its answer there from its last look, instead of only listing it.`} fallback={record.alwaysOn} />}
            checked={record.alwaysOn.enabled}
            onChange={(on) => void update({ useAlwaysOn: on }, "Saved")}
          />
        ) : null}
      </SettingsRowGroup>
      {saveError ? <Banner tone="danger">{saveError}</Banner> : null}
      <SettingsRowGroup title="Folders" sub={`On ${computerName}. It reads nothing else, and never files that may hold credentials.`}>
        <ReporterFolders projects={rows} onChange={setRows} computer={computer} />
      </SettingsRowGroup>
      <SettingsRowGroup
        title="Last look"
        sub="What it answers from while your computer is offline: summaries only."
        action={
          <Button size="sm" variant="secondary" icon="refresh-cw" disabled={looking || !computer?.online} onClick={() => void look()}>
            {looking ? "Looking…" : "Look now"}
          </Button>
        }
      >
        <div className="sec-row">
          <span className="sec-row__main">
            <span className="sec-row__title">How often it looks</span>
          </span>
          <div className="qv-lookevery">
            <Select
              aria-label="How often it looks"
              value={String(minutes)}
              options={REPORTER_INTERVALS.map((i) => ({ value: String(i.minutes), label: i.label }))}
              onChange={(e) => setMinutes(Number(e.target.value))}
            />
          </div>
        </div>
        {record.projects.map((p) => (
          <ProjectSnapshot key={p.id ?? p.path} project={p} record={(record.snapshots ?? []).find((s) => s.projectId === p.id)} onNotes={p.id ? notes(p.id) : undefined} />
        ))}
      </SettingsRowGroup>
      <SaveBar
        count={changes}
        saving={saving}
        label="Save folders"
        onSave={() => void save()}
        onCancel={() => {
          setRows(rowsFromProjects(record.projects));
          setMinutes(record.refreshMinutes);
          setSaveError(null);
        }}
      />
    </>
  );
}

/** Who may ask the reporter, with its own save bar. */
function AskersSection({ agent, record, onSaved }: { agent: Member; record: ReporterRecord; onSaved: (record: ReporterRecord) => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useStatusReportersApi();
  const [mode, setMode] = useState<AskersMode>(record.askers);
  const [members, setMembers] = useState<string[]>(record.askerMembers);
  const [rooms, setRooms] = useState<string[]>(record.askerRooms);
  const [saving, setSaving] = useState(false);
  const sameSet = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x) => b.includes(x));
  const count =
    (mode !== record.askers ? 1 : 0) + (mode === "people" && !sameSet(members, record.askerMembers) ? 1 : 0) + (mode === "rooms" && !sameSet(rooms, record.askerRooms) ? 1 : 0);
  const now = askersText(record.askers, record.askerMembers, record.askerRooms, {
    workspace: ws.state.workspace.name,
    name: (id) => ws.member(id)?.displayName,
    room: (id) => ws.state.conversations.get(id)?.name,
  });
  const save = async () => {
    if (mode === "rooms" && rooms.length === 0) {
      toast("Pick at least one room.", { tone: "danger" });
      return;
    }
    setSaving(true);
    try {
      onSaved((await api.update(agent.id, { askers: mode, askerMembers: mode === "people" ? members : [], askerRooms: mode === "rooms" ? rooms : [] })) as ReporterRecord);
      toast("Saved");
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSaving(false);
    }
  };
  return (
    <>
      <SectionHeader title="Who can ask" sub={`Now: ${now}.`} />
      <AskersChoice mode={mode} members={members} rooms={rooms} onMode={setMode} onMembers={setMembers} onRooms={setRooms} ownerId={ws.me.id} />
      <SaveBar
        count={count}
        saving={saving}
        label="Save"
        onSave={() => void save()}
        onCancel={() => {
          setMode(record.askers);
          setMembers(record.askerMembers);
          setRooms(record.askerRooms);
        }}
      />
    </>
  );
}
