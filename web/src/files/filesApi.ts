/* The files clients: the workspace's stored files, and their discussion, versions and public links. */
import { enc, query } from "../api/client";
import { apiRequest, postForm } from "../api/request";
import { fileNameFor } from "../api/fileName";
import type { Attachment } from "../api/types";
import { readAttachment } from "../api/readFiles";
import { UNREADABLE_ANSWER } from "../api/errors";
import { booleanOrAbsent, isRecord, listOf, numberOrAbsent, pictureAddress, setOwn, textOrAbsent, withoutDirectionControls } from "../lib/outside";
import { publicLinkAnswer, readLinksOverview, readPublicLinks } from "./readLinks";

export interface StorageUsage {
  bytes: number;
  count: number;
  byKind: { kind: string; count: number; bytes: number }[];
}

export interface FilesScope {
  server: string;
  token: string | null;
  workspaceId: string | null;
}

export interface FileRecord {
  id: string;
  name: string;
  contentType: string;
  size: number;
  url: string;
  thumbnailUrl?: string | null;
  version?: number;
  comments?: number;
  publicLinks?: number;
  uploadedBy?: string | null;
  createdAt?: string;
  viewedAt?: string | null;
  roomId?: string | null;
  messageId?: string | null;
  threadRootId?: string | null;
  canShare?: boolean;
  canDelete?: boolean;
  clip?: Attachment["clip"] | null;
}

export interface FileListParams {
  q?: string;
  scope?: string;
  agents?: boolean;
  uploaderId?: string;
  owner?: string;
  category?: string;
  roomId?: string | null;
  kinds?: string[];
  sort?: string;
  cursor?: string | null;
  limit?: number;
}

export interface FileList {
  files: FileRecord[];
  next: string | null;
  counts?: { all?: number; private?: number };
  categories?: Record<string, number>;
}

export interface FilePreviewText {
  kind: "markdown" | "csv" | "tsv" | "diff" | "code" | "json" | "text";
  language?: string | null;
  text: string | null;
  reason?: "binary" | "empty" | "unavailable";
  truncated?: boolean;
}

const textOrNull = (value: unknown): string | null | undefined => (value === null ? null : textOrAbsent(value));

/** A stored file as the server describes it (see readAttachment), or null when it has no id, name or address. */
function readFileRecord(value: unknown): FileRecord | null {
  const file: FileRecord | null = readAttachment(value);
  if (!file || !isRecord(value)) return null;
  const thumbnail = value.thumbnailUrl === null ? null : pictureAddress(value.thumbnailUrl);
  if (thumbnail !== undefined) file.thumbnailUrl = thumbnail;
  const publicLinks = numberOrAbsent(value.publicLinks);
  if (publicLinks !== undefined) file.publicLinks = publicLinks;
  for (const field of ["uploadedBy", "viewedAt", "roomId", "messageId", "threadRootId"] as const) {
    const text = textOrNull(value[field]);
    if (text !== undefined) file[field] = text;
  }
  const createdAt = textOrAbsent(value.createdAt);
  if (createdAt !== undefined) file.createdAt = createdAt;
  for (const field of ["canShare", "canDelete"] as const) {
    const flag = booleanOrAbsent(value[field]);
    if (flag !== undefined) file[field] = flag;
  }
  return file;
}

/** A page of the files list; a page that can't be read is an empty one. */
function readFileList(answer: unknown): FileList {
  const page = isRecord(answer) ? answer : {};
  const list: FileList = { files: listOf(page.files, readFileRecord, "a file"), next: textOrAbsent(page.next) ?? null };
  if (isRecord(page.counts)) list.counts = { all: numberOrAbsent(page.counts.all), private: numberOrAbsent(page.counts.private) };
  if (isRecord(page.categories)) {
    const categories: Record<string, number> = {};
    for (const [kind, count] of Object.entries(page.categories)) if (typeof count === "number") setOwn(categories, kind, count);
    list.categories = categories;
  }
  return list;
}

