import type { Member } from "../api/types";
import { hasFeature } from "../api/features";
import type { SettingsTarget } from "../workspace/navigation";
import { firstName, formatLastSeen } from "../lib/format";
import { SectionHeader } from "../settings/blocks";
import { hasBody } from "../workspace/builtSections";
import { Banner, Button, Field, Select } from "../ui";
import { useWorkspace } from "../workspace/context";
import { AcpCommandField, AgentFolderField } from "./acpFields";
import { AGENT_FIELD_GROUPS, type AgentForm } from "./agentForm";
import { useAgentPatch, useOwnedComputers } from "./hooks";
import { LockedNote, RadioRows, SaveBar, SettingsRowGroup, SwitchRow, ValueRow } from "./kit";
import {
  defaultFolder,
  formatCommandLine,
  modelLabel,
  modelOptions,
  runtimeName,
  runtimeOptions,
  runtimeReport,
  runtimeReports,
  withAcp,
  withRuntime,
  type Runtime,
  type SessionMode,
} from "./model";
import type { RowOption } from "./kit";

function sessionModeOptions(runtime: string, name: string, visibleAllowed: boolean): RowOption<SessionMode>[] {
  if (runtime === "acp") {
    return [
      { id: "headless", label: "Headless", detail: "Each request runs on its own and closes. A follow-up in the thread continues its session when the agent can." },
      { id: "visible", label: "Visible", detail: "ACP agents run in the background: there's no session to open while they work.", disabled: true },
    ];
  }
  const headless: RowOption<SessionMode> = { id: "headless", label: "Headless", detail: `Each request runs on its own and closes. You can continue a finished run in ${name}.` };
  if (runtime === "codex") {
    return [
      headless,
      {
        id: "visible",
        label: `Visible in ${name}`,
        detail: visibleAllowed
          ? "A Codex session you can open while it works (codex agents, the Codex app, or Open in Codex), answer, and keep working in."
          : "Its computer's gateway can't run visible Codex sessions: update it (they need macOS or Linux).",
        disabled: !visibleAllowed,
      },
    ];
  }
  return [
    headless,
    {
      id: "visible",
      label: `Visible in ${name}`,
      detail: "A background Claude Code session you can watch with claude attach, answer, and keep working in. Its folder must be trusted in Claude Code: run claude there once.",
    },
  ];
}

