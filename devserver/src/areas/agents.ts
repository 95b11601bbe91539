import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { AgentSettings, GatewayRecord, MemberRecord } from "../types.ts";
import { notFound } from "./util.ts";
import { handleFromName, newAgentRecord, seesAgent, type Agent } from "./agentRecords.ts";

/*
 * Agents: what they may be made from, creating, changing, sharing, pausing and removing them,
 * the set-up their owner's computer offers, and their always-allowed rules. Every change is sent
 * to the workspace as "member.updated".
 */

const COMMAND_GROUPS = [
  { id: "git-read", label: "Read the Git history", description: "git log, git diff, git show and git status.", writes: false, network: false, rules: ["Bash(git log:*)", "Bash(git diff:*)", "Bash(git show:*)", "Bash(git status:*)"] },
  { id: "gh-read", label: "Look at issues and pull requests", description: "gh issue view, gh pr view and gh pr diff.", writes: false, network: true, rules: ["Bash(gh issue view:*)", "Bash(gh pr view:*)", "Bash(gh pr diff:*)"] },
  { id: "tests", label: "Run the test suite", description: "npm test, npm run build, make and pytest.", writes: true, network: false, rules: ["Bash(npm test:*)", "Bash(npm run build:*)", "Bash(make:*)", "Bash(pytest:*)"] },
  { id: "git-write", label: "Commit and push", description: "git add, git commit, git push and git checkout.", writes: true, network: true, rules: ["Bash(git add:*)", "Bash(git commit:*)", "Bash(git push:*)", "Bash(git checkout:*)"] },
];

const TEMPLATES = [
  { id: "researcher", label: "Researcher", description: "Reads, searches the web and answers. Changes nothing.", accessLevel: "read_only", commandGroups: ["git-read", "gh-read"], web: true },
  { id: "repo_helper", label: "Repository helper", description: "Reviews changes, runs tests and keeps the repository tidy.", accessLevel: "edit", commandGroups: ["git-read", "gh-read", "tests"], web: true },
  { id: "builder", label: "Builder", description: "Writes code and runs anything it needs on its computer.", accessLevel: "full", commandGroups: [], web: true },
];

const TEMPLATE_RULES: Record<string, string[]> = { repo_helper: ["Bash(npm run lint:*)"] };

const RUNTIMES = ["claude-code", "codex", "acp"] as const;
const ACCESS = ["read_only", "edit", "full"] as const;
const SHARED_PROFILES = ["restricted", "isolated", "owner_environment"] as const;

interface ManualRule {
  id: string;
  rule: string;
  source: "manual" | "approval";
  createdBy: string;
  createdAt: string;
}

interface AreaState {
  rules: Map<string, ManualRule[]>;
  defaults: Map<string, Record<string, unknown>>;
}

const states = new WeakMap<Store, AreaState>();
function areaState(store: Store): AreaState {
  let state = states.get(store);
  if (!state) states.set(store, (state = { rules: new Map(), defaults: new Map() }));
  return state;
}

function isWorkspaceOwned(agent: Agent): boolean {
  return agent.agent.ownership === "workspace" || Boolean(agent.agent.needsOwnerSince);
}

function isOwner(agent: Agent, me: MemberRecord): boolean {
  if (agent.agent.ownerMemberId === me.id && !agent.agent.needsOwnerSince) return true;
  return isWorkspaceOwned(agent) && me.role === "owner";
}

function canManage(agent: Agent, me: MemberRecord): boolean {
  const a = agent.agent;
  if (a.ownerMemberId === me.id || a.maintainers.includes(me.id)) return true;
  if (isWorkspaceOwned(agent) && me.role === "owner") return true;
  return a.shareMode === "people" && a.shares.some((s) => s.memberId === me.id && s.permission === "manage");
}

function findAgent(ctx: Ctx, id: string): { agent: Agent; me: MemberRecord } {
  const { member: me, workspace } = ctx.membership();
  const agent = ctx.app.store.members.get(id);
  if (!agent || agent.workspaceId !== workspace.id || agent.kind !== "agent" || agent.removedAt || !agent.agent) throw notFound("agent");
  return { agent: agent as Agent, me };
}

function managed(ctx: Ctx, id: string) {
  const found = findAgent(ctx, id);
  if (!canManage(found.agent, found.me)) throw new HttpError(403, "Only its owner and the people they let manage it can change this agent.");
  return found;
}

