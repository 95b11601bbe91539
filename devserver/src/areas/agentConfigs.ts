import { createHash } from "node:crypto";
import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { MemberRecord } from "../types.ts";
import { handleFromName, newAgentRecord } from "./agentRecords.ts";
import { agentToolChoices, customServerNames, setAgentToolChoices } from "./agentTools.ts";
import { notFound } from "./util.ts";

/*
 * An agent's configuration kept as numbered versions others may copy, the evaluations that can
 * gate publishing, and the directory of agents one may use or copy. Evaluations don't run a real
 * agent here: a test control finishes the running one with the answers it is given.
 */

type Agent = MemberRecord & { agent: NonNullable<MemberRecord["agent"]> };

interface Config {
  runtime: string;
  model: string;
  accessLevel: string;
  template: string;
  commandGroups: string[];
  web: boolean;
  instructions: string;
  examples: { request: string; outcome: string }[];
  skills: string[];
  tools: Record<string, unknown>;
  mcpServers: { name: string }[];
}

interface VersionRecord {
  id: string;
  agentId: string;
  version: number;
  summary: string;
  publishedAt: string;
  publishedBy: string;
  changes: string[];
  evaluation?: { passed: number; total: number } | { override: string };
  config: Config;
}

interface EvalCheck {
  kind: "includes" | "excludes" | "max_words" | "has_block" | "no_block";
  value: string;
}

interface EvalCase {
  id: string;
  name: string;
  prompt: string;
  checks: EvalCheck[];
  required: boolean;
}

interface EvalResult {
  caseId: string;
  status: "pending" | "passed" | "failed" | "review" | "error";
  regression: boolean;
  checks: { passed: boolean; check: EvalCheck }[];
  reviewedBy: string | null;
  reviewNote: string;
  output: string | null;
}

interface EvalRun {
  id: string;
  status: string;
  createdAt: string;
  configKey: string;
  results: EvalResult[];
}

interface ConfigState {
  versions: Map<string, VersionRecord[]>;
  cases: Map<string, EvalCase[]>;
  runs: Map<string, EvalRun[]>;
}

const states = new WeakMap<Store, ConfigState>();
function state(store: Store): ConfigState {
  let s = states.get(store);
  if (!s) states.set(store, (s = { versions: new Map(), cases: new Map(), runs: new Map() }));
  return s;
}

const CHECK_KINDS = ["includes", "excludes", "max_words", "has_block", "no_block"] as const;

function currentConfig(store: Store, agent: Agent): Config {
  const a = agent.agent;
  const choices = agentToolChoices(store, agent.id);
  return {
    runtime: a.runtime,
    model: a.model ?? "",
    accessLevel: a.accessLevel,
    template: typeof a.template === "string" ? a.template : "custom",
    commandGroups: Array.isArray(a.commandGroups) ? [...(a.commandGroups as string[])] : [],
    web: a.web !== false,
    instructions: typeof a.instructions === "string" ? a.instructions : "",
    examples: Array.isArray(a.examples) ? (a.examples as Config["examples"]) : [],
    skills: [...choices.skills].sort(),
    tools: choices.tools,
    mcpServers: customServerNames(store, agent.id).sort().map((name) => ({ name })),
  };
}

const configKey = (config: Config) => createHash("sha256").update(JSON.stringify(config)).digest("hex");

/** Names of what differs between two configurations. */
function configChanges(before: Config | null, now: Config): string[] {
  if (!before) return [];
  const same = (keys: (keyof Config)[]) => keys.every((k) => JSON.stringify(before[k]) === JSON.stringify(now[k]));
  const out: string[] = [];
  if (!same(["instructions"])) out.push("instructions");
  if (!same(["examples"])) out.push("examples");
  if (!same(["accessLevel", "template", "commandGroups", "web"])) out.push("abilities");
  if (!same(["tools"])) out.push("tools");
  if (!same(["skills"])) out.push("skills");
  if (!same(["runtime", "model"])) out.push("model");
  if (!same(["mcpServers"])) out.push("MCP servers");
  return out;
}

