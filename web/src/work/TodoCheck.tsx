import { errorText } from "../api/errors";
import { useToast } from "../ui";
import { useTodos } from "./store";
import type { Todo } from "./types";

/** The round check box every to-do list uses. */
export function TodoCheck({ todo, size = 18 }: { todo: Todo; size?: number }) {
  const store = useTodos();
  const toast = useToast();
  const done = todo.status === "done";
  const mark = Math.round(size * 0.65);
  const flip = () => {
    const next = done ? "open" : "done";
    store.update(todo.id, { status: next }).then(
      () => {
        if (next !== "done") return;
        const text = todo.recurrence ? `Done for now: “${todo.title}” comes round again` : `Done: ${todo.title}`;
        // A repeating one stays open and moves on: undoing it puts its times back.
        const back = todo.recurrence ? { status: "open" as const, dueAt: todo.dueAt ?? null, remindAt: todo.remindAt ?? null } : { status: "open" as const };
        toast(text, {
          action: "Undo",
          onAction: () =>
            void store.update(todo.id, back).catch((failure: unknown) => toast(`Couldn't undo it: ${errorText(failure)}`, { tone: "danger" })),
        });
      },
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  };
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={done}
      aria-label={done ? `Mark “${todo.title}” not done` : `Mark “${todo.title}” done`}
      className={done ? "td-check td-check--done" : "td-check"}
      style={{ width: size, height: size }}
      onClick={(event) => {
        event.stopPropagation();
        flip();
      }}
      onKeyDown={(event) => event.stopPropagation()}
    >
      {done ? (
        <svg width={mark} height={mark} viewBox="0 0 24 24" aria-hidden="true">
          <path d="M5 12.5l4.5 4.5L19 7.5" fill="none" stroke="currentColor" strokeWidth={3} strokeLinecap="round" strokeLinejoin="round" />
        </svg>
      ) : null}
    </button>
  );
}
