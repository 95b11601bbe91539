import { enc, type AreaAnswer } from "../api/client";
import { apiRequest, type HttpMethod } from "../api/request";
import type { Member } from "../api/types";

/*
 * The agents area's clients: an agent's tools, the workspace's skills and grants, status
 * reporters and stand-ins.
 */

function bind(server: string, token: string | null, workspaceId: string | null) {
  return <T = AreaAnswer,>(method: HttpMethod, path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
}

export function agentToolsApi(server: string, token: string | null, workspaceId: string | null) {
  const req = bind(server, token, workspaceId);
  return {
    catalog: () => req("GET", "/api/agent-tools"),
    agentTools: (agentId: string) => req("GET", `/api/agents/${enc(agentId)}/tools`),
    saveAgentTools: (agentId: string, body: { tools: Record<string, unknown>; skills: string[] }) => req("PUT", `/api/agents/${enc(agentId)}/tools`, body),
    addServer: (agentId: string, body: unknown) => req("POST", `/api/agents/${enc(agentId)}/mcp-servers`, body),
    updateServer: (agentId: string, serverId: string, body: unknown) => req("PUT", `/api/agents/${enc(agentId)}/mcp-servers/${enc(serverId)}`, body),
    removeServer: (agentId: string, serverId: string) => req("DELETE", `/api/agents/${enc(agentId)}/mcp-servers/${enc(serverId)}`),
    skills: () => req("GET", "/api/skills"),
    uploadSkill: (body: { files: { path: string; base64: string }[] }) => req("POST", "/api/skills", body),
    removeSkill: (name: string, version?: number) => req("DELETE", `/api/skills/${enc(name)}` + (version ? `?version=${version}` : "")),
    capabilityRequest: (id: string) => req("GET", `/api/capability-requests/${enc(id)}?kinds=connection`),
    decide: (id: string, body: Record<string, unknown>) => req("POST", `/api/capability-requests/${enc(id)}/decide?kinds=connection`, body),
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
    create: (body: Record<string, unknown>) => req<{ member: Member } & StatusReporter>("POST", "/api/status-reporters", body),
    get: (agentId: string) => req<StatusReporter>("GET", `/api/status-reporters/${enc(agentId)}`),
    update: (agentId: string, body: Record<string, unknown>) => req<StatusReporter>("PUT", `/api/status-reporters/${enc(agentId)}`, body),
    refresh: (agentId: string) => req<{ asked?: boolean }>("POST", `/api/status-reporters/${enc(agentId)}/refresh`, {}),
  };
}

/** A built-in agent's question log, newest first, a page at a time. */
export function agentJobLogApi(server: string, token: string | null, workspaceId: string | null) {
  const req = bind(server, token, workspaceId);
  return {
    log: (agentId: string, before?: string | null) => req("GET", `/api/agents/${enc(agentId)}/job-log${before ? `?before=${encodeURIComponent(before)}` : ""}`),
  };
}

export function standInsApi(server: string, token: string | null, workspaceId: string | null) {
  const req = bind(server, token, workspaceId);
  return {
    mine: () => req<{ agentId?: string | null; enabled?: boolean } | null>("GET", "/api/stand-ins/mine"),
    create: (body: Record<string, unknown>) => req<{ member: Member }>("POST", "/api/stand-ins", body),
    get: (agentId: string) => req("GET", `/api/stand-ins/${enc(agentId)}`),
    update: (agentId: string, body: Record<string, unknown>) => req("PUT", `/api/stand-ins/${enc(agentId)}`, body),
    addPeriod: (agentId: string, body: Record<string, unknown>) => req("POST", `/api/stand-ins/${enc(agentId)}/periods`, body),
    updatePeriod: (agentId: string, periodId: string, body: Record<string, unknown>) => req("PATCH", `/api/stand-ins/${enc(agentId)}/periods/${enc(periodId)}`, body),
    away: (until: string, note: string) => req<{ id: string; agentId?: string } | null>("POST", "/api/away", { until, note }),
    endPeriod: (agentId: string, periodId: string) => req<{ removed?: boolean }>("POST", `/api/stand-ins/${enc(agentId)}/periods/${enc(periodId)}/end`, {}),
    preview: (body: Record<string, unknown>) => req("POST", "/api/stand-ins/preview", body),
  };
}

/** A hand-over waiting for someone to accept it. */
export interface AgentTransfer {
  id: string;
  agentId: string;
  fromMemberId: string | null;
  toKind: "workspace" | "member";
  toMemberId: string | null;
  createdAt: string;
  canAccept: boolean;
}

export interface AcceptAnswer {
  agent: Member;
  droppedServers: string[];
  retiredMemories: number;
}

export function agentOwnershipApi(server: string, token: string | null, workspaceId: string | null) {
  const req = bind(server, token, workspaceId);
  return {
    addMaintainer: (agentId: string, memberId: string) => req("POST", `/api/agents/${enc(agentId)}/maintainers`, { memberId }),
    removeMaintainer: (agentId: string, memberId: string) => req("DELETE", `/api/agents/${enc(agentId)}/maintainers/${enc(memberId)}`),
    handOver: (agentId: string, to: string) => req<AgentTransfer>("POST", `/api/agents/${enc(agentId)}/transfers`, { to }),
    transfers: () => req<AgentTransfer[]>("GET", "/api/agent-transfers"),
    accept: (transferId: string, gatewayId: string | null, funding?: string) =>
      req<AcceptAnswer>("POST", `/api/agent-transfers/${enc(transferId)}/accept`, funding === undefined ? { gatewayId } : { gatewayId, funding }),
    decline: (transferId: string) => req("POST", `/api/agent-transfers/${enc(transferId)}/decline`, {}),
    cancel: (transferId: string) => req("POST", `/api/agent-transfers/${enc(transferId)}/cancel`, {}),
    workspaceComputer: (gatewayId: string, on: boolean) => req("PUT", `/api/gateways/${enc(gatewayId)}/workspace`, { on }),
    removeMember: (memberId: string) => req<{ agentsWaiting: number }>("DELETE", `/api/workspace/members/${enc(memberId)}`),
  };
}

/** Removes a person from the workspace; their agents wait, paused, for a new owner. */
export function removeMember(server: string, token: string | null, workspaceId: string | null, memberId: string): Promise<{ agentsWaiting: number }> {
  return agentOwnershipApi(server, token, workspaceId).removeMember(memberId);
}

export interface ConfigVersion {
  id: string;
  version: number;
  summary: string;
  publishedAt: string;
  publishedBy: string | null;
  changes: string[];
  evaluation?: { passed: number; total: number } | { override: string };
  config: {
    runtime: string;
    model: string;
    accessLevel: string;
    template: string;
    skills: string[];
    mcpServers: { name: string }[];
    instructions: string;
  };
}

export interface ConfigVersions {
  versions: ConfigVersion[];
  unpublished: string[];
  current?: unknown;
}

export interface MissingItem {
  kind: string;
  name: string;
  detail: string;
}

export interface EvalCheck {
  kind: string;
  value: string;
}

export interface EvalCase {
  id: string;
  name: string;
  prompt: string;
  checks: EvalCheck[];
  required: boolean;
}

interface EvalResult {
  caseId: string;
  status: string;
  regression: boolean;
  checks: { passed: boolean; check: EvalCheck }[];
  reviewedBy: string | null;
  reviewNote: string;
  output: string | null;
}

export interface EvalRun {
  id: string;
  status: string;
  createdAt: string;
  passed: number;
  total: number;
  current: boolean;
  results: EvalResult[];
}

export interface AgentEvals {
  cases: EvalCase[];
  runs: EvalRun[];
  gate: boolean;
  promotion: { allowed: boolean; reason: string };
}

export interface DirectoryEntry {
  agentId: string;
  name: string;
  handle: string;
  purpose: string;
  latestVersion: { id: string; version: number; summary: string } | null;
  canUse: boolean;
  canCopy: boolean;
  examples: { request: string; outcome: string }[];
  online: boolean;
  runsOn: string;
  teammatesRun: string;
  requiresApproval: boolean;
  projects: { name: string }[];
}

export function agentConfigsApi(server: string, token: string | null, workspaceId: string | null) {
  const req = bind(server, token, workspaceId);
  const agent = (id: string) => `/api/agents/${enc(id)}`;
  return {
    versions: (id: string) => req<ConfigVersions>("GET", `${agent(id)}/config-versions`),
    publish: (id: string, summary: string, override?: string) =>
      req<ConfigVersion>("POST", `${agent(id)}/config-versions`, override === undefined ? { summary } : { summary, override }),
    apply: (id: string, versionId: string) => req<{ agent: Member; missing: MissingItem[] }>("POST", `${agent(id)}/config-versions/${enc(versionId)}/apply`, {}),
    share: (id: string, shared: boolean) => req<Member>("PUT", `${agent(id)}/config-sharing`, { shared }),
    examples: (id: string, examples: { request: string; outcome: string }[]) => req<Member>("PATCH", agent(id), { examples }),
    evals: (id: string) => req<AgentEvals>("GET", `${agent(id)}/evals`),
    saveCase: (id: string, caseId: string | null, body: Omit<EvalCase, "id">) =>
      caseId ? req("PUT", `${agent(id)}/eval-cases/${enc(caseId)}`, body) : req("POST", `${agent(id)}/eval-cases`, body),
    removeCase: (id: string, caseId: string) => req("DELETE", `${agent(id)}/eval-cases/${enc(caseId)}`),
    runEval: (id: string) => req("POST", `${agent(id)}/evals`, {}),
    cancelEval: (id: string, runId: string) => req("POST", `${agent(id)}/evals/${enc(runId)}/cancel`, {}),
    review: (id: string, runId: string, caseId: string, passed: boolean, note = "") =>
      req<AgentEvals>("POST", `${agent(id)}/evals/${enc(runId)}/results/${enc(caseId)}/review`, { passed, note }),
    gate: (id: string, on: boolean) => req<Member>("PUT", `${agent(id)}/eval-gate`, { on }),
    directory: () => req<DirectoryEntry[]>("GET", "/api/agent-directory"),
    check: (versionId: string, gatewayId: string | null) =>
      req<MissingItem[]>("GET", `/api/agent-configs/${enc(versionId)}/check` + (gatewayId ? `?gatewayId=${enc(gatewayId)}` : "")),
    copy: (versionId: string, name: string, gatewayId: string | null) =>
      req<{ agent: Member; missing: MissingItem[] }>("POST", `/api/agent-configs/${enc(versionId)}/copy`, { name, gatewayId }),
  };
}
