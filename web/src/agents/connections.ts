import { useCallback, useEffect, useMemo, useState } from "react";
import { enc } from "../api/client";
import { apiRequest } from "../api/request";
import { useWorkspace } from "../workspace/context";
import { failureText } from "./hooks";

/*
 * Workspace connections (MCP servers and web APIs set up by workspace owners) and an agent's own
 * MCP servers: the clients, the records, and the form of a server. Secret values are never
 * answered: a pair only says whether a value is stored.
 */

export type McpTransport = "stdio" | "http" | "sse";

export const MCP_TRANSPORTS: readonly { id: McpTransport; label: string }[] = [
  { id: "stdio", label: "A command on its computer" },
  { id: "http", label: "A URL (streamable HTTP)" },
  { id: "sse", label: "A URL (SSE, older servers)" },
];

export interface McpServer {
  id: string;
  name: string;
  transport: McpTransport;
  command: string;
  args: string[];
  url: string;
  env: { key: string; set: boolean }[];
  headers: { key: string; set: boolean }[];
  enabled: boolean;
}

/** A key and a value being typed; `saved` when the server already holds a value for the key. */
export interface SecretPair {
  key: string;
  value: string;
  saved: boolean;
}

export interface McpServerForm {
  name: string;
  transport: McpTransport;
  command: string;
  args: string;
  url: string;
  env: SecretPair[];
  headers: SecretPair[];
  enabled: boolean;
}

export const EMPTY_SERVER: McpServerForm = Object.freeze({ name: "", transport: "stdio", command: "", args: "", url: "", env: [], headers: [], enabled: true });

export function serverToForm(server: McpServer): McpServerForm {
  const pairs = (list: { key: string; set: boolean }[]) => list.map((p) => ({ key: p.key, value: "", saved: p.set }));
  return {
    name: server.name,
    transport: server.transport,
    command: server.command ?? "",
    args: (server.args ?? []).join("\n"),
    url: server.url ?? "",
    env: pairs(server.env ?? []),
    headers: pairs(server.headers ?? []),
    enabled: server.enabled !== false,
  };
}

/** Pairs with a key; an empty value goes as null, which keeps a stored one as it is. */
export function pairsToBody(pairs: readonly SecretPair[]): { key: string; value: string | null }[] {
  return pairs.filter((p) => p.key.trim() !== "").map((p) => ({ key: p.key.trim(), value: p.value === "" ? null : p.value }));
}

export function formToServer(form: McpServerForm) {
  const base = { name: form.name.trim(), transport: form.transport, enabled: form.enabled };
  if (form.transport === "stdio") {
    const args = form.args
      .split("\n")
      .map((a) => a.trim())
      .filter(Boolean);
    return { ...base, command: form.command.trim(), args, url: "", env: pairsToBody(form.env), headers: [] };
  }
  return { ...base, command: "", args: [] as string[], url: form.url.trim(), env: [], headers: pairsToBody(form.headers) };
}

export function serverTarget(server: Pick<McpServer, "transport" | "command" | "args" | "url">): string {
  return server.transport === "stdio" ? [server.command, ...(server.args ?? [])].join(" ") : server.url;
}

// ---------------------------------------------------------------------------------------------
// Workspace connections.

interface ConnectionTemplateField {
  key: string;
  label: string;
  hint?: string;
  placeholder?: string;
  optional?: boolean;
  format?: string;
}

export interface ConnectionTemplate {
  id: string;
  label: string;
  description: string;
  kind: "mcp" | "api";
  transport: McpTransport;
  command: string;
  args: string[];
  url: string;
  env: ConnectionTemplateField[];
  headers: ConnectionTemplateField[];
  argsHint?: string;
  installs?: string;
  setup?: string;
  docsUrl?: string;
}

interface ConnectionGrant {
  agentId: string;
  rooms: { id?: string; label: string }[];
  status: "active" | "awaiting_owner" | string;
}

export interface Connection {
  id: string;
  name: string;
  kind: "mcp" | "api";
  description: string;
  template: string | null;
  enabled: boolean;
  transport: McpTransport;
  command: string;
  args: string[];
  url: string;
  env: { key: string }[];
  headers: { key: string }[];
  grants: ConnectionGrant[];
  uses30d: number;
}

