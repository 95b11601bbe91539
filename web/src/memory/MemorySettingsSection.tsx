import { useEffect, useMemo, useState } from "react";
import "./memory.css";
import { errorText } from "../api/errors";
import { apiRequest } from "../api/request";
import { SectionHeader, SettingsGroup, SettingsRow } from "../settings/blocks";
import { Button, Choices, ConfirmButton, Spinner, useToast } from "../ui";
import { SecretField, ServicesLoadState, OWNERS_ONLY, type WorkspaceServices, type WorkspaceSettings } from "../workspace-admin/services";
import { useWorkspace } from "../workspace/context";

/* The workspace's "Memory" settings: who writes summaries of threads and chats, and with which key. */

export interface MemorySettings {
  summaries: "agents" | "model" | "off";
  provider: "openai" | "anthropic" | null;
  model: string;
  baseUrl: string;
  keySet: boolean;
}

export const DEFAULT_MEMORY_SETTINGS: MemorySettings = { summaries: "agents", provider: null, model: "", baseUrl: "", keySet: false };

const SUMMARY_PROVIDERS = [
  { id: "openai", label: "OpenAI", model: "gpt-4o-mini", note: "Or any OpenAI-compatible server, with its address below." },
  { id: "anthropic", label: "Anthropic", model: "claude-haiku-5-5", note: "Claude, through the Anthropic API." },
] as const;

const SUMMARY_WRITERS = [
  {
    id: "agents",
    label: "An agent that was in it",
    detail: "On its owner's computer, as a background run nobody sees. It uses that owner's plan, and waits for their computer to be on.",
  },
  {
    id: "model",
    label: "The workspace's model",
    detail: "This server summarises with a key you add, whether anyone's computer is on or not.",
    warning: "The threads and chats agents were in are sent to this provider.",
    risky: true,
  },
  { id: "off", label: "Nobody", detail: "Agents still remember where they've been and can read the conversations, without summaries." },
] as const;

export interface SummaryStatus {
  summarised: number;
  waiting: number;
  failed: number;
  error?: string;
}

const providerLabel = (id: string | null | undefined) => SUMMARY_PROVIDERS.find((p) => p.id === id)?.label ?? null;

export function memorySettingsOf(settings: WorkspaceSettings | null | undefined): MemorySettings {
  const memory = settings?.memory as Partial<MemorySettings> | undefined;
  return { ...DEFAULT_MEMORY_SETTINGS, ...(memory ?? {}) };
}

export function memorySummaryLine(services: Pick<WorkspaceServices, "settings">): string {
  const m = memorySettingsOf(services.settings);
  if (m.summaries === "model" && providerLabel(m.provider)) return `Summaries by ${providerLabel(m.provider)}`;
  if (m.summaries === "off") return "No summaries. Agents still know where they've been.";
  return "Agents remember where they've been, and summarise it on their computers.";
}

function summaryWriterLabel(m: MemorySettings): string {
  if (m.summaries === "model" && providerLabel(m.provider)) return `The workspace's model: ${providerLabel(m.provider)}`;
  if (m.summaries === "off") return "Nobody";
  return "An agent that was in it, on its owner's computer";
}

function useMemorySettingsApi() {
  const ws = useWorkspace();
  const { server, token } = ws.account;
  const workspaceId = ws.state.workspace.id;
  return useMemo(() => {
    const call = <T,>(method: "GET" | "POST" | "PUT" | "DELETE", path: string, body?: unknown) =>
      apiRequest<T>(server, token, workspaceId, method, `/api/workspace/settings/memory${path}`, body);
    return {
      save: (body: Record<string, unknown>) => call<WorkspaceSettings>("PUT", "", body),
      remove: () => call<WorkspaceSettings>("DELETE", ""),
      test: () => call<unknown>("POST", "/test", {}),
      status: () => call<SummaryStatus>("GET", "/status"),
    };
  }, [server, token, workspaceId]);
}

export interface MemoryForm {
  summaries: string;
  provider: "openai" | "anthropic";
  apiKey: string;
  model: string;
  baseUrl: string;
}

/** A key is stored for this provider, so the field may stay empty. */
const keyStoredFor = (stored: MemorySettings, provider: string) => stored.keySet && stored.provider === provider;

