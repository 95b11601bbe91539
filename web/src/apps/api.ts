import { enc } from "../api/client";
import { apiRequest, type HttpMethod } from "../api/request";

/** An app as the server describes it; the detail fields come only with `get`. */
export interface App {
  id: string;
  name: string;
  description?: string;
  icon?: string;
  roomId: string;
  visibility: "room" | "workspace";
  pinned?: boolean;
  createdBy?: string;
  updatedAt?: string;
  archivedAt?: string | null;
  canManage?: boolean;
  live?: { number: number; versionId: string } | null;
  draftChanged?: boolean;
  pendingRequestId?: string | null;
  hasData?: boolean;
  versions?: AppRelease[];
  activity?: { id: string; actorId: string; text: string; at: string }[];
  networkAllow?: string[];
  grants?: AppGrant[];
  schema?: AppSchema;
  draftSchema?: AppSchema;
}

export interface AppRelease {
  id: string;
  number?: number;
  status: "live" | "candidate" | "retired" | "declined" | "withdrawn" | "draft";
  restoredFrom?: number | null;
  publishedAt?: string | null;
  publishedBy?: string | null;
  createdAt: string;
  createdBy?: string | null;
  note?: string;
  files?: number;
  size?: number;
}

export interface AppGrant {
  id: string;
  agentId: string;
  expiresAt: string | null;
  grantedBy: string;
}

type FieldType = "text" | "long_text" | "number" | "boolean" | "date" | "datetime" | "select" | "multi_select" | "person" | "url" | "json";

export interface AppField {
  type: FieldType;
  label?: string;
  options?: string[];
  required?: boolean;
}

export interface AppEntity {
  label?: string;
  fields: Record<string, AppField>;
  titleField?: string;
  peopleCanEdit?: boolean;
}

interface AppSchema {
  entities: Record<string, AppEntity>;
}

const plainObject = (value: unknown): Record<string, unknown> | null =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;

/** A table without a prototype: a name from outside finds its own entry or nothing. */
const ownTable = <T>(): Record<string, T> => Object.create(null) as Record<string, T>;

function readField(raw: unknown): AppField | null {
  const source = plainObject(raw);
  if (!source || typeof source.type !== "string") return null;
  const field: AppField = { type: source.type as FieldType };
  if (typeof source.label === "string") field.label = source.label;
  if (Array.isArray(source.options)) field.options = source.options.filter((option): option is string => typeof option === "string");
  if (source.required === true) field.required = true;
  return field;
}

/**
 * An app's data schema as the interface reads it. The app's author writes it, so its entities and
 * fields are kept in tables without a prototype (an entity named "constructor" is just a name) and
 * a part of the wrong type is left out.
 */
export function readSchema(raw: unknown): AppSchema {
  const entities = ownTable<AppEntity>();
  for (const [name, value] of Object.entries(plainObject(plainObject(raw)?.entities) ?? {})) {
    const source = plainObject(value);
    if (!source) continue;
    const fields = ownTable<AppField>();
    for (const [fieldName, fieldValue] of Object.entries(plainObject(source.fields) ?? {})) {
      const field = readField(fieldValue);
      if (field) fields[fieldName] = field;
    }
    const entity: AppEntity = { fields };
    if (typeof source.label === "string") entity.label = source.label;
    if (typeof source.titleField === "string" && Object.hasOwn(fields, source.titleField)) entity.titleField = source.titleField;
    if (typeof source.peopleCanEdit === "boolean") entity.peopleCanEdit = source.peopleCanEdit;
    entities[name] = entity;
  }
  return { entities };
}

/** A record with its data in a table without a prototype, read by the schema's field names. */
function readRecord<T extends { data?: unknown }>(record: T): T {
  return { ...record, data: Object.assign(ownTable<unknown>(), plainObject(record.data)) };
}

export interface AppRecord {
  id: string;
  key?: string;
  data: Record<string, unknown>;
  comments?: number;
  createdBy?: string;
  createdAt?: string;
  updatedBy?: string;
  updatedAt?: string;
}

export interface AppFilter {
  field: string;
  op: "eq" | "ne" | "contains" | "gt" | "lt" | "empty" | "not_empty";
  value?: unknown;
}

export interface SavedView {
  id?: string;
  entity: string;
  name: string;
  kind: "table" | "board" | "calendar";
  config: { filter: AppFilter[]; groupBy: string | null; dateField: string | null };
}

