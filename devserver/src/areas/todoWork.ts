import { randomBytes } from "node:crypto";
import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { MemberRecord, RunRecord } from "../types.ts";
import { canEditTodo, canSeeTodo, editableTodo, findTestTodo, logTodoEvent, publishTodo, setTodoWorkHooks, todosState, touchTodo, type TodoRecord } from "./todos.ts";

/*
 * What an agent's work on a to-do leaves behind: the working copies it made
 * on its computer, the GitHub issue and pull request the to-do is linked to,
 * and what its runs used. Each reader sees only what is theirs to see: titles
 * of overlapping to-dos they can't open, and costs they don't pay for, stay hidden.
 */

interface WorktreeRecord {
  id: string;
  status: "active" | "removed";
  agentId: string;
  computerName: string;
  branch: string;
  baseRef: string;
  baseCommit: string;
  headCommit: string;
  changedFiles: string[];
  uncommitted: number;
  overlaps: { taskId: string; files: string[] }[];
  note: string | null;
}

interface GithubLinkRecord {
  repository: string;
  issueNumber: number;
  issueUrl: string | null;
  prNumber: number | null;
  prUrl: string | null;
  prState: "draft" | "open" | "merged" | "closed" | null;
  reviewState: "approved" | "changes_requested" | "commented" | null;
  actions: { status: string; error: string | null }[];
  /** The stand-in's answer to "is the pull request on GitHub after all?". */
  foundOnGithub: boolean;
}

/** One run of the work: who asked, who pays, how long, what it cost (null: no price known). */
interface UsageEntry {
  requesterId: string;
  sponsorId: string;
  seconds: number;
  costUsd: number | null;
  estimated: boolean;
  delegated: boolean;
}

interface TodoWorkState {
  worktrees: Map<string, WorktreeRecord[]>;
  github: Map<string, GithubLinkRecord>;
  usage: Map<string, UsageEntry[]>;
}

const states = new WeakMap<Store, TodoWorkState>();
function workState(store: Store): TodoWorkState {
  let state = states.get(store);
  if (!state) {
    state = { worktrees: new Map(), github: new Map(), usage: new Map() };
    states.set(store, state);
  }
  return state;
}

const commit = () => randomBytes(20).toString("hex");

