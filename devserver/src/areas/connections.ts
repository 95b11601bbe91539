import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { MemberRecord } from "../types.ts";
import { notFound } from "./util.ts";

/*
 * Workspace connections: MCP servers and web APIs that workspace owners set up once and grant to
 * agents. Values of variables and headers are kept here and never answered; a null value on a
 * change keeps the stored one. A command connection granted to someone else's agent waits for
 * that agent's owner to allow it on their computer.
 */

interface Pair {
  key: string;
  value: string;
}

interface Grant {
  agentId: string;
  rooms: string[];
  status: "active" | "awaiting_owner";
}

interface Use {
  at: string;
  agentId: string;
  kind: "run" | "tool" | "api";
  detail: string;
  place: string;
}

interface ConnectionRecord {
  id: string;
  workspaceId: string;
  name: string;
  kind: "mcp" | "api";
  description: string;
  template: string | null;
  enabled: boolean;
  transport: "stdio" | "http" | "sse";
  command: string;
  args: string[];
  url: string;
  env: Pair[];
  headers: Pair[];
  grants: Grant[];
  uses: Use[];
}

interface RequestRecord {
  id: string;
  workspaceId: string;
  agentId: string;
  requestedBy: string;
  connectionId: string;
  connectionName: string;
  why: string;
  place?: string;
  createdAt: string;
}

const CONNECTION_TEMPLATES = [
  {
    id: "github-app",
    label: "GitHub",
    description: "GitHub, as the workspace's app: issues, pull requests, code and Actions on the repositories it's installed on.",
    kind: "mcp",
    transport: "http",
    command: "",
    args: [],
    url: "https://api.githubcopilot.example/mcp/",
    env: [],
    headers: [],
    docsUrl: "https://docs.github.example/mcp",
  },
  {
    id: "github",
    label: "GitHub (personal token)",
    description: "GitHub's tools acting as whoever's token it is.",
    kind: "mcp",
    transport: "http",
    command: "",
    args: [],
    url: "https://api.githubcopilot.example/mcp/",
    env: [],
    headers: [{ key: "Authorization", label: "Personal access token", hint: "A fine-grained token with the repositories it may reach.", placeholder: "github_pat_…", optional: false, format: "Bearer {value}" }],
    docsUrl: "https://docs.github.example/mcp",
  },
  {
    id: "linear",
    label: "Linear",
    description: "Issues, projects and cycles in Linear.",
    kind: "mcp",
    transport: "http",
    command: "",
    args: [],
    url: "https://mcp.linear.example/mcp",
    env: [],
    headers: [{ key: "Authorization", label: "API key", hint: "Linear › Settings › API › Personal API keys.", placeholder: "lin_api_…", optional: false, format: "Bearer {value}" }],
    docsUrl: "https://linear.example/docs/mcp",
  },
  {
    id: "postgres",
    label: "Postgres",
    description: "Read-only queries against a Postgres database.",
    kind: "mcp",
    transport: "stdio",
    command: "npx",
    args: ["-y", "@example/postgres-mcp@1.4.0"],
    url: "",
    env: [
      { key: "DATABASE_URL", label: "Connection string", hint: "Use a read-only role.", placeholder: "postgres://reader@db:5432/app", optional: false },
      { key: "PGSSLMODE", label: "SSL mode", hint: "require, verify-full…", placeholder: "require", optional: true },
    ],
    headers: [],
    argsHint: "Extra arguments, like --schema public.",
    installs: "Needs Node 22+ on each agent's computer.",
    setup: "Give it a role that can only read.",
    docsUrl: "https://postgres-mcp.example/docs",
  },
] as const;

type Template = (typeof CONNECTION_TEMPLATES)[number];

interface State {
  connections: Map<string, ConnectionRecord>;
  requests: Map<string, RequestRecord>;
}

const states = new WeakMap<Store, State>();
function state(store: Store): State {
  let s = states.get(store);
  if (!s) states.set(store, (s = { connections: new Map(), requests: new Map() }));
  return s;
}

const NAME = /^[a-z0-9][a-z0-9_-]{0,47}$/;

function owner(ctx: Ctx) {
  const found = ctx.membership();
  if (found.member.role !== "owner") throw new HttpError(403, "Only workspace owners set up connections.");
  return found;
}

function roomLabel(store: Store, id: string): string {
  const room = store.conversations.get(id);
  return room ? `#${room.name}` : "a removed room";
}

