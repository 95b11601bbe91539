import { useState } from "react";
import type { Member } from "../api/types";
import type { ComputerSetup } from "./model";
import { firstName } from "../lib/format";
import { computerWord } from "../lib/shell";
import { SectionHeader } from "../settings/blocks";
import { Button, Select, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { AGENT_FIELD_GROUPS, type AgentForm } from "./agentForm";
import { failureText, useComputerSetup } from "./hooks";
import { inheritsEverything, inheritSummary } from "./inherit";
import { CheckRow, LockedNote, SaveBar, SettingsRowGroup, SwitchRow, ValueRow } from "./kit";
import { DEFAULT_INHERIT, runtimeName, type InheritChoice, type PickSome } from "./model";

/* "From <computer>": what an agent takes from its owner's own setup on its computer. */

interface McpServer {
  name: string;
  type?: string;
  target?: string;
  hasSecrets?: boolean;
}

interface Inventory {
  claude?: {
    instructions?: boolean;
    allowRules?: string[];
    denyRules?: string[];
    mcpServers?: McpServer[];
    skills?: { name: string; description?: string }[];
    plugins?: string[];
    commands?: string[];
    subagents?: string[];
    hookEvents?: string[];
  };
  codex?: { instructions?: boolean; mcpServers?: McpServer[]; plugins?: string[]; skills?: unknown[] };
}

function mcpServerDetail(server: McpServer): string {
  return `${server.type ?? ""}${server.target ? ` · ${server.target}` : ""}${server.hasSecrets ? " · its keys stay on this computer" : ""}`;
}

function PickSomeList({
  title,
  noun,
  items,
  value,
  onChange,
}: {
  title: string;
  noun: string;
  items: { name: string; detail?: string }[];
  value: PickSome;
  onChange: (value: PickSome) => void;
}) {
  const [filter, setFilter] = useState("");
  if (items.length === 0) return null;
  const mode = Array.isArray(value) ? "some" : value;
  const names = items.map((i) => i.name);
  const shown = items.filter((i) => `${i.name} ${i.detail ?? ""}`.toLowerCase().includes(filter.trim().toLowerCase()));
  return (
    <SettingsRowGroup
      title={title}
      action={
        <Select
          aria-label={title}
          value={mode}
          options={[
            { value: "all", label: `All ${items.length} ${noun}` },
            { value: "none", label: "None" },
            { value: "some", label: "Choose…" },
          ]}
          onChange={(e) => {
            const next = e.target.value;
            if (next === "all" || next === "none") onChange(next);
            else if (!Array.isArray(value)) onChange(value === "all" ? names : []);
          }}
        />
      }
    >
      {Array.isArray(value) ? (
        <>
          {items.length > 8 ? <TextInput aria-label={`Filter ${noun}`} placeholder={`Filter ${noun}`} value={filter} onChange={(e) => setFilter(e.target.value)} /> : null}
          {shown.map((item) => (
            <CheckRow
              key={item.name}
              label={item.name}
              detail={item.detail}
              checked={value.includes(item.name)}
              onChange={(on) => onChange(on ? [...value, item.name] : value.filter((n) => n !== item.name))}
            />
          ))}
        </>
      ) : (
        <p className="ag-hint">
          {value === "all" ? `All ${items.length}: ${names.slice(0, 5).join(", ")}${names.length > 5 ? "…" : ""}` : `No ${noun}.`}
        </p>
      )}
    </SettingsRowGroup>
  );
}

function InheritChoices({
  runtime,
  inherit,
  onChange,
  inventory,
  computerName,
}: {
  runtime: string;
  inherit: InheritChoice;
  onChange: (inherit: InheritChoice) => void;
  inventory: Inventory | null | undefined;
  computerName: string;
}) {
  const set = (change: Partial<InheritChoice>) => onChange({ ...inherit, ...change });
  const name = runtimeName(runtime);
  const servers = (list: McpServer[] | undefined) =>
    list && list.length > 0 ? (
      <SettingsRowGroup title="MCP servers">
        {list.map((s) => (
          <CheckRow
            key={s.name}
            label={s.name}
            detail={mcpServerDetail(s)}
            checked={inherit.mcpServers.includes(s.name)}
            onChange={(on) => set({ mcpServers: on ? [...inherit.mcpServers, s.name] : inherit.mcpServers.filter((n) => n !== s.name) })}
          />
        ))}
      </SettingsRowGroup>
    ) : null;

  if (!inventory) {
    return (
      <>
        <p className="ag-hint">
          Not reported yet: {computerName}'s gateway hasn't said what it has. Restart or update its gateway and it will, within a minute of connecting.
        </p>
        <SettingsRowGroup>
          <SwitchRow
            label="Everything from my setup"
            detail={`Its instructions, skills, plugins, commands and settings, as ${name} loads them for you.`}
            checked={inheritsEverything(inherit)}
            onChange={(on) =>
              onChange(
                on
                  ? { ...DEFAULT_INHERIT, mcpServers: inherit.mcpServers }
                  : { instructions: false, settingsRules: false, commands: false, subagents: false, skills: "none", plugins: "none", mcpServers: inherit.mcpServers },
              )
            }
          />
        </SettingsRowGroup>
      </>
    );
  }

  if (runtime === "codex") {
    const codex = inventory.codex;
    if (!codex) return <p className="ag-hint">{computerName} hasn't reported a Codex setup.</p>;
    return (
      <>
        {servers(codex.mcpServers)}
        <PickSomeList title="Plugins" noun="plugins" items={(codex.plugins ?? []).map((n) => ({ name: n }))} value={inherit.plugins} onChange={(plugins) => set({ plugins })} />
        <SettingsRowGroup title="Rules">
          <SwitchRow
            label="Codex's command rules"
            detail="The rules in ~/.codex/rules about which commands it may run."
            checked={inherit.settingsRules}
            onChange={(settingsRules) => set({ settingsRules })}
          />
        </SettingsRowGroup>
        <p className="ag-hint">
          Codex reads ~/.codex/AGENTS.md{codex.instructions ? "" : " (empty here)"} and its skills ({(codex.skills ?? []).length}) itself. Choosing any plugin or MCP server loads your
          Codex config; the ones you don't choose are switched off for this agent.
        </p>
      </>
    );
  }

  const claude = inventory.claude;
  if (!claude) return <p className="ag-hint">{computerName} hasn't reported a Claude Code setup.</p>;
  const allow = claude.allowRules?.length ?? 0;
  const deny = claude.denyRules?.length ?? 0;
  const hooks = claude.hookEvents?.length ?? 0;
  return (
    <>
      <SettingsRowGroup title="Instructions and rules">
        <SwitchRow
          label="My instructions"
          detail={claude.instructions ? "~/.claude/CLAUDE.md, added to what it reads at the start of every run." : `There's no ~/.claude/CLAUDE.md on ${computerName}.`}
          checked={Boolean(claude.instructions) && inherit.instructions}
          disabled={!claude.instructions}
          onChange={(instructions) => set({ instructions })}
        />
        <SwitchRow
          label="My permission rules"
          detail={allow + deny > 0 ? `${allow} allowed and ${deny} refused in ~/.claude/settings.json.` : "There are none in ~/.claude/settings.json."}
          checked={inherit.settingsRules}
          onChange={(settingsRules) => set({ settingsRules })}
        />
      </SettingsRowGroup>
      {servers(claude.mcpServers)}
      <PickSomeList title="Skills" noun="skills" items={(claude.skills ?? []).map((s) => ({ name: s.name, detail: s.description }))} value={inherit.skills} onChange={(skills) => set({ skills })} />
      <PickSomeList title="Plugins" noun="plugins" items={(claude.plugins ?? []).map((n) => ({ name: n }))} value={inherit.plugins} onChange={(plugins) => set({ plugins })} />
      {(claude.commands?.length ?? 0) + (claude.subagents?.length ?? 0) > 0 ? (
        <SettingsRowGroup title="Commands and subagents">
          {claude.commands?.length ? (
            <SwitchRow
              label="My slash commands"
              detail={claude.commands.slice(0, 6).map((c) => `/${c}`).join(", ")}
              checked={inherit.commands}
              onChange={(commands) => set({ commands })}
            />
          ) : null}
          {claude.subagents?.length ? (
            <SwitchRow label="My subagents" detail={claude.subagents.slice(0, 6).join(", ")} checked={inherit.subagents} onChange={(subagents) => set({ subagents })} />
          ) : null}
        </SettingsRowGroup>
      ) : null}
      <p className="ag-hint">
        {inheritsEverything(inherit)
          ? `Claude Code loads your settings for it as it does for you${hooks > 0 ? `, hooks (${hooks}) included` : ""}.`
          : "Your own settings are left out; only what's on here is added back. Hooks and settings env come only with everything."}
      </p>
    </>
  );
}

export function InheritsSection({ agent, draft }: { agent: Member; draft: AgentForm }) {
  const ws = useWorkspace();
  const toast = useToast();
  const a = agent.agent!;
  const mine = a.ownerMemberId === ws.me.id;
  const computer = a.gatewayId ? ws.state.gateways[a.gatewayId] : undefined;
  const computerName = computer?.name ?? `its ${computerWord}`;
  const { setup, setSetup, state } = useComputerSetup(a.gatewayId, mine);
  const [sending, setSending] = useState(false);
  const fields = AGENT_FIELD_GROUPS.inherits;
  const title = computer ? `From ${computer.name}` : "From its computer";
  const runtime = draft.values.runtime;
  const ownerFirst = firstName(ws.member(a.ownerMemberId)?.displayName ?? "its owner");

  if (draft.saved.runtime === "acp") {
    return (
      <div className="ag-page">
        <SectionHeader title={title} sub={inheritSummary(draft.saved.inherit, "acp", mine ? "your" : `${ownerFirst}'s`)} />
        <SettingsRowGroup title="What it gets">
          <ValueRow label="Its own config" value="" detail="Its settings, sign-in, instructions file and MCP servers, as it loads them for you." />
          <ValueRow label="Quorvane's tools" value="" detail="Conversations, files, memory and to-dos, as an MCP server it's given each run." />
          <ValueRow label="Its Tools section" value="" detail="The MCP servers added for it under Tools. HTTP and SSE ones only if it takes them." />
        </SettingsRowGroup>
        <p className="ag-hint">Claude Code's and Codex's settings, skills, plugins, slash commands and subagents don't reach an ACP agent.</p>
      </div>
    );
  }

  if (!mine) {
    return (
      <div className="ag-page">
        <SectionHeader title={title} sub={inheritSummary(draft.saved.inherit, draft.saved.runtime, `${ownerFirst}'s`)} />
        <LockedNote>Only {ownerFirst} chooses what it takes from their computer.</LockedNote>
      </div>
    );
  }

  const makeDefaultForNew = async () => {
    if (!computer) return;
    setSending(true);
    try {
      const s = draft.saved;
      const answer: unknown = await ws.api.setAgentDefaults(computer.id, { template: s.template, accessLevel: s.accessLevel, commandGroups: s.commandGroups, web: s.web, inherit: s.inherit });
      setSetup(answer as ComputerSetup);
      toast(`New agents on ${computer.name} start from ${agent.displayName}'s setup`);
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    } finally {
      setSending(false);
    }
  };
  const unsaved = draft.dirty(fields).length;

  return (
    <div className="ag-page">
      <SectionHeader
        title={title}
        sub={`What it takes from your own ${runtimeName(runtime)} setup there, so you don't set it up again for every agent.`}
        action={
          computer ? (
            <Button variant="secondary" disabled={sending || unsaved > 0} onClick={() => void makeDefaultForNew()}>
              {sending ? "Saving…" : "Use for new agents here"}
            </Button>
          ) : undefined
        }
      />
      {!computer ? (
        <p className="ag-hint">Choose a computer under Runs on first.</p>
      ) : state === "loading" ? (
        <p className="ag-hint">Loading what {computer.name} has…</p>
      ) : (
        <InheritChoices
          runtime={runtime}
          inherit={draft.values.inherit}
          onChange={(inherit) => draft.set("inherit", inherit)}
          inventory={(setup?.inventory as Inventory | null | undefined) ?? null}
          computerName={computerName}
        />
      )}
      <SaveBar count={unsaved} saving={draft.saving} onSave={() => void draft.save(fields)} onCancel={() => draft.reset(fields)} />
    </div>
  );
}
