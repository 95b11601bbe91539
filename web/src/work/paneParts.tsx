import { useState } from "react";
import { errorText } from "../api/errors";
import { firstName, formatWhen } from "../lib/format";
import { renderMarkdown } from "../markdown";
import { DateTimePicker, DayPicker } from "../schedule/Pickers";
import { Avatar, Button, IconButton, Select, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { useTodos } from "./store";
import type { Todo, TodoEvent } from "./types";

export interface DueFieldProps {
  value: string | null | undefined;
  onChange: (time: string | null) => void;
  withTime?: boolean;
  placeholder?: string;
  min?: Date | null;
  label: string;
}

/** A due day (at 23:59) or a moment, with a button that clears it. */
export function DueField({ value, onChange, withTime = true, placeholder = "Pick a day", min, label }: DueFieldProps) {
  const date = value ? new Date(value) : null;
  return (
    <span className="td-due">
      {withTime ? (
        <DateTimePicker aria-label={label} value={date} min={min} onChange={(moment) => onChange(moment.toISOString())} />
      ) : (
        <DayPicker
          aria-label={label}
          value={date}
          min={min}
          placeholder={placeholder}
          onChange={(day) => {
            const end = new Date(day);
            end.setHours(23, 59, 0, 0);
            onChange(end.toISOString());
          }}
        />
      )}
      {value ? <IconButton icon="x" size="sm" label={`Clear ${label.toLowerCase()}`} onClick={() => onChange(null)} /> : null}
    </span>
  );
}

/** Whether `label` is new to `labels`, compared without regard to case. */
export function addLabel(labels: readonly string[], text: string): string[] | null {
  const label = text.trim();
  if (!label || labels.some((l) => l.toLocaleLowerCase() === label.toLocaleLowerCase())) return null;
  return [...labels, label];
}

export function LabelsEditor({ todo, onChange }: { todo: Todo; onChange: (labels: string[]) => void }) {
  const [text, setText] = useState("");
  const labels = todo.labels ?? [];
  const commit = () => {
    const next = addLabel(labels, text);
    if (text.trim()) setText("");
    if (next) onChange(next);
  };
  return (
    <span className="td-labels">
      {labels.map((label) => (
        <span key={label} className="td-chip td-chip--label">
          {label}
          <button type="button" className="td-chip__x" aria-label={`Remove label ${label}`} onClick={() => onChange(labels.filter((l) => l !== label))}>
            ×
          </button>
        </span>
      ))}
      <input
        className="td-labels__field"
        aria-label="Add a label"
        placeholder={labels.length ? "Add" : "Add a label"}
        maxLength={32}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onBlur={commit}
        onKeyDown={(event) => {
          if (event.key === "Enter" || event.key === ",") {
            event.preventDefault();
            commit();
          }
        }}
      />
    </span>
  );
}

/** What a to-do waits on, and what waits on it. */
export function TodoDependencies({ todo, onOpenTodo }: { todo: Todo; onOpenTodo: (id: string) => void }) {
  const store = useTodos();
  const ws = useWorkspace();
  const toast = useToast();
  const [adding, setAdding] = useState(false);
  const [pick, setPick] = useState("");
  const waitsOn = todo.dependsOn ?? [];
  const waiting = todo.blocking ?? [];
  const who = (id: string | null | undefined) => (id === store.me ? "you" : firstName(ws.displayName(id)));
  const run = (call: () => Promise<Todo>, done: string) =>
    call().then(
      (answer) => {
        store.upsert(answer);
        toast(done);
        return true;
      },
      (failure: unknown) => {
        toast(errorText(failure), { tone: "danger" });
        return false;
      },
    );
  const choices = [...store.todos.values()]
    .filter((t) => t.id !== todo.id && t.status === "open" && t.suggestion !== "pending" && !waitsOn.some((w) => w.id === t.id))
    .sort((a, b) => a.title.localeCompare(b.title));
  const entry = (linked: (typeof waitsOn)[number], removable: boolean) => (
    <li key={linked.id} className="td-dep">
      <span className={linked.status === "done" ? "td-dep__dot td-dep__dot--done" : "td-dep__dot"} title={linked.status === "done" ? "Done" : "Open"} />
      {linked.visible === false ? (
        <span className="td-dep__title">{linked.title}</span>
      ) : (
        <button type="button" className="qv-linkbutton td-dep__title" onClick={() => onOpenTodo(linked.id)}>
          {linked.title}
        </button>
      )}
      <span className="td-dep__who">{who(linked.doerId)}</span>
      {removable ? (
        <IconButton
          icon="x"
          size="sm"
          label={`Stop waiting on “${linked.title}”`}
          onClick={() => void run(() => store.api.removeDependency(todo.id, linked.id), "It doesn't wait on that one any more.")}
        />
      ) : null}
    </li>
  );
  return (
    <section className="td-deps" aria-label="Dependencies">
      <div className="td-pane__heading">
        Waits on
        {todo.status === "open" && !adding ? (
          <Button variant="ghost" size="sm" onClick={() => setAdding(true)}>
            Add
          </Button>
        ) : null}
      </div>
      <ul className="td-deps__list">{waitsOn.map((w) => entry(w, true))}</ul>
      {adding ? (
        <div className="td-deps__add">
          <Select
            aria-label="The to-do this waits on"
            placeholder={choices.length ? "Pick a to-do…" : "No other open to-dos"}
            options={choices.map((t) => ({ value: t.id, label: t.title }))}
            value={pick}
            onChange={(event) => setPick(event.target.value)}
          />
          <Button
            size="sm"
            disabled={!pick}
            onClick={() =>
              void run(() => store.api.addDependency(todo.id, pick), "Linked. You'll hear when it changes.").then((ok) => {
                if (ok) {
                  setAdding(false);
                  setPick("");
                }
              })
            }
          >
            Link
          </Button>
          <Button variant="ghost" size="sm" onClick={() => setAdding(false)}>
            Cancel
          </Button>
        </div>
      ) : null}
      {waitsOn.length === 0 && !adding ? <p className="td-pane__hint">Nothing yet. Link a to-do this can't finish without.</p> : null}
      {waiting.length > 0 ? (
        <>
          <div className="td-pane__heading">Waiting on it</div>
          <ul className="td-deps__list">{waiting.map((w) => entry(w, false))}</ul>
        </>
      ) : null}
    </section>
  );
}

const TODO_EVENT_WORDS: Readonly<Record<string, string>> = {
  progress: "noted",
  created: "made this to-do",
  assigned: "assigned it to",
  unassigned: "unassigned it",
  handoff: "handed it to",
  send_back: "sent it back",
  taken_back: "took it back",
  blocked: "is blocked",
  completed: "finished",
  failed: "didn't finish",
  plan: "proposed sub-tasks",
  plan_approved: "approved the plan",
  plan_discarded: "discarded the plan",
  done: "marked it done",
  reopened: "reopened it",
  suggested: "suggested this to-do",
  moved: "moved it to",
  unblocked: "unblocked it",
  subtask: "added a sub-task",
  planning: "asked agents to plan it",
  plan_ready: "brought back a plan",
  plan_escalated: "stopped planning without a plan",
  plan_sent_back: "sent the plan back",
  plan_stopped: "stopped the planning",
};

export interface EventWords {
  verb: string;
  tail: string;
  /** The body shows on the line; otherwise below it as Markdown. */
  inline: boolean;
  /** An "unassigned" body goes in parentheses. */
  parenthesised: boolean;
}

/** The words of one activity line. */
export function describeTodoEvent(event: TodoEvent, authorKind: "human" | "agent" | "system"): EventWords {
  const body = (event.body ?? "").trim();
  const verb = event.kind === "blocked" && (authorKind === "human" || event.forId) ? "marked it blocked" : TODO_EVENT_WORDS[event.kind] ?? "";
  let tail = "";
  if (body) {
    if (event.kind === "moved") tail = ` ${body}`;
    else if (event.kind === "reopened" || event.kind === "unblocked") tail = `: back in ${body}`;
    else if (event.kind === "subtask") tail = `: ${body}`;
  }
  const inline = Boolean(body) && (Boolean(tail) || event.kind === "assigned" || (event.kind === "handoff" && !body.includes("\n")));
  return { verb, tail, inline, parenthesised: event.kind === "unassigned" && Boolean(body) };
}

export function TodoEventLine({ event }: { event: TodoEvent }) {
  const ws = useWorkspace();
  const author = event.authorId ? ws.member(event.authorId) : undefined;
  const name = event.authorId ? author?.displayName ?? "someone" : "Quorvane";
  const words = describeTodoEvent(event, !event.authorId ? "system" : author?.kind === "agent" ? "agent" : "human");
  const body = (event.body ?? "").trim();
  const below = body && !words.inline && !words.parenthesised;
  return (
    <li className={event.kind === "comment" ? "td-event td-event--comment" : "td-event"}>
      <Avatar name={name} handle={author?.handle} kind={author?.kind === "agent" ? "agent" : "human"} size={20} memberId={author?.id} />
      <div className="td-event__main">
        <div className="td-event__line">
          <strong>{name}</strong>
          {event.forId ? ` for ${ws.member(event.forId)?.displayName ?? "someone"}` : ""}
          {words.verb ? ` ${words.verb}` : ""}
          {words.tail ? words.tail : words.inline ? ` ${body}` : ""}
          {words.parenthesised ? ` (${body})` : ""}
          <span className="td-event__time"> {formatWhen(event.createdAt)}</span>
        </div>
        {below ? <div className="td-event__body qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(body) }} /> : null}
      </div>
    </li>
  );
}
