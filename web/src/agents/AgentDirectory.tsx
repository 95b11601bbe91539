import { useEffect, useState } from "react";
import type { SettingsTarget } from "../workspace/navigation";
import { randomPortraitId, type AgentAppearance } from "../api/agentAvatars";
import { AgentPicturePicker } from "../onboarding/AgentPicturePicker";
import { Banner, Button, EmptyState, Field, Modal, Select, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { useAgentConfigsApi } from "./EvaluationSection";
import { failureText, useOwnedComputers } from "./hooks";
import type { DirectoryEntry, MissingItem } from "./thinClients";
import { StillToSetUp } from "./VersionsSection";

/* The agents one may use or copy, and making one's own agent from a published version. */

const TEAMMATES_RUN_TEXT: Readonly<Record<string, string>> = {
  restricted: "teammates' requests run without its owner's setup",
  isolated: "teammates' requests run isolated",
  owner_environment: "teammates' requests use its owner's own setup",
};

function directoryMeta(entry: DirectoryEntry): string {
  const parts = [entry.online ? "Online" : "Offline", `Runs on ${entry.runsOn}`];
  const run = TEAMMATES_RUN_TEXT[entry.teammatesRun];
  if (run) parts.push(run);
  if (entry.requiresApproval) parts.push("its owner approves your requests first");
  if (entry.projects.length > 0) parts.push(`In ${entry.projects.map((p) => p.name).join(", ")}`);
  if (entry.latestVersion?.summary) parts.push(`Latest: ${entry.latestVersion.summary}`);
  return parts.join(" · ");
}

export function AgentDirectory({ onNavigate }: { onNavigate: (target: SettingsTarget) => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useAgentConfigsApi();
  const [entries, setEntries] = useState<DirectoryEntry[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [round, setRound] = useState(0);
  const [copying, setCopying] = useState<DirectoryEntry | null>(null);

  useEffect(() => {
    let live = true;
    setFailed(false);
    api.directory().then(
      (list) => live && setEntries(Array.isArray(list) ? list : []),
      (failure: unknown) => {
        if (!live) return;
        setFailed(true);
        toast(failureText(failure), { tone: "danger" });
      },
    );
    return () => {
      live = false;
    };
  }, [api, toast, round]);

  return (
    <div className="ag-page ag-directory">
      <Button variant="link" onClick={() => onNavigate({ tab: "agents" })}>
        ‹ Agents
      </Button>
      <h2 className="sec-head__title">Agent directory</h2>
      <p className="ag-hint">
        Agents in {ws.state.workspace.name} you can use or copy. Using one runs it on its owner's computer, with their login. Copying makes an agent of your own
        from a published version: on your computer, with your login.
      </p>
      {failed ? (
        <Banner
          tone="danger"
          action={
            <Button variant="secondary" size="sm" onClick={() => setRound((n) => n + 1)}>
              Try again
            </Button>
          }
        >
          The directory couldn't be loaded.
        </Banner>
      ) : entries === null ? (
        <p className="ag-hint">Loading…</p>
      ) : entries.length === 0 ? (
        <EmptyState icon="bot">No agents shared with you yet.</EmptyState>
      ) : (
        <ul className="ag-directory__list">
          {entries.map((entry) => (
            <li key={entry.agentId} className="ag-directory__card" aria-label={entry.name}>
              <div className="ag-directory__head">
                <strong>{entry.name}</strong> <span className="ag-hint">@{entry.handle}</span>
                {entry.latestVersion ? <span className="st-chip">v{entry.latestVersion.version}</span> : null}
                <span className="ag-directory__actions">
                  {entry.canUse ? (
                    <Button variant="secondary" size="sm" onClick={() => onNavigate({ tab: "agents", agentId: entry.agentId })}>
                      Open
                    </Button>
                  ) : null}
                  {entry.canCopy ? (
                    <Button size="sm" onClick={() => setCopying(entry)}>
                      Make my own
                    </Button>
                  ) : null}
                </span>
              </div>
              {entry.purpose ? <p>{entry.purpose}</p> : null}
              {entry.examples.slice(0, 3).map((e, n) => (
                <p key={n} className="ag-hint">
                  “{e.request}”{e.outcome ? ` → ${e.outcome}` : ""}
                </p>
              ))}
              <p className="sec-row__detail">{directoryMeta(entry)}</p>
            </li>
          ))}
        </ul>
      )}
      {copying?.latestVersion ? (
        <CopyAgentDialog
          agentName={copying.name}
          versionId={copying.latestVersion.id}
          version={copying.latestVersion.version}
          onClose={() => setCopying(null)}
          onMade={(id) => onNavigate({ tab: "agents", agentId: id, agentTab: "versions" })}
        />
      ) : null}
    </div>
  );
}

export function CopyAgentDialog({
  agentName,
  versionId,
  version,
  onClose,
  onMade,
}: {
  agentName: string;
  versionId: string;
  version: number;
  onClose: () => void;
  onMade: (agentId: string) => void;
}) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useAgentConfigsApi();
  const computers = useOwnedComputers(ws.me.id);
  const [appearance, setAppearance] = useState<AgentAppearance>(() => ({ portraitId: randomPortraitId() }));
  const [name, setName] = useState(`My ${agentName}`);
  const [picked, setGatewayId] = useState<string | null>(null);
  // The first computer is chosen until another (or "Choose later") is picked.
  const gatewayId = picked !== null && (picked === "" || computers.some((g) => g.id === picked)) ? picked : (computers[0]?.id ?? "");
  const [missing, setMissing] = useState<MissingItem[] | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    setMissing(null);
    api.check(versionId, gatewayId || null).then(
      (list) => live && setMissing(Array.isArray(list) ? list : []),
      () => live && setMissing([]),
    );
    return () => {
      live = false;
    };
  }, [api, versionId, gatewayId]);

  const make = async () => {
    setBusy(true);
    try {
      const answer = await api.copy(versionId, name.trim(), gatewayId || null);
      let agent = answer.agent;
      agent = (await ws.api.applyAgentAppearance(agent, appearance)) ?? agent;
      ws.upsertMember(agent);
      toast(`${agent.displayName} is yours. ${answer.missing?.length ? "A few things are left to set up." : ""}`.trim());
      onClose();
      onMade(agent.id);
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };

  const options =
    computers.length > 0
      ? [...computers.map((g) => ({ value: g.id, label: g.online ? g.name : `${g.name} (offline)` })), { value: "", label: "Choose later" }]
      : [{ value: "", label: "No computer yet: choose later" }];

  return (
    <Modal
      onClose={onClose}
      width={520}
      header={`Make your own ${agentName}`}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={busy || !name.trim()} onClick={() => void make()}>
            {busy ? "Making it…" : "Make my agent"}
          </Button>
        </>
      }
    >
      <p>
        From version {version}: its instructions, examples, abilities, tools, skills and model. It runs on your computer, with your login, and starts private. None
        of its owner's keys, MCP servers, memories, sessions, folder or permissions come with it.
      </p>
      <AgentPicturePicker value={appearance} onChange={setAppearance} canStore={Boolean(ws.state.workspace.capabilities?.files)} />
      <Field label="Name">
        <TextInput value={name} maxLength={64} onChange={(e) => setName(e.target.value)} />
      </Field>
      <Field label="Runs on">
        <Select value={gatewayId} options={options} onChange={(e) => setGatewayId(e.target.value)} />
      </Field>
      {missing === null ? <p className="ag-hint">Checking what it needs…</p> : missing.length === 0 ? <p className="ag-hint">It has everything it needs there.</p> : <StillToSetUp missing={missing} />}
    </Modal>
  );
}
