/**
 * The workspace's service settings (file storage and e-mail) as the settings shell hands them to
 * every workspace section, with the small pieces the service forms share.
 */
import { useCallback, useEffect, useState } from "react";
import { Badge, Icon, Spinner } from "../ui";
import type { WorkspaceValue } from "../workspace/context";
import "./workspace-admin.css";

export interface StorageSettings {
  endpoint: string;
  region: string;
  bucket: string;
  accessKeyId: string;
  forcePathStyle: boolean;
  prefix: string;
  secretSet: boolean;
}

export interface MailSettings {
  host: string;
  port: number;
  secure: boolean;
  user: string;
  from: string;
  passwordSet: boolean;
}

export interface WorkspaceSettings {
  storage: StorageSettings | null;
  mail: MailSettings | null;
  canStoreSecrets: boolean;
  [area: string]: unknown;
}

export interface WorkspaceServices {
  isOwner: boolean;
  settings: WorkspaceSettings | null;
  loadError: string | null;
  saved: (settings: WorkspaceSettings) => void;
}

const message = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

/** The settings each API client loaded (a new client, for another account or workspace, loads again). */
const loaded = new WeakMap<object, WorkspaceSettings>();

/** Owners load the settings once per API client; members never do. */
export function useWorkspaceServices(ws: Pick<WorkspaceValue, "api" | "me" | "reload">): WorkspaceServices {
  const isOwner = ws.me.role === "owner";
  const { api, reload } = ws;
  const [settings, setSettings] = useState<WorkspaceSettings | null>(() => loaded.get(api) ?? null);
  const [loadError, setLoadError] = useState<string | null>(null);

  useEffect(() => {
    if (!isOwner) return;
    const known = loaded.get(api);
    if (known) {
      setSettings(known);
      return;
    }
    let live = true;
    setSettings(null);
    setLoadError(null);
    api.workspaceSettings().then(
      (answer: WorkspaceSettings) => {
        loaded.set(api, answer);
        if (live) setSettings(answer);
      },
      (failure: unknown) => live && setLoadError(message(failure)),
    );
    return () => {
      live = false;
    };
  }, [api, isOwner]);

  const saved = useCallback(
    (next: WorkspaceSettings) => {
      loaded.set(api, next);
      setSettings(next);
      reload().catch(() => {});
    },
    [api, reload],
  );

  return { isOwner, settings, loadError, saved };
}

export function SecretField({
  label,
  saved,
  value,
  onChange,
  disabled,
  invalid,
}: {
  label: string;
  saved: boolean;
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
  invalid?: boolean;
}) {
  return (
    <label className="qv-field">
      <span className="qv-field__label">{label}</span>
      <input
        className="qv-input qv-input--mono"
        type="password"
        autoComplete="new-password"
        spellCheck={false}
        value={value}
        disabled={disabled}
        aria-invalid={invalid || undefined}
        placeholder={saved ? "••••••••••••" : undefined}
        onChange={(event) => onChange(event.target.value)}
      />
      {saved ? <span className="qv-field__hint">Saved. Leave empty to keep it.</span> : null}
    </label>
  );
}

/** The server's message without a leading "<word>.<word>: " code, starting with a capital. */
function serviceErrorText(text: string): string {
  const bare = text.replace(/^[A-Za-z]+(?:\.[A-Za-z]+)+: /, "");
  return bare.charAt(0).toUpperCase() + bare.slice(1);
}

export function ServiceErrorNote({ message: text }: { message: string }) {
  return (
    <div className="wa-note wa-note--danger" role="alert">
      <Icon name="circle-alert" size={15} />
      <span>{serviceErrorText(text)}</span>
    </div>
  );
}

export function SecretKeyNote() {
  return (
    <div className="wa-note wa-note--warn" role="status">
      <Icon name="key-round" size={15} />
      <span>Set QUORVANE_SECRET_KEY on the server to store credentials. See docs/self-hosting.md.</span>
    </div>
  );
}

export const OWNERS_ONLY = "Only workspace owners can change this.";

export function OwnersOnlyNote() {
  return <p className="wa-owners">{OWNERS_ONLY}</p>;
}

