import { useEffect, useRef, useState } from "react";
import type { Gateway } from "../api/types";
import { computerWord, inShell, localHostname, pickAgentFolder } from "../lib/shell";
import { Badge, Button, Field, Select, TextInput } from "../ui";
import { acpAgentName, acpAgentsOf, formatCommandLine, splitCommandLine, type AcpAdapter, type AcpCommand } from "./model";

/* The editor of the command that starts an ACP agent, and the agent folder field. */

const CUSTOM_ACP_CHOICE = "__custom";

function AcpAbout({ capabilities, computerName }: { capabilities: AcpAdapter["capabilities"] | undefined; computerName: string }) {
  if (!capabilities) return <p className="ag-hint">What it can do shows here after its first run on {computerName}.</p>;
  return (
    <div className="ag-acp-about">
      <span className="ag-acp-about__name">
        {capabilities.agentName ?? "ACP agent"}
        {capabilities.version ? ` ${capabilities.version}` : ""}
      </span>
      {capabilities.resume ? <Badge tone="ok">Continues its sessions</Badge> : <Badge tone="muted">Starts fresh each request</Badge>}
      {capabilities.images ? <Badge tone="muted">Takes images</Badge> : null}
      {capabilities.models?.length ? <Badge tone="muted">{`${capabilities.models.length} models`}</Badge> : null}
      {capabilities.asksPermission ? <Badge tone="ok">Asks before acting</Badge> : <Badge tone="warn">Hasn't asked permission yet</Badge>}
      {capabilities.asksPermission ? null : (
        <p className="ag-hint">Quorvane holds it to its access through the permission it asks for. One set to approve everything itself isn't held to it.</p>
      )}
    </div>
  );
}

export function AcpCommandField({
  computer,
  value,
  onChange,
  canCustom,
  owner,
}: {
  computer: Gateway | null | undefined;
  value: AcpCommand | null;
  onChange: (acp: AcpCommand) => void;
  canCustom: boolean;
  owner?: string;
}) {
  const adapters = acpAgentsOf(computer);
  const custom = value ? value.preset === null : adapters.length === 0;
  const [line, setLine] = useState(() => (value && value.preset === null ? formatCommandLine(value) : ""));
  const lineRef = useRef(line);
  lineRef.current = line;

  // A change from outside replaces the typed line only when it means another command.
  const valueKey = JSON.stringify(value);
  useEffect(() => {
    if (!value || value.preset !== null) return;
    if (formatCommandLine(splitCommandLine(lineRef.current)) !== formatCommandLine(value)) setLine(formatCommandLine(value));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- keyed by the value's content: a new object saying the same is no change
  }, [valueKey]);

  const where = computer?.name || `its ${computerWord}`;
  const options: { value: string; label: string; disabled?: boolean }[] = adapters.map((a) => ({ value: a.preset, label: a.name || acpAgentName(a) }));
  if (value?.preset && !adapters.some((a) => a.preset === value.preset)) {
    options.push({ value: value.preset, label: `${acpAgentName(value)} (not found on ${where})` });
  }
  options.push({
    value: CUSTOM_ACP_CHOICE,
    label: canCustom ? "Custom command…" : `Custom command (${owner ?? "its owner"} sets it)`,
    disabled: !canCustom && !custom,
  });

  const choose = (choice: string) => {
    if (choice === CUSTOM_ACP_CHOICE) {
      onChange({ preset: null, ...splitCommandLine(line) });
      return;
    }
    const adapter = adapters.find((a) => a.preset === choice);
    if (adapter) onChange({ preset: adapter.preset, command: adapter.command, args: [...(adapter.args ?? [])] });
  };
  const chosen = !custom && value?.preset ? adapters.find((a) => a.preset === value.preset) : undefined;

  return (
    <div className="ag-acp">
      <Field
        label="ACP agent"
        hint={
          adapters.length === 0
            ? `No known ACP agents found on ${where}. Install one there (Gemini CLI, Goose, OpenCode…)${canCustom ? ", or give the command that starts yours." : "."}`
            : undefined
        }
      >
        <Select aria-label="ACP agent" options={options} value={custom ? CUSTOM_ACP_CHOICE : (value?.preset ?? "")} onChange={(e) => choose(e.target.value)} />
      </Field>
      {custom && canCustom ? (
        <Field label="Command" hint="The program and its arguments, started in its folder without a shell. Everyone in the workspace can see it: keep keys in the agent's own config, not here.">
          <TextInput
            mono
            aria-label="ACP command"
            placeholder="my-agent --acp"
            spellCheck={false}
            autoCapitalize="off"
            autoCorrect="off"
            value={line}
            onChange={(e) => {
              setLine(e.target.value);
              onChange({ preset: null, ...splitCommandLine(e.target.value) });
            }}
          />
        </Field>
      ) : null}
      {custom && !canCustom ? (
        <Field label="Command" hint={`Only ${owner ?? "its owner"} can change it: it runs a program on their ${computerWord}.`}>
          <code className="ag-code">{formatCommandLine(value) || "(none)"}</code>
        </Field>
      ) : null}
      {chosen ? (
        <p className="ag-hint">
          <code className="ag-code">{formatCommandLine(chosen)}</code>
          {chosen.path ? ` · ${chosen.path}` : ""}
        </p>
      ) : null}
      {!custom && value?.preset ? <AcpAbout capabilities={chosen?.capabilities} computerName={where} /> : null}
      {custom ? <p className="ag-hint">What it can do shows in each run: whether it continues its sessions, and what it asks before doing.</p> : null}
    </div>
  );
}

/** Both trimmed, lower-cased and without a trailing ".local". */
function sameHostName(a: string | null | undefined, b: string | null | undefined): boolean {
  const norm = (name: string | null | undefined) => (name ?? "").trim().toLowerCase().replace(/\.local$/, "");
  return Boolean(norm(a)) && norm(a) === norm(b);
}

export function AgentFolderField({
  value,
  onChange,
  computer,
  placeholder,
  autoFocus,
  ariaLabel = "Folder",
}: {
  value: string;
  onChange: (text: string) => void;
  computer: Gateway | null | undefined;
  placeholder?: string;
  autoFocus?: boolean;
  ariaLabel?: string;
}) {
  const [here, setHere] = useState<string | null>(null);
  useEffect(() => {
    if (!inShell) return;
    let live = true;
    void localHostname().then((name) => live && setHere(name));
    return () => {
      live = false;
    };
  }, []);
  const onThisComputer = inShell && sameHostName(here, computer?.info?.hostname);
  return (
    <span className="ag-folder">
      <TextInput
        mono
        aria-label={ariaLabel}
        placeholder={placeholder}
        autoFocus={autoFocus}
        spellCheck={false}
        autoCapitalize="off"
        autoCorrect="off"
        value={value}
        onChange={(e) => onChange(e.target.value)}
      />
      {onThisComputer ? (
        <Button
          variant="secondary"
          icon="folder-open"
          onClick={() => {
            void pickAgentFolder(value).then((folder) => {
              if (folder) onChange(folder);
            });
          }}
        >
          Choose…
        </Button>
      ) : null}
    </span>
  );
}
