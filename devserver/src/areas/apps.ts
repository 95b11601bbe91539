import { randomBytes } from "node:crypto";
import type { Ctx, DevServer, Handler } from "../routing.ts";
import { HttpError, noContent } from "../http.ts";
import { publishMessage, newMessageRecord } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, MemberRecord, MessageRecord } from "../types.ts";
import { blankFiles, dashboardFiles, linkFollowingFiles } from "./appHostFiles.ts";
import { notFound } from "./util.ts";

/*
 * Apps: small web apps agents build in a conversation. Each keeps a draft and numbered releases,
 * records in two environments (live and preview), publish and move requests that leave cards in the
 * conversation, and grants that let an agent publish without asking. Launching gives an address on
 * this server's app host; the app then asks the interface for a short-lived token bound to one app
 * and one environment, and only the records calls accept it.
 */

type Env = "live" | "preview";

interface Field {
  type: string;
  label?: string;
  options?: string[];
  required?: boolean;
}
interface Entity {
  label?: string;
  fields: Record<string, Field>;
  titleField?: string;
  peopleCanEdit?: boolean;
}
interface Schema {
  entities: Record<string, Entity>;
}
interface Release {
  id: string;
  number?: number;
  status: "live" | "candidate" | "retired" | "declined" | "withdrawn";
  restoredFrom: number | null;
  publishedAt: string | null;
  publishedBy: string | null;
  createdAt: string;
  createdBy: string | null;
  note: string;
  files: Record<string, string>;
  schema: Schema;
}
interface AppRecordRow {
  id: string;
  key: string;
  data: Record<string, unknown>;
  createdBy: string;
  createdAt: string;
  updatedBy: string;
  updatedAt: string;
}
interface Comment {
  id: string;
  authorId: string;
  body: string;
  at: string;
}
interface SavedView {
  id: string;
  entity: string;
  name: string;
  kind: string;
  config: unknown;
}
interface Grant {
  id: string;
  agentId: string;
  expiresAt: string | null;
  grantedBy: string;
}
interface AppState {
  id: string;
  workspaceId: string;
  name: string;
  description: string;
  icon: string;
  roomId: string;
  visibility: "room" | "workspace";
  pinnedBy: Set<string>;
  createdBy: string;
  createdAt: string;
  updatedAt: string;
  archivedAt: string | null;
  networkAllow: string[];
  releases: Release[];
  draft: { files: Record<string, string>; schema: Schema; changed: boolean; createdAt: string };
  pendingRequestId: string | null;
  activity: { id: string; actorId: string; text: string; at: string }[];
  grants: Grant[];
  records: Record<Env, Map<string, AppRecordRow[]>>;
  comments: Map<string, Comment[]>;
  views: SavedView[];
  seq: number;
}
interface PublishRequest {
  id: string;
  appId: string;
  releaseId: string;
  agentId: string;
  messageId: string;
  status: "open" | "published" | "declined" | "replaced";
}
interface MoveRequest {
  id: string;
  appId: string;
  kind: "move" | "archive";
  to: string | null;
  requesterId: string;
  messageId: string;
  status: "open" | "done" | "cancelled" | "replaced";
  why: string;
}
interface AppToken {
  appId: string;
  env: Env;
  memberId: string;
  expiresAt: number;
}
interface Launch {
  appId: string;
  files: Record<string, string>;
  networkAllow: string[];
}

interface AppsBook {
  apps: Map<string, AppState>;
  publishRequests: Map<string, PublishRequest>;
  moveRequests: Map<string, MoveRequest>;
  tokens: Map<string, AppToken>;
  launches: Map<string, Launch>;
}

const TOKEN_LIFETIME_MS = 10 * 60_000;
const books = new WeakMap<Store, AppsBook>();

/** Reached through a stand-in of the store (the demo's seeding clock), the store itself. */
const RAW_STORE = Symbol("raw store");

function appsBook(given: Store): AppsBook {
  const store = ((given as unknown as Record<symbol, Store | undefined>)[RAW_STORE] ?? given) as Store;
  let book = books.get(store);
  if (!book) {
    book = { apps: new Map(), publishRequests: new Map(), moveRequests: new Map(), tokens: new Map(), launches: new Map() };
    books.set(store, book);
  }
  return book;
}

const secret = (prefix: string) => `${prefix}_${randomBytes(24).toString("hex")}`;

// ---------------------------------------------------------------------------------------
// Reading apps

function liveRelease(app: AppState): Release | undefined {
  return app.releases.find((r) => r.status === "live");
}

function canSee(store: Store, app: AppState, member: MemberRecord): boolean {
  if (app.workspaceId !== member.workspaceId) return false;
  if (app.visibility === "workspace") return true;
  const room = store.conversations.get(app.roomId);
  return Boolean(room && store.canRead(room, member));
}

function canManage(store: Store, app: AppState, member: MemberRecord): boolean {
  const room = store.conversations.get(app.roomId);
  return Boolean(room && member.kind === "human" && room.memberIds.includes(member.id));
}

function appView(store: Store, app: AppState, member: MemberRecord, detail = false) {
  const live = liveRelease(app);
  const view: Record<string, unknown> = {
    id: app.id,
    name: app.name,
    description: app.description,
    icon: app.icon,
    roomId: app.roomId,
    visibility: app.visibility,
    pinned: app.pinnedBy.has(member.id),
    createdBy: app.createdBy,
    updatedAt: app.updatedAt,
    archivedAt: app.archivedAt,
    canManage: canManage(store, app, member),
    live: live ? { number: live.number, versionId: live.id } : null,
    draftChanged: app.draft.changed,
    pendingRequestId: app.pendingRequestId,
    hasData: Object.keys((live?.schema ?? app.draft.schema).entities).length > 0,
  };
  if (detail) {
    const manager = canManage(store, app, member);
    view.versions = [...app.releases]
      .filter((r) => manager || r.status !== "withdrawn")
      .reverse()
      .map(({ files, schema: _schema, ...release }) => ({ ...release, files: Object.keys(files).length, size: Object.values(files).reduce((n, f) => n + Buffer.byteLength(f), 0) }));
    view.activity = [...app.activity].reverse();
    view.networkAllow = app.networkAllow;
    view.grants = app.grants.filter((g) => !g.expiresAt || Date.parse(g.expiresAt) > Date.now());
    view.schema = live?.schema ?? { entities: {} };
    view.draftSchema = app.draft.schema;
  }
  return view;
}