export function OnOffBadge({ on }: { on: boolean }) {
  return on ? <Badge tone="ok">On</Badge> : <Badge tone="outline">Off</Badge>;
}

export function ServicesLoadState({ services }: { services: WorkspaceServices }) {
  if (!services.isOwner) return null;
  if (services.loadError) return <ServiceErrorNote message={services.loadError} />;
  if (services.settings && !services.settings.canStoreSecrets) return <SecretKeyNote />;
  if (!services.settings) {
    return (
      <div className="wa-loading">
        <Spinner /> Loading…
      </div>
    );
  }
  return null;
}

export interface PresetHint {
  label: string;
}

export function PresetHints<P extends PresetHint>({ hints, onPick, disabled }: { hints: readonly P[]; onPick: (hint: P) => void; disabled?: boolean }) {
  return (
    <div className="wa-presets">
      <span className="wa-presets__lead">Fill in for</span>
      {hints.map((hint) => (
        <button key={hint.label} type="button" className="wa-preset" disabled={disabled} onClick={() => onPick(hint)}>
          <span className="wa-preset__mark" aria-hidden="true">
            {hint.label.charAt(0)}
          </span>
          {hint.label}
        </button>
      ))}
    </div>
  );
}

// ---------------------------------------------------------------------------------------
// Presets

export interface StoragePreset extends PresetHint {
  endpoint: string;
  region: string;
  forcePathStyle: boolean;
  note: string;
  /** The host names this provider's endpoints end with. */
  domain: string;
}

export const STORAGE_PRESETS: readonly StoragePreset[] = [
  {
    label: "AWS S3",
    endpoint: "https://s3.us-east-1.amazonaws.com",
    region: "us-east-1",
    forcePathStyle: false,
    domain: "amazonaws.com",
    note: "Use the bucket's region in both the endpoint and Region. The key needs s3:GetObject, s3:PutObject and s3:DeleteObject on the bucket.",
  },
  {
    label: "Cloudflare R2",
    endpoint: "https://<account-id>.r2.cloudflarestorage.com",
    region: "auto",
    forcePathStyle: true,
    domain: "r2.cloudflarestorage.com",
    note: "Put your account ID in the endpoint. Make an R2 API token with Object Read & Write for this bucket.",
  },
  {
    label: "Backblaze B2",
    endpoint: "https://s3.<region>.backblazeb2.com",
    region: "<region>",
    forcePathStyle: false,
    domain: "backblazeb2.com",
    note: "The region is in the bucket's S3 endpoint, e.g. us-west-004. Use an application key's ID and key.",
  },
  {
    label: "MinIO",
    endpoint: "http://minio.internal:9000",
    region: "us-east-1",
    forcePathStyle: true,
    domain: "",
    note: "Self-hosted stores usually need path-style URLs. The endpoint must be reachable from the Quorvane server and from your team's computers.",
  },
  {
    label: "Wasabi",
    endpoint: "https://s3.<region>.wasabisys.com",
    region: "<region>",
    forcePathStyle: false,
    domain: "wasabisys.com",
    note: "Use the bucket's region, e.g. us-east-1, in both places.",
  },
];

export interface MailPreset extends PresetHint {
  host: string;
  port: number;
  secure: boolean;
  user?: string;
  note: string;
}

export const MAIL_PRESETS: readonly MailPreset[] = [
  { label: "Gmail", host: "smtp.gmail.com", port: 465, secure: true, note: "Use an app password, not your Google password." },
  { label: "Resend", host: "smtp.resend.com", port: 465, secure: true, user: "resend", note: "The password is a Resend API key." },
  { label: "SendGrid", host: "smtp.sendgrid.net", port: 587, secure: false, user: "apikey", note: "The password is a SendGrid API key." },
  { label: "Postmark", host: "smtp.postmarkapp.com", port: 587, secure: false, note: "Username and password are both your server API token." },
  {
    label: "Amazon SES",
    host: "email-smtp.us-east-1.amazonaws.com",
    port: 587,
    secure: false,
    note: "Use SMTP credentials from the SES console, in your SES region. The From address must be verified.",
  },
];

// ---------------------------------------------------------------------------------------
// Summaries

function hostOf(endpoint: string): string {
  try {
    return new URL(endpoint).hostname;
  } catch {
    return endpoint;
  }
}

