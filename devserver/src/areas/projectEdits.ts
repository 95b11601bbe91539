import type { DevServer, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { MemberRecord } from "../types.ts";
import {
  addRepositoryRecord,
  maintainedProject,
  memberProject,
  newProject,
  projectsOf,
  projectView,
  publishProject,
  roleIn,
  type ProjectRecord,
} from "./projects.ts";
import { appRepositoryFor } from "./projectGithub.ts";
import { notFound } from "./util.ts";

/*
 * Making and changing projects: names are unique in a workspace, a key names one project only
 * (its old keys stay taken, so old references keep finding their tasks), maintainers add and
 * remove people, agents, rooms and repositories, and anyone may leave.
 */

const MAX_PROJECT_NAME = 80;
const MAX_PROJECT_DESCRIPTION = 2000;
const KEY = /^[A-Z][A-Z0-9]{1,4}$/;
const KEY_RULE = "A key is two to five letters or digits, starting with a letter.";
const BRANCH = /^(?!-)(?!.*\.\.)[A-Za-z0-9._/-]{1,100}$/;
const PATH = "[A-Za-z0-9._-]+(?:/[A-Za-z0-9._-]+)+";
const HOST = "[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)+";

/** The repository a typed address names, as "<host>/<path>", or null when it isn't one. */
export function remoteKeyOf(address: string): string | null {
  const text = address.trim().replace(/\/+$/, "").replace(/\.git$/, "");
  const found =
    new RegExp(`^https?://(${HOST})(?::\\d+)?/(${PATH})$`).exec(text) ??
    new RegExp(`^git@(${HOST}):(${PATH})$`).exec(text) ??
    new RegExp(`^(${HOST})/(${PATH})$`).exec(text);
  if (!found) return null;
  return `${found[1]!.toLowerCase()}/${found[2]!}`;
}

function keyTaken(store: Store, workspaceId: string, key: string, except?: string): ProjectRecord | undefined {
  return [...projectsOf(store).values()].find((p) => p.workspaceId === workspaceId && p.id !== except && (p.key === key || p.oldKeys.includes(key)));
}

function readKey(store: Store, workspaceId: string, value: unknown, except?: string): string {
  if (typeof value !== "string") throw new HttpError(400, KEY_RULE);
  const key = value.trim().toUpperCase();
  if (!KEY.test(key)) throw new HttpError(400, KEY_RULE);
  const other = keyTaken(store, workspaceId, key, except);
  if (other) throw new HttpError(409, `The key ${key} names another project.`);
  return key;
}

function readName(store: Store, workspaceId: string, value: unknown): string {
  if (typeof value !== "string" || !value.trim()) throw new HttpError(400, "Give the project a name.");
  const name = value.trim();
  if (name.length > MAX_PROJECT_NAME) throw new HttpError(400, `A project's name can be at most ${MAX_PROJECT_NAME} characters.`);
  const taken = [...projectsOf(store).values()].some((p) => p.workspaceId === workspaceId && p.name.toLowerCase() === name.toLowerCase());
  if (taken) throw new HttpError(409, `There's already a project called ${name}.`);
  return name;
}

function currentPerson(store: Store, workspaceId: string, id: string): MemberRecord {
  const person = store.members.get(id);
  if (!person || person.workspaceId !== workspaceId || person.kind !== "human" || person.removedAt) throw notFound("person");
  return person;
}

/** The agent's owner, its maintainers, or someone it is shared with to manage. */
function managesAgent(agent: MemberRecord, member: MemberRecord): boolean {
  const settings = agent.agent;
  if (!settings) return false;
  if (settings.ownerMemberId === member.id || settings.maintainers.includes(member.id)) return true;
  return settings.shares.some((s) => s.memberId === member.id && s.permission === "manage");
}

function answer(app: DevServer, project: ProjectRecord, member: MemberRecord, alsoTo: string[] = []) {
  publishProject(app, project, alsoTo);
  return projectView(app.store, project, member);
}

function maintainers(project: ProjectRecord): string[] {
  return project.members.filter((m) => m.role === "maintainer").map((m) => m.memberId);
}

export function registerProjectEdits(router: Router<Handler>): void {
  router.post("/api/projects", async (ctx) => {
    const body = await ctx.json();
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    if (member.kind !== "human") throw new HttpError(403, "Only people make projects.");
    const name = readName(store, workspace.id, body.name);
    const description = typeof body.description === "string" ? body.description.trim() : "";
    if (description.length > MAX_PROJECT_DESCRIPTION) throw new HttpError(400, `What it's for can be at most ${MAX_PROJECT_DESCRIPTION} characters.`);
    const visibility = body.visibility === "listed" ? "listed" : "private";
    const key = body.key === undefined || body.key === null || body.key === "" ? null : readKey(store, workspace.id, body.key);
    const project = newProject(store, { workspaceId: workspace.id, name, description, visibility, key, members: [{ memberId: member.id, role: "maintainer" }] });
    return answer(ctx.app, project, member);
  });

  router.patch("/api/projects/:id", async (ctx) => {
    const body = await ctx.json();
    const { project, member } = maintainedProject(ctx, ctx.params.id!, "the project");
    const store = ctx.app.store;
    if (body.visibility !== undefined) {
      if (body.visibility !== "private" && body.visibility !== "listed") throw new HttpError(400, "A project is members only or listed.");
      project.visibility = body.visibility;
    }
    if (body.state !== undefined) {
      if (body.state !== "active" && body.state !== "archived") throw new HttpError(400, "A project is active or archived.");
      project.state = body.state;
    }
    if (body.key !== undefined) {
      const key = readKey(store, project.workspaceId, body.key, project.id);
      if (key !== project.key) {
        if (project.key && !project.oldKeys.includes(project.key)) project.oldKeys.push(project.key);
        project.oldKeys = project.oldKeys.filter((k) => k !== key);
        project.key = key;
      }
    }
    // Someone who could see a listed project must hear that it went members only.
    const everyone = body.visibility === undefined ? [] : [...store.members.values()].filter((m) => m.workspaceId === project.workspaceId).map((m) => m.id);
    return answer(ctx.app, project, member, everyone);
  });

  router.put("/api/projects/:id/members/:memberId", async (ctx) => {
    const body = await ctx.json();
    const { project, member } = maintainedProject(ctx, ctx.params.id!, "who is in it");
    const person = currentPerson(ctx.app.store, project.workspaceId, ctx.params.memberId!);
    if (body.role !== "maintainer" && body.role !== "member") throw new HttpError(400, "A person in a project is a maintainer or a member.");
    const entry = project.members.find((m) => m.memberId === person.id);
    if (entry) {
      if (entry.role === "maintainer" && body.role === "member" && maintainers(project).length === 1) {
        throw new HttpError(409, "A project keeps at least one maintainer: make someone else a maintainer first.");
      }
      entry.role = body.role;
    } else {
      project.members.push({ memberId: person.id, role: body.role });
    }
    return answer(ctx.app, project, member);
  });

  router.delete("/api/projects/:id/members/:memberId", (ctx) => {
    const { project, member } = memberProject(ctx, ctx.params.id!);
    const leaving = ctx.params.memberId!;
    if (leaving !== member.id && roleIn(project, member.id) !== "maintainer") throw new HttpError(403, "Only the project's maintainers can take people out of it.");
    const entry = project.members.find((m) => m.memberId === leaving);
    if (!entry) throw notFound("member of the project");
    const others = project.members.filter((m) => m.memberId !== leaving);
    if (entry.role === "maintainer" && others.length > 0 && !others.some((m) => m.role === "maintainer")) {
      throw new HttpError(409, "A project keeps at least one maintainer: make someone else a maintainer first.");
    }
    project.members = others;
    publishProject(ctx.app, project, [leaving]);
    return roleIn(project, member.id) ? projectView(ctx.app.store, project, member) : {};
  });

  router.put("/api/projects/:id/agents/:agentId", (ctx) => {
    const { project, member } = maintainedProject(ctx, ctx.params.id!, "its agents");
    const agent = ctx.app.store.members.get(ctx.params.agentId!);
    if (!agent || agent.workspaceId !== project.workspaceId || agent.kind !== "agent" || agent.removedAt) throw notFound("agent");
    if (!managesAgent(agent, member)) throw new HttpError(403, `Only whoever manages ${agent.displayName} can add it to a project.`);
    if (!project.agentIds.includes(agent.id)) project.agentIds.push(agent.id);
    return answer(ctx.app, project, member);
  });

  router.delete("/api/projects/:id/agents/:agentId", (ctx) => {
    const { project, member } = memberProject(ctx, ctx.params.id!);
    const agentId = ctx.params.agentId!;
    if (!project.agentIds.includes(agentId)) throw notFound("agent in the project");
    const agent = ctx.app.store.members.get(agentId);
    const may = roleIn(project, member.id) === "maintainer" || (agent !== undefined && managesAgent(agent, member));
    if (!may) throw new HttpError(403, "Only the project's maintainers, or whoever manages the agent, can take it out.");
    project.agentIds = project.agentIds.filter((id) => id !== agentId);
    return answer(ctx.app, project, member);
  });

  router.put("/api/projects/:id/rooms/:roomId", (ctx) => {
    const { project, member } = maintainedProject(ctx, ctx.params.id!, "its rooms");
    const room = ctx.app.store.conversations.get(ctx.params.roomId!);
    if (!room || room.workspaceId !== project.workspaceId || room.kind !== "room" || !ctx.app.store.canRead(room, member)) throw notFound("room");
    if (!project.roomIds.includes(room.id)) project.roomIds.push(room.id);
    return answer(ctx.app, project, member);
  });

  router.delete("/api/projects/:id/rooms/:roomId", (ctx) => {
    const { project, member } = maintainedProject(ctx, ctx.params.id!, "its rooms");
    const roomId = ctx.params.roomId!;
    if (!project.roomIds.includes(roomId)) throw notFound("linked room");
    project.roomIds = project.roomIds.filter((id) => id !== roomId);
    return answer(ctx.app, project, member);
  });

  router.post("/api/projects/:id/repositories", async (ctx) => {
    const body = await ctx.json();
    const { project, member } = maintainedProject(ctx, ctx.params.id!, "its repositories");
    const remoteKey = typeof body.url === "string" ? remoteKeyOf(body.url) : null;
    if (!remoteKey) throw new HttpError(400, "That isn't a repository address: paste one like https://github.com/owner/name.");
    const branch = typeof body.defaultBranch === "string" && body.defaultBranch.trim() ? body.defaultBranch.trim() : "main";
    if (!BRANCH.test(branch)) throw new HttpError(400, "That isn't a branch name.");
    const known = appRepositoryFor(ctx.app.store, project.workspaceId, remoteKey);
    addRepositoryRecord(ctx.app.store, project, remoteKey, branch, known?.installationId ?? null);
    return answer(ctx.app, project, member);
  });

  router.delete("/api/projects/:id/repositories/:repositoryId", (ctx) => {
    const { project, member } = maintainedProject(ctx, ctx.params.id!, "its repositories");
    const before = project.repositories.length;
    project.repositories = project.repositories.filter((r) => r.id !== ctx.params.repositoryId);
    if (project.repositories.length === before) throw notFound("repository");
    return answer(ctx.app, project, member);
  });
}

/** The demo's listed project that Maya isn't in: Theo and Priya keep the brand. */
export function seedListedProject(store: Store, workspaceId: string, people: { theo: MemberRecord; priya: MemberRecord }): ProjectRecord {
  return newProject(store, {
    workspaceId,
    name: "Brand refresh",
    key: "BRD",
    description: "New logo, colours and type for the autumn.",
    visibility: "listed",
    members: [
      { memberId: people.theo.id, role: "maintainer" },
      { memberId: people.priya.id, role: "member" },
    ],
  });
}