export function canSaveMemoryForm(form: MemoryForm, stored: MemorySettings, canStoreSecrets: boolean): boolean {
  if (form.summaries !== "model") return true;
  if (!canStoreSecrets) return false;
  return keyStoredFor(stored, form.provider) || form.apiKey.trim().length >= 8;
}

export function memorySaveBody(form: MemoryForm): Record<string, unknown> {
  if (form.summaries !== "model") return { summaries: form.summaries };
  const body: Record<string, unknown> = { summaries: "model", provider: form.provider, model: form.model.trim(), baseUrl: form.baseUrl.trim() };
  if (form.apiKey.trim()) body.apiKey = form.apiKey.trim();
  return body;
}

function MemorySettingsForm({ settings, onSaved, onCancel }: { settings: WorkspaceSettings; onSaved: (s: WorkspaceSettings) => void; onCancel: () => void }) {
  const api = useMemorySettingsApi();
  const toast = useToast();
  const stored = memorySettingsOf(settings);
  const canStore = settings.canStoreSecrets;
  const [form, setForm] = useState<MemoryForm>({
    summaries: stored.summaries,
    provider: stored.provider ?? "anthropic",
    apiKey: "",
    model: stored.model,
    baseUrl: stored.baseUrl,
  });
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const provider = SUMMARY_PROVIDERS.find((p) => p.id === form.provider)!;
  const set = (change: Partial<MemoryForm>) => setForm((f) => ({ ...f, ...change }));

  const save = async () => {
    if (!canSaveMemoryForm(form, stored, canStore) || saving) return;
    setSaving(true);
    try {
      const answer = await api.save(memorySaveBody(form));
      onSaved(answer);
      toast(form.summaries === "model" ? `${provider.label} accepted the key. Summaries are written with it from now on.` : "Saved.");
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSaving(false);
    }
  };

  return (
    <form
      className="wa-form"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <Choices
        legend="Who writes the summaries"
        name="memory-summaries"
        value={form.summaries}
        onChange={(id) => set({ summaries: id })}
        options={SUMMARY_WRITERS.map((w) => ({ ...w }))}
      />
      {form.summaries === "model" ? (
        <div className="wa-form__cols">
          <label className="qv-field">
            <span className="qv-field__label">Provider</span>
            <select className="qv-input" value={form.provider} disabled={!canStore} onChange={(e) => set({ provider: e.target.value as MemoryForm["provider"], apiKey: "" })}>
              {SUMMARY_PROVIDERS.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.label}
                </option>
              ))}
            </select>
            <span className="qv-field__hint">{provider.note}</span>
          </label>
          <SecretField label="API key" saved={keyStoredFor(stored, form.provider)} value={form.apiKey} onChange={(apiKey) => set({ apiKey })} disabled={!canStore} />
          <label className="qv-field">
            <span className="qv-field__label">Model</span>
            <input className="qv-input qv-input--mono" placeholder={provider.model} value={form.model} disabled={!canStore} onChange={(e) => set({ model: e.target.value })} />
            <span className="qv-field__hint">Empty: {provider.model}. A small, fast model is plenty.</span>
          </label>
          <label className="qv-field">
            <span className="qv-field__label">API address</span>
            <input className="qv-input qv-input--mono" placeholder="https://…" value={form.baseUrl} disabled={!canStore} onChange={(e) => set({ baseUrl: e.target.value })} />
            <span className="qv-field__hint">Optional. Empty: {provider.label}'s own (http only on localhost).</span>
          </label>
        </div>
      ) : null}
      {error ? (
        <p className="wa-note wa-note--danger" role="alert">
          {error}
        </p>
      ) : null}
      <div className="wa-actions">
        <Button type="submit" disabled={!canSaveMemoryForm(form, stored, canStore) || saving}>
          {saving ? (form.summaries === "model" ? "Checking the key…" : "Saving…") : "Save"}
        </Button>
        <Button variant="ghost" onClick={onCancel}>
          Cancel
        </Button>
      </div>
    </form>
  );
}