export type AppEnv = "live" | "preview";

export interface LaunchAnswer {
  url: string;
  env: AppEnv;
}

export interface TokenAnswer {
  token: string;
  expiresAt: string;
}

export interface MovePreview {
  to: { id: string; label: string };
  gain: { name: string }[];
  lose: { name: string }[];
  records: number;
  visibilityAfter: "room" | "workspace";
  pausesAutomations: number;
}

export type Standing = "24h" | "always";

/** The apps calls of one account and workspace. */
export function appsApi(server: string, token: string | null, workspaceId: string | null) {
  const req = <T>(method: HttpMethod, path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  const app = (id: string) => `/api/apps/${enc(id)}`;
  return {
    list: (options: { roomId?: string | null; archived?: boolean } = {}) => {
      const params = new URLSearchParams();
      if (options.roomId) params.set("roomId", options.roomId);
      if (options.archived) params.set("archived", "1");
      const text = params.toString();
      return req<App[]>("GET", "/api/apps" + (text ? `?${text}` : ""));
    },
    get: (id: string) => req<App>("GET", app(id)),
    create: (body: { roomId: string; name: string; icon: string; template: "dashboard" | "blank" }) => req<App>("POST", "/api/apps", body),
    update: (id: string, body: Partial<Pick<App, "name" | "icon" | "description" | "visibility" | "networkAllow">>) => req<App>("PATCH", app(id), body),
    archive: (id: string) => req<App>("POST", `${app(id)}/archive`, {}),
    restore: (id: string) => req<App>("POST", `${app(id)}/restore`, {}),
    pin: (id: string, pinned: boolean) => req<unknown>(pinned ? "PUT" : "DELETE", `${app(id)}/pin`),
    launch: (id: string, options: { draft?: boolean; versionId?: string | null }) =>
      req<LaunchAnswer>("POST", `${app(id)}/launch`, { draft: Boolean(options.draft), versionId: options.versionId ?? null }),
    token: (id: string, env: AppEnv) => req<TokenAnswer>("POST", `${app(id)}/token`, { env }),
    publish: (id: string, note = "") => req<App>("POST", `${app(id)}/publish`, { note }),
    rollback: (id: string, versionId: string) => req<App>("POST", `${app(id)}/rollback`, { versionId }),
    resetPreview: (id: string) => req<unknown>("POST", `${app(id)}/preview/reset`, {}),
    decide: (requestId: string, action: "publish" | "decline", standing: Standing | null = null) =>
      req<unknown>("POST", `/api/app-publish-requests/${enc(requestId)}/decide`, { action, standing }),
    movePreview: (id: string, to: string) => req<MovePreview>("GET", `${app(id)}/move?to=${enc(to)}`),
    move: (id: string, to: string) => req<App>("POST", `${app(id)}/move`, { to }),
    decideMove: (requestId: string, action: "confirm" | "cancel") => req<unknown>("POST", `/api/app-move-requests/${enc(requestId)}/decide`, { action }),
    grant: (id: string, agentId: string, standing: Standing) => req<AppGrant>("POST", `${app(id)}/grants`, { agentId, standing }),
    revoke: (id: string, grantId: string) => req<unknown>("DELETE", `${app(id)}/grants/${enc(grantId)}`),
    data: (id: string) => req<{ views: SavedView[]; counts: Record<AppEnv, Record<string, number>> }>("GET", `${app(id)}/data`),
    records: (
      id: string,
      body: { env: AppEnv; entity: string; filter: AppFilter[]; search?: string; limit: number; cursor?: string | null; sort?: { field: string; dir: "asc" | "desc" }[] },
    ) =>
      req<{ records: AppRecord[]; total: number; nextCursor: string | null }>("POST", `${app(id)}/records/search`, body).then((answer) => ({
        ...answer,
        records: (Array.isArray(answer.records) ? answer.records : []).map(readRecord),
      })),
    query: (id: string, env: AppEnv, query: unknown) => req<unknown>("POST", `${app(id)}/query`, { env, query }),
    addRecord: (id: string, env: AppEnv, entity: string, data: Record<string, unknown>) => req<AppRecord>("POST", `${app(id)}/records`, { env, entity, data }).then(readRecord),
    updateRecord: (id: string, env: AppEnv, recordId: string, data: Record<string, unknown>) =>
      req<AppRecord>("PATCH", `${app(id)}/records/${enc(recordId)}`, { env, data }).then(readRecord),
    deleteRecord: (id: string, env: AppEnv, recordId: string) => req<unknown>("DELETE", `${app(id)}/records/${enc(recordId)}?env=${enc(env)}`),
    comments: (id: string, env: AppEnv, recordId: string) =>
      req<{ record: AppRecord; comments: { id: string; authorId: string; body: string; at: string }[] }>(
        "GET",
        `${app(id)}/records/${enc(recordId)}/comments?env=${enc(env)}`,
      ).then((answer) => ({ ...answer, record: readRecord(answer.record) })),
    comment: (id: string, env: AppEnv, recordId: string, body: string) =>
      req<{ id: string; authorId: string; body: string; at: string }>("POST", `${app(id)}/records/${enc(recordId)}/comments`, { env, body }),
    saveView: (id: string, view: SavedView) =>
      view.id ? req<SavedView>("PUT", `${app(id)}/views/${enc(view.id)}`, view) : req<SavedView>("POST", `${app(id)}/views`, view),
    deleteView: (id: string, viewId: string) => req<unknown>("DELETE", `${app(id)}/views/${enc(viewId)}`),
  };
}

export type AppsApi = ReturnType<typeof appsApi>;

/** "v2", "v2 · draft changed", or "Draft" for an app never published. */
export function appVersionLabel(app: Pick<App, "live" | "draftChanged">): string {
  if (!app.live) return "Draft";
  return `v${app.live.number}${app.draftChanged ? " · draft changed" : ""}`;
}

// ---------------------------------------------------------------------------------------
// The theme an app is told about

export interface AppTheme {
  mode: "dark" | "light";
  tokens: Partial<Record<ThemeToken, string>>;
}

type ThemeToken = "bg" | "raised" | "sunken" | "text" | "strong" | "muted" | "faint" | "line" | "grid" | "axis";

/** Each token and the page's colour variable it is read from. */
const THEME_VARIABLES: Readonly<Record<ThemeToken, string>> = {
  bg: "--qv-bg",
  raised: "--qv-surface",
  sunken: "--qv-surface-2",
  text: "--qv-text",
  strong: "--qv-text",
  muted: "--qv-text-2",
  faint: "--qv-text-3",
  line: "--qv-line",
  grid: "--qv-surface-3",
  axis: "--qv-line-strong",
};

const HEX_COLOUR = /^#[0-9a-f]{3,8}$/i;
const RGB_COLOUR = /^rgba?\(\s*[\d.\s,%/]+\)$/i;

/** Only plain colours reach an app: anything else could smuggle CSS into its page. */
export function isPlainColour(value: string): boolean {
  return HEX_COLOUR.test(value) || RGB_COLOUR.test(value);
}

/** The page's colour mode and colours, read now. */
export function readAppTheme(doc: Document = document, win: Window = window): AppTheme {
  const root = doc.documentElement;
  const attribute = root.getAttribute("data-theme");
  const mode: "dark" | "light" =
    attribute === "dark" || attribute === "light" ? attribute : win.matchMedia?.("(prefers-color-scheme: dark)").matches ? "dark" : "light";
  const style = win.getComputedStyle(root);
  const tokens: AppTheme["tokens"] = {};
  for (const [token, variable] of Object.entries(THEME_VARIABLES) as [ThemeToken, string][]) {
    const value = style.getPropertyValue(variable).trim();
    if (value && isPlainColour(value)) tokens[token] = value;
  }
  return { mode, tokens };
}

// ---------------------------------------------------------------------------------------
// Allowed hosts

/**
 * An allowed host as an origin, or null when it can't be one. The value becomes part of the app's
 * content policy on the server, so anything that isn't a plain scheme, host and port is refused.
 */
export function normalizeAllowedHost(input: string): string | null {
  let text = input.trim().toLowerCase().replace(/\/+$/, "");
  if (!text || /[\s;,*'"]/.test(text)) return null;
  if (!text.startsWith("http://") && !text.startsWith("https://")) {
    // Another scheme isn't a host to put "https://" in front of.
    if (/^[a-z][a-z0-9+.-]*:/.test(text) && !/^[^:/]+:\d+(\/|$)/.test(text)) return null;
    text = `https://${text}`;
  }
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if ((url.protocol !== "http:" && url.protocol !== "https:") || !url.hostname || url.username || url.password) return null;
  return url.origin;
}