function isOwner(agent: Agent, me: MemberRecord): boolean {
  const a = agent.agent;
  if (a.ownerMemberId === me.id && !a.needsOwnerSince) return true;
  return (a.ownership === "workspace" || Boolean(a.needsOwnerSince)) && me.role === "owner";
}

function canManage(agent: Agent, me: MemberRecord): boolean {
  const a = agent.agent;
  if (isOwner(agent, me) || a.maintainers.includes(me.id)) return true;
  return a.shareMode === "people" && a.shares.some((s) => s.memberId === me.id && s.permission === "manage");
}

function canUse(agent: Agent, me: MemberRecord): boolean {
  const a = agent.agent;
  return a.ownerMemberId === me.id || a.shareMode === "everyone" || (a.shareMode === "people" && a.shares.some((s) => s.memberId === me.id)) || canManage(agent, me);
}

function findAgent(ctx: Ctx, id: string): { agent: Agent; me: MemberRecord } {
  const { member: me, workspace } = ctx.membership();
  const agent = ctx.app.store.members.get(id);
  if (!agent || agent.workspaceId !== workspace.id || agent.kind !== "agent" || agent.removedAt || !agent.agent) throw notFound("agent");
  return { agent: agent as Agent, me };
}

function managed(ctx: Ctx): { agent: Agent; me: MemberRecord } {
  const found = findAgent(ctx, ctx.params.agentId!);
  if (!canManage(found.agent, found.me)) throw new HttpError(403, "Only its owner and the people they let manage it can do that.");
  return found;
}

function publishMember(ctx: Ctx, member: MemberRecord) {
  const view = ctx.app.store.memberView(member);
  ctx.app.hub.publish(member.workspaceId, { type: "member.updated", member: view });
  return view;
}

const versionsOf = (store: Store, agentId: string) => state(store).versions.get(agentId) ?? [];

function findVersion(store: Store, workspaceId: string, versionId: string): { version: VersionRecord; source: Agent } {
  for (const list of state(store).versions.values()) {
    const version = list.find((v) => v.id === versionId);
    if (!version) continue;
    const source = store.members.get(version.agentId) as Agent | undefined;
    if (source && source.workspaceId === workspaceId && !source.removedAt && source.agent) return { version, source };
  }
  throw notFound("version");
}

function runView(run: EvalRun, nowKey: string) {
  const { configKey: key, ...rest } = run;
  const decided = run.results.filter((r) => r.status !== "pending");
  return { ...rest, passed: decided.filter((r) => r.status === "passed").length, total: run.results.length, current: key === nowKey };
}

function promotion(store: Store, agent: Agent): { allowed: boolean; reason: string } {
  if (agent.agent.evalGate !== true) return { allowed: true, reason: "" };
  const runs = state(store).runs.get(agent.id) ?? [];
  const nowKey = configKey(currentConfig(store, agent));
  const cases = state(store).cases.get(agent.id) ?? [];
  const latest = runs.find((r) => r.status !== "cancelled" && r.status !== "running");
  if (cases.length === 0) return { allowed: false, reason: "It has no evaluation cases yet: add some and run them first." };
  if (!latest || latest.configKey !== nowKey) return { allowed: false, reason: "Its current settings haven't been evaluated yet." };
  const required = new Set(cases.filter((c) => c.required).map((c) => c.id));
  const failing = latest.results.filter((r) => required.has(r.caseId) && r.status !== "passed");
  if (failing.length > 0) return { allowed: false, reason: `${failing.length} required ${failing.length === 1 ? "case hasn't" : "cases haven't"} passed on its current settings.` };
  return { allowed: true, reason: "" };
}

function evalsView(store: Store, agent: Agent) {
  const nowKey = configKey(currentConfig(store, agent));
  return {
    cases: state(store).cases.get(agent.id) ?? [],
    runs: (state(store).runs.get(agent.id) ?? []).map((r) => runView(r, nowKey)),
    gate: agent.agent.evalGate === true,
    promotion: promotion(store, agent),
  };
}

