import { useEffect, useState } from "react";
import type { Member, TodoPlanning } from "../api/types";
import { renderMarkdown } from "../markdown";
import { Avatar, Badge, Button, Icon, IconButton, SearchSelect, Select, TextArea } from "../ui";
import { useWorkspace } from "../workspace/context";
import { useUsableAgents, type ApplyAction } from "./agentWork";
import { isFullProject, type Project } from "./project";
import { useTodos } from "./store";
import type { PlannerMessage, Todo, TodoDetail } from "./types";

/*
 * Planning rounds: agents plan a task together before anything is done to it. The set-up asks who
 * plans it, what they are given and when it has to end; the cards follow the planning the server
 * runs: under way, a plan to approve, a decision when they stopped without one, the approved plan.
 */

const MIN_PLANNERS = 2;
const MAX_PLANNERS = 5;
const PLANNING_ROUNDS = [3, 5, 7, 10] as const;
const PLANNING_MINUTES = [10, 20, 30, 45, 60] as const;
const DEFAULT_ROUNDS = 7;
const DEFAULT_MINUTES = 20;
const CLOCK_MS = 20_000;

export type PlanningContextKey = "thread" | "subtasks" | "activity" | "knowledge" | "repository";

const PLANNING_CONTEXT: readonly { key: PlanningContextKey; label: string; offered: (todo: Todo) => boolean }[] = [
  { key: "thread", label: "The thread it came from", offered: (todo) => Boolean(todo.source?.messageId) },
  { key: "subtasks", label: "Its sub-tasks and linked tasks", offered: () => true },
  { key: "activity", label: "Its activity and comments", offered: () => true },
  { key: "knowledge", label: "Its project's knowledge", offered: (todo) => Boolean(todo.projectId) },
  { key: "repository", label: "Its project's repository, to read only", offered: (todo) => Boolean(todo.projectId) },
];

const PLANNING_END_REASONS: Readonly<Record<string, string>> = {
  rounds: "They used every round without all agreeing.",
  time: "They ran out of time.",
  stalled: "A round passed with nothing new.",
  question: "They need an answer only a person has.",
};
const endSentence = (reason: string | null | undefined) => PLANNING_END_REASONS[reason ?? ""] ?? "Planning stopped without a plan.";

/** Whole minutes until the deadline, rounded up, never below 0. */
export function minutesLeft(deadlineAt: string | null | undefined, now: number): number | null {
  const at = deadlineAt ? Date.parse(deadlineAt) : NaN;
  if (Number.isNaN(at)) return null;
  return Math.max(0, Math.ceil((at - now) / 60_000));
}

/** The server's prompt giving a planner the floor ("@scout Round 2 of 7: your turn."), not something they said. */
export function isTurnPrompt(body: string): boolean {
  return /^@\S+ Round \d+ of \d+: your turn\.$/.test(body.trim());
}

/** The step indexes to keep, ascending; nothing when every step is kept. */
export function keptSteps(kept: readonly boolean[]): number[] | undefined {
  if (kept.every(Boolean)) return undefined;
  return kept.flatMap((on, index) => (on ? [index] : []));
}

/** What the planners were given, in words. */
function givenWords(planning: TodoPlanning, todo: Todo): string {
  const given = PLANNING_CONTEXT.filter((entry) => entry.offered(todo) && planning.context?.[entry.key]).map((entry) => entry.label.toLowerCase());
  return `They were given the task itself${given.length ? `, and: ${given.join("; ")}` : " and nothing else"}.`;
}

function messagesOf(detail: TodoDetail | null): PlannerMessage[] {
  return detail?.planExchange ?? [];
}

const md = (text: string) => ({ __html: renderMarkdown(text) });

function useNames() {
  const ws = useWorkspace();
  return (id: string | null | undefined, unknown: string) => (id ? ws.member(id)?.displayName : undefined) ?? unknown;
}

