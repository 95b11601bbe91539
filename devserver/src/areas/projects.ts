import type { Ctx, DevServer, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { MemberRecord } from "../types.ts";
import { notFound } from "./util.ts";

/*
 * Projects as the task views read them: the list, one project (whole for its
 * members, its name and purpose for others when listed), its status columns,
 * which maintainers change, and the project a room belongs to. Members see a
 * project's tasks; a private project is invisible to everyone else.
 */

export type Stage = "todo" | "doing" | "blocked" | "review" | "done";
export const STAGES: readonly Stage[] = ["todo", "doing", "blocked", "review", "done"];
export const STAGE_WORDS: Readonly<Record<Stage, string>> = { todo: "To do", doing: "In progress", blocked: "Blocked", review: "In review", done: "Done" };

const MAX_COLUMN_NAME = 30;

export interface StatusRecord {
  id: string;
  name: string;
  kind: Stage;
  position: number;
  builtIn: boolean;
}

export interface ProjectRecord {
  id: string;
  workspaceId: string;
  name: string;
  key: string | null;
  /** Keys the project had before, so older references still find their tasks. */
  oldKeys: string[];
  description: string;
  visibility: "private" | "listed";
  state: "active" | "archived";
  members: { memberId: string; role: "maintainer" | "member" }[];
  agentIds: string[];
  roomIds: string[];
  statuses: StatusRecord[];
  repositories: RepositoryRecord[];
  /** The number of the project's last task reference. */
  lastRef: number;
  createdAt: string;
}

export interface RepositoryRecord {
  id: string;
  remoteKey: string;
  remoteUrl: string;
  defaultBranch: string;
  provider: string;
  github: { installationId: number | null; agentId: string | null; rules: Record<string, unknown>[] } | null;
}

const states = new WeakMap<Store, Map<string, ProjectRecord>>();
export function projectsOf(store: Store): Map<string, ProjectRecord> {
  let map = states.get(store);
  if (!map) {
    map = new Map();
    states.set(store, map);
  }
  return map;
}

export function roleIn(project: ProjectRecord, memberId: string): "maintainer" | "member" | null {
  return project.members.find((m) => m.memberId === memberId)?.role ?? null;
}

/** Whether the member is in the project, or is one of its agents. */
export function inProject(project: ProjectRecord, member: MemberRecord): boolean {
  return member.workspaceId === project.workspaceId && (roleIn(project, member.id) !== null || project.agentIds.includes(member.id));
}

export function builtInStatus(project: ProjectRecord, kind: Stage): StatusRecord | undefined {
  return project.statuses.find((s) => s.builtIn && s.kind === kind) ?? project.statuses.find((s) => s.kind === kind);
}

export function newProject(
  store: Store,
  fields: Pick<ProjectRecord, "workspaceId" | "name" | "members"> & Partial<ProjectRecord>,
  at?: number,
): ProjectRecord {
  const project: ProjectRecord = {
    id: store.newId("prj"),
    key: null,
    oldKeys: [],
    description: "",
    visibility: "private",
    state: "active",
    agentIds: [],
    roomIds: [],
    repositories: [],
    statuses: STAGES.map((kind, position) => ({ id: store.newId("st"), name: STAGE_WORDS[kind], kind, position, builtIn: true })),
    lastRef: 0,
    createdAt: store.now(at),
    ...fields,
  };
  projectsOf(store).set(project.id, project);
  return project;
}

/** Tells the project's members, and everyone when it is listed, that it changed; `alsoTo` reaches those just taken out. */
export function publishProject(app: DevServer, project: ProjectRecord, alsoTo: readonly string[] = []): void {
  app.hub.publish(
    project.workspaceId,
    { type: "project.changed", projectId: project.id },
    (m) => project.visibility === "listed" || inProject(project, m) || alsoTo.includes(m.id),
  );
}

/** How many of the project's top-level tasks are open; filled in by the tasks area. */
let openCount: (store: Store, project: ProjectRecord) => number = () => 0;
export function countOpenTasksWith(count: typeof openCount): void {
  openCount = count;
}

function projectEntry(store: Store, project: ProjectRecord, viewer: MemberRecord) {
  const role = roleIn(project, viewer.id);
  return {
    id: project.id,
    name: project.name,
    key: project.key,
    description: project.description,
    visibility: project.visibility,
    state: project.state,
    myRole: role,
    ...(role ? { openTasks: openCount(store, project) } : {}),
  };
}

function statusesView(project: ProjectRecord) {
  return [...project.statuses].sort((a, b) => a.position - b.position).map((s) => ({ ...s }));
}

function fullView(store: Store, project: ProjectRecord, viewer: MemberRecord) {
  const rooms = project.roomIds.map((id) => store.conversations.get(id)).filter((r) => r !== undefined);
  const readable = rooms.filter((r) => store.canRead(r, viewer));
  const shared = (roomId: string) => [...projectsOf(store).values()].some((p) => p.id !== project.id && p.roomIds.includes(roomId));
  return {
    ...projectEntry(store, project, viewer),
    members: project.members.map((m) => ({ ...m })),
    agentIds: [...project.agentIds],
    rooms: readable.map((r) => ({ roomId: r.id, name: r.name ?? "", shared: shared(r.id) })),
    otherRooms: rooms.length - readable.length,
    repositories: project.repositories.map((r) => ({ ...r, github: r.github ? { ...r.github, rules: r.github.rules.map((rule) => ({ ...rule })) } : null })),
    statuses: statusesView(project),
  };
}

function visibleProject(ctx: Ctx, id: string): { project: ProjectRecord; member: MemberRecord } {
  const { member, workspace } = ctx.membership();
  const project = projectsOf(ctx.app.store).get(id);
  if (!project || project.workspaceId !== workspace.id) throw notFound("project");
  if (!inProject(project, member) && project.visibility !== "listed") throw notFound("project");
  return { project, member };
}

export function memberProject(ctx: Ctx, id: string): { project: ProjectRecord; member: MemberRecord } {
  const found = visibleProject(ctx, id);
  if (!inProject(found.project, found.member)) throw new HttpError(403, "Only the project's members see inside it.");
  return found;
}

export function maintainedProject(ctx: Ctx, id: string, what = "its columns"): { project: ProjectRecord; member: MemberRecord } {
  const found = memberProject(ctx, id);
  if (roleIn(found.project, found.member.id) !== "maintainer") throw new HttpError(403, `Only the project's maintainers can change ${what}.`);
  return found;
}

export { fullView as projectView };

function columnName(value: unknown, project: ProjectRecord, except?: string): string {
  if (typeof value !== "string" || !value.trim()) throw new HttpError(400, "Give the column a name.");
  const name = value.trim();
  if (name.length > MAX_COLUMN_NAME) throw new HttpError(400, `A column's name can be at most ${MAX_COLUMN_NAME} characters.`);
  const taken = project.statuses.find((s) => s.id !== except && s.name.toLowerCase() === name.toLowerCase());
  if (taken) throw new HttpError(409, `There's already a column called ${name}.`);
  return name;
}

/** Where a deleted column's tasks go: the built-in column of the same kind. Filled in by the tasks area. */
let onColumnRemoved: (app: DevServer, project: ProjectRecord, removed: StatusRecord, into: StatusRecord) => void = () => undefined;
export function whenColumnRemoved(fn: typeof onColumnRemoved): void {
  onColumnRemoved = fn;
}

export function registerProjects(router: Router<Handler>): void {
  router.get("/api/projects", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const projects = [...projectsOf(store).values()]
      .filter((p) => p.workspaceId === workspace.id && (inProject(p, member) || p.visibility === "listed"))
      .sort((a, b) => a.name.localeCompare(b.name))
      .map((p) => projectEntry(store, p, member));
    return { projects };
  });

  router.get("/api/projects/:id", (ctx) => {
    const { project, member } = visibleProject(ctx, ctx.params.id!);
    return inProject(project, member) ? fullView(ctx.app.store, project, member) : projectEntry(ctx.app.store, project, member);
  });

  router.get("/api/projects/:id/statuses", (ctx) => {
    const { project } = memberProject(ctx, ctx.params.id!);
    return { statuses: statusesView(project) };
  });

  router.post("/api/projects/:id/statuses", async (ctx) => {
    const body = await ctx.json();
    const { project } = maintainedProject(ctx, ctx.params.id!);
    const name = columnName(body.name, project);
    if (!STAGES.includes(body.kind as Stage)) throw new HttpError(400, "A column counts as To do, In progress, Blocked, In review or Done.");
    const kind = body.kind as Stage;
    // A new column goes after the last one of its kind, so the board keeps its order of kinds.
    const sorted = [...project.statuses].sort((a, b) => a.position - b.position);
    const lastOfKind = sorted.map((s) => s.kind).lastIndexOf(kind);
    const at = lastOfKind >= 0 ? lastOfKind + 1 : sorted.length;
    const status: StatusRecord = { id: ctx.app.store.newId("st"), name, kind, position: at, builtIn: false };
    sorted.splice(at, 0, status);
    sorted.forEach((s, i) => (s.position = i));
    project.statuses = sorted;
    publishProject(ctx.app, project);
    return { ...status };
  });

  router.patch("/api/projects/:id/statuses/:statusId", async (ctx) => {
    const body = await ctx.json();
    const { project } = maintainedProject(ctx, ctx.params.id!);
    const status = project.statuses.find((s) => s.id === ctx.params.statusId);
    if (!status) throw notFound("column");
    status.name = columnName(body.name, project, status.id);
    publishProject(ctx.app, project);
    return { ...status };
  });

  router.put("/api/projects/:id/statuses/order", async (ctx) => {
    const body = await ctx.json();
    const { project } = maintainedProject(ctx, ctx.params.id!);
    const ids = body.ids;
    const known = new Set(project.statuses.map((s) => s.id));
    if (!Array.isArray(ids) || ids.length !== known.size || !ids.every((id) => typeof id === "string" && known.has(id)) || new Set(ids).size !== ids.length) {
      throw new HttpError(400, "Send every column's id once, in the new order.");
    }
    (ids as string[]).forEach((id, position) => {
      project.statuses.find((s) => s.id === id)!.position = position;
    });
    publishProject(ctx.app, project);
    return { statuses: statusesView(project) };
  });

  router.delete("/api/projects/:id/statuses/:statusId", (ctx) => {
    const { project } = maintainedProject(ctx, ctx.params.id!);
    const status = project.statuses.find((s) => s.id === ctx.params.statusId);
    if (!status) throw notFound("column");
    if (status.builtIn) throw new HttpError(409, "Built-in columns stay.");
    project.statuses = project.statuses.filter((s) => s.id !== status.id);
    const into = builtInStatus(project, status.kind)!;
    onColumnRemoved(ctx.app, project, status, into);
    publishProject(ctx.app, project);
    return {};
  });

  router.get("/api/rooms/:roomId/project", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const room = store.conversations.get(ctx.params.roomId!);
    if (!room || room.workspaceId !== workspace.id || !store.canRead(room, member)) throw notFound("room");
    const project = [...projectsOf(store).values()].find((p) => p.workspaceId === workspace.id && p.state === "active" && p.roomIds.includes(room.id) && inProject(p, member));
    return { project: project ? projectEntry(store, project, member) : null };
  });
}

// ---------- a project's repositories ----------

export const GITHUB_HOST = "github.com";

/** Adds a repository to a project by its remote key; GitHub ones are ready for the app's rules. */

export function addRepositoryRecord(store: Store, project: ProjectRecord, remoteKey: string, defaultBranch: string, installationId: number | null): RepositoryRecord {
  if (project.repositories.some((r) => r.remoteKey.toLowerCase() === remoteKey.toLowerCase())) {
    throw new HttpError(409, `${remoteKey} is already in ${project.name}.`);
  }
  const host = remoteKey.split("/")[0]!;
  const github = host === GITHUB_HOST;
  const repository: RepositoryRecord = {
    id: store.newId("repo"),
    remoteKey,
    remoteUrl: `https://${remoteKey}`,
    defaultBranch,
    provider: github ? "github" : host,
    github: github ? { installationId, agentId: null, rules: [] } : null,
  };
  project.repositories.push(repository);
  return repository;
}
