import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { MemberRecord } from "../types.ts";
import { notFound } from "./util.ts";

/*
 * An agent's Quorvane tools and the workspace's skills. Skills are read from their SKILL.md,
 * versioned by name, and kept with their files; a path that would leave the skill's folder is
 * refused.
 */

const CATALOG = {
  groups: [
    { id: "conversations", label: "Conversations", description: "Reading and writing where it was asked." },
    { id: "web", label: "The web", description: "Pages it opens while it works." },
    { id: "work", label: "Work", description: "To-dos and files." },
  ],
  tools: [
    { id: "read_thread", label: "Read the thread", description: "Reads the whole thread it was asked in.", group: "conversations", defaultOn: true, defaultNote: "", requires: ["requester"], ownerOnly: false },
    { id: "search_messages", label: "Search messages", description: "Searches conversations the person asking can read.", group: "conversations", defaultOn: true, defaultNote: "Search before asking people for context.", requires: [], ownerOnly: false },
    { id: "view_page", label: "View a page", description: "Opens a web page in a headless browser and reads it.", group: "web", defaultOn: false, defaultNote: "", requires: ["web"], ownerOnly: false },
    { id: "save_file", label: "Save a file", description: "Saves a file into the conversation.", group: "work", defaultOn: true, defaultNote: "", requires: ["storage"], ownerOnly: false },
    { id: "list_sessions", label: "List my sessions", description: "Lists the owner's own coding sessions on its computer.", group: "work", defaultOn: false, defaultNote: "", requires: ["session_access"], ownerOnly: true },
  ],
  cliPresets: [
    { id: "ffmpeg", label: "ffmpeg", description: "Converts audio and video.", rules: ["Bash(ffmpeg:*)", "Bash(ffprobe:*)"] },
    { id: "jq", label: "jq", description: "Reads and reshapes JSON.", rules: ["Bash(jq:*)"] },
  ],
};

const SKILL_MAX_FILES = 200;
const SKILL_MAX_BYTES = 5242880;

interface SkillVersion {
  version: number;
  description: string;
  files: { path: string; size: number }[];
  size: number;
  uploadedBy: string;
  uploadedAt: string;
  digest: string;
}

interface McpServerRecord {
  id: string;
  name: string;
  transport: "stdio" | "http" | "sse";
  command: string;
  args: string[];
  url: string;
  env: { key: string; value: string }[];
  headers: { key: string; value: string }[];
  enabled: boolean;
}

interface ToolState {
  tools: Map<string, { tools: Record<string, unknown>; skills: string[] }>;
  skills: Map<string, Map<string, SkillVersion[]>>;
  servers: Map<string, McpServerRecord[]>;
}

const states = new WeakMap<Store, ToolState>();
function toolState(store: Store): ToolState {
  let state = states.get(store);
  if (!state) states.set(store, (state = { tools: new Map(), skills: new Map(), servers: new Map() }));
  return state;
}

function skillsOf(store: Store, workspaceId: string) {
  const all = toolState(store).skills;
  let mine = all.get(workspaceId);
  if (!mine) all.set(workspaceId, (mine = new Map<string, SkillVersion[]>()));
  return mine;
}

function skillView(name: string, versions: SkillVersion[]) {
  const latest = versions[versions.length - 1]!;
  return { name, description: latest.description, version: latest.version, versions: versions.length, files: latest.files.length, size: latest.size, uploadedBy: latest.uploadedBy, uploadedAt: latest.uploadedAt };
}

function canManage(agent: MemberRecord, me: MemberRecord): boolean {
  const a = agent.agent!;
  if (a.ownerMemberId === me.id || a.maintainers.includes(me.id)) return true;
  if ((a.ownership === "workspace" || a.needsOwnerSince) && me.role === "owner") return true;
  return a.shareMode === "people" && a.shares.some((s) => s.memberId === me.id && s.permission === "manage");
}

/** Its owner, or a workspace owner for a workspace agent: the one whose computer and keys its servers use. */
function ownsServers(agent: MemberRecord, me: MemberRecord): boolean {
  const a = agent.agent!;
  if (a.ownership === "workspace" || a.needsOwnerSince) return me.role === "owner";
  return a.ownerMemberId === me.id;
}

