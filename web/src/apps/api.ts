import { enc } from "../api/client";
import { UNREADABLE_ANSWER } from "../api/errors";
import { answerOf, choiceOf, countOf, idOf, numberOrNull, textNullOrAbsent, textOrNull } from "../api/recordFields";
import { apiRequest, type HttpMethod } from "../api/request";
import { booleanOrAbsent, isRecord, listOf, numberOrAbsent, textOrAbsent, textsOf, withoutDirectionControls } from "../lib/outside";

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

interface AppGrant {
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

/**
 * A record of its known fields, with its data in a table without a prototype, read by the schema's
 * field names (each value still of whatever type the app wrote).
 */
function readRecord(raw: unknown): AppRecord {
  const source = plainObject(raw) ?? {};
  const record: AppRecord = { id: textOrAbsent(source.id) ?? "", data: Object.assign(ownTable<unknown>(), plainObject(source.data)) };
  for (const key of ["key", "createdBy", "createdAt", "updatedBy", "updatedAt"] as const) {
    const text = textOrAbsent(source[key]);
    if (text !== undefined) record[key] = text;
  }
  const comments = numberOrAbsent(source.comments);
  if (comments !== undefined) record.comments = comments;
  return record;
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

// ---------------------------------------------------------------------------------------
// Reading what the server sends
//
// Apps as the server sends them (in the directory's list, one app's detail with its versions,
// activity and grants, saved views, record counts and comments, a move's preview, a launch):
// read once where they enter. An app without an id or a name is left out, and its name loses
// direction controls; any other field of the wrong type is absent, or its default where views
// rely on it.

const RELEASE_STATES = ["live", "candidate", "retired", "declined", "withdrawn", "draft"] as const;
const FILTER_OPS = ["eq", "ne", "contains", "gt", "lt", "empty", "not_empty"] as const;

const appNameOf = (value: unknown): string | undefined => {
  const text = textOrAbsent(value);
  return text === undefined ? undefined : withoutDirectionControls(text);
};

function readRelease(value: unknown): AppRelease | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  if (!id) return null;
  const release: AppRelease = { id, status: choiceOf(value.status, RELEASE_STATES) ?? "draft", createdAt: textOrAbsent(value.createdAt) ?? "" };
  for (const key of ["number", "files", "size"] as const) {
    const number = numberOrAbsent(value[key]);
    if (number !== undefined) release[key] = number;
  }
  if (value.restoredFrom === null || numberOrAbsent(value.restoredFrom) !== undefined) release.restoredFrom = numberOrNull(value.restoredFrom);
  for (const key of ["publishedAt", "publishedBy", "createdBy"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) release[key] = text;
  }
  const note = textOrAbsent(value.note);
  if (note !== undefined) release.note = note;
  return release;
}

function readActivity(value: unknown): NonNullable<App["activity"]>[number] | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const text = textOrAbsent(value.text);
  return id && text !== undefined ? { id, actorId: textOrAbsent(value.actorId) ?? "", text, at: textOrAbsent(value.at) ?? "" } : null;
}

function readGrant(value: unknown): AppGrant | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const agentId = idOf(value.agentId);
  return id && agentId ? { id, agentId, expiresAt: textOrNull(value.expiresAt), grantedBy: textOrAbsent(value.grantedBy) ?? "" } : null;
}

function readLive(value: unknown): App["live"] {
  if (!isRecord(value)) return null;
  const number = numberOrAbsent(value.number);
  const versionId = idOf(value.versionId);
  return number !== undefined && versionId ? { number, versionId } : null;
}

/** An app, or null without an id or a name. */
export function readApp(value: unknown): App | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const name = appNameOf(value.name);
  if (!id || name === undefined) return null;
  const app: App = {
    id,
    name,
    roomId: textOrAbsent(value.roomId) ?? "",
    visibility: choiceOf(value.visibility, ["room", "workspace"] as const) ?? "room",
  };
  for (const key of ["description", "icon", "createdBy", "updatedAt"] as const) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) app[key] = text;
  }
  for (const key of ["archivedAt", "pendingRequestId"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) app[key] = text;
  }
  for (const key of ["pinned", "canManage", "draftChanged", "hasData"] as const) {
    const flag = booleanOrAbsent(value[key]);
    if (flag !== undefined) app[key] = flag;
  }
  if ("live" in value) app.live = readLive(value.live);
  if (Array.isArray(value.versions)) app.versions = listOf(value.versions, readRelease, "an app's version");
  if (Array.isArray(value.activity)) app.activity = listOf(value.activity, readActivity, "an app's activity line");
  if (Array.isArray(value.networkAllow)) app.networkAllow = textsOf(value.networkAllow);
  if (Array.isArray(value.grants)) app.grants = listOf(value.grants, readGrant, "an app's grant");
  if ("schema" in value) app.schema = readSchema(value.schema);
  if ("draftSchema" in value) app.draftSchema = readSchema(value.draftSchema);
  return app;
}

