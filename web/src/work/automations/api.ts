import { useMemo } from "react";
import { enc } from "../../api/client";
import { apiRequest } from "../../api/request";
import { useWorkspace } from "../../workspace/context";
import { countOf } from "../../api/recordFields";
import { isRecord } from "../../lib/outside";
import {
  automationAnswer,
  automationRunAnswer,
  previewAnswer,
  proposalAnswer,
  readAutomationRuns,
  readAutomations,
  readDeliveries,
  readRevisions,
  savedAnswer,
} from "./read";
import type {
  Automation,
  AutomationDefinition,
  AutomationRevision,
  AutomationRun,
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
  // Every answer is read where it enters: views never meet a field of another type.
  const one = async <T>(read: (value: unknown) => T, method: "GET" | "POST" | "PATCH" | "DELETE", path: string, body?: unknown): Promise<T> =>
    read(await req<unknown>(method, path, body));
  const listIn = (answer: unknown, field: string): unknown => (Array.isArray(answer) ? answer : isRecord(answer) ? answer[field] : null);
  return {
    list: async (roomId?: string | null): Promise<Automation[]> =>
      readAutomations(listIn(await req<unknown>("GET", roomId ? `/api/automations?roomId=${enc(roomId)}` : "/api/automations"), "automations")),
    get: (id: string) => one(automationAnswer, "GET", at(id)),
    preview: ({ definition, roomId, authoringThreadId, automationId }: PreviewBody) =>
      one(previewAnswer, "POST", "/api/automations/preview", { ...definition, roomId, authoringThreadId, ...(automationId ? { automationId } : {}) }),
    create: (body: CreateAutomationBody) => one(savedAnswer, "POST", "/api/automations", body),
    update: (id: string, body: UpdateAutomationBody) => one(savedAnswer, "PATCH", at(id), body),
    remove: (id: string) => req<unknown>("DELETE", at(id)),
    run: (id: string, tryOnce = false) => one(automationRunAnswer, "POST", at(id, "/run"), { tryOnce }),
    pause: (id: string) => one(automationAnswer, "POST", at(id, "/pause"), {}),
    resume: (id: string) => one(automationAnswer, "POST", at(id, "/resume"), {}),
    runs: async (query: RunsQuery): Promise<{ runs: AutomationRun[]; more: boolean }> => {
      const params = new URLSearchParams();
      for (const [key, value] of Object.entries(query)) if (value !== undefined && value !== null && value !== "") params.set(key, String(value));
      const text = params.toString();
      const answer = await req<unknown>("GET", `/api/automations/runs${text ? `?${text}` : ""}`);
      return isRecord(answer) ? { runs: readAutomationRuns(answer.runs), more: answer.more === true } : { runs: [], more: false };
    },
    runRecord: (id: string) => one(automationRunAnswer, "GET", `/api/automations/runs/${enc(id)}`),
    revisions: async (id: string): Promise<AutomationRevision[]> => readRevisions(listIn(await req<unknown>("GET", at(id, "/revisions")), "revisions")),
    restore: (id: string, revision: number) => one(automationAnswer, "POST", at(id, `/revisions/${enc(String(revision))}/restore`), {}),
    rotateWebhook: (id: string, signed: boolean) => one(savedAnswer, "POST", at(id, "/webhook"), { signed }),
    revokeWebhook: (id: string) => one(automationAnswer, "DELETE", at(id, "/webhook")),
    deliveries: async (id: string, status?: string): Promise<HeldDelivery[]> =>
      readDeliveries(listIn(await req<unknown>("GET", at(id, `/deliveries${status ? `?status=${enc(status)}` : ""}`)), "deliveries")),
    decideDeliveries: async (id: string, action: "replay" | "discard", ids?: string[]): Promise<{ count: number }> => {
      const answer = await req<unknown>("POST", at(id, "/deliveries"), ids ? { action, ids } : { action });
      return { count: isRecord(answer) ? countOf(answer.count) : 0 };
    },
    proposal: (id: string) => one(proposalAnswer, "GET", `/api/automation-proposals/${enc(id)}`),
    dismissProposal: (id: string) => one(proposalAnswer, "POST", `/api/automation-proposals/${enc(id)}/dismiss`, {}),
  };
}

export type AutomationsApi = ReturnType<typeof createAutomationsApi>;

/** The automation calls of the open account and workspace. */
export function useAutomationsApi(): AutomationsApi {
  const { account, state } = useWorkspace();
  const workspaceId = state.workspace.id || null;
  return useMemo(() => createAutomationsApi(account.server, account.token, workspaceId), [account.server, account.token, workspaceId]);
}