/** What a configuration needs on a computer that it doesn't have there. */
function missingFor(store: Store, config: Config, target: { agentId: string | null; gatewayId: string | null }) {
  const out: { kind: string; name: string; detail: string }[] = [];
  const have = new Set(target.agentId ? customServerNames(store, target.agentId) : []);
  for (const server of config.mcpServers) {
    if (!have.has(server.name)) out.push({ kind: "mcp", name: server.name, detail: `Add your own ${server.name} MCP server in its Tools: the original's stayed with its owner.` });
  }
  const gateway = target.gatewayId ? store.gateways.get(target.gatewayId) : undefined;
  const runtimes = gateway?.info.runtimes as { runtime: string; version?: string }[] | undefined;
  if (gateway && Array.isArray(runtimes) && !runtimes.some((r) => r.runtime === config.runtime && r.version !== undefined)) {
    out.push({ kind: "runtime", name: config.runtime, detail: `${gateway.name} doesn't report ${config.runtime === "codex" ? "Codex" : config.runtime === "acp" ? "an ACP agent" : "Claude Code"}: install it there.` });
  }
  return out;
}

function applyConfig(store: Store, agent: Agent, config: Config) {
  const a = agent.agent;
  Object.assign(a, {
    runtime: config.runtime,
    model: config.model,
    accessLevel: config.accessLevel,
    template: config.template,
    commandGroups: [...config.commandGroups],
    web: config.web,
    instructions: config.instructions,
    examples: config.examples.map((e) => ({ ...e })),
  });
  setAgentToolChoices(store, agent.id, { tools: config.tools, skills: config.skills });
}

function grade(output: string, check: EvalCheck): boolean {
  const text = output.toLowerCase();
  switch (check.kind) {
    case "includes":
      return text.includes(check.value.toLowerCase());
    case "excludes":
      return !text.includes(check.value.toLowerCase());
    case "max_words":
      return output.trim().split(/\s+/).filter(Boolean).length <= Number(check.value);
    case "has_block":
      return new RegExp(`\`\`\`${check.value === "any" ? "" : check.value}`, "i").test(output);
    case "no_block":
      return !new RegExp(`\`\`\`${check.value === "any" ? "" : check.value}`, "i").test(output);
  }
}

function readCase(body: Record<string, unknown>, id: string): EvalCase {
  const name = typeof body.name === "string" ? body.name.trim().slice(0, 120) : "";
  const prompt = typeof body.prompt === "string" ? body.prompt.trim().slice(0, 4000) : "";
  if (!name || !prompt) throw new HttpError(400, "A case needs a name and what to ask.");
  const checks = (Array.isArray(body.checks) ? body.checks : [])
    .map((c) => (c ?? {}) as Record<string, unknown>)
    .filter((c) => CHECK_KINDS.includes(c.kind as never) && typeof c.value === "string" && c.value.trim())
    .map((c) => ({ kind: c.kind as EvalCheck["kind"], value: (c.value as string).trim().slice(0, 200) }));
  return { id, name, prompt, checks, required: body.required !== false };
}