function slug(title: string): string {
  return (
    title
      .toLowerCase()
      .replace(/['’]/g, "")
      .replace(/[^a-z0-9]+/g, "-")
      .replace(/^-+|-+$/g, "")
      .slice(0, 40)
      .replace(/-+$/, "") || "work"
  );
}

function computerOf(store: Store, agent: MemberRecord): string {
  const gatewayId = agent.agent?.gatewayId;
  const gateway = gatewayId ? store.gateways.get(gatewayId) : undefined;
  return gateway?.name ?? "its computer";
}

/** A hand-off gives the agent a working copy of its own, on its computer, unless it has one already. */
function noteHandOff(store: Store, todo: TodoRecord, agent: MemberRecord): void {
  const list = workState(store).worktrees.get(todo.id) ?? [];
  if (list.some((w) => w.status === "active" && w.agentId === agent.id)) return;
  const base = commit();
  list.push({
    id: store.newId("wt"),
    status: "active",
    agentId: agent.id,
    computerName: computerOf(store, agent),
    branch: `todo/${slug(todo.title)}`,
    baseRef: "main",
    baseCommit: base,
    headCommit: base,
    changedFiles: [],
    uncommitted: 0,
    overlaps: [],
    note: null,
  });
  workState(store).worktrees.set(todo.id, list);
}

/** What the agent handed in moves its working copy on: a new head with the changed files. */
function noteHandIn(store: Store, todo: TodoRecord, files: string[]): void {
  const active = (workState(store).worktrees.get(todo.id) ?? []).find((w) => w.status === "active" && w.agentId === todo.agent?.memberId);
  if (!active) return;
  active.headCommit = commit();
  active.changedFiles = [...new Set([...active.changedFiles, ...files])];
  active.uncommitted = 0;
}

function runSeconds(run: RunRecord): number {
  if (!run.startedAt) return 0;
  const end = run.finishedAt ? Date.parse(run.finishedAt) : Date.now();
  return Math.max(0, Math.round((end - Date.parse(run.startedAt)) / 1000));
}

function usageView(store: Store, todo: TodoRecord, viewer: MemberRecord) {
  const entries = [...(workState(store).usage.get(todo.id) ?? [])];
  // Runs made here since: their price isn't known to this server.
  for (const run of store.runs.values()) {
    if ((run as RunRecord & { todoId?: string }).todoId !== todo.id || !run.startedAt) continue;
    const agent = store.members.get(run.agentMemberId);
    entries.push({
      requesterId: run.requestedBy,
      sponsorId: agent?.agent?.ownerMemberId ?? run.requestedBy,
      seconds: runSeconds(run),
      costUsd: null,
      estimated: false,
      delegated: false,
    });
  }
  if (entries.length === 0) return null;
  // A run's cost is shown to whoever pays for it and to the workspace's owners.
  const seesCost = (entry: UsageEntry) => entry.sponsorId === viewer.id || viewer.role === "owner";
  const priced = entries.filter((e) => e.costUsd !== null);
  const shown = priced.filter(seesCost);
  const requesters: string[] = [];
  const sponsors = new Map<string, number>();
  for (const entry of entries) {
    if (!requesters.includes(entry.requesterId)) requesters.push(entry.requesterId);
    sponsors.set(entry.sponsorId, (sponsors.get(entry.sponsorId) ?? 0) + 1);
  }
  return {
    runs: entries.length,
    delegatedRuns: entries.filter((e) => e.delegated).length,
    seconds: entries.reduce((sum, e) => sum + e.seconds, 0),
    costUsd: shown.length ? shown.reduce((sum, e) => sum + (e.costUsd ?? 0), 0) : null,
    estimatedRuns: shown.filter((e) => e.estimated).length,
    unpricedRuns: entries.length - priced.length,
    hiddenCostRuns: priced.length - shown.length,
    byRequester: requesters.map((memberId) => ({ memberId })),
    bySponsor: [...sponsors].map(([memberId, runs]) => ({ memberId, runs })),
  };
}

function worktreeView(store: Store, todo: TodoRecord, worktree: WorktreeRecord, viewer: MemberRecord) {
  const todos = todosState(store).todos;
  return {
    id: worktree.id,
    status: worktree.status,
    agentId: worktree.agentId,
    computerName: worktree.computerName,
    branch: worktree.branch,
    baseRef: worktree.baseRef,
    baseCommit: worktree.baseCommit,
    headCommit: worktree.headCommit,
    changedFiles: worktree.changedFiles,
    uncommitted: worktree.uncommitted,
    overlaps: worktree.overlaps.map((overlap) => {
      const other = todos.get(overlap.taskId);
      return { taskId: overlap.taskId, title: other && canSeeTodo(other, viewer) ? other.title : null, files: overlap.files };
    }),
    note: worktree.note,
    canRemove: worktree.status === "active" && canEditTodo(todo, viewer),
  };
}

function githubView(link: GithubLinkRecord) {
  const { foundOnGithub: _found, ...shown } = link;
  return shown;
}

/** The agent-work parts of a to-do's detail, as the viewer may see them. */
function todoWorkView(store: Store, todo: TodoRecord, viewer: MemberRecord) {
  const state = workState(store);
  const link = state.github.get(todo.id);
  return {
    worktrees: (state.worktrees.get(todo.id) ?? []).map((w) => worktreeView(store, todo, w, viewer)),
    github: link ? githubView(link) : null,
    usage: usageView(store, todo, viewer),
  };
}

/** How many other tasks change the same files as this task's active working copies. */
export function overlapCount(store: Store, todo: TodoRecord): number {
  const others = new Set<string>();
  for (const worktree of workState(store).worktrees.get(todo.id) ?? []) {
    if (worktree.status !== "active") continue;
    for (const overlap of worktree.overlaps) if (overlap.taskId !== todo.id) others.add(overlap.taskId);
  }
  return others.size;
}

// ---------- routes ----------

setTodoWorkHooks({ todoWorkView, noteHandOff, noteHandIn });

export function registerTodoWork(router: Router<Handler>): void {
  router.delete("/api/todos/:id/worktrees/:worktreeId", (ctx) => {
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    const worktree = (workState(store).worktrees.get(todo.id) ?? []).find((w) => w.id === ctx.params.worktreeId);
    if (!worktree) throw new HttpError(404, "That working copy isn't there any more.");
    if (worktree.status !== "active") return {};
    worktree.status = "removed";
    logTodoEvent(store, todo, "progress", member.id, `Removed the working copy on ${worktree.computerName}. Its branch ${worktree.branch} stays.`);
    touchTodo(store, todo);
    publishTodo(ctx.app, todo);
    return {};
  });

  // Asks GitHub whether the pull request an unanswered request may have opened is there.
  router.post("/api/todos/:id/github/reconcile", (ctx) => {
    const { todo } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    const link = workState(store).github.get(todo.id);
    if (!link) throw new HttpError(409, "This to-do isn't linked to GitHub.");
    const unsure = link.actions.filter((a) => a.status !== "failed");
    if (unsure.length === 0) return { settled: Boolean(link.prNumber) };
    const failed = link.actions.filter((a) => a.status === "failed");
    let settled = false;
    if (link.foundOnGithub) {
      link.prNumber = link.prNumber ?? link.issueNumber + 1;
      link.prUrl = `https://github.com/${link.repository}/pull/${link.prNumber}`;
      link.prState = link.prState ?? "open";
      settled = true;
    }
    // Either way the server now knows: the next request opens it, never a second one.
    link.actions = failed;
    touchTodo(store, todo);
    publishTodo(ctx.app, todo);
    return { settled };
  });
}

// ---------- test controls ----------

type Body = Record<string, unknown>;
const str = (value: unknown, fallback: string) => (typeof value === "string" && value ? value : fallback);
const files = (value: unknown, fallback: string[]) => (Array.isArray(value) ? value.filter((f): f is string => typeof f === "string") : fallback);

function memberByHandle(ctx: Ctx, handle: unknown, workspaceId: string): MemberRecord | undefined {
  return [...ctx.app.store.members.values()].find((m) => m.workspaceId === workspaceId && m.handle === handle);
}

export function registerTodoWorkTestControls(router: Router<Handler>): void {
  /*
   * {todoId | title, worktree?: {...} | "remove-all", github?: {...} | null, usage?: [{requester, sponsor, seconds, costUsd, estimated, delegated}]}
   * Puts the agent-work parts of a to-do in a state; people are named by handle.
   */
  router.post("/api/_test/todos/work", async (ctx) => {
    const body = (await ctx.json()) as Body;
    const store = ctx.app.store;
    const todo = findTestTodo(ctx, body);
    const state = workState(store);
    if (body.worktree === "remove-all") state.worktrees.delete(todo.id);
    else if (body.worktree && typeof body.worktree === "object") {
      const w = body.worktree as Body;
      const agent = memberByHandle(ctx, w.agent, todo.workspaceId) ?? (todo.agent ? store.members.get(todo.agent.memberId) : undefined);
      if (!agent) throw new HttpError(409, "Name the agent whose working copy it is, or hand the to-do to one first.");
      const base = str(w.baseCommit, commit());
      const overlaps = Array.isArray(w.overlaps)
        ? (w.overlaps as Body[]).map((o) => {
            const other = typeof o.title === "string" ? [...todosState(store).todos.values()].find((t) => t.title === o.title) : undefined;
            return { taskId: other?.id ?? str(o.taskId, "todo_elsewhere"), files: files(o.files, []) };
          })
        : [];
      const list = state.worktrees.get(todo.id) ?? [];
      list.push({
        id: store.newId("wt"),
        status: w.status === "removed" ? "removed" : "active",
        agentId: agent.id,
        computerName: str(w.computerName, computerOf(store, agent)),
        branch: str(w.branch, `todo/${slug(todo.title)}`),
        baseRef: str(w.baseRef, "main"),
        baseCommit: base,
        headCommit: str(w.headCommit, base),
        changedFiles: files(w.changedFiles, []),
        uncommitted: typeof w.uncommitted === "number" ? w.uncommitted : 0,
        overlaps,
        note: typeof w.note === "string" ? w.note : null,
      });
      state.worktrees.set(todo.id, list);
    }
    if (body.github === null) state.github.delete(todo.id);
    else if (body.github && typeof body.github === "object") {
      const g = body.github as Body;
      const repository = str(g.repository, "quorvane/desktop");
      const issueNumber = typeof g.issueNumber === "number" ? g.issueNumber : 214;
      const prNumber = typeof g.prNumber === "number" ? g.prNumber : null;
      state.github.set(todo.id, {
        repository,
        issueNumber,
        issueUrl: `https://github.com/${repository}/issues/${issueNumber}`,
        prNumber,
        prUrl: prNumber ? `https://github.com/${repository}/pull/${prNumber}` : null,
        prState: prNumber ? ((g.prState as GithubLinkRecord["prState"]) ?? "open") : null,
        reviewState: (g.reviewState as GithubLinkRecord["reviewState"]) ?? null,
        actions: Array.isArray(g.actions) ? (g.actions as Body[]).map((a) => ({ status: str(a.status, "uncertain"), error: typeof a.error === "string" ? a.error : null })) : [],
        foundOnGithub: g.foundOnGithub === true,
      });
    }
    if (Array.isArray(body.usage)) {
      state.usage.set(
        todo.id,
        (body.usage as Body[]).map((u) => {
          const requester = memberByHandle(ctx, u.requester, todo.workspaceId)?.id ?? todo.ownerId;
          return {
            requesterId: requester,
            sponsorId: memberByHandle(ctx, u.sponsor, todo.workspaceId)?.id ?? requester,
            seconds: typeof u.seconds === "number" ? u.seconds : 60,
            costUsd: typeof u.costUsd === "number" ? u.costUsd : null,
            estimated: u.estimated === true,
            delegated: u.delegated === true,
          };
        }),
      );
    }
    touchTodo(store, todo);
    publishTodo(ctx.app, todo);
    return { ok: true, todoId: todo.id };
  });
}

// ---------- demo ----------

/** Scout's to-do in review: its working copy, its pull request and what it used. */
export function seedTodoWork(store: Store, todo: TodoRecord, people: { maya: MemberRecord; theo: MemberRecord; scout: MemberRecord; overlapWith: TodoRecord | null }): void {
  const state = workState(store);
  const base = commit();
  state.worktrees.set(todo.id, [
    {
      id: store.newId("wt"),
      status: "active",
      agentId: people.scout.id,
      computerName: computerOf(store, people.scout),
      branch: `todo/${slug(todo.title)}`,
      baseRef: "main",
      baseCommit: base,
      headCommit: commit(),
      changedFiles: ["web/src/schedule/locale.ts", "web/src/schedule/Pickers.tsx", "web/src/schedule/locale.test.ts"],
      uncommitted: 1,
      overlaps: people.overlapWith ? [{ taskId: people.overlapWith.id, files: ["web/src/schedule/Pickers.tsx"] }] : [],
      note: null,
    },
  ]);
  state.github.set(todo.id, {
    repository: "quorvane/desktop",
    issueNumber: 214,
    issueUrl: "https://github.com/quorvane/desktop/issues/214",
    prNumber: 231,
    prUrl: "https://github.com/quorvane/desktop/pull/231",
    prState: "open",
    reviewState: "approved",
    actions: [],
    foundOnGithub: true,
  });
  state.usage.set(todo.id, [
    { requesterId: people.maya.id, sponsorId: people.maya.id, seconds: 540, costUsd: 0.42, estimated: false, delegated: false },
    { requesterId: people.maya.id, sponsorId: people.maya.id, seconds: 310, costUsd: 0.18, estimated: true, delegated: false },
    { requesterId: people.scout.id, sponsorId: people.theo.id, seconds: 95, costUsd: 0.07, estimated: false, delegated: true },
  ]);
}
