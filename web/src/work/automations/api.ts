import { useMemo } from "react";
import { enc } from "../../api/client";
import { apiRequest } from "../../api/request";
import { useWorkspace } from "../../workspace/context";
import type {
  Automation,
  AutomationDefinition,
  AutomationPreview,
  AutomationProposal,
  AutomationRevision,
  AutomationRun,
  AutomationSecrets,
  CreateAutomationBody,
  HeldDelivery,
  RunsQuery,
  UpdateAutomationBody,
} from "./types";

interface PreviewBody {
  definition: AutomationDefinition;
  roomId: string | null;
  authoringThreadId: string | null;
  automationId?: string;
}

/** Every automation call of one account and workspace. */
function createAutomationsApi(server: string, token: string | null, workspaceId: string | null) {
  const req = <T>(method: "GET" | "POST" | "PATCH" | "DELETE", path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  const at = (id: string, rest = "") => `/api/automations/${enc(id)}${rest}`;
  return {
    list: async (roomId?: string | null): Promise<Automation[]> => {
      const answer = await req<Automation[] | { automations?: Automation[] }>("GET", roomId ? `/api/automations?roomId=${enc(roomId)}` : "/api/automations");
      if (Array.isArray(answer)) return answer;
      return Array.isArray(answer?.automations) ? answer.automations : [];
    },
    get: (id: string) => req<Automation>("GET", at(id)),
    preview: ({ definition, roomId, authoringThreadId, automationId }: PreviewBody) =>
      req<AutomationPreview>("POST", "/api/automations/preview", { ...definition, roomId, authoringThreadId, ...(automationId ? { automationId } : {}) }),
    create: (body: CreateAutomationBody) =>
      req<{ automation: Automation; secrets?: AutomationSecrets | null; trial?: AutomationRun | null }>("POST", "/api/automations", body),
    update: (id: string, body: UpdateAutomationBody) => req<{ automation: Automation; secrets?: AutomationSecrets | null }>("PATCH", at(id), body),
    remove: (id: string) => req<unknown>("DELETE", at(id)),
    run: (id: string, tryOnce = false) => req<AutomationRun>("POST", at(id, "/run"), { tryOnce }),
    pause: (id: string) => req<Automation>("POST", at(id, "/pause"), {}),
    resume: (id: string) => req<Automation>("POST", at(id, "/resume"), {}),
    runs: async (query: RunsQuery): Promise<{ runs: AutomationRun[]; more: boolean }> => {
      const params = new URLSearchParams();
      for (const [key, value] of Object.entries(query)) if (value !== undefined && value !== null && value !== "") params.set(key, String(value));
      const text = params.toString();
      const answer = await req<{ runs?: AutomationRun[]; more?: boolean }>("GET", `/api/automations/runs${text ? `?${text}` : ""}`);
      return { runs: Array.isArray(answer?.runs) ? answer.runs : [], more: Boolean(answer?.more) };
    },
    runRecord: (id: string) => req<AutomationRun>("GET", `/api/automations/runs/${enc(id)}`),
    revisions: async (id: string): Promise<AutomationRevision[]> => {
      const answer = await req<AutomationRevision[] | { revisions?: AutomationRevision[] }>("GET", at(id, "/revisions"));
      return Array.isArray(answer) ? answer : Array.isArray(answer?.revisions) ? answer.revisions : [];
    },
    restore: (id: string, revision: number) => req<Automation>("POST", at(id, `/revisions/${enc(String(revision))}/restore`), {}),
    rotateWebhook: (id: string, signed: boolean) => req<{ automation: Automation; secrets?: AutomationSecrets | null }>("POST", at(id, "/webhook"), { signed }),
    revokeWebhook: (id: string) => req<Automation>("DELETE", at(id, "/webhook")),
    deliveries: async (id: string, status?: string): Promise<HeldDelivery[]> => {
      const answer = await req<HeldDelivery[] | { deliveries?: HeldDelivery[] }>("GET", at(id, `/deliveries${status ? `?status=${enc(status)}` : ""}`));
      return Array.isArray(answer) ? answer : Array.isArray(answer?.deliveries) ? answer.deliveries : [];
    },
    decideDeliveries: (id: string, action: "replay" | "discard", ids?: string[]) =>
      req<{ count: number }>("POST", at(id, "/deliveries"), ids ? { action, ids } : { action }),
    proposal: (id: string) => req<AutomationProposal>("GET", `/api/automation-proposals/${enc(id)}`),
    dismissProposal: (id: string) => req<AutomationProposal>("POST", `/api/automation-proposals/${enc(id)}/dismiss`, {}),
  };
}

export type AutomationsApi = ReturnType<typeof createAutomationsApi>;

/** The automation calls of the open account and workspace. */
export function useAutomationsApi(): AutomationsApi {
  const { account, state } = useWorkspace();
  const workspaceId = state.workspace.id || null;
  return useMemo(() => createAutomationsApi(account.server, account.token, workspaceId), [account.server, account.token, workspaceId]);
}