export function registerAgentConfigs(router: Router<Handler>): void {
  router.get("/api/agents/:agentId/config-versions", (ctx) => {
    const { agent, me } = findAgent(ctx, ctx.params.agentId!);
    if (!canManage(agent, me) && agent.agent.configShared !== true) {
      throw new HttpError(403, "Its versions aren't shared with you.");
    }
    const store = ctx.app.store;
    const list = versionsOf(store, agent.id);
    const current = currentConfig(store, agent);
    const latest = list[list.length - 1];
    return { versions: [...list].reverse(), unpublished: latest ? configChanges(latest.config, current) : [], current };
  });

  router.post("/api/agents/:agentId/config-versions", async (ctx) => {
    const { agent, me } = managed(ctx);
    const store = ctx.app.store;
    const body = await ctx.json();
    const summary = typeof body.summary === "string" ? body.summary.trim().slice(0, 300) : "";
    if (!summary) throw new HttpError(400, "Say what changed.");
    const list = versionsOf(store, agent.id);
    const latest = list[list.length - 1];
    const config = currentConfig(store, agent);
    const changes = configChanges(latest?.config ?? null, config);
    if (latest && changes.length === 0) throw new HttpError(409, `Nothing changed since version ${latest.version}.`);
    const gate = promotion(store, agent);
    const override = typeof body.override === "string" ? body.override.trim().slice(0, 300) : "";
    if (!gate.allowed) {
      if (!isOwner(agent, me)) throw new HttpError(403, `Only its owner can publish past a failing evaluation. ${gate.reason}`);
      if (!override) throw new HttpError(409, `${gate.reason} Say why you publish anyway.`);
    }
    const nowKey = configKey(config);
    const run = (state(store).runs.get(agent.id) ?? []).find((r) => r.configKey === nowKey && r.status !== "running" && r.status !== "cancelled");
    const view = run ? runView(run, nowKey) : null;
    const record: VersionRecord = {
      id: store.newId("cfg"),
      agentId: agent.id,
      version: (latest?.version ?? 0) + 1,
      summary,
      publishedAt: new Date().toISOString(),
      publishedBy: me.id,
      changes,
      ...(!gate.allowed ? { evaluation: { override } } : view ? { evaluation: { passed: view.passed, total: view.total } } : {}),
      config,
    };
    state(store).versions.set(agent.id, [...list, record]);
    agent.agent.configVersion = { version: record.version, id: record.id };
    publishMember(ctx, agent);
    return record;
  });

  router.post("/api/agents/:agentId/config-versions/:versionId/apply", (ctx) => {
    const { agent, me } = findAgent(ctx, ctx.params.agentId!);
    if (!isOwner(agent, me)) throw new HttpError(403, "Only its owner can move it to another version.");
    const store = ctx.app.store;
    const { version, source } = findVersion(store, agent.workspaceId, ctx.params.versionId!);
    const copied = agent.agent.copiedFrom as { agentId: string } | null | undefined;
    if (source.id !== agent.id && copied?.agentId !== source.id) throw new HttpError(400, "That version isn't one of this agent's or its source's.");
    if (source.id !== agent.id && !source.agent.configShared && !canManage(source, me)) throw new HttpError(403, "Its source doesn't share its versions any more.");
    applyConfig(store, agent, version.config);
    if (source.id === agent.id) agent.agent.configVersion = { version: version.version, id: version.id };
    else {
      const list = versionsOf(store, source.id);
      agent.agent.copiedFrom = { agentId: source.id, versionId: version.id, version: version.version, latestVersion: list[list.length - 1]?.version ?? version.version };
    }
    return { agent: publishMember(ctx, agent), missing: missingFor(store, version.config, { agentId: agent.id, gatewayId: agent.agent.gatewayId }) };
  });

  router.put("/api/agents/:agentId/config-sharing", async (ctx) => {
    const { agent, me } = findAgent(ctx, ctx.params.agentId!);
    if (!isOwner(agent, me)) throw new HttpError(403, "Only its owner decides whether others may copy it.");
    agent.agent.configShared = (await ctx.json()).shared === true;
    return publishMember(ctx, agent);
  });

  router.put("/api/agents/:agentId/eval-gate", async (ctx) => {
    const { agent, me } = findAgent(ctx, ctx.params.agentId!);
    if (!isOwner(agent, me)) throw new HttpError(403, "Only its owner decides whether publishing waits for an evaluation.");
    agent.agent.evalGate = (await ctx.json()).on === true;
    return publishMember(ctx, agent);
  });

  router.get("/api/agents/:agentId/evals", (ctx) => {
    const { agent } = managed(ctx);
    return evalsView(ctx.app.store, agent);
  });

  router.post("/api/agents/:agentId/eval-cases", async (ctx) => {
    const { agent } = managed(ctx);
    const store = ctx.app.store;
    const list = state(store).cases.get(agent.id) ?? [];
    if (list.length >= 50) throw new HttpError(400, "An agent can have at most 50 cases.");
    const record = readCase(await ctx.json(), store.newId("case"));
    state(store).cases.set(agent.id, [...list, record]);
    return record;
  });

  router.put("/api/agents/:agentId/eval-cases/:caseId", async (ctx) => {
    const { agent } = managed(ctx);
    const list = state(ctx.app.store).cases.get(agent.id) ?? [];
    if (!list.some((c) => c.id === ctx.params.caseId)) throw notFound("case");
    const record = readCase(await ctx.json(), ctx.params.caseId!);
    state(ctx.app.store).cases.set(agent.id, list.map((c) => (c.id === record.id ? record : c)));
    return record;
  });

  router.delete("/api/agents/:agentId/eval-cases/:caseId", (ctx) => {
    const { agent } = managed(ctx);
    const list = state(ctx.app.store).cases.get(agent.id) ?? [];
    state(ctx.app.store).cases.set(agent.id, list.filter((c) => c.id !== ctx.params.caseId));
    return {};
  });

  router.post("/api/agents/:agentId/evals", (ctx) => {
    const { agent } = managed(ctx);
    const store = ctx.app.store;
    const cases = state(store).cases.get(agent.id) ?? [];
    if (cases.length === 0) throw new HttpError(400, "Add a case first.");
    const runs = state(store).runs.get(agent.id) ?? [];
    if (runs[0]?.status === "running") throw new HttpError(409, "An evaluation is running already.");
    const run: EvalRun = {
      id: store.newId("eval"),
      status: "running",
      createdAt: new Date().toISOString(),
      configKey: configKey(currentConfig(store, agent)),
      results: cases.map((c) => ({ caseId: c.id, status: "pending", regression: false, checks: [], reviewedBy: null, reviewNote: "", output: null })),
    };
    state(store).runs.set(agent.id, [run, ...runs].slice(0, 20));
    return {};
  });

  router.post("/api/agents/:agentId/evals/:runId/cancel", (ctx) => {
    const { agent } = managed(ctx);
    const run = (state(ctx.app.store).runs.get(agent.id) ?? []).find((r) => r.id === ctx.params.runId);
    if (!run) throw notFound("evaluation");
    if (run.status === "running") {
      run.status = "cancelled";
      for (const r of run.results) if (r.status === "pending") r.status = "error";
    }
    return {};
  });

  router.post("/api/agents/:agentId/evals/:runId/results/:caseId/review", async (ctx) => {
    const { agent, me } = managed(ctx);
    const run = (state(ctx.app.store).runs.get(agent.id) ?? []).find((r) => r.id === ctx.params.runId);
    const result = run?.results.find((r) => r.caseId === ctx.params.caseId);
    if (!run || !result) throw notFound("result");
    if (run.status === "cancelled") throw new HttpError(409, "That evaluation was stopped.");
    const body = await ctx.json();
    result.status = body.passed === true ? "passed" : "failed";
    result.reviewedBy = me.id;
    result.reviewNote = typeof body.note === "string" ? body.note.slice(0, 500) : "";
    return evalsView(ctx.app.store, agent);
  });

  router.get("/api/agent-directory", (ctx) => {
    const { member: me, workspace } = ctx.membership();
    const store = ctx.app.store;
    const out = [];
    for (const m of store.members.values()) {
      if (m.workspaceId !== workspace.id || m.kind !== "agent" || m.removedAt || m.hidden || !m.agent || m.agent.job) continue;
      const agent = m as Agent;
      if (agent.agent.ownerMemberId === me.id) continue;
      const list = versionsOf(store, agent.id);
      const latest = list[list.length - 1];
      const use = canUse(agent, me);
      const copy = agent.agent.configShared === true && Boolean(latest);
      if (!use && !copy) continue;
      const gateway = agent.agent.gatewayId ? store.gateways.get(agent.agent.gatewayId) : undefined;
      const owner = store.members.get(agent.agent.ownerMemberId);
      out.push({
        agentId: agent.id,
        name: agent.displayName,
        handle: agent.handle,
        purpose: typeof agent.agent.purpose === "string" ? agent.agent.purpose : "",
        latestVersion: latest ? { id: latest.id, version: latest.version, summary: latest.summary } : null,
        canUse: use,
        canCopy: copy,
        examples: Array.isArray(agent.agent.examples) ? agent.agent.examples : [],
        online: Boolean(gateway?.online),
        runsOn: gateway ? `${owner?.displayName ?? "its owner"}'s ${gateway.name}` : "no computer yet",
        teammatesRun: typeof agent.agent.sharedProfile === "string" ? agent.agent.sharedProfile : "restricted",
        requiresApproval: agent.agent.requireApproval === true,
        projects: [],
      });
    }
    return out.sort((a, b) => a.name.localeCompare(b.name));
  });

  const copyable = (ctx: Ctx) => {
    const { member: me, workspace } = ctx.membership();
    const { version, source } = findVersion(ctx.app.store, workspace.id, ctx.params.versionId!);
    if (source.agent.configShared !== true && !canManage(source, me)) throw new HttpError(403, "Its versions aren't shared with you.");
    return { me, workspace, version, source };
  };

  const ownGateway = (store: Store, me: MemberRecord, value: unknown): string | null => {
    if (typeof value !== "string" || !value) return null;
    const gateway = store.gateways.get(value);
    if (!gateway || gateway.workspaceId !== me.workspaceId || gateway.ownerMemberId !== me.id) throw new HttpError(400, "That computer isn't one of yours.");
    return gateway.id;
  };

  router.get("/api/agent-configs/:versionId/check", (ctx) => {
    const { me, version } = copyable(ctx);
    const gatewayId = ownGateway(ctx.app.store, me, ctx.query.get("gatewayId"));
    return missingFor(ctx.app.store, version.config, { agentId: null, gatewayId });
  });

  router.post("/api/agent-configs/:versionId/copy", async (ctx) => {
    const { me, workspace, version, source } = copyable(ctx);
    const store = ctx.app.store;
    const body = await ctx.json();
    const name = typeof body.name === "string" ? body.name.trim().slice(0, 64) : "";
    if (!name) throw new HttpError(400, "name: Give it a name.");
    const gatewayId = ownGateway(store, me, body.gatewayId);
    const list = versionsOf(store, source.id);
    const record = newAgentRecord(
      store,
      { workspaceId: workspace.id, handle: handleFromName(store, workspace.id, name), displayName: name, portraitId: null, ownerMemberId: me.id, gatewayId },
      {
        purpose: typeof source.agent.purpose === "string" ? source.agent.purpose : "",
        starters: [],
        copiedFrom: { agentId: source.id, versionId: version.id, version: version.version, latestVersion: list[list.length - 1]?.version ?? version.version },
      },
    );
    store.members.set(record.id, record);
    applyConfig(store, record, version.config);
    if (record.agent.runtime === "acp") {
      // An ACP command is the source owner's program: the copy starts on Claude Code until its owner picks one.
      record.agent.runtime = "claude-code";
    }
    return { agent: publishMember(ctx, record), missing: missingFor(store, version.config, { agentId: record.id, gatewayId }) };
  });
}

