import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { parseMultipart } from "../multipart.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { FileRecord, MemberRecord, WorkspaceRecord } from "../types.ts";
import { isPrivate, readableFile, type Listed } from "./fileListing.ts";
import { signature, validSignature } from "./fileLinks.ts";
import { notFound, optionalText } from "./util.ts";

/* A file's discussion and versions, and the public links to files and threads. */

interface Comment {
  id: string;
  authorId: string;
  createdAt: string;
  body: string;
  version: number;
}

interface Version {
  number: number;
  name: string;
  contentType: string;
  size: number;
  data: Buffer | null;
  createdAt: string;
  createdBy: string;
  source: "original" | "agent" | "restore" | "upload";
  restoredFrom: number | null;
  note: string | null;
  deleted: { by: string; at: string } | null;
  purged: { by: string; at: string; reason: string } | null;
}

interface FileEvent {
  id: string;
  kind: string;
  actorId: string;
  fileId: string;
  fileName: string;
  version: number | null;
  at: string;
  reason: string | null;
}

export interface LinkRecord {
  id: string;
  workspaceId: string;
  kind: "file" | "thread";
  status: "pending" | "active" | "declined" | "revoked";
  token: string;
  fileId: string | null;
  rootId: string | null;
  roomId: string;
  version: number | null;
  name: string;
  fileIds: string[];
  lastMessageId: string | null;
  messageCount: number;
  expiresAt: string | null;
  allowDownload: boolean;
  views: number;
  createdAt: string;
  createdBy: string | null;
  requestedByAgent: string | null;
  requestedDays: number | null;
  requestReason: string | null;
  revokedAt: string | null;
  /** Who approved or declined an agent's request. */
  decidedBy?: string | null;
}

interface Sharing {
  comments: Map<string, Comment[]>;
  versions: Map<string, Version[]>;
  events: FileEvent[];
  links: LinkRecord[];
  settings: Map<string, { defaultDays: number }>;
}

const states = new WeakMap<Store, Sharing>();

export function sharingOf(store: Store): Sharing {
  let state = states.get(store);
  if (!state) states.set(store, (state = { comments: new Map(), versions: new Map(), events: [], links: [], settings: new Map() }));
  return state;
}

function versionsOf(store: Store, file: FileRecord): Version[] {
  const all = sharingOf(store).versions;
  let list = all.get(file.id);
  if (!list) {
    list = [
      {
        number: 1,
        name: file.name,
        contentType: file.contentType,
        size: file.size,
        data: file.data,
        createdAt: file.createdAt,
        createdBy: file.uploadedBy,
        source: "original",
        restoredFrom: null,
        note: null,
        deleted: null,
        purged: null,
      },
    ];
    all.set(file.id, list);
  }
  return list;
}

export function currentVersion(store: Store, file: FileRecord): number {
  return sharingOf(store).versions.get(file.id)?.length ?? file.version ?? 1;
}

function linkStatus(link: LinkRecord): LinkRecord["status"] | "expired" {
  if (link.status === "active" && link.expiresAt && Date.parse(link.expiresAt) <= Date.now()) return "expired";
  return link.status;
}

export function workingLinkCount(store: Store, fileId: string): number {
  return sharingOf(store).links.filter((l) => l.fileId === fileId && linkStatus(l) === "active").length;
}

const versionKey = (fileId: string, number: number) => `${fileId}@${number}`;

function versionPath(fileId: string, number: number): string {
  return `/api/files/${encodeURIComponent(fileId)}/versions/${number}/content?sig=${signature(versionKey(fileId, number))}`;
}

function host(ctx: Ctx): string {
  return `http://${ctx.req.headers.host ?? "127.0.0.1"}`;
}

function record(store: Store, event: Omit<FileEvent, "id" | "at">): void {
  sharingOf(store).events.unshift({ ...event, id: store.newId("fev"), at: store.now() });
}

function sharable(store: Store, listed: Listed, member: MemberRecord): boolean {
  const { file, conversation } = listed;
  const uploader = store.members.get(file.uploadedBy);
  const mine = file.uploadedBy === member.id || (uploader?.kind === "agent" && uploader.agent?.ownerMemberId === member.id);
  return conversation ? !isPrivate(conversation) || mine : mine;
}