function connectionView(store: Store, c: ConnectionRecord) {
  const { workspaceId: _w, uses, env, headers, grants, ...rest } = c;
  const since = Date.now() - 30 * 24 * 3600 * 1000;
  return {
    ...rest,
    env: env.map((p) => ({ key: p.key })),
    headers: headers.map((p) => ({ key: p.key })),
    grants: grants.map((g) => ({ agentId: g.agentId, rooms: g.rooms.map((id) => ({ id, label: roomLabel(store, id) })), status: g.status })),
    uses30d: uses.filter((u) => Date.parse(u.at) >= since).length,
  };
}

function readPairs(value: unknown, old: Pair[]): Pair[] {
  const out: Pair[] = [];
  for (const raw of Array.isArray(value) ? value : []) {
    const p = (raw ?? {}) as Record<string, unknown>;
    const key = typeof p.key === "string" ? p.key.trim() : "";
    if (!key || out.some((o) => o.key === key)) continue;
    const kept = old.find((o) => o.key === key);
    if (typeof p.value === "string" && p.value !== "") out.push({ key, value: p.value.slice(0, 4000) });
    else if (kept) out.push(kept);
    else throw new HttpError(400, `${key}: Give its value.`);
  }
  return out;
}

function readConnection(store: Store, workspaceId: string, body: Record<string, unknown>, before: ConnectionRecord | undefined): ConnectionRecord {
  const name = typeof body.name === "string" ? body.name.trim() : "";
  if (!NAME.test(name)) throw new HttpError(400, "name: Use lower-case letters, numbers, dashes and underscores.");
  for (const c of state(store).connections.values()) {
    if (c.workspaceId === workspaceId && c.name === name && c.id !== before?.id) throw new HttpError(409, `name: There's a connection called ${name} already.`);
  }
  const kind = body.kind === "api" ? "api" : "mcp";
  const template = typeof body.template === "string" ? (CONNECTION_TEMPLATES.find((t) => t.id === body.template) as Template | undefined) : undefined;
  if (body.template && !template) throw new HttpError(400, "That isn't one of the integrations.");
  const transport = kind === "api" ? "http" : body.transport === "http" || body.transport === "sse" ? body.transport : "stdio";
  const description = typeof body.description === "string" ? body.description.trim().slice(0, 300) : "";
  const command = typeof body.command === "string" ? body.command.trim() : "";
  const url = typeof body.url === "string" ? body.url.trim() : "";
  if (transport === "stdio" && !command) throw new HttpError(400, "command: Give the command that starts it.");
  if (transport !== "stdio" && !/^https:\/\/\S+$/i.test(url)) throw new HttpError(400, "url: Give its address, starting with https://.");
  const env = transport === "stdio" ? readPairs(body.env, before?.env ?? []) : [];
  const headers = transport === "stdio" ? [] : readPairs(body.headers, before?.headers ?? []);
  if (template) {
    for (const field of [...template.env, ...template.headers]) {
      const have = [...env, ...headers].some((p) => p.key === field.key);
      if (!have && !field.optional) throw new HttpError(400, `${field.key}: ${field.label} is needed.`);
    }
  }
  return {
    id: before?.id ?? store.newId("conn"),
    workspaceId,
    name,
    kind,
    description,
    template: template?.id ?? null,
    enabled: body.enabled !== false,
    transport,
    command: transport === "stdio" ? command : "",
    args: transport === "stdio" && Array.isArray(body.args) ? body.args.filter((a): a is string => typeof a === "string").map((a) => a.trim()).filter(Boolean) : [],
    url: transport === "stdio" ? "" : url,
    env,
    headers,
    grants: before?.grants ?? [],
    uses: before?.uses ?? [],
  };
}

type Agent = MemberRecord & { agent: NonNullable<MemberRecord["agent"]> };

function findAgent(store: Store, workspaceId: string, id: string): Agent {
  const agent = store.members.get(id);
  if (!agent || agent.workspaceId !== workspaceId || agent.kind !== "agent" || agent.removedAt || !agent.agent) throw notFound("agent");
  return agent as Agent;
}

function agentOwnerIs(agent: Agent, me: MemberRecord): boolean {
  if (agent.agent.ownership === "workspace" || agent.agent.needsOwnerSince) return me.role === "owner";
  return agent.agent.ownerMemberId === me.id;
}

