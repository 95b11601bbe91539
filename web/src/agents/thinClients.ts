import { enc } from "../api/client";
import { apiRequest, type HttpMethod } from "../api/request";

/*
 * The agents area's clients: an agent's tools, the workspace's skills and grants, status
 * reporters and stand-ins.
 */

function bind(server: string, token: string | null, workspaceId: string | null) {
  return <T = any,>(method: HttpMethod, path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
}

export function agentToolsApi(server: string, token: string | null, workspaceId: string | null) {
  const req = bind(server, token, workspaceId);
  return {
    catalog: () => req("GET", "/api/agent-tools"),
    agentTools: (agentId: string) => req("GET", `/api/agents/${enc(agentId)}/tools`),
    saveAgentTools: (agentId: string, body: { tools: Record<string, unknown>; skills: string[] }) => req("PUT", `/api/agents/${enc(agentId)}/tools`, body),
    skills: () => req("GET", "/api/skills"),
    uploadSkill: (body: { files: { path: string; base64: string }[] }) => req("POST", "/api/skills", body),
    removeSkill: (name: string, version?: number) => req("DELETE", `/api/skills/${enc(name)}` + (version ? `?version=${version}` : "")),
    grants: (agentId: string) => req("GET", `/api/agents/${enc(agentId)}/grants`),
    addGrant: (agentId: string, text: string, expiresAt: string | null) => req<{ id: string }>("POST", `/api/agents/${enc(agentId)}/grants`, { text, expiresAt }),
    updateGrant: (agentId: string, grantId: string, text: string, expiresAt: string | null) =>
      req<{ id: string }>("PUT", `/api/agents/${enc(agentId)}/grants/${enc(grantId)}`, { text, expiresAt }),
    removeGrant: (agentId: string, grantId: string) => req("DELETE", `/api/agents/${enc(agentId)}/grants/${enc(grantId)}`),
  };
}

export interface StatusReporter {
  agentId: string;
  enabled: boolean;
  canAsk?: boolean;
  [field: string]: unknown;
}

export function statusReportersApi(server: string, token: string | null, workspaceId: string | null) {
  const req = bind(server, token, workspaceId);
  return {
    list: () => req<StatusReporter[]>("GET", "/api/status-reporters"),
  };
}

export function standInsApi(server: string, token: string | null, workspaceId: string | null) {
  const req = bind(server, token, workspaceId);
  return {
    mine: () => req<{ agentId?: string | null; enabled?: boolean } | null>("GET", "/api/stand-ins/mine"),
    away: (until: string, note: string) => req<{ id: string; agentId?: string } | null>("POST", "/api/away", { until, note }),
    endPeriod: (agentId: string, periodId: string) => req("POST", `/api/stand-ins/${enc(agentId)}/periods/${enc(periodId)}/end`, {}),
  };
}
