import type { Ctx, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { MemberRecord } from "../types.ts";
import {
  editableTodo,
  findTestTodo,
  handOffTodo,
  logTodoEvent,
  publishTodo,
  text,
  todoDetailView,
  touchTodo,
  usableAgent,
  type TodoRecord,
} from "./todos.ts";

/*
 * Planning rounds: two to five agents take turns on a task and bring back one
 * plan, or stop without one. This stand-in keeps the record and its state
 * changes; the rounds themselves are played by a test control. Nothing is done
 * to the task until a person approves a plan and picks who carries it out.
 */

const MIN_PLANNERS = 2;
const MAX_PLANNERS = 5;
const ROUND_CHOICES = [3, 5, 7, 10];
const MINUTE_CHOICES = [10, 20, 30, 45, 60];
const CONTEXT_KEYS = ["thread", "subtasks", "activity", "knowledge", "repository"] as const;
const MAX_TEXT = 4000;
const EXTRA_ROUNDS = 2;
const MINUTE = 60_000;

interface Plan {
  approach: string;
  steps: string[];
  differed?: string;
  risks?: string;
  questions?: string;
  suggestedAgentId: string | null;
}

interface Option {
  title: string;
  means: string;
  backers: string[];
}

interface PlanningRecord {
  id: string;
  state: "planning" | "proposed" | "escalated" | "approved";
  round: number;
  roundsLimit: number;
  minutes: number;
  agentIds: string[];
  agreedBy: string[];
  turnAgentId: string | null;
  deadlineAt: string;
  proposedBy: string | null;
  plan: Plan | null;
  context: Record<(typeof CONTEXT_KEYS)[number], boolean>;
  brief: string;
  stuck: { question: string; agreed: string; options: Option[] } | null;
  endReason: "rounds" | "time" | "stalled" | "question" | null;
  steps: { title: string; done: boolean }[];
  approvedBy: string | null;
  chosenAgentId: string | null;
}

const planningOf = (todo: TodoRecord) => (todo.planning ?? null) as unknown as PlanningRecord | null;
const under = (p: PlanningRecord | null) => Boolean(p && (p.state === "planning" || p.state === "proposed" || p.state === "escalated"));

function say(store: Store, todo: TodoRecord, authorId: string, body: string): void {
  (todo.planExchange ??= []).push({ id: store.newId("px"), authorId, body });
}

/** The prompt that gives a planner the floor; the interface leaves these out of what they said. */
function turnPrompt(store: Store, planning: PlanningRecord, agentId: string): string {
  return `@${store.members.get(agentId)?.handle ?? "agent"} Round ${planning.round} of ${planning.roundsLimit}: your turn.`;
}

function giveFloor(store: Store, todo: TodoRecord, planning: PlanningRecord, agentId: string): void {
  planning.turnAgentId = agentId;
  say(store, todo, agentId, turnPrompt(store, planning, agentId));
}

function wanted(state: PlanningRecord["state"][], planning: PlanningRecord | null): PlanningRecord {
  if (!planning || !state.includes(planning.state)) {
    const words: Record<string, string> = {
      planning: "No planning is under way.",
      proposed: "There's no plan waiting for approval.",
      escalated: "The planning isn't waiting for a decision.",
    };
    throw new HttpError(409, words[state[0]!] ?? "That planning has moved on.");
  }
  return planning;
}

function optionalText(value: unknown, what: string): string {
  return value === undefined || value === null ? "" : text(value, MAX_TEXT, what).trim();
}

function publish(ctx: Ctx, todo: TodoRecord, actor: MemberRecord | null, kind: string | null, words = ""): void {
  touchTodo(ctx.app.store, todo);
  publishTodo(ctx.app, todo, kind ? { kind, actorId: actor?.id ?? null, text: words || todo.title } : null);
}

export function registerPlanning(router: Router<Handler>): void {
  router.post("/api/todos/:id/planning", async (ctx) => {
    const body = await ctx.json();
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    if (todo.status !== "open") throw new HttpError(409, "Reopen it before asking agents to plan it.");
    if (todo.suggestion === "pending") throw new HttpError(409, "Keep the suggestion before planning it.");
    if (todo.agent && todo.agent.state !== "none") throw new HttpError(409, "An agent already has it.");
    if (under(planningOf(todo))) throw new HttpError(409, "Agents are already planning it.");
    const ids = Array.isArray(body.agentIds) ? body.agentIds : [];
    if (!ids.every((id) => typeof id === "string")) throw new HttpError(400, "Send the planners as a list of agent ids.");
    const agentIds = [...new Set(ids as string[])];
    if (agentIds.length < MIN_PLANNERS || agentIds.length > MAX_PLANNERS) throw new HttpError(400, "Two to five agents plan a task.");
    for (const id of agentIds) usableAgent(store, todo.workspaceId, id, member);
    const rounds = Number(body.rounds);
    const minutes = Number(body.minutes);
    if (!ROUND_CHOICES.includes(rounds)) throw new HttpError(400, "Rounds are 3, 5, 7 or 10.");
    if (!MINUTE_CHOICES.includes(minutes)) throw new HttpError(400, "Minutes are 10, 20, 30, 45 or 60.");
    const given = (body.context && typeof body.context === "object" ? body.context : {}) as Record<string, unknown>;
    const context = Object.fromEntries(CONTEXT_KEYS.map((key) => [key, given[key] !== false])) as PlanningRecord["context"];
    const planning: PlanningRecord = {
      id: store.newId("pln"),
      state: "planning",
      round: 1,
      roundsLimit: rounds,
      minutes,
      agentIds,
      agreedBy: [],
      turnAgentId: null,
      deadlineAt: new Date(Date.now() + minutes * MINUTE).toISOString(),
      proposedBy: null,
      plan: null,
      context,
      brief: optionalText(body.brief, "brief"),
      stuck: null,
      endReason: null,
      steps: [],
      approvedBy: null,
      chosenAgentId: null,
    };
    todo.planning = planning as unknown as Record<string, unknown>;
    todo.planExchange = [];
    giveFloor(store, todo, planning, agentIds[0]!);
    logTodoEvent(store, todo, "planning", member.id, agentIds.map((id) => store.members.get(id)?.displayName ?? "An agent").join(", "));
    publish(ctx, todo, member, null);
    return todoDetailView(store, todo, member);
  });

  router.post("/api/todos/:id/planning/approve", async (ctx) => {
    const body = await ctx.json();
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    const planning = wanted(["proposed"], planningOf(todo));
    const agent = usableAgent(store, todo.workspaceId, body.agentId, member);
    const steps = planning.plan?.steps ?? [];
    let kept = steps.map((_, index) => index);
    if (body.keep !== undefined) {
      const keep = body.keep;
      if (!Array.isArray(keep) || !keep.every((i) => Number.isInteger(i) && i >= 0 && i < steps.length)) throw new HttpError(400, "Keep the steps by their numbers in the plan.");
      kept = [...new Set(keep as number[])].sort((a, b) => a - b);
    }
    if (steps.length && !kept.length) throw new HttpError(400, "Keep at least one step of the plan.");
    planning.state = "approved";
    planning.steps = kept.map((i) => ({ title: steps[i]!, done: false }));
    planning.approvedBy = member.id;
    planning.chosenAgentId = agent.id;
    planning.turnAgentId = null;
    const brief = [planning.plan?.approach ?? "", ...planning.steps.map((s, i) => `${i + 1}. ${s.title}`)].filter(Boolean).join("\n");
    handOffTodo(ctx.app, todo, member, { agentId: agent.id, instructions: `The approved plan:\n${brief}`.slice(0, MAX_TEXT), report: "chat", finish: "review" });
    logTodoEvent(store, todo, "plan_approved", member.id);
    publish(ctx, todo, member, null);
    return todoDetailView(store, todo, member);
  });

  router.post("/api/todos/:id/planning/send-back", async (ctx) => {
    const body = await ctx.json();
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    const planning = wanted(["proposed"], planningOf(todo));
    const feedback = optionalText(body.feedback, "feedback");
    if (!feedback) throw new HttpError(400, "Say what they should change.");
    planning.state = "planning";
    planning.agreedBy = [];
    planning.round = Math.min(planning.round + 1, planning.roundsLimit);
    say(store, todo, member.id, feedback);
    giveFloor(store, todo, planning, planning.proposedBy ?? planning.agentIds[0]!);
    logTodoEvent(store, todo, "plan_sent_back", member.id, feedback);
    publish(ctx, todo, member, null);
    return todoDetailView(store, todo, member);
  });

  router.post("/api/todos/:id/planning/extend", async (ctx) => {
    const body = await ctx.json();
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    const planning = wanted(["escalated"], planningOf(todo));
    const answer = optionalText(body.answer, "answer");
    planning.state = "planning";
    planning.roundsLimit += EXTRA_ROUNDS;
    planning.round = Math.min(planning.round + 1, planning.roundsLimit);
    planning.stuck = null;
    planning.endReason = null;
    // Time that ran out starts again; time left stays.
    if (Date.parse(planning.deadlineAt) < Date.now() + MINUTE) planning.deadlineAt = new Date(Date.now() + planning.minutes * MINUTE).toISOString();
    if (answer) say(store, todo, member.id, answer);
    giveFloor(store, todo, planning, planning.agentIds[0]!);
    logTodoEvent(store, todo, "planning", member.id, answer ? `Two more rounds: ${answer}` : "Two more rounds");
    publish(ctx, todo, member, null);
    return todoDetailView(store, todo, member);
  });

  router.post("/api/todos/:id/planning/choose", async (ctx) => {
    const body = await ctx.json();
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    const planning = wanted(["escalated"], planningOf(todo));
    const options = planning.stuck?.options ?? [];
    const option = Number.isInteger(body.option) ? options[body.option as number] : undefined;
    if (!option) throw new HttpError(400, "That option isn't one of theirs.");
    planning.state = "proposed";
    planning.plan = {
      approach: `${option.title}: ${option.means}`,
      steps: planning.plan?.steps?.length ? planning.plan.steps : [option.title],
      suggestedAgentId: option.backers[0] ?? planning.plan?.suggestedAgentId ?? null,
    };
    planning.proposedBy = option.backers[0] ?? planning.proposedBy;
    planning.agreedBy = [...option.backers];
    planning.stuck = null;
    planning.endReason = null;
    planning.turnAgentId = null;
    logTodoEvent(store, todo, "plan_ready", member.id, option.title);
    publish(ctx, todo, member, null);
    return todoDetailView(store, todo, member);
  });

  router.post("/api/todos/:id/planning/stop", (ctx) => {
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    wanted(["planning"], planningOf(todo));
    todo.planning = null;
    logTodoEvent(store, todo, "plan_stopped", member.id);
    publish(ctx, todo, member, null);
    return todoDetailView(store, todo, member);
  });

  router.delete("/api/todos/:id/planning", (ctx) => {
    const { todo, member } = editableTodo(ctx, ctx.params.id!);
    const store = ctx.app.store;
    wanted(["proposed", "escalated"], planningOf(todo));
    todo.planning = null;
    logTodoEvent(store, todo, "plan_stopped", member.id);
    publish(ctx, todo, member, null);
    return todoDetailView(store, todo, member);
  });
}

// ---------- test controls ----------

export function registerPlanningTestControls(router: Router<Handler>): void {
  /*
   * {todoId | title, outcome: "proposal" | "escalation" | "turn" | "step", question?: text}
   * Plays a planning round: each planner speaks, then they agree on a plan, stop without one
   * (with a question when one is given), or pass the floor; "step" ticks the next step of an approved plan.
   */
  router.post("/api/_test/todos/planning", async (ctx) => {
    const body = await ctx.json();
    const store = ctx.app.store;
    const todo = findTestTodo(ctx, body);
    const planning = planningOf(todo);
    if (!planning) throw new HttpError(409, "Start a planning first.");
    const outcome = String(body.outcome ?? "proposal");
    const names = (id: string) => store.members.get(id)?.displayName ?? "An agent";
    const [first, second] = [planning.agentIds[0]!, planning.agentIds[1] ?? planning.agentIds[0]!];
    if (outcome === "step") {
      const next = planning.steps.find((s) => !s.done);
      if (next) next.done = true;
      publish(ctx, todo, null, null);
      return { ok: true };
    }
    if (planning.state !== "planning") throw new HttpError(409, "The planning isn't under way.");
    if (outcome === "turn") {
      say(store, todo, planning.turnAgentId ?? first, "I'd start small and check the numbers first.");
      const at = planning.agentIds.indexOf(planning.turnAgentId ?? first);
      const next = planning.agentIds[(at + 1) % planning.agentIds.length]!;
      if (at + 1 >= planning.agentIds.length) planning.round = Math.min(planning.round + 1, planning.roundsLimit);
      giveFloor(store, todo, planning, next);
      publish(ctx, todo, null, null);
      return { ok: true };
    }
    say(store, todo, first, "One pass over the copy, then the layout, then a check at 320 px.");
    if (outcome === "escalation") {
      say(store, todo, second, "I'd rather rebuild the layout first; the copy follows from it.");
      const question = typeof body.question === "string" ? body.question.trim() : "";
      planning.state = "escalated";
      planning.endReason = question ? "question" : "rounds";
      planning.round = planning.roundsLimit;
      planning.turnAgentId = null;
      planning.stuck = {
        question,
        agreed: "Both want it checked at 320 px before anyone calls it done.",
        options: [
          { title: "Copy first", means: "Tighten the words, then fit the layout around them.", backers: [first] },
          { title: "Layout first", means: "Rebuild the layout, then write the words to fit.", backers: second === first ? [] : [second] },
        ],
      };
      logTodoEvent(store, todo, "plan_escalated", null, planning.endReason);
      publish(ctx, todo, null, "plan", `${names(first)} and the others couldn't agree on “${todo.title}”`);
      return { ok: true };
    }
    say(store, todo, second, "Agreed.");
    planning.state = "proposed";
    planning.proposedBy = first;
    planning.agreedBy = [...planning.agentIds];
    planning.turnAgentId = null;
    planning.plan = {
      approach: "Do it in three small passes, each checked before the next.",
      steps: ["Tighten the copy", "Fit the layout to it", "Check it at 320 px wide"],
      risks: "The layout may need a second pass once the words settle.",
      suggestedAgentId: first,
    };
    logTodoEvent(store, todo, "plan_ready", first);
    publish(ctx, todo, null, "plan", `${names(first)}: a plan for “${todo.title}”`);
    return { ok: true };
  });
}
