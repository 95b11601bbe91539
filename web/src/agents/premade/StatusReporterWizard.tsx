import { useMemo, useState, type FormEvent } from "react";
import { randomPortraitId, type AgentAppearance } from "../../api/agentAvatars";
import { errorText } from "../../api/errors";
import type { SettingsTarget } from "../../workspace/navigation";
import { AgentPicturePicker } from "../../onboarding/AgentPicturePicker";
import { Banner, Field, Select, TextInput, useToast } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { useOwnedComputers } from "../hooks";
import { SettingsRowGroup } from "../kit";
import { makeHandle } from "../model";
import { useStatusReportersApi } from "./hooks";
import { AskersChoice, ComputerChoice, FixedRows, ReporterFolders, ReviewRow, WizardFoot, WizardHead } from "./parts";
import { useEscapeCancels } from "../useEscapeCancels";
import { askersText, checkProjects, newRowKey, REPORTER_INTERVALS, reporterFixed, type AskersMode, type FolderRow } from "./reporterRules";
import "../agents.css";

const STEPS = ["What it reports on", "Who can ask", "Review"] as const;

/** Sets up a status reporter in three steps; it opens its page once made. */
export function StatusReporterWizard({ onNavigate, onCancel }: { onNavigate: (target: SettingsTarget) => void; onCancel: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useStatusReportersApi();
  const computers = useOwnedComputers(ws.me.id);
  useEscapeCancels(onCancel);

  const [at, setAt] = useState(0);
  const [appearance, setAppearance] = useState<AgentAppearance>(() => ({ portraitId: randomPortraitId() }));
  const [name, setName] = useState("Status");
  const [gatewayId, setGatewayId] = useState<string | null>(() => computers[0]?.id ?? null);
  const [rows, setRows] = useState<FolderRow[]>(() => [{ key: newRowKey(), name: "", path: "", notes: "TODO.md", exclude: [] }]);
  const [askers, setAskers] = useState<AskersMode>("people");
  const [members, setMembers] = useState<string[]>([]);
  const [rooms, setRooms] = useState<string[]>([]);
  const [lookEvery, setLookEvery] = useState(60);
  const [problem, setProblem] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);

  const computer = gatewayId ? ws.state.gateways[gatewayId] : undefined;
  const taken = useMemo(() => Object.values(ws.state.members).map((m) => m.handle), [ws.state.members]);
  const handle = name.trim() ? makeHandle(name, taken) : "";
  const askersWords = askersText(askers, members, rooms, {
    workspace: ws.state.workspace.name,
    name: (id) => ws.member(id)?.displayName,
    room: (id) => ws.state.conversations.get(id)?.name,
  });

  const next = (event?: FormEvent) => {
    event?.preventDefault();
    setProblem(null);
    if (at === 0) {
      if (!name.trim()) setProblem("Give it a name.");
      else if (!gatewayId) setProblem("Pick the computer whose folders it reports on.");
      else {
        const found = checkProjects(rows).problem;
        if (found) setProblem(found);
        else setAt(1);
      }
    } else if (at === 1) {
      if (askers === "rooms" && rooms.length === 0) setProblem("Pick at least one room.");
      else setAt(2);
    } else void create();
  };

  const create = async () => {
    if (creating) return;
    setCreating(true);
    setProblem(null);
    try {
      const answer = await api.create({
        name: name.trim(),
        gatewayId,
        projects: checkProjects(rows).projects,
        askers,
        askerMembers: askers === "people" ? members : [],
        askerRooms: askers === "rooms" ? rooms : [],
        refreshMinutes: Number(lookEvery),
      });
      let member = answer.member;
      member = (await ws.api.applyAgentAppearance(member, appearance)) ?? member;
      ws.upsertMember(member);
      toast(`Created ${member.displayName}`);
      onNavigate({ tab: "agents", agentId: member.id, agentTab: "reporting" });
    } catch (failure) {
      setProblem(errorText(failure) || "Couldn't create it.");
      setCreating(false);
    }
  };

  const computerHint =
    computers.length === 0
      ? "Connect a computer first: it reads the folders there."
      : computer && !computer.online
        ? `${computer.name} is offline: it answers from its last look until it's back.`
        : "The folders are on this computer.";
  const projects = checkProjects(rows).projects;

  return (
    <div className="ag-wizard">
      <WizardHead title="New status reporter" steps={STEPS} at={at} onCancel={onCancel} />
      <form className="ag-wizard__form qv-premade-form" onSubmit={next} noValidate>
        {problem ? <Banner tone="danger">{problem}</Banner> : null}
        {at === 0 ? (
          <>
            <h3 className="ag-wizard__q">What does it report on?</h3>
            <AgentPicturePicker value={appearance} onChange={setAppearance} canStore={Boolean(ws.state.workspace.capabilities?.files)} />
            <p className="ag-hint">Teammates ask it how your work is going when you're away or busy. It reads only these folders, read-only, and answers with summaries.</p>
            <Field label="Name">
              <TextInput value={name} placeholder="Status" onChange={(e) => setName(e.target.value)} />
            </Field>
            {name.trim() ? (
              <p className="ag-wizard__handle">
                People ask it as <code className="ag-code">@{handle}</code>
              </p>
            ) : null}
            <ComputerChoice computers={computers} value={gatewayId} onChange={setGatewayId} hint={computerHint} />
            <SettingsRowGroup title="Folders" sub="A project's folder each, and the notes files in it you keep your to-dos in. It shares their task items, not the rest.">
              <ReporterFolders projects={rows} onChange={setRows} computer={computer} />
            </SettingsRowGroup>
          </>
        ) : null}
        {at === 1 ? (
          <>
            <h3 className="ag-wizard__q">Who can ask it?</h3>
            <AskersChoice mode={askers} members={members} rooms={rooms} onMode={setAskers} onMembers={setMembers} onRooms={setRooms} ownerId={ws.me.id} />
            <SettingsRowGroup title="Looks at your folders" sub="So it can still answer, from its last look, while your computer is offline.">
              <Select
                aria-label="How often it looks"
                value={String(lookEvery)}
                options={REPORTER_INTERVALS.map((i) => ({ value: String(i.minutes), label: i.label }))}
                onChange={(e) => setLookEvery(Number(e.target.value))}
              />
            </SettingsRowGroup>
          </>
        ) : null}
        {at === 2 ? (
          <>
            <h3 className="ag-wizard__q">Ready to create {name.trim()}?</h3>
            <SettingsRowGroup>
              <ReviewRow label="Who" value={`${name.trim()} · @${handle}`} onChange={() => setAt(0)} />
              <ReviewRow
                label="Reports on"
                value={projects.map((p) => p.name).join(", ")}
                detail={projects.map((p) => (
                  <code key={p.path} className="ag-code qv-premade__path">
                    {p.path}
                  </code>
                ))}
                onChange={() => setAt(0)}
              />
              <ReviewRow label="Runs on" value={computer?.name ?? "—"} detail="Claude Code, read-only" onChange={() => setAt(0)} />
              <ReviewRow label="Who can ask" value={askersWords} detail="And you. You see every question and answer." onChange={() => setAt(1)} />
            </SettingsRowGroup>
            <FixedRows title="Fixed, and can't be loosened" sub="Its access isn't a setting: no rules, tools or sharing change it." rows={reporterFixed(null)} />
          </>
        ) : null}
        <WizardFoot
          at={at}
          last={2}
          busy={creating}
          onBack={() => {
            setProblem(null);
            setAt(at - 1);
          }}
          createLabel="Create status reporter"
        />
      </form>
    </div>
  );
}
