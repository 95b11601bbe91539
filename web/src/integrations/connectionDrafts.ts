import type { Connection, ConnectionTemplate, McpTransport, SecretPair } from "../agents/connections";
import { pairsToBody } from "../agents/connections";
import type { AnyIconName } from "../ui";

/* The form of a workspace connection and what it sends: typed values only, a saved key as null. */

export const GITHUB_APP_TEMPLATE = "github-app";

/** The address of the hosted MCP service that "Give agents GitHub tools" connects to. */
export const GITHUB_HOSTED_MCP_URL = "https://api.githubcopilot.com/mcp/";

export interface ConnectionDraft {
  template: ConnectionTemplate | null;
  kind: "mcp" | "api";
  name: string;
  description: string;
  transport: McpTransport;
  command: string;
  args: string;
  extraArgs: string;
  url: string;
  env: SecretPair[];
  headers: SecretPair[];
  /** Typed values of a template's fields, by key. */
  fields: Record<string, string>;
  /** Keys whose values the server already holds. */
  saved: string[];
  enabled: boolean;
}

export function blankConnectionDraft(kind: "mcp" | "api"): ConnectionDraft {
  return {
    template: null,
    kind,
    name: "",
    description: "",
    transport: kind === "api" ? "http" : "stdio",
    command: "",
    args: "",
    extraArgs: "",
    url: "",
    env: [],
    headers: [],
    fields: {},
    saved: [],
    enabled: true,
  };
}

export function draftFromTemplate(template: ConnectionTemplate): ConnectionDraft {
  return { ...blankConnectionDraft(template.kind), template, name: template.id, description: template.description ?? "", transport: template.transport };
}

export function draftFromConnection(connection: Connection, templates: readonly ConnectionTemplate[]): ConnectionDraft {
  const template = connection.template ? (templates.find((t) => t.id === connection.template) ?? null) : null;
  const pairs = (list: { key: string }[]) => list.map((p) => ({ key: p.key, value: "", saved: true }));
  const own = template?.args.length ?? 0;
  return {
    template,
    kind: connection.kind,
    name: connection.name,
    description: connection.description ?? "",
    transport: connection.transport,
    command: connection.command ?? "",
    args: (connection.args ?? []).join("\n"),
    extraArgs: template ? (connection.args ?? []).slice(own).join("\n") : "",
    url: connection.url ?? "",
    env: pairs(connection.env ?? []),
    headers: pairs(connection.headers ?? []),
    fields: {},
    saved: [...(connection.env ?? []), ...(connection.headers ?? [])].map((p) => p.key),
    enabled: connection.enabled !== false,
  };
}

const lines = (text: string) =>
  text
    .split("\n")
    .map((l) => l.trim())
    .filter(Boolean);

export function connectionRequestBody(draft: ConnectionDraft): Record<string, unknown> {
  const base = { name: draft.name.trim(), kind: draft.kind, description: draft.description.trim(), enabled: draft.enabled };
  const t = draft.template;
  if (t) {
    const fields = (list: ConnectionTemplate["env"]) =>
      list
        .filter((f) => (draft.fields[f.key] ?? "") !== "" || draft.saved.includes(f.key) || !f.optional)
        .map((f) => {
          const typed = (draft.fields[f.key] ?? "").trim();
          return { key: f.key, value: typed ? (f.format ?? "{value}").replace("{value}", typed) : null };
        });
    return {
      ...base,
      template: t.id,
      transport: t.transport,
      command: t.command,
      url: t.url,
      args: [...t.args, ...lines(draft.extraArgs)],
      env: fields(t.env),
      headers: fields(t.headers),
    };
  }
  if (draft.kind === "mcp" && draft.transport === "stdio") {
    return { ...base, template: null, transport: "stdio", command: draft.command.trim(), args: lines(draft.args), url: "", env: pairsToBody(draft.env), headers: [] };
  }
  return {
    ...base,
    template: null,
    transport: draft.kind === "api" ? "http" : draft.transport,
    command: "",
    args: [],
    url: draft.url.trim(),
    env: [],
    headers: pairsToBody(draft.headers),
  };
}

export function connectionKindLabel(c: Pick<Connection, "kind" | "transport">): string {
  if (c.kind === "api") return "API";
  if (c.transport === "stdio") return "MCP · command";
  if (c.transport === "sse") return "MCP · SSE";
  return "MCP · URL";
}

export function connectionTarget(c: Pick<Connection, "transport" | "command" | "args" | "url">): string {
  return c.transport === "stdio" ? [c.command, ...(c.args ?? [])].join(" ") : (c.url ?? "");
}

const BY_ID: Record<string, AnyIconName> = {
  github: "github",
  "github-app": "github",
  linear: "linear",
  notion: "notion",
  slack: "slack",
  "google-drive": "google-drive",
  postgres: "postgres",
  sentry: "sentry",
  filesystem: "folder",
};

function hostOf(url: string): string {
  try {
    return new URL(url).hostname.toLowerCase();
  } catch {
    return "";
  }
}

export function connectionIcon(c: { id?: string; template?: string | null; kind: "mcp" | "api"; transport: McpTransport; url?: string }): AnyIconName {
  const known = (c.template && BY_ID[c.template]) || (c.id && BY_ID[c.id]);
  if (known) return known;
  const host = hostOf(c.url ?? "");
  if (host === "github.com" || host.endsWith(".github.com") || host === "api.githubcopilot.com") return "github";
  if (c.kind === "api") return "globe";
  return c.transport === "stdio" ? "terminal" : "server";
}

/** The status an entry shows of its connections. */
export function connectionCountStatus(connections: readonly Pick<Connection, "enabled">[], appVerified = false): string {
  if (appVerified) return "Connected";
  if (connections.length === 0) return "Not connected";
  const on = connections.filter((c) => c.enabled).length;
  if (on > 1) return `${on} connected`;
  if (on === 1) return "Connected";
  return "Off";
}