function expiryFrom(body: Record<string, unknown>): string {
  const text = optionalText(body, "expiresAt");
  const at = text ? Date.parse(text) : Number.NaN;
  if (!Number.isFinite(at)) throw new HttpError(400, "Pick when the link stops working.");
  if (at <= Date.now()) throw new HttpError(400, "That day has passed: pick a later one.");
  if (at > Date.now() + 366 * 24 * 3_600_000) throw new HttpError(400, "A link can work for a year at most.");
  return new Date(at).toISOString();
}

function linkView(ctx: Ctx, link: LinkRecord, member: MemberRecord, workspace: WorkspaceRecord) {
  const store = ctx.app.store;
  const status = linkStatus(link);
  const owner = member.role === "owner";
  const maker = link.createdBy === member.id;
  const file = link.fileId ? store.files.get(link.fileId) : undefined;
  return {
    id: link.id,
    kind: link.kind,
    status,
    paused: status === "active" && !workspace.capabilities.publicLinks,
    url: status === "active" ? `${host(ctx)}/p/${link.token}` : null,
    expiresAt: link.expiresAt,
    allowDownload: link.allowDownload,
    version: link.version,
    fileId: link.fileId,
    threadRootId: link.rootId,
    name: link.name,
    messageCount: link.messageCount,
    fileCount: link.fileIds.length,
    views: link.views,
    createdBy: link.createdBy,
    requestedByAgent: link.requestedByAgent,
    requestedDays: link.requestedDays,
    requestReason: link.requestReason,
    revokedAt: link.revokedAt,
    decidedBy: link.decidedBy ?? null,
    sourceDeleted: link.kind === "file" && !file,
    canDecide: status === "pending" && (owner || (file ? file.uploadedBy === member.id || store.members.get(link.requestedByAgent ?? "")?.agent?.ownerMemberId === member.id : false)),
    canManage: owner || maker,
  };
}

/** Tells the people who can see where the link's subject lives; owners see every link in the settings. */
function linksChanged(ctx: Ctx, link: Pick<LinkRecord, "workspaceId" | "fileId" | "rootId" | "roomId">): void {
  const store = ctx.app.store;
  const conversation = store.conversations.get(link.roomId);
  ctx.app.hub.publish(link.workspaceId, { type: "links.changed", fileId: link.fileId, threadRootId: link.rootId }, (m) =>
    m.role === "owner" || (conversation ? store.canRead(conversation, m) : false),
  );
}

/** A thread's link: made here so every link lives in one list. */
export function addThreadLink(ctx: Ctx, fields: Omit<LinkRecord, "id" | "token" | "status" | "views" | "createdAt" | "kind" | "fileId" | "version" | "allowDownload" | "requestedByAgent" | "requestedDays" | "requestReason" | "revokedAt">, member: MemberRecord, workspace: WorkspaceRecord) {
  const store = ctx.app.store;
  const link: LinkRecord = {
    ...fields,
    id: store.newId("pl"),
    token: store.newId("pub"),
    kind: "thread",
    status: "active",
    fileId: null,
    version: null,
    allowDownload: false,
    views: 0,
    createdAt: store.now(),
    requestedByAgent: null,
    requestedDays: null,
    requestReason: null,
    revokedAt: null,
  };
  sharingOf(store).links.push(link);
  linksChanged(ctx, link);
  return linkView(ctx, link, member, workspace);
}

export function threadLinks(ctx: Ctx, rootId: string, member: MemberRecord, workspace: WorkspaceRecord) {
  return sharingOf(ctx.app.store)
    .links.filter((l) => l.kind === "thread" && l.rootId === rootId)
    .map((l) => linkView(ctx, l, member, workspace));
}

