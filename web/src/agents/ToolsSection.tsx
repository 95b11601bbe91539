import { useEffect, useState } from "react";
import type { Member } from "../api/types";
import type { SettingsTarget } from "../workspace/navigation";
import { firstName } from "../lib/format";
import { SectionHeader } from "../settings/blocks";
import { Banner, Button, Icon, TextArea, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { hasFeature } from "../api/features";
import { AgentConnectionsSection } from "./AgentConnectionsSection";
import type { McpServer } from "./connections";
import { failureText } from "./hooks";
import { AgentMcpServers } from "./McpServers";
import { CheckRow, LockedNote, SaveBar, SettingsRowGroup, ValueRow } from "./kit";
import { toolChanges, toolNote, toolOn, toolOverrides, useAgentToolsApi, useToolCatalog, useWorkspaceSkills, type AgentTools, type ToolEntry, type ToolSpec } from "./tools";

function requirementWords(key: string, met: boolean, owner: string): string {
  switch (key) {
    case "storage":
      return met ? "Uses the workspace's file storage" : "Needs file storage, which isn't set up";
    case "session_access":
      return met ? `Only for ${owner} own requests` : "Needs session access";
    case "todo_run":
      return "When someone hands it a to-do";
    case "plan_run":
      return "When it plans a task with other agents";
    case "plan_steps":
      return "When it carries out an approved plan";
    case "requester":
      return "When a person asks it";
    case "owner_request":
      return `Only when it works for ${owner === "your" ? "you" : owner.replace(/'s$/, "")}`;
    case "other_requester":
      return "Only when someone it's shared with asks";
    case "web":
      return met ? "Uses its web access" : "Needs “Search the web and read pages” in What it can do";
    default:
      return key;
  }
}

function ToolRow({
  tool,
  entry,
  editable,
  lockedLine,
  met,
  ownerWord,
  onChange,
}: {
  tool: ToolSpec;
  entry: ToolEntry | undefined;
  editable: boolean;
  lockedLine?: string;
  met: (key: string) => boolean;
  ownerWord: string;
  onChange: (entry: ToolEntry) => void;
}) {
  const [editing, setEditing] = useState(false);
  const on = toolOn(tool, entry);
  const note = toolNote(tool, entry);
  const inert = (tool.requires ?? []).some((key) => !met(key));
  const edited = Boolean(tool.defaultNote) && note.trim() !== tool.defaultNote;
  return (
    <div className={`sec-row tl-tool${inert ? " tl-tool--inert" : ""}`}>
      <span className="sec-row__main">
        <span className="sec-row__title">
          {tool.label} <code className="ag-code">{tool.id}</code>
        </span>
        <span className="sec-row__detail">{tool.description}</span>
        {(tool.requires ?? []).map((key) => (
          <span key={key} className="sec-row__detail">
            <Icon name={met(key) ? "info" : "triangle-alert"} size={12} /> {requirementWords(key, met(key), ownerWord)}
          </span>
        ))}
        {lockedLine ? <span className="sec-row__detail">{lockedLine}</span> : null}
        {editing ? (
          <span className="tl-note">
            <TextArea
              rows={3}
              maxLength={1000}
              aria-label={`Note on ${tool.label}`}
              placeholder={`When should it use ${tool.id}? Left empty, it gets no note.`}
              value={note}
              onChange={(e) => onChange({ ...entry, note: e.target.value })}
            />
            <span className="ag-hint">{on ? "Added to its instructions while the tool is on." : "Used once the tool is on."}</span>
            {tool.defaultNote && note !== tool.defaultNote ? (
              <Button variant="link" onClick={() => onChange({ ...entry, note: undefined })}>
                Reset to default
              </Button>
            ) : !tool.defaultNote && note ? (
              <Button variant="link" onClick={() => onChange({ ...entry, note: undefined })}>
                Remove note
              </Button>
            ) : null}
            <Button variant="secondary" size="sm" onClick={() => setEditing(false)}>
              Done
            </Button>
          </span>
        ) : note ? (
          <span className="sec-row__detail">
            {note}
            {edited ? " (edited)" : ""}
          </span>
        ) : null}
      </span>
      {editable ? (
        <>
          {!editing ? (
            <Button variant="ghost" size="sm" onClick={() => setEditing(true)}>
              {note ? "Edit note" : "Add note"}
            </Button>
          ) : null}
          <label className="ag-inline-switch">
            <input className="ag-sr" type="checkbox" role="switch" aria-label={tool.label} checked={on} onChange={(e) => onChange({ ...entry, enabled: e.target.checked })} />
            <span className={`ag-toggle${on ? " ag-toggle--on" : ""}`} aria-hidden="true" />
          </label>
        </>
      ) : (
        <span className="ag-value__value">{on ? "On" : "Off"}</span>
      )}
    </div>
  );
}

export function ToolsSection({ agent, canEdit, onNavigate }: { agent: Member; canEdit: boolean; onNavigate: (target: SettingsTarget) => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useAgentToolsApi();
  const { catalog, failed, retry } = useToolCatalog();
  const { skills } = useWorkspaceSkills();
  const [saved, setSaved] = useState<AgentTools | null>(null);
  const [edited, setEdited] = useState<AgentTools | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [saving, setSaving] = useState(false);
  const [round, setRound] = useState(0);
  const a = agent.agent!;
  const mine = a.ownerMemberId === ws.me.id;
  const owner = ws.member(a.ownerMemberId);
  const ownerFirst = firstName(owner?.displayName ?? "its owner");
  const ownerWord = mine ? "your" : `${ownerFirst}'s`;

  useEffect(() => {
    let live = true;
    setLoadFailed(false);
    api.agentTools(agent.id).then(
      (answer: AgentTools) => {
        if (!live) return;
        const value = { tools: answer?.tools ?? {}, skills: answer?.skills ?? [], customServers: answer?.customServers };
        setSaved(value);
        setEdited(value);
      },
      (failure: unknown) => {
        if (!live) return;
        setLoadFailed(true);
        toast(failureText(failure), { tone: "danger" });
      },
    );
    return () => {
      live = false;
    };
  }, [agent.id, api, toast, round]);

  if (failed || loadFailed) {
    return (
      <div className="ag-page">
        <SectionHeader title="Tools" />
        <Banner
          tone="danger"
          action={
            <Button
              variant="secondary"
              size="sm"
              onClick={() => {
                retry();
                setRound((n) => n + 1);
              }}
            >
              Try again
            </Button>
          }
        >
          Its tools couldn't be loaded.
        </Banner>
      </div>
    );
  }
  if (!catalog || !saved || !edited) {
    return (
      <div className="ag-page">
        <SectionHeader title="Tools" sub="Loading…" />
      </div>
    );
  }

  const files = Boolean(ws.state.workspace.capabilities?.files);
  const met = (key: string) => {
    if (key === "storage") return files;
    if (key === "session_access") return a.sessionAccess === true;
    if (key === "web") return a.web !== false;
    return true;
  };
  const onCount = catalog.tools.filter((t) => toolOn(t, edited.tools[t.id])).length;
  const setTool = (id: string, entry: ToolEntry) => setEdited((now) => (now ? { ...now, tools: { ...now.tools, [id]: entry } } : now));
  const viewPage = catalog.tools.find((t) => t.id === "view_page");
  const workdirSet = typeof a.workdir === "string" && a.workdir.trim() !== "";

  const save = async () => {
    setSaving(true);
    try {
      const answer = (await api.saveAgentTools(agent.id, { tools: toolOverrides(catalog, edited.tools), skills: edited.skills })) as AgentTools | null;
      const value = { tools: answer?.tools ?? {}, skills: answer?.skills ?? [], customServers: answer?.customServers };
      setSaved(value);
      setEdited(value);
      toast(`${agent.displayName}'s tools are saved. Its next run uses them.`);
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="ag-page">
      <SectionHeader
        title="Tools"
        sub={`${onCount} of ${catalog.tools.length} Quorvane tools on. A note on a tool goes into ${agent.displayName}'s instructions, under “How to use your tools”.`}
      />
      {!canEdit ? <LockedNote>{`Only ${mine ? "you" : ownerFirst} and the people they let manage ${agent.displayName} can change its tools.`}</LockedNote> : null}
      {catalog.groups.map((group) => {
        const tools = catalog.tools.filter((t) => t.group === group.id);
        if (tools.length === 0) return null;
        return (
          <SettingsRowGroup key={group.id} title={group.label} sub={group.description}>
            {tools.map((tool) => (
              <ToolRow
                key={tool.id}
                tool={tool}
                entry={edited.tools[tool.id]}
                editable={canEdit && (!tool.ownerOnly || mine)}
                lockedLine={canEdit && tool.ownerOnly && !mine ? `Only ${ownerFirst} can change this: it reaches their own sessions.` : undefined}
                met={met}
                ownerWord={ownerWord}
                onChange={(entry) => setTool(tool.id, entry)}
              />
            ))}
            {group.id === "web" && viewPage ? (
              <CheckRow
                label="May view pages on this computer's network"
                detail={
                  mine
                    ? `Off: it can't open localhost or anything else on your network (your router, local services, other computers). Turn on only if you want ${agent.displayName} to look at pages you run yourself.`
                    : `Only ${ownerFirst} can change this: it's about pages on ${ownerFirst}'s own computer and network.`
                }
                checked={Boolean(edited.tools.view_page?.localNetwork)}
                disabled={!(mine && canEdit && toolOn(viewPage, edited.tools.view_page) && a.web !== false)}
                onChange={(on) => setTool("view_page", { ...edited.tools.view_page, localNetwork: on })}
              />
            ) : null}
          </SettingsRowGroup>
        );
      })}
      <SettingsRowGroup
        title="Workspace skills"
        sub={
          a.runtime === "acp"
            ? "Skills reach Claude Code and Codex agents: an ACP agent doesn't load them, so these wait until it runs on one of those."
            : a.runtime === "codex" && workdirSet
              ? "Codex reads skills from the folder it works in, so they reach it only in Quorvane's own folder for it (Runs on › Folder, left empty). Claude Code agents get them anywhere."
              : "Instructions, scripts and references for a kind of task, shared in the workspace. It uses one when a request fits."
        }
      >
        {!files ? (
          <p className="ag-hint">Skills are kept in the workspace's file storage, which isn't set up. A workspace owner can add it in Workspace settings.</p>
        ) : skills === null ? (
          <p className="ag-hint">Loading…</p>
        ) : skills.length === 0 ? (
          <div className="sec-row">
            <span className="sec-row__main">No skills in the workspace yet. Workspace owners add them in Workspace settings › Skills.</span>
            <Button variant="secondary" onClick={() => onNavigate({ tab: "workspace", workspaceSection: "skills" })}>
              Open Skills
            </Button>
          </div>
        ) : canEdit ? (
          skills.map((skill) => (
            <CheckRow
              key={skill.name}
              label={skill.name}
              detail={skill.description}
              tags={[`v${skill.version}`]}
              checked={edited.skills.includes(skill.name)}
              onChange={(on) =>
                setEdited((now) => (now ? { ...now, skills: on ? [...now.skills, skill.name] : now.skills.filter((s) => s !== skill.name) } : now))
              }
            />
          ))
        ) : saved.skills.length > 0 ? (
          saved.skills.map((name) => <ValueRow key={name} label={name} value="" />)
        ) : (
          <p className="ag-hint">None.</p>
        )}
      </SettingsRowGroup>
      {a.runtime === "claude-code" && canEdit ? (
        <SettingsRowGroup title="Command-line tools">
          <div className="sec-row">
            <span className="sec-row__main">To let it run ffmpeg, Whisper, jq or pandoc without asking, turn on a command group or add them under Always allowed.</span>
            <Button variant="secondary" onClick={() => onNavigate({ tab: "agents", agentId: agent.id, agentTab: "abilities" })}>
              What it can do
            </Button>
          </div>
        </SettingsRowGroup>
      ) : null}
      {hasFeature(ws.state.workspace, "connections") ? <AgentConnectionsSection agent={agent} onNavigate={onNavigate} /> : null}
      {saved.customServers ? (
        <AgentMcpServers
          agent={agent}
          servers={saved.customServers as McpServer[]}
          onChanged={(servers) => {
            setSaved((now) => (now ? { ...now, customServers: servers } : now));
            setEdited((now) => (now ? { ...now, customServers: servers } : now));
          }}
        />
      ) : (
        <SettingsRowGroup title="Its own MCP servers">
          <p className="ag-hint">
            Only {ownerFirst} adds MCP servers for {agent.displayName}: they run on {ownerFirst}'s computer, with {ownerFirst}'s keys.
          </p>
        </SettingsRowGroup>
      )}
      {canEdit ? <SaveBar count={toolChanges(catalog, edited, saved)} saving={saving} onSave={() => void save()} onCancel={() => setEdited(saved)} /> : null}
    </div>
  );
}