export interface ConnectionRequest {
  id: string;
  agentId: string;
  requestedBy: string;
  connectionName: string;
  why: string;
  place?: string;
  createdAt: string;
}

export interface ConnectionsOverview {
  connections: Connection[];
  templates: ConnectionTemplate[];
  requests: ConnectionRequest[];
  rooms: { id: string; name: string; private: boolean }[];
  canManage: boolean;
}

export interface ConnectionUse {
  at: string;
  agentId: string;
  kind: "run" | "tool" | "api";
  detail: string;
  place: string;
}

export interface AgentConnection {
  id: string;
  name: string;
  kind: "mcp" | "api";
  transport?: McpTransport;
  enabled: boolean;
  description: string;
  command?: string;
  args?: string[];
  env?: string[];
  grant: { status: string; rooms: { label: string }[] };
}

export interface AgentConnections {
  granted: AgentConnection[];
  requests: { id: string; connectionName: string; requestedBy: string; place?: string; createdAt: string }[];
  requestable: { id: string; name: string; description: string }[];
  canRequest: boolean;
  isOwner: boolean;
}

function connectionsApi(server: string, token: string | null, workspaceId: string | null) {
  const req = <T = unknown,>(method: "GET" | "POST" | "PUT" | "DELETE", path: string, body?: unknown) => apiRequest<T>(server, token, workspaceId, method, path, body);
  const one = (id: string) => `/api/connections/${enc(id)}`;
  return {
    overview: () => req<ConnectionsOverview>("GET", "/api/connections"),
    add: (body: unknown) => req<Connection>("POST", "/api/connections", body),
    update: (id: string, body: unknown) => req<Connection>("PUT", one(id), body),
    remove: (id: string) => req("DELETE", one(id)),
    grant: (id: string, agentId: string, rooms: string[]) => req("PUT", `${one(id)}/grants/${enc(agentId)}`, { rooms }),
    revoke: (id: string, agentId: string) => req("DELETE", `${one(id)}/grants/${enc(agentId)}`),
    accept: (id: string, agentId: string) => req("POST", `${one(id)}/grants/${enc(agentId)}/accept`),
    usage: (id: string) => req<ConnectionUse[]>("GET", `${one(id)}/usage`),
    agentConnections: (agentId: string) => req<AgentConnections>("GET", `/api/agents/${enc(agentId)}/connections`),
    ask: (agentId: string, connectionId: string, why: string) =>
      req<{ connectionName: string }>("POST", `/api/agents/${enc(agentId)}/connection-requests`, { connectionId, why }),
    decide: (requestId: string, action: "grant" | "decline", rooms: string[] = []) =>
      req("POST", `/api/connection-requests/${enc(requestId)}/decide`, { action, rooms }),
  };
}

export type ConnectionsApi = ReturnType<typeof connectionsApi>;

export function useConnectionsApi(): ConnectionsApi {
  const ws = useWorkspace();
  const { server, token } = ws.account;
  const workspaceId = ws.state.workspace.id;
  return useMemo(() => connectionsApi(server, token, workspaceId), [server, token, workspaceId]);
}

/** The workspace's connections; `error` is the message of a failed load. */
export function useConnectionsOverview() {
  const api = useConnectionsApi();
  const [overview, setOverview] = useState<ConnectionsOverview | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [round, setRound] = useState(0);
  useEffect(() => {
    let live = true;
    api.overview().then(
      (answer) => {
        if (!live) return;
        setOverview({
          connections: answer?.connections ?? [],
          templates: answer?.templates ?? [],
          requests: answer?.requests ?? [],
          rooms: answer?.rooms ?? [],
          canManage: answer?.canManage === true,
        });
        setError(null);
      },
      (failure: unknown) => live && setError(failureText(failure)),
    );
    return () => {
      live = false;
    };
  }, [api, round]);
  return { overview, error, reload: useCallback(() => setRound((n) => n + 1), []) };
}

/** Where a grant applies. */
export function grantPlaceText(rooms: readonly { label: string }[]): string {
  return rooms.length > 0 ? `Only in ${rooms.map((r) => r.label).join(", ")}` : "Wherever it works";
}