export function RunsOnSection({
  agent,
  form,
  canEdit,
  onNavigate,
}: {
  agent: Member;
  form: AgentForm;
  canEdit: boolean;
  onNavigate: (target: SettingsTarget) => void;
}) {
  const ws = useWorkspace();
  const patch = useAgentPatch(agent);
  const ownerId = agent.agent?.ownerMemberId ?? null;
  const owner = ws.member(ownerId);
  const mine = ownerId === ws.me.id;
  const computers = useOwnedComputers(ownerId);
  const { values, saved } = form;
  const shownValues = canEdit ? values : saved;
  const computer = shownValues.gatewayId ? ws.state.gateways[shownValues.gatewayId] : undefined;
  const name = runtimeName(shownValues.runtime, shownValues.acp);
  const ownerFirst = firstName(owner?.displayName ?? "Its owner");
  const fields = AGENT_FIELD_GROUPS.runsOn;
  const computersLanded = hasBody("computers");

  const status = !computer
    ? "No computer: it can't run until it has one."
    : computer.online
      ? `${computer.name} is online.`
      : `${computer.name} is offline, seen ${formatLastSeen(computer.lastSeenAt ?? null)}. Its requests wait until it's back.`;
  const folderDefault = defaultFolder(computer, agent.handle);
  const workRoot = (computer?.info as { workRoot?: string } | undefined)?.workRoot;
  const visibleAllowed = runtimeReport(computer, shownValues.runtime)?.visible !== false;
  const header = (
    <SectionHeader
      title="Runs on"
      sub={`Every run uses ${mine ? "your" : `${ownerFirst}'s`} computer and ${mine ? "your" : "their"} ${name} login, whoever asks.`}
      action={
        mine && computersLanded ? (
          <Button variant="secondary" icon="monitor" onClick={() => onNavigate({ tab: "computers" })}>
            Computers
          </Button>
        ) : undefined
      }
    />
  );

  if (!canEdit) {
    return (
      <div className="ag-page">
        {header}
        <LockedNote>
          Only {ownerFirst} and the people they let manage {agent.displayName} can change where it runs.
        </LockedNote>
        <SettingsRowGroup title="Computer and model" sub={status}>
          <ValueRow label="Computer" value={computer?.name ?? "No computer"} />
          <ValueRow label="Runs with" value={saved.runtime === "acp" ? `${name} (ACP)` : name} />
          {saved.runtime === "acp" ? <ValueRow label="Command" value={<code className="ag-code">{formatCommandLine(saved.acp)}</code>} /> : null}
          <ValueRow label="Model" value={!saved.model && saved.runtime !== "claude-code" ? "Default" : modelLabel(saved.model)} />
          <ValueRow label="Folder" value={<code className="ag-code">{saved.workdir || folderDefault}</code>} />
          <ValueRow label="Each request" value={saved.sessionMode === "visible" ? `Visible in ${name}` : "Headless"} />
        </SettingsRowGroup>
      </div>
    );
  }

  const codexSignedOut = values.runtime === "codex" && runtimeReport(computer, "codex")?.signedIn === false;
  const modelUnsaved = values.model !== saved.model;
  const fallbackOn = agent.agent?.modelFallback === true;

  return (
    <div className="ag-page">
      {header}
      {form.errors.computer ? <Banner tone="danger">{form.errors.computer}</Banner> : null}
      {form.errors.general ? <Banner tone="danger">{form.errors.general}</Banner> : null}
      <SettingsRowGroup title="Computer and model" sub={status}>
        <div className="ag-fields">
          <Field
            label="Computer"
            hint={
              computers.length === 0 ? (
                mine ? (
                  <>
                    You have no computers yet.{" "}
                    {computersLanded ? (
                      <Button variant="link" onClick={() => onNavigate({ tab: "computers", addComputer: true })}>
                        Add one
                      </Button>
                    ) : null}
                  </>
                ) : (
                  `${owner?.displayName ?? "Its owner"} has no computers yet. `
                )
              ) : undefined
            }
          >
            <Select
              aria-label="Computer"
              value={values.gatewayId ?? ""}
              options={[
                { value: "", label: computers.length === 0 ? "No computer yet" : "Choose a computer…" },
                ...computers.map((c) => ({ value: c.id, label: `${c.name}${c.alwaysOn ? " · always on" : ""}${c.online ? "" : " (offline)"}` })),
              ]}
              onChange={(e) => form.set("gatewayId", e.target.value || null)}
            />
          </Field>
          <Field
            label="Runs with"
            hint={
              computer && !runtimeReports(computer)
                ? "Its gateway is older and doesn't say what it has. Update it to see."
                : codexSignedOut
                  ? `Run codex login on ${computer?.name ?? "that computer"} first.`
                  : undefined
            }
          >
            <Select
              aria-label="Runs with"
              value={values.runtime}
              options={runtimeOptions(computer, saved.runtime, hasFeature(ws.state.workspace, "acp")).map((o) => ({ value: o.id, label: o.label, disabled: o.disabled && o.id !== values.runtime }))}
              onChange={(e) => form.patch(withRuntime(values, e.target.value as Runtime, computer))}
            />
          </Field>
          {values.runtime === "acp" ? (
            <AcpCommandField computer={computer} value={values.acp} canCustom={mine} owner={owner?.displayName} onChange={(acp) => form.patch(withAcp(values, acp))} />
          ) : null}
          <Field label="Model">
            <Select
              aria-label="Model"
              value={values.model}
              options={modelOptions(values.runtime, computer, values.model, values.acp).map((o) => ({ value: o.id, label: o.label }))}
              onChange={(e) => form.set("model", e.target.value)}
            />
          </Field>
          <Field label="Folder" hint={workRoot ? `On this server computer, folders are inside ${workRoot}. Empty: its own folder there.` : "Empty: its own folder in ~/.quorvane/agents."}>
            <AgentFolderField value={values.workdir} onChange={(text) => form.set("workdir", text)} computer={computer} placeholder={folderDefault} />
          </Field>
        </div>
        {values.model && hasFeature(ws.state.workspace, "execution-profiles") ? (
          <SwitchRow
            label="If its model isn't available, use the default"
            detail={
              fallbackOn
                ? "It runs with the CLI's default model, and its usage says so."
                : "A request fails and says which models the computer has, rather than running with another."
            }
            checked={fallbackOn}
            disabled={modelUnsaved || patch.busy}
            onChange={(on) => void patch.save({ modelFallback: on }, "Saved")}
          />
        ) : null}
      </SettingsRowGroup>
      <RadioRows
        title="Each request"
        name="ag-session"
        options={sessionModeOptions(values.runtime, name, visibleAllowed).map((o) => (values.runtime !== "acp" && o.id === saved.sessionMode && o.id === values.sessionMode ? { ...o, disabled: false } : o))}
        value={values.sessionMode}
        onChange={(mode) => form.set("sessionMode", mode)}
      />
      <SaveBar
        count={form.dirty(fields).length}
        saving={form.saving}
        onSave={() => void form.save(fields)}
        onCancel={() => form.reset(form.dirty(fields).includes("runtime") ? [...fields, "permissionMode"] : fields)}
      />
    </div>
  );
}
