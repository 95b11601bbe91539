import { useEffect, useMemo, useState } from "react";
import type { Member, SplitPlanItem } from "../api/types";
import { formatWhenToday } from "../lib/format";
import { openExternal } from "../lib/shell";
import { renderMarkdown } from "../markdown";
import { Avatar, Badge, Button, Choices, IconButton, Select, TextArea, TextInput, useToast } from "../ui";
import { errorText } from "../api/errors";
import { hasFeature } from "../api/features";
import { useWorkspace } from "../workspace/context";
import { findConversation } from "../workspace/rules";
import { AgentRunCard } from "../agents/runs";
import type { Run } from "../api/types";
import { todoAgentStatus } from "./listRules";
import { useTodos } from "./store";
import { TodoCheck } from "./TodoCheck";
import type { Attempt, Evidence, Todo, TodoDetail } from "./types";
import { badgeTone } from "./workRecords";

/** Runs an agent action for the pane: its answer becomes the detail; false when it failed. */
export type ApplyAction = (call: () => Promise<TodoDetail>, success?: string) => Promise<boolean>;

const RUN_STATUS_WORDS: Readonly<Record<string, string>> = {
  approval: "waiting for approval",
  queued: "queued",
  running: "working",
  succeeded: "finished",
  failed: "failed",
  cancelled: "stopped",
  declined: "declined",
};

export const TASK_STATE_WORDS: Readonly<Record<string, { words: string; tone: "neutral" | "agent" | "warning" | "ok" | "danger" }>> = {
  open: { words: "Open", tone: "neutral" },
  queued: { words: "Queued", tone: "agent" },
  awaiting_approval: { words: "Waiting for approval", tone: "warning" },
  working: { words: "Working", tone: "agent" },
  blocked: { words: "Blocked", tone: "warning" },
  ready_for_review: { words: "Ready for review", tone: "warning" },
  completed: { words: "Done", tone: "ok" },
  failed: { words: "Failed", tone: "danger" },
  cancelled: { words: "Stopped", tone: "neutral" },
  interrupted: { words: "Interrupted", tone: "warning" },
};

/** The workspace's agents the viewer may use, by name. */
export function useUsableAgents(): Member[] {
  const ws = useWorkspace();
  return useMemo(() => ws.agents.filter((a) => ws.canUseAgent(a)).sort((a, b) => a.displayName.localeCompare(b.displayName)), [ws]);
}

export interface ThreadChoice {
  disabled: boolean;
  detail: string;
}

/** Whether the agent can report in the thread the to-do came from, and why not. */
export function threadChoice(
  todo: Todo,
  agent: Member | undefined,
  conversation: { kind: string; name?: string | null; private?: boolean; memberIds?: string[] } | undefined,
): ThreadChoice {
  if (!todo.source?.messageId) return { disabled: true, detail: "It didn't come from a message." };
  if (!conversation) return { disabled: true, detail: "You're not in the conversation it came from." };
  if (conversation.kind === "agent") return { disabled: true, detail: "It came from a private chat." };
  if (conversation.kind === "dm" && agent && !(conversation.memberIds ?? []).includes(agent.id)) {
    return { disabled: true, detail: `${agent.displayName} isn't in that direct message.` };
  }
  if (conversation.kind === "dm" && !agent) return { disabled: true, detail: "The agent isn't in that direct message." };
  const where = conversation.kind === "room" ? `#${conversation.name ?? ""}` : "the direct message";
  return { disabled: false, detail: `It replies in ${where}, where everyone there can follow it.` };
}

