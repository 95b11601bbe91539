import type { Store } from "../store.ts";

/*
 * A workspace's own services (file storage, e-mail) as the server keeps them, and its settings
 * record, to which other areas add their parts.
 */

export interface OwnStorage {
  endpoint: string;
  region: string;
  bucket: string;
  accessKeyId: string;
  forcePathStyle: boolean;
  prefix: string;
  secretAccessKey: string;
}

export interface OwnMail {
  host: string;
  port: number;
  secure: boolean;
  user: string;
  from: string;
  password: string;
}

export interface Services {
  /** What the server's own configuration provides to every workspace. */
  server: { files: boolean; mail: boolean };
  hasSecretKey: boolean;
  storage: Map<string, OwnStorage>;
  mail: Map<string, OwnMail>;
  outbox: { to: string; from: string; subject: string; workspaceId: string; at: string }[];
  /** Which fields each save carried (names only, never values). */
  saves: { kind: "storage" | "mail" | "transcription"; fields: string[] }[];
}

const states = new WeakMap<Store, Services>();

/** The service state of a store (a fresh one after every reset). */
export function servicesOf(store: Store): Services {
  let state = states.get(store);
  if (!state) {
    state = { server: { files: true, mail: true }, hasSecretKey: true, storage: new Map(), mail: new Map(), outbox: [], saves: [] };
    states.set(store, state);
  }
  return state;
}

type SettingsPart = (store: Store, workspaceId: string) => Record<string, unknown>;

const settingsParts: SettingsPart[] = [];

/** Another area's part of the workspace settings object (its provider, with its key left out). */
export function addSettingsView(part: SettingsPart): void {
  settingsParts.push(part);
}

/** The whole settings object of a workspace, as every settings route answers it. */
export function workspaceSettingsView(store: Store, workspaceId: string) {
  const view: Record<string, unknown> = { ...settingsView(servicesOf(store), workspaceId) };
  for (const part of settingsParts) Object.assign(view, part(store, workspaceId));
  return view;
}

function settingsView(state: Services, workspaceId: string) {
  const storage = state.storage.get(workspaceId);
  const mail = state.mail.get(workspaceId);
  return {
    storage: storage
      ? {
          endpoint: storage.endpoint,
          region: storage.region,
          bucket: storage.bucket,
          accessKeyId: storage.accessKeyId,
          forcePathStyle: storage.forcePathStyle,
          prefix: storage.prefix,
          secretSet: Boolean(storage.secretAccessKey),
        }
      : null,
    mail: mail ? { host: mail.host, port: mail.port, secure: mail.secure, user: mail.user, from: mail.from, passwordSet: Boolean(mail.password) } : null,
    canStoreSecrets: state.hasSecretKey,
  };
}
