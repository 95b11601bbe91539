import type { DevServer, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { MemberRecord } from "../types.ts";
import { automationsReady, mayChange } from "./automations.ts";
import { githubLoginOf } from "./github.ts";
import { addRepositoryRecord, builtInStatus, GITHUB_HOST, maintainedProject, memberProject, projectsOf, projectView, publishProject, roleIn, type ProjectRecord } from "./projects.ts";
import { notFound } from "./util.ts";

/*
 * A project's code hosting: the repositories the workspace's GitHub App reaches (a small made-up
 * list here, as nothing outside is contacted), picking one into a project, a repository's app
 * settings and its check, the latest deliveries, and the rules by which Git moves tasks.
 */

const GIT_EVENTS = ["branch", "draft", "ready", "changes", "merged", "closed", "approved", "pushed"] as const;
type GitEvent = (typeof GIT_EVENTS)[number];
const isEvent = (value: string): value is GitEvent => (GIT_EVENTS as readonly string[]).includes(value);

export interface AppRepository {
  installationId: number;
  fullName: string;
  private: boolean;
  defaultBranch: string;
}

interface GitRecord {
  enabled: boolean;
  rules: Partial<Record<GitEvent, string | null>>;
  thenRun: Partial<Record<GitEvent, string | null>>;
  mergeInto: "default" | "any";
  brackets: boolean;
  closingWords: boolean;
  log: { id: string; said: string; did: string; held: boolean; actorId: string | null; actorLogin: string | null; at: string }[];
}

interface Delivery {
  deliveryId: string;
  decision: "accepted" | "refused" | "ignored" | "synced";
  event: string;
  subject: { url: string | null; number: number | null; title: string } | null;
  actorLogin: string | null;
  actorMemberId: string | null;
  reason: string | null;
  receivedAt: string;
}

interface ProjectGithubState {
  apps: Map<string, { repositories: AppRepository[]; complete: boolean }>;
  git: Map<string, GitRecord>;
  deliveries: Map<string, Delivery[]>;
}

const states = new WeakMap<Store, ProjectGithubState>();
function stateOf(store: Store): ProjectGithubState {
  let state = states.get(store);
  if (!state) states.set(store, (state = { apps: new Map(), git: new Map(), deliveries: new Map() }));
  return state;
}

function appListOf(store: Store, workspaceId: string) {
  const apps = stateOf(store).apps;
  let list = apps.get(workspaceId);
  if (!list) apps.set(workspaceId, (list = { repositories: [], complete: true }));
  return list;
}

/** The app's repository behind a remote key ("github.com/<owner>/<name>"), when it reaches it. */
export function appRepositoryFor(store: Store, workspaceId: string, remoteKey: string): AppRepository | undefined {
  return appListOf(store, workspaceId).repositories.find((r) => `${GITHUB_HOST}/${r.fullName}`.toLowerCase() === remoteKey.toLowerCase());
}

function gitOf(store: Store, project: ProjectRecord): GitRecord {
  const all = stateOf(store).git;
  let record = all.get(project.id);
  if (!record) all.set(project.id, (record = { enabled: true, rules: {}, thenRun: {}, mergeInto: "default", brackets: true, closingWords: true, log: [] }));
  return record;
}

function githubOn(ctx: Parameters<Handler>[0], feature: string): void {
  const features = ctx.membership().workspace.capabilities.features ?? [];
  if (!features.includes("github") || !features.includes(feature)) throw new HttpError(404, "This server doesn't offer that.");
}

function automationsFor(app: DevServer, member: MemberRecord) {
  const store = app.store;
  return [...automationsReady(app).automations.values()]
    .filter((a) => a.workspaceId === member.workspaceId)
    .filter((a) => {
      const room = store.conversations.get(a.roomId);
      return room !== undefined && store.canRead(room, member);
    })
    .map((a) => {
      const agent = a.agentId ? store.members.get(a.agentId) : undefined;
      const wontRun = !agent || agent.removedAt ? "its agent is gone" : agent.agent?.pausedAt ? `${agent.displayName} is paused` : null;
      return { id: a.id, name: a.name, agentId: a.agentId, roomName: store.conversations.get(a.roomId)?.name ?? "", paused: a.paused, wontRun, canEdit: mayChange(store, a, member) };
    });
}

function gitView(app: DevServer, project: ProjectRecord, member: MemberRecord) {
  const record = gitOf(app.store, project);
  return {
    enabled: record.enabled,
    canEdit: roleIn(project, member.id) === "maintainer",
    rules: { ...record.rules },
    thenRun: { ...record.thenRun },
    mergeInto: record.mergeInto,
    brackets: record.brackets,
    closingWords: record.closingWords,
    automations: automationsFor(app, member),
    people: project.members.map((m) => {
      const link = githubLoginOf(app.store, project.workspaceId, m.memberId);
      return { memberId: m.memberId, login: link?.login ?? null, confirmed: link?.confirmed ?? false };
    }),
    log: record.log.map((entry) => ({ ...entry })),
  };
}

function readEventMap(value: unknown, check: (target: string) => boolean, wrong: string): Partial<Record<GitEvent, string | null>> {
  if (!value || typeof value !== "object" || Array.isArray(value)) throw new HttpError(400, wrong);
  const out: Partial<Record<GitEvent, string | null>> = {};
  for (const [event, target] of Object.entries(value)) {
    if (!isEvent(event)) throw new HttpError(400, `Git doesn't say "${event}".`);
    if (target !== null && (typeof target !== "string" || !check(target))) throw new HttpError(400, wrong);
    out[event] = target as string | null;
  }
  return out;
}

function readRules(value: unknown): Record<string, unknown>[] {
  if (!Array.isArray(value)) throw new HttpError(400, "Send the rules as a list.");
  return value.map((rule) => {
    const r = rule as Record<string, unknown>;
    if (r?.event === "issues") {
      const label = typeof r.label === "string" && r.label.trim() ? r.label.trim().slice(0, 50) : null;
      return { event: "issues", actions: ["opened", "labeled"], ...(label ? { label } : {}) };
    }
    if (r?.event === "issue_comment" && typeof r.command === "string" && r.command.trim()) return { event: "issue_comment", command: r.command.trim().slice(0, 50) };
    throw new HttpError(400, "A rule is issues opened or labelled, or comments starting with a command.");
  });
}

export function registerProjectGithub(router: Router<Handler>): void {
  router.get("/api/workspace/github/app-repositories", (ctx) => {
    githubOn(ctx, "github-repositories");
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const list = appListOf(store, workspace.id);
    const projects = [...projectsOf(store).values()].filter((p) => p.workspaceId === workspace.id && (roleIn(p, member.id) || p.visibility === "listed"));
    return {
      repositories: list.repositories.map((r) => ({
        ...r,
        usedBy: projects
          .filter((p) => p.repositories.some((x) => x.remoteKey.toLowerCase() === `${GITHUB_HOST}/${r.fullName}`.toLowerCase()))
          .map((p) => ({ projectId: p.id, name: p.name })),
      })),
      complete: list.complete,
    };
  });

  router.post("/api/projects/:id/repositories/pick", async (ctx) => {
    githubOn(ctx, "github-repositories");
    const body = await ctx.json();
    const { project, member } = maintainedProject(ctx, ctx.params.id!, "its repositories");
    const store = ctx.app.store;
    const wanted = typeof body.fullName === "string" ? body.fullName.toLowerCase() : "";
    const found = appListOf(store, project.workspaceId).repositories.find((r) => r.fullName.toLowerCase() === wanted && String(r.installationId) === String(body.installationId));
    if (!found) throw new HttpError(404, "The GitHub App doesn't reach that repository.");
    addRepositoryRecord(store, project, `${GITHUB_HOST}/${found.fullName}`, found.defaultBranch, found.installationId);
    publishProject(ctx.app, project);
    return projectView(store, project, member);
  });

  router.put("/api/projects/:id/repositories/:repositoryId/github", async (ctx) => {
    const body = await ctx.json();
    const { project, member } = maintainedProject(ctx, ctx.params.id!, "its repositories");
    const repository = project.repositories.find((r) => r.id === ctx.params.repositoryId);
    if (!repository || !repository.github) throw notFound("GitHub repository");
    const installationId = body.installationId === null || body.installationId === "" ? null : Number(body.installationId);
    if (installationId !== null && (!Number.isSafeInteger(installationId) || installationId <= 0)) throw new HttpError(400, "An installation ID is a number.");
    const agentId = typeof body.agentId === "string" && body.agentId ? body.agentId : null;
    if (agentId && !project.agentIds.includes(agentId)) throw new HttpError(400, "Only an agent in the project can take its work.");
    repository.github = { installationId, agentId, rules: readRules(body.rules ?? []) };
    publishProject(ctx.app, project);
    return projectView(ctx.app.store, project, member);
  });

  router.post("/api/projects/:id/repositories/:repositoryId/github/check", (ctx) => {
    const { project } = maintainedProject(ctx, ctx.params.id!, "its repositories");
    const repository = project.repositories.find((r) => r.id === ctx.params.repositoryId);
    if (!repository?.github) throw notFound("GitHub repository");
    if (!repository.github.installationId) throw new HttpError(409, "Save the app's installation ID first.");
    const found = appRepositoryFor(ctx.app.store, project.workspaceId, repository.remoteKey);
    const fullName = repository.remoteKey.slice(GITHUB_HOST.length + 1);
    if (!found || found.installationId !== repository.github.installationId) throw new HttpError(409, `The GitHub App can't reach ${fullName} through installation ${repository.github.installationId}.`);
    return { repository: found.fullName, actingAs: "quorvane-310742[bot]" };
  });

  router.get("/api/projects/:id/github-deliveries", (ctx) => {
    const { project } = memberProject(ctx, ctx.params.id!);
    return stateOf(ctx.app.store).deliveries.get(project.id) ?? [];
  });

  router.get("/api/projects/:id/git", (ctx) => {
    const { project, member } = memberProject(ctx, ctx.params.id!);
    return gitView(ctx.app, project, member);
  });

  router.put("/api/projects/:id/git", async (ctx) => {
    const body = await ctx.json();
    const { project, member } = maintainedProject(ctx, ctx.params.id!, "how Git moves its tasks");
    if (!project.key) throw new HttpError(409, "Give the project a key first: Git finds its tasks by it.");
    const record = gitOf(ctx.app.store, project);
    const statusOk = (id: string) => project.statuses.some((s) => s.id === id && s.kind !== "blocked");
    const seen = new Set(automationsFor(ctx.app, member).map((a) => a.id));
    const next = { ...record };
    if (body.enabled !== undefined) next.enabled = body.enabled === true;
    if (body.rules !== undefined) next.rules = readEventMap(body.rules, statusOk, "A rule moves the task to one of the project's columns, other than Blocked.");
    if (body.thenRun !== undefined) {
      const thenRun = readEventMap(body.thenRun, (id) => automationsReady(ctx.app).automations.has(id), "Pick an automation that exists.");
      // An automation the viewer can't see may stay where it is, but not be picked anew.
      for (const [event, id] of Object.entries(thenRun)) {
        if (id && !seen.has(id) && record.thenRun[event as GitEvent] !== id) throw new HttpError(403, "Pick an automation in a room you're in.");
      }
      next.thenRun = thenRun;
    }
    if (body.mergeInto !== undefined) {
      if (body.mergeInto !== "default" && body.mergeInto !== "any") throw new HttpError(400, "A merge counts on the default branch or any branch.");
      next.mergeInto = body.mergeInto;
    }
    if (body.brackets !== undefined) next.brackets = body.brackets === true;
    if (body.closingWords !== undefined) next.closingWords = body.closingWords === true;
    stateOf(ctx.app.store).git.set(project.id, next);
    publishProject(ctx.app, project);
    return gitView(ctx.app, project, member);
  });
}

export function registerProjectGithubTestControls(router: Router<Handler>): void {
  // {workspaceId?, complete?: boolean, repositories?: AppRepository[]}: what the app reaches.
  router.post("/api/_test/github/app-repositories", async (ctx) => {
    const body = await ctx.json();
    const store = ctx.app.store;
    const workspaceId = typeof body.workspaceId === "string" ? body.workspaceId : [...store.workspaces.keys()][0]!;
    const list = appListOf(store, workspaceId);
    if (typeof body.complete === "boolean") list.complete = body.complete;
    if (Array.isArray(body.repositories)) list.repositories = (body.repositories as AppRepository[]).map((r) => ({ installationId: Number(r.installationId), fullName: String(r.fullName), private: r.private === true, defaultBranch: String(r.defaultBranch ?? "main") }));
    return { repositories: list.repositories, complete: list.complete };
  });
}

/** The demo: the app reaches three repositories; Launch has the first, Scout takes its labelled issues, and Git has moved a task. */
export function seedProjectGithub(store: Store, project: ProjectRecord, people: { theo: MemberRecord; scout: MemberRecord }): void {
  const list = appListOf(store, project.workspaceId);
  list.repositories = [
    { installationId: 4101, fullName: "acme/web", private: true, defaultBranch: "main" },
    { installationId: 4101, fullName: "acme/api", private: true, defaultBranch: "main" },
    { installationId: 4101, fullName: "acme/docs", private: false, defaultBranch: "trunk" },
  ];
  const repository = addRepositoryRecord(store, project, `${GITHUB_HOST}/acme/web`, "main", 4101);
  repository.github = { installationId: 4101, agentId: people.scout.id, rules: [{ event: "issues", actions: ["opened", "labeled"], label: "quorvane" }] };
  const record = gitOf(store, project);
  record.rules = { merged: builtInStatus(project, "done")?.id ?? null };
  const ago = (minutes: number) => new Date(Date.now() - minutes * 60_000).toISOString();
  const key = project.key ?? "LCH";
  record.log = [
    { id: store.newId("gitlog"), said: `Merged #127 "${key}-9 release notes"`, did: `Moved ${key}-9 to Done`, held: false, actorId: people.theo.id, actorLogin: null, at: ago(180) },
  ];
  stateOf(store).deliveries.set(project.id, [
    {
      deliveryId: store.newId("dlv"),
      decision: "accepted",
      event: "issues",
      subject: { url: "https://github.com/acme/web/issues/41", number: 41, title: "Hero image is blurry on retina screens" },
      actorLogin: "theo-r",
      actorMemberId: people.theo.id,
      reason: "labelled quorvane: Scout took it",
      receivedAt: ago(95),
    },
    { deliveryId: store.newId("dlv"), decision: "ignored", event: "push", subject: null, actorLogin: "dependabot[bot]", actorMemberId: null, reason: "bots never set work off", receivedAt: ago(240) },
  ]);
}