function publish(ctx: Ctx, agent: MemberRecord) {
  ctx.app.hub.publish(agent.workspaceId, { type: "member.updated", member: ctx.app.store.memberView(agent) }, (m) => seesAgent(agent, m));
  return ctx.app.store.memberView(agent);
}

const HANDLE = /^[a-z0-9][a-z0-9_-]{1,23}$/;

function readHandle(store: Store, workspaceId: string, value: unknown, self?: string): string {
  const handle = String(value).trim().toLowerCase().replace(/^@/, "");
  if (!HANDLE.test(handle)) throw new HttpError(400, "handle: use 2 to 24 lower-case letters, digits, dashes or underscores, starting with a letter or digit.");
  const holder = store.memberByHandle(workspaceId, handle);
  if (holder && holder.id !== self) throw new HttpError(409, "Another member already uses that handle.");
  return handle;
}

function ownComputer(store: Store, workspaceId: string, ownerId: string, value: unknown): string | null {
  if (value === null || value === undefined || value === "") return null;
  const gateway = typeof value === "string" ? store.gateways.get(value) : undefined;
  if (!gateway || gateway.workspaceId !== workspaceId || gateway.ownerMemberId !== ownerId) {
    throw new HttpError(400, "That computer isn't one of its owner's computers: pick another.");
  }
  return gateway.id;
}

/** Checks a relative or absolute folder: no ".." parts, which could leave the folder meant. */
function readFolder(value: unknown): string {
  if (typeof value !== "string") return "";
  const folder = value.trim();
  if (folder.split(/[\\/]+/).includes("..")) throw new HttpError(400, "A folder can't go up with \"..\": give the path itself.");
  return folder;
}

interface AcpValue {
  preset: string | null;
  command: string;
  args: string[];
}

function readAcp(value: unknown): AcpValue | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  const args = Array.isArray(v.args) ? v.args.filter((a): a is string => typeof a === "string") : [];
  return { preset: typeof v.preset === "string" && v.preset ? v.preset : null, command: typeof v.command === "string" ? v.command.trim() : "", args };
}

const text = (value: unknown, max: number) => (typeof value === "string" ? value.slice(0, max) : "");