function versionsRecord(ctx: Ctx, listed: Listed, member: MemberRecord) {
  const store = ctx.app.store;
  const { file } = listed;
  const list = versionsOf(store, file);
  const current = list.length;
  const canEdit = file.uploadedBy === member.id || member.role === "owner";
  return {
    current,
    canAddVersion: canEdit && !file.name.endsWith(".webm"),
    versions: list
      .map((v) => ({
        number: v.number,
        name: v.name,
        size: v.size,
        createdAt: v.createdAt,
        createdBy: v.createdBy,
        source: v.source,
        restoredFrom: v.restoredFrom,
        note: v.note,
        current: v.number === current,
        url: v.data ? `${host(ctx)}${versionPath(file.id, v.number)}` : null,
        deleted: v.deleted,
        purged: v.purged,
        canRestore: canEdit && v.number !== current && !v.deleted && !v.purged,
        canDelete: canEdit && v.number !== current && !v.deleted && !v.purged,
        canUndelete: canEdit && Boolean(v.deleted) && !v.purged,
        canPurge: member.role === "owner" && v.number !== current && !v.purged,
      }))
      .reverse(),
    events: sharingOf(store)
      .events.filter((e) => e.fileId === file.id)
      .map(({ id, kind, actorId, version, at, reason }) => ({ id, kind, actorId, version, at, reason })),
  };
}

function changed(ctx: Ctx, listed: Listed, what: string): void {
  const { file, conversation } = listed;
  const store = ctx.app.store;
  ctx.app.hub.publish(file.workspaceId, { type: "file.changed", fileId: file.id, what }, (m) => (conversation ? store.canRead(conversation, m) : m.id === file.uploadedBy));
}

/** The people a comment names with "@handle" who can read the file, its writer left out. */
function mentionedIn(ctx: Ctx, listed: Listed, author: MemberRecord, body: string): MemberRecord[] {
  const { file, conversation } = listed;
  const store = ctx.app.store;
  const named = new Map<string, MemberRecord>();
  for (const [, handle] of body.matchAll(/(?:^|\s)@([A-Za-z0-9_-]+)/g)) {
    const person = store.memberByHandle(file.workspaceId, handle!);
    if (!person || person.kind !== "human" || person.id === author.id) continue;
    if (conversation ? store.canRead(conversation, person) : person.id === file.uploadedBy) named.set(person.id, person);
  }
  return [...named.values()];
}

function tellMentioned(ctx: Ctx, listed: Listed, author: MemberRecord, body: string): void {
  const told = new Set(mentionedIn(ctx, listed, author, body).map((m) => m.id));
  if (told.size === 0) return;
  const { file } = listed;
  ctx.app.hub.publish(file.workspaceId, { type: "file.mentioned", fileId: file.id, fileName: file.name, byId: author.id }, (m) => told.has(m.id));
}

/** The version a change is based on must still be the current one. */
function checkBase(current: number, given: unknown): void {
  const base = Number(given);
  if (!Number.isInteger(base) || base !== current) throw new HttpError(409, `This file changed meanwhile: it's at version ${current} now.`);
}

function makeCurrent(file: FileRecord, version: Version): void {
  if (!version.data) return;
  file.name = version.name;
  file.contentType = version.contentType;
  file.size = version.size;
  file.data = version.data;
  file.version = version.number;
}

function overview(ctx: Ctx, member: MemberRecord, workspace: WorkspaceRecord) {
  const state = sharingOf(ctx.app.store);
  return {
    settings: { enabled: workspace.capabilities.publicLinks, defaultDays: state.settings.get(workspace.id)?.defaultDays ?? 7, canSign: true },
    links: state.links.filter((l) => l.workspaceId === workspace.id).map((l) => linkView(ctx, l, member, workspace)),
    events: state.events
      .filter((e) => ctx.app.store.files.get(e.fileId)?.workspaceId === workspace.id || state.links.some((l) => l.fileId === e.fileId && l.workspaceId === workspace.id))
      .map(({ id, kind, actorId, fileName, at, reason }) => ({ id, kind, actorId, fileName, at, reason })),
  };
}

function ownerOnly(ctx: Ctx) {
  const found = ctx.membership();
  if (found.member.role !== "owner") throw new HttpError(403, "Only a workspace owner can change public links.");
  return found;
}

