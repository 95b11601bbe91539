import { useEffect, useMemo, useState } from "react";
import { filesApi, type StorageUsage } from "../files/filesApi";
import { formatBytes } from "../lib/format";
import { FlowFigure, SectionHeader, SettingsGroup, SettingsRow } from "../settings/blocks";
import type { SectionProps } from "../settings/sectionProps";
import { Button, ConfirmButton, Spinner, TextInput, Toggle, type AnyIconName } from "../ui";
import { useWorkspace } from "../workspace/context";
import "./workspace-admin.css";
import {
  OnOffBadge,
  OwnersOnlyNote,
  SecretField,
  ServicesLoadState,
  STORAGE_PRESETS,
  storageBody,
  storageDraft,
  storageProvider,
  storageValid,
  type StoragePreset,
} from "./services";
import { ServiceForm, useServiceDraft, useServiceEditing, type ServiceFormProps } from "./serviceForm";

const FILE_KIND_LABELS: Readonly<Record<string, { label: string; icon: AnyIconName }>> = {
  image: { label: "Images", icon: "image" },
  video: { label: "Videos", icon: "video" },
  audio: { label: "Audio and voice", icon: "music" },
  document: { label: "PDFs and documents", icon: "file-type" },
  code: { label: "Code and text", icon: "file-code-2" },
  other: { label: "Other", icon: "file" },
};

const failureText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

function StorageForm({ settings, onSaved, onCancel }: ServiceFormProps) {
  const ws = useWorkspace();
  const saved = settings.storage;
  const secretSaved = Boolean(saved?.secretSet);
  const form = useServiceDraft({
    settings,
    onSaved,
    start: (answer) => storageDraft(answer.storage),
    isValid: (draft) => storageValid(draft, secretSaved),
    save: (draft) => ws.api.saveStorage(storageBody(draft)),
    done: "File storage is on. Everyone can attach files now.",
  });
  const { draft, set, locked } = form;

  const pick = (preset: StoragePreset) => {
    set({ endpoint: preset.endpoint, region: preset.region, forcePathStyle: preset.forcePathStyle });
    form.setNote(`${preset.label}: ${preset.note}`);
  };
  const submitLabel = form.saving ? (
    <>
      <Spinner /> Checking the bucket…
    </>
  ) : saved ? (
    "Save changes"
  ) : (
    "Turn on file storage"
  );

  return (
    <ServiceForm form={form} presets={STORAGE_PRESETS} onPreset={pick} onCancel={onCancel} submitLabel={submitLabel}>
      <label className="qv-field">
        <span className="qv-field__label">Endpoint</span>
        <TextInput
          mono
          autoCapitalize="off"
          spellCheck={false}
          disabled={locked}
          placeholder={STORAGE_PRESETS[0]!.endpoint}
          value={draft.endpoint}
          onChange={(e) => set({ endpoint: e.target.value })}
        />
      </label>
      <div className="wa-form__cols">
        <label className="qv-field">
          <span className="qv-field__label">Bucket</span>
          <TextInput mono disabled={locked} placeholder="team-files" value={draft.bucket} onChange={(e) => set({ bucket: e.target.value })} />
        </label>
        <label className="qv-field">
          <span className="qv-field__label">Region</span>
          <TextInput mono disabled={locked} placeholder="us-east-1" value={draft.region} onChange={(e) => set({ region: e.target.value })} />
        </label>
      </div>
      <div className="wa-form__cols">
        <label className="qv-field">
          <span className="qv-field__label">Access key ID</span>
          <TextInput mono autoComplete="off" disabled={locked} value={draft.accessKeyId} onChange={(e) => set({ accessKeyId: e.target.value })} />
        </label>
        <SecretField label="Secret access key" saved={secretSaved} value={draft.secret} onChange={(secret) => set({ secret })} disabled={locked} />
      </div>
      <label className="qv-field">
        <span className="qv-field__label">Folder in the bucket</span>
        <TextInput mono disabled={locked} placeholder="quorvane/" value={draft.prefix} onChange={(e) => set({ prefix: e.target.value })} />
        <span className="qv-field__hint">Optional. Every file goes under this prefix, e.g. quorvane/.</span>
      </label>
      <Toggle
        label="Path-style URLs"
        detail="MinIO and most self-hosted stores need this. AWS S3 doesn't."
        checked={draft.forcePathStyle}
        disabled={locked}
        onChange={(forcePathStyle) => set({ forcePathStyle })}
      />
    </ServiceForm>
  );
}