// Secrets never leave: a pair answers only whether a value is stored.
function serverView(server: McpServerRecord) {
  const pairs = (list: { key: string; value: string }[]) => list.map((p) => ({ key: p.key, set: p.value !== "" }));
  return { ...server, env: pairs(server.env), headers: pairs(server.headers) };
}

const SERVER_NAME = /^[a-z0-9][a-z0-9_-]{0,47}$/;

/** Reads a server body; a null value keeps what `before` stored under that key. */
function readServer(body: Record<string, unknown>, before: McpServerRecord | undefined, id: string): McpServerRecord {
  const name = typeof body.name === "string" ? body.name.trim() : "";
  if (!SERVER_NAME.test(name)) throw new HttpError(400, "name: Use lower-case letters, numbers, dashes and underscores.");
  const transport = body.transport === "http" || body.transport === "sse" ? body.transport : "stdio";
  const pairs = (value: unknown, old: { key: string; value: string }[]) => {
    const out: { key: string; value: string }[] = [];
    for (const raw of Array.isArray(value) ? value : []) {
      const p = (raw ?? {}) as Record<string, unknown>;
      const key = typeof p.key === "string" ? p.key.trim() : "";
      if (!key || out.some((o) => o.key === key)) continue;
      const kept = old.find((o) => o.key === key)?.value ?? "";
      out.push({ key, value: typeof p.value === "string" ? p.value : kept });
    }
    return out;
  };
  const command = typeof body.command === "string" ? body.command.trim() : "";
  const url = typeof body.url === "string" ? body.url.trim() : "";
  if (transport === "stdio" && !command) throw new HttpError(400, "command: Give the command that starts it.");
  if (transport !== "stdio" && !/^https?:\/\/\S+$/i.test(url)) throw new HttpError(400, "url: Give its address, starting with https://.");
  return {
    id,
    name,
    transport,
    command: transport === "stdio" ? command : "",
    args: transport === "stdio" && Array.isArray(body.args) ? body.args.filter((a): a is string => typeof a === "string") : [],
    url: transport === "stdio" ? "" : url,
    env: transport === "stdio" ? pairs(body.env, before?.env ?? []) : [],
    headers: transport === "stdio" ? [] : pairs(body.headers, before?.headers ?? []),
    enabled: body.enabled !== false,
  };
}

/** Removes an agent's own servers (they stay with the owner who added them); answers their names. */
export function dropCustomServers(store: Store, agentId: string): string[] {
  const list = toolState(store).servers.get(agentId) ?? [];
  toolState(store).servers.delete(agentId);
  return list.map((s) => s.name);
}

/** An agent's saved tool choices and skills. */
export function agentToolChoices(store: Store, agentId: string): { tools: Record<string, unknown>; skills: string[] } {
  const saved = toolState(store).tools.get(agentId);
  return { tools: { ...(saved?.tools ?? {}) }, skills: [...(saved?.skills ?? [])] };
}

export function setAgentToolChoices(store: Store, agentId: string, choices: { tools: Record<string, unknown>; skills: string[] }): void {
  toolState(store).tools.set(agentId, { tools: { ...choices.tools }, skills: [...choices.skills] });
}

export function customServerNames(store: Store, agentId: string): string[] {
  return (toolState(store).servers.get(agentId) ?? []).map((s) => s.name);
}

function findAgent(ctx: Ctx) {
  const { member: me, workspace } = ctx.membership();
  const agent = ctx.app.store.members.get(ctx.params.agentId!);
  if (!agent || agent.workspaceId !== workspace.id || agent.kind !== "agent" || agent.removedAt || !agent.agent) throw notFound("agent");
  return { agent, me, workspace };
}

