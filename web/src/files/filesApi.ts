/** The files client: calls about the workspace's stored files. */
import { apiRequest } from "../api/request";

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

export function filesApi({ server, token, workspaceId }: FilesScope) {
  return {
    /** What the workspace's bucket holds, by kind of file. */
    storageUsage: () => apiRequest<StorageUsage>(server, token, workspaceId, "GET", "/api/workspace/settings/storage/usage"),
  };
}
