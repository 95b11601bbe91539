import { enc } from "../api/client";
import { UNREADABLE_ANSWER } from "../api/errors";
import { apiRequest } from "../api/request";
import { booleanOrAbsent, isRecord, listOf, textOrAbsent, textsOf } from "../lib/outside";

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

function readAccess(value: unknown): OwnerAskAccess | null {
  if (!isRecord(value)) return null;
  const folders = listOf(
    value.folders,
    (folder) => {
      const path = isRecord(folder) ? textOrAbsent(folder.path) : undefined;
      return path === undefined ? null : { path, edit: (isRecord(folder) && booleanOrAbsent(folder.edit)) || false };
    },
    "a folder an ask wants",
  );
  return { folders, commands: textsOf(value.commands), web: textsOf(value.web) };
}

const NO_ACCESS: OwnerAskAccess = { folders: [], commands: [], web: [] };

/** An ask to an agent's owner as the server sends it: without its id, agent or requester it is left out. */
function readOwnerAsk(value: unknown): OwnerAsk | null {
  if (!isRecord(value)) return null;
  const id = textOrAbsent(value.id);
  const agentId = textOrAbsent(value.agentId);
  const requesterId = textOrAbsent(value.requesterId);
  const status = textOrAbsent(value.status);
  if (!id || !agentId || !requesterId || !status) return null;
  const text = (field: unknown) => textOrAbsent(field) ?? "";
  const orNull = (field: unknown) => textOrAbsent(field) ?? null;
  return {
    id,
    kind: text(value.kind),
    agentId,
    requesterId,
    status,
    canDecide: booleanOrAbsent(value.canDecide) ?? false,
    access: readAccess(value.access) ?? NO_ACCESS,
    question: text(value.question),
    why: text(value.why),
    triggerExcerpt: text(value.triggerExcerpt),
    createdAt: text(value.createdAt),
    decidedBy: orNull(value.decidedBy),
    decidedAt: orNull(value.decidedAt),
    granted: readAccess(value.granted),
    reason: orNull(value.reason),
  };
}

/** The asks listed for the person; an answer that isn't a list of them is none. */
function readOwnerAsks(answer: unknown): { asks: OwnerAsk[] } {
  return { asks: listOf(isRecord(answer) ? answer.asks : undefined, readOwnerAsk, "an ask to an agent's owner") };
}

/** What deciding, confirming or cancelling answers: the ask as it is now. */
function ownerAskAnswer(answer: unknown): OwnerAsk {
  const ask = readOwnerAsk(answer);
  if (!ask) throw new Error(UNREADABLE_ANSWER);
  return ask;
}

/** Asks to an agent's owner (deciding, confirming, cancelling) and the owner's access settings. */
export function ownerAccessApi(server: string, token: string | null, workspaceId: string | null) {
  const post = (path: string, body: unknown) => apiRequest<unknown>(server, token, workspaceId, "POST", path, body).then(ownerAskAnswer);
  const agent = (agentId: string) => `/api/agents/${enc(agentId)}`;
  return {
    list: () => apiRequest<unknown>(server, token, workspaceId, "GET", "/api/owner-asks").then(readOwnerAsks),
    access: (agentId: string) => apiRequest<OwnerAccess>(server, token, workspaceId, "GET", `${agent(agentId)}/access`),
    saveAccess: (agentId: string, changed: Partial<OwnerAccessSettings>) => apiRequest<OwnerAccess>(server, token, workspaceId, "PUT", `${agent(agentId)}/access`, changed),
    revoke: (agentId: string, grantId: string) => apiRequest<OwnerAccess>(server, token, workspaceId, "DELETE", `${agent(agentId)}/access-grants/${enc(grantId)}`),
    decide: (askId: string, decision: OwnerAskDecision) => post(`/api/owner-asks/${enc(askId)}/decide`, decision),
    confirm: (askId: string, send: boolean) => post(`/api/owner-asks/${enc(askId)}/confirm`, { send }),
    cancel: (askId: string) => post(`/api/owner-asks/${enc(askId)}/cancel`, {}),
  };
}

export type OwnerAccessApi = ReturnType<typeof ownerAccessApi>;
