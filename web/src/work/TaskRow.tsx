import { errorText } from "../api/errors";
import { StageIcon } from "../blocks/StageIcon";
import { firstName } from "../lib/format";
import { Button, Icon, avatarColor, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { findConversation } from "../workspace/rules";
import { statusAfterName, todoAgentStatus } from "./listRules";
import { useTodos } from "./store";
import { assigneesOf, needsYouWords, STAGE_WORDS, taskNeedsYou, taskOverdue, taskStage, taskWhen, type TaskItem } from "./taskModel";
import type { Todo } from "./types";
import "./tasks.css";

/** A project's tile: the first letter of its name on the name's colour. */
export function ProjectTile({ name, size = 16 }: { name: string; size?: number }) {
  return (
    <span className="w1-tile" style={{ width: size, height: size, background: avatarColor(name), fontSize: Math.round(size * 0.62) }} aria-hidden="true">
      {(name.trim()[0] ?? "?").toUpperCase()}
    </span>
  );
}

const REPEAT_WORDS: Record<string, string> = { daily: "Every day", weekly: "Every week", monthly: "Every month" };

function cutNeed(needs: string): string {
  return needs.length > 46 ? `${needs.slice(0, 44)}…` : needs;
}

/** The words of a planning under way: who plans it and where it stands. */
function planningWords(todo: Todo, nameOf: (id: string) => string): string | null {
  const planning = todo.planning;
  const state = planning?.state;
  if (state !== "planning" && state !== "proposed" && state !== "escalated") return null;
  const ids = planning?.agentIds ?? [];
  const who = ids.length > 2 ? `${ids.length} agents` : ids.length ? ids.map(nameOf).join(" and ") : "an agent";
  const where = state === "proposed" ? "plan to approve" : state === "escalated" ? "couldn't agree" : `planning, round ${planning?.round ?? 1} of ${planning?.roundsLimit ?? 1}`;
  return `✦ ${who} · ${where}`;
}

function TaskRowMeta({ item, inProject }: { item: TaskItem; inProject?: boolean }) {
  const store = useTodos();
  const ws = useWorkspace();
  const task = item.task;
  const me = store.me;
  const now = Date.now();
  const name = (id: string | null | undefined) => firstName(ws.member(id)?.displayName);
  const people = assigneesOf(task);
  const parts: React.ReactNode[] = [];
  if (task.ref) parts.push(<span key="ref" className="w1-ref">{task.ref}</span>);
  if (item.projectName && !inProject) {
    parts.push(
      <span key="project" className="w1-meta__project">
        <ProjectTile name={item.projectName} size={12} /> {item.projectName}
      </span>,
    );
  }
  if (task.projectId && task.visibility === "private") {
    parts.push(
      <span key="private">
        <Icon name="lock" size={11} /> Private
      </span>,
    );
  }
  const others = people.filter((id) => id !== me);
  let who = "";
  if (people.includes(me) && task.ownerId !== me) who = `from ${name(task.ownerId)}${others.length ? `, with ${others.map(name).join(", ")}` : ""}`;
  else if (others.length) who = others.map(name).join(", ");
  else if (task.ownerId !== me && people.length === 0) who = name(task.ownerId);
  if (who) parts.push(<span key="who">{who}</span>);
  const status = todoAgentStatus(task, (id) => ws.member(id));
  if (status && task.agent) parts.push(<span key="agent" className="w1-meta__agent">✦ {ws.member(task.agent.memberId)?.displayName ?? "An agent"} · {statusAfterName(status.label)}</span>);
  const planning = planningWords(task, (id) => ws.member(id)?.displayName ?? "an agent");
  if (planning) parts.push(<span key="planning" className="w1-meta__agent">{planning}</span>);
  if (taskStage(task) === "blocked" && task.blocked?.needs) parts.push(<span key="needs" className="w1-meta__needs">Needs: {cutNeed(task.blocked.needs)}</span>);
  const waits = (task.dependsOn ?? []).filter((d) => d.status === "open").length;
  if (waits) parts.push(<span key="waits"><Icon name="link" size={11} /> Waits on {waits}</span>);
  const when = taskWhen(task, now);
  if (when) {
    parts.push(
      <span key="when" className={taskOverdue(task, now) ? "w1-late" : undefined}>
        <Icon name="clock" size={11} /> {when}
      </span>,
    );
  }
  if (task.recurrence) parts.push(<span key="repeat"><Icon name="repeat" size={11} /> {REPEAT_WORDS[task.recurrence.freq] ?? "Repeats"}</span>);
  if (task.priority === "high") parts.push(<span key="high" className="w1-late"><Icon name="flag" size={11} /> High</span>);
  if (task.source) {
    const room = task.source.roomId ? findConversation(ws.state, task.source.roomId) : undefined;
    parts.push(<span key="source"><Icon name="message-square" size={11} /> {room?.kind === "room" ? `#${room.name}` : "a message"}</span>);
  }
  if (task.subtasks && task.subtasks.total > 0) parts.push(<span key="subs">{task.subtasks.done} of {task.subtasks.total} sub-tasks</span>);
  for (const label of task.labels ?? []) parts.push(<span key={`label-${label}`}><Icon name="tag" size={11} /> {label}</span>);
  if (task.suggestion === "pending") parts.push(<span key="suggested">Suggested by ✦ {ws.member(task.suggestedBy)?.displayName ?? "an agent"}</span>);
  if (!parts.length) return null;
  return <span className="w1-meta">{parts}</span>;
}

export interface TaskRowProps {
  item: TaskItem;
  active: boolean;
  inProject?: boolean;
  onOpen: (id: string) => void;
  onDecide?: (runId: string, approve: boolean) => void;
  onToggled?: () => void;
}

/** One task in a list: its stage toggle, title and meta line, and what it asks of the viewer. */
export function TaskRow({ item, active, inProject, onOpen, onDecide, onToggled }: TaskRowProps) {
  const store = useTodos();
  const ws = useWorkspace();
  const toast = useToast();
  const task = item.task;
  const stage = taskStage(task);
  const done = task.status === "done";
  const suggestion = task.suggestion === "pending";
  const reason = taskNeedsYou(item) ? item.needsYou : null;
  const run = task.agent?.run ?? null;

  const toggle = () => {
    const next = done ? "open" : "done";
    store.update(task.id, { status: next }).then(
      () => {
        onToggled?.();
        if (next !== "done") return;
        toast(task.recurrence ? `Done for now: “${task.title}” comes round again` : `Done: ${task.title}`, {
          action: "Undo",
          onAction: () =>
            void store.update(task.id, { status: "open" }).then(
              () => onToggled?.(),
              (failure: unknown) => toast(`Couldn't undo it: ${errorText(failure)}`, { tone: "danger" }),
            ),
        });
      },
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  };
  const decide = (keep: boolean) => {
    store.api.decideSuggestion(task.id, keep).then(
      () => {
        if (keep) void store.reload();
        else store.drop(task.id);
        onToggled?.();
      },
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  };

  const asker = run ? ws.member((run as { requestedBy?: string }).requestedBy)?.displayName ?? "Someone" : "Someone";
  const agentName = task.agent ? ws.member(task.agent.memberId)?.displayName ?? "its agent" : "its agent";
  const title = reason === "approve" && run ? `${asker} asks ${agentName}: ${task.title}` : task.title;

  let end: React.ReactNode;
  if (reason === "approve" && run && onDecide) {
    end = (
      <span className="w1-row__actions">
        <Button size="sm" variant="ghost" onClick={() => onDecide(run.id, false)}>
          Decline
        </Button>
        <Button size="sm" onClick={() => onDecide(run.id, true)}>
          Approve
        </Button>
      </span>
    );
  } else if (reason) {
    end = <span className="w1-badge w1-badge--warning">{needsYouWords(item)}</span>;
  } else if (suggestion) {
    end = (
      <span className="w1-row__actions">
        <Button size="sm" variant="ghost" onClick={() => decide(false)}>
          Dismiss
        </Button>
        <Button size="sm" onClick={() => decide(true)}>
          Keep
        </Button>
      </span>
    );
  } else {
    end = (
      <span className="w1-row__stage">
        <StageIcon stage={stage} size={13} /> {item.statusName ?? STAGE_WORDS[stage]}
      </span>
    );
  }

  const classes = ["w1-row"];
  if (active) classes.push("w1-row--current");
  if (done) classes.push("w1-row--done");
  return (
    <div className={classes.join(" ")} data-task-id={task.id}>
      <button
        type="button"
        className="w1-row__toggle"
        aria-pressed={done}
        aria-label={`${done ? "Reopen" : "Mark done"}: ${task.title}`}
        disabled={task.canEdit === false || suggestion}
        onClick={toggle}
      >
        <StageIcon stage={stage} size={17} />
      </button>
      <button type="button" className="w1-row__main" aria-current={active || undefined} onClick={() => onOpen(task.id)}>
        <span className="w1-row__title">
          {task.unread ? <span className="w1-unread" role="img" aria-label="Changed since you looked" /> : null}
          {title}
        </span>
        <TaskRowMeta item={item} inProject={inProject} />
      </button>
      {end}
    </div>
  );
}
