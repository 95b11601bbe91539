/* The workspace's "Voice calls" section and an agent's "Calls" tab. */
import { useEffect, useMemo, useState, type FormEvent } from "react";
import { errorText } from "../api/errors";
import { hasFeature } from "../api/features";
import type { Member } from "../api/types";
import { SettingsRowGroup, SwitchRow } from "../agents/kit";
import { FlowFigure, SectionHeader, SettingsGroup, SettingsRow } from "../settings/blocks";
import type { SectionProps } from "../settings/sectionProps";
import { Button, Choices, ConfirmButton, Field, Icon, Select, Spinner, TextArea, TextInput, Toggle, useToast } from "../ui";
import { OnOffBadge, OwnersOnlyNote, SecretField, ServiceErrorNote } from "../workspace-admin/services";
import { useWorkspace } from "../workspace/context";
import { useVoiceOptional } from "./context";
import { voiceApi, type AgentVoice, type VoiceApi, type VoiceSettingsRecord } from "./voiceApi";
import "./voice.css";
import "../speech/speech.css";
import "../workspace-admin/workspace-admin.css";

const PROVIDER = "OpenAI";
const DEFAULT_MODEL = "gpt-realtime";
const DEFAULT_VOICE = "marin";
const VOICES = ["marin", "cedar", "alloy", "ash", "ballad", "coral", "echo", "sage", "shimmer", "verse"];
const CALL_MINUTES = [5, 10, 15, 20, 30, 45, 60];
const DAILY_MINUTES = [15, 30, 60, 90, 120, 180, 240, 480];
const LANGUAGES: Record<string, string> = { en: "English", fr: "French", auto: "Detect it for each phrase" };
const STYLE_MAX = 600;

/** "1 hour", "2 hours", "90 minutes". */
export function minutesWord(minutes: number): string {
  if (minutes >= 60 && minutes % 60 === 0) return minutes === 60 ? "1 hour" : `${minutes / 60} hours`;
  return `${minutes} minutes`;
}

export function voiceCallsStatusText(on: boolean, canAdd: boolean): string {
  if (on) return "People can call their agents.";
  return canAdd ? "Off. Add a realtime voice provider so people can talk to their agents." : "Off. An owner can turn calls on.";
}

/** The use meter's numbers. */
export function useMeter(usedSeconds: number, limitMinutes: number) {
  const fraction = Math.min(1, usedSeconds / Math.max(1, limitMinutes * 60));
  return { fraction, used: Math.round(usedSeconds / 60), warn: fraction > 0.8 };
}

function UseMeter({ usedSeconds, limit }: { usedSeconds: number; limit: number }) {
  const m = useMeter(usedSeconds, limit);
  return (
    <div className={`vc-meter${m.warn ? " vc-meter--warn" : ""}`}>
      <progress max={limit} value={m.used} aria-label="Your calls" style={{ ["--fill" as string]: m.fraction }} />
      <span>{`${m.used} of ${limit} minutes used in the last 24 hours`}</span>
    </div>
  );
}

const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

interface Form {
  enabled: boolean;
  apiKey: string;
  model: string;
  voice: string;
  baseUrl: string;
  maxCallMinutes: number;
  maxDailyMinutes: number;
  setupCalls: boolean;
  notesLanguage: string;
}

const formFrom = (s: VoiceSettingsRecord | null): Form => ({
  enabled: s?.enabled ?? true,
  apiKey: "",
  model: s?.model ?? "",
  voice: s?.voice ?? "",
  baseUrl: s?.baseUrl ?? "",
  maxCallMinutes: s?.maxCallMinutes ?? 15,
  maxDailyMinutes: s?.maxDailyMinutes ?? 60,
  setupCalls: s?.setupCalls ?? true,
  notesLanguage: s?.notesLanguage ?? "en",
});

