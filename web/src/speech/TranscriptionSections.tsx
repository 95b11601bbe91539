/* The device's transcription engine and models, and the workspace's speech-to-text provider. */
import { useEffect, useMemo, useState, type FormEvent } from "react";
import { errorText } from "../api/errors";
import { isMac } from "../lib/shell";
import { FlowFigure, SectionHeader, SettingsGroup, SettingsRow } from "../settings/blocks";
import type { SectionProps } from "../settings/sectionProps";
import { Badge, Button, Choices, ConfirmButton, Field, Select, Spinner, TextInput, useToast } from "../ui";
import { OnOffBadge, OwnersOnlyNote, SecretField, ServiceErrorNote, ServicesLoadState, type WorkspaceSettings } from "../workspace-admin/services";
import { useWorkspace } from "../workspace/context";
import { transcriptionSettingsApi, type TranscriptionSettingsApi } from "./api";
import { engineChoiceLabel, pickSpeechEngine, type SpeechStatus } from "./engine";
import { cancelSpeechDownload, deleteSpeechModel, downloadSpeechModel, fetchSpeechStatus, type DownloadProgress } from "./host";
import { PROVIDER_LABELS, TRANSCRIPTION_PROVIDERS, type TranscriptionSetting } from "./labels";
import { formatMegabytes, readTranscriptionPrefs, SPEECH_MODELS, writeTranscriptionPrefs, type SpeechEngine, type TranscriptionPrefs } from "./prefs";
import "./speech.css";
import "../workspace-admin/workspace-admin.css";

/** The host's speech commands, replaceable for tests. */
export interface SpeechHost {
  status: () => Promise<SpeechStatus | null>;
  download: (model: string, onProgress: (progress: DownloadProgress) => void) => Promise<SpeechStatus>;
  cancel: () => Promise<unknown>;
  remove: (model: string) => Promise<SpeechStatus>;
}

const HOST: SpeechHost = { status: fetchSpeechStatus, download: downloadSpeechModel, cancel: cancelSpeechDownload, remove: deleteSpeechModel };

const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