function readFileInfo(answer: unknown): { file: FileRecord } {
  const file = readFileRecord(isRecord(answer) ? answer.file : undefined);
  if (!file) throw new Error(UNREADABLE_ANSWER);
  return { file };
}

const PREVIEW_KINDS = new Set<FilePreviewText["kind"]>(["markdown", "csv", "tsv", "diff", "code", "json", "text"]);
const PREVIEW_REASONS = new Set<NonNullable<FilePreviewText["reason"]>>(["binary", "empty", "unavailable"]);

/** A file's text preview: one whose kind isn't known is plain text. */
function readPreview(answer: unknown): FilePreviewText {
  const preview = isRecord(answer) ? answer : {};
  const kind = PREVIEW_KINDS.has(preview.kind as FilePreviewText["kind"]) ? (preview.kind as FilePreviewText["kind"]) : "text";
  const text = textOrAbsent(preview.text);
  const reason = PREVIEW_REASONS.has(preview.reason as NonNullable<FilePreviewText["reason"]>) ? (preview.reason as FilePreviewText["reason"]) : undefined;
  return {
    kind,
    language: textOrAbsent(preview.language) ?? null,
    text: text ?? null,
    ...(reason ? { reason } : {}),
    truncated: booleanOrAbsent(preview.truncated) ?? false,
  };
}

function readUsage(answer: unknown): StorageUsage {
  const usage = isRecord(answer) ? answer : {};
  return {
    bytes: numberOrAbsent(usage.bytes) ?? 0,
    count: numberOrAbsent(usage.count) ?? 0,
    byKind: listOf(
      usage.byKind,
      (item) => {
        const kind = isRecord(item) ? textOrAbsent(item.kind) : undefined;
        return kind === undefined || !isRecord(item) ? null : { kind, count: numberOrAbsent(item.count) ?? 0, bytes: numberOrAbsent(item.bytes) ?? 0 };
      },
      "a kind of file",
    ),
  };
}

export function filesApi({ server, token, workspaceId }: FilesScope) {
  const req = <T>(method: "GET" | "POST" | "PUT" | "DELETE", path: string, body?: unknown) =>
    apiRequest<T>(server, token, workspaceId, method, path, body);
  return {
    list: (params: FileListParams) =>
      req<unknown>(
        "GET",
        `/api/files${query([
          ["q", params.q?.trim()],
          ["scope", params.scope],
          ["agents", params.agents ? "1" : undefined],
          ["uploaderId", params.uploaderId],
          ["owner", params.owner],
          ["category", params.category],
          ["roomId", params.roomId],
          ["type", params.kinds && params.kinds.length ? params.kinds.join(",") : undefined],
          ["sort", params.sort === "newest" ? undefined : params.sort],
          ["cursor", params.cursor],
          ["limit", params.limit],
        ])}`,
      ).then(readFileList),
    info: (id: string) => req<unknown>("GET", `/api/files/${enc(id)}/info`).then(readFileInfo),
    preview: (id: string, options: { more?: boolean; version?: number } = {}) =>
      req<unknown>("GET", `/api/files/${enc(id)}/preview${query([["more", options.more ? "1" : undefined], ["version", options.version]])}`).then(readPreview),
    remove: (id: string) => req<unknown>("DELETE", `/api/files/${enc(id)}`),
    view: (id: string) => req<unknown>("POST", `/api/files/${enc(id)}/view`, {}),
    usage: () => req<unknown>("GET", "/api/workspace/settings/storage/usage").then(readUsage),
    /** What the workspace's bucket holds, by kind of file. */
    storageUsage: () => req<unknown>("GET", "/api/workspace/settings/storage/usage").then(readUsage),
  };
}

export type FilesApi = ReturnType<typeof filesApi>;

export interface FileVersion {
  number: number;
  name: string;
  size: number;
  createdAt: string;
  createdBy: string;
  source: string;
  restoredFrom?: number | null;
  note?: string | null;
  current?: boolean;
  url?: string | null;
  deleted?: { by: string; at: string } | null;
  purged?: { by: string; at: string; reason: string } | null;
  canRestore?: boolean;
  canDelete?: boolean;
  canUndelete?: boolean;
  canPurge?: boolean;
}

