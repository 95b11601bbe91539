import { useState } from "react";
import type { Connection, McpTransport } from "../agents/connections";
import { SecretPairsField } from "../agents/McpServers";
import { openExternal } from "../lib/shell";
import { Banner, Button, Field, Icon, Select, TextArea, TextInput } from "../ui";
import { connectionIcon, type ConnectionDraft } from "./connectionDrafts";
import "./connections.css";

/* The form for a connection, new or being edited. Values typed into secret fields live only in the open form. */

export function ConnectionForm({
  draft,
  existing,
  onChange,
  onCancel,
  onSave,
}: {
  draft: ConnectionDraft;
  existing: Connection | null;
  onChange: (draft: ConnectionDraft) => void;
  onCancel: () => void;
  onSave: () => Promise<void>;
}) {
  const [busy, setBusy] = useState(false);
  const t = draft.template;
  const api = draft.kind === "api";
  const stdio = draft.transport === "stdio";
  const set = (fields: Partial<ConnectionDraft>) => onChange({ ...draft, ...fields });
  const what = t ? t.label : api ? "A web API" : "An MCP server";
  const templateFields = t ? [...t.env, ...t.headers] : [];
  const ready =
    draft.name.trim() !== "" &&
    (t
      ? templateFields.every((f) => f.optional || draft.saved.includes(f.key) || (draft.fields[f.key] ?? "").trim() !== "")
      : api || !stdio
        ? draft.url.trim() !== ""
        : draft.command.trim() !== "");
  return (
    <form
      className="qv-cn-form"
      onSubmit={(e) => {
        e.preventDefault();
        setBusy(true);
        void onSave().finally(() => setBusy(false));
      }}
    >
      <div className="qv-cn-form__head">
        <Icon name={t ? connectionIcon({ template: t.id, kind: t.kind, transport: t.transport, url: t.url }) : api ? "globe" : "server"} size={18} />
        <strong>{existing ? `Edit ${existing.name}` : `Connect ${what}`}</strong>
        {t?.docsUrl ? (
          <Button variant="link" onClick={() => void openExternal(t.docsUrl!)}>
            About it
          </Button>
        ) : null}
      </div>
      <Field label="Name" hint={api ? 'Agents call it by this name: call_api with connection "name".' : "Its tools show as mcp__name__…"}>
        <TextInput mono required value={draft.name} placeholder={api ? "billing" : "linear"} maxLength={48} onChange={(e) => set({ name: e.target.value.toLowerCase() })} />
      </Field>
      <Field label="What it's for" hint="Agents read this, to know when to use it.">
        <TextInput value={draft.description} maxLength={300} placeholder="Our issue tracker" onChange={(e) => set({ description: e.target.value })} />
      </Field>
      {t ? (
        <>
          <p className="qv-cn-muted">
            {t.transport === "stdio" ? "Runs" : "Connects to"} <code>{t.transport === "stdio" ? [t.command, ...t.args].join(" ") : t.url}</code>
          </p>
          {t.argsHint !== undefined ? (
            <Field label="Arguments" hint={t.argsHint}>
              <TextArea rows={2} className="qv-input--mono" value={draft.extraArgs} onChange={(e) => set({ extraArgs: e.target.value })} />
            </Field>
          ) : null}
          {templateFields.map((f) => (
            <Field key={f.key} label={`${f.label}${f.optional ? " (optional)" : ""}`} hint={f.hint}>
              <TextInput
                type="password"
                autoComplete="new-password"
                spellCheck={false}
                value={draft.fields[f.key] ?? ""}
                placeholder={draft.saved.includes(f.key) ? "Saved: type to replace" : f.placeholder}
                required={!f.optional && !draft.saved.includes(f.key)}
                onChange={(e) => set({ fields: { ...draft.fields, [f.key]: e.target.value } })}
              />
            </Field>
          ))}
          {t.installs || t.setup || t.transport === "stdio" ? (
            <Banner tone="warning">
              {[t.installs, t.setup].filter(Boolean).join(" ")}
              {t.transport === "stdio" ? " Nothing runs anywhere until you grant it, and on someone else's computer only once they allow it." : ""}
            </Banner>
          ) : null}
        </>
      ) : api ? (
        <>
          <Field label="Base URL" hint="Agents give a path under it; requests never go anywhere else.">
            <TextInput mono required value={draft.url} placeholder="https://api.example.com/v1" onChange={(e) => set({ url: e.target.value })} />
          </Field>
          <SecretPairsField label="Headers" noun="header" keyPlaceholder="Authorization" pairs={draft.headers} onChange={(headers) => set({ headers })} />
          <p className="qv-cn-muted">Its keys stay on the Quorvane server: agents call it with call_api, the server adds them, and blanks them out of answers.</p>
        </>
      ) : (
        <>
          <Field label="How it runs">
            <Select
              value={draft.transport}
              options={[
                { value: "stdio", label: "A command on the agent's computer" },
                { value: "http", label: "A URL (streamable HTTP)" },
                { value: "sse", label: "A URL (SSE, older servers)" },
              ]}
              onChange={(e) => set({ transport: e.target.value as McpTransport })}
            />
          </Field>
          {stdio ? (
            <>
              <Field label="Command">
                <TextInput mono required value={draft.command} placeholder="npx" onChange={(e) => set({ command: e.target.value })} />
              </Field>
              <Field label="Arguments" hint="One per line. Pin a version: @example/server@1.2.0">
                <TextArea rows={3} className="qv-input--mono" value={draft.args} placeholder={"-y\n@example/server@1.2.0"} onChange={(e) => set({ args: e.target.value })} />
              </Field>
              <SecretPairsField label="Environment variables" noun="variable" keyPlaceholder="API_KEY" pairs={draft.env} onChange={(env) => set({ env })} />
            </>
          ) : (
            <>
              <Field label="URL">
                <TextInput mono required value={draft.url} placeholder="https://mcp.example.com/mcp" onChange={(e) => set({ url: e.target.value })} />
              </Field>
              <SecretPairsField label="Headers" noun="header" keyPlaceholder="Authorization" pairs={draft.headers} onChange={(headers) => set({ headers })} />
            </>
          )}
          <p className="qv-cn-muted">
            Keys go in {stdio ? "variables" : "headers"}: encrypted, never shown again, and given only to the runs of agents it's granted to.{" "}
            {stdio ? "A command runs on each agent's own computer, once its owner allows it." : "The URL isn't kept secret."}
          </p>
        </>
      )}
      <div className="qv-cn-actions">
        <Button variant="secondary" onClick={onCancel}>
          Cancel
        </Button>
        <Button type="submit" disabled={busy || !ready}>
          {busy ? "Saving…" : existing ? "Save" : "Add connection"}
        </Button>
      </div>
    </form>
  );
}
