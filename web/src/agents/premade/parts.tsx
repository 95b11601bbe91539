import type { ReactNode } from "react";
import type { Gateway, Member } from "../../api/types";
import type { SettingsTarget } from "../../workspace/navigation";
import { SectionLayout, type LayoutSection } from "../../settings/blocks";
import { AgentSwitcher } from "../AgentSwitcher";
import { formatWhenToday } from "../../lib/format";
import { Button, Field, IconButton, Select, TextInput } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { AgentFolderField } from "../acpFields";
import { CheckRow, RadioRows, SettingsRowGroup } from "../kit";
export { ReviewRow } from "../kit";
import { folderName, newRowKey, snapshotWords, type AskersMode, type FolderRow, type ReporterProject, type SnapshotRecord } from "./reporterRules";
import "./premade.css";

/* Pieces both built-in agents' wizards and pages are made of. */

/** A wizard's header: its title, the numbered steps (a check on passed ones) and "Cancel". */
export function WizardHead({ title, steps, at, onCancel }: { title: string; steps: readonly string[]; at: number; onCancel: () => void }) {
  return (
    <header className="ag-wizard__head">
      <h2 className="ag-wizard__title">{title}</h2>
      <ol className="ag-wizard__steps">
        {steps.map((label, i) => (
          <li key={label} className={`ag-wizard__step${i === at ? " ag-wizard__step--current" : i < at ? " ag-wizard__step--done" : ""}`} aria-current={i === at ? "step" : undefined}>
            <span className="ag-wizard__n">{i < at ? "✓" : i + 1}</span> {label}
          </li>
        ))}
      </ol>
      <Button variant="ghost" onClick={onCancel}>
        Cancel
      </Button>
    </header>
  );
}

/** The footer: "Back" after the first step, then "Next" or the button that creates the agent. */
export function WizardFoot({ at, last, busy, onBack, createLabel }: { at: number; last: number; busy: boolean; onBack: () => void; createLabel: string }) {
  return (
    <footer className="ag-wizard__foot">
      {at > 0 ? (
        <Button variant="ghost" disabled={busy} onClick={onBack}>
          Back
        </Button>
      ) : null}
      <span className="ag-wizard__grow" />
      {at === last ? (
        <Button type="submit" disabled={busy}>
          {busy ? "Creating…" : createLabel}
        </Button>
      ) : (
        <Button type="submit" icon="arrow-right">
          Next
        </Button>
      )}
    </footer>
  );
}

/** "Computer": my computers, offline ones marked. */
export function ComputerChoice({ computers, value, onChange, hint, error }: { computers: readonly Gateway[]; value: string | null; onChange: (id: string | null) => void; hint: string; error?: string | null }) {
  return (
    <Field label="Computer" hint={hint} error={error ?? undefined}>
      <Select
        aria-label="Computer"
        value={value ?? ""}
        options={[
          { value: "", label: computers.length === 0 ? "No computer yet" : "Choose a computer…" },
          ...computers.map((c) => ({ value: c.id, label: c.online ? c.name : `${c.name} (offline)` })),
        ]}
        onChange={(e) => onChange(e.target.value || null)}
      />
    </Field>
  );
}


/** A labelled box for a date-time picker, which carries its own controls (so no <label> around it). */
export function TimeBox({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="qv-field">
      <span className="qv-field__label">{label}</span>
      {children}
    </div>
  );
}

/** "Fixed, and can't be loosened" with the rows of what it may do. */
export function FixedRows({ title, sub, rows, foot }: { title: string; sub?: string; rows: readonly { label: string; value: string }[]; foot?: string }) {
  return (
    <>
      <SettingsRowGroup title={title} sub={sub}>
        <dl className="qv-fixed">
          {rows.map((row) => (
            <div key={row.label} className="qv-fixed__row">
              <dt className="qv-fixed__label">{row.label}</dt>
              <dd className="qv-fixed__value">{row.value}</dd>
            </div>
          ))}
        </dl>
      </SettingsRowGroup>
      {foot ? <p className="ag-hint">{foot}</p> : null}
    </>
  );
}

// ---------------------------------------------------------------------------------------
// Status reporter pieces

const MAX_FOLDERS = 10;