const inDomain = (host: string, domain: string) => Boolean(domain) && (host === domain || host.endsWith(`.${domain}`));

export function storageProvider(endpoint: string): string {
  const host = hostOf(endpoint.trim());
  if (!host) return "AWS S3";
  for (const preset of STORAGE_PRESETS) if (inDomain(host, preset.domain)) return preset.label;
  return host;
}

const trimSlash = (prefix: string) => prefix.replace(/\/+$/, "");

export function storageSummary(services: Pick<WorkspaceServices, "isOwner" | "settings">, filesOn: boolean): string {
  const own = services.settings?.storage;
  if (own) return `${storageProvider(own.endpoint)} · ${own.bucket}${own.prefix ? `/${trimSlash(own.prefix)}` : ""}`;
  if (filesOn) return "Files, photos and custom emoji are kept in the server's bucket.";
  return services.isOwner ? "Off. Connect a bucket so people can attach files and add photos." : "Off. Files, photos and custom emoji need it.";
}

export function mailSummary(services: Pick<WorkspaceServices, "isOwner" | "settings">, mailOn: boolean): string {
  const own = services.settings?.mail;
  if (own) return `${own.host} · from ${own.from}`;
  if (mailOn) return "Invites go out with the server's email settings.";
  return services.isOwner ? "Off. Add an SMTP server so invites can be emailed." : "Off. Share the invite code instead.";
}

// ---------------------------------------------------------------------------------------
// Form rules

export interface StorageDraft {
  endpoint: string;
  region: string;
  bucket: string;
  accessKeyId: string;
  prefix: string;
  forcePathStyle: boolean;
  secret: string;
}

export function storageDraft(saved: StorageSettings | null): StorageDraft {
  return {
    endpoint: saved?.endpoint ?? "",
    region: saved?.region ?? "",
    bucket: saved?.bucket ?? "",
    accessKeyId: saved?.accessKeyId ?? "",
    prefix: saved?.prefix ?? "",
    forcePathStyle: saved?.forcePathStyle ?? false,
    secret: "",
  };
}

export function storageValid(draft: StorageDraft, secretSaved: boolean): boolean {
  return Boolean(draft.endpoint.trim() && draft.bucket.trim() && draft.accessKeyId.trim() && (secretSaved || draft.secret));
}

/** The request body: trimmed texts, and the secret only when one was typed (never ""). */
export function storageBody(draft: StorageDraft): Record<string, unknown> {
  const body: Record<string, unknown> = {
    endpoint: draft.endpoint.trim(),
    region: draft.region.trim(),
    bucket: draft.bucket.trim(),
    accessKeyId: draft.accessKeyId.trim(),
    prefix: draft.prefix.trim(),
    forcePathStyle: draft.forcePathStyle,
  };
  if (draft.secret) body.secretAccessKey = draft.secret;
  return body;
}

export interface MailDraft {
  host: string;
  port: string;
  secure: boolean;
  user: string;
  from: string;
  password: string;
}

export function mailDraft(saved: MailSettings | null): MailDraft {
  return {
    host: saved?.host ?? "",
    port: String(saved?.port ?? 587),
    secure: saved?.secure ?? false,
    user: saved?.user ?? "",
    from: saved?.from ?? "",
    password: "",
  };
}

/** What a typed port keeps: its digits only. */
export const portDigits = (typed: string) => typed.replace(/\D+/g, "");

export function portError(port: string): string | null {
  const n = Number(port);
  return /^\d+$/.test(port) && n >= 1 && n <= 65535 ? null : "1 to 65535";
}

export function mailValid(draft: MailDraft, passwordSaved: boolean): boolean {
  if (!draft.host.trim() || !draft.from.trim() || portError(draft.port)) return false;
  return !draft.user.trim() || passwordSaved || Boolean(draft.password);
}

export function mailBody(draft: MailDraft): Record<string, unknown> {
  const body: Record<string, unknown> = {
    host: draft.host.trim(),
    port: Number(draft.port),
    secure: draft.secure,
    user: draft.user.trim(),
    from: draft.from.trim(),
  };
  if (draft.password) body.password = draft.password;
  return body;
}
