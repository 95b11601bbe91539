import { useMemo, useState, type FormEvent } from "react";
import { errorText } from "../api/errors";
import { Icon, PaneHeader, Select, useToast } from "../ui";
import { collectLabels, DEFAULT_TODO_FILTERS, filtersSet, todoSections, type TodoFilters } from "./listRules";
import { useTodos } from "./store";
import { TodoNotifyChoices } from "./TodoNotifyChoices";
import { TodoRow } from "./TodoRow";
import type { Todo } from "./types";
import "./work.css";
import "../workspace/workspace.css";

export interface TodosPageProps {
  openId: string | null;
  onOpen: (id: string) => void;
  compact?: boolean;
}

const PRIORITIES = [
  { value: "all", label: "Any priority" },
  { value: "high", label: "High" },
  { value: "normal", label: "Normal" },
  { value: "low", label: "Low" },
];

/** Where a dropped to-do lands: just before the row it was dropped on. */
export function reorderedIds(ids: readonly string[], dropped: string, onto: string): string[] | null {
  if (dropped === onto) return null;
  const rest = ids.filter((id) => id !== dropped);
  const at = rest.indexOf(onto);
  if (at < 0) return null;
  rest.splice(at, 0, dropped);
  return rest;
}

export function todosSubtitle(ready: boolean, list: readonly Todo[], dueCount: number, needsYouCount: number): string {
  if (!ready) return "Loading…";
  const open = list.filter((t) => t.status === "open" && t.suggestion !== "pending").length;
  let text = `${open} open`;
  if (dueCount > 0) text += ` · ${dueCount} due today or overdue`;
  if (needsYouCount > 0) text += ` · ${needsYouCount} need${needsYouCount === 1 ? "s" : ""} you`;
  return text;
}