/** The apps of a list that can be read; the others are left out and told once. */
export function readApps(value: unknown): App[] {
  return listOf(value, readApp, "an app");
}

/** The app a call answers with; an answer that can't be read fails with a sentence saying so. */
export function appAnswer(value: unknown): App {
  return answerOf(value, readApp, "an app");
}

/** A grant a call answers with; an answer that can't be read fails with a sentence saying so. */
function grantAnswer(value: unknown): AppGrant {
  return answerOf(value, readGrant, "an app's grant");
}

function readFilter(value: unknown): AppFilter | null {
  if (!isRecord(value)) return null;
  const field = textOrAbsent(value.field);
  const op = choiceOf(value.op, FILTER_OPS);
  if (field === undefined || !op) return null;
  return "value" in value ? { field, op, value: value.value } : { field, op };
}

function readView(value: unknown): SavedView | null {
  if (!isRecord(value)) return null;
  const entity = textOrAbsent(value.entity);
  const name = appNameOf(value.name);
  if (entity === undefined || name === undefined) return null;
  const config = isRecord(value.config) ? value.config : {};
  const view: SavedView = {
    entity,
    name,
    kind: choiceOf(value.kind, ["table", "board", "calendar"] as const) ?? "table",
    config: { filter: listOf(config.filter, readFilter, "a saved view's filter"), groupBy: textOrNull(config.groupBy), dateField: textOrNull(config.dateField) },
  };
  const id = idOf(value.id);
  if (id) view.id = id;
  return view;
}

/** A saved view a call answers with; an answer that can't be read fails with a sentence saying so. */
export function viewAnswer(value: unknown): SavedView {
  return answerOf(value, readView, "a saved view");
}

/** Counts by entity, in a table without a prototype: an entity's name is the app author's. */
function readCounts(value: unknown): Record<string, number> {
  const counts = Object.create(null) as Record<string, number>;
  if (!isRecord(value)) return counts;
  for (const name of Object.keys(value)) counts[name] = countOf(value[name]);
  return counts;
}

/** An app's saved views and its record counts in each environment. */
export function readAppData(value: unknown): { views: SavedView[]; counts: Record<AppEnv, Record<string, number>> } {
  const answer = isRecord(value) ? value : {};
  const counts = isRecord(answer.counts) ? answer.counts : {};
  return { views: listOf(answer.views, readView, "a saved view"), counts: { live: readCounts(counts.live), preview: readCounts(counts.preview) } };
}

export interface AppComment {
  id: string;
  authorId: string;
  body: string;
  at: string;
}

function readComment(value: unknown): AppComment | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const body = textOrAbsent(value.body);
  return id && body !== undefined ? { id, authorId: textOrAbsent(value.authorId) ?? "", body, at: textOrAbsent(value.at) ?? "" } : null;
}

/** A record's comments, leaving out those that can't be read. */
export function readComments(value: unknown): AppComment[] {
  return listOf(value, readComment, "a record's comment");
}

/** A comment a call answers with; an answer that can't be read fails with a sentence saying so. */
function commentAnswer(value: unknown): AppComment {
  return answerOf(value, readComment, "a record's comment");
}

const readNames = (value: unknown) => listOf(value, (item) => (isRecord(item) && typeof item.name === "string" ? { name: item.name } : null), "a person's name");

function readMovePreview(value: unknown): MovePreview | null {
  if (!isRecord(value) || !isRecord(value.to)) return null;
  const id = idOf(value.to.id);
  if (!id) return null;
  return {
    to: { id, label: textOrAbsent(value.to.label) ?? "" },
    gain: readNames(value.gain),
    lose: readNames(value.lose),
    records: countOf(value.records),
    visibilityAfter: choiceOf(value.visibilityAfter, ["room", "workspace"] as const) ?? "room",
    pausesAutomations: countOf(value.pausesAutomations),
  };
}

/** What a move would change; an answer that can't be read fails with a sentence saying so. */
export function movePreviewAnswer(value: unknown): MovePreview {
  return answerOf(value, readMovePreview, "a move's preview");
}