export function registerFileSharing(router: Router<Handler>): void {
  router.get("/api/files/:fileId/comments", (ctx) => {
    const { member, listed } = readableFile(ctx);
    const list = sharingOf(ctx.app.store).comments.get(listed.file.id) ?? [];
    return { comments: list.map((c) => ({ ...c, canDelete: c.authorId === member.id || member.role === "owner" })) };
  });

  router.post("/api/files/:fileId/comments", async (ctx) => {
    const { member, listed } = readableFile(ctx);
    const store = ctx.app.store;
    const body = (optionalText(await ctx.json(), "body") ?? "").trim();
    if (!body) throw new HttpError(400, "Write a comment first.");
    if (body.length > 8000) throw new HttpError(400, "A comment can be 8,000 characters at most.");
    const comment: Comment = { id: store.newId("fc"), authorId: member.id, createdAt: store.now(), body, version: currentVersion(store, listed.file) };
    const all = sharingOf(store).comments;
    all.set(listed.file.id, [...(all.get(listed.file.id) ?? []), comment]);
    listed.file.commentCount = all.get(listed.file.id)!.length;
    changed(ctx, listed, "discussion");
    tellMentioned(ctx, listed, member, body);
    return { ...comment, canDelete: true };
  });

  router.delete("/api/files/:fileId/comments/:commentId", (ctx) => {
    const { member, listed } = readableFile(ctx);
    const all = sharingOf(ctx.app.store).comments;
    const list = all.get(listed.file.id) ?? [];
    const comment = list.find((c) => c.id === ctx.params.commentId);
    if (!comment) throw notFound("comment");
    if (comment.authorId !== member.id && member.role !== "owner") throw new HttpError(403, "Only whoever wrote it, or a workspace owner, can delete this comment.");
    all.set(listed.file.id, list.filter((c) => c !== comment));
    listed.file.commentCount = all.get(listed.file.id)!.length;
    changed(ctx, listed, "discussion");
    return {};
  });

  router.get("/api/files/:fileId/versions", (ctx) => {
    const { member, listed } = readableFile(ctx);
    return versionsRecord(ctx, listed, member);
  });

  router.get("/api/files/:fileId/versions/:number/content", (ctx) => {
    const file = ctx.app.store.files.get(ctx.params.fileId!);
    const number = Number(ctx.params.number);
    if (!file || !validSignature(versionKey(file.id, number), ctx.query.get("sig"))) throw notFound("version");
    const version = versionsOf(ctx.app.store, file).find((v) => v.number === number);
    if (!version?.data) throw notFound("version");
    ctx.res.writeHead(200, {
      "Content-Type": version.contentType,
      "Content-Length": version.size,
      "Content-Disposition": `${ctx.query.get("download") === "1" ? "attachment" : "inline"}; filename*=UTF-8''${encodeURIComponent(version.name)}`,
      "Content-Security-Policy": "sandbox; default-src 'none'; img-src 'self'; media-src 'self'",
      "X-Content-Type-Options": "nosniff",
    });
    ctx.res.end(version.data);
  });

  router.post("/api/files/:fileId/versions", async (ctx) => {
    const { member, workspace, listed } = readableFile(ctx);
    const store = ctx.app.store;
    const record0 = versionsRecord(ctx, listed, member);
    if (!record0.canAddVersion) throw new HttpError(403, "Only whoever shared this file, or a workspace owner, can add a version.");
    const limit = workspace.capabilities.maxUploadBytes;
    const parts = parseMultipart(ctx.req.headers["content-type"], await ctx.raw(limit + 256 * 1024));
    const field = (name: string) => parts.find((p) => p.name === name && p.filename === null)?.data.toString("utf8");
    const upload = parts.find((p) => p.name === "file");
    if (!upload) throw new HttpError(400, "Choose a file for the new version.");
    if (upload.data.length > limit) throw new HttpError(413, "That's bigger than this server accepts.");
    const list = versionsOf(store, listed.file);
    checkBase(list.length, field("baseVersion"));
    const note = (field("note") ?? "").trim().slice(0, 500) || null;
    const uploader = store.members.get(member.id);
    const version: Version = {
      number: list.length + 1,
      // eslint-disable-next-line no-control-regex -- control characters are what a file name loses
      name: (upload.filename ?? "").replace(/[\u0000-\u001f/\\]/g, "").trim().slice(0, 200) || listed.file.name,
      contentType: upload.contentType,
      size: upload.data.length,
      data: upload.data,
      createdAt: store.now(),
      createdBy: member.id,
      source: uploader?.kind === "agent" ? "agent" : "upload",
      restoredFrom: null,
      note,
      deleted: null,
      purged: null,
    };
    list.push(version);
    makeCurrent(listed.file, version);
    record(store, { kind: "version_added", actorId: member.id, fileId: listed.file.id, fileName: listed.file.name, version: version.number, reason: null });
    changed(ctx, listed, "versions");
    return versionsRecord(ctx, listed, member);
  });

  const versionAt = (ctx: Ctx) => {
    const found = readableFile(ctx);
    const list = versionsOf(ctx.app.store, found.listed.file);
    const version = list.find((v) => v.number === Number(ctx.params.number));
    if (!version) throw notFound("version");
    const mayEdit = found.listed.file.uploadedBy === found.member.id || found.member.role === "owner";
    return { ...found, list, version, mayEdit };
  };

  router.post("/api/files/:fileId/versions/:number/restore", async (ctx) => {
    const { member, listed, list, version, mayEdit } = versionAt(ctx);
    const store = ctx.app.store;
    if (!mayEdit) throw new HttpError(403, "Only whoever shared this file, or a workspace owner, can restore a version.");
    checkBase(list.length, (await ctx.json()).baseVersion);
    if (!version.data || version.deleted) throw new HttpError(400, "That version can't be restored: bring it back first.");
    const made: Version = { ...version, number: list.length + 1, createdAt: store.now(), createdBy: member.id, source: "restore", restoredFrom: version.number, note: null, deleted: null, purged: null };
    list.push(made);
    makeCurrent(listed.file, made);
    record(store, { kind: "version_restored", actorId: member.id, fileId: listed.file.id, fileName: listed.file.name, version: made.number, reason: null });
    changed(ctx, listed, "versions");
    return versionsRecord(ctx, listed, member);
  });

  router.delete("/api/files/:fileId/versions/:number", (ctx) => {
    const { member, listed, list, version, mayEdit } = versionAt(ctx);
    if (!mayEdit) throw new HttpError(403, "Only whoever shared this file, or a workspace owner, can delete a version.");
    if (version.number === list.length) throw new HttpError(409, "The current version can't be deleted: restore another one first.");
    version.deleted = { by: member.id, at: ctx.app.store.now() };
    record(ctx.app.store, { kind: "version_deleted", actorId: member.id, fileId: listed.file.id, fileName: listed.file.name, version: version.number, reason: null });
    changed(ctx, listed, "versions");
    return versionsRecord(ctx, listed, member);
  });

  router.post("/api/files/:fileId/versions/:number/undelete", (ctx) => {
    const { member, listed, version, mayEdit } = versionAt(ctx);
    if (!mayEdit) throw new HttpError(403, "Only whoever shared this file, or a workspace owner, can bring a version back.");
    if (version.purged) throw new HttpError(409, "That version was purged: its bytes are gone.");
    version.deleted = null;
    record(ctx.app.store, { kind: "version_undeleted", actorId: member.id, fileId: listed.file.id, fileName: listed.file.name, version: version.number, reason: null });
    changed(ctx, listed, "versions");
    return versionsRecord(ctx, listed, member);
  });

  router.post("/api/files/:fileId/versions/:number/purge", async (ctx) => {
    const { member, listed, list, version } = versionAt(ctx);
    const store = ctx.app.store;
    if (member.role !== "owner") throw new HttpError(403, "Only a workspace owner can purge a version.");
    const reason = (optionalText(await ctx.json(), "reason") ?? "").trim();
    if (reason.length < 4) throw new HttpError(400, "Say why it's being purged (at least 4 characters).");
    if (version.number === list.length) throw new HttpError(409, "The current version can't be purged: restore another one first.");
    version.data = null;
    version.purged = { by: member.id, at: store.now(), reason: reason.slice(0, 1000) };
    for (const link of sharingOf(store).links) {
      if (link.fileId === listed.file.id && link.version === version.number && link.status === "active") {
        link.status = "revoked";
        link.revokedAt = store.now();
      }
    }
    record(store, { kind: "version_purged", actorId: member.id, fileId: listed.file.id, fileName: listed.file.name, version: version.number, reason: version.purged.reason });
    changed(ctx, listed, "versions");
    linksChanged(ctx, { workspaceId: listed.file.workspaceId, fileId: listed.file.id, rootId: null, roomId: listed.conversation?.id ?? "" });
    return versionsRecord(ctx, listed, member);
  });

  router.get("/api/files/:fileId/public-links", (ctx) => {
    const { member, workspace, listed } = readableFile(ctx);
    return sharingOf(ctx.app.store)
      .links.filter((l) => l.fileId === listed.file.id)
      .map((l) => linkView(ctx, l, member, workspace));
  });

  router.post("/api/files/:fileId/public-links", async (ctx) => {
    const { member, workspace, listed } = readableFile(ctx);
    const store = ctx.app.store;
    if (!workspace.capabilities.publicLinks) throw new HttpError(403, "Public links are off in this workspace.");
    if (!listed.message || !listed.conversation) throw new HttpError(409, "It's still uploading: share it once it's sent.");
    if (!sharable(store, listed, member)) throw new HttpError(403, "Only whoever shared it can make a public link to a file from a private conversation.");
    const body = await ctx.json();
    if (isPrivate(listed.conversation) && body.confirmPrivate !== true) throw new HttpError(400, "This file is from a private conversation: confirm that you want to make it public.");
    const list = versionsOf(store, listed.file);
    const number = body.version === undefined ? list.length : Number(body.version);
    const version = list.find((v) => v.number === number);
    if (!version || !version.data) throw new HttpError(400, "That version can't be shared.");
    const link: LinkRecord = {
      id: store.newId("pl"),
      workspaceId: workspace.id,
      kind: "file",
      status: "active",
      token: store.newId("pub"),
      fileId: listed.file.id,
      rootId: null,
      roomId: listed.conversation.id,
      version: number,
      name: listed.file.name,
      fileIds: [],
      lastMessageId: null,
      messageCount: 0,
      expiresAt: expiryFrom(body),
      allowDownload: body.allowDownload === true,
      views: 0,
      createdAt: store.now(),
      createdBy: member.id,
      requestedByAgent: null,
      requestedDays: null,
      requestReason: null,
      revokedAt: null,
    };
    sharingOf(store).links.push(link);
    record(store, { kind: "link_created", actorId: member.id, fileId: listed.file.id, fileName: listed.file.name, version: number, reason: null });
    linksChanged(ctx, link);
    changed(ctx, listed, "links");
    return linkView(ctx, link, member, workspace);
  });

  const linkAt = (ctx: Ctx) => {
    const { member, workspace } = ctx.membership();
    const link = sharingOf(ctx.app.store).links.find((l) => l.id === ctx.params.linkId && l.workspaceId === workspace.id);
    if (!link) throw notFound("link");
    const conversation = ctx.app.store.conversations.get(link.roomId);
    if (!conversation || !ctx.app.store.canRead(conversation, member)) throw notFound("link");
    return { member, workspace, link, view: linkView(ctx, link, member, workspace) };
  };

  router.get("/api/public-links/:linkId", (ctx) => linkAt(ctx).view);

  const manage = (kind: string, change: (link: LinkRecord, store: Store) => void) => (ctx: Ctx) => {
    const { member, workspace, link, view } = linkAt(ctx);
    if (!view.canManage) throw new HttpError(403, "Only whoever made this link, or a workspace owner, can change it.");
    if (view.status !== "active") throw new HttpError(409, "This link isn't working any more.");
    change(link, ctx.app.store);
    if (link.fileId) record(ctx.app.store, { kind, actorId: member.id, fileId: link.fileId, fileName: link.name, version: link.version, reason: null });
    linksChanged(ctx, link);
    return linkView(ctx, link, member, workspace);
  };
  router.post(
    "/api/public-links/:linkId/revoke",
    manage("link_revoked", (link, store) => {
      link.status = "revoked";
      link.revokedAt = store.now();
    }),
  );
  router.post(
    "/api/public-links/:linkId/regenerate",
    manage("link_regenerated", (link, store) => {
      link.token = store.newId("pub");
    }),
  );

  const decide = (approve: boolean) => async (ctx: Ctx) => {
    const { member, workspace, link, view } = linkAt(ctx);
    const store = ctx.app.store;
    if (!view.canDecide) throw new HttpError(403, "You can't decide on this request.");
    if (approve) {
      if (!workspace.capabilities.publicLinks) throw new HttpError(403, "Public links are off in this workspace.");
      const body = await ctx.json();
      const conversation = store.conversations.get(link.roomId);
      if (conversation && isPrivate(conversation) && body.confirmPrivate !== true) throw new HttpError(400, "This file is from a private conversation: confirm that you want to make it public.");
      link.expiresAt = expiryFrom(body);
      link.allowDownload = body.allowDownload === true;
      link.status = "active";
      link.createdBy = member.id;
    } else link.status = "declined";
    link.decidedBy = member.id;
    if (link.fileId) record(store, { kind: approve ? "link_approved" : "link_declined", actorId: member.id, fileId: link.fileId, fileName: link.name, version: link.version, reason: null });
    linksChanged(ctx, link);
    return linkView(ctx, link, member, workspace);
  };
  router.post("/api/public-links/:linkId/approve", decide(true));
  router.post("/api/public-links/:linkId/decline", decide(false));

  router.get("/api/workspace/settings/public-links", (ctx) => {
    const { member, workspace } = ownerOnly(ctx);
    return overview(ctx, member, workspace);
  });

  router.put("/api/workspace/settings/public-links", async (ctx) => {
    const { member, workspace } = ownerOnly(ctx);
    const body = await ctx.json();
    const days = Number(body.defaultDays);
    if (!Number.isInteger(days) || days < 1 || days > 365) throw new HttpError(400, "New links last from a day to a year.");
    if (typeof body.enabled !== "boolean") throw new HttpError(400, "Say whether public links are on.");
    workspace.capabilities = { ...workspace.capabilities, publicLinks: body.enabled };
    sharingOf(ctx.app.store).settings.set(workspace.id, { defaultDays: days });
    ctx.app.hub.publish(workspace.id, { type: "workspace.updated", workspace: ctx.app.store.workspaceView(workspace) });
    ctx.app.hub.publish(workspace.id, { type: "links.changed", fileId: null, threadRootId: null });
    return overview(ctx, member, workspace);
  });

  router.post("/api/workspace/settings/public-links/revoke-all", (ctx) => {
    const { member, workspace } = ownerOnly(ctx);
    const store = ctx.app.store;
    let revoked = 0;
    for (const link of sharingOf(store).links) {
      if (link.workspaceId !== workspace.id || linkStatus(link) !== "active") continue;
      link.status = "revoked";
      link.revokedAt = store.now();
      revoked += 1;
    }
    ctx.app.hub.publish(workspace.id, { type: "links.changed", fileId: null, threadRootId: null });
    return { ...overview(ctx, member, workspace), revoked };
  });
}

