import { useEffect, useMemo, useState } from "react";
import type { Member } from "../api/types";
import { Badge, Button, ConfirmButton, Field, Modal, Select, TextArea, TextInput, Toggle, useToast, Choices, AgentGlyph } from "../ui";
import { useWorkspace } from "../workspace/context";
import { RESERVED_COMMAND_NAMES } from "./builtins";
import { commandPayload, useCommandsClient, type CommandDraft, type CommandUse, type WorkspaceCommand } from "./commandsClient";
import { COMMAND_NAME_PATTERN } from "./language";
import "./commands.css";

/* The workspace's own slash commands: the catch-up agent, and commands that run one agent with written instructions. */

const messageOf = (failure: unknown) => (failure instanceof Error && failure.message ? failure.message : "That didn't work.");
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;
const shortDate = (iso: string) => new Date(iso).toLocaleDateString(undefined, { month: "short", day: "numeric" });

/** Why a typed command name can't be saved; null when it can (or is still empty). */
export function commandNameProblem(typed: string, taken: readonly string[]): string | null {
  const name = typed.trim().replace(/^\//, "").toLowerCase();
  if (!name) return null;
  if (!COMMAND_NAME_PATTERN.test(name)) return "Lowercase letters, digits and dashes, starting with a letter.";
  if (RESERVED_COMMAND_NAMES.has(name)) return `/${name} is a built-in command.`;
  if (taken.includes(name)) return `There's already a /${name}.`;
  return null;
}

const COMMAND_RUN_WORDS: Record<string, string> = {
  approval: "Waiting for approval",
  queued: "Waiting",
  running: "Running",
  succeeded: "Done",
  failed: "Failed",
  cancelled: "Stopped",
  declined: "Declined",
};

function offeredAgents(agents: readonly Member[]): Member[] {
  return agents.filter((a) => !a.hidden && !a.agent?.job);
}

export function newCommandDraft(agents: readonly Member[]): CommandDraft {
  return {
    id: null,
    name: "",
    description: "",
    template: "",
    agentId: agents[0]?.id ?? "",
    folder: "",
    requiresApproval: false,
    audience: "everyone",
    audienceMembers: [],
    audienceRooms: [],
    enabled: true,
  };
}

function CommandEditor({
  draft: initial,
  agents,
  taken,
  onCancel,
  onSaved,
}: {
  draft: CommandDraft;
  agents: Member[];
  taken: string[];
  onCancel: () => void;
  onSaved: (command: WorkspaceCommand) => void;
}) {
  const ws = useWorkspace();
  const client = useCommandsClient();
  const toast = useToast();
  const [draft, setDraft] = useState(initial);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = <K extends keyof CommandDraft>(key: K, value: CommandDraft[K]) => setDraft((d) => ({ ...d, [key]: value }));
  const problem = commandNameProblem(draft.name, taken);
  const agent = ws.member(draft.agentId);
  const owner = ws.member(agent?.agent?.ownerMemberId);
  const agentName = agent?.displayName;
  const people = ws.people.filter((p) => !p.removedAt);
  const rooms = useMemo(
    () => ws.state.conversations.values().filter((c) => c.kind === "room").sort((a, b) => (a.name ?? "").localeCompare(b.name ?? "")),
    [ws.state.conversations],
  );
  const canSave = Boolean(draft.name.trim()) && !problem && Boolean(draft.template.trim()) && Boolean(draft.agentId) && !saving;

  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      const body = commandPayload(draft);
      const saved = draft.id ? await client.updateCommand(draft.id, body) : await client.createCommand(body);
      onSaved(saved);
      toast(`/${saved.name} is ${draft.id ? "saved" : "ready"}. Type / in a message to use it.`);
    } catch (failure) {
      setError(messageOf(failure));
    } finally {
      setSaving(false);
    }
  };
  const toggleIn = (key: "audienceMembers" | "audienceRooms", id: string) =>
    set(key, draft[key].includes(id) ? draft[key].filter((x) => x !== id) : [...draft[key], id]);

  return (
    <section className="qv-cmd-editor">
      <h2>{initial.id ? `/${initial.name}` : "New command"}</h2>
      <p className="qv-cmd-editor__intro">People type it at the start of a message. Its agent gets your instructions with what they wrote, and answers in the thread.</p>
      <Field label="Name" hint={problem ? undefined : "What people type after /."} error={problem ?? undefined}>
        <TextInput mono autoFocus placeholder="deploy-staging" value={draft.name} invalid={Boolean(problem)} onChange={(e) => set("name", e.target.value.replace(/^\//, ""))} />
      </Field>
      <Field label="Agent" hint={agent?.agent?.workdir ? `Works in ${agent.agent.workdir}` : "The agent that runs it."}>
        <Select
          aria-label="Agent"
          value={draft.agentId}
          options={agents.map((a) => ({ value: a.id, label: a.displayName }))}
          onChange={(e) => set("agentId", e.target.value)}
        />
      </Field>
      <Field label="Description" hint="One line in the / menu.">
        <TextInput maxLength={200} placeholder="Deploy a branch to staging" value={draft.description} onChange={(e) => set("description", e.target.value)} />
      </Field>
      <Field
        label="Instructions"
        hint="What the agent is asked each time. {text} is what was typed after the command, {thread} the thread's first message, {room} where it was used, {me} who used it."
      >
        <TextArea
          rows={6}
          maxLength={8000}
          placeholder="Deploy the branch {text} to staging. Run the tests first and stop if they fail. Say which commit went out, and link the staging URL."
          value={draft.template}
          onChange={(e) => set("template", e.target.value)}
        />
      </Field>
      <Field label="Folder" hint="Optional: a folder inside the agent's working folder to run in, like apps/api.">
        <TextInput mono placeholder="apps/api" value={draft.folder} onChange={(e) => set("folder", e.target.value)} />
      </Field>
      <h3>Before it runs</h3>
      <Toggle
        label="Needs approval"
        detail={
          owner && owner.id !== ws.me.id
            ? `${owner.displayName}, who owns ${agentName ?? "the agent"}, approves each use before it starts.`
            : `You own ${agentName ?? "the agent"}, so you approve each use by someone else before it starts.`
        }
        checked={draft.requiresApproval}
        onChange={(on) => set("requiresApproval", on)}
      />
      <Toggle label="On" detail="Off hides it from the / menu, for everyone." checked={draft.enabled} onChange={(on) => set("enabled", on)} />
      <Choices
        name="command-audience"
        legend={`Who can use it · They also need ${agentName ?? "its agent"} shared with them.`}
        value={draft.audience}
        onChange={(id) => set("audience", id as CommandDraft["audience"])}
        options={[
          { id: "everyone", label: `Everyone in ${ws.state.workspace.name}` },
          { id: "people", label: "People you choose" },
          { id: "rooms", label: "Members of rooms you choose", detail: "As people join or leave a room, so does who can use it." },
        ]}
      />
      {draft.audience === "people" ? (
        <fieldset className="qv-cmd-editor__checks">
          <legend>People · {draft.audienceMembers.length ? `${draft.audienceMembers.length} chosen.` : "Pick at least one."}</legend>
          {people.map((p) => (
            <label key={p.id}>
              <input type="checkbox" checked={draft.audienceMembers.includes(p.id)} onChange={() => toggleIn("audienceMembers", p.id)} /> {p.displayName}{" "}
              <span className="qv-slash-panel__muted">@{p.handle}</span>
            </label>
          ))}
        </fieldset>
      ) : null}
      {draft.audience === "rooms" ? (
        <fieldset className="qv-cmd-editor__checks">
          <legend>Rooms · {draft.audienceRooms.length ? `${draft.audienceRooms.length} chosen.` : "Pick at least one."}</legend>
          {rooms.map((r) => (
            <label key={r.id}>
              <input type="checkbox" checked={draft.audienceRooms.includes(r.id)} onChange={() => toggleIn("audienceRooms", r.id)} /> #{r.name}{" "}
              <span className="qv-slash-panel__muted">{plural(r.memberIds.length, "member")}</span>
            </label>
          ))}
        </fieldset>
      ) : null}
      {error ? (
        <p className="qv-field__error" role="alert">
          {error}
        </p>
      ) : null}
      <div className="qv-cmd-editor__buttons">
        <Button variant="ghost" onClick={onCancel}>
          Cancel
        </Button>
        <Button disabled={!canSave} onClick={() => void save()}>
          {saving ? "Saving…" : initial.id ? "Save" : "Add command"}
        </Button>
      </div>
    </section>
  );
}

function CommandUsesDialog({ command, onClose }: { command: WorkspaceCommand; onClose: () => void }) {
  const ws = useWorkspace();
  const client = useCommandsClient();
  const [uses, setUses] = useState<CommandUse[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    client.commandUses(command.id).then(setUses, (failure: unknown) => setError(messageOf(failure)));
  }, [client, command.id]);
  const place = (roomId: string) => {
    const c = ws.state.conversations.get(roomId);
    if (!c) return "a conversation you're not in";
    return c.kind === "room" ? `#${c.name}` : ws.conversationTitle(c);
  };
  return (
    <Modal onClose={onClose} header={`/${command.name} · uses`} width={560}>
      {error ? <p className="qv-field__error">{error}</p> : !uses ? <p>Loading…</p> : uses.length === 0 ? <p>Nobody has used it yet.</p> : null}
      <ul className="qv-cmd-uses">
        {(uses ?? []).map((use) => (
          <li key={use.id}>
            <strong>{ws.displayName(use.memberId)}</strong> <span>{place(use.roomId)}</span> <span className="qv-slash-panel__muted">{shortDate(use.createdAt)}</span>
            <code>
              /{command.name} {use.input}
            </code>
            {use.run ? (
              <Badge tone={use.run.status === "succeeded" ? "ok" : use.run.status === "failed" ? "danger" : "outline"}>
                {COMMAND_RUN_WORDS[use.run.status] ?? use.run.status}
              </Badge>
            ) : null}
          </li>
        ))}
      </ul>
    </Modal>
  );
}

function audienceText(command: Pick<WorkspaceCommand, "audience" | "audienceMembers" | "audienceRooms">, ws: ReturnType<typeof useWorkspace>): string {
  if (command.audience === "rooms") {
    const names = command.audienceRooms.map((id) => ws.state.conversations.get(id)).filter(Boolean).map((c) => `#${c!.name}`);
    return names.length ? `members of ${names.join(", ")}` : "members of chosen rooms";
  }
  if (command.audience === "people") {
    const names = command.audienceMembers.map((id) => ws.member(id)?.displayName.split(/\s+/)[0]).filter(Boolean);
    return names.length ? names.join(", ") : "nobody yet";
  }
  return "everyone";
}

export default function CommandsSettings() {
  const ws = useWorkspace();
  const client = useCommandsClient();
  const toast = useToast();
  const owner = ws.me.role === "owner";
  const agents = useMemo(() => offeredAgents(ws.agents), [ws.agents]);
  const [list, setList] = useState<WorkspaceCommand[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [catchupAgent, setCatchupAgent] = useState<string>("");
  const [editing, setEditing] = useState<CommandDraft | null>(null);
  const [usesOf, setUsesOf] = useState<WorkspaceCommand | null>(null);
  useEffect(() => {
    if (!owner) return;
    client.workspaceCommands().then(
      (answer) => {
        setList(answer.commands);
        setCatchupAgent(answer.catchupAgentId ?? "");
      },
      (failure: unknown) => setError(messageOf(failure)),
    );
  }, [client, owner]);

  const intro =
    "Start a message with / to run a command: the built-ins (/todo, /remind, /catchup…), the workspace's skills, and the commands added here. Each of these runs one agent with instructions you write, for the people you choose.";
  if (!owner) {
    return (
      <section className="qv-cmd-settings">
        <h2>Commands</h2>
        <p>{intro}</p>
        <p>Workspace owners add commands. Type / in any message to see the ones you can use.</p>
      </section>
    );
  }
  if (editing) {
    return (
      <CommandEditor
        draft={editing}
        agents={agents}
        taken={(list ?? []).filter((c) => c.id !== editing.id).map((c) => c.name)}
        onCancel={() => setEditing(null)}
        onSaved={(saved) => {
          setList((current) => (current?.some((c) => c.id === saved.id) ? current.map((c) => (c.id === saved.id ? saved : c)) : [...(current ?? []), saved]));
          setEditing(null);
        }}
      />
    );
  }
  const chooseCatchup = (value: string) => {
    const before = catchupAgent;
    setCatchupAgent(value);
    client.setCatchupAgent(value || null).then(
      () => toast(value ? `/catchup uses ${ws.displayName(value)} unless someone picks their own.` : "/catchup asks each person which agent to use."),
      (failure: unknown) => {
        setCatchupAgent(before);
        toast(messageOf(failure), { tone: "danger" });
      },
    );
  };
  const flip = async (command: WorkspaceCommand) => {
    try {
      const saved = await client.updateCommand(command.id, commandPayload({ ...command, enabled: !command.enabled }));
      setList((current) => current?.map((c) => (c.id === saved.id ? saved : c)) ?? null);
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    }
  };
  const remove = async (command: WorkspaceCommand) => {
    try {
      await client.deleteCommand(command.id);
      setList((current) => current?.filter((c) => c.id !== command.id) ?? null);
      toast(`/${command.name} is removed.`);
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    }
  };
  return (
    <section className="qv-cmd-settings">
      <header className="qv-cmd-settings__header">
        <div>
          <h2>Commands</h2>
          <p>{intro}</p>
        </div>
        {agents.length ? (
          <Button size="sm" icon="plus" onClick={() => setEditing(newCommandDraft(agents))}>
            New command
          </Button>
        ) : null}
      </header>
      {!agents.length ? <p>Commands run an agent: set one up first, in Agents.</p> : null}
      <h3>Catch-up agent</h3>
      <div className="qv-cmd-settings__row">
        <div>
          <strong>What /catchup uses</strong>
          <p className="qv-slash-panel__muted">
            For anyone who hasn't picked their own. It answers in their private chat with it, so it needs to be shared with the people who use it.
          </p>
        </div>
        <Select
          aria-label="Catch-up agent"
          value={catchupAgent}
          options={[{ value: "", label: "Ask each person" }, ...agents.map((a) => ({ value: a.id, label: a.displayName }))]}
          onChange={(e) => chooseCatchup(e.target.value)}
        />
      </div>
      <h3>{list && list.length ? plural(list.length, "command") : "Commands"}</h3>
      {error ? <p className="qv-field__error">{error}</p> : !list ? <p>Loading…</p> : null}
      {list && list.length === 0 ? (
        <figure className="qv-cmd-settings__example">
          <figcaption>No commands yet. This is what they look like</figcaption>
          {[
            ["/deploy-staging", "Ops deploys the branch you name, after you approve it", "Ops"],
            ["/standup", "Scout sums up yesterday in #eng", "Scout"],
            ["/triage", "Sorts new issues by area and asks who owns them", "Ops"],
          ].map(([name, text, chip]) => (
            <div key={name} className="cmd-row">
              <code>{name}</code> <span>{text}</span> <Badge tone="agent">{chip}</Badge>
            </div>
          ))}
        </figure>
      ) : null}
      {(list ?? []).map((command) => (
        <div key={command.id} className={command.enabled ? "cmd-row" : "cmd-row cmd-row--off"}>
          <div className="cmd-row__main">
            <code>/{command.name}</code> {!command.enabled ? <Badge tone="outline">Off</Badge> : null}{" "}
            {command.requiresApproval ? <Badge tone="outline">Needs approval</Badge> : null}
            <p>{command.description}</p>
            <p className="qv-slash-panel__muted">
              <AgentGlyph size={12} /> {ws.displayName(command.agentId)}
              {command.folder ? ` · in ${command.folder}` : ""} · {audienceText(command, ws)} · {plural(command.uses, "use")}
              {command.lastUsedAt && command.uses ? `, last ${shortDate(command.lastUsedAt)}` : ""}
            </p>
          </div>
          <div className="cmd-row__actions">
            <Button size="sm" variant="ghost" onClick={() => setUsesOf(command)}>
              Uses
            </Button>
            <Button size="sm" variant="ghost" onClick={() => void flip(command)}>
              {command.enabled ? "Turn off" : "Turn on"}
            </Button>
            <Button size="sm" variant="ghost" onClick={() => setEditing({ ...command })}>
              Edit
            </Button>
            <ConfirmButton size="sm" confirmLabel={`Remove /${command.name}`} onConfirm={() => void remove(command)}>
              Remove
            </ConfirmButton>
          </div>
        </div>
      ))}
      {usesOf ? <CommandUsesDialog command={usesOf} onClose={() => setUsesOf(null)} /> : null}
    </section>
  );
}

export { CommandsSettings };