/** The folder rows: path, name (following the path until renamed), notes files. */
export function ReporterFolders({ projects, onChange, computer }: { projects: readonly FolderRow[]; onChange: (rows: FolderRow[]) => void; computer: Gateway | null | undefined }) {
  const change = (key: string, patch: Partial<FolderRow>) => onChange(projects.map((r) => (r.key === key ? { ...r, ...patch } : r)));
  const setPath = (row: FolderRow, path: string) => {
    // The name follows the folder's last part until someone gives it another name.
    const follows = !row.name.trim() || row.name === folderName(row.path);
    change(row.key, follows ? { path, name: folderName(path) } : { path });
  };
  return (
    <div className="qv-folders">
      {projects.map((row, i) => (
        <div key={row.key} className="qv-folders__row">
          <div className="qv-folders__fields">
            <AgentFolderField value={row.path} onChange={(path) => setPath(row, path)} computer={computer} placeholder="~/code/vela-svc" ariaLabel={`Folder ${i + 1}`} />
            <TextInput aria-label="Its name" placeholder="Its name" value={row.name} onChange={(e) => change(row.key, { name: e.target.value })} />
            <TextInput
              mono
              aria-label={`Notes files ${i + 1}`}
              placeholder="Notes files: TODO.md, docs/STATUS.md"
              value={row.notes}
              onChange={(e) => change(row.key, { notes: e.target.value })}
            />
          </div>
          {projects.length > 1 ? <IconButton icon="trash-2" label={`Remove folder ${i + 1}`} onClick={() => onChange(projects.filter((r) => r.key !== row.key))} /> : null}
        </div>
      ))}
      {projects.length < MAX_FOLDERS ? (
        <Button variant="secondary" size="sm" icon="plus" onClick={() => onChange([...projects, { key: newRowKey(), name: "", path: "", notes: "", exclude: [] }])}>
          Add a folder
        </Button>
      ) : null}
    </div>
  );
}

