import { useState, type ReactNode } from "react";
import { Button, useToast } from "../ui";
import { PresetHints, SecretKeyNote, ServiceErrorNote, type PresetHint, type WorkspaceServices, type WorkspaceSettings } from "./services";

/* What the storage and e-mail sections share: a settings form that saves once at a time, and editing or removing what is set. */

const failureText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

export interface ServiceFormProps {
  settings: WorkspaceSettings;
  onSaved: (settings: WorkspaceSettings) => void;
  onCancel?: () => void;
}

export interface ServiceDraft<D> {
  draft: D;
  set: (change: Partial<D>) => void;
  note: string | null;
  setNote: (note: string | null) => void;
  error: string | null;
  saving: boolean;
  /** The server can't keep secrets, so nothing can be saved. */
  locked: boolean;
  valid: boolean;
  submit: () => Promise<void>;
}

/** A service form's draft; a save hands the answer on, starts the draft over from it and says it worked. */
export function useServiceDraft<D>(options: {
  settings: WorkspaceSettings;
  onSaved: (settings: WorkspaceSettings) => void;
  start: (settings: WorkspaceSettings) => D;
  isValid: (draft: D) => boolean;
  save: (draft: D) => Promise<unknown>;
  done: string;
}): ServiceDraft<D> {
  const { settings, onSaved, start, isValid, save, done } = options;
  const toast = useToast();
  const [draft, setDraft] = useState<D>(() => start(settings));
  const [note, setNote] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const locked = !settings.canStoreSecrets;
  const valid = isValid(draft);

  const submit = async () => {
    if (!valid || saving || locked) return;
    setSaving(true);
    setError(null);
    try {
      const answer = (await save(draft)) as WorkspaceSettings;
      onSaved(answer);
      setDraft(start(answer));
      toast(done);
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setSaving(false);
    }
  };

  return { draft, set: (change) => setDraft((now) => ({ ...now, ...change })), note, setNote, error, saving, locked, valid, submit };
}

/** The frame of a service form: the secret-key warning, presets, the fields, the error and the buttons. */
export function ServiceForm<D, P extends PresetHint>({
  form,
  presets,
  onPreset,
  onCancel,
  submitLabel,
  children,
}: {
  form: ServiceDraft<D>;
  presets: readonly P[];
  onPreset: (preset: P) => void;
  onCancel?: () => void;
  submitLabel: ReactNode;
  children: ReactNode;
}) {
  return (
    <form
      className="wa-form"
      onSubmit={(event) => {
        event.preventDefault();
        void form.submit();
      }}
    >
      {form.locked ? <SecretKeyNote /> : null}
      <PresetHints hints={presets} onPick={onPreset} disabled={form.locked} />
      {form.note ? <p className="wa-form__note">{form.note}</p> : null}
      {children}
      {form.error ? <ServiceErrorNote message={form.error} /> : null}
      <div className="wa-form__actions">
        {onCancel ? (
          <Button variant="secondary" onClick={onCancel}>
            Cancel
          </Button>
        ) : null}
        <Button type="submit" disabled={!form.valid || form.saving || form.locked}>
          {submitLabel}
        </Button>
      </div>
    </form>
  );
}

/**
 * Whether a section shows its form (an owner editing, or nothing set up at all), the form's props,
 * and removing the workspace's own settings.
 */
export function useServiceEditing(
  services: WorkspaceServices,
  { own, on, remove, removed }: { own: boolean; on: boolean; remove: () => Promise<unknown>; removed: string },
) {
  const toast = useToast();
  const [editing, setEditing] = useState(false);
  const showForm = services.isOwner && Boolean(services.settings) && (editing || (!own && !on));
  const formProps = (): ServiceFormProps => ({
    settings: services.settings!,
    onSaved: (answer) => {
      services.saved(answer);
      setEditing(false);
    },
    onCancel: own || on ? () => setEditing(false) : undefined,
  });
  const turnOff = async () => {
    try {
      services.saved((await remove()) as WorkspaceSettings);
      toast(removed);
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    }
  };
  return { showForm, formProps, edit: () => setEditing(true), turnOff };
}