function canManageAgent(agent: Agent, me: MemberRecord): boolean {
  const a = agent.agent;
  if (agentOwnerIs(agent, me) || a.maintainers.includes(me.id)) return true;
  return a.shareMode === "people" && a.shares.some((s) => s.memberId === me.id && s.permission === "manage");
}

/** A command connection given to someone else's agent waits for that agent's owner. */
function grantStatus(c: ConnectionRecord, agent: Agent, granter: MemberRecord): Grant["status"] {
  return c.transport === "stdio" && !agentOwnerIs(agent, granter) ? "awaiting_owner" : "active";
}

function findConnection(ctx: Ctx, workspaceId: string): ConnectionRecord {
  const c = state(ctx.app.store).connections.get(ctx.params.connectionId!);
  if (!c || c.workspaceId !== workspaceId) throw notFound("connection");
  return c;
}

function readRooms(store: Store, workspaceId: string, value: unknown): string[] {
  const out: string[] = [];
  for (const id of Array.isArray(value) ? value : []) {
    const room = typeof id === "string" ? store.conversations.get(id) : undefined;
    if (!room || room.workspaceId !== workspaceId || room.kind !== "room") throw new HttpError(400, "One of those rooms isn't in the workspace.");
    if (!out.includes(room.id)) out.push(room.id);
  }
  return out;
}

function requestView(r: RequestRecord) {
  const { workspaceId: _w, ...rest } = r;
  return rest;
}