export function HandOffForm({ todo, apply, onCancel }: { todo: Todo; apply: ApplyAction; onCancel?: () => void }) {
  const ws = useWorkspace();
  const store = useTodos();
  const agents = useUsableAgents();
  const [agentId, setAgentId] = useState(() => (todo.agent && agents.some((a) => a.id === todo.agent!.memberId) ? todo.agent.memberId : agents[0]?.id ?? ""));
  const [instructions, setInstructions] = useState("");
  const agent = agents.find((a) => a.id === agentId);
  const roomId = todo.source?.roomId ?? todo.roomId ?? "";
  const conversation = roomId ? findConversation(ws.state, roomId) : undefined;
  const thread = threadChoice(todo, agent, conversation);
  const [report, setReport] = useState<"thread" | "chat">(thread.disabled ? "chat" : "thread");
  const [finish, setFinish] = useState<"review" | "close">(todo.agent?.finish ?? "review");
  const [sending, setSending] = useState(false);
  useEffect(() => {
    if (thread.disabled) setReport("chat");
  }, [thread.disabled]);
  if (agents.length === 0) return <p className="td-pane__hint">No agents are shared with you yet. Create one in Settings › Agents.</p>;
  const name = agent?.displayName;
  const submit = async () => {
    if (!agent) return;
    setSending(true);
    const ok = await apply(() => store.api.handOff(todo.id, { agentId: agent.id, instructions: instructions.trim(), report, finish }), `Handed to ${name ?? "the agent"}`);
    setSending(false);
    if (ok) onCancel?.();
  };
  return (
    <form
      className="td-handoff"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <label className="td-field">
        <span className="td-field__label">Agent</span>
        <Select
          aria-label="Agent"
          value={agentId}
          options={agents.map((a) => ({ value: a.id, label: `${a.displayName} · @${a.handle}${ws.agentOnline(a.id) ? "" : " (offline)"}` }))}
          onChange={(event) => setAgentId(event.target.value)}
        />
      </label>
      <label className="td-field">
        <span className="td-field__label">Instructions</span>
        <TextArea
          rows={3}
          maxLength={4000}
          placeholder="Anything it should know or do first"
          value={instructions}
          onChange={(event) => setInstructions(event.target.value)}
        />
        <span className="td-field__hint">Optional. The title, notes, due date and the message it came from go with it.</span>
      </label>
      <div className="td-field">
        <span className="td-field__label">Where it reports</span>
        <Choices
          name={`report-${todo.id}`}
          value={report}
          onChange={(value: string) => setReport(value as "thread" | "chat")}
          options={[
            { id: "thread", label: "In the thread it came from", detail: thread.detail, disabled: thread.disabled },
            { id: "chat", label: `In your private chat with ${name ?? "it"}`, detail: `A new conversation, “To-do: ${todo.title.slice(0, 40)}”.` },
          ]}
        />
      </div>
      <div className="td-field">
        <span className="td-field__label">When it's done</span>
        <Choices
          name={`finish-${todo.id}`}
          value={finish}
          onChange={(value: string) => setFinish(value as "review" | "close")}
          options={[
            { id: "review", label: "Needs my review", detail: "It comes back to you with a summary: mark it done, or send it back with feedback." },
            { id: "close", label: "Let it close it", detail: "It marks the to-do done itself. You can reopen it." },
          ]}
        />
      </div>
      <div className="td-handoff__actions">
        {onCancel ? (
          <Button variant="secondary" size="sm" onClick={onCancel}>
            Cancel
          </Button>
        ) : null}
        <Button size="sm" type="submit" disabled={!agent || sending}>
          Hand off
        </Button>
      </div>
    </form>
  );
}

const md = (text: string | null | undefined) => ({ __html: renderMarkdown(text ?? "") });

export function EvidenceList({ evidence }: { evidence: Evidence[] }) {
  const ws = useWorkspace();
  return (
    <div className="td-evidence">
      {evidence.map((entry, index) => {
        const rows: [string, string | undefined][] = [
          ["Checked:", entry.verification],
          ["Not done or unverified:", entry.limitations],
          ["Decided:", entry.decisions],
          ["Open questions:", entry.openQuestions],
          ["Next:", entry.nextSteps],
        ];
        const files = entry.changedFiles ?? [];
        return (
          <div key={entry.id} className="td-evidence__entry">
            <div className="td-evidence__head">
              {index === 0 ? "Handed in" : "Earlier"} · {entry.authorId ? ws.member(entry.authorId)?.displayName ?? "An agent" : "An agent"} · {formatWhenToday(entry.createdAt)}
            </div>
            {entry.summary ? <div className="qv-md" dangerouslySetInnerHTML={md(entry.summary)} /> : null}
            {rows
              .filter(([, text]) => text)
              .map(([label, text]) => (
                <p key={label} className="td-evidence__row">
                  <strong>{label}</strong> {text}
                </p>
              ))}
            {entry.prUrl || entry.baseCommit || entry.headCommit ? (
              <p className="td-evidence__row">
                {entry.prUrl ? (
                  <button type="button" className="qv-linkbutton" onClick={() => void openExternal(entry.prUrl!)}>
                    Pull request
                  </button>
                ) : null}{" "}
                {entry.baseCommit ? entry.baseCommit.slice(0, 10) : ""}
                {entry.baseCommit && entry.headCommit ? " → " : ""}
                {entry.headCommit ? entry.headCommit.slice(0, 10) : ""}
              </p>
            ) : null}
            {files.length ? (
              <details>
                <summary>
                  {files.length} changed file{files.length === 1 ? "" : "s"}
                </summary>
                <ul>
                  {files.map((f) => (
                    <li key={f}>{f}</li>
                  ))}
                </ul>
              </details>
            ) : null}
          </div>
        );
      })}
    </div>
  );
}