function findApp(ctx: Ctx, id: string) {
  const { member } = ctx.membership();
  const app = appsBook(ctx.app.store).apps.get(id);
  if (!app || !canSee(ctx.app.store, app, member)) throw new HttpError(404, "You can't see this app any more.");
  return { member, app };
}

function managedApp(ctx: Ctx, id: string) {
  const found = findApp(ctx, id);
  if (!canManage(ctx.app.store, found.app, found.member)) throw new HttpError(403, `Only the people in the app's conversation change it.`);
  return found;
}

function note(app: AppState, store: Store, actorId: string, text: string) {
  app.activity.push({ id: store.newId("act"), actorId, text, at: store.now() });
  app.updatedAt = store.now();
}

function publishApp(server: DevServer, app: AppState, type: "app.changed" | "app.removed" = "app.changed") {
  server.hub.publish(app.workspaceId, { type, appId: app.id }, type === "app.removed" ? undefined : (member) => canSee(server.store, app, member));
}

function publishRecords(server: DevServer, app: AppState, env: Env, entity: string, ids: string[], change: string) {
  server.hub.publish(app.workspaceId, { type: "app.records.changed", appId: app.id, env, entity, ids, change }, (member) => canSee(server.store, app, member));
}

// ---------------------------------------------------------------------------------------
// Records

function recordsAccess(ctx: Ctx, appId: string, env: Env): { app: AppState; memberId: string; person: MemberRecord | null } {
  const store = ctx.app.store;
  const book = appsBook(store);
  const given = ctx.token();
  if (given?.startsWith("apptok_")) {
    const grant = book.tokens.get(given);
    if (!grant || grant.expiresAt < Date.now()) throw new HttpError(401, "This app's token has run out. Ask for a fresh one.");
    if (grant.appId !== appId || grant.env !== env) throw new HttpError(403, "This token is for another app or other data.");
    const app = book.apps.get(appId);
    if (!app || app.archivedAt) throw notFound("app");
    return { app, memberId: grant.memberId, person: null };
  }
  const { member, app } = findApp(ctx, appId);
  return { app, memberId: member.id, person: member };
}

function envOf(value: unknown): Env {
  if (value === "live" || value === "preview") return value;
  throw new HttpError(400, "Say which data: live or preview.");
}

function schemaOf(app: AppState, env: Env): Schema {
  return env === "live" ? (liveRelease(app)?.schema ?? { entities: {} }) : app.draft.schema;
}

function table(app: AppState, env: Env, entity: string): AppRecordRow[] {
  let rows = app.records[env].get(entity);
  if (!rows) {
    rows = [];
    app.records[env].set(entity, rows);
  }
  return rows;
}

function matches(value: unknown, op: string, wanted: unknown): boolean {
  const empty = value === null || value === undefined || value === "" || (Array.isArray(value) && value.length === 0);
  switch (op) {
    case "empty":
      return empty;
    case "not_empty":
      return !empty;
    case "eq":
      return Array.isArray(value) ? value.includes(wanted) : String(value ?? "") === String(wanted ?? "");
    case "ne":
      return Array.isArray(value) ? !value.includes(wanted) : String(value ?? "") !== String(wanted ?? "");
    case "contains":
      return String(Array.isArray(value) ? value.join(" ") : (value ?? "")).toLowerCase().includes(String(wanted ?? "").toLowerCase());
    case "gt":
      return typeof value === "number" ? value > Number(wanted) : String(value ?? "") > String(wanted ?? "");
    case "lt":
      return typeof value === "number" ? value < Number(wanted) : String(value ?? "") < String(wanted ?? "");
    default:
      return true;
  }
}

function recordView(app: AppState, row: AppRecordRow) {
  return { ...row, comments: app.comments.get(row.id)?.length ?? 0 };
}

