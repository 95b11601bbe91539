import type { Ctx, DevServer, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { ConversationRecord, MemberRecord } from "../types.ts";
import {
  builtInStatus,
  countOpenTasksWith,
  inProject,
  newProject,
  projectsOf,
  publishProject,
  roleIn,
  STAGE_WORDS,
  STAGES,
  whenColumnRemoved,
  type ProjectRecord,
  type Stage,
} from "./projects.ts";
import {
  editableTodo,
  logEvent,
  newTodo,
  personIn,
  publishTodo,
  setTaskHooks,
  text,
  timeOrNull,
  todoLinks,
  todosState,
  todoView,
  type TodoLinks,
  touch,
  visibleTodo,
  type Notice,
  type TodoRecord,
} from "./todos.ts";
import { notFound } from "./util.ts";

/*
 * Project tasks: to-do records with a project, a stage and a status column,
 * several people doing them, start days, what they need while blocked, and the
 * task lists by scope. A project task with project visibility is seen by the
 * project's members; its owner, whoever does it and the project's maintainers
 * change it, other members only read it; whoever a blocked task waits on sees
 * it and may answer.
 */

const MAX_NEEDS = 4000;
const MAX_ACCEPTANCE = 4000;
const MAX_ANSWER = 8000;

// Projects are looked up by id from the rights checks, which are given no store; ids are random.
const projectIndex = new Map<string, ProjectRecord>();
function projectOfTask(todo: TodoRecord): ProjectRecord | undefined {
  if (!todo.projectId) return undefined;
  return projectIndex.get(todo.projectId);
}
function indexProjects(store: Store): void {
  for (const project of projectsOf(store).values()) projectIndex.set(project.id, project);
}
function projectById(store: Store, id: string): ProjectRecord | undefined {
  indexProjects(store);
  return projectsOf(store).get(id);
}

export function assigneesOf(todo: TodoRecord): string[] {
  return todo.assigneeIds ?? (todo.assigneeId ? [todo.assigneeId] : []);
}

export function taskSees(todo: TodoRecord, member: MemberRecord): boolean {
  if (todo.blocked?.onMemberId === member.id) return true;
  if (assigneesOf(todo).includes(member.id)) return true;
  const project = projectOfTask(todo);
  return Boolean(project && todo.visibility === "project" && inProject(project, member));
}

function taskEdits(todo: TodoRecord, member: MemberRecord): boolean {
  if (assigneesOf(todo).includes(member.id)) return true;
  const project = projectOfTask(todo);
  return Boolean(project && todo.visibility === "project" && roleIn(project, member.id) === "maintainer");
}

export function derivedStage(todo: TodoRecord): Stage {
  if (STAGES.includes(todo.stage as Stage)) return todo.stage as Stage;
  if (todo.status === "done") return "done";
  switch (todo.agent?.state) {
    case "review":
      return "review";
    case "blocked":
      return "blocked";
    case "working":
    case "plan":
    case "subtasks":
    case "failed":
      return "doing";
    default:
      return "todo";
  }
}

export function statusName(todo: TodoRecord): string {
  const project = projectOfTask(todo);
  const status = project?.statuses.find((s) => s.id === todo.statusId) ?? (project ? builtInStatus(project, derivedStage(todo)) : undefined);
  return status?.name ?? STAGE_WORDS[derivedStage(todo)];
}

function taskViewFields(todo: TodoRecord, _viewer: MemberRecord) {
  const blocked = todo.blocked;
  return {
    projectId: todo.projectId ?? null,
    stage: todo.stage ?? null,
    statusId: todo.statusId ?? null,
    assigneeIds: assigneesOf(todo),
    startAt: todo.startAt ?? null,
    ...(todo.ref ? { ref: todo.ref } : {}),
    ...(todo.acceptance ? { acceptance: todo.acceptance } : {}),
    blocked: blocked ? { needs: blocked.needs, onMemberId: blocked.onMemberId, byMemberId: blocked.byMemberId, at: blocked.at } : null,
    planning: todo.planning ?? null,
  };
}

/** Why the task needs the viewer, or null. */
export function needsYouReason(store: Store, todo: TodoRecord, viewer: MemberRecord): string | null {
  if (todo.status !== "open" || todo.suggestion === "pending") return null;
  const mine = todo.ownerId === viewer.id || assigneesOf(todo).includes(viewer.id);
  if (derivedStage(todo) === "blocked" && todo.blocked?.onMemberId === viewer.id) return "unblock";
  const planning = (todo.planning as { state?: string } | null | undefined)?.state;
  if ((planning === "proposed" || planning === "escalated") && mine) return "plan";
  const agent = todo.agent;
  if (!agent || !(agent.handedBy === viewer.id || mine)) return null;
  const run = agent.runId ? store.runs.get(agent.runId) : undefined;
  if (run?.status === "approval" && store.members.get(agent.memberId)?.agent?.ownerMemberId === viewer.id) return "approve";
  if (agent.state === "review") return "review";
  if (agent.state === "blocked") return "blocked";
  if (agent.state === "plan" || todo.plan) return "plan";
  if (agent.state === "failed") return "failed";
  return null;
}

function taskItem(store: Store, todo: TodoRecord, viewer: MemberRecord, links: TodoLinks) {
  return {
    task: todoView(store, todo, viewer, links),
    projectName: projectOfTask(todo)?.name ?? null,
    statusName: statusName(todo),
    needsYou: needsYouReason(store, todo, viewer),
    runsOn: null,
    attempts: todo.attempts.length,
    delegated: false,
    hasEvidence: todo.evidence.length > 0,
  };
}

function canSeeHere(todo: TodoRecord, member: MemberRecord): boolean {
  if (todo.workspaceId !== member.workspaceId) return false;
  const involved = todo.ownerId === member.id || assigneesOf(todo).includes(member.id) || todo.agent?.memberId === member.id || todo.agent?.handedBy === member.id;
  return involved || taskSees(todo, member);
}

/** The task list of a scope: "you", "team" or "project:<id>", narrowed by the query. */
function taskList(ctx: Ctx, scope: string) {
  const { member, workspace } = ctx.membership();
  const store = ctx.app.store;
  indexProjects(store);
  let pick: (todo: TodoRecord) => boolean;
  if (scope === "you") {
    pick = (t) => t.ownerId === member.id || assigneesOf(t).includes(member.id) || needsYouReason(store, t, member) !== null;
  } else if (scope === "team") {
    pick = (t) => {
      const project = projectOfTask(t);
      return Boolean(project && inProject(project, member));
    };
  } else if (scope.startsWith("project:")) {
    const project = projectsOf(store).get(scope.slice("project:".length));
    if (!project || project.workspaceId !== workspace.id || (!inProject(project, member) && project.visibility !== "listed")) throw notFound("project");
    if (!inProject(project, member)) throw new HttpError(403, "Only the project's members see its tasks.");
    pick = (t) => t.projectId === project.id;
  } else {
    throw new HttpError(400, "A task list's scope is you, team or project:<id>.");
  }
  const q = (ctx.query.get("q") ?? "").trim().toLowerCase();
  const personId = ctx.query.get("personId");
  const agentId = ctx.query.get("agentId");
  const attention = ctx.query.get("attention") === "1";
  const links = todoLinks(store);
  return [...todosState(store).todos.values()]
    .filter((t) => canSeeHere(t, member) && pick(t))
    .filter((t) => !q || t.title.toLowerCase().includes(q) || (t.ref ?? "").toLowerCase().includes(q))
    .filter((t) => !personId || t.ownerId === personId || assigneesOf(t).includes(personId))
    .filter((t) => !agentId || t.agent?.memberId === agentId || ((t.planning as { agentIds?: string[] } | null)?.agentIds ?? []).includes(agentId))
    .filter((t) => !attention || needsYouReason(store, t, member) !== null)
    .map((t) => taskItem(store, t, member, links));
}

function giveRef(project: ProjectRecord, todo: TodoRecord): void {
  if (!project.key) return;
  if (todo.ref && todo.ref.startsWith(`${project.key}-`)) return;
  project.lastRef += 1;
  todo.ref = `${project.key}-${project.lastRef}`;
}

function placeIn(todo: TodoRecord, project: ProjectRecord | undefined, kind: Stage, statusId?: string | null): void {
  todo.stage = kind;
  todo.statusId = project ? (statusId ?? builtInStatus(project, kind)?.id ?? null) : null;
}

/** Where a new task starts: the column asked for (never a blocked one: that asks what it needs first), else To do. */
function placeTask(store: Store, todo: TodoRecord, body: Record<string, unknown>): void {
  const project = todo.projectId ? projectById(store, todo.projectId) : undefined;
  let kind: Stage | null = null;
  let statusId: string | null = null;
  if (project && typeof body.statusId === "string") {
    const status = project.statuses.find((s) => s.id === body.statusId);
    if (!status) throw new HttpError(400, "That column isn't in the task's project.");
    kind = status.kind;
    statusId = status.id;
  } else if (STAGES.includes(body.stage as Stage)) {
    kind = body.stage as Stage;
  }
  if (kind === "blocked") {
    kind = null;
    statusId = null;
  }
  if (!kind && !project) return;
  placeIn(todo, project, kind ?? "todo", statusId);
  if (kind === "done") {
    todo.status = "done";
    todo.completedAt = store.now();
  }
}

/** The task model's part of a change: start day, acceptance, project, everyone doing it, and the stage following the status. */
function patchTask(app: DevServer, todo: TodoRecord, actor: MemberRecord, body: Record<string, unknown>): Notice | null {
  const store = app.store;
  let notice: Notice | null = null;
  if ("startAt" in body) {
    const start = timeOrNull(body.startAt, "start day");
    if (start) {
      const midnight = new Date(start);
      midnight.setHours(0, 0, 0, 0);
      todo.startAt = midnight.toISOString();
    } else todo.startAt = null;
  }
  if ("acceptance" in body) todo.acceptance = body.acceptance === null ? "" : text(body.acceptance, MAX_ACCEPTANCE, "acceptance").trim();
  if ("projectId" in body) {
    if (todo.ownerId !== actor.id) throw new HttpError(403, "Only its owner can move it to another project.");
    if (todo.parentId) throw new HttpError(400, "A sub-task stays in its parent's project.");
    if (body.projectId === null) {
      todo.projectId = null;
      todo.statusId = null;
    } else {
      const project = typeof body.projectId === "string" ? projectById(store, body.projectId) : undefined;
      if (!project || project.workspaceId !== todo.workspaceId || !inProject(project, actor)) throw new HttpError(404, "That project doesn't exist or you're not in it.");
      if (project.state === "archived") throw new HttpError(409, "That project is archived.");
      if (todo.projectId !== project.id) {
        todo.projectId = project.id;
        giveRef(project, todo);
        placeIn(todo, project, derivedStage(todo) === "blocked" && !todo.blocked ? "todo" : derivedStage(todo));
        if (!("visibility" in body)) todo.visibility = "project";
      }
    }
  }
  if ("assigneeIds" in body) {
    const wanted = body.assigneeIds === null ? [] : body.assigneeIds;
    if (!Array.isArray(wanted) || !wanted.every((id) => typeof id === "string")) throw new HttpError(400, "Send the people doing it as a list of ids.");
    const before = assigneesOf(todo);
    const next = [...new Set(wanted as string[])];
    const project = projectOfTask(todo);
    const decides = todo.ownerId === actor.id || Boolean(project && roleIn(project, actor.id) === "maintainer");
    const onlyLeaving = before.includes(actor.id) && !next.includes(actor.id) && next.every((id) => before.includes(id)) && next.length === before.length - 1;
    if (!decides && !onlyLeaving) throw new HttpError(403, "Only its owner or the project's maintainers change who does it.");
    for (const id of next) personIn(store, todo.workspaceId, id);
    todo.assigneeIds = next;
    todo.assigneeId = next[0] ?? null;
    const added = next.filter((id) => !before.includes(id));
    const removed = before.filter((id) => !next.includes(id));
    for (const id of added) logEvent(store, todo, "assigned", actor.id, store.members.get(id)?.displayName ?? "");
    for (const id of removed) logEvent(store, todo, "unassigned", actor.id, id === actor.id && !decides ? "handed back" : "");
    if (added.length) notice = { kind: "assigned", actorId: actor.id, text: `${actor.displayName} assigned you “${todo.title}”` };
  }
  // The stage follows a tick or an untick.
  if (todo.status === "done" && todo.stage && todo.stage !== "done") {
    todo.blocked = null;
    placeIn(todo, projectOfTask(todo), "done");
  } else if (todo.status === "open" && todo.stage === "done") {
    placeIn(todo, projectOfTask(todo), "todo");
  }
  return notice;
}

function columnWords(todo: TodoRecord): string {
  return statusName(todo);
}

function readBlocked(store: Store, todo: TodoRecord, value: unknown): { needs: string; onMemberId: string | null } {
  const given = (value ?? {}) as { needs?: unknown; onMemberId?: unknown };
  const needs = typeof given.needs === "string" ? given.needs.trim() : "";
  if (!needs) throw new HttpError(400, "Say what it needs first. A blocked task always says what would unblock it.");
  if (needs.length > MAX_NEEDS) throw new HttpError(400, `What it needs can be at most ${MAX_NEEDS} characters.`);
  const onMemberId = typeof given.onMemberId === "string" && given.onMemberId ? personIn(store, todo.workspaceId, given.onMemberId).id : null;
  return { needs, onMemberId };
}

function blockedNotice(actor: MemberRecord, todo: TodoRecord): Notice {
  return { kind: "changed", actorId: actor.id, text: `${actor.displayName} needs you on “${todo.title}”: ${todo.blocked?.needs ?? ""}` };
}

function move(app: DevServer, todo: TodoRecord, actor: MemberRecord, body: Record<string, unknown>): void {
  const store = app.store;
  const project = projectOfTask(todo);
  const wasBlocked = derivedStage(todo) === "blocked" && Boolean(todo.blocked);
  // Only what it needs: "Change what it needs".
  if (!("stage" in body) && !("statusId" in body)) {
    if (!wasBlocked) throw new HttpError(409, "It isn't blocked.");
    const need = readBlocked(store, todo, body.blocked);
    todo.blocked = { ...todo.blocked!, ...need, byMemberId: actor.id, at: store.now() };
    logEvent(store, todo, "blocked", actor.id, need.needs, need.onMemberId);
    return;
  }
  let kind: Stage;
  let statusId: string | null = null;
  if (typeof body.statusId === "string") {
    const status = project?.statuses.find((s) => s.id === body.statusId);
    if (!status) throw new HttpError(400, "That column isn't in the task's project.");
    kind = status.kind;
    statusId = status.id;
  } else if (STAGES.includes(body.stage as Stage)) {
    kind = body.stage as Stage;
  } else throw new HttpError(400, "Move it to a stage or a column.");
  const from = { stage: todo.stage ?? null, statusId: todo.statusId ?? null };
  if (kind === "blocked") {
    if (body.blocked !== undefined || !wasBlocked) {
      const need = readBlocked(store, todo, body.blocked);
      todo.blocked = { ...need, byMemberId: actor.id, at: store.now(), from: wasBlocked ? todo.blocked!.from : from };
      logEvent(store, todo, "blocked", actor.id, need.needs, need.onMemberId);
    }
  } else {
    todo.blocked = null;
  }
  placeIn(todo, project, kind, statusId);
  if (kind === "done" && todo.status === "open") {
    todo.status = "done";
    todo.completedAt = store.now();
  } else if (kind !== "done" && todo.status === "done") {
    todo.status = "open";
    todo.completedAt = null;
  }
  logEvent(store, todo, "moved", actor.id, columnWords(todo));
}

setTaskHooks({ taskSees, taskEdits, taskViewFields, patchTask, placeTask, taskList });

export function registerTasks(router: Router<Handler>): void {
  // A project's own task list: what its Projects page section shows.
  router.get("/api/projects/:id/tasks", (ctx) => ({ tasks: taskList(ctx, `project:${ctx.params.id!}`) }));

  router.post("/api/todos/:id/move", async (ctx) => {
    const body = await ctx.json();
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    indexProjects(store);
    const waitedOn = todo.blocked?.onMemberId ?? null;
    move(ctx.app, todo, member, body);
    touch(store, todo);
    const asked = todo.blocked?.onMemberId;
    const notice = asked && asked !== member.id && asked !== waitedOn ? blockedNotice(member, todo) : null;
    publishTodo(ctx.app, todo, notice, [asked, waitedOn].filter((id): id is string => Boolean(id)));
    return todoView(store, todo, member);
  });

  router.post("/api/todos/:id/unblock", async (ctx) => {
    const body = await ctx.json();
    const { todo, member } = visibleTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    indexProjects(store);
    const blocked = todo.blocked;
    if (!blocked || derivedStage(todo) !== "blocked") throw new HttpError(409, "It isn't blocked any more.");
    const editor = todo.ownerId === member.id || taskEdits(todo, member);
    const asked = blocked.onMemberId === member.id;
    if (!editor && !asked) throw new HttpError(403, "Only whoever it waits on, or someone who may change it, can unblock it.");
    const answer = body.answer === undefined ? "" : text(body.answer, MAX_ANSWER, "answer").trim();
    if (!editor && !answer) throw new HttpError(400, "Write your answer first.");
    const project = projectOfTask(todo);
    const back = blocked.from;
    const status = project?.statuses.find((s) => s.id === back.statusId && s.kind !== "blocked");
    const stage: Stage = status ? status.kind : STAGES.includes(back.stage as Stage) && back.stage !== "blocked" ? (back.stage as Stage) : "todo";
    if (answer) logEvent(store, todo, "comment", member.id, answer, blocked.byMemberId);
    todo.blocked = null;
    placeIn(todo, project, stage, status?.id ?? null);
    logEvent(store, todo, "unblocked", member.id, columnWords(todo));
    touch(store, todo);
    const notice: Notice | null = blocked.byMemberId && blocked.byMemberId !== member.id
      ? { kind: "changed", actorId: member.id, text: `${member.displayName} answered on “${todo.title}”${answer ? `: ${answer.slice(0, 140)}` : ""}` }
      : null;
    publishTodo(ctx.app, todo, notice, [member.id]);
    return canSeeHere(todo, member) ? todoView(store, todo, member) : {};
  });
}

// ---------- test controls ----------

export function registerTaskTestControls(router: Router<Handler>): void {
  // {project?: name, count: n}: fills a project with n tasks spread over its columns and the month.
  router.post("/api/_test/tasks/fill", async (ctx) => {
    const body = await ctx.json();
    const store = ctx.app.store;
    const name = typeof body.project === "string" ? body.project : "Launch";
    const project = [...projectsOf(store).values()].find((p) => p.name === name);
    if (!project) throw new HttpError(404, "No such project.");
    const count = Math.min(5000, Math.max(0, Number(body.count) || 0));
    const owner = store.members.get(project.members[0]!.memberId)!;
    const people = project.members.map((m) => m.memberId);
    const statuses = project.statuses.filter((s) => s.kind !== "blocked");
    const now = new Date();
    for (let i = 0; i < count; i++) {
      const due = new Date(now.getFullYear(), now.getMonth(), 1 + (i % 28), 17, 0, 0, 0);
      const todo = addTask(store, project, owner, {
        title: `Task ${i + 1} of the batch`,
        assigneeIds: [people[i % people.length]!],
        dueAt: i % 5 === 0 ? null : due.toISOString(),
        startAt: i % 7 === 0 ? new Date(due.getFullYear(), due.getMonth(), due.getDate() - 2).toISOString() : null,
      });
      const status = statuses[i % statuses.length]!;
      placeIn(todo, project, status.kind, status.id);
      if (status.kind === "done") {
        todo.status = "done";
        todo.completedAt = store.now();
      }
    }
    publishProject(ctx.app, project);
    return { count };
  });
}

// ---------- demo ----------

function addTask(store: Store, project: ProjectRecord, owner: MemberRecord, fields: Partial<TodoRecord> & { title: string }, at?: number): TodoRecord {
  const todo = newTodo(store, project.workspaceId, owner, { visibility: "project", projectId: project.id, ...fields }, at);
  todo.assigneeId = todo.assigneeIds?.[0] ?? todo.assigneeId;
  giveRef(project, todo);
  if (!todo.stage) placeIn(todo, project, "todo");
  indexProjects(store);
  return todo;
}

countOpenTasksWith((store, project) =>
  [...todosState(store).todos.values()].filter((t) => t.projectId === project.id && !t.parentId && t.status === "open" && t.suggestion !== "pending").length,
);

whenColumnRemoved((app, project, removed, into) => {
  for (const todo of todosState(app.store).todos.values()) {
    if (todo.projectId !== project.id || todo.statusId !== removed.id) continue;
    todo.statusId = into.id;
    todo.stage = into.kind;
    touch(app.store, todo);
    publishTodo(app, todo);
  }
});

/** The demo project "Launch": Theo maintains it, Maya is in it, Scout and Quill work in it, #design is its room. */
export function seedTasks(
  store: Store,
  demo: { workspaceId: string; maya: MemberRecord; theo: MemberRecord; scout: MemberRecord; quill: MemberRecord; design: ConversationRecord },
): ProjectRecord {
  const { maya, theo, scout, quill, design } = demo;
  const past = Date.parse(design.createdAt);
  const project = newProject(
    store,
    {
      workspaceId: demo.workspaceId,
      name: "Launch",
      key: "LCH",
      description: "Everything for the public launch: site, press and the first week.",
      members: [
        { memberId: theo.id, role: "maintainer" },
        { memberId: maya.id, role: "member" },
      ],
      agentIds: [scout.id, quill.id],
      roomIds: [design.id],
    },
    past,
  );
  // A column of the project's own, between In review and Done, that counts as review.
  const sorted = [...project.statuses].sort((a, b) => a.position - b.position);
  sorted.splice(4, 0, { id: store.newId("st"), name: "QA", kind: "review", position: 4, builtIn: false });
  sorted.forEach((s, i) => (s.position = i));
  project.statuses = sorted;
  const qa = sorted[4]!;
  const day = (offset: number, hour = 17) => {
    const at = new Date();
    at.setDate(at.getDate() + offset);
    at.setHours(hour, 0, 0, 0);
    return at.toISOString();
  };
  const midnight = (offset: number) => day(offset, 0);
  const add = (fields: Partial<TodoRecord> & { title: string }, owner = maya, stage: Stage = "todo", statusId?: string) => {
    const todo = addTask(store, project, owner, fields, past);
    placeIn(todo, project, stage, statusId);
    return todo;
  };

  add({ title: "Draft the launch announcement", assigneeIds: [maya.id], startAt: midnight(-1), dueAt: day(1), notes: "A short post for the blog and the newsletter.\n\n- What it does\n- Who it is for\n- How to try it", roomId: design.id }, maya, "doing");
  const date = add({ title: "Pick the launch date", assigneeIds: [theo.id], dueAt: day(2), priority: "high" }, theo, "blocked");
  date.blocked = { needs: "Maya's call on which week works for the press embargo.", onMemberId: maya.id, byMemberId: theo.id, at: store.now(past), from: { stage: "todo", statusId: builtInStatus(project, "todo")!.id } };
  logEvent(store, date, "blocked", theo.id, date.blocked.needs, maya.id, past);
  add({
    title: "Plan the press kit",
    assigneeIds: [maya.id],
    dueAt: day(6),
    planning: {
      id: store.newId("pln"),
      state: "planning",
      round: 2,
      roundsLimit: 7,
      agentIds: [scout.id, quill.id],
      agreedBy: [scout.id],
      turnAgentId: quill.id,
      deadlineAt: new Date(Date.now() + 14 * 60_000).toISOString(),
      proposedBy: scout.id,
      plan: { approach: "One folder with the story, the pictures and the facts.", steps: ["Write the one-page story", "Pick five screenshots", "Gather the founder quotes"], suggestedAgentId: scout.id },
      context: { thread: true, subtasks: true, activity: true, knowledge: true, repository: false },
    },
    planExchange: [
      { id: store.newId("px"), authorId: scout.id, body: "I'd keep it to one folder: story, pictures, facts." },
      { id: store.newId("px"), authorId: quill.id, body: "Agreed on one folder; the quotes need Theo's sign-off first." },
    ],
  });
  const hero = add(
    {
      title: "Build the landing page hero",
      assigneeIds: [maya.id],
      startAt: midnight(-3),
      dueAt: day(0),
      roomId: design.id,
      acceptance: "The hero loads under a second and reads well at 320 px wide.",
    },
    maya,
    "review",
  );
  hero.git = [
    { id: store.newId("git"), kind: "branch", state: "open", ref: "lch-4-build-the-landing-page-hero", title: "", url: "", commits: 6 },
    { id: store.newId("git"), kind: "pull_request", state: "open", ref: "128", title: "Landing page hero", url: "https://github.example/harbor/site/pull/128", reviewState: "approved" },
  ];
  add({ title: "Order the launch stickers", assigneeIds: [theo.id], dueAt: day(9), notes: "Two sizes, matte." }, theo);
  add({ title: "Check the pricing page copy", assigneeIds: [maya.id], dueAt: day(3) }, maya, "review", qa.id);
  add({ title: "Set up the status page", dueAt: day(12), allDay: true, priority: "low" }, maya);
  add({ title: "Record the demo video", assigneeIds: [maya.id, theo.id], startAt: midnight(4), dueAt: day(7) }, maya);
  const notes = add({ title: "Write the release notes", assigneeIds: [maya.id] }, maya, "done");
  notes.status = "done";
  notes.completedAt = store.now(past);
  add({ title: "Collect beta quotes" }, theo);
  return project;
}
