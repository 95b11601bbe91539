/* The files clients: the workspace's stored files, and their discussion, versions and public links. */
import { enc, query } from "../api/client";
import { apiRequest, postForm } from "../api/request";
import { fileNameFor } from "../api/fileName";
import { withoutDirectionControls } from "../lib/outside";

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
  clip?: { kind?: string; posterUrl?: string | null; [field: string]: unknown } | null;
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

/** A file as the server describes it, its name as shown: without direction controls, which could make it read as another. */
function readFileRecord<T extends { name: string }>(file: T): T {
  return { ...file, name: withoutDirectionControls(typeof file.name === "string" ? file.name : "") };
}

export function filesApi({ server, token, workspaceId }: FilesScope) {
  const req = <T>(method: "GET" | "POST" | "PUT" | "DELETE", path: string, body?: unknown) =>
    apiRequest<T>(server, token, workspaceId, method, path, body);
  return {
    list: (params: FileListParams) =>
      req<FileList>(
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
      ).then((answer) => ({ ...answer, files: (Array.isArray(answer.files) ? answer.files : []).map(readFileRecord) })),
    info: (id: string) => req<{ file: FileRecord }>("GET", `/api/files/${enc(id)}/info`).then((answer) => ({ ...answer, file: readFileRecord(answer.file) })),
    preview: (id: string, options: { more?: boolean; version?: number } = {}) =>
      req<FilePreviewText>("GET", `/api/files/${enc(id)}/preview${query([["more", options.more ? "1" : undefined], ["version", options.version]])}`),
    remove: (id: string) => req<unknown>("DELETE", `/api/files/${enc(id)}`),
    view: (id: string) => req<unknown>("POST", `/api/files/${enc(id)}/view`, {}),
    usage: () => req<StorageUsage>("GET", "/api/workspace/settings/storage/usage"),
    /** What the workspace's bucket holds, by kind of file. */
    storageUsage: () => req<StorageUsage>("GET", "/api/workspace/settings/storage/usage"),
  };
}

export type FilesApi = ReturnType<typeof filesApi>;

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
    comments: (fileId: string) => req<{ comments: unknown[] }>("GET", `${file(fileId)}/comments`),
    comment: (fileId: string, body: string) => req<unknown>("POST", `${file(fileId)}/comments`, { body }),
    removeComment: (fileId: string, commentId: string) => req<unknown>("DELETE", `${file(fileId)}/comments/${enc(commentId)}`),
    versions: (fileId: string) => req<unknown>("GET", `${file(fileId)}/versions`),
    uploadVersion: (fileId: string, blob: Blob & { name?: string }, baseVersion: number, note: string) =>
      uploadMultipart<unknown>(scope, `${file(fileId)}/versions`, blob, { baseVersion: String(baseVersion), note }),
    restore: (fileId: string, number: number, baseVersion: number) =>
      req<unknown>("POST", `${file(fileId)}/versions/${number}/restore`, { baseVersion }),
    removeVersion: (fileId: string, number: number) => req<unknown>("DELETE", `${file(fileId)}/versions/${number}`),
    undeleteVersion: (fileId: string, number: number) => req<unknown>("POST", `${file(fileId)}/versions/${number}/undelete`, {}),
    purgeVersion: (fileId: string, number: number, reason: string) => req<unknown>("POST", `${file(fileId)}/versions/${number}/purge`, { reason }),
    purgeFile: (fileId: string, reason: string) => req<unknown>("POST", `${file(fileId)}/purge`, { reason }),
    fileLinks: (fileId: string) => req<unknown[]>("GET", `${file(fileId)}/public-links`),
    createFileLink: (fileId: string, body: Record<string, unknown>) => req<unknown>("POST", `${file(fileId)}/public-links`, body),
    threadPreview: (messageId: string) => req<unknown>("GET", `/api/messages/${enc(messageId)}/share/preview`),
    threadLinks: (messageId: string) => req<unknown[]>("GET", `/api/messages/${enc(messageId)}/public-links`),
    createThreadLink: (messageId: string, body: Record<string, unknown>) => req<unknown>("POST", `/api/messages/${enc(messageId)}/public-links`, body),
    link: (linkId: string) => req<unknown>("GET", link(linkId)),
    revoke: (linkId: string) => req<unknown>("POST", `${link(linkId)}/revoke`, {}),
    regenerate: (linkId: string) => req<unknown>("POST", `${link(linkId)}/regenerate`, {}),
    decline: (linkId: string) => req<unknown>("POST", `${link(linkId)}/decline`, {}),
    approve: (linkId: string, body: Record<string, unknown>) => req<unknown>("POST", `${link(linkId)}/approve`, body),
    overview: () => req<unknown>("GET", "/api/workspace/settings/public-links"),
    saveSettings: (enabled: boolean, defaultDays: number) => req<unknown>("PUT", "/api/workspace/settings/public-links", { enabled, defaultDays }),
    revokeAll: () => req<unknown>("POST", "/api/workspace/settings/public-links/revoke-all", {}),
  };
}

export type FileSharingApi = ReturnType<typeof fileSharingApi>;