/** A test control: finishes an agent's (by id or handle) running evaluation with the answers given per case, or one for all. */
export function registerAgentConfigTestControls(router: Router<Handler>): void {
  router.post("/api/_test/agent-evals/finish", async (ctx) => {
    const body = await ctx.json();
    const store = ctx.app.store;
    const byHandle = typeof body.handle === "string" ? [...store.members.values()].find((m) => m.kind === "agent" && !m.removedAt && m.handle === body.handle) : undefined;
    const agentId = byHandle?.id ?? (typeof body.agentId === "string" ? body.agentId : "");
    const run = (state(store).runs.get(agentId) ?? [])[0];
    if (!run || run.status !== "running") throw new HttpError(404, "No evaluation is running for that agent.");
    const outputs = (body.outputs ?? {}) as Record<string, unknown>;
    const cases = state(store).cases.get(agentId) ?? [];
    for (const result of run.results) {
      const c = cases.find((x) => x.id === result.caseId);
      const fallback = typeof body.output === "string" ? body.output : "";
      const output = typeof outputs[result.caseId] === "string" ? (outputs[result.caseId] as string) : fallback;
      result.output = output;
      result.checks = (c?.checks ?? []).map((check) => ({ passed: grade(output, check), check }));
      result.status = !c ? "error" : result.checks.length === 0 ? "review" : result.checks.every((x) => x.passed) ? "passed" : "failed";
    }
    run.status = run.results.every((r) => r.status === "passed") ? "passed" : "failed";
    return {};
  });
}
