import { useMemo } from "react";
import { enc } from "../api/client";
import { apiRequest } from "../api/request";
import { formatAge } from "../lib/format";
import { useWorkspace } from "../workspace/context";

/* People's own API tokens: the client, the vocabularies and the lines built from a token. */

export interface ApiToken {
  id: string;
  name: string;
  memberId: string;
  access: "read" | "write" | "admin" | (string & {});
  areas: string[];
  state: "active" | "revoked" | "expired";
  hint: string;
  createdAt: string | null;
  lastUsedAt: string | null;
  expiresAt: string | null;
  revokedAt: string | null;
  revokedBy: string | null;
}

export interface TokenList {
  enabled: boolean;
  tokens: ApiToken[];
}

export interface NewTokenBody {
  name: string;
  access: string;
  areas: string[];
  expiresAt: string | null;
}

/** What every token's text starts with; the rest is the server's. */
export const TOKEN_PREFIX = "qvp_";

export const TOKEN_ACCESS_LEVELS = [
  { id: "read", label: "Read only", detail: "Rooms, messages, files and to-dos you can see." },
  { id: "write", label: "Read and write", detail: "Also post, react, upload, join rooms and add to-dos." },
  { id: "admin", label: "Admin", detail: "Also rename rooms, add and remove people, and delete files and to-dos, where you may." },
] as const;

export const TOKEN_AREAS = [
  { id: "rooms", label: "Rooms" },
  { id: "messages", label: "Messages" },
  { id: "files", label: "Files" },
  { id: "todos", label: "To-dos" },
  { id: "polls", label: "Polls" },
  { id: "search", label: "Search" },
  { id: "members", label: "People" },
  { id: "agents", label: "Agents and runs" },
] as const;

export const TOKEN_EXPIRY_CHOICES = [
  { id: "7", label: "7 days" },
  { id: "30", label: "30 days" },
  { id: "90", label: "90 days" },
  { id: "365", label: "1 year" },
  { id: "date", label: "Until…" },
  { id: "never", label: "No expiry" },
] as const;

function apiTokensApi(server: string, token: string | null, workspaceId: string | null) {
  const call = <T,>(method: "GET" | "POST" | "PUT" | "DELETE", path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  return {
    mine: () => call<TokenList>("GET", "/api/me/api-tokens"),
    create: (body: NewTokenBody) => call<{ token: ApiToken; secret: string }>("POST", "/api/me/api-tokens", body),
    revoke: (id: string) => call<unknown>("DELETE", `/api/me/api-tokens/${enc(id)}`),
    workspace: () => call<TokenList>("GET", "/api/workspace/api-tokens"),
    setEnabled: (enabled: boolean) => call<unknown>("PUT", "/api/workspace/api-tokens/settings", { enabled }),
    revokeAny: (id: string) => call<unknown>("DELETE", `/api/workspace/api-tokens/${enc(id)}`),
  };
}

export type ApiTokensApi = ReturnType<typeof apiTokensApi>;

export function useApiTokensApi(): ApiTokensApi {
  const ws = useWorkspace();
  const { server, token } = ws.account;
  const workspaceId = ws.state.workspace.id;
  return useMemo(() => apiTokensApi(server, token, workspaceId), [server, token, workspaceId]);
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** "Mar 4", "Mar 4, 2025" outside this year, "—" for none. */
export function formatShortDate(time: string | number | Date | null | undefined, now: Date = new Date()): string {
  if (time === null || time === undefined || time === "") return "—";
  const d = time instanceof Date ? time : new Date(time);
  if (Number.isNaN(d.getTime())) return "—";
  const base = `${MONTHS[d.getMonth()]} ${d.getDate()}`;
  return d.getFullYear() === now.getFullYear() ? base : `${base}, ${d.getFullYear()}`;
}

export function tokenScopeLine(token: Pick<ApiToken, "access" | "areas">): string {
  const access = TOKEN_ACCESS_LEVELS.find((a) => a.id === token.access)?.label ?? token.access;
  const areas = token.areas.length === 0 ? "All areas" : token.areas.map((id) => TOKEN_AREAS.find((a) => a.id === id)?.label ?? id).join(", ");
  return `${access} · ${areas}`;
}

export function tokenStateLine(
  token: ApiToken,
  nameOf: (memberId: string) => string | null,
  age: (time: string) => string = formatAge,
): string {
  if (token.state === "revoked") {
    const by = token.revokedBy && token.revokedBy !== token.memberId ? ` by ${nameOf(token.revokedBy) ?? "someone"}` : "";
    return `Revoked ${formatShortDate(token.revokedAt)}${by}`;
  }
  if (token.state === "expired") return `Expired ${formatShortDate(token.expiresAt)}`;
  const since = token.lastUsedAt ? age(token.lastUsedAt) : null;
  const used = since === null ? "Never used" : since === "just now" ? "Used just now" : `Used ${since} ago`;
  return `Made ${formatShortDate(token.createdAt)} · ${used} · ${token.expiresAt ? `Expires ${formatShortDate(token.expiresAt)}` : "No expiry"}`;
}

export interface NewTokenDraft {
  name: string;
  access: string;
  everyArea: boolean;
  areas: readonly string[];
  expiry: string;
  /** The chosen day for "Until…". */
  day: Date | null;
}

/** The body that makes a token from the dialog's choices. */
export function newTokenBody(draft: NewTokenDraft, now: number = Date.now()): NewTokenBody {
  let expiresAt: string | null;
  if (draft.expiry === "never") expiresAt = null;
  else if (draft.expiry === "date") {
    const d = draft.day ?? new Date(now);
    expiresAt = new Date(d.getFullYear(), d.getMonth(), d.getDate(), 23, 59, 0, 0).toISOString();
  } else expiresAt = new Date(now + Number(draft.expiry) * 86_400_000).toISOString();
  return {
    name: draft.name.trim(),
    access: draft.access,
    areas: draft.everyArea ? [] : TOKEN_AREAS.map((a) => a.id).filter((id) => draft.areas.includes(id)),
    expiresAt,
  };
}

export function canMakeToken(draft: NewTokenDraft): boolean {
  return draft.name.trim() !== "" && (draft.everyArea || draft.areas.length > 0) && (draft.expiry !== "date" || draft.day !== null);
}