export function registerConnections(router: Router<Handler>): void {
  router.get("/api/connections", (ctx) => {
    const { member: me, workspace } = ctx.membership();
    const store = ctx.app.store;
    const list = [...state(store).connections.values()].filter((c) => c.workspaceId === workspace.id);
    const manage = me.role === "owner";
    return {
      connections: list.map((c) => connectionView(store, c)),
      templates: CONNECTION_TEMPLATES,
      requests: manage ? [...state(store).requests.values()].filter((r) => r.workspaceId === workspace.id).map(requestView) : [],
      rooms: [...store.conversations.values()]
        .filter((r) => r.workspaceId === workspace.id && r.kind === "room" && !r.archivedAt && (!r.private || r.memberIds.includes(me.id)))
        .map((r) => ({ id: r.id, name: r.name, private: r.private })),
      canManage: manage,
    };
  });

  router.post("/api/connections", async (ctx) => {
    const { workspace } = owner(ctx);
    const record = readConnection(ctx.app.store, workspace.id, await ctx.json(), undefined);
    state(ctx.app.store).connections.set(record.id, record);
    return connectionView(ctx.app.store, record);
  });

  router.put("/api/connections/:connectionId", async (ctx) => {
    const { workspace } = owner(ctx);
    const before = findConnection(ctx, workspace.id);
    const record = readConnection(ctx.app.store, workspace.id, await ctx.json(), before);
    state(ctx.app.store).connections.set(record.id, record);
    return connectionView(ctx.app.store, record);
  });

  router.delete("/api/connections/:connectionId", (ctx) => {
    const { workspace } = owner(ctx);
    const c = findConnection(ctx, workspace.id);
    state(ctx.app.store).connections.delete(c.id);
    for (const [id, r] of state(ctx.app.store).requests) if (r.connectionId === c.id) state(ctx.app.store).requests.delete(id);
    return {};
  });

  router.put("/api/connections/:connectionId/grants/:agentId", async (ctx) => {
    const { workspace, member: me } = owner(ctx);
    const store = ctx.app.store;
    const c = findConnection(ctx, workspace.id);
    const agent = findAgent(store, workspace.id, ctx.params.agentId!);
    if (agent.agent.job) throw new HttpError(400, "Agents with a job never get connections.");
    const rooms = readRooms(store, workspace.id, (await ctx.json()).rooms);
    const before = c.grants.find((g) => g.agentId === agent.id);
    const grant: Grant = { agentId: agent.id, rooms, status: before?.status === "active" ? "active" : grantStatus(c, agent, me) };
    c.grants = [...c.grants.filter((g) => g.agentId !== agent.id), grant];
    return connectionView(store, c);
  });

  router.delete("/api/connections/:connectionId/grants/:agentId", (ctx) => {
    const { workspace, member: me } = ctx.membership();
    const store = ctx.app.store;
    const c = findConnection(ctx, workspace.id);
    const agent = findAgent(store, workspace.id, ctx.params.agentId!);
    if (me.role !== "owner" && !agentOwnerIs(agent, me)) throw new HttpError(403, "Only a workspace owner or the agent's owner can take it away.");
    c.grants = c.grants.filter((g) => g.agentId !== agent.id);
    return {};
  });

  router.post("/api/connections/:connectionId/grants/:agentId/accept", (ctx) => {
    const { workspace, member: me } = ctx.membership();
    const store = ctx.app.store;
    const c = findConnection(ctx, workspace.id);
    const agent = findAgent(store, workspace.id, ctx.params.agentId!);
    if (!agentOwnerIs(agent, me)) throw new HttpError(403, "Only the agent's owner allows a command on their computer.");
    const grant = c.grants.find((g) => g.agentId === agent.id);
    if (!grant) throw notFound("grant");
    grant.status = "active";
    return {};
  });

  router.get("/api/connections/:connectionId/usage", (ctx) => {
    const { workspace } = owner(ctx);
    return [...findConnection(ctx, workspace.id).uses].reverse();
  });

  router.get("/api/agents/:agentId/connections", (ctx) => {
    const { workspace, member: me } = ctx.membership();
    const store = ctx.app.store;
    const agent = findAgent(store, workspace.id, ctx.params.agentId!);
    const all = [...state(store).connections.values()].filter((c) => c.workspaceId === workspace.id);
    const granted = all
      .filter((c) => c.grants.some((g) => g.agentId === agent.id))
      .map((c) => {
        const g = c.grants.find((x) => x.agentId === agent.id)!;
        return {
          id: c.id,
          name: c.name,
          kind: c.kind,
          transport: c.transport,
          enabled: c.enabled,
          description: c.description,
          command: c.command,
          args: c.args,
          env: c.env.map((p) => p.key),
          grant: { status: g.status, rooms: g.rooms.map((id) => ({ label: roomLabel(store, id) })) },
        };
      });
    const requests = [...state(store).requests.values()].filter((r) => r.workspaceId === workspace.id && r.agentId === agent.id).map(requestView);
    const asked = new Set(requests.map((r) => r.connectionId));
    const requestable = all
      .filter((c) => c.enabled && !c.grants.some((g) => g.agentId === agent.id) && !asked.has(c.id))
      .map((c) => ({ id: c.id, name: c.name, description: c.description }));
    return { granted, requests, requestable, canRequest: canManageAgent(agent, me) && !agent.agent.job, isOwner: agentOwnerIs(agent, me) };
  });

  router.post("/api/agents/:agentId/connection-requests", async (ctx) => {
    const { workspace, member: me } = ctx.membership();
    const store = ctx.app.store;
    const agent = findAgent(store, workspace.id, ctx.params.agentId!);
    if (!canManageAgent(agent, me)) throw new HttpError(403, "Only the people who manage this agent can ask for connections for it.");
    const body = await ctx.json();
    const c = typeof body.connectionId === "string" ? state(store).connections.get(body.connectionId) : undefined;
    if (!c || c.workspaceId !== workspace.id) throw notFound("connection");
    if (c.grants.some((g) => g.agentId === agent.id)) throw new HttpError(409, `${agent.displayName} has ${c.name} already.`);
    const record: RequestRecord = {
      id: store.newId("creq"),
      workspaceId: workspace.id,
      agentId: agent.id,
      requestedBy: me.id,
      connectionId: c.id,
      connectionName: c.name,
      why: typeof body.why === "string" ? body.why.trim().slice(0, 600) : "",
      createdAt: new Date().toISOString(),
    };
    state(store).requests.set(record.id, record);
    return { connectionName: c.name };
  });

  router.post("/api/connection-requests/:requestId/decide", async (ctx) => {
    const { workspace, member: me } = owner(ctx);
    const store = ctx.app.store;
    const r = state(store).requests.get(ctx.params.requestId!);
    if (!r || r.workspaceId !== workspace.id) throw notFound("ask");
    const body = await ctx.json();
    if (body.action !== "grant" && body.action !== "decline") throw new HttpError(400, "Grant or decline it.");
    if (body.action === "grant") {
      const c = state(store).connections.get(r.connectionId);
      if (!c) throw notFound("connection");
      const agent = findAgent(store, workspace.id, r.agentId);
      const rooms = readRooms(store, workspace.id, body.rooms);
      c.grants = [...c.grants.filter((g) => g.agentId !== agent.id), { agentId: agent.id, rooms, status: grantStatus(c, agent, me) }];
    }
    state(store).requests.delete(r.id);
    return {};
  });
}