interface FileEvent {
  id: string;
  kind: string;
  actorId: string;
  version?: number | null;
  at: string;
  reason?: string | null;
}

export interface VersionsRecord {
  current: number;
  canAddVersion: boolean;
  versions: FileVersion[];
  events: FileEvent[];
}

export interface FileComment {
  id: string;
  authorId: string;
  createdAt: string;
  body: string;
  version: number;
  canDelete?: boolean;
}

const text = (value: unknown): string => textOrAbsent(value) ?? "";

/** Who did something to a version and when; null when the server said so, or said nothing readable. */
function readMark(value: unknown): { by: string; at: string; reason: string } | null {
  return isRecord(value) ? { by: text(value.by), at: text(value.at), reason: text(value.reason) } : null;
}

function readVersion(value: unknown): FileVersion | null {
  const number = isRecord(value) ? numberOrAbsent(value.number) : undefined;
  if (number === undefined || !isRecord(value)) return null;
  const version: FileVersion = {
    number,
    name: withoutDirectionControls(text(value.name)),
    size: numberOrAbsent(value.size) ?? 0,
    createdAt: text(value.createdAt),
    createdBy: text(value.createdBy),
    source: text(value.source),
    restoredFrom: numberOrAbsent(value.restoredFrom) ?? null,
    note: textOrAbsent(value.note) ?? null,
    url: pictureAddress(value.url) ?? null,
  };
  const deleted = readMark(value.deleted);
  version.deleted = deleted && { by: deleted.by, at: deleted.at };
  version.purged = readMark(value.purged);
  for (const field of ["current", "canRestore", "canDelete", "canUndelete", "canPurge"] as const) {
    const flag = booleanOrAbsent(value[field]);
    if (flag !== undefined) version[field] = flag;
  }
  return version;
}

function readFileEvent(value: unknown): FileEvent | null {
  const id = isRecord(value) ? textOrAbsent(value.id) : undefined;
  if (!id || !isRecord(value)) return null;
  return { id, kind: text(value.kind), actorId: text(value.actorId), version: numberOrAbsent(value.version) ?? null, at: text(value.at), reason: textOrAbsent(value.reason) ?? null };
}

/** A file's versions and what was done to them; an answer that isn't one fails with the words for it. */
function readVersions(answer: unknown): VersionsRecord {
  if (!isRecord(answer)) throw new Error(UNREADABLE_ANSWER);
  return {
    current: numberOrAbsent(answer.current) ?? 0,
    canAddVersion: booleanOrAbsent(answer.canAddVersion) ?? false,
    versions: listOf(answer.versions, readVersion, "a file's version"),
    events: listOf(answer.events, readFileEvent, "a file's history"),
  };
}

function readComment(value: unknown): FileComment | null {
  if (!isRecord(value)) return null;
  const id = textOrAbsent(value.id);
  const body = textOrAbsent(value.body);
  if (!id || body === undefined) return null;
  const comment: FileComment = { id, authorId: text(value.authorId), createdAt: text(value.createdAt), body, version: numberOrAbsent(value.version) ?? 1 };
  const canDelete = booleanOrAbsent(value.canDelete);
  if (canDelete !== undefined) comment.canDelete = canDelete;
  return comment;
}

function commentAnswer(answer: unknown): FileComment {
  const comment = readComment(answer);
  if (!comment) throw new Error(UNREADABLE_ANSWER);
  return comment;
}

/** Sends a file and its fields as a multipart form; the file goes last, under "file". */
function uploadMultipart<T = unknown>(
  { server, token, workspaceId }: FilesScope,
  path: string,
  file: Blob & { name?: string },
  fields: Record<string, string>,
): Promise<T> {
  const form = new FormData();
  for (const [name, value] of Object.entries(fields)) form.append(name, value);
  form.append("file", file, fileNameFor(file));
  return postForm<T>(server, token, workspaceId, path, form);
}