/** Applies the changeable fields present in the body; checks each. */
function applyFields(store: Store, agent: Agent, me: MemberRecord, body: Record<string, unknown>, creating: boolean) {
  const a = agent.agent;
  if ("name" in body) {
    const name = typeof body.name === "string" ? body.name.trim() : "";
    if (!name) throw new HttpError(400, "name: Give it a name.");
    agent.displayName = name.slice(0, 64);
  }
  if ("handle" in body && body.handle !== undefined && body.handle !== "") agent.handle = readHandle(store, agent.workspaceId, body.handle, agent.id);
  if ("purpose" in body) a.purpose = text(body.purpose, 40).trim();
  if ("instructions" in body) a.instructions = text(body.instructions, 20000);
  if ("verbose" in body) a.verbose = body.verbose === true;
  if ("starters" in body) {
    a.starters = (Array.isArray(body.starters) ? body.starters : [])
      .filter((s): s is string => typeof s === "string")
      .map((s) => s.trim().slice(0, 120))
      .filter(Boolean)
      .slice(0, 4);
  }
  if ("examples" in body) {
    a.examples = (Array.isArray(body.examples) ? body.examples : [])
      .map((e) => (e ?? {}) as Record<string, unknown>)
      .map((e) => ({ request: text(e.request, 300).trim(), outcome: text(e.outcome, 300).trim() }))
      .filter((e) => e.request)
      .slice(0, 6);
  }
  if ("gatewayId" in body) a.gatewayId = ownComputer(store, agent.workspaceId, a.ownerMemberId, body.gatewayId);
  if ("runtime" in body) {
    if (!RUNTIMES.includes(body.runtime as never)) throw new HttpError(400, "Runtime is claude-code, codex or acp.");
    a.runtime = body.runtime as AgentSettings["runtime"];
  }
  if ("acp" in body) {
    const acp = readAcp(body.acp);
    const before = a.acp as { preset?: unknown; command?: unknown; args?: unknown } | null | undefined;
    const custom = acp && !acp.preset;
    const changedCustom = custom && JSON.stringify([before?.command, before?.args]) !== JSON.stringify([acp.command, acp.args]);
    // A custom command runs a program on the owner's computer: only they may set it.
    if (changedCustom && !isOwner(agent, me) && !creating) throw new HttpError(403, "Only its owner can give a custom command: it runs a program on their computer.");
    a.acp = acp;
  }
  if (a.runtime === "acp" && !(a.acp as { command?: string } | null)?.command) throw new HttpError(400, "Give the command that starts its ACP agent, or pick one its computer found.");
  if (a.runtime === "acp") a.sessionMode = "headless";
  if ("model" in body) a.model = text(body.model, 200).trim();
  if ("modelFallback" in body) a.modelFallback = body.modelFallback === true;
  if ("workdir" in body) a.workdir = readFolder(body.workdir);
  if ("sessionMode" in body && a.runtime !== "acp") a.sessionMode = body.sessionMode === "visible" ? "visible" : "headless";
  if ("template" in body) a.template = typeof body.template === "string" && body.template ? body.template : "custom";
  if ("accessLevel" in body) {
    if (!ACCESS.includes(body.accessLevel as never)) throw new HttpError(400, "Access is read_only, edit or full.");
    a.accessLevel = body.accessLevel as AgentSettings["accessLevel"];
  }
  if ("commandGroups" in body) {
    const known = new Set(COMMAND_GROUPS.map((g) => g.id));
    a.commandGroups = (Array.isArray(body.commandGroups) ? body.commandGroups : []).filter((g): g is string => typeof g === "string" && known.has(g));
  }
  if ("web" in body) a.web = body.web !== false;
  if ("permissionMode" in body) a.permissionMode = body.permissionMode === "ask" ? "ask" : "deny";
  if ("sessionAccess" in body) {
    if (body.sessionAccess === true && a.ownerMemberId !== me.id) throw new HttpError(403, "Only its owner can let it check on their sessions.");
    a.sessionAccess = body.sessionAccess === true;
  }
  if ("inherit" in body && body.inherit && typeof body.inherit === "object") a.inherit = body.inherit;
  if ("sharedProfile" in body) {
    if (!SHARED_PROFILES.includes(body.sharedProfile as never)) throw new HttpError(400, "That isn't a way teammates' requests can run.");
    if (a.ownerMemberId !== me.id) throw new HttpError(403, "Only its owner decides how teammates' requests run.");
    a.sharedProfile = body.sharedProfile;
  }
  if ("sharedTools" in body) {
    if (a.ownerMemberId !== me.id) throw new HttpError(403, "Only its owner decides whether its MCP servers are shared.");
    a.sharedTools = body.sharedTools === true;
  }
}

function permissionRules(store: Store, agent: Agent) {
  const a = agent.agent;
  const out: Record<string, unknown>[] = [];
  const at = agent.joinedAt ?? new Date(0).toISOString();
  if (a.accessLevel !== "full") {
    for (const id of (a.commandGroups as string[] | undefined) ?? []) {
      const group = COMMAND_GROUPS.find((g) => g.id === id);
      group?.rules.forEach((rule, n) => out.push({ id: `rule:${id}:${n}`, rule, source: "group", createdAt: at }));
    }
  }
  (TEMPLATE_RULES[a.template as string] ?? []).forEach((rule, n) => out.push({ id: `rule:template:${n}`, rule, source: "template", createdAt: at }));
  return [...out, ...(areaState(store).rules.get(agent.id) ?? [])];
}

/** The demo's computer reports what it has, as a current gateway does. */
export function seedAgentComputers(store: Store): void {
  for (const member of store.members.values()) {
    if (member.kind !== "agent" || !member.agent || member.agent.template) continue;
    Object.assign(member.agent, { template: "custom", commandGroups: ["git-read", "gh-read"], web: true, purpose: "", instructions: "", starters: [] });
  }
  for (const gateway of store.gateways.values()) {
    if (gateway.name !== "maya-workstation") continue;
    gateway.info = {
      ...gateway.info,
      claudeCodeVersion: "2.1.4",
      runtimes: [
        { runtime: "claude-code", version: "2.1.4", signedIn: true, models: [], visible: true, contract: { profiles: ["shared", "isolated", "personal"] } },
        { runtime: "codex", version: "0.58.0", signedIn: true, models: ["gpt-5-codex", "gpt-5"], visible: true, contract: { profiles: ["shared", "personal"] } },
        {
          runtime: "acp",
          version: "1",
          acpAgents: [
            { preset: "gemini", name: "Gemini CLI", command: "gemini", args: ["--experimental-acp"], path: "/usr/local/bin/gemini", capabilities: { agentName: "gemini", version: "0.9.0", resume: false, images: true, models: ["gemini-2.5-pro", "gemini-2.5-flash"], asksPermission: true } },
            { preset: "goose", name: "Goose", command: "goose", args: ["acp"], path: "/usr/local/bin/goose", capabilities: null },
          ],
        },
      ],
    };
  }
}