/** Who may ask a status reporter: chosen people, members of chosen rooms, or everyone. */
export function AskersChoice({
  mode,
  members,
  rooms,
  onMode,
  onMembers,
  onRooms,
  ownerId,
}: {
  mode: AskersMode;
  members: readonly string[];
  rooms: readonly string[];
  onMode: (mode: AskersMode) => void;
  onMembers: (ids: string[]) => void;
  onRooms: (ids: string[]) => void;
  ownerId: string;
}) {
  const ws = useWorkspace();
  const people = ws.people.filter((p) => p.id !== ownerId && !p.removedAt && p.kind !== "agent");
  const myRooms = ws.state.conversations.values()
    .filter((c) => c.kind === "room" && !c.archivedAt && c.memberIds.includes(ownerId))
    .sort((a, b) => (a.name ?? "").localeCompare(b.name ?? ""));
  const toggle = (list: readonly string[], id: string, on: boolean) => (on ? [...list.filter((x) => x !== id), id] : list.filter((x) => x !== id));
  return (
    <>
      <RadioRows
        title="Who can ask it"
        sub="You always can. Anyone else gets a polite no, and you see every question either way."
        name="qv-askers"
        value={mode}
        onChange={onMode}
        options={[
          { id: "people", label: "People you choose", detail: "Say, whoever is waiting on your work." },
          { id: "rooms", label: "Members of rooms you choose", detail: "Everyone in #launch, for example: as people join or leave, so does who may ask." },
          { id: "workspace", label: `Everyone in ${ws.state.workspace.name}` },
        ]}
      />
      {mode === "people" ? (
        <SettingsRowGroup title="People" sub={members.length > 0 ? `${members.length} chosen.` : "Nobody yet: only you can ask."}>
          {people.length === 0 ? <p className="ag-hint">Nobody else is in this workspace yet.</p> : null}
          {people.map((p) => (
            <CheckRow key={p.id} label={p.displayName} detail={`@${p.handle}`} checked={members.includes(p.id)} onChange={(on) => onMembers(toggle(members, p.id, on))} />
          ))}
        </SettingsRowGroup>
      ) : null}
      {mode === "rooms" ? (
        <SettingsRowGroup title="Rooms" sub={rooms.length > 0 ? `${rooms.length} chosen.` : "Pick at least one."}>
          {myRooms.length === 0 ? <p className="ag-hint">You're not in any rooms yet.</p> : null}
          {myRooms.map((room) => (
            <CheckRow
              key={room.id}
              label={`#${room.name}`}
              detail={`${room.memberIds.length} ${room.memberIds.length === 1 ? "member" : "members"}`}
              checked={rooms.includes(room.id)}
              onChange={(on) => onRooms(toggle(rooms, room.id, on))}
            />
          ))}
        </SettingsRowGroup>
      ) : null}
    </>
  );
}

/** One project's last look: what it found, and its notes files with their actions. */
export function ProjectSnapshot({
  project,
  record,
  onNotes,
}: {
  project: ReporterProject;
  record: SnapshotRecord | null | undefined;
  onNotes?: (file: string, to: "notes" | "exclude" | null, toast: string) => void;
}) {
  if (!record) {
    return (
      <div className="sec-row qv-snap">
        <span className="sec-row__main">
          <span className="sec-row__title">{project.name}</span>
          <span className="sec-row__detail">Not looked at yet.</span>
        </span>
      </div>
    );
  }
  if (record.error || !record.snapshot) {
    return (
      <div className="sec-row qv-snap">
        <span className="sec-row__main">
          <span className="sec-row__title">{project.name}</span>
          <span className="sec-row__detail">
            {record.error || "It couldn't look."} · {formatWhenToday(record.collectedAt)}
          </span>
        </span>
      </div>
    );
  }
  const words = snapshotWords(record.snapshot);
  return (
    <div className="sec-row qv-snap">
      <span className="sec-row__main">
        <span className="sec-row__title">
          {project.name} {words.branch ? <code className="ag-code">{words.branch}</code> : null}
        </span>
        <span className="sec-row__detail">{words.detail}</span>
        {words.explain.map((line) => (
          <span key={line} className="sec-row__detail">
            {line}
          </span>
        ))}
        <ul className="qv-snap__notes">
          {(record.snapshot.notes ?? []).map((n) => (
            <li key={n.file}>
              <code className="ag-code">{n.file}</code> {n.auto ? "found" : "pinned"}
              {n.open !== undefined ? ` · ${n.open} open` : ""}
              {n.done !== undefined ? ` · ${n.done} done` : ""}
              {onNotes ? (
                n.auto ? (
                  <>
                    {" "}
                    <Button variant="link" onClick={() => onNotes(n.file, "notes", `Pinned ${n.file}`)}>
                      Pin
                    </Button>{" "}
                    <Button variant="link" onClick={() => onNotes(n.file, "exclude", `It won't use ${n.file}`)}>
                      Exclude
                    </Button>
                  </>
                ) : (
                  <>
                    {" "}
                    <Button variant="link" onClick={() => onNotes(n.file, null, `Unpinned ${n.file}`)}>
                      Unpin
                    </Button>
                  </>
                )
              ) : null}
            </li>
          ))}
          {project.exclude.map((file) => (
            <li key={`x-${file}`}>
              <code className="ag-code">{file}</code> excluded
              {onNotes ? (
                <>
                  {" "}
                  <Button variant="link" onClick={() => onNotes(file, null, `It may use ${file} again`)}>
                    Include
                  </Button>
                </>
              ) : null}
            </li>
          ))}
        </ul>
        <span className="sec-row__detail">Looked {formatWhenToday(record.collectedAt)}</span>
      </span>
    </div>
  );
}

/** What both built-in agents' pages are given. */
export interface PremadePageProps {
  agent: Member;
  agents: readonly Member[];
  requested?: string;
  onNavigate: (target: SettingsTarget) => void;
  onOpenConversation: (id: string) => void;
}

/** The frame both built-in agents' pages share: their sections beside the agent switcher. */
export function PremadePageFrame({
  agent,
  agents,
  sections,
  active,
  choose,
  onNavigate,
  children,
}: {
  agent: Member;
  agents: readonly Member[];
  sections: readonly LayoutSection[];
  active: string;
  choose: (id: string) => void;
  onNavigate: (target: SettingsTarget) => void;
  children: ReactNode;
}) {
  return (
    <SectionLayout
      sections={sections}
      active={active}
      onSelect={(id) => {
        choose(id);
        onNavigate({ tab: "agents", agentId: agent.id, agentTab: id });
      }}
      label={`${agent.displayName} settings`}
      header={
        <AgentSwitcher
          agent={agent}
          agents={agents}
          onPick={(id) => onNavigate({ tab: "agents", agentId: id })}
          onNew={() => onNavigate({ tab: "agents", agentId: "new" })}
          onNewPremade={(job) => onNavigate({ tab: "agents", agentId: "new", premade: job })}
        />
      }
    >
      {children}
    </SectionLayout>
  );
}

/** The last line under both built-in agents' fixed controls. */
export const FIXED_CONTROLS_FOOT = "These are fixed. No rule, tool, grant or sharing setting changes them.";