function cleanData(entity: Entity, data: unknown): Record<string, unknown> {
  if (!data || typeof data !== "object" || Array.isArray(data)) throw new HttpError(400, "Send the record's fields as an object.");
  const out: Record<string, unknown> = {};
  for (const [name, value] of Object.entries(data as Record<string, unknown>)) {
    const field = entity.fields[name];
    if (!field) throw new HttpError(400, `This app's records have no field “${name}”.`);
    if (field.type === "select" && value !== null && !(field.options ?? []).includes(String(value))) {
      throw new HttpError(400, `“${String(value)}” isn't one of the choices for ${field.label ?? name}.`);
    }
    out[name] = value;
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Releases and requests

function newApp(store: Store, fields: { workspaceId: string; roomId: string; name: string; icon: string; createdBy: string; template: "dashboard" | "blank"; schema?: Schema; description?: string }): AppState {
  const at = store.now();
  const app: AppState = {
    id: store.newId("app"),
    workspaceId: fields.workspaceId,
    name: fields.name,
    description: fields.description ?? "",
    icon: fields.icon,
    roomId: fields.roomId,
    visibility: "room",
    pinnedBy: new Set(),
    createdBy: fields.createdBy,
    createdAt: at,
    updatedAt: at,
    archivedAt: null,
    networkAllow: [],
    releases: [],
    draft: { files: fields.template === "dashboard" ? dashboardFiles(fields.name) : blankFiles(fields.name), schema: fields.schema ?? { entities: {} }, changed: true, createdAt: at },
    pendingRequestId: null,
    activity: [],
    grants: [],
    records: { live: new Map(), preview: new Map() },
    comments: new Map(),
    views: [],
    seq: 0,
  };
  appsBook(store).apps.set(app.id, app);
  note(app, store, fields.createdBy, "created the app");
  return app;
}

function makeLive(store: Store, app: AppState, release: Release, by: string) {
  const previous = liveRelease(app);
  if (previous) previous.status = "retired";
  release.status = "live";
  release.number = Math.max(0, ...app.releases.map((r) => r.number ?? 0)) + 1;
  release.publishedAt = store.now();
  release.publishedBy = by;
  // Records of the new release's entities start from the preview data the first time.
  for (const entity of Object.keys(release.schema.entities)) {
    if (!app.records.live.has(entity)) app.records.live.set(entity, structuredClone(app.records.preview.get(entity) ?? []));
  }
}

function publishDraft(store: Store, app: AppState, by: string, noteText: string): Release {
  const release: Release = {
    id: store.newId("rel"),
    status: "live",
    restoredFrom: null,
    publishedAt: null,
    publishedBy: null,
    createdAt: store.now(),
    createdBy: by,
    note: noteText,
    files: { ...app.draft.files },
    schema: structuredClone(app.draft.schema),
  };
  app.releases.push(release);
  makeLive(store, app, release, by);
  app.draft.changed = false;
  note(app, store, by, `published v${release.number}`);
  return release;
}

function cardOf(message: MessageRecord): Record<string, unknown> {
  return (message as MessageRecord & { app?: Record<string, unknown> }).app ?? {};
}

function setCard(server: DevServer, messageId: string, change: Record<string, unknown>) {
  const message = server.store.messages.get(messageId) as (MessageRecord & { app?: Record<string, unknown> }) | undefined;
  if (!message) return;
  message.app = { ...cardOf(message), ...change };
  publishMessage(server, "message.updated", message);
}

function postCard(server: DevServer, app: AppState, author: MemberRecord, body: string, card: Record<string, unknown>): MessageRecord {
  const store = server.store;
  const message = newMessageRecord(store, {
    workspaceId: app.workspaceId,
    roomId: app.roomId,
    authorMemberId: author.id,
    body,
    createdAt: store.now(),
    app: { appId: app.id, appName: app.name, appIcon: app.icon, ...card },
  }) as MessageRecord & { app: Record<string, unknown> };
  store.messages.set(message.id, message);
  publishMessage(server, "message.created", message);
  return message;
}

/** An agent offers a new release: a candidate and a card asking the room to publish it. */
function requestPublish(server: DevServer, app: AppState, agent: MemberRecord, noteText: string, externalHosts: string[] = []): PublishRequest {
  const store = server.store;
  const book = appsBook(store);
  if (app.pendingRequestId) {
    const earlier = book.publishRequests.get(app.pendingRequestId);
    if (earlier && earlier.status === "open") {
      earlier.status = "replaced";
      const release = app.releases.find((r) => r.id === earlier.releaseId);
      if (release) release.status = "withdrawn";
      setCard(server, earlier.messageId, { status: "replaced" });
    }
  }
  const release: Release = {
    id: store.newId("rel"),
    status: "candidate",
    restoredFrom: null,
    publishedAt: null,
    publishedBy: null,
    createdAt: store.now(),
    createdBy: agent.id,
    note: noteText,
    files: { ...app.draft.files },
    schema: structuredClone(app.draft.schema),
  };
  app.releases.push(release);
  const request: PublishRequest = { id: store.newId("apr"), appId: app.id, releaseId: release.id, agentId: agent.id, messageId: "", status: "open" };
  book.publishRequests.set(request.id, request);
  app.pendingRequestId = request.id;
  note(app, store, agent.id, "asked to publish a new version");
  const message = postCard(server, app, agent, `${agent.displayName} asks to publish a new version of ${app.name}.`, {
    card: "publish_request",
    status: "open",
    versionId: release.id,
    requestId: request.id,
    note: noteText,
    externalHosts,
  });
  request.messageId = message.id;
  publishApp(server, app);
  return request;
}

function visibleFor(store: Store, app: AppState): MemberRecord[] {
  return store.membersOf(app.workspaceId).filter((m) => !m.removedAt && canSee(store, app, m));
}

function movePreview(store: Store, app: AppState, to: ConversationRecord) {
  const before = new Set(visibleFor(store, app).map((m) => m.id));
  const moved = { ...app, roomId: to.id, visibility: to.kind === "room" && !to.private ? app.visibility : ("room" as const) };
  const after = visibleFor(store, moved as AppState);
  const afterIds = new Set(after.map((m) => m.id));
  const label = to.kind === "room" ? `#${to.name}` : "a private conversation";
  const records = [...app.records.live.values()].reduce((n, rows) => n + rows.length, 0);
  return {
    to: { id: to.id, label },
    gain: after.filter((m) => !before.has(m.id) && m.kind === "human").map((m) => ({ name: m.displayName })),
    lose: [...before].filter((id) => !afterIds.has(id)).map((id) => store.members.get(id)!).filter((m) => m.kind === "human").map((m) => ({ name: m.displayName })),
    records,
    visibilityAfter: moved.visibility,
    pausesAutomations: 0,
  };
}

function moveApp(server: DevServer, app: AppState, to: ConversationRecord, by: string) {
  const before = new Set(visibleFor(server.store, app).map((m) => m.id));
  app.roomId = to.id;
  if (to.kind !== "room" || to.private) app.visibility = "room";
  // Those who can't open it any more hear that it's gone for them.
  server.hub.publishEach(app.workspaceId, (member) =>
    before.has(member.id) && !canSee(server.store, app, member) ? { type: "app.removed", appId: app.id } : null,
  );
  note(app, server.store, by, `moved it to ${to.kind === "room" ? `#${to.name}` : "a private conversation"}`);
}

/** Keeps an allowed host only as a plain origin; anything else would change the app's policy. */
function allowedOrigin(value: unknown): string {
  if (typeof value !== "string") throw new HttpError(400, "That isn't a web address.");
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    throw new HttpError(400, "That isn't a web address.");
  }
  const plainHost = /^[a-z0-9-]+(\.[a-z0-9-]+)*$/.test(url.hostname) || /^\[[0-9a-f:.]+\]$/.test(url.hostname);
  if ((url.protocol !== "http:" && url.protocol !== "https:") || !plainHost || url.origin !== value) throw new HttpError(400, "That isn't a web address.");
  return url.origin;
}

// ---------------------------------------------------------------------------------------
// Routes

export function registerApps(router: Router<Handler>): void {
  router.get("/api/apps", (ctx) => {
    const { member } = ctx.membership();
    const store = ctx.app.store;
    const roomId = ctx.query.get("roomId");
    const archived = ctx.query.get("archived") === "1";
    return [...appsBook(store).apps.values()]
      .filter((app) => canSee(store, app, member) && Boolean(app.archivedAt) === archived && (!roomId || app.roomId === roomId))
      .map((app) => appView(store, app, member));
  });

  router.post("/api/apps", async (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const body = await ctx.json();
    const name = typeof body.name === "string" ? body.name.trim() : "";
    if (!name || name.length > 80) throw new HttpError(400, "Give the app a name of up to 80 characters.");
    const room = typeof body.roomId === "string" ? store.conversations.get(body.roomId) : undefined;
    if (!room || room.workspaceId !== workspace.id || !store.canPost(room, member)) throw new HttpError(403, "You can't add apps to that conversation.");
    const template = body.template === "blank" ? "blank" : "dashboard";
    const schema: Schema =
      template === "dashboard"
        ? { entities: { items: { label: "Items", titleField: "title", fields: { title: { type: "text", label: "Title", required: true }, status: { type: "select", options: ["To do", "Doing", "Done"] } } } } }
        : { entities: {} };
    const app = newApp(store, { workspaceId: workspace.id, roomId: room.id, name, icon: typeof body.icon === "string" ? body.icon.slice(0, 40) : "dashboard", createdBy: member.id, template, schema });
    publishApp(ctx.app, app);
    return appView(store, app, member, true);
  });

  router.get("/api/apps/:id", (ctx) => {
    const { member, app } = findApp(ctx, ctx.params.id!);
    return appView(ctx.app.store, app, member, true);
  });

  router.patch("/api/apps/:id", async (ctx) => {
    const { member, app } = managedApp(ctx, ctx.params.id!);
    const store = ctx.app.store;
    const body = await ctx.json();
    if (body.name !== undefined) {
      const name = typeof body.name === "string" ? body.name.trim() : "";
      if (!name || name.length > 80) throw new HttpError(400, "Give the app a name of up to 80 characters.");
      app.name = name;
    }
    if (typeof body.icon === "string") app.icon = body.icon.slice(0, 40);
    if (body.description !== undefined) {
      if (typeof body.description !== "string" || body.description.length > 500) throw new HttpError(400, "Keep what it's for to 500 characters.");
      app.description = body.description;
    }
    if (body.visibility === "workspace" || body.visibility === "room") {
      const room = store.conversations.get(app.roomId);
      if (body.visibility === "workspace" && room?.kind !== "room") throw new HttpError(400, "Only an app in a room can be shared with the whole workspace.");
      app.visibility = body.visibility;
    }
    if (body.networkAllow !== undefined) {
      if (!Array.isArray(body.networkAllow) || body.networkAllow.length > 20) throw new HttpError(400, "Send the allowed hosts as a list.");
      app.networkAllow = [...new Set(body.networkAllow.map(allowedOrigin))];
    }
    note(app, store, member.id, "changed its settings");
    publishApp(ctx.app, app);
    return appView(store, app, member, true);
  });

  const archiveRoute = (archive: boolean) => (ctx: Ctx) => {
    const { member, app } = managedApp(ctx, ctx.params.id!);
    app.archivedAt = archive ? ctx.app.store.now() : null;
    note(app, ctx.app.store, member.id, archive ? "archived it" : "restored it");
    publishApp(ctx.app, app);
    return appView(ctx.app.store, app, member, true);
  };
  router.post("/api/apps/:id/archive", archiveRoute(true));
  router.post("/api/apps/:id/restore", archiveRoute(false));

  router.put("/api/apps/:id/pin", (ctx) => {
    const { member, app } = findApp(ctx, ctx.params.id!);
    app.pinnedBy.add(member.id);
    return noContent();
  });
  router.delete("/api/apps/:id/pin", (ctx) => {
    const { member, app } = findApp(ctx, ctx.params.id!);
    app.pinnedBy.delete(member.id);
    return noContent();
  });

  router.post("/api/apps/:id/launch", async (ctx) => {
    const { member, app } = findApp(ctx, ctx.params.id!);
    if (app.archivedAt) throw new HttpError(409, "This app is archived. Restore it to open it.");
    const body = await ctx.json();
    let files: Record<string, string>;
    let env: Env;
    const versionId = typeof body.versionId === "string" && body.versionId ? body.versionId : null;
    if (versionId) {
      const release = app.releases.find((r) => r.id === versionId);
      if (!release || release.status === "declined" || release.status === "withdrawn") throw new HttpError(404, "That release can't be opened.");
      files = release.files;
      env = release.status === "candidate" ? "preview" : "live";
    } else if (body.draft === true || !liveRelease(app)) {
      if (!canManage(ctx.app.store, app, member) && liveRelease(app)) throw new HttpError(403, "Only the people in the app's conversation see its draft.");
      files = app.draft.files;
      env = "preview";
    } else {
      files = liveRelease(app)!.files;
      env = "live";
    }
    const launchId = secret("launch");
    appsBook(ctx.app.store).launches.set(launchId, { appId: app.id, files, networkAllow: [...app.networkAllow] });
    return { url: `${ctx.app.store.origin}/api/app-host/${launchId}/index.html`, env };
  });

  router.post("/api/apps/:id/token", async (ctx) => {
    const { member, app } = findApp(ctx, ctx.params.id!);
    if (app.archivedAt) throw new HttpError(409, "This app is archived. Restore it to open it.");
    const env = envOf((await ctx.json()).env);
    const token = secret("apptok");
    const expiresAt = Date.now() + TOKEN_LIFETIME_MS;
    appsBook(ctx.app.store).tokens.set(token, { appId: app.id, env, memberId: member.id, expiresAt });
    return { token, expiresAt: new Date(expiresAt).toISOString() };
  });

  // The app host: each launch's files, allowed to reach only this server and the app's own hosts.
  router.get("/api/app-host/:launch/:file", (ctx) => {
    const launch = appsBook(ctx.app.store).launches.get(ctx.params.launch!);
    const file = ctx.params.file!;
    // A file name is a key of the launch's own files, never one its object inherits.
    const text = launch && Object.hasOwn(launch.files, file) ? launch.files[file] : undefined;
    if (!launch || typeof text !== "string") throw new HttpError(404, "There's nothing at that address.");
    const type = file.endsWith(".html") ? "text/html" : file.endsWith(".js") ? "text/javascript" : file.endsWith(".css") ? "text/css" : "text/plain";
    const origin = ctx.app.store.origin;
    const reach = [origin, ...launch.networkAllow].join(" ");
    ctx.res.writeHead(200, {
      "Content-Type": `${type}; charset=utf-8`,
      "Cache-Control": "no-store",
      "Referrer-Policy": "no-referrer",
      "X-Content-Type-Options": "nosniff",
      "Content-Security-Policy": `sandbox allow-scripts allow-forms; default-src 'none'; script-src ${origin}; style-src ${origin} 'unsafe-inline'; img-src ${origin} data:; connect-src ${reach}; form-action 'none'; base-uri 'none'`,
    });
    ctx.res.end(text);
    return undefined;
  });

  router.post("/api/apps/:id/publish", async (ctx) => {
    const { member, app } = managedApp(ctx, ctx.params.id!);
    if (app.archivedAt) throw new HttpError(409, "Restore the app before publishing it.");
    const body = await ctx.json();
    publishDraft(ctx.app.store, app, member.id, typeof body.note === "string" ? body.note.slice(0, 2000) : "");
    publishApp(ctx.app, app);
    return appView(ctx.app.store, app, member, true);
  });

  router.post("/api/apps/:id/rollback", async (ctx) => {
    const { member, app } = managedApp(ctx, ctx.params.id!);
    const body = await ctx.json();
    const earlier = app.releases.find((r) => r.id === body.versionId && r.status === "retired");
    if (!earlier) throw new HttpError(404, "That release can't be brought back.");
    const store = ctx.app.store;
    const release: Release = { ...earlier, id: store.newId("rel"), restoredFrom: earlier.number ?? null, createdAt: store.now(), createdBy: member.id, note: earlier.note };
    delete release.number;
    app.releases.push(release);
    makeLive(store, app, release, member.id);
    note(app, store, member.id, `rolled back to v${earlier.number}`);
    publishApp(ctx.app, app);
    return appView(store, app, member, true);
  });

  router.post("/api/apps/:id/preview/reset", (ctx) => {
    const { app } = managedApp(ctx, ctx.params.id!);
    app.records.preview = new Map([...app.records.live].map(([entity, rows]) => [entity, structuredClone(rows)]));
    publishApp(ctx.app, app);
    return {};
  });

  router.post("/api/app-publish-requests/:requestId/decide", async (ctx) => {
    const store = ctx.app.store;
    const request = appsBook(store).publishRequests.get(ctx.params.requestId!);
    if (!request) throw notFound("request");
    const { member, app } = managedApp(ctx, request.appId);
    if (request.status !== "open") throw new HttpError(409, "Someone already decided this request.");
    const body = await ctx.json();
    const release = app.releases.find((r) => r.id === request.releaseId)!;
    app.pendingRequestId = null;
    if (body.action === "publish") {
      makeLive(store, app, release, member.id);
      app.draft.changed = false;
      request.status = "published";
      note(app, store, member.id, `published v${release.number}`);
      if (body.standing === "24h" || body.standing === "always") {
        app.grants = app.grants.filter((g) => g.agentId !== request.agentId);
        app.grants.push({ id: store.newId("grant"), agentId: request.agentId, grantedBy: member.id, expiresAt: body.standing === "24h" ? new Date(Date.now() + 24 * 3_600_000).toISOString() : null });
      }
      setCard(ctx.app, request.messageId, { status: "published", number: release.number, decidedBy: member.id });
    } else if (body.action === "decline") {
      release.status = "declined";
      request.status = "declined";
      note(app, store, member.id, "declined a new version");
      setCard(ctx.app, request.messageId, { status: "declined", decidedBy: member.id });
    } else throw new HttpError(400, "Say publish or decline.");
    publishApp(ctx.app, app);
    return appView(store, app, member, true);
  });

  router.get("/api/apps/:id/move", (ctx) => {
    const { app } = managedApp(ctx, ctx.params.id!);
    const to = ctx.app.store.conversations.get(ctx.query.get("to") ?? "");
    const { member } = ctx.membership();
    if (!to || !ctx.app.store.canRead(to, member) || to.id === app.roomId) throw new HttpError(404, "You can't move it there.");
    return movePreview(ctx.app.store, app, to);
  });

  router.post("/api/apps/:id/move", async (ctx) => {
    const { member, app } = managedApp(ctx, ctx.params.id!);
    const body = await ctx.json();
    const to = typeof body.to === "string" ? ctx.app.store.conversations.get(body.to) : undefined;
    if (!to || !ctx.app.store.canPost(to, member) || to.id === app.roomId) throw new HttpError(404, "You can't move it there.");
    moveApp(ctx.app, app, to, member.id);
    publishApp(ctx.app, app);
    return appView(ctx.app.store, app, member, true);
  });

  router.post("/api/app-move-requests/:requestId/decide", async (ctx) => {
    const store = ctx.app.store;
    const request = appsBook(store).moveRequests.get(ctx.params.requestId!);
    if (!request) throw notFound("request");
    const { member, app } = managedApp(ctx, request.appId);
    if (request.requesterId !== member.id) throw new HttpError(403, "This request waits for someone else.");
    if (request.status !== "open") throw new HttpError(409, "This request is already settled.");
    const body = await ctx.json();
    if (body.action === "confirm") {
      if (request.kind === "archive") app.archivedAt = store.now();
      else {
        const to = store.conversations.get(request.to ?? "");
        if (!to) throw new HttpError(404, "That conversation is gone.");
        moveApp(ctx.app, app, to, member.id);
      }
      request.status = "done";
    } else if (body.action === "cancel") request.status = "cancelled";
    else throw new HttpError(400, "Say confirm or cancel.");
    const message = store.messages.get(request.messageId);
    if (message) setCard(ctx.app, message.id, { move: { ...(cardOf(message).move as object), status: request.status } });
    publishApp(ctx.app, app);
    return {};
  });

  router.post("/api/apps/:id/grants", async (ctx) => {
    const { member, app } = managedApp(ctx, ctx.params.id!);
    const body = await ctx.json();
    const agent = typeof body.agentId === "string" ? ctx.app.store.members.get(body.agentId) : undefined;
    if (!agent || agent.kind !== "agent" || agent.workspaceId !== app.workspaceId) throw new HttpError(404, "There's no such agent here.");
    if (body.standing !== "24h" && body.standing !== "always") throw new HttpError(400, "Say for 24 hours or until stopped.");
    app.grants = app.grants.filter((g) => g.agentId !== agent.id);
    const grant: Grant = { id: ctx.app.store.newId("grant"), agentId: agent.id, grantedBy: member.id, expiresAt: body.standing === "24h" ? new Date(Date.now() + 24 * 3_600_000).toISOString() : null };
    app.grants.push(grant);
    publishApp(ctx.app, app);
    return grant;
  });

  router.delete("/api/apps/:id/grants/:grantId", (ctx) => {
    const { app } = managedApp(ctx, ctx.params.id!);
    app.grants = app.grants.filter((g) => g.id !== ctx.params.grantId);
    publishApp(ctx.app, app);
    return noContent();
  });

  router.get("/api/apps/:id/data", (ctx) => {
    const { app } = findApp(ctx, ctx.params.id!);
    const counts = (env: Env) => Object.fromEntries(Object.keys(schemaOf(app, env).entities).map((e) => [e, app.records[env].get(e)?.length ?? 0]));
    return { views: app.views, counts: { live: counts("live"), preview: counts("preview") } };
  });

  router.post("/api/apps/:id/records/search", async (ctx) => {
    const body = await ctx.json();
    const env = envOf(body.env);
    const { app } = recordsAccess(ctx, ctx.params.id!, env);
    const schema = schemaOf(app, env);
    const entity = typeof body.entity === "string" && body.entity ? body.entity : Object.keys(schema.entities)[0];
    if (!entity || !schema.entities[entity]) return { records: [], total: 0, nextCursor: null, entity: entity ?? null };
    let rows = [...table(app, env, entity)];
    const filters = Array.isArray(body.filter) ? (body.filter as { field?: unknown; op?: unknown; value?: unknown }[]) : [];
    for (const filter of filters) {
      if (typeof filter.field !== "string" || typeof filter.op !== "string") continue;
      rows = rows.filter((row) => matches(row.data[filter.field as string], filter.op as string, filter.value));
    }
    const search = typeof body.search === "string" ? body.search.trim().toLowerCase() : "";
    if (search) rows = rows.filter((row) => Object.values(row.data).some((v) => String(v ?? "").toLowerCase().includes(search)));
    const sort = Array.isArray(body.sort) ? (body.sort[0] as { field?: unknown; dir?: unknown } | undefined) : undefined;
    if (sort && typeof sort.field === "string") {
      const field = sort.field;
      rows.sort((a, b) => String(a.data[field] ?? "").localeCompare(String(b.data[field] ?? "")) * (sort.dir === "desc" ? -1 : 1));
    }
    const limit = Math.min(500, Math.max(1, Number(body.limit) || 100));
    const start = typeof body.cursor === "string" ? Number(body.cursor) || 0 : 0;
    const page = rows.slice(start, start + limit);
    return { records: page.map((row) => recordView(app, row)), total: rows.length, nextCursor: start + limit < rows.length ? String(start + limit) : null, entity };
  });

  router.post("/api/apps/:id/query", async (ctx) => {
    const body = await ctx.json();
    const env = envOf(body.env);
    const { app } = recordsAccess(ctx, ctx.params.id!, env);
    const counts = Object.fromEntries([...app.records[env]].map(([entity, rows]) => [entity, rows.length]));
    return { counts };
  });

  const editable = (app: AppState, env: Env, entity: string, person: MemberRecord | null) => {
    const definition = schemaOf(app, env).entities[entity];
    if (!definition) throw new HttpError(404, "This app keeps no records of that kind.");
    if (person && (definition.peopleCanEdit === false || app.archivedAt)) throw new HttpError(403, "Agents keep these records: people read them here.");
    return definition;
  };

  const findRow = (app: AppState, env: Env, recordId: string) => {
    for (const [entity, rows] of app.records[env]) {
      const row = rows.find((r) => r.id === recordId);
      if (row) return { entity, rows, row };
    }
    throw new HttpError(404, "That record is gone.");
  };

  router.post("/api/apps/:id/records", async (ctx) => {
    const body = await ctx.json();
    const env = envOf(body.env);
    const { app, memberId, person } = recordsAccess(ctx, ctx.params.id!, env);
    const entity = typeof body.entity === "string" ? body.entity : "";
    const definition = editable(app, env, entity, person);
    const store = ctx.app.store;
    const at = store.now();
    app.seq += 1;
    const row: AppRecordRow = { id: store.newId("rec"), key: `${entity.slice(0, 1).toUpperCase()}-${app.seq}`, data: cleanData(definition, body.data ?? {}), createdBy: memberId, createdAt: at, updatedBy: memberId, updatedAt: at };
    table(app, env, entity).push(row);
    publishRecords(ctx.app, app, env, entity, [row.id], "added");
    return recordView(app, row);
  });

  router.patch("/api/apps/:id/records/:recordId", async (ctx) => {
    const body = await ctx.json();
    const env = envOf(body.env);
    const { app, memberId, person } = recordsAccess(ctx, ctx.params.id!, env);
    const { entity, row } = findRow(app, env, ctx.params.recordId!);
    const definition = editable(app, env, entity, person);
    Object.assign(row.data, cleanData(definition, body.data ?? {}));
    row.updatedBy = memberId;
    row.updatedAt = ctx.app.store.now();
    publishRecords(ctx.app, app, env, entity, [row.id], "updated");
    return recordView(app, row);
  });

  router.delete("/api/apps/:id/records/:recordId", (ctx) => {
    const env = envOf(ctx.query.get("env"));
    const { app, person } = recordsAccess(ctx, ctx.params.id!, env);
    const { entity, rows, row } = findRow(app, env, ctx.params.recordId!);
    editable(app, env, entity, person);
    rows.splice(rows.indexOf(row), 1);
    publishRecords(ctx.app, app, env, entity, [row.id], "deleted");
    return noContent();
  });

  router.get("/api/apps/:id/records/:recordId/comments", (ctx) => {
    const env = envOf(ctx.query.get("env"));
    const { app } = recordsAccess(ctx, ctx.params.id!, env);
    const { row } = findRow(app, env, ctx.params.recordId!);
    return { record: recordView(app, row), comments: app.comments.get(row.id) ?? [] };
  });

  router.post("/api/apps/:id/records/:recordId/comments", async (ctx) => {
    const body = await ctx.json();
    const env = envOf(body.env);
    const { app, memberId } = recordsAccess(ctx, ctx.params.id!, env);
    const { row } = findRow(app, env, ctx.params.recordId!);
    const text = typeof body.body === "string" ? body.body.trim() : "";
    if (!text || text.length > 4000) throw new HttpError(400, "Write a comment of up to 4,000 characters.");
    const comment: Comment = { id: ctx.app.store.newId("cmt"), authorId: memberId, body: text, at: ctx.app.store.now() };
    app.comments.set(row.id, [...(app.comments.get(row.id) ?? []), comment]);
    return comment;
  });

  const saveView = (ctx: Ctx, body: Record<string, unknown>, id: string | null) => {
    const { app } = findApp(ctx, ctx.params.id!);
    const name = typeof body.name === "string" ? body.name.trim() : "";
    if (!name || name.length > 60) throw new HttpError(400, "Give the view a name of up to 60 characters.");
    const view: SavedView = { id: id ?? ctx.app.store.newId("view"), entity: String(body.entity ?? ""), name, kind: String(body.kind ?? "table"), config: body.config ?? {} };
    app.views = [...app.views.filter((v) => v.id !== view.id), view];
    return view;
  };
  router.post("/api/apps/:id/views", async (ctx) => saveView(ctx, await ctx.json(), null));
  router.put("/api/apps/:id/views/:viewId", async (ctx) => saveView(ctx, await ctx.json(), ctx.params.viewId!));
  router.delete("/api/apps/:id/views/:viewId", (ctx) => {
    const { app } = findApp(ctx, ctx.params.id!);
    app.views = app.views.filter((v) => v.id !== ctx.params.viewId);
    return noContent();
  });
}

// ---------------------------------------------------------------------------------------
// Test controls

function appByName(server: DevServer, name: unknown): AppState {
  const app = [...appsBook(server.store).apps.values()].find((a) => a.name === name);
  if (!app) throw new HttpError(404, "No app has that name.");
  return app;
}

function memberByHandle(server: DevServer, app: AppState, handle: unknown): MemberRecord {
  const member = typeof handle === "string" ? server.store.memberByHandle(app.workspaceId, handle) : undefined;
  if (!member) throw new HttpError(404, "No member has that handle.");
  return member;
}

export function registerAppTestControls(router: Router<Handler>): void {
  /** {app, agent, note?, hosts?}: the agent offers a new release of the named app. */
  router.post("/api/_test/apps/publish-request", async (ctx) => {
    const body = await ctx.json();
    const app = appByName(ctx.app, body.app);
    const agent = memberByHandle(ctx.app, app, body.agent);
    app.draft.changed = true;
    const request = requestPublish(ctx.app, app, agent, typeof body.note === "string" ? body.note : "A new version", Array.isArray(body.hosts) ? body.hosts.map(String) : []);
    return { requestId: request.id, messageId: request.messageId };
  });

  /** {app, env, entity, id?, data, agent}: an agent changes (or adds) a record. */
  router.post("/api/_test/apps/change-record", async (ctx) => {
    const body = await ctx.json();
    const app = appByName(ctx.app, body.app);
    const agent = memberByHandle(ctx.app, app, body.agent ?? "scout");
    const env = envOf(body.env ?? "live");
    const entity = typeof body.entity === "string" ? body.entity : "";
    const rows = table(app, env, entity);
    const data = (body.data ?? {}) as Record<string, unknown>;
    let row = typeof body.id === "string" ? rows.find((r) => r.id === body.id) : undefined;
    const at = ctx.app.store.now();
    if (row) Object.assign(row.data, data);
    else {
      app.seq += 1;
      row = { id: ctx.app.store.newId("rec"), key: `T-${app.seq}`, data, createdBy: agent.id, createdAt: at, updatedBy: agent.id, updatedAt: at };
      rows.push(row);
    }
    row.updatedBy = agent.id;
    row.updatedAt = at;
    publishRecords(ctx.app, app, env, entity, [row.id], "updated");
    return { id: row.id };
  });

  /** {app, to (room name), requester (handle), why?, kind?}: a request to move or archive an app, waiting for the requester. */
  router.post("/api/_test/apps/move-request", async (ctx) => {
    const body = await ctx.json();
    const server = ctx.app;
    const app = appByName(server, body.app);
    const requester = memberByHandle(server, app, body.requester ?? "maya");
    const kind = body.kind === "archive" ? "archive" : "move";
    const to = kind === "move" ? server.store.conversationsOf(app.workspaceId).find((c) => c.kind === "room" && c.name === body.to) : undefined;
    if (kind === "move" && !to) throw new HttpError(404, "No room has that name.");
    const from = server.store.conversations.get(app.roomId);
    const request: MoveRequest = { id: server.store.newId("amr"), appId: app.id, kind, to: to?.id ?? null, requesterId: requester.id, messageId: "", status: "open", why: typeof body.why === "string" ? body.why : "" };
    appsBook(server.store).moveRequests.set(request.id, request);
    const agent = memberByHandle(server, app, body.agent ?? "scout");
    const preview = to ? movePreview(server.store, app, to) : null;
    const message = postCard(server, app, agent, kind === "move" ? `${agent.displayName} asks to move ${app.name}.` : `${agent.displayName} asks to archive ${app.name}.`, {
      card: kind === "move" ? "move_request" : "archive_request",
      move: {
        kind,
        status: "open",
        requestId: request.id,
        requesterId: requester.id,
        fromLabel: from?.kind === "room" ? `#${from.name}` : "a private conversation",
        toLabel: to ? `#${to.name}` : null,
        people: preview ? preview.gain.length + visibleFor(server.store, app).filter((m) => m.kind === "human").length - preview.lose.length : visibleFor(server.store, app).filter((m) => m.kind === "human").length,
        lose: preview?.lose.length ?? 0,
        records: [...app.records.live.values()].reduce((n, rows) => n + rows.length, 0),
        why: request.why,
      },
    });
    request.messageId = message.id;
    return { requestId: request.id, messageId: message.id };
  });

  /** {app}: the named app's id and its live records, by title. */
  router.post("/api/_test/apps/find", async (ctx) => {
    const app = appByName(ctx.app, (await ctx.json()).app);
    const records = [...app.records.live].flatMap(([entity, rows]) => rows.map((r) => ({ entity, id: r.id, title: r.data.title ?? null })));
    return { id: app.id, records };
  });

  /** {room}: an app in that room whose only page follows a link to another page. */
  router.post("/api/_test/apps/link-app", async (ctx) => {
    const body = await ctx.json();
    const server = ctx.app;
    const workspace = server.store.workspaces.values().next().value!;
    const room = server.store.conversationsOf(workspace.id).find((c) => c.kind === "room" && c.name === (body.room ?? "general"));
    const owner = server.store.membersOf(workspace.id).find((m) => m.handle === "maya")!;
    if (!room) throw new HttpError(404, "No room has that name.");
    const app = newApp(server.store, { workspaceId: workspace.id, roomId: room.id, name: typeof body.name === "string" ? body.name : "Link page", icon: "docs", createdBy: owner.id, template: "blank" });
    app.draft.files = linkFollowingFiles(app.name);
    publishDraft(server.store, app, owner.id, "");
    publishApp(server, app);
    return { id: app.id };
  });
}

// ---------------------------------------------------------------------------------------
// Demo

/** "Launch tracker" in #general (live v2 with a changed draft), an app waiting for a publish, an archived app. */
export function seedApps(
  server: { store: Store },
  demo: { workspaceId: string; general: ConversationRecord; design: ConversationRecord; maya: MemberRecord; theo: MemberRecord; priya: MemberRecord; scout: MemberRecord },
): void {
  // The demo's apps happened two hours ago, so they don't move the store's clock past the messages
  // the test controls make up from earlier times.
  const base = Date.now() - 2 * 3_600_000;
  let tick = 0;
  const store = new Proxy(server.store, {
    get(target, prop) {
      if (prop === RAW_STORE) return target;
      if (prop === "now") return () => new Date(base + ++tick * 1000).toISOString();
      const value = Reflect.get(target, prop, target) as unknown;
      return typeof value === "function" ? (value as (...args: unknown[]) => unknown).bind(target) : value;
    },
  });
  // Nobody is connected while the demo is seeded: the cards are stored without telling anyone.
  const quiet = { store, hub: { publish: () => 0, publishEach: () => undefined } } as unknown as DevServer;
  const tasks: Schema = {
    entities: {
      tasks: {
        label: "Tasks",
        titleField: "title",
        fields: {
          title: { type: "text", label: "Title", required: true },
          status: { type: "select", label: "Status", options: ["To do", "Doing", "Done"] },
          due: { type: "date", label: "Due" },
          owner: { type: "person", label: "Owner" },
          notes: { type: "long_text" },
        },
      },
    },
  };
  const tracker = newApp(store, { workspaceId: demo.workspaceId, roomId: demo.general.id, name: "Launch tracker", icon: "rocket", createdBy: demo.scout.id, template: "dashboard", schema: tasks, description: "What's left before the launch, and who has it." });
  const day = (offset: number) => new Date(Date.now() + offset * 86_400_000).toISOString().slice(0, 10);
  const rows: [string, string, number, MemberRecord][] = [
    ["Write the release notes", "Doing", 2, demo.priya],
    ["Sign the installer", "To do", 4, demo.maya],
    ["Check the upgrade path", "Done", -1, demo.theo],
    ["Update the screenshots", "To do", 6, demo.theo],
  ];
  const at = store.now();
  tracker.records.preview.set(
    "tasks",
    rows.map(([title, status, due, owner], i) => ({ id: store.newId("rec"), key: `T-${i + 1}`, data: { title, status, due: day(due), owner: owner.id, notes: "" }, createdBy: demo.scout.id, createdAt: at, updatedBy: demo.scout.id, updatedAt: at })),
  );
  tracker.seq = rows.length;
  publishDraft(store, tracker, demo.maya.id, "The first tracker");
  publishDraft(store, tracker, demo.maya.id, "Due dates and owners");
  tracker.draft.changed = true;

  const digest = newApp(store, { workspaceId: demo.workspaceId, roomId: demo.general.id, name: "Support digest", icon: "inbox", createdBy: demo.scout.id, template: "blank", description: "The week's support questions in one page." });
  // In use already: Scout asks to publish a new version over the one people open.
  publishDraft(store, digest, demo.maya.id, "The week's questions, by day");
  requestPublish(quiet, digest, demo.scout, "Groups the week's questions by topic\nReads the support inbox counts");

  const old = newApp(store, { workspaceId: demo.workspaceId, roomId: demo.design.id, name: "Old mood board", icon: "sparkle", createdBy: demo.theo.id, template: "blank" });
  publishDraft(store, old, demo.theo.id, "");
  old.archivedAt = store.now();
}
