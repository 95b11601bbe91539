import { useEffect, useRef, useState } from "react";
import { errorText } from "../api/errors";
import type { JumpTarget } from "../lib/shell";
import { useResizablePanel } from "../conversations/useResizablePanel";
import { Avatar, Button, Icon, IconButton, PaneHeader, Select, TextArea, useDismiss, useEscapeLayer, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { findConversation } from "../workspace/rules";
import { TodoAgentCard } from "./agentWork";
import { formatDueWhen, formatRemindPhrase, quickDue, recurrenceWords, todoOverdue, tomorrowAtNine, WEEKDAY_SHORT } from "./listRules";
import { DueField, LabelsEditor, TodoDependencies, TodoEventLine } from "./paneParts";
import { useTodos } from "./store";
import { useTodoDetail } from "./useTodoDetail";
import { AgentWorkRecords } from "./workRecords";
import { TodoCheck } from "./TodoCheck";
import type { Todo, TodoPatch, TodoRecurrence } from "./types";
import "./work.css";
import "../workspace/workspace.css";

export interface TodoPaneProps {
  id: string;
  overlay?: boolean;
  onClose: () => void;
  onOpenTodo: (id: string) => void;
  onJump: (target: JumpTarget) => void;
  onOpenConversation: (roomId: string) => void;
}

/** The rule a repeat choice makes, or a sentence why it can't. */
export function repeatChoice(todo: Todo, choice: string): TodoRecurrence | null | "needs-due" {
  if (choice === "none") return null;
  if (!todo.dueAt) return "needs-due";
  if (choice === "weekly") {
    const kept = todo.recurrence?.freq === "weekly" ? todo.recurrence.weekdays ?? [] : [];
    return { freq: "weekly", weekdays: kept.length ? kept : [new Date(todo.dueAt).getDay()] };
  }
  return { freq: choice as "daily" | "monthly" };
}

/** The weekdays after a click on one; the last one can't be taken away. */
export function toggleWeekday(days: readonly number[], day: number): number[] {
  if (days.includes(day)) return days.length === 1 ? [...days] : days.filter((d) => d !== day);
  return [...days, day].sort((a, b) => a - b);
}

const DETAIL_KEY = (t: Todo | undefined) =>
  t
    ? [t.updatedAt, t.agent?.state, t.agent?.run?.status, Array.isArray(t.agent?.run?.permissions) ? t.agent!.run!.permissions.length : 0, t.subtasks?.done].join("|")
    : "";

/** One to-do in full, beside the list: every field, the agent's work and the activity. */
export function TodoPane({ id, overlay = false, onClose, onOpenTodo, onJump, onOpenConversation }: TodoPaneProps) {
  const store = useTodos();
  const ws = useWorkspace();
  const toast = useToast();
  const panel = useResizablePanel<HTMLElement>("quorvane.todoWidth.v1", 420, overlay);
  const [menu, setMenu] = useState(false);
  const [comment, setComment] = useState("");
  const [reloads, setReloads] = useState(0);
  const menuAnchor = useRef<HTMLSpanElement>(null);
  useDismiss(menu, () => setMenu(false), menuAnchor);
  useEscapeLayer(true, onClose, { element: panel.ref });
  const removed = store.removed.has(id);
  const freshness = removed ? null : DETAIL_KEY(store.todos.get(id));
  const { detail, gone, apply } = useTodoDetail(id, freshness, reloads);
  const todo = store.todos.get(id) ?? (detail?.todo.id === id ? detail.todo : undefined);
  const [title, setTitle] = useState(todo?.title ?? "");
  const [notes, setNotes] = useState(todo?.notes ?? "");
  useEffect(() => {
    if (freshness === null) return;
    store.api.seen(id).catch(() => undefined);
    store.clearHighlight(id);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the store is new at every change; what it lends here is not
  }, [id, freshness, store.api, reloads]);

  useEffect(() => {
    setTitle(todo?.title ?? "");
    setNotes(todo?.notes ?? "");
  }, [id, todo?.title, todo?.notes]);

  const save = (patch: TodoPatch) => {
    store.update(id, patch).catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }));
  };

  const classes = ["qv-thread", "td-pane"];
  if (overlay) classes.push("qv-thread--overlay", "qv-panel");

  if (!todo) {
    return (
      <aside ref={panel.ref} className={classes.join(" ")} aria-label="To-do" style={{ width: panel.width }}>
        <PaneHeader title="To-do" actions={<IconButton icon="x" label="Close (Esc)" onClick={onClose} />} />
        <p className="td-pane__hint td-pane__pad">{gone ? "This to-do isn't there any more." : "Loading…"}</p>
      </aside>
    );
  }

  const me = store.me;
  const owner = todo.ownerId === me;
  const ownerName = ws.member(todo.ownerId)?.displayName;
  const subtitle = owner
    ? todo.assigneeId
      ? `Yours · assigned to ${ws.member(todo.assigneeId)?.displayName ?? "someone"}`
      : "Yours"
    : `Assigned to you by ${ownerName ?? "someone"}`;
  const now = Date.now();
  const suggestion = todo.suggestion === "pending";
  const parent = todo.parentId ? store.todos.get(todo.parentId) : undefined;
  const rule = todo.recurrence ?? null;
  const agentName = todo.agent ? ws.member(todo.agent.memberId)?.displayName : undefined;
  const source = todo.source;
  const sourceRoom = source?.roomId ? findConversation(ws.state, source.roomId) : undefined;
  const people = ws.people.filter((p) => p.id !== todo.ownerId);
  const commentTarget = owner ? (todo.assigneeId ? ws.member(todo.assigneeId)?.displayName : undefined) : ownerName;

  const setRepeat = (choice: string) => {
    const next = repeatChoice(todo, choice);
    if (next === "needs-due") {
      toast("Set a due date and time first: it repeats from there.", { tone: "danger" });
      return;
    }
    save({ recurrence: next });
  };
  const snooze = (preset: "20m" | "1h" | "tomorrow") => {
    store.api.snooze(id, preset, preset === "tomorrow" ? tomorrowAtNine() : undefined).then(
      (answer) => {
        store.upsert(answer);
        if (answer.remindAt) toast(`I'll remind you ${formatRemindPhrase(answer.remindAt)}`);
      },
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  };
  const decide = (keep: boolean) => {
    store.api.decideSuggestion(id, keep).then(
      () => {
        if (keep) void store.reload();
        else {
          store.drop(id);
          onClose();
        }
      },
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  };
  const sendComment = () => {
    const body = comment.trim();
    if (!body) return;
    void apply(() => store.api.comment(id, body)).then((ok) => {
      if (ok) setComment("");
    });
  };

  return (
    <aside ref={panel.ref} className={classes.join(" ")} aria-label={`To-do: ${todo.title}`} style={{ width: panel.width }}>
      <div {...panel.handle} aria-label="Resize to-do" />
      <PaneHeader
        title="To-do"
        subtitle={subtitle}
        actions={
          <>
            <IconButton icon={panel.expanded ? "minimize-2" : "maximize-2"} label={panel.expanded ? "Narrow it" : "Widen it"} onClick={panel.toggleExpanded} />
            <span ref={menuAnchor} className="td-menuanchor">
              <IconButton icon="ellipsis" label="More" aria-haspopup="menu" aria-expanded={menu} onClick={() => setMenu((now) => !now)} />
              {menu ? (
                <div className="td-menu" role="menu">
                  {owner ? (
                    <button
                      type="button"
                      role="menuitem"
                      className="td-menu__item td-menu__item--danger"
                      onClick={() => {
                        setMenu(false);
                        store.remove(id).then(
                          () => {
                            toast("To-do deleted");
                            onClose();
                          },
                          (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
                        );
                      }}
                    >
                      Delete to-do
                    </button>
                  ) : (
                    <button
                      type="button"
                      role="menuitem"
                      className="td-menu__item"
                      onClick={() => {
                        setMenu(false);
                        save({ assigneeId: null });
                        onClose();
                      }}
                    >
                      Hand it back to {ownerName ?? "its owner"}
                    </button>
                  )}
                </div>
              ) : null}
            </span>
            <IconButton icon="x" label="Close (Esc)" onClick={onClose} />
          </>
        }
      />
      <div className="td-pane__body">
        {todo.parentId && parent ? (
          <button type="button" className="qv-linkbutton" onClick={() => onOpenTodo(parent.id)}>
            Sub-task of {parent.title}
          </button>
        ) : null}
        <div className="td-pane__title">
          {suggestion ? null : <TodoCheck todo={todo} size={22} />}
          <TextArea
            aria-label="Title"
            rows={1}
            maxLength={500}
            value={title}
            onChange={(event) => setTitle(event.target.value.replace(/\n/g, " "))}
            onKeyDown={(event) => {
              if (event.key === "Enter") {
                event.preventDefault();
                event.currentTarget.blur();
              }
            }}
            onBlur={() => {
              const next = title.trim();
              if (next && next !== todo.title) save({ title: next });
              else setTitle(todo.title);
            }}
          />
        </div>
        {suggestion ? (
          <div className="td-suggest">
            Suggested by {ws.member(todo.suggestedBy)?.displayName ?? "an agent"}.
            <Button size="sm" onClick={() => decide(true)}>
              Keep it
            </Button>
            <Button size="sm" variant="ghost" onClick={() => decide(false)}>
              Dismiss
            </Button>
          </div>
        ) : null}
        <dl className="td-fields">
          <dt>Due</dt>
          <dd>
            <DueField
              label="Due"
              placeholder="No due date"
              withTime={!todo.allDay}
              value={todo.dueAt}
              onChange={(time) => save(time ? { dueAt: time } : { dueAt: null, recurrence: null })}
            />
            <span className="td-presets">
              <Button size="sm" variant="ghost" onClick={() => save(quickDue("today"))}>
                Today
              </Button>
              <Button size="sm" variant="ghost" onClick={() => save(quickDue("tomorrow"))}>
                Tomorrow
              </Button>
              <Button size="sm" variant="ghost" onClick={() => save(quickDue("monday"))}>
                Next Monday
              </Button>
              {todo.dueAt ? (
                <Button size="sm" variant="ghost" aria-pressed={Boolean(todo.allDay)} onClick={() => save({ allDay: !todo.allDay })}>
                  {todo.allDay ? "All day ✓" : "All day"}
                </Button>
              ) : null}
            </span>
            {todoOverdue(todo, now) ? <span className="td-late">Overdue · was due {formatDueWhen(todo.dueAt, todo.allDay, now)}</span> : null}
          </dd>
          <dt>Reminder</dt>
          <dd>
            <DueField label="Reminder" value={todo.remindAt} min={new Date()} onChange={(time) => save({ remindAt: time })} />
            <span className="td-presets">
              {todo.remindAt ? "Snooze:" : "Remind me:"}
              <Button size="sm" variant="ghost" onClick={() => snooze("20m")}>
                In 20 min
              </Button>
              <Button size="sm" variant="ghost" onClick={() => snooze("1h")}>
                In 1 hour
              </Button>
              <Button size="sm" variant="ghost" onClick={() => snooze("tomorrow")}>
                Tomorrow 9:00
              </Button>
            </span>
          </dd>
          <dt>Repeat</dt>
          <dd>
            <Select
              aria-label="Repeat"
              value={rule ? rule.freq : "none"}
              options={[
                { value: "none", label: "Doesn't repeat" },
                { value: "daily", label: "Every day" },
                { value: "weekly", label: "Every week, on…" },
                { value: "monthly", label: "Every month" },
              ]}
              onChange={(event) => setRepeat(event.target.value)}
            />
            {rule?.freq === "weekly" ? (
              <span className="td-weekdays" role="group" aria-label="Weekdays">
                {WEEKDAY_SHORT.map((day, index) => {
                  const on = (rule.weekdays ?? []).includes(index);
                  return (
                    <button
                      key={day}
                      type="button"
                      aria-pressed={on}
                      aria-label={day}
                      className={on ? "td-weekday td-weekday--on" : "td-weekday"}
                      onClick={() => {
                        const days = toggleWeekday(rule.weekdays ?? [], index);
                        if (days.length !== (rule.weekdays ?? []).length) save({ recurrence: { freq: "weekly", weekdays: days } });
                      }}
                    >
                      {day.slice(0, 2)}
                    </button>
                  );
                })}
              </span>
            ) : null}
            {rule ? <p className="td-pane__hint">{recurrenceWords(rule)}, at its due time. Marking it done moves it to the next one.</p> : null}
            {rule && todo.agent ? (
              <Select
                aria-label="When it comes round"
                value={todo.autoStart ? "auto" : "remind"}
                options={[
                  { value: "remind", label: "Remind me, and I start it" },
                  { value: "auto", label: `Start ${agentName ?? "the agent"} automatically` },
                ]}
                onChange={(event) => save({ autoStart: event.target.value === "auto" })}
              />
            ) : null}
          </dd>
          <dt>Priority</dt>
          <dd>
            <Select
              aria-label="Priority"
              value={todo.priority ?? "normal"}
              options={[
                { value: "high", label: "High" },
                { value: "normal", label: "Normal" },
                { value: "low", label: "Low" },
              ]}
              onChange={(event) => save({ priority: event.target.value as Todo["priority"] })}
            />
          </dd>
          <dt>Labels</dt>
          <dd>
            <LabelsEditor todo={todo} onChange={(labels) => save({ labels })} />
          </dd>
          <dt>Assigned</dt>
          <dd>
            {owner ? (
              <Select
                aria-label="Assigned to"
                value={todo.assigneeId ?? ""}
                options={[{ value: "", label: "Just me" }, ...people.map((p) => ({ value: p.id, label: p.displayName }))]}
                onChange={(event) => save({ assigneeId: event.target.value || null })}
              />
            ) : (
              <span className="td-assigned">
                <Avatar name={ownerName ?? "?"} handle={ws.member(todo.ownerId)?.handle} size={18} memberId={todo.ownerId} /> To you, from {ownerName ?? "someone"}
              </span>
            )}
          </dd>
          {source ? (
            <>
              <dt>From</dt>
              <dd>
                <button
                  type="button"
                  className="td-from"
                  disabled={Boolean(source.deleted)}
                  onClick={() => source.roomId && source.messageId && onJump({ roomId: source.roomId, messageId: source.messageId, parentId: source.parentId ?? null })}
                >
                  <Icon name="message-square" size={12} />{" "}
                  {sourceRoom ? (sourceRoom.kind === "room" ? `#${sourceRoom.name}` : ws.conversationTitle(sourceRoom)) : "A conversation"}
                  {source.authorId && ws.member(source.authorId) ? ` · ${ws.member(source.authorId)!.displayName}` : ""}
                  {source.deleted ? ": the message was deleted" : source.excerpt ? `: ${source.excerpt}` : ""}
                </button>
              </dd>
            </>
          ) : null}
        </dl>
        <TextArea
          aria-label="Notes"
          placeholder="Notes (Markdown)"
          rows={3}
          value={notes}
          onChange={(event) => setNotes(event.target.value)}
          onBlur={() => {
            if (notes !== (todo.notes ?? "")) save({ notes });
          }}
        />
        <TodoDependencies todo={todo} onOpenTodo={onOpenTodo} />
        <TodoAgentCard todo={todo} detail={detail} apply={apply} onOpenTodo={onOpenTodo} onJump={onJump} onOpenConversation={onOpenConversation} />
        {detail?.todo.id === id ? <AgentWorkRecords detail={detail} onChanged={() => setReloads((n) => n + 1)} /> : null}
        <section className="td-activity" aria-label="Activity">
          <div className="td-pane__heading">Activity</div>
          <ul className="td-activity__list">
            {(detail?.events ?? []).map((event) => (
              <TodoEventLine key={event.id} event={event} />
            ))}
          </ul>
          <TextArea
            aria-label="Comment"
            rows={2}
            placeholder={commentTarget ? `Comment for ${commentTarget}…` : "Add a comment…"}
            value={comment}
            onChange={(event) => setComment(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
                event.preventDefault();
                sendComment();
              }
            }}
          />
          <Button size="sm" disabled={!comment.trim()} onClick={sendComment}>
            Comment
          </Button>
        </section>
      </div>
    </aside>
  );
}
