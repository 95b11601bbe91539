import { enc } from "../api/client";
import { apiRequest } from "../api/request";

export interface OwnerAskAccess {
  folders: { path: string; edit: boolean }[];
  commands: string[];
  web: string[];
}

export interface OwnerAsk {
  id: string;
  kind: string;
  agentId: string;
  requesterId: string;
  status: "open" | "pending_confirm" | "allowed" | "answered" | "declined" | "cancelled" | (string & {});
  canDecide: boolean;
  access: OwnerAskAccess;
  question: string;
  why: string;
  triggerExcerpt: string;
  createdAt: string;
  decidedBy: string | null;
  decidedAt: string | null;
  granted: OwnerAskAccess | null;
  reason: string | null;
}

export type OwnerAskDecision =
  | { action: "allow"; access: OwnerAskAccess; scope: string }
  | { action: "reply" | "decline"; text?: string };

export type AccessChoice = "confirm" | "on" | "off";

/** How far teammates' requests reach and who answers when they need more. */
export interface OwnerAccessSettings {
  othersReach: "folder" | "computer";
  managersAnswer: boolean;
  messageTeammates: AccessChoice;
  /** Absent on servers that can't post elsewhere for a person. */
  postElsewhere?: AccessChoice;
}

/** Access the owner gave to someone's requests. */
interface AccessGrant {
  id: string;
  requesterId: string;
  access: OwnerAskAccess;
  /** "always", "conversation", or anything else for one request. */
  scope: string;
  expiresAt: string | null;
  createdAt: string;
}

export interface OwnerAccess {
  settings: OwnerAccessSettings;
  grants: AccessGrant[];
  canEdit: boolean;
}

/** Asks to an agent's owner (deciding, confirming, cancelling) and the owner's access settings. */
export function ownerAccessApi(server: string, token: string | null, workspaceId: string | null) {
  const post = (path: string, body: unknown) => apiRequest<OwnerAsk>(server, token, workspaceId, "POST", path, body);
  const agent = (agentId: string) => `/api/agents/${enc(agentId)}`;
  return {
    list: () => apiRequest<{ asks: OwnerAsk[] }>(server, token, workspaceId, "GET", "/api/owner-asks"),
    access: (agentId: string) => apiRequest<OwnerAccess>(server, token, workspaceId, "GET", `${agent(agentId)}/access`),
    saveAccess: (agentId: string, changed: Partial<OwnerAccessSettings>) => apiRequest<OwnerAccess>(server, token, workspaceId, "PUT", `${agent(agentId)}/access`, changed),
    revoke: (agentId: string, grantId: string) => apiRequest<OwnerAccess>(server, token, workspaceId, "DELETE", `${agent(agentId)}/access-grants/${enc(grantId)}`),
    decide: (askId: string, decision: OwnerAskDecision) => post(`/api/owner-asks/${enc(askId)}/decide`, decision),
    confirm: (askId: string, send: boolean) => post(`/api/owner-asks/${enc(askId)}/confirm`, { send }),
    cancel: (askId: string) => post(`/api/owner-asks/${enc(askId)}/cancel`, {}),
  };
}

export type OwnerAccessApi = ReturnType<typeof ownerAccessApi>;