function AgentChip({ id, children }: { id: string; children?: React.ReactNode }) {
  const name = useNames()(id, "An agent");
  return (
    <span className="w1-chip">
      <Avatar name={name} memberId={id} kind="agent" size={16} /> {name}
      {children}
    </span>
  );
}

// ---------- the set-up ----------

export interface PlanningSetupProps {
  todo: Todo;
  apply: ApplyAction;
  onCancel: () => void;
}

export function PlanItFirst({ todo, apply, onCancel }: PlanningSetupProps) {
  return (
    <section className="w1-section w1-plan" aria-label="Plan it first">
      <h3 className="w1-section__head">Plan it first</h3>
      <p className="w1-hint">Agents work out the best way to do it and bring back one plan. Nothing is done until you approve it.</p>
      <PlanningSetup todo={todo} apply={apply} onCancel={onCancel} />
    </section>
  );
}

export function PlanningSetup({ todo, apply, onCancel }: PlanningSetupProps) {
  const ws = useWorkspace();
  const store = useTodos();
  const names = useNames();
  const usable = useUsableAgents();
  const [chosen, setChosen] = useState<string[]>([]);
  const [context, setContext] = useState<Record<PlanningContextKey, boolean>>({ thread: true, subtasks: true, activity: true, knowledge: true, repository: true });
  const [rounds, setRounds] = useState(DEFAULT_ROUNDS);
  const [minutes, setMinutes] = useState(DEFAULT_MINUTES);
  const [brief, setBrief] = useState("");
  const [starting, setStarting] = useState(false);
  const [project, setProject] = useState<Project | null>(null);

  useEffect(() => {
    setProject(null);
    if (!todo.projectId) return;
    let live = true;
    ws.api.project(todo.projectId).then(
      (answer) => {
        if (live && isFullProject(answer)) setProject(answer);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the workspace's api is the same for the view's life
  }, [todo.projectId]);

  const outside = (id: string) => Boolean(project && !(project.agentIds ?? []).includes(id));
  const left = usable.filter((a: Member) => !chosen.includes(a.id));
  const offered = PLANNING_CONTEXT.filter((entry) => entry.offered(todo));
  const note =
    "Two to five. " +
    (usable.length < MIN_PLANNERS ? "You need at least two agents you can use." : chosen.length < MIN_PLANNERS ? `Pick ${MIN_PLANNERS - chosen.length} more.` : "") +
    (project && chosen.some(outside) ? ` An agent that isn't in ${project.name} gets what's ticked below and nothing else of the project.` : "");

  const start = async () => {
    setStarting(true);
    const ok = await apply(() => store.api.startPlanning(todo.id, { agentIds: chosen, brief: brief.trim(), context, rounds, minutes }), "They're planning it.");
    setStarting(false);
    if (ok) onCancel();
  };

  return (
    <div className="w1-plan__setup">
      <div className="w1-plan__group">
        <span className="w1-plan__label">Who plans it</span>
        <span className="w1-people">
          {chosen.map((id) => (
            <AgentChip key={id} id={id}>
              {outside(id) ? <span className="w1-plan__outside">not in {project!.name}</span> : null}
              <IconButton
                className="w1-chip__x"
                icon="x"
                size="sm"
                label={`Leave ${ws.member(id)?.displayName ?? "it"} out`}
                onClick={() => setChosen((now) => now.filter((x) => x !== id))}
              />
            </AgentChip>
          ))}
          {chosen.length < MAX_PLANNERS && left.length ? (
            <SearchSelect
              aria-label="Add an agent to plan it"
              emptyLabel={chosen.length ? "Add another" : "Add an agent"}
              placeholder="Search agents"
              value=""
              options={left.map((a) => ({ value: a.id, label: names(a.id, "An agent") }))}
              onChange={(event) => {
                const id = event.target.value;
                if (id) setChosen((now) => (now.includes(id) || now.length >= MAX_PLANNERS ? now : [...now, id]));
              }}
            />
          ) : null}
        </span>
        <p className="w1-hint">{note}</p>
      </div>
      <div className="w1-plan__group" role="group" aria-label="What they're given">
        <span className="w1-plan__label">What they're given</span>
        <span className="w1-plan__ticks">
          <button type="button" className="td-filter td-filter--on" aria-pressed="true" disabled>
            <Icon name="check" size={12} /> The task itself
          </button>
          {offered.map((entry) => (
            <button
              key={entry.key}
              type="button"
              className={context[entry.key] ? "td-filter td-filter--on" : "td-filter"}
              aria-pressed={context[entry.key]}
              onClick={() => setContext((now) => ({ ...now, [entry.key]: !now[entry.key] }))}
            >
              {context[entry.key] ? <Icon name="check" size={12} /> : null} {entry.label}
            </button>
          ))}
        </span>
      </div>
      <div className="w1-plan__group">
        <span className="w1-plan__label">When it has to end</span>
        <span className="w1-plan__ends">
          <Select aria-label="Rounds" value={String(rounds)} options={PLANNING_ROUNDS.map((n) => ({ value: String(n), label: `${n} rounds` }))} onChange={(event) => setRounds(Number(event.target.value))} />
          <Select aria-label="Minutes" value={String(minutes)} options={PLANNING_MINUTES.map((n) => ({ value: String(n), label: `${n} minutes` }))} onChange={(event) => setMinutes(Number(event.target.value))} />
        </span>
        <p className="w1-hint">Whichever comes first. If they haven't agreed by then, it comes to you with the options still open.</p>
      </div>
      <TextArea aria-label="What they should weigh" rows={2} maxLength={4000} placeholder="What should they weigh? (optional)" value={brief} onChange={(event) => setBrief(event.target.value)} />
      <div className="w1-blockform__actions">
        <Button size="sm" variant="ghost" onClick={onCancel}>
          Cancel
        </Button>
        <Button size="sm" variant="agent" disabled={chosen.length < MIN_PLANNERS || starting} onClick={() => void start()}>
          {starting ? "Starting…" : "Start planning"}
        </Button>
      </div>
    </div>
  );
}

// ---------- what the cards share ----------

function PlanBody({ planning, keep, onKeep }: { planning: TodoPlanning; keep?: readonly boolean[]; onKeep?: (index: number, kept: boolean) => void }) {
  const plan = planning.plan;
  if (!plan) return null;
  const steps = plan.steps ?? [];
  const choosing = Boolean(keep && onKeep);
  return (
    <div className="w1-plan__body">
      {plan.approach ? <div className="qv-md" dangerouslySetInnerHTML={md(plan.approach)} /> : null}
      {steps.length ? (
        <ol className="w1-plan__steps">
          {steps.map((step, index) => {
            const kept = keep?.[index] ?? true;
            return (
              <li key={index} className={kept ? "w1-plan__step" : "w1-plan__step w1-plan__step--out"}>
                {choosing ? (
                  <label className="w1-plan__num">
                    <input type="checkbox" checked={kept} aria-label={kept ? `Leave out step ${index + 1}` : `Put back step ${index + 1}`} onChange={() => onKeep!(index, !kept)} />
                    {index + 1}.
                  </label>
                ) : (
                  <span className="w1-plan__num">{index + 1}.</span>
                )}
                <span className="w1-plan__text">{step}</span>
              </li>
            );
          })}
        </ol>
      ) : null}
      {(
        [
          ["Where they differed", plan.differed],
          ["Risks", plan.risks],
          ["Still open", plan.questions],
        ] as const
      ).map(([label, text]) =>
        text ? (
          <div key={label} className="w1-plan__extra">
            <strong>{label}</strong>
            <div className="qv-md" dangerouslySetInnerHTML={md(text)} />
          </div>
        ) : null,
      )}
    </div>
  );
}

export function PlannersExchange({ messages }: { messages: readonly PlannerMessage[] }) {
  const names = useNames();
  const [open, setOpen] = useState(false);
  const said = messages.filter((m) => !isTurnPrompt(m.body));
  if (!said.length) return null;
  return (
    <div className="w1-plan__exchange">
      <button type="button" className="qv-linkbutton" aria-expanded={open} onClick={() => setOpen(!open)}>
        <Icon name={open ? "chevron-down" : "chevron-right"} size={12} /> What they said ({said.length})
      </button>
      {open ? (
        <ul className="w1-plan__said">
          {said.map((m) => (
            <li key={m.id}>
              <span className="w1-plan__author">
                <Avatar name={names(m.authorId, "Someone")} memberId={m.authorId ?? undefined} kind="agent" size={16} /> {names(m.authorId, "Someone")}
              </span>
              <div className="qv-md" dangerouslySetInnerHTML={md(m.body)} />
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}

function PlanningGivenNote({ planning, todo }: { planning: TodoPlanning; todo: Todo }) {
  return <p className="w1-hint">{givenWords(planning, todo)}</p>;
}

// ---------- the cards ----------

export interface PlanningCardProps {
  todo: Todo;
  detail: TodoDetail | null;
  apply: ApplyAction;
  canEdit: boolean;
}

/** The card of the task's planning, by its state; nothing without one. */
export function PlanningCard(props: PlanningCardProps) {
  const planning = props.todo.planning;
  switch (planning?.state) {
    case "planning":
      return <UnderWay {...props} planning={planning} />;
    case "proposed":
      return <ToApprove key={planning.id ?? ""} {...props} planning={planning} />;
    case "escalated":
      return <Decision {...props} planning={planning} />;
    case "approved":
      return planning.steps?.length ? <Approved planning={planning} /> : null;
    default:
      return null;
  }
}

type CardProps = PlanningCardProps & { planning: TodoPlanning };

function UnderWay({ todo, detail, apply, canEdit, planning }: CardProps) {
  const store = useTodos();
  const names = useNames();
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), CLOCK_MS);
    return () => clearInterval(timer);
  }, []);
  const left = minutesLeft(planning.deadlineAt, now);
  const [busy, setBusy] = useState(false);
  return (
    <section className="w1-section w1-plan" aria-label="Planning">
      <h3 className="w1-section__head">
        Planning
        <Badge tone="info">
          Round {planning.round ?? 1} of {planning.roundsLimit ?? 1}
        </Badge>
        {left !== null ? (
          <Badge tone="muted">
            <Icon name="clock" size={11} /> {left} min left
          </Badge>
        ) : null}
      </h3>
      <p className="w1-people">
        {(planning.agentIds ?? []).map((id) => (
          <AgentChip key={id} id={id}>
            {planning.turnAgentId === id ? <span className="w1-plan__state">its turn</span> : (planning.agreedBy ?? []).includes(id) ? <span className="w1-plan__state">backs the plan</span> : null}
          </AgentChip>
        ))}
      </p>
      <p className="w1-hint">
        {planning.turnAgentId ? `${names(planning.turnAgentId, "A planner")} has the floor.` : "Waiting for the next turn."} Nothing is done to the task until you approve a plan. It ends by itself when the
        rounds or the time run out.
      </p>
      {planning.plan ? (
        <>
          <p className="w1-plan__label">On the table, from {names(planning.proposedBy, "a planner")}</p>
          <PlanBody planning={planning} />
        </>
      ) : null}
      <PlannersExchange messages={messagesOf(detail)} />
      {canEdit ? (
        <div className="w1-blockform__actions">
          <Button
            size="sm"
            variant="secondary"
            disabled={busy}
            onClick={async () => {
              setBusy(true);
              await apply(() => store.api.stopPlanning(todo.id), "Planning stopped.");
              setBusy(false);
            }}
          >
            Stop planning
          </Button>
        </div>
      ) : null}
    </section>
  );
}

function ToApprove({ todo, detail, apply, canEdit, planning }: CardProps) {
  const store = useTodos();
  const names = useNames();
  const usable = useUsableAgents();
  const steps = planning.plan?.steps ?? [];
  const [kept, setKept] = useState<boolean[]>(() => steps.map(() => true));
  const planners = planning.agentIds ?? [];
  const suggested = planning.plan?.suggestedAgentId ?? null;
  const usableIds = new Set(usable.map((a) => a.id));
  const [agentId, setAgentId] = useState(() => [suggested, ...planners].find((id): id is string => Boolean(id && usableIds.has(id))) ?? "");
  const [sending, setSending] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const run = async (call: () => Promise<TodoDetail>, words: string) => {
    setBusy(true);
    const ok = await apply(call, words);
    setBusy(false);
    return ok;
  };
  const options = [
    ...planners.filter((id) => usableIds.has(id)).map((id) => ({ value: id, label: `${names(id, "An agent")}${id === suggested ? " (they suggest)" : ""}` })),
    ...usable.filter((a) => !planners.includes(a.id)).map((a) => ({ value: a.id, label: `${a.displayName} (didn't plan it)` })),
  ];
  const keptCount = steps.length ? kept.filter(Boolean).length : 1;
  return (
    <section className="w1-section w1-plan w1-plan--needs" aria-label="Plan to approve">
      <h3 className="w1-section__head">
        Plan to approve <span className="w1-badge w1-badge--warning">Needs you</span>
      </h3>
      <p className="w1-people">
        {(planning.agreedBy?.length ? planning.agreedBy : planners).map((id) => (
          <AgentChip key={id} id={id} />
        ))}{" "}
        agreed on this.
      </p>
      <PlanBody planning={planning} keep={kept} onKeep={canEdit ? (index, on) => setKept((now) => now.map((k, i) => (i === index ? on : k))) : undefined} />
      <PlanningGivenNote planning={planning} todo={todo} />
      <PlannersExchange messages={messagesOf(detail)} />
      {canEdit ? (
        <>
          <div className="w1-blockform__label">
            Who carries it out
            <Select aria-label="Who carries it out" placeholder="Pick an agent…" value={agentId} options={options} onChange={(event) => setAgentId(event.target.value)} />
          </div>
          {sending !== null ? (
            <div className="w1-plan__sendback">
              <TextArea aria-label="What to change" rows={2} maxLength={4000} placeholder="What should they change?" value={sending} onChange={(event) => setSending(event.target.value)} />
              <div className="w1-blockform__actions">
                <Button size="sm" variant="ghost" disabled={busy} onClick={() => setSending(null)}>
                  Cancel
                </Button>
                <Button
                  size="sm"
                  disabled={busy}
                  onClick={async () => {
                    if (await run(() => store.api.sendBackPlanning(todo.id, sending.trim()), "Sent back. The same agents revise it.")) setSending(null);
                  }}
                >
                  Send it back
                </Button>
              </div>
            </div>
          ) : (
            <div className="w1-blockform__actions">
              <Button size="sm" variant="ghost" disabled={busy} onClick={() => void run(() => store.api.discardPlanning(todo.id), "Plan discarded.")}>
                Discard
              </Button>
              <Button size="sm" variant="secondary" disabled={busy} onClick={() => setSending("")}>
                Send back
              </Button>
              <Button
                size="sm"
                variant="agent"
                disabled={busy || !agentId || keptCount === 0}
                onClick={() => void run(() => store.api.approvePlanning(todo.id, agentId, keptSteps(kept)), "Approved and handed over.")}
              >
                Approve and hand off
              </Button>
            </div>
          )}
        </>
      ) : null}
    </section>
  );
}

function Decision({ todo, detail, apply, canEdit, planning }: CardProps) {
  const store = useTodos();
  const names = useNames();
  const [answer, setAnswer] = useState("");
  const [busy, setBusy] = useState(false);
  const stuck = planning.stuck ?? null;
  const question = stuck?.question?.trim() ?? "";
  const sentence = endSentence(planning.endReason);
  const agreed = stuck?.agreed?.trim() ?? "";
  const run = async (call: () => Promise<TodoDetail>, words: string) => {
    setBusy(true);
    await apply(call, words);
    setBusy(false);
  };
  return (
    <section className="w1-section w1-plan w1-plan--needs" aria-label="Planning needs a decision">
      <h3 className="w1-section__head">
        {question ? "They need an answer" : "Decide: no agreement"} <span className="w1-badge w1-badge--warning">Needs you</span>
      </h3>
      <p>{sentence} Planning has stopped, and nothing is carried out without an approved plan.</p>
      {question ? <p className="w1-plan__question">{question}</p> : null}
      {agreed && !sentence.startsWith(agreed.slice(0, 12)) ? (
        <div className="w1-plan__extra">
          <strong>What they agree on</strong>
          <div className="qv-md" dangerouslySetInnerHTML={md(agreed)} />
        </div>
      ) : null}
      {(stuck?.options ?? []).map((option, index) => (
        <div key={index} className="w1-plan__option">
          <strong>{option.title}</strong>
          <div className="qv-md" dangerouslySetInnerHTML={md(option.means ?? "")} />
          <span className="w1-hint">{option.backers?.length ? `Backed by ${option.backers.map((id) => names(id, "a planner")).join(", ")}` : "Nobody backs it outright"}</span>
          {canEdit ? (
            <Button size="sm" variant="secondary" disabled={busy} onClick={() => void run(() => store.api.choosePlanOption(todo.id, index), "It's the plan to approve now.")}>
              Go with this
            </Button>
          ) : null}
        </div>
      ))}
      <PlanningGivenNote planning={planning} todo={todo} />
      <PlannersExchange messages={messagesOf(detail)} />
      {canEdit ? (
        <>
          <TextArea
            aria-label="Your answer"
            rows={2}
            maxLength={4000}
            placeholder={question ? "Your answer (they carry on with it)" : "Anything they should know before they try again? (optional)"}
            value={answer}
            onChange={(event) => setAnswer(event.target.value)}
          />
          <div className="w1-blockform__actions">
            <Button size="sm" variant="ghost" disabled={busy} onClick={() => void run(() => store.api.discardPlanning(todo.id), "Planning dropped.")}>
              Stop planning
            </Button>
            <Button size="sm" variant="agent" disabled={busy} onClick={() => void run(() => store.api.extendPlanning(todo.id, answer.trim()), "They have 2 more rounds.")}>
              Give them 2 more rounds
            </Button>
          </div>
        </>
      ) : null}
    </section>
  );
}

function Approved({ planning }: { planning: TodoPlanning }) {
  const names = useNames();
  const steps = planning.steps ?? [];
  const done = steps.filter((s) => s.done).length;
  const planners = planning.agreedBy?.length ? planning.agreedBy : planning.agentIds ?? [];
  return (
    <section className="w1-section w1-plan" aria-label="The approved plan">
      <h3 className="w1-section__head">
        The plan <span className="w1-hint">
          {done} of {steps.length} done
        </span>
      </h3>
      {planning.plan?.approach ? <div className="qv-md" dangerouslySetInnerHTML={md(planning.plan.approach)} /> : null}
      <ol className="w1-plan__steps">
        {steps.map((step, index) => (
          <li key={index} className={step.done ? "w1-plan__step w1-plan__step--done" : "w1-plan__step"}>
            <span className="w1-plan__num">{step.done ? <Icon name="check" size={12} title="Done" /> : `${index + 1}.`}</span>
            <span className="w1-plan__text">{step.title}</span>
          </li>
        ))}
      </ol>
      <p className="w1-hint">
        Agreed by {planners.map((id) => names(id, "a planner")).join(", ")}, approved by {names(planning.approvedBy, "someone")}. {names(planning.chosenAgentId, "An agent")} carries it out.
      </p>
    </section>
  );
}
