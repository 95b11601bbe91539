import { useState, type KeyboardEvent } from "react";
import { errorText } from "../api/errors";
import { Avatar, Icon, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { formatDueWhen, recurrenceWords, sameDay, todoAgentStatus, todoOverdue } from "./listRules";
import { useTodos } from "./store";
import { TodoCheck } from "./TodoCheck";
import type { Todo } from "./types";

const TODO_DRAG_TYPE = "text/x-todo";

export interface TodoRowProps {
  todo: Todo;
  active: boolean;
  onOpen: (id: string) => void;
  draggable?: boolean;
  onDropOn?: (droppedId: string) => void;
}

const firstName = (name: string) => name.split(/\s+/)[0] || name;

/** One to-do in a list: check, title (renamed in place), chips and the agent's badge. */
export function TodoRow({ todo, active, onOpen, draggable, onDropOn }: TodoRowProps) {
  const store = useTodos();
  const ws = useWorkspace();
  const toast = useToast();
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(todo.title);
  const [hover, setHover] = useState(false);
  const me = store.me;
  const now = Date.now();
  const suggestion = todo.suggestion === "pending";
  const done = todo.status === "done";
  const overdue = todoOverdue(todo, now);
  const status = todoAgentStatus(todo, (id) => ws.member(id));
  const agentMember = todo.agent ? ws.member(todo.agent.memberId) : undefined;

  const startEdit = () => {
    setText(todo.title);
    setEditing(true);
  };
  const save = () => {
    setEditing(false);
    const title = text.trim();
    if (!title || title === todo.title) {
      setText(todo.title);
      return;
    }
    store.update(todo.id, { title }).catch((failure: unknown) => {
      setText(todo.title);
      toast(errorText(failure), { tone: "danger" });
    });
  };
  const decide = (keep: boolean) => {
    store.api.decideSuggestion(todo.id, keep).then(
      () => (keep ? void store.reload() : store.drop(todo.id)),
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  };

  const doer = (t: { assigneeId?: string | null; ownerId?: string; doerId?: string | null }) => t.doerId ?? t.assigneeId ?? t.ownerId;
  const waitsOn = (todo.dependsOn ?? []).filter((d) => d.status === "open");
  const waiting = todo.status === "open" && doer(todo) === me ? (todo.blocking ?? []).filter((b) => b.status === "open" && b.doerId && b.doerId !== me) : [];

  const classes = ["td-row"];
  if (active) classes.push("td-row--current");
  if (done) classes.push("td-row--done");
  if (store.highlighted.has(todo.id)) classes.push("td-row--flash");
  if (hover) classes.push("td-row--dragover");

  const onKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (editing || event.target !== event.currentTarget) return;
    if (event.key === "Enter") {
      event.preventDefault();
      onOpen(todo.id);
    } else if (event.key === "F2") {
      event.preventDefault();
      startEdit();
    }
  };

  return (
    <div
      role="button"
      tabIndex={0}
      className={classes.join(" ")}
      aria-current={active || undefined}
      data-todo-id={todo.id}
      draggable={draggable && !editing}
      onClick={() => {
        if (!editing) onOpen(todo.id);
      }}
      onKeyDown={onKey}
      onDragStart={
        draggable
          ? (event) => {
              event.dataTransfer.setData(TODO_DRAG_TYPE, todo.id);
              event.dataTransfer.effectAllowed = "move";
            }
          : undefined
      }
      onDragOver={
        onDropOn
          ? (event) => {
              if (!event.dataTransfer.types.includes(TODO_DRAG_TYPE)) return;
              event.preventDefault();
              event.dataTransfer.dropEffect = "move";
              setHover(true);
            }
          : undefined
      }
      onDragLeave={onDropOn ? () => setHover(false) : undefined}
      onDrop={
        onDropOn
          ? (event) => {
              event.preventDefault();
              setHover(false);
              const id = event.dataTransfer.getData(TODO_DRAG_TYPE);
              if (id) onDropOn(id);
            }
          : undefined
      }
    >
      {draggable ? (
        <span className="td-row__grip" aria-hidden="true">
          <Icon name="grip-vertical" size={14} />
        </span>
      ) : null}
      {suggestion ? (
        <span className="td-row__spark" aria-hidden="true">
          <Icon name="sparkle" size={16} />
        </span>
      ) : (
        <TodoCheck todo={todo} />
      )}
      <div className="td-row__main">
        {editing ? (
          <input
            className="td-row__edit"
            aria-label="To-do title"
            value={text}
            maxLength={500}
            autoFocus
            onClick={(event) => event.stopPropagation()}
            onChange={(event) => setText(event.target.value)}
            onBlur={save}
            onKeyDown={(event) => {
              event.stopPropagation();
              if (event.key === "Enter") {
                event.preventDefault();
                save();
              } else if (event.key === "Escape") {
                event.preventDefault();
                setText(todo.title);
                setEditing(false);
              }
            }}
          />
        ) : (
          <span
            className="td-row__title"
            onDoubleClick={(event) => {
              event.stopPropagation();
              startEdit();
            }}
          >
            {todo.unread ? <span className="td-row__unread" role="img" aria-label="Changed since you looked" /> : null}
            {todo.title}
          </span>
        )}
        <span className="td-row__chips">
          {todo.priority === "high" ? (
            <span className="td-chip td-chip--high">
              <Icon name="flag" size={11} /> High
            </span>
          ) : todo.priority === "low" ? (
            <span className="td-chip">Low</span>
          ) : null}
          {todo.dueAt ? (
            <span
              className={
                overdue ? "td-chip td-chip--late" : sameDay(Date.parse(todo.dueAt), now) ? "td-chip td-chip--today" : "td-chip"
              }
            >
              <Icon name="calendar" size={11} /> {formatDueWhen(todo.dueAt, todo.allDay, now)}
            </span>
          ) : null}
          {todo.recurrence ? (
            <span className="td-chip" title={recurrenceWords(todo.recurrence)} aria-label={recurrenceWords(todo.recurrence)}>
              <Icon name="repeat" size={11} />
            </span>
          ) : null}
          {todo.remindAt ? (
            <span className="td-chip" title={`Reminder ${formatDueWhen(todo.remindAt, false, now)}`} aria-label={`Reminder ${formatDueWhen(todo.remindAt, false, now)}`}>
              <Icon name="alarm-clock" size={11} />
            </span>
          ) : null}
          {(todo.labels ?? []).map((label) => (
            <span key={label} className="td-chip td-chip--label">
              {label}
            </span>
          ))}
          {todo.assigneeId ? (
            <span className="td-chip">
              {todo.assigneeId === me ? `from ${ws.member(todo.ownerId)?.displayName ?? "someone"}` : `→ ${ws.member(todo.assigneeId)?.displayName ?? "someone"}`}
            </span>
          ) : null}
          {todo.subtasks && todo.subtasks.total > 0 ? (
            <span className="td-chip">
              <Icon name="split" size={11} /> {todo.subtasks.done}/{todo.subtasks.total}
            </span>
          ) : null}
          {waitsOn.length > 0 ? (
            <span className="td-chip td-chip--waits" title={waitsOn.map((d) => d.title).join(", ")}>
              Waits on {waitsOn.length}
            </span>
          ) : null}
          {waiting.length > 0 ? (
            <span className="td-chip" title={waiting.map((d) => d.title).join(", ")}>
              {waiting.length === 1 ? `${waiting[0]!.doerId ? firstName(ws.member(waiting[0]!.doerId)?.displayName ?? "Someone") : "Someone"} waits on this` : `${waiting.length} wait on this`}
            </span>
          ) : null}
          {todo.source ? (
            <span
              className="td-chip"
              title={todo.source.deleted ? "From a message that was deleted" : `From a message: ${todo.source.excerpt ?? ""}`}
              aria-label={todo.source.deleted ? "From a message that was deleted" : `From a message: ${todo.source.excerpt ?? ""}`}
            >
              <Icon name="message-square" size={11} />
            </span>
          ) : null}
          {suggestion ? <span className="td-chip">Suggested by {ws.member(todo.suggestedBy)?.displayName ?? "an agent"}</span> : null}
        </span>
      </div>
      {suggestion ? (
        <span className="td-row__decide">
          <button
            type="button"
            className="qv-btn qv-btn--secondary qv-btn--sm"
            onClick={(event) => {
              event.stopPropagation();
              decide(true);
            }}
          >
            Keep
          </button>
          <button
            type="button"
            className="qv-btn qv-btn--ghost qv-btn--sm"
            onClick={(event) => {
              event.stopPropagation();
              decide(false);
            }}
          >
            Dismiss
          </button>
        </span>
      ) : status && agentMember ? (
        <span className={`td-agentbadge td-agentbadge--${status.tone}`} title={`${agentMember.displayName}: ${status.label}`}>
          <Avatar name={agentMember.displayName} handle={agentMember.handle} kind="agent" size={18} working={status.working} memberId={agentMember.id} />
          {status.label}
        </span>
      ) : null}
    </div>
  );
}
