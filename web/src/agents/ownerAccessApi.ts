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

/** Asks to an agent's owner: deciding, confirming and cancelling. */
export function ownerAccessApi(server: string, token: string | null, workspaceId: string | null) {
  const post = (path: string, body: unknown) => apiRequest<OwnerAsk>(server, token, workspaceId, "POST", path, body);
  return {
    list: () => apiRequest<OwnerAsk[]>(server, token, workspaceId, "GET", "/api/owner-asks"),
    decide: (askId: string, decision: OwnerAskDecision) => post(`/api/owner-asks/${enc(askId)}/decide`, decision),
    confirm: (askId: string, send: boolean) => post(`/api/owner-asks/${enc(askId)}/confirm`, { send }),
    cancel: (askId: string) => post(`/api/owner-asks/${enc(askId)}/cancel`, {}),
  };
}