/** What a save sends: the key only when one was typed, the notes language only with its feature. */
export function voiceSettingsBody(form: Form, notesFeature: boolean): Record<string, unknown> {
  const body: Record<string, unknown> = {
    enabled: form.enabled,
    model: form.model.trim(),
    voice: form.voice,
    baseUrl: form.baseUrl.trim(),
    maxCallMinutes: form.maxCallMinutes,
    maxDailyMinutes: form.maxDailyMinutes,
    setupCalls: form.setupCalls,
    provider: "openai",
  };
  if (notesFeature) body.notesLanguage = form.notesLanguage;
  if (form.apiKey.trim()) body.apiKey = form.apiKey.trim();
  return body;
}

function VoiceEditor({
  saved,
  readOnly,
  notesFeature,
  api,
  onSaved,
  onCancel,
}: {
  saved: VoiceSettingsRecord | null;
  readOnly: boolean;
  notesFeature: boolean;
  api: VoiceApi;
  onSaved: (voice: VoiceSettingsRecord | null) => void;
  onCancel: (() => void) | null;
}) {
  const toast = useToast();
  const [form, setForm] = useState(() => formFrom(saved));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = (change: Partial<Form>) => setForm((f) => ({ ...f, ...change }));
  const ready = Boolean(saved?.keySet) || form.apiKey.trim().length >= 8;
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready || busy || readOnly) return;
    setBusy(true);
    setError(null);
    try {
      const answer = await api.saveSettings(voiceSettingsBody(form, notesFeature));
      toast(answer.voice?.enabled ? `${PROVIDER} accepted the key. Calls are on.` : `${PROVIDER} accepted the key. Calls stay off for now.`);
      onSaved(answer.voice);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="vc-settings__form" onSubmit={(e) => void submit(e)}>
      <Toggle label="Calls are on" detail="A Call button shows in everyone's private chats with agents shared with them." checked={form.enabled} disabled={readOnly} onChange={(enabled: boolean) => set({ enabled })} />
      <Field label="Provider" hint="Realtime speech, with tools the voice uses to hand work to the agent.">
        <Select aria-label="Provider" value="openai" disabled={readOnly} options={[{ value: "openai", label: `${PROVIDER} Realtime` }]} />
      </Field>
      <SecretField label="API key" saved={Boolean(saved?.keySet)} value={form.apiKey} disabled={readOnly} onChange={(apiKey) => set({ apiKey })} />
      <Field label="Model" hint={`Empty: ${DEFAULT_MODEL}`}>
        <TextInput mono value={form.model} placeholder={DEFAULT_MODEL} disabled={readOnly} onChange={(e) => set({ model: e.target.value })} />
      </Field>
      <Field label="Voice" hint="Agents speak with this one unless their own settings pick another.">
        <Select
          aria-label="Voice"
          value={form.voice}
          disabled={readOnly}
          options={[{ value: "", label: `Default (${DEFAULT_VOICE})` }, ...VOICES.map((v) => ({ value: v, label: capital(v) }))]}
          onChange={(e) => set({ voice: e.target.value })}
        />
      </Field>
      {notesFeature ? (
        <Field
          label="Huddle notes language"
          hint="What people speak in huddles. The notetaker transcribes in it, so a short phrase isn't taken for another language. Detecting it for each phrase suits huddles that switch languages, and gets more wrong."
        >
          <Select
            aria-label="Huddle notes language"
            value={form.notesLanguage}
            disabled={readOnly}
            options={Object.entries(LANGUAGES).map(([value, label]) => ({ value, label }))}
            onChange={(e) => set({ notesLanguage: e.target.value })}
          />
        </Field>
      ) : null}
      <Field label="Longest call" hint="A call ends by itself after this long.">
        <Select aria-label="Longest call" value={String(form.maxCallMinutes)} disabled={readOnly} options={CALL_MINUTES.map((m) => ({ value: String(m), label: minutesWord(m) }))} onChange={(e) => set({ maxCallMinutes: Number(e.target.value) })} />
      </Field>
      <Field label="Each person, per day" hint="Minutes of calls in any 24 hours.">
        <Select aria-label="Each person, per day" value={String(form.maxDailyMinutes)} disabled={readOnly} options={DAILY_MINUTES.map((m) => ({ value: String(m), label: minutesWord(m) }))} onChange={(e) => set({ maxDailyMinutes: Number(e.target.value) })} />
      </Field>
      <Toggle
        label="Setup calls"
        detail="Setting up a new agent can be done by talking it through: the voice fills in the form, and you create the agent yourself."
        checked={form.setupCalls}
        disabled={readOnly}
        onChange={(setupCalls: boolean) => set({ setupCalls })}
      />
      <Field label="API address" hint={`Optional. Empty: ${PROVIDER}'s own. Another address for the same API (http only on localhost).`}>
        <TextInput mono value={form.baseUrl} disabled={readOnly} onChange={(e) => set({ baseUrl: e.target.value })} />
      </Field>
      {error ? <ServiceErrorNote message={error} /> : null}
      <div className="wa-actions">
        <Button type="submit" disabled={!ready || busy || readOnly}>
          {busy ? "Checking the key…" : saved ? "Save changes" : "Save"}
        </Button>
        {onCancel ? (
          <Button type="button" variant="ghost" disabled={busy} onClick={onCancel}>
            Cancel
          </Button>
        ) : null}
      </div>
    </form>
  );
}