export function AttemptList({ attempts }: { attempts: Attempt[] }) {
  const ws = useWorkspace();
  return (
    <ol className="td-attempts">
      {attempts.map((attempt) => {
        const status = attempt.run?.status;
        return (
          <li key={`${attempt.number}-${attempt.createdAt}`}>
            #{attempt.number} {attempt.agentId ? ws.member(attempt.agentId)?.displayName ?? "An agent" : "An agent"}
            {attempt.kind === "send_back" ? ", sent back" : attempt.kind === "recurring" ? ", repeating" : ""}
            {attempt.requestedBy ? ` · asked by ${ws.member(attempt.requestedBy)?.displayName ?? "someone"}` : ""}
            <span className="td-attempts__meta">
              {status ? <Badge tone={status === "failed" ? "danger" : status === "succeeded" ? "ok" : "muted"}>{RUN_STATUS_WORDS[status] ?? status}</Badge> : null}
              {attempt.delegated ? ` · asked ${attempt.delegated} more` : ""} · {formatWhenToday(attempt.createdAt)}
            </span>
          </li>
        );
      })}
    </ol>
  );
}

/** Whether a split plan may be approved: items, each with a title and an agent. */
export function planComplete(items: readonly SplitPlanItem[]): boolean {
  return items.length > 0 && items.every((item) => item.title.trim() !== "" && Boolean(item.agentId));
}

export function SplitPlanReview({ todo, apply }: { todo: Todo; apply: ApplyAction }) {
  const ws = useWorkspace();
  const store = useTodos();
  const agents = useUsableAgents();
  const plan = todo.plan;
  const [items, setItems] = useState<SplitPlanItem[]>(() => plan?.items.map((i) => ({ ...i })) ?? []);
  useEffect(() => setItems(plan?.items.map((i) => ({ ...i })) ?? []), [plan]);
  if (!plan) return null;
  const name = todo.agent ? ws.member(todo.agent.memberId)?.displayName ?? "The agent" : "The agent";
  const n = plan.items.length;
  const edit = (index: number, change: Partial<SplitPlanItem>) => setItems((now) => now.map((item, i) => (i === index ? { ...item, ...change } : item)));
  const complete = planComplete(items);
  return (
    <div className="td-plan">
      <p className="td-plan__head">
        {name} proposes splitting it into {n} sub-task{n === 1 ? "" : "s"}
      </p>
      {plan.note ? <div className="qv-md" dangerouslySetInnerHTML={md(plan.note)} /> : null}
      {items.map((item, index) => (
        <div key={index} className="td-plan__item">
          <span className="td-plan__row">
            <TextInput aria-label={`Sub-task ${index + 1}`} maxLength={500} value={item.title} onChange={(event) => edit(index, { title: event.target.value })} />
            <IconButton icon="x" size="sm" label="Remove this sub-task" onClick={() => setItems((now) => now.filter((_, i) => i !== index))} />
          </span>
          <TextArea
            aria-label={`Notes for sub-task ${index + 1}`}
            rows={2}
            placeholder="What it is, enough for the agent to do it"
            value={item.notes}
            onChange={(event) => edit(index, { notes: event.target.value })}
          />
          <Select
            aria-label={`Agent for sub-task ${index + 1}`}
            invalid={!item.agentId}
            placeholder="Pick an agent…"
            value={item.agentId ?? ""}
            options={agents.map((a) => ({ value: a.id, label: `${a.displayName} · @${a.handle}` }))}
            onChange={(event) => edit(index, { agentId: event.target.value || null })}
          />
        </div>
      ))}
      <Button variant="ghost" size="sm" icon="plus" onClick={() => setItems((now) => [...now, { title: "", notes: "", agentId: null }])}>
        Add a sub-task
      </Button>
      {items.length > 0 && !complete ? <p className="td-pane__hint">Each sub-task needs a title and an agent.</p> : null}
      <div className="td-plan__actions">
        <Button variant="secondary" size="sm" onClick={() => void apply(() => store.api.discardPlan(todo.id), "Plan discarded")}>
          Discard
        </Button>
        <Button size="sm" disabled={!complete} onClick={() => void apply(() => store.api.approvePlan(todo.id, items), "Plan approved: the sub-tasks are on their way")}>
          Approve plan
        </Button>
      </div>
    </div>
  );
}