/** The viewer's to-dos: quick add, filters and the sections of the list. */
export function TodosPage({ openId, onOpen, compact }: TodosPageProps) {
  const store = useTodos();
  const toast = useToast();
  const [filters, setFilters] = useState<TodoFilters>(DEFAULT_TODO_FILTERS);
  const [text, setText] = useState("");
  const [doneOpen, setDoneOpen] = useState(false);
  const sections = useMemo(
    () => todoSections(store.list, store.me, filters, Date.now()),
    // The minute tick moves sections across midnight and due times.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [store.list, store.me, filters, store.minute],
  );
  const labels = useMemo(() => collectLabels(store.list), [store.list]);
  const anyFilter = filtersSet(filters);
  const empty = store.ready && !openId && !anyFilter && sections.every((s) => s.key === "undated" || s.key === "done") && (sections.find((s) => s.key === "undated")?.todos.length ?? 0) === 0;

  const add = (event: FormEvent) => {
    event.preventDefault();
    const title = text.trim();
    if (!title) return;
    setText("");
    store.create({ title }).catch((failure: unknown) => {
      setText(title);
      toast(errorText(failure), { tone: "danger" });
    });
  };

  const dropOn = (undated: Todo[], target: string) => (dropped: string) => {
    const order = reorderedIds(
      undated.map((t) => t.id),
      dropped,
      target,
    );
    if (!order) return;
    const before = new Map(undated.map((t) => [t.id, t]));
    order.forEach((id, position) => {
      const todo = store.todos.get(id);
      if (todo) store.upsert({ ...todo, position });
    });
    store.api.reorder(order).catch((failure: unknown) => {
      // A refused order puts the earlier one back, as every optimistic change does.
      for (const todo of before.values()) {
        const current = store.todos.get(todo.id);
        store.upsert(current ? { ...current, position: todo.position ?? null } : todo);
      }
      toast(errorText(failure), { tone: "danger" });
    });
  };

  const toggle = (key: "mine" | "byMe" | "agents", label: string) => (
    <button type="button" className={filters[key] ? "td-filter td-filter--on" : "td-filter"} aria-pressed={filters[key]} onClick={() => setFilters({ ...filters, [key]: !filters[key] })}>
      {label}
    </button>
  );

  return (
    <section className={compact ? "qv-areapage td-page td-page--compact" : "qv-areapage td-page"} aria-label="To-dos">
      <PaneHeader
        glyph={<Icon name="list-todo" size={16} />}
        title="To-dos"
        subtitle={todosSubtitle(store.ready, store.list, store.dueCount, store.needsYouCount)}
        actions={<TodoNotifyChoices />}
      />
      <div className="td-page__body">
        <form className="td-add" onSubmit={add}>
          <Icon name="plus" size={16} />
          <input
            className="td-add__field"
            aria-label="New to-do"
            placeholder="Add a to-do, then press Enter"
            maxLength={500}
            value={text}
            onChange={(event) => setText(event.target.value)}
          />
        </form>
        <div className="td-filters" role="group" aria-label="Filter to-dos">
          {toggle("mine", "Assigned to me")}
          {toggle("byMe", "Assigned by me")}
          {toggle("agents", "With agents")}
          <Select
            aria-label="Priority"
            options={PRIORITIES}
            value={filters.priority}
            onChange={(event) => setFilters({ ...filters, priority: event.target.value as TodoFilters["priority"] })}
          />
          {labels.map((label) => {
            const on = filters.labels.some((l) => l.toLocaleLowerCase() === label.toLocaleLowerCase());
            return (
              <button
                key={label}
                type="button"
                className={on ? "td-filter td-filter--on" : "td-filter"}
                aria-pressed={on}
                onClick={() =>
                  setFilters({
                    ...filters,
                    labels: on ? filters.labels.filter((l) => l.toLocaleLowerCase() !== label.toLocaleLowerCase()) : [...filters.labels, label],
                  })
                }
              >
                <Icon name="tag" size={11} /> {label}
              </button>
            );
          })}
          {anyFilter ? (
            <button type="button" className="td-filter td-filter--clear" onClick={() => setFilters(DEFAULT_TODO_FILTERS)}>
              Clear filters
            </button>
          ) : null}
        </div>
        {empty ? (
          <div className="td-empty">
            <Icon name="list-todo" size={24} />
            <p>
              Nothing to do yet. Add one above, or use <strong>Add to-do</strong> on any message. Hand one to an agent and it reports back here.
            </p>
          </div>
        ) : null}
        {!store.ready ? (
          <div className="td-loading" role="status" aria-label="Loading to-dos">
            {[0.7, 0.5, 0.8].map((w, i) => (
              <div key={i} className="td-loading__row">
                <span className="td-loading__check" />
                <span className="td-loading__line" style={{ width: `${w * 100}%` }} />
              </div>
            ))}
          </div>
        ) : (
          sections
            .filter((s) => s.key !== "undated" || s.todos.length > 0)
            .map((section) => {
              const folded = section.collapsible && !doneOpen;
              return (
                <section key={section.key} className={section.tone ? `td-section td-section--${section.tone}` : "td-section"} aria-label={section.title}>
                  {section.collapsible ? (
                    <button type="button" className="td-section__head td-section__head--fold" aria-expanded={!folded} onClick={() => setDoneOpen(!doneOpen)}>
                      <Icon name={folded ? "chevron-right" : "chevron-down"} size={13} />
                      {section.title} <span className="td-section__count">{section.todos.length}</span>
                    </button>
                  ) : (
                    <h3 className="td-section__head">
                      {section.title} <span className="td-section__count">{section.todos.length}</span>
                    </h3>
                  )}
                  {folded
                    ? null
                    : section.todos.map((todo) => {
                        const movable = section.key === "undated" && todo.ownerId === store.me;
                        return (
                          <TodoRow
                            key={todo.id}
                            todo={todo}
                            active={todo.id === openId}
                            onOpen={onOpen}
                            draggable={movable}
                            onDropOn={movable ? dropOn(section.todos, todo.id) : undefined}
                          />
                        );
                      })}
                </section>
              );
            })
        )}
      </div>
    </section>
  );
}