/** The account section "Transcription" (this device only). */
export function TranscriptionSettings({ host = HOST, mode: givenMode }: { host?: SpeechHost; mode?: string }) {
  const ws = useWorkspace();
  const toast = useToast();
  const mode = givenMode ?? (ws.capabilities.transcription || "off");
  const [status, setStatus] = useState<SpeechStatus | null | undefined>(undefined);
  const [prefs, setPrefs] = useState<TranscriptionPrefs>(readTranscriptionPrefs);
  const [download, setDownload] = useState<{ model: string; progress: DownloadProgress | null } | null>(null);

  useEffect(() => {
    let live = true;
    host.status().then((answer) => live && setStatus(answer), () => live && setStatus(null));
    return () => {
      live = false;
    };
  }, [host]);

  const store = (change: Partial<TranscriptionPrefs>) => {
    const next = { ...readTranscriptionPrefs(), ...change };
    writeTranscriptionPrefs(next);
    setPrefs(next);
  };

  if (status === undefined) {
    return (
      <SettingsGroup title="Transcription">
        <div className="qv-speech__loading">
          <Spinner size={12} /> Loading…
        </div>
      </SettingsGroup>
    );
  }
  if (status === null) return null;

  const now = engineChoiceLabel(pickSpeechEngine({ ...prefs, engine: "auto" }, status, mode));
  const options: { value: SpeechEngine; label: string; detail: string; disabled?: boolean }[] = [
    {
      value: "auto",
      label: "Automatic",
      detail: `The workspace's speech-to-text when it's set for every clip, else Whisper if a model is here, else ${isMac ? "Apple speech, else " : ""}the workspace's speech-to-text. Now: ${now}.`,
    },
  ];
  if (status.apple) options.push({ value: "apple", label: "Apple speech", detail: "Apple's own engine, on this Mac. Nothing leaves it." });
  options.push({
    value: "whisper",
    label: "Whisper on this computer",
    detail: status.whisper ? "OpenAI's Whisper model, run here with whisper.cpp. Nothing leaves this computer." : "Not in this build of Quorvane.",
    disabled: !status.whisper,
  });
  if (mode !== "off") {
    options.push({ value: "cloud", label: "The workspace's speech-to-text", detail: "The cloud provider your workspace owner added. Your clips' audio goes to it." });
  }
  const shown = options.find((o) => o.value === prefs.engine && !o.disabled) ?? options[0]!;

  const startDownload = (model: string) => {
    setDownload({ model, progress: null });
    host
      .download(model, (progress) => setDownload({ model, progress }))
      .then(
        (answer) => {
          setStatus(answer);
          store({ model: model as TranscriptionPrefs["model"] });
          toast(`The ${model} model is ready. Clips you record are transcribed on this computer.`);
        },
        (failure: unknown) => {
          const text = messageOf(failure);
          if (text !== "cancelled") toast(`The download failed: ${text}`, { tone: "danger" });
        },
      )
      .finally(() => setDownload(null));
  };

  const remove = (model: string) => {
    host.remove(model).then(setStatus, (failure: unknown) => toast(messageOf(failure), { tone: "danger" }));
  };

  return (
    <>
      <SettingsGroup title="Transcription">
        <SettingsRow
          title="Engine"
          detail={shown.detail}
          trailing={
            <Select
              aria-label="Transcription engine"
              value={shown.value}
              options={options.map((o) => ({ value: o.value, label: o.label, disabled: o.disabled }))}
              onChange={(event) => store({ engine: event.target.value as SpeechEngine })}
            />
          }
        />
        {status.whisper
          ? SPEECH_MODELS.map((model) => {
              const here = status.models.some((m) => m.id === model.id && m.downloaded);
              const mine = download?.model === model.id;
              const progress = mine ? download!.progress : null;
              const detail = mine ? (
                <span className="qv-speech__progress">
                  {progress?.phase === "checking"
                    ? "Checking the download…"
                    : `Downloading… ${progress ? `${formatMegabytes(progress.done)} of ${formatMegabytes(progress.total)}` : ""}`}
                  <progress max={progress ? progress.total : 1} value={progress ? progress.done : 0} />
                </span>
              ) : (
                model.note
              );
              return (
                <SettingsRow
                  key={model.id}
                  title={
                    <>
                      {`Whisper ${model.label.toLowerCase()} · ${formatMegabytes(model.bytes)}`}{" "}
                      {here ? prefs.model === model.id ? <Badge tone="ok">In use</Badge> : <Badge tone="outline">Downloaded</Badge> : null}
                    </>
                  }
                  detail={detail}
                  trailing={
                    mine ? (
                      <Button variant="ghost" size="sm" onClick={() => void host.cancel().catch(() => {})}>
                        Cancel
                      </Button>
                    ) : here ? (
                      <span className="qv-speech__actions">
                        {prefs.model !== model.id ? (
                          <Button variant="secondary" size="sm" onClick={() => store({ model: model.id })}>
                            Use
                          </Button>
                        ) : null}
                        <ConfirmButton icon="trash-2" confirmLabel="Remove it" onConfirm={() => remove(model.id)}>
                          Remove
                        </ConfirmButton>
                      </span>
                    ) : (
                      <Button variant="secondary" size="sm" icon="download" disabled={download !== null} onClick={() => startDownload(model.id)}>
                        Download
                      </Button>
                    )
                  }
                />
              );
            })
          : null}
      </SettingsGroup>
      <p className="qv-speech__note">
        Clips you record get a transcript right away, which you can fix before sending.
        {status.whisper ? " Whisper models come from Hugging Face and are checked before they're used. Agents on this computer use them too." : ""}
      </p>
    </>
  );
}

const providerOf = (id: string) => TRANSCRIPTION_PROVIDERS.find((p) => p.id === id) ?? TRANSCRIPTION_PROVIDERS[0]!;

interface FormState {
  provider: string;
  apiKey: string;
  model: string;
  language: string;
  mode: "fallback" | "always";
  baseUrl: string;
}

const formFrom = (saved: TranscriptionSetting | null): FormState => ({
  provider: saved?.provider ?? "openai",
  apiKey: "",
  model: saved?.model ?? "",
  language: saved?.language ?? "",
  mode: saved?.mode === "always" ? "always" : "fallback",
  baseUrl: saved?.baseUrl ?? "",
});

/** Whether the form may be saved: a stored key of the same provider, or a typed one of 8 characters. */
export function providerFormReady(form: Pick<FormState, "provider" | "apiKey">, saved: TranscriptionSetting | null): boolean {
  const stored = Boolean(saved?.keySet && saved.provider === form.provider);
  return stored || form.apiKey.trim().length >= 8;
}