/** The demo's file with history: two versions, a comment, a working link and an agent's request. */
export function seedFileSharing(store: Store, demo: { file: FileRecord; roomId: string; by: MemberRecord; agent: MemberRecord; commenter: MemberRecord; at: string }) {
  const { file } = demo;
  const list = versionsOf(store, file);
  const second = Buffer.from(`${file.data.toString("latin1")}\n`, "latin1");
  list.push({ ...list[0]!, number: 2, size: second.length, data: second, createdAt: demo.at, source: "upload", note: "Fixed the dates on page 2", createdBy: demo.by.id });
  makeCurrent(file, list[1]!);
  const state = sharingOf(store);
  state.comments.set(file.id, [{ id: store.newId("fc"), authorId: demo.commenter.id, createdAt: demo.at, body: "Page 2 reads better now.", version: 2 }]);
  file.commentCount = 1;
  const base = { workspaceId: file.workspaceId, kind: "file" as const, fileId: file.id, rootId: null, roomId: demo.roomId, name: file.name, fileIds: [], lastMessageId: null, messageCount: 0, views: 0, createdAt: demo.at, revokedAt: null };
  state.links.push({
    ...base,
    id: store.newId("pl"),
    token: store.newId("pub"),
    status: "active",
    version: 2,
    expiresAt: new Date(Date.now() + 30 * 24 * 3_600_000).toISOString(),
    allowDownload: true,
    views: 3,
    createdBy: demo.by.id,
    requestedByAgent: null,
    requestedDays: null,
    requestReason: null,
  });
  state.links.push({
    ...base,
    id: store.newId("pl"),
    token: store.newId("pub"),
    status: "pending",
    version: 2,
    expiresAt: null,
    allowDownload: false,
    createdBy: null,
    requestedByAgent: demo.agent.id,
    requestedDays: 14,
    requestReason: "The partner team asked for the roadmap.",
  });
  state.events.push({ id: store.newId("fev"), kind: "version_added", actorId: demo.by.id, fileId: file.id, fileName: file.name, version: 2, at: demo.at, reason: null });
}