function inventoryOf(gateway: GatewayRecord) {
  if (gateway.name !== "maya-workstation") return null;
  return {
    claude: {
      instructions: true,
      allowRules: ["Bash(npm test:*)", "Bash(git status)"],
      denyRules: ["Bash(rm -rf:*)"],
      mcpServers: [
        { name: "linear", type: "http", target: "mcp.linear.example", hasSecrets: true },
        { name: "postgres", type: "stdio", target: "pg-mcp", hasSecrets: false },
      ],
      skills: [
        { name: "release-notes", description: "Drafts release notes from merged pull requests." },
        { name: "db-migrations", description: "Writes and checks database migrations." },
      ],
      plugins: ["reviewer"],
      commands: ["ship", "triage"],
      subagents: ["test-runner"],
      hookEvents: ["PreToolUse"],
    },
    codex: { instructions: false, mcpServers: [], plugins: [], skills: [] },
  };
}

export function registerAgents(router: Router<Handler>): void {
  router.get("/api/capabilities", (ctx) => {
    ctx.membership();
    return { templates: TEMPLATES, groups: COMMAND_GROUPS.map(({ rules: _rules, ...group }) => group) };
  });

  router.post("/api/agents", async (ctx) => {
    const { member: me, workspace } = ctx.membership();
    const store = ctx.app.store;
    const body = await ctx.json();
    const name = typeof body.name === "string" ? body.name.trim() : "";
    if (!name) throw new HttpError(400, "name: Give it a name.");
    const handle = body.handle ? readHandle(store, workspace.id, body.handle) : handleFromName(store, workspace.id, name);
    const record = newAgentRecord(
      store,
      { workspaceId: workspace.id, handle, displayName: name, portraitId: typeof body.portraitId === "string" ? body.portraitId : null, ownerMemberId: me.id, gatewayId: null },
      { template: "researcher", commandGroups: ["git-read", "gh-read"], web: true },
    );
    const { name: _name, handle: _handle, ...rest } = body;
    applyFields(store, record, me, rest, true);
    store.members.set(record.id, record);
    return publish(ctx, record);
  });

  router.patch("/api/agents/:agentId", async (ctx) => {
    const { agent, me } = managed(ctx, ctx.params.agentId!);
    const body = await ctx.json();
    // Checked on a copy, so a refused field leaves the agent as it was.
    const draft: Agent = { ...agent, agent: { ...agent.agent } };
    applyFields(ctx.app.store, draft, me, body, false);
    Object.assign(agent, draft);
    return publish(ctx, agent);
  });

  router.delete("/api/agents/:agentId", (ctx) => {
    const { agent, me } = findAgent(ctx, ctx.params.agentId!);
    if (!isOwner(agent, me)) throw new HttpError(403, "Only its owner can remove this agent.");
    agent.removedAt = new Date().toISOString();
    agent.hidden = true;
    publish(ctx, agent);
    return {};
  });

  router.put("/api/agents/:agentId/sharing", async (ctx) => {
    const { agent, me } = findAgent(ctx, ctx.params.agentId!);
    if (agent.agent.ownerMemberId !== me.id) throw new HttpError(403, "Only its owner can change who can use this agent.");
    const body = await ctx.json();
    const mode = body.mode;
    if (mode !== "private" && mode !== "people" && mode !== "everyone") throw new HttpError(400, "Sharing is private, people or everyone.");
    const store = ctx.app.store;
    const people = mode === "people" && Array.isArray(body.people) ? body.people : [];
    const shares: { memberId: string; permission: string }[] = [];
    for (const entry of people) {
      const { memberId, permission } = (entry ?? {}) as Record<string, unknown>;
      const person = typeof memberId === "string" ? store.members.get(memberId) : undefined;
      if (!person || person.workspaceId !== agent.workspaceId || person.kind !== "human" || person.removedAt || person.id === me.id) continue;
      if (shares.some((s) => s.memberId === person.id)) continue;
      shares.push({ memberId: person.id, permission: permission === "manage" ? "manage" : "use" });
    }
    agent.agent.shareMode = mode;
    agent.agent.shares = shares;
    agent.agent.requireApproval = mode !== "private" && body.requireApproval === true;
    return publish(ctx, agent);
  });

  router.post("/api/agents/:agentId/pause", async (ctx) => {
    const { agent } = managed(ctx, ctx.params.agentId!);
    const paused = (await ctx.json()).paused === true;
    agent.agent.pausedAt = paused ? (agent.agent.pausedAt ?? new Date().toISOString()) : null;
    publish(ctx, agent);
    return {};
  });

  router.put("/api/agents/:agentId/portrait", async (ctx) => {
    const { agent } = managed(ctx, ctx.params.agentId!);
    const portraitId = (await ctx.json()).portraitId;
    if (typeof portraitId !== "string" || !/^[a-z-]{2,32}$/.test(portraitId)) throw new HttpError(400, "That isn't one of the portraits.");
    agent.portraitId = portraitId;
    agent.photoUrl = null;
    return publish(ctx, agent);
  });

  router.get("/api/gateways/:gatewayId/setup", (ctx) => {
    const { member: me, workspace } = ctx.membership();
    const gateway = ctx.app.store.gateways.get(ctx.params.gatewayId!);
    if (!gateway || gateway.workspaceId !== workspace.id) throw notFound("computer");
    if (gateway.ownerMemberId !== me.id) throw new HttpError(403, "Only its owner can see what this computer has.");
    return { defaults: areaState(ctx.app.store).defaults.get(gateway.id) ?? null, inventory: inventoryOf(gateway) };
  });

  router.put("/api/gateways/:gatewayId/agent-defaults", async (ctx) => {
    const { member: me, workspace } = ctx.membership();
    const gateway = ctx.app.store.gateways.get(ctx.params.gatewayId!);
    if (!gateway || gateway.workspaceId !== workspace.id) throw notFound("computer");
    if (gateway.ownerMemberId !== me.id) throw new HttpError(403, "Only its owner can set what new agents on this computer start from.");
    const body = await ctx.json();
    const defaults = {
      template: typeof body.template === "string" ? body.template : "custom",
      accessLevel: ACCESS.includes(body.accessLevel as never) ? body.accessLevel : "read_only",
      commandGroups: Array.isArray(body.commandGroups) ? body.commandGroups.filter((g) => typeof g === "string") : [],
      web: body.web !== false,
      inherit: body.inherit && typeof body.inherit === "object" ? body.inherit : null,
    };
    areaState(ctx.app.store).defaults.set(gateway.id, defaults);
    return { defaults, inventory: inventoryOf(gateway) };
  });

  router.get("/api/agents/:agentId/permission-rules", (ctx) => {
    const { agent } = managed(ctx, ctx.params.agentId!);
    return permissionRules(ctx.app.store, agent);
  });

  router.post("/api/agents/:agentId/permission-rules", async (ctx) => {
    const { agent, me } = managed(ctx, ctx.params.agentId!);
    const rule = (await ctx.json()).rule;
    if (typeof rule !== "string" || !rule.trim()) throw new HttpError(400, "Give the rule, like Bash(npm run lint:*).");
    if (rule.length > 500) throw new HttpError(400, "That rule is too long.");
    const store = ctx.app.store;
    const list = areaState(store).rules.get(agent.id) ?? [];
    if (!permissionRules(store, agent).some((r) => r.rule === rule.trim())) {
      list.push({ id: store.newId("rule"), rule: rule.trim(), source: "manual", createdBy: me.id, createdAt: new Date().toISOString() });
    }
    areaState(store).rules.set(agent.id, list);
    return permissionRules(store, agent);
  });

  router.delete("/api/agents/:agentId/permission-rules/:ruleId", (ctx) => {
    const { agent } = managed(ctx, ctx.params.agentId!);
    const store = ctx.app.store;
    const list = areaState(store).rules.get(agent.id) ?? [];
    if (!list.some((r) => r.id === ctx.params.ruleId)) throw new HttpError(404, "That rule isn't one that can be removed.");
    areaState(store).rules.set(agent.id, list.filter((r) => r.id !== ctx.params.ruleId));
    return permissionRules(store, agent);
  });
}