/** The workspace section "Voice calls". */
export function VoiceSettings(_props: Partial<SectionProps>) {
  const ws = useWorkspace();
  const toast = useToast();
  const voice = useVoiceOptional();
  const api = useMemo(() => voiceApi({ server: ws.account.server, token: ws.account.token, workspaceId: ws.api.workspaceId }), [ws.account.server, ws.account.token, ws.api.workspaceId]);
  const owner = ws.me.role === "owner";
  const on = Boolean(ws.capabilities.voice);
  const notesFeature = hasFeature(ws.state.workspace, "notes-language");
  const [loaded, setLoaded] = useState<{ voice: VoiceSettingsRecord | null; canStoreSecrets: boolean } | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [editing, setEditing] = useState(false);
  const [checking, setChecking] = useState(false);

  useEffect(() => {
    if (!owner) return;
    let live = true;
    api.settings().then((answer) => live && setLoaded(answer), (failure: unknown) => live && setLoadError(errorText(failure)));
    return () => {
      live = false;
    };
  }, [api, owner]);

  const saved = loaded?.voice ?? null;
  const after = (next: VoiceSettingsRecord | null) => {
    setLoaded((l) => ({ voice: next, canStoreSecrets: l?.canStoreSecrets ?? true }));
    setEditing(false);
    ws.reload().catch(() => {});
    voice?.refreshStatus();
  };
  const quick = async (action: () => Promise<{ voice: VoiceSettingsRecord | null }>, done: string) => {
    try {
      const answer = await action();
      toast(done);
      after(answer.voice);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };
  const turn = (enabled: boolean) => {
    if (!saved) return;
    const { keySet: _keySet, ...rest } = saved;
    void quick(() => api.saveSettings({ ...rest, enabled }), enabled ? "Calls are on." : "Calls are off. Calls under way have ended.");
  };
  const check = async () => {
    setChecking(true);
    try {
      await api.testSettings();
      toast(`${PROVIDER} accepted the key.`);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setChecking(false);
    }
  };

  const status = voice?.status ?? null;
  const longest = saved?.maxCallMinutes ?? status?.maxCallMinutes ?? 15;
  const daily = saved?.maxDailyMinutes ?? status?.maxDailyMinutes ?? 60;
  const readOnly = Boolean(loaded && !loaded.canStoreSecrets);

  return (
    <div className="wa vc-settings">
      <SectionHeader title="Voice calls" badge={<OnOffBadge on={on} />} sub="Talk to an agent: its voice answers, and hands anything that needs real work to the agent on its computer." />
      <FlowFigure
        label="How a voice call works"
        state={on ? "on" : "off"}
        nodes={[
          { icon: "mic", label: "You talk", detail: "From the app" },
          { icon: "audio-lines", label: `${PROVIDER} Realtime`, detail: "Hears you and answers aloud" },
          { icon: "agent", label: "The agent", detail: "Does the real work on its computer" },
        ]}
        caption={on ? "Calls are on. Start one from an agent's direct message." : "Calls are off until an owner adds a realtime voice provider."}
      />
      {owner && loadError ? <ServiceErrorNote message={loadError} /> : null}
      {owner && !loaded && !loadError ? (
        <div className="wa-loading">
          <Spinner /> Loading…
        </div>
      ) : null}
      {readOnly ? <ServiceErrorNote message="Set QUORVANE_SECRET_KEY on the server first: the provider's key is stored encrypted with it." /> : null}
      <div className="vc-settings__privacy">
        <Icon name="shield-check" size={16} />
        <div>
          <p>
            <b>Call audio goes to {PROVIDER}.</b> The caller's computer sends their voice straight to {PROVIDER} and plays the agent's voice back. Quorvane's server never carries the audio: it uses
            the key only to start each call and to hang up calls that run out of minutes.
          </p>
          <p>
            {PROVIDER} also gets the agent's name, purpose, instructions and recent memories, and the answers it reads out, under its own terms. Each call's transcript is kept in the caller's
            private chat with the agent.
          </p>
        </div>
      </div>
      {owner && loaded && (editing || false) ? (
        <VoiceEditor saved={saved} readOnly={readOnly} notesFeature={notesFeature} api={api} onSaved={after} onCancel={() => setEditing(false)} />
      ) : (
        <SettingsGroup title="Provider">
          {saved ? (
            <>
              <SettingsRow title="Provider" trailing={`${PROVIDER} Realtime`} />
              <SettingsRow title="Model" trailing={<code>{saved.model || DEFAULT_MODEL}</code>} />
              <SettingsRow title="Voice" trailing={saved.voice ? capital(saved.voice) : `${DEFAULT_VOICE} (default)`} />
              <SettingsRow title="Setup calls" trailing={saved.setupCalls ? "On" : "Off"} />
              {notesFeature ? <SettingsRow title="Huddle notes" trailing={LANGUAGES[saved.notesLanguage] ?? "English"} /> : null}
              {saved.baseUrl ? <SettingsRow title="Address" trailing={saved.baseUrl} /> : null}
            </>
          ) : (
            <SettingsRow
              title={on ? "A provider is set up" : "No provider"}
              detail={owner ? "Optional. Calls need a realtime voice provider and its key. Nothing is sent anywhere until you add one and switch calls on." : voiceCallsStatusText(on, false)}
            />
          )}
        </SettingsGroup>
      )}
      {saved || status ? (
        <SettingsGroup title="Limits">
          <SettingsRow title="Longest call" trailing={minutesWord(longest)} />
          <SettingsRow title="Each person, per day" trailing={`${minutesWord(daily)} in any 24 hours`} />
          {on && status ? <SettingsRow title="Your calls" detail={<UseMeter usedSeconds={status.usedSeconds} limit={daily} />} /> : null}
        </SettingsGroup>
      ) : null}
      {owner && loaded && !editing ? (
        <div className="wa-actions">
          {saved ? (
            saved.enabled ? (
              <Button variant="secondary" icon="phone-off" onClick={() => turn(false)}>
                Turn calls off
              </Button>
            ) : (
              <Button icon="phone" onClick={() => turn(true)}>
                Turn calls on
              </Button>
            )
          ) : null}
          {saved ? (
            <Button variant="secondary" icon={checking ? undefined : "check"} disabled={checking} onClick={() => void check()}>
              {checking ? (
                <>
                  <Spinner /> Checking…
                </>
              ) : (
                "Check the key"
              )}
            </Button>
          ) : null}
          <Button variant="secondary" icon={saved ? "pencil" : "plus"} onClick={() => setEditing(true)}>
            {saved ? "Edit" : "Add a provider"}
          </Button>
          {saved ? (
            <ConfirmButton icon="trash-2" confirmLabel="Remove the provider and its key" onConfirm={() => void quick(() => api.removeSettings(), "The voice provider and its key are removed. Calls are off.")}>
              Remove
            </ConfirmButton>
          ) : null}
        </div>
      ) : null}
      {owner ? null : <OwnersOnlyNote />}
    </div>
  );
}

/** An agent's "Calls" tab. */
export function AgentVoiceSettings({ agent, canEdit }: { agent: Member; canEdit: boolean }) {
  const ws = useWorkspace();
  const toast = useToast();
  const api = useMemo(() => voiceApi({ server: ws.account.server, token: ws.account.token, workspaceId: ws.api.workspaceId }), [ws.account.server, ws.account.token, ws.api.workspaceId]);
  const [loaded, setLoaded] = useState<AgentVoice | null>(null);
  const [draft, setDraft] = useState<AgentVoice | null>(null);
  const [saving, setSaving] = useState(false);
  const name = agent.displayName;

  useEffect(() => {
    let live = true;
    api.agentVoice(agent.id).then(
      (answer) => {
        if (!live) return;
        setLoaded(answer);
        setDraft(answer);
      },
      (failure: unknown) => live && toast(errorText(failure), { tone: "danger" }),
    );
    return () => {
      live = false;
    };
  }, [api, agent.id, toast]);

  if (!loaded || !draft) {
    return (
      <div className="wa-loading">
        <Spinner /> Loading…
      </div>
    );
  }
  const changed = draft.calls !== loaded.calls || draft.voice !== loaded.voice || draft.style !== loaded.style;
  const editable = canEdit && draft.calls;
  const save = async () => {
    setSaving(true);
    try {
      const answer = await api.saveAgentVoice(agent.id, draft);
      setLoaded(answer);
      setDraft(answer);
      toast(`Saved how ${name} sounds on calls.`);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="vc-settings">
      <SectionHeader title="Calls" sub={`People it's shared with can call ${name} from their private chat with it. Its voice talks; anything that needs real work goes to ${name} on its computer.`} />
      <SettingsRowGroup>
        <SwitchRow
          label="Takes calls"
          detail={draft.calls ? "A Call button shows in private chats with it." : "Nobody can call it. Its chats stay as they are."}
          checked={draft.calls}
          disabled={!canEdit}
          onChange={(calls) => setDraft({ ...draft, calls })}
        />
      </SettingsRowGroup>
      <Field label="Voice" hint="Default: the workspace's voice.">
        <Choices
          name="agent-voice"
          value={draft.voice}
          onChange={(voice: string) => editable && setDraft({ ...draft, voice })}
          options={[{ id: "", label: "Workspace's", disabled: !editable }, ...VOICES.map((v) => ({ id: v, label: capital(v), disabled: !editable }))]}
        />
      </Field>
      <Field label="How it talks on calls" hint={`Optional, up to ${STYLE_MAX} characters. Its instructions and memories come along anyway.`}>
        <TextArea
          rows={3}
          maxLength={STYLE_MAX}
          value={draft.style}
          disabled={!editable}
          placeholder="Warm and brief. Calls people by their first name, and says when it's handing something to its computer."
          onChange={(e) => setDraft({ ...draft, style: e.target.value })}
        />
      </Field>
      {canEdit ? (
        <div className="wa-actions">
          <Button disabled={!changed || saving} onClick={() => void save()}>
            {saving ? "Saving…" : "Save"}
          </Button>
          {changed ? (
            <Button variant="ghost" onClick={() => setDraft(loaded)}>
              Discard
            </Button>
          ) : null}
        </div>
      ) : (
        <p className="wa-owners">Only whoever manages {name} can change these.</p>
      )}
    </div>
  );
}