export function fileSharingApi(scope: FilesScope) {
  const { server, token, workspaceId } = scope;
  const req = <T>(method: "GET" | "POST" | "PUT" | "DELETE", path: string, body?: unknown) =>
    apiRequest<T>(server, token, workspaceId, method, path, body);
  const file = (id: string) => `/api/files/${enc(id)}`;
  const link = (id: string) => `/api/public-links/${enc(id)}`;
  return {
    comments: (fileId: string) =>
      req<unknown>("GET", `${file(fileId)}/comments`).then((answer) => ({ comments: listOf(isRecord(answer) ? answer.comments : undefined, readComment, "a file's comment") })),
    comment: (fileId: string, body: string) => req<unknown>("POST", `${file(fileId)}/comments`, { body }).then(commentAnswer),
    removeComment: (fileId: string, commentId: string) => req<unknown>("DELETE", `${file(fileId)}/comments/${enc(commentId)}`),
    versions: (fileId: string) => req<unknown>("GET", `${file(fileId)}/versions`).then(readVersions),
    uploadVersion: (fileId: string, blob: Blob & { name?: string }, baseVersion: number, note: string) =>
      uploadMultipart<unknown>(scope, `${file(fileId)}/versions`, blob, { baseVersion: String(baseVersion), note }).then(readVersions),
    restore: (fileId: string, number: number, baseVersion: number) =>
      req<unknown>("POST", `${file(fileId)}/versions/${number}/restore`, { baseVersion }).then(readVersions),
    removeVersion: (fileId: string, number: number) => req<unknown>("DELETE", `${file(fileId)}/versions/${number}`).then(readVersions),
    undeleteVersion: (fileId: string, number: number) => req<unknown>("POST", `${file(fileId)}/versions/${number}/undelete`, {}).then(readVersions),
    purgeVersion: (fileId: string, number: number, reason: string) => req<unknown>("POST", `${file(fileId)}/versions/${number}/purge`, { reason }).then(readVersions),
    purgeFile: (fileId: string, reason: string) => req<unknown>("POST", `${file(fileId)}/purge`, { reason }),
    fileLinks: (fileId: string) => req<unknown>("GET", `${file(fileId)}/public-links`).then(readPublicLinks),
    createFileLink: (fileId: string, body: Record<string, unknown>) => req<unknown>("POST", `${file(fileId)}/public-links`, body).then(publicLinkAnswer),
    threadPreview: (messageId: string) => req<unknown>("GET", `/api/messages/${enc(messageId)}/share/preview`),
    threadLinks: (messageId: string) => req<unknown>("GET", `/api/messages/${enc(messageId)}/public-links`).then(readPublicLinks),
    createThreadLink: (messageId: string, body: Record<string, unknown>) => req<unknown>("POST", `/api/messages/${enc(messageId)}/public-links`, body).then(publicLinkAnswer),
    link: (linkId: string) => req<unknown>("GET", link(linkId)).then(publicLinkAnswer),
    revoke: (linkId: string) => req<unknown>("POST", `${link(linkId)}/revoke`, {}).then(publicLinkAnswer),
    regenerate: (linkId: string) => req<unknown>("POST", `${link(linkId)}/regenerate`, {}).then(publicLinkAnswer),
    decline: (linkId: string) => req<unknown>("POST", `${link(linkId)}/decline`, {}).then(publicLinkAnswer),
    approve: (linkId: string, body: Record<string, unknown>) => req<unknown>("POST", `${link(linkId)}/approve`, body).then(publicLinkAnswer),
    overview: () => req<unknown>("GET", "/api/workspace/settings/public-links").then(readLinksOverview),
    saveSettings: (enabled: boolean, defaultDays: number) => req<unknown>("PUT", "/api/workspace/settings/public-links", { enabled, defaultDays }).then(readLinksOverview),
    revokeAll: () => req<unknown>("POST", "/api/workspace/settings/public-links/revoke-all", {}).then(readLinksOverview),
  };
}

export type FileSharingApi = ReturnType<typeof fileSharingApi>;
