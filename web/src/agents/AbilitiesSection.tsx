import { useEffect, useState } from "react";
import type { Member } from "../api/types";
import { firstName } from "../lib/format";
import { SectionHeader } from "../settings/blocks";
import { Banner, Button, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { accessLevelOptions, permissionModeOptions, templateOptions } from "./abilityWords";
import { AGENT_FIELD_GROUPS, type AgentForm } from "./agentForm";
import { failureText, useAgentCapabilities } from "./hooks";
import { CheckRow, LockedNote, RadioRows, SaveBar, SettingsRowGroup, SwitchRow, ValueRow } from "./kit";
import { useToolCatalog } from "./tools";
import { accessLevelLabel, applyTemplate, describeAbilities, matchTemplate, type AgentCapabilities, type AgentFormValues } from "./model";

interface PermissionRule {
  id: string;
  rule: string;
  source: "group" | "template" | "manual" | "approval";
  createdBy?: string;
  createdAt?: string;
}

const RULE_SOURCE_LABELS: Record<string, string> = { group: "command group", template: "template", manual: "added", approval: "from a request" };

const monthDay = (iso: string | undefined) => {
  const date = iso ? new Date(iso) : null;
  return date && !Number.isNaN(date.getTime()) ? date.toLocaleDateString("en-US", { month: "short", day: "numeric" }) : "";
};

/** The names of what brought the group and template rules: a group's label when known. */
function ruleSourceNames(rules: readonly PermissionRule[], capabilities: AgentCapabilities | null): string[] {
  const names: string[] = [];
  for (const rule of rules) {
    const key = rule.id.slice(rule.id.indexOf(":") + 1).split(":")[0] ?? "";
    const name = rule.source === "template" ? "its template" : (capabilities?.groups.find((g) => g.id === key)?.label ?? key);
    if (!names.includes(name)) names.push(name);
  }
  return names;
}

/** One button per preset of the tool catalogue that would still add a rule; each adds its missing rules in order. */
function CommonToolPresets({ agent, rules, onRules }: { agent: Member; rules: readonly PermissionRule[]; onRules: (rules: PermissionRule[]) => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const { catalog } = useToolCatalog();
  const [adding, setAdding] = useState(false);
  const have = new Set(rules.map((r) => r.rule));
  const offered = (catalog?.cliPresets ?? []).filter((preset) => preset.rules.some((rule) => !have.has(rule)));
  if (offered.length === 0) return null;
  const add = async (preset: (typeof offered)[number]) => {
    setAdding(true);
    try {
      for (const rule of preset.rules.filter((r) => !have.has(r))) onRules((await ws.api.addPermissionRule(agent.id, rule)) as PermissionRule[]);
      toast(`${agent.displayName} runs ${preset.label} without asking`);
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    } finally {
      setAdding(false);
    }
  };
  return (
    <div className="sec-row ag-presets">
      <span className="sec-row__main">
        <span className="sec-row__title">Common tools</span>
      </span>
      <span className="ag-presets__list">
        {offered.map((preset) => (
          <Button key={preset.id} variant="secondary" size="sm" title={preset.description} disabled={adding} onClick={() => void add(preset)}>
            {preset.label}
          </Button>
        ))}
      </span>
    </div>
  );
}

function AlwaysAllowedRules({ agent, capabilities }: { agent: Member; capabilities: AgentCapabilities | null }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [rules, setRules] = useState<PermissionRule[] | null>(null);
  const [typed, setTyped] = useState("");
  const [adding, setAdding] = useState(false);
  const [open, setOpen] = useState(false);
  const reloadKey = JSON.stringify([agent.agent?.template, agent.agent?.commandGroups]);

  useEffect(() => {
    let live = true;
    ws.api.permissionRules(agent.id).then(
      (list: PermissionRule[]) => live && setRules(Array.isArray(list) ? list : []),
      () => live && setRules([]),
    );
    return () => {
      live = false;
    };
  }, [agent.id, reloadKey, ws.api]);

  if (!rules) return <p className="ag-hint">Loading…</p>;
  const folded = rules.filter((r) => r.source === "group" || r.source === "template");
  const own = rules.filter((r) => r.source !== "group" && r.source !== "template");

  const add = async () => {
    const rule = typed.trim();
    if (!rule || adding) return;
    setAdding(true);
    try {
      setRules((await ws.api.addPermissionRule(agent.id, rule)) as PermissionRule[]);
      setTyped("");
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    } finally {
      setAdding(false);
    }
  };
  const remove = async (rule: PermissionRule) => {
    try {
      setRules((await ws.api.removePermissionRule(agent.id, rule.id)) as PermissionRule[]);
      toast(`${agent.displayName} asks before ${rule.rule} again`);
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    }
  };

  return (
    <>
      {rules.length === 0 ? (
        <p className="ag-hint">
          Nothing yet. Turn on a command group above, add a rule here, or use <strong>Always allow</strong> when {agent.displayName} asks to do something, like{" "}
          <code className="ag-code">Bash(git log:*)</code>.
        </p>
      ) : null}
      {folded.length > 0 ? (
        <div className="sec-row">
          <span className="sec-row__main">
            <span className="sec-row__title">
              {folded.length} {folded.length === 1 ? "rule" : "rules"} from its command groups: {ruleSourceNames(folded, capabilities).join(", ")}
            </span>
            {open
              ? folded.map((r) => (
                  <span key={r.id} className="sec-row__detail">
                    <code className="ag-code">{r.rule}</code> {RULE_SOURCE_LABELS[r.source]}
                  </span>
                ))
              : null}
          </span>
          <Button variant="link" onClick={() => setOpen(!open)}>
            {open ? "Hide" : "Show"}
          </Button>
        </div>
      ) : null}
      {own.map((r) => (
        <div key={r.id} className="sec-row">
          <span className="sec-row__main">
            <span className="sec-row__title">
              <code className="ag-code">{r.rule}</code>
            </span>
            <span className="sec-row__detail">
              {RULE_SOURCE_LABELS[r.source] ?? r.source}
              {r.createdBy && ws.member(r.createdBy) ? ` · ${firstName(ws.member(r.createdBy)!.displayName)}` : ""}
              {r.createdAt ? ` · ${monthDay(r.createdAt)}` : ""}
            </span>
          </span>
          <Button variant="ghost" size="sm" icon="x" aria-label={`Remove ${r.rule}`} onClick={() => void remove(r)} />
        </div>
      ))}
      <form
        className="sec-row ag-addrule"
        onSubmit={(e) => {
          e.preventDefault();
          void add();
        }}
      >
        <TextInput mono aria-label="Add a rule" placeholder="Bash(npm run lint:*)" value={typed} onChange={(e) => setTyped(e.target.value)} />
        <Button type="submit" variant="secondary" disabled={!typed.trim() || adding}>
          Add
        </Button>
      </form>
      <CommonToolPresets agent={agent} rules={rules} onRules={setRules} />
    </>
  );
}

export function AbilitiesSection({ agent, form, canEdit }: { agent: Member; form: AgentForm; canEdit: boolean }) {
  const ws = useWorkspace();
  const caps = useAgentCapabilities();
  const { values, saved } = form;
  const a = agent.agent;
  const owner = ws.member(a?.ownerMemberId);
  const mine = a?.ownerMemberId === ws.me.id;
  const ownerFirst = firstName(owner?.displayName ?? "its owner");
  const computer = a?.gatewayId ? ws.state.gateways[a.gatewayId] : undefined;
  const fields = AGENT_FIELD_GROUPS.abilities;
  const sentence = (v: AgentFormValues) => (caps ? describeAbilities(caps, agent.displayName, v, v.permissionMode) : "Loading…");

  // A change of access, a command group or the web recomputes the template.
  const changeAbilities = (change: Partial<Pick<AgentFormValues, "accessLevel" | "commandGroups" | "web">>) => {
    const next = { ...values, ...change };
    form.patch({ ...change, template: matchTemplate(caps, next) });
  };

  if (!canEdit) {
    const template = caps?.templates.find((t) => t.id === saved.template);
    return (
      <div className="ag-page">
        <SectionHeader title="What it can do" sub={sentence(saved)} />
        <LockedNote>
          Only {mine ? "you" : ownerFirst} and the people they let manage {agent.displayName} can change this.
        </LockedNote>
        <SettingsRowGroup title="Access">
          <ValueRow label="Starts from" value={template?.label ?? "Custom"} />
          <ValueRow label="Files" value={accessLevelLabel(saved.accessLevel)} />
          <ValueRow label="The web" value={saved.web ? "On" : "Off"} />
          <ValueRow label="When it needs permission" value={saved.permissionMode === "ask" && saved.accessLevel !== "full" ? `Asks ${ownerFirst}` : "Denied"} />
        </SettingsRowGroup>
        {saved.accessLevel !== "full" ? (
          <SettingsRowGroup title="Commands it runs without asking">
            {(caps?.groups ?? [])
              .filter((g) => saved.commandGroups.includes(g.id))
              .map((g) => (
                <ValueRow key={g.id} label={g.label} value="" detail={g.description} />
              ))}
          </SettingsRowGroup>
        ) : null}
      </div>
    );
  }

  const codex = values.runtime === "codex";
  const shared = a?.shareMode && a.shareMode !== "private";
  return (
    <div className="ag-page">
      <SectionHeader title="What it can do" sub={sentence(values)} />
      {form.errors.general ? <Banner tone="danger">{form.errors.general}</Banner> : null}
      {shared && values.accessLevel !== "read_only" ? (
        <Banner tone="warning">
          People who can use {agent.displayName} get this too: its commands run as {mine ? "you" : ownerFirst}, on {computer?.name ?? "its computer"}.
        </Banner>
      ) : null}
      <RadioRows title="Starts from" name="ag-template" options={templateOptions(caps)} value={values.template} onChange={(id) => form.patch(applyTemplate(caps, values, id))} />
      <RadioRows title="Files" name="ag-access" options={accessLevelOptions(values.runtime)} value={values.accessLevel} onChange={(level) => changeAbilities({ accessLevel: level })} />
      {values.accessLevel !== "full" ? (
        <SettingsRowGroup
          title="Commands it may run without asking"
          sub={
            codex
              ? values.accessLevel === "read_only"
                ? "Codex runs commands in its sandbox. Read only can't change files or reach the network, so groups that do need Can edit files."
                : "Codex runs commands in its sandbox, in its folder. The network is on only when a group needs it."
              : "Each group is a set of Claude Code rules, like Bash(git log:*)."
          }
        >
          {(caps?.groups ?? []).map((g) => (
            <CheckRow
              key={g.id}
              label={g.label}
              detail={g.description}
              tags={codex ? [...(g.writes ? ["changes files"] : []), ...(g.network ? ["network"] : [])] : undefined}
              checked={values.commandGroups.includes(g.id)}
              onChange={(on) => changeAbilities({ commandGroups: on ? [...values.commandGroups, g.id] : values.commandGroups.filter((id) => id !== g.id) })}
            />
          ))}
        </SettingsRowGroup>
      ) : null}
      <SettingsRowGroup title="The web">
        <SwitchRow
          label="Search the web and read pages"
          detail={values.web ? "On: it can look things up." : "Off: no web search and no fetching pages."}
          checked={values.web}
          onChange={(on) => changeAbilities({ web: on })}
        />
      </SettingsRowGroup>
      <RadioRows
        title="When it needs permission"
        sub="For something its access doesn't allow on its own, like a command it hasn't run before."
        name="ag-permission"
        options={permissionModeOptions(values.runtime, values.accessLevel)}
        value={values.permissionMode}
        onChange={(mode) => form.set("permissionMode", mode)}
      />
      {saved.runtime !== "codex" || saved.permissionMode === "ask" ? (
        <SettingsRowGroup
          title="Always allowed"
          sub={
            saved.runtime === "codex"
              ? "What Codex asks for that matches one of these is allowed without asking you: typed in here, or saved from its requests."
              : "Beyond its access, without asking: from its command groups, typed in here, or saved from its requests."
          }
        >
          <AlwaysAllowedRules agent={agent} capabilities={caps} />
        </SettingsRowGroup>
      ) : null}
      {mine ? (
        <SettingsRowGroup title="Your coding sessions">
          <SwitchRow
            label="Let it check on my sessions"
            detail={`It can list the Claude Code and Codex sessions on ${computer?.name ?? "its computer"}, read what they're doing, and message them when you ask it to. Only for your own requests.`}
            checked={values.sessionAccess}
            onChange={(on) => form.set("sessionAccess", on)}
          />
        </SettingsRowGroup>
      ) : null}
      <SaveBar count={form.dirty(fields).length} saving={form.saving} onSave={() => void form.save(fields)} onCancel={() => form.reset(fields)} />
    </div>
  );
}