export function MemorySettingsSection({ services }: { services: WorkspaceServices }) {
  const api = useMemorySettingsApi();
  const toast = useToast();
  const [editing, setEditing] = useState(false);
  const [status, setStatus] = useState<SummaryStatus | null>(null);
  const [checking, setChecking] = useState(false);
  const settings = services.settings;
  const m = memorySettingsOf(settings);

  useEffect(() => {
    if (!services.isOwner) return;
    let live = true;
    api.status().then(
      (s) => live && setStatus(s),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [api, services.isOwner, settings]);

  const check = () => {
    setChecking(true);
    api.test().then(
      () => {
        setChecking(false);
        toast(`${providerLabel(m.provider) ?? "The provider"} accepted the key.`);
      },
      (failure) => {
        setChecking(false);
        toast(errorText(failure), { tone: "danger" });
      },
    );
  };
  const removeKey = () =>
    api.remove().then(
      (answer) => {
        services.saved(answer);
        toast("The key is removed. Agents write summaries on their computers again.");
      },
      (failure) => toast(errorText(failure), { tone: "danger" }),
    );

  return (
    <div className="wa">
      <SectionHeader title="Memory" sub="Agents remember the threads, chats and huddles they were in, and can answer about them later wherever the person asking could read them." />
      <ServicesLoadState services={services} />
      {editing && services.isOwner && settings ? (
        <MemorySettingsForm
          settings={settings}
          onSaved={(next) => {
            services.saved(next);
            setEditing(false);
          }}
          onCancel={() => setEditing(false)}
        />
      ) : (
        <>
          <SettingsGroup title="Always on">
            <SettingsRow icon="brain" title="Where they've been" detail="Every run is told the huddles, threads and chats its agent was in over the last 30 days, limited to what the person asking can read." />
            <SettingsRow icon="headphones" title="Huddle minutes" detail="An agent taken out of a huddle writes its minutes in the huddle's thread, on its owner's computer." />
          </SettingsGroup>
          <SettingsGroup title="Summaries">
            {!settings ? (
              <SettingsRow title="Summaries of threads and chats" detail="Owners choose who writes them: an agent that was in it, the workspace's model, or nobody." />
            ) : (
              <dl className="qv-memory-settings__list">
                <dt>Written by</dt>
                <dd>{summaryWriterLabel(m)}</dd>
                {m.summaries === "model" && m.provider ? (
                  <>
                    <dt>Model</dt>
                    <dd>
                      <code>{m.model || SUMMARY_PROVIDERS.find((p) => p.id === m.provider)?.model}</code>
                    </dd>
                    {m.baseUrl ? (
                      <>
                        <dt>Address</dt>
                        <dd>
                          <code>{m.baseUrl}</code>
                        </dd>
                      </>
                    ) : null}
                  </>
                ) : null}
                <dt>Of</dt>
                <dd>Threads and chats an agent took part in, with four messages or more, once they've been quiet for half an hour</dd>
                {status ? (
                  <>
                    <dt>So far</dt>
                    <dd>{summaryStatusLine(status)}</dd>
                    {status.error ? (
                      <>
                        <dt>Last problem</dt>
                        <dd>{status.error}</dd>
                      </>
                    ) : null}
                  </>
                ) : null}
              </dl>
            )}
          </SettingsGroup>
          {services.isOwner && settings ? (
            <div className="wa-actions">
              {m.summaries === "model" && m.keySet ? (
                <Button variant="secondary" disabled={checking} onClick={check}>
                  {checking ? (
                    <>
                      <Spinner /> Checking…
                    </>
                  ) : (
                    "Check the key"
                  )}
                </Button>
              ) : null}
              <Button variant="secondary" onClick={() => setEditing(true)}>
                Change
              </Button>
              {m.keySet ? (
                <ConfirmButton variant="secondary" confirmLabel="Forget the key and go back to agents' computers" onConfirm={() => void removeKey()}>
                  Remove the key
                </ConfirmButton>
              ) : null}
            </div>
          ) : null}
          {!services.isOwner ? <p className="wa-owners">{OWNERS_ONLY}</p> : null}
        </>
      )}
    </div>
  );
}

export function summaryStatusLine(s: SummaryStatus): string {
  return `${s.summarised} summarised${s.waiting ? `, ${s.waiting} being written` : ""}${s.failed ? `, ${s.failed} failed` : ""}`;
}