function StoredFiles() {
  const { account, state } = useWorkspace();
  const [usage, setUsage] = useState<StorageUsage | null>(null);
  const [error, setError] = useState<string | null>(null);
  const client = useMemo(() => filesApi({ server: account.server, token: account.token, workspaceId: state.workspace.id }), [account.server, account.token, state.workspace.id]);
  useEffect(() => {
    let live = true;
    client.storageUsage().then(
      (answer) => live && setUsage(answer),
      (failure: unknown) => live && setError(failureText(failure)),
    );
    return () => {
      live = false;
    };
  }, [client]);
  const title = usage ? `What's stored · ${formatBytes(usage.bytes) || "0 B"}` : "What's stored";
  return (
    <SettingsGroup title={title}>
      {error ? (
        <SettingsRow icon="circle-alert" title="Couldn't load what's stored" detail={error} />
      ) : !usage ? (
        <SettingsRow icon="loader" title="Loading…" />
      ) : usage.count === 0 ? (
        <SettingsRow icon="folder" title="No files yet" detail="Files people share in conversations are kept here." />
      ) : (
        usage.byKind
          .filter((k) => k.count > 0)
          .map((k) => {
            const kind = FILE_KIND_LABELS[k.kind] ?? FILE_KIND_LABELS.other!;
            return (
              <SettingsRow
                key={k.kind}
                icon={kind.icon}
                title={kind.label}
                detail={`${k.count} ${k.count === 1 ? "file" : "files"}`}
                trailing={formatBytes(k.bytes)}
              />
            );
          })
      )}
    </SettingsGroup>
  );
}

export function StorageSection({ services }: Pick<SectionProps, "services">) {
  const ws = useWorkspace();
  const caps = ws.capabilities;
  const filesOn = Boolean(caps.files);
  const own = services.settings?.storage ?? null;
  const editing = useServiceEditing(services, { own: Boolean(own), on: filesOn, remove: () => ws.api.removeStorage(), removed: "File storage is off" });
  const limit = caps.maxUploadBytes > 0 ? ` up to ${formatBytes(caps.maxUploadBytes)} each` : "";
  const sub = filesOn
    ? `People and agents attach files${limit}. Photos, the logo and custom emoji live there too, in ${own ? "your own bucket" : "the server's bucket"}.`
    : "An S3-compatible bucket for attachments, photos, the logo and custom emoji. Until there is one, they're off.";
  const bucketName = own ? `${own.bucket}${own.prefix ? `/${own.prefix.replace(/\/+$/, "")}` : ""}` : "";
  const store = own
    ? { icon: "database" as const, label: storageProvider(own.endpoint), detail: <code>{bucketName}</code> }
    : filesOn
      ? { icon: "database" as const, label: "The server's bucket", detail: "Set up by its operator" }
      : { icon: "database" as const, label: "A bucket", detail: "S3, R2, MinIO…" };

  return (
    <div className="wa">
      <SectionHeader title="File storage" badge={<OnOffBadge on={filesOn} />} sub={sub} />
      <FlowFigure
        label="Where files go"
        state={filesOn ? "on" : "off"}
        nodes={[
          { icon: "paperclip", label: "Attachments", detail: "Files, photos, the logo, emoji" },
          { icon: "server", label: "Quorvane server", detail: "Checks who can see each one" },
          store,
        ]}
        caption={
          filesOn
            ? `Files are on${limit}. Each is stored once and opened through Quorvane, never a public link.`
            : "No bucket yet, so attachments, photos and custom emoji are off."
        }
      />
      <ServicesLoadState services={services} />
      {editing.showForm ? (
        <StorageForm key={own ? "own" : "new"} {...editing.formProps()} />
      ) : (
        <>
          {own ? (
            <SettingsGroup title="Bucket">
              <SettingsRow title="Provider" trailing={storageProvider(own.endpoint)} />
              <SettingsRow title="Bucket" trailing={<code>{own.bucket}</code>} />
              {own.prefix ? <SettingsRow title="Folder" trailing={<code>{own.prefix}</code>} /> : null}
              <SettingsRow title="Region" trailing={own.region || "us-east-1"} />
              <SettingsRow title="Endpoint" trailing={<span className="wa-mono">{own.endpoint || "AWS default"}</span>} />
            </SettingsGroup>
          ) : null}
          {services.isOwner && services.settings ? (
            <div className="wa-actions">
              {own ? (
                <>
                  <Button variant="secondary" icon="pencil" onClick={editing.edit}>
                    Edit
                  </Button>
                  <ConfirmButton icon="trash-2" confirmLabel="Turn off; files already sent stop opening" onConfirm={() => void editing.turnOff()}>
                    Turn off
                  </ConfirmButton>
                </>
              ) : (
                <Button variant="secondary" icon="plus" onClick={editing.edit}>
                  Use your own bucket
                </Button>
              )}
            </div>
          ) : null}
        </>
      )}
      {services.isOwner && filesOn ? <StoredFiles /> : null}
      {services.isOwner ? null : <OwnersOnlyNote />}
    </div>
  );
}