export interface TodoAgentCardProps {
  todo: Todo;
  detail: TodoDetail | null;
  apply: ApplyAction;
  onOpenTodo: (id: string) => void;
  onJump?: (target: { roomId: string; messageId: string; parentId: string | null }) => void;
  onOpenConversation?: (roomId: string) => void;
  /** Whether the card lists the sub-tasks; off where the pane lists them itself. */
  listsSubtasks?: boolean;
}

/** An agent's work on a to-do: hand it off, follow it, review it, send it back. */
const ACTIVE_RUN = new Set(["approval", "queued", "running"]);

/** The newest run of the to-do, when it still waits, queues or works: its card shows under the agent's. */
function activeRunOf(detail: TodoDetail | null): Run | null {
  const newest = [...(detail?.runs ?? [])].sort((a, b) => b.createdAt.localeCompare(a.createdAt))[0];
  return newest && ACTIVE_RUN.has(newest.status) ? newest : null;
}

export function TodoAgentCard({ todo, detail, apply, onOpenTodo, onJump, onOpenConversation, listsSubtasks = true }: TodoAgentCardProps) {
  const ws = useWorkspace();
  const store = useTodos();
  const toast = useToast();
  const [handing, setHanding] = useState(false);
  const [feedback, setFeedback] = useState("");
  const [sending, setSending] = useState(false);
  const agent = todo.agent;
  const subtasks = listsSubtasks ? (detail?.subtasks ?? []) : [];
  const activeRun = activeRunOf(detail);
  const open = todo.status === "open";
  if (!agent && !open && subtasks.length === 0) return null;
  if (handing) return <HandOffForm todo={todo} apply={apply} onCancel={() => setHanding(false)} />;
  if (!agent) {
    // While agents plan it, the plan decides who takes it: there is nothing to hand off yet.
    const planning = todo.planning?.state;
    if (!open || planning === "planning" || planning === "proposed" || planning === "escalated") return null;
    return (
      <div className="td-agentcard">
        <p>
          <strong>Hand it to an agent</strong> It works on it on its owner's computer and reports back here.
        </p>
        <Button size="sm" icon="bot" onClick={() => setHanding(true)}>
          Hand off
        </Button>
      </div>
    );
  }
  const member = ws.member(agent.memberId);
  const name = member?.displayName ?? "Removed agent";
  const nameOrIt = member?.displayName ?? "it";
  const status = todoAgentStatus(todo, (id) => ws.member(id));
  const state = agent.state;
  const evidence = detail?.evidence ?? [];
  const attempts = detail?.attempts ?? [];
  const reportRoom = agent.reportRoomId ? findConversation(ws.state, agent.reportRoomId) : undefined;
  const sendBack = async () => {
    const text = feedback.trim();
    if (!text || sending) return;
    setSending(true);
    const ok = await apply(() => store.api.sendBack(todo.id, text), "Sent back");
    setSending(false);
    if (ok) setFeedback("");
  };
  const paused = Boolean(todo.agentPausedAt);
  return (
    <div className="td-agentcard">
      <div className="td-agentcard__bar">
        <Avatar name={name} handle={member?.handle} kind="agent" size={22} working={status?.working} memberId={member?.id} />
        <span className="td-agentcard__who">
          <strong>{name}</strong>
          <span className="td-agentcard__how">
            {agent.finish === "close" ? "Closes it itself" : "You review it"} · reports in{" "}
            {agent.report === "thread" && agent.reportRoomId && agent.reportThreadId && onJump ? (
              <button
                type="button"
                className="qv-linkbutton"
                onClick={() => onJump({ roomId: agent.reportRoomId!, messageId: agent.reportThreadId!, parentId: agent.reportThreadId! })}
              >
                its thread
              </button>
            ) : reportRoom && onOpenConversation ? (
              <button type="button" className="qv-linkbutton" onClick={() => onOpenConversation(reportRoom.id)}>
                your private chat
              </button>
            ) : (
              "a private chat"
            )}
          </span>
        </span>
        {status ? <Badge tone={badgeTone(status.tone)}>{status.label}</Badge> : null}
      </div>
      {state === "review" && evidence.length > 0 ? <EvidenceList evidence={evidence.slice(0, 1)} /> : null}
      {attempts.length > 1 ? <AttemptList attempts={attempts} /> : null}
      {state === "review" && agent.summary && evidence.length === 0 ? (
        <div className="td-agentcard__summary">
          <strong>What it did</strong>
          <div className="qv-md" dangerouslySetInnerHTML={md(agent.summary)} />
        </div>
      ) : null}
      {(state === "blocked" || state === "failed") && (agent.blocker || agent.needs) ? (
        <div className={state === "blocked" ? "td-box td-box--warning" : "td-box td-box--danger"}>
          <strong>{state === "blocked" ? "Blocked" : "It didn't finish"}</strong>
          {agent.blocker ? <div className="qv-md" dangerouslySetInnerHTML={md(agent.blocker)} /> : null}
          {agent.needs ? (
            <p>
              Needs from you: {agent.needs}
            </p>
          ) : null}
        </div>
      ) : null}
      {todo.plan ? <SplitPlanReview todo={todo} apply={apply} /> : null}
      {subtasks.length > 0 ? (
        <div className="td-subtasks">
          <div className="td-pane__heading">
            Sub-tasks · {subtasks.filter((s) => s.status === "done").length} of {subtasks.length} done
          </div>
          {subtasks.map((sub) => {
            const subAgent = sub.agent ? ws.member(sub.agent.memberId) : undefined;
            const subStatus = todoAgentStatus(sub, (id) => ws.member(id));
            return (
              <div
                key={sub.id}
                role="button"
                tabIndex={0}
                className="td-subtask"
                onClick={() => onOpenTodo(sub.id)}
                onKeyDown={(event) => {
                  if (event.key === "Enter" && event.target === event.currentTarget) onOpenTodo(sub.id);
                }}
              >
                <TodoCheck todo={sub} size={16} />
                <span>{sub.title}</span>
                {subAgent && subStatus ? (
                  <span className="td-subtask__agent">
                    <Avatar name={subAgent.displayName} handle={subAgent.handle} kind="agent" size={16} working={subStatus.working} memberId={subAgent.id} />
                    {subStatus.label}
                  </span>
                ) : null}
              </div>
            );
          })}
        </div>
      ) : null}
      {activeRun ? <AgentRunCard run={activeRun} /> : null}
      {open && (state === "review" || state === "blocked" || state === "failed") ? (
        <div className="td-feedback">
          <TextArea
            aria-label="Feedback for the agent"
            rows={2}
            maxLength={8000}
            placeholder={state === "blocked" ? `Answer ${nameOrIt}, then send it back` : `What should ${nameOrIt} change?`}
            value={feedback}
            onChange={(event) => setFeedback(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
                event.preventDefault();
                void sendBack();
              }
            }}
          />
          <div className="td-feedback__actions">
            <Button size="sm" variant="secondary" disabled={!feedback.trim() || sending} onClick={() => void sendBack()}>
              Send back
            </Button>
            <Button size="sm" variant="ghost" onClick={() => void apply(() => store.api.takeBack(todo.id), "Taken back")}>
              Take it back
            </Button>
            {state === "review" ? (
              <Button
                size="sm"
                icon="check"
                onClick={() =>
                  void store.update(todo.id, { status: "done" }).then(
                    () => toast("Marked done"),
                    (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
                  )
                }
              >
                Mark done
              </Button>
            ) : null}
          </div>
        </div>
      ) : null}
      {open && (state === "working" || state === "subtasks" || state === "plan") ? (
        <div className="td-feedback__actions">
          <Button size="sm" variant="ghost" onClick={() => void apply(() => store.api.takeBack(todo.id), "Taken back: anything still running was stopped")}>
            Take it back
          </Button>
          {hasFeature(ws.state.workspace, "pause") ? (
            <Button
              size="sm"
              variant="secondary"
              icon={paused ? "play" : "pause"}
              onClick={() =>
                void apply(async () => {
                  await store.api.pause(todo.id, !paused);
                  return store.api.detail(todo.id);
                }, paused ? "Resumed" : "Paused: its next runs wait")
              }
            >
              {paused ? "Resume" : "Pause"}
            </Button>
          ) : null}
        </div>
      ) : null}
      {open && state === "none" ? (
        <Button size="sm" variant="secondary" onClick={() => setHanding(true)}>
          Hand off again
        </Button>
      ) : null}
    </div>
  );
}
