import { useState, type ReactNode } from "react";
import type { Member } from "../api/types";
import { Button, ConfirmButton, Field, Icon, IconButton, Select, TextArea, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { EMPTY_SERVER, formToServer, MCP_TRANSPORTS, serverTarget, serverToForm, type McpServer, type McpServerForm as Form, type McpTransport, type SecretPair } from "./connections";
import { failureText } from "./hooks";
import { SettingsRowGroup } from "./kit";
import { useAgentToolsApi } from "./tools";
import "./agents.css";

/* An agent's own MCP servers, added by its owner: they run on its computer with the owner's keys. */

/** Keys with masked values; a saved key is locked and its value only replaced by typing a new one. */
export function SecretPairsField({
  label,
  noun,
  pairs,
  keyPlaceholder,
  onChange,
}: {
  label: ReactNode;
  noun: string;
  pairs: readonly SecretPair[];
  keyPlaceholder?: string;
  onChange: (pairs: SecretPair[]) => void;
}) {
  const set = (n: number, change: Partial<SecretPair>) => onChange(pairs.map((p, i) => (i === n ? { ...p, ...change } : p)));
  const Noun = noun.charAt(0).toUpperCase() + noun.slice(1);
  return (
    <fieldset className="ag-pairs">
      <legend className="qv-field__label">{label}</legend>
      {pairs.map((pair, n) => (
        <div key={n} className="ag-inline-form">
          <TextInput
            mono
            aria-label={`${Noun} name`}
            value={pair.key}
            placeholder={keyPlaceholder}
            readOnly={pair.saved}
            autoComplete="off"
            spellCheck={false}
            onChange={(e) => set(n, { key: e.target.value })}
          />
          <TextInput
            type="password"
            aria-label={`${pair.key || Noun} value`}
            value={pair.value}
            placeholder={pair.saved ? "Saved: type to replace" : "Value"}
            autoComplete="new-password"
            spellCheck={false}
            onChange={(e) => set(n, { value: e.target.value })}
          />
          <IconButton icon="x" label={`Remove ${pair.key || noun}`} size="sm" onClick={() => onChange(pairs.filter((_, i) => i !== n))} />
        </div>
      ))}
      <Button variant="link" onClick={() => onChange([...pairs, { key: "", value: "", saved: false }])}>
        Add a {noun}
      </Button>
    </fieldset>
  );
}

function McpServerForm({
  initial,
  adding,
  onCancel,
  onSave,
}: {
  initial: Form;
  adding: boolean;
  onCancel: () => void;
  onSave: (form: Form) => Promise<boolean>;
}) {
  const [form, setForm] = useState<Form>(initial);
  const [busy, setBusy] = useState(false);
  const change = (fields: Partial<Form>) => setForm((f) => ({ ...f, ...fields }));
  const command = form.transport === "stdio";
  const ready = form.name.trim() !== "" && (command ? form.command.trim() !== "" : form.url.trim() !== "");
  return (
    <div className="ag-eval-editor">
      <Field label="Name" hint="Lowercase letters, numbers, dashes and underscores. Its tools show as mcp__name__…">
        <TextInput mono value={form.name} placeholder="linear" maxLength={48} required onChange={(e) => change({ name: e.target.value.toLowerCase() })} />
      </Field>
      <Field label="How it runs">
        <Select value={form.transport} options={MCP_TRANSPORTS.map((t) => ({ value: t.id, label: t.label }))} onChange={(e) => change({ transport: e.target.value as McpTransport })} />
      </Field>
      {command ? (
        <>
          <Field label="Command">
            <TextInput mono value={form.command} placeholder="npx" required onChange={(e) => change({ command: e.target.value })} />
          </Field>
          <Field label="Arguments" hint="One per line.">
            <TextArea rows={3} className="qv-input--mono" value={form.args} onChange={(e) => change({ args: e.target.value })} />
          </Field>
          <SecretPairsField label="Environment variables" noun="variable" keyPlaceholder="API_KEY" pairs={form.env} onChange={(env) => change({ env })} />
        </>
      ) : (
        <>
          <Field label="URL">
            <TextInput mono value={form.url} placeholder="https://mcp.example.com/mcp" required onChange={(e) => change({ url: e.target.value })} />
          </Field>
          <SecretPairsField label="Headers" noun="header" keyPlaceholder="Authorization" pairs={form.headers} onChange={(headers) => change({ headers })} />
        </>
      )}
      <p className="ag-hint">
        <Icon name="key-round" size={12} /> Keys and tokens go in {command ? "variables" : "headers"}: they're encrypted, never shown again, and only its computer gets
        them. {command ? "Arguments" : "The URL"} isn't kept secret.
      </p>
      <div className="ag-actions">
        <Button variant="secondary" onClick={onCancel}>
          Cancel
        </Button>
        <Button
          disabled={busy || !ready}
          onClick={() => {
            setBusy(true);
            void onSave(form).finally(() => setBusy(false));
          }}
        >
          {busy ? "Saving…" : adding ? "Add server" : "Save server"}
        </Button>
      </div>
    </div>
  );
}

export function AgentMcpServers({ agent, servers, onChanged }: { agent: Member; servers: McpServer[]; onChanged: (servers: McpServer[]) => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useAgentToolsApi();
  const [open, setOpen] = useState<McpServer | "new" | null>(null);
  const a = agent.agent!;
  const computer = ws.agentGateway(agent.id);
  const shared = a.shareMode === "everyone" || a.shareMode === "people";

  const save = async (form: Form): Promise<boolean> => {
    try {
      const body = formToServer(form);
      if (open === "new") {
        const made = (await api.addServer(agent.id, body)) as McpServer;
        onChanged([...servers, made]);
        toast(`${agent.displayName} has ${made.name} from its next run`);
      } else if (open) {
        const saved = (await api.updateServer(agent.id, open.id, body)) as McpServer;
        onChanged(servers.map((s) => (s.id === saved.id ? saved : s)));
        toast(`${saved.name} is saved`);
      }
      setOpen(null);
      return true;
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
      return false;
    }
  };

  const toggle = async (server: McpServer, enabled: boolean) => {
    try {
      // Saved secrets go as null, so they stay.
      const saved = (await api.updateServer(agent.id, server.id, formToServer({ ...serverToForm(server), enabled }))) as McpServer;
      onChanged(servers.map((s) => (s.id === saved.id ? saved : s)));
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    }
  };

  const remove = async (server: McpServer) => {
    try {
      await api.removeServer(agent.id, server.id);
      onChanged(servers.filter((s) => s.id !== server.id));
      toast(`${server.name} is removed`);
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    }
  };

  return (
    <SettingsRowGroup
      title="Its own MCP servers"
      sub={`More tools from MCP servers you add for it. They run on ${computer?.name ?? "its computer"}, and their tools don't ask first.${a.runtime === "codex" ? " Codex can't use SSE servers." : ""}`}
      action={
        open === null ? (
          <Button variant="secondary" size="sm" onClick={() => setOpen("new")}>
            Add a server
          </Button>
        ) : undefined
      }
    >
      {shared && servers.length > 0 ? <p className="ag-hint">People who can use {agent.displayName} can have it use these, with your keys.</p> : null}
      {open === "new" ? <McpServerForm initial={EMPTY_SERVER} adding onCancel={() => setOpen(null)} onSave={save} /> : null}
      {servers.map((server) =>
        open !== "new" && open?.id === server.id ? (
          <McpServerForm key={server.id} initial={serverToForm(server)} adding={false} onCancel={() => setOpen(null)} onSave={save} />
        ) : (
          <div key={server.id} className="sec-row">
            <span className="sec-row__main">
              <span className="sec-row__title">
                {server.name} <span className="st-chip">{server.transport === "stdio" ? "command" : server.transport.toUpperCase()}</span>
                {server.enabled ? null : <span className="st-chip">off</span>}
              </span>
              <code className="sec-row__detail">{serverTarget(server)}</code>
              {[...server.env, ...server.headers].length > 0 ? (
                <span className="sec-row__detail">
                  <Icon name="key-round" size={12} /> {[...server.env, ...server.headers].map((p) => p.key).join(", ")}: saved, never shown
                </span>
              ) : null}
            </span>
            <label className="ag-inline-switch">
              <input className="ag-sr" type="checkbox" role="switch" aria-label={`Use ${server.name}`} checked={server.enabled} onChange={(e) => void toggle(server, e.target.checked)} />
              <span className={`ag-toggle${server.enabled ? " ag-toggle--on" : ""}`} aria-hidden="true" />
            </label>
            <IconButton icon="pencil" label={`Edit ${server.name}`} size="sm" onClick={() => setOpen(server)} />
            <ConfirmButton confirmLabel="Remove" onConfirm={() => void remove(server)}>
              Remove
            </ConfirmButton>
          </div>
        ),
      )}
      {servers.length === 0 && open === null ? (
        <p className="ag-hint">None yet. Add one to give it tools Quorvane doesn't have, like a database, your issue tracker or a design tool.</p>
      ) : null}
    </SettingsRowGroup>
  );
}