export function TranscriptionProviderForm({
  saved,
  canStoreSecrets,
  api,
  onSaved,
  onCancel,
}: {
  saved: TranscriptionSetting | null;
  canStoreSecrets: boolean;
  api: TranscriptionSettingsApi;
  onSaved: (settings: WorkspaceSettings) => void;
  onCancel: () => void;
}) {
  const toast = useToast();
  const [form, setForm] = useState<FormState>(() => formFrom(saved));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const disabled = !canStoreSecrets;
  const provider = providerOf(form.provider);
  const ready = providerFormReady(form, saved);
  const set = (change: Partial<FormState>) => setForm((f) => ({ ...f, ...change }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready || disabled || busy) return;
    setBusy(true);
    setError(null);
    try {
      const body: Record<string, unknown> = {
        provider: form.provider,
        model: form.model.trim(),
        language: form.language.trim(),
        mode: form.mode,
        baseUrl: form.baseUrl.trim(),
      };
      if (form.apiKey.trim()) body.apiKey = form.apiKey.trim();
      const answer = await api.save(body);
      onSaved(answer);
      setForm(formFrom((answer.transcription as TranscriptionSetting | null) ?? null));
      toast(`${provider.label} accepted the key. Clips can be transcribed with it.`);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="qv-speech__form" onSubmit={(event) => void submit(event)}>
      <Field label="Provider" hint={provider.note}>
        <Select
          aria-label="Provider"
          value={form.provider}
          disabled={disabled}
          options={TRANSCRIPTION_PROVIDERS.map((p) => ({ value: p.id, label: p.label }))}
          onChange={(event) => set({ provider: event.target.value })}
        />
      </Field>
      <SecretField label="API key" saved={Boolean(saved?.keySet && saved.provider === form.provider)} value={form.apiKey} disabled={disabled} onChange={(apiKey) => set({ apiKey })} />
      <Field label="Model" hint={provider.defaultModel ? `Empty: ${provider.defaultModel}` : "Empty: the provider's choice"}>
        <TextInput mono value={form.model} disabled={disabled} placeholder={provider.defaultModel || "automatic"} onChange={(e) => set({ model: e.target.value })} />
      </Field>
      <Field label="Language" hint="Empty: detected for each clip. Or a code like en, fr, pt-br.">
        <TextInput mono value={form.language} disabled={disabled} placeholder="detect" onChange={(e) => set({ language: e.target.value })} />
      </Field>
      <Choices
        name="transcription-mode"
        legend="Use it"
        value={form.mode}
        onChange={(mode: string) => !disabled && set({ mode: mode as FormState["mode"] })}
        options={[
          { id: "fallback", label: "Only when a computer can't", detail: "Clips are transcribed on the sender's computer. The provider gets a clip only when that didn't work." },
          {
            id: "always",
            label: "For every clip",
            detail: "Every clip goes to the provider, unless someone chose their own engine on their computer.",
            risky: true,
            warning: "Every voice and video message is sent to this provider.",
          },
        ]}
      />
      <Field label="API address" hint={`Optional. Empty: ${provider.label}'s own. For OpenAI, any OpenAI-compatible server (http only on localhost).`}>
        <TextInput mono value={form.baseUrl} disabled={disabled} placeholder="https://…" onChange={(e) => set({ baseUrl: e.target.value })} />
      </Field>
      {error ? <ServiceErrorNote message={error} /> : null}
      <div className="wa-actions">
        <Button type="submit" disabled={!ready || busy || disabled}>
          {busy ? "Checking the key…" : saved ? "Save changes" : "Save"}
        </Button>
        <Button type="button" variant="ghost" disabled={busy} onClick={onCancel}>
          Cancel
        </Button>
      </div>
    </form>
  );
}

/** The workspace section "Transcription". */
export function WorkspaceTranscriptionSection({ services, api: givenApi }: Pick<SectionProps, "services"> & { api?: TranscriptionSettingsApi }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useMemo(
    () => givenApi ?? transcriptionSettingsApi({ server: ws.account.server, token: ws.account.token, workspaceId: ws.api.workspaceId }),
    [givenApi, ws.account.server, ws.account.token, ws.api.workspaceId],
  );
  const [editing, setEditing] = useState(false);
  const [checking, setChecking] = useState(false);
  const mode = ws.capabilities.transcription || "off";
  const stored = (services.settings?.transcription as TranscriptionSetting | null | undefined) ?? null;
  const label = stored ? (PROVIDER_LABELS[stored.provider] ?? stored.provider) : null;
  const loaded = Boolean(services.settings);
  const always = stored?.mode === "always";

  const check = async () => {
    setChecking(true);
    try {
      await api.test();
      toast(`${label ?? "The provider"} accepted the key.`);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setChecking(false);
    }
  };

  const remove = async () => {
    try {
      services.saved(await api.remove());
      toast("The speech-to-text provider is removed. Computers still transcribe their own clips.");
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  return (
    <div className="wa">
      <SectionHeader
        title="Transcription"
        badge={mode === "off" ? <Badge tone="outline">On device</Badge> : <OnOffBadge on />}
        sub="Voice and video messages get a transcript, so everyone and every agent can read them."
      />
      <FlowFigure
        label="How a clip becomes text"
        state="on"
        nodes={[
          { icon: "mic", label: "A voice or video clip" },
          { icon: "laptop", label: "The sender's computer", detail: "Whisper or Apple speech" },
          ...(stored && label ? [{ icon: "sparkle" as const, label, detail: always ? "Every clip" : "When a computer can't" }] : []),
          { icon: "captions", label: "A transcript", detail: "For people and agents" },
        ]}
        caption={
          stored && label
            ? `Computers transcribe first; ${label} ${always ? "transcribes every clip" : "covers the ones that can't"}.`
            : "Each computer transcribes its own clips. Nothing leaves it."
        }
      />
      <ServicesLoadState services={services} />
      {services.isOwner && loaded && editing ? (
        <TranscriptionProviderForm
          saved={stored}
          canStoreSecrets={Boolean(services.settings?.canStoreSecrets)}
          api={api}
          onSaved={(settings) => {
            services.saved(settings);
            setEditing(false);
          }}
          onCancel={() => setEditing(false)}
        />
      ) : (
        <>
          <SettingsGroup title="On each computer">
            <SettingsRow
              icon="laptop"
              title="Whisper or Apple speech"
              detail="Every computer transcribes its own clips first, and nothing leaves it. Each person picks the engine in Settings › Account."
            />
          </SettingsGroup>
          <SettingsGroup title="Cloud speech-to-text">
            {stored ? (
              <>
                <SettingsRow title="Provider" trailing={label} />
                <SettingsRow title="Model" trailing={<code>{stored.model || providerOf(stored.provider).defaultModel || "automatic"}</code>} />
                <SettingsRow title="Language" trailing={stored.language || "Detected for each clip"} />
                <SettingsRow title="Used" trailing={always ? "For every clip" : "Only when a computer can't"} />
                {stored.baseUrl ? <SettingsRow title="Address" trailing={stored.baseUrl} /> : null}
              </>
            ) : (
              <SettingsRow
                icon="server"
                title="No provider"
                detail="Optional, for computers that can't transcribe, or for every clip. The Quorvane server sends a clip to an AI service only when an owner adds one here: its audio goes to the provider you choose, under its terms, with your key."
              />
            )}
          </SettingsGroup>
          {services.isOwner && loaded ? (
            <div className="wa-actions">
              {stored ? (
                <Button variant="secondary" size="sm" icon={checking ? undefined : "check"} disabled={checking} onClick={() => void check()}>
                  {checking ? (
                    <>
                      <Spinner size={13} /> Checking…
                    </>
                  ) : (
                    "Check the key"
                  )}
                </Button>
              ) : null}
              <Button variant="secondary" size="sm" icon={stored ? "pencil" : "plus"} onClick={() => setEditing(true)}>
                {stored ? "Edit" : "Add a provider"}
              </Button>
              {stored ? (
                <ConfirmButton icon="trash-2" confirmLabel="Remove the provider and its key" onConfirm={() => void remove()}>
                  Remove
                </ConfirmButton>
              ) : null}
            </div>
          ) : null}
        </>
      )}
      {services.isOwner ? null : <OwnersOnlyNote />}
      {ws.capabilities.files ? null : <p className="qv-speech__note">Clips need file storage, so turn that on first.</p>}
    </div>
  );
}
