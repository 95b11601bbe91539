/* The workspace's speech-to-text provider settings on the server. */
import { apiRequest } from "../api/request";
import type { WorkspaceSettings } from "../workspace-admin/services";

export interface TranscriptionSettingsApi {
  save(body: Record<string, unknown>): Promise<WorkspaceSettings>;
  remove(): Promise<WorkspaceSettings>;
  test(): Promise<unknown>;
}

export function transcriptionSettingsApi(scope: { server: string; token: string | null; workspaceId: string | null }): TranscriptionSettingsApi {
  const call = <T,>(method: "PUT" | "DELETE" | "POST", path: string, body?: unknown) =>
    apiRequest<T>(scope.server, scope.token, scope.workspaceId, method, path, body);
  return {
    save: (body) => call("PUT", "/api/workspace/settings/transcription", body),
    remove: () => call("DELETE", "/api/workspace/settings/transcription"),
    test: () => call("POST", "/api/workspace/settings/transcription/test", {}),
  };
}