/** Where an app launches; an answer without an address fails with a sentence saying so. */
export function launchAnswer(value: unknown): LaunchAnswer {
  return answerOf(
    value,
    (answer) => (isRecord(answer) && idOf(answer.url) ? { url: answer.url as string, env: choiceOf(answer.env, ["live", "preview"] as const) ?? "live" } : null),
    "an app's launch",
  );
}

/** An app's token; an answer without one fails with a sentence saying so. */
function tokenAnswer(value: unknown): TokenAnswer {
  return answerOf(
    value,
    (answer) => (isRecord(answer) && idOf(answer.token) ? { token: answer.token as string, expiresAt: textOrAbsent(answer.expiresAt) ?? "" } : null),
    "an app's token",
  );
}

/** The apps calls of one account and workspace. */
export function appsApi(server: string, token: string | null, workspaceId: string | null) {
  const req = <T>(method: HttpMethod, path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  const app = (id: string) => `/api/apps/${enc(id)}`;
  // Apps, views, comments and launches are read where they enter: views never meet a field of another type.
  const read = async <T>(reader: (value: unknown) => T, method: HttpMethod, path: string, body?: unknown): Promise<T> => reader(await req<unknown>(method, path, body));
  return {
    list: (options: { roomId?: string | null; archived?: boolean } = {}) => {
      const params = new URLSearchParams();
      if (options.roomId) params.set("roomId", options.roomId);
      if (options.archived) params.set("archived", "1");
      const text = params.toString();
      return read(readApps, "GET", "/api/apps" + (text ? `?${text}` : ""));
    },
    get: (id: string) => read(appAnswer, "GET", app(id)),
    create: (body: { roomId: string; name: string; icon: string; template: "dashboard" | "blank" }) => read(appAnswer, "POST", "/api/apps", body),
    update: (id: string, body: Partial<Pick<App, "name" | "icon" | "description" | "visibility" | "networkAllow">>) => read(appAnswer, "PATCH", app(id), body),
    archive: (id: string) => read(appAnswer, "POST", `${app(id)}/archive`, {}),
    restore: (id: string) => read(appAnswer, "POST", `${app(id)}/restore`, {}),
    pin: (id: string, pinned: boolean) => req<unknown>(pinned ? "PUT" : "DELETE", `${app(id)}/pin`),
    launch: (id: string, options: { draft?: boolean; versionId?: string | null }) =>
      read(launchAnswer, "POST", `${app(id)}/launch`, { draft: Boolean(options.draft), versionId: options.versionId ?? null }),
    token: (id: string, env: AppEnv) => read(tokenAnswer, "POST", `${app(id)}/token`, { env }),
    publish: (id: string, note = "") => read(appAnswer, "POST", `${app(id)}/publish`, { note }),
    rollback: (id: string, versionId: string) => read(appAnswer, "POST", `${app(id)}/rollback`, { versionId }),
    resetPreview: (id: string) => req<unknown>("POST", `${app(id)}/preview/reset`, {}),
    decide: (requestId: string, action: "publish" | "decline", standing: Standing | null = null) =>
      req<unknown>("POST", `/api/app-publish-requests/${enc(requestId)}/decide`, { action, standing }),
    movePreview: (id: string, to: string) => read(movePreviewAnswer, "GET", `${app(id)}/move?to=${enc(to)}`),
    move: (id: string, to: string) => read(appAnswer, "POST", `${app(id)}/move`, { to }),
    decideMove: (requestId: string, action: "confirm" | "cancel") => req<unknown>("POST", `/api/app-move-requests/${enc(requestId)}/decide`, { action }),
    grant: (id: string, agentId: string, standing: Standing) => read(grantAnswer, "POST", `${app(id)}/grants`, { agentId, standing }),
    revoke: (id: string, grantId: string) => req<unknown>("DELETE", `${app(id)}/grants/${enc(grantId)}`),
    data: (id: string) => read(readAppData, "GET", `${app(id)}/data`),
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
      req<{ record?: unknown; comments?: unknown }>("GET", `${app(id)}/records/${enc(recordId)}/comments?env=${enc(env)}`).then((answer) => {
        if (!isRecord(answer) || !isRecord(answer.record)) throw new Error(UNREADABLE_ANSWER);
        return { record: readRecord(answer.record), comments: readComments(answer.comments) };
      }),
    comment: (id: string, env: AppEnv, recordId: string, body: string) => read(commentAnswer, "POST", `${app(id)}/records/${enc(recordId)}/comments`, { env, body }),
    saveView: (id: string, view: SavedView) =>
      view.id ? read(viewAnswer, "PUT", `${app(id)}/views/${enc(view.id)}`, view) : read(viewAnswer, "POST", `${app(id)}/views`, view),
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