/** The name and description in a SKILL.md's frontmatter. */
function readSkillFrontmatter(text: string): { name: string; description: string } {
  const match = /^---\r?\n([\s\S]*?)\r?\n---/.exec(text);
  if (!match) throw new HttpError(400, "SKILL.md needs a frontmatter with a name and a description, between lines of ---.");
  const field = (key: string) => new RegExp(`^${key}:\\s*(.+)$`, "m").exec(match[1]!)?.[1]?.trim().replace(/^["']|["']$/g, "") ?? "";
  const name = field("name");
  const description = field("description");
  if (!/^[a-z0-9][a-z0-9-]{0,63}$/.test(name)) throw new HttpError(400, "A skill's name in SKILL.md is lower-case letters, digits and dashes.");
  if (!description) throw new HttpError(400, "SKILL.md needs a description in its frontmatter.");
  return { name, description };
}

export function registerAgentTools(router: Router<Handler>): void {
  router.get("/api/agent-tools", (ctx) => {
    ctx.membership();
    return CATALOG;
  });

  router.get("/api/agents/:agentId/tools", (ctx) => {
    const { agent, me } = findAgent(ctx);
    const saved = toolState(ctx.app.store).tools.get(agent.id) ?? { tools: {}, skills: [] };
    const servers = toolState(ctx.app.store).servers.get(agent.id) ?? [];
    return { tools: saved.tools, skills: saved.skills, ...(ownsServers(agent, me) ? { customServers: servers.map(serverView) } : {}) };
  });

  router.put("/api/agents/:agentId/tools", async (ctx) => {
    const { agent, me, workspace } = findAgent(ctx);
    if (!canManage(agent, me)) throw new HttpError(403, "Only its owner and the people they let manage it can change its tools.");
    const body = await ctx.json();
    const known = new Map(CATALOG.tools.map((t) => [t.id, t]));
    const tools: Record<string, unknown> = {};
    for (const [id, entry] of Object.entries((body.tools ?? {}) as Record<string, Record<string, unknown>>)) {
      const tool = known.get(id);
      if (!tool || !entry || typeof entry !== "object") continue;
      if (tool.ownerOnly && agent.agent!.ownerMemberId !== me.id) throw new HttpError(403, `Only its owner can change ${tool.label}.`);
      const kept: Record<string, unknown> = {};
      if (typeof entry.enabled === "boolean") kept.enabled = entry.enabled;
      if (typeof entry.note === "string") kept.note = entry.note.slice(0, 1000);
      if (id === "view_page" && entry.localNetwork === true) {
        if (agent.agent!.ownerMemberId !== me.id) throw new HttpError(403, "Only its owner can let it view pages on their network.");
        kept.localNetwork = true;
      }
      if (Object.keys(kept).length > 0) tools[id] = kept;
    }
    const names = skillsOf(ctx.app.store, workspace.id);
    const skills = [...new Set((Array.isArray(body.skills) ? body.skills : []).filter((s): s is string => typeof s === "string" && names.has(s)))];
    toolState(ctx.app.store).tools.set(agent.id, { tools, skills });
    const servers = toolState(ctx.app.store).servers.get(agent.id) ?? [];
    return { tools, skills, ...(ownsServers(agent, me) ? { customServers: servers.map(serverView) } : {}) };
  });

  router.post("/api/agents/:agentId/mcp-servers", async (ctx) => {
    const { agent, me } = findAgent(ctx);
    if (!ownsServers(agent, me)) throw new HttpError(403, "Only its owner adds MCP servers: they run on their computer, with their keys.");
    const store = ctx.app.store;
    const list = toolState(store).servers.get(agent.id) ?? [];
    const server = readServer(await ctx.json(), undefined, store.newId("mcp"));
    if (list.some((s) => s.name === server.name)) throw new HttpError(409, `name: It already has a server called ${server.name}.`);
    toolState(store).servers.set(agent.id, [...list, server]);
    return serverView(server);
  });

  router.put("/api/agents/:agentId/mcp-servers/:serverId", async (ctx) => {
    const { agent, me } = findAgent(ctx);
    if (!ownsServers(agent, me)) throw new HttpError(403, "Only its owner changes its MCP servers.");
    const list = toolState(ctx.app.store).servers.get(agent.id) ?? [];
    const before = list.find((s) => s.id === ctx.params.serverId);
    if (!before) throw notFound("server");
    const server = readServer(await ctx.json(), before, before.id);
    if (list.some((s) => s.name === server.name && s.id !== before.id)) throw new HttpError(409, `name: It already has a server called ${server.name}.`);
    toolState(ctx.app.store).servers.set(agent.id, list.map((s) => (s.id === before.id ? server : s)));
    return serverView(server);
  });

  router.delete("/api/agents/:agentId/mcp-servers/:serverId", (ctx) => {
    const { agent, me } = findAgent(ctx);
    if (!ownsServers(agent, me)) throw new HttpError(403, "Only its owner removes its MCP servers.");
    const list = toolState(ctx.app.store).servers.get(agent.id) ?? [];
    if (!list.some((s) => s.id === ctx.params.serverId)) throw notFound("server");
    toolState(ctx.app.store).servers.set(agent.id, list.filter((s) => s.id !== ctx.params.serverId));
    return {};
  });

  router.get("/api/skills", (ctx) => {
    const { workspace } = ctx.membership();
    return [...skillsOf(ctx.app.store, workspace.id).entries()].map(([name, versions]) => skillView(name, versions)).sort((a, b) => a.name.localeCompare(b.name));
  });

  router.post("/api/skills", async (ctx) => {
    const { member: me, workspace } = ctx.membership();
    if (me.role !== "owner") throw new HttpError(403, "Only workspace owners add skills.");
    if (!workspace.capabilities.files) throw new HttpError(409, "Skills are kept in the workspace's file storage, which isn't set up yet.");
    const body = await ctx.json();
    const list = Array.isArray(body.files) ? body.files : [];
    if (list.length === 0) throw new HttpError(400, "That folder is empty.");
    if (list.length > SKILL_MAX_FILES) throw new HttpError(400, `A skill can have at most ${SKILL_MAX_FILES} files.`);
    const files: { path: string; bytes: Buffer }[] = [];
    let size = 0;
    for (const entry of list) {
      const { path, base64 } = (entry ?? {}) as Record<string, unknown>;
      if (typeof path !== "string" || typeof base64 !== "string" || !path) throw new HttpError(400, "Each file needs a path and its bytes.");
      const clean = path.replace(/\\/g, "/");
      if (clean.startsWith("/") || /^[A-Za-z]:/.test(clean) || clean.split("/").includes("..")) throw new HttpError(400, `${path} points outside the skill's folder.`);
      const bytes = Buffer.from(base64, "base64");
      size += bytes.length;
      if (size > SKILL_MAX_BYTES) throw new HttpError(400, "A skill can be at most 5 MB.");
      files.push({ path: clean, bytes });
    }
    // SKILL.md at the top, or at the top of the one folder that holds everything.
    const top = files.find((f) => f.path === "SKILL.md") ?? files.find((f) => /^[^/]+\/SKILL\.md$/.test(f.path));
    if (!top) throw new HttpError(400, "A skill needs a SKILL.md at its top.");
    const { name, description } = readSkillFrontmatter(top.bytes.toString("utf8"));
    const digest = JSON.stringify(files.map((f) => [f.path, f.bytes.toString("base64")]).sort());
    const skills = skillsOf(ctx.app.store, workspace.id);
    const versions = skills.get(name) ?? [];
    const latest = versions[versions.length - 1];
    if (!latest || latest.digest !== digest) {
      versions.push({
        version: (latest?.version ?? 0) + 1,
        description,
        files: files.map((f) => ({ path: f.path, size: f.bytes.length })),
        size,
        uploadedBy: me.id,
        uploadedAt: new Date().toISOString(),
        digest,
      });
      skills.set(name, versions);
    }
    return skillView(name, versions);
  });

  router.delete("/api/skills/:name", (ctx) => {
    const { member: me, workspace } = ctx.membership();
    if (me.role !== "owner") throw new HttpError(403, "Only workspace owners remove skills.");
    const skills = skillsOf(ctx.app.store, workspace.id);
    const name = ctx.params.name!;
    const versions = skills.get(name);
    if (!versions) throw notFound("skill");
    const only = ctx.query.get("version");
    if (only) {
      const kept = versions.filter((v) => String(v.version) !== only);
      if (kept.length === versions.length) throw notFound("version");
      if (kept.length > 0) skills.set(name, kept);
      else skills.delete(name);
    } else {
      skills.delete(name);
      for (const saved of toolState(ctx.app.store).tools.values()) saved.skills = saved.skills.filter((s) => s !== name);
    }
    return {};
  });
}
