import { useCallback } from "react";
import { errorText } from "../api/errors";
import type { Message } from "../api/types";
import { markdownToPlainText } from "../markdown/text";
import { Icon, useToast } from "../ui";
import { formatDueWhen, titleFromText, todoAgentStatus, todoOverdue } from "./listRules";
import { projectVisibilityNote, useTodoPick, useTodos, useTodosNow } from "./store";
import { useOptionalWorkspace } from "../workspace/context";
import type { Todo } from "./types";
import "./work.css";

/** The title a message's to-do gets: its text on one line, cut to fit. */
function todoTitleFromMessage(message: Pick<Message, "body" | "attachments">): string {
  return titleFromText(markdownToPlainText(message.body ?? ""), message.attachments?.[0]?.name);
}

function firstOpen(list: readonly Todo[]): Todo | undefined {
  return list.find((t) => t.status === "open");
}

export interface MessageTodo {
  added: boolean;
  opens: boolean;
  toggle: () => void;
}

/** Adding a message to the viewer's to-dos, or opening or removing the one it has. */
export function useMessageTodo(message: Message): MessageTodo | undefined {
  // Every row's bar asks this: it picks the message's to-do and the viewer, so a change to other
  // to-dos draws no row again, and reads the rest of the store when pressed.
  const storeNow = useTodosNow();
  const toast = useToast();
  const own = useTodoPick((store) => firstOpen(store.forMessage(message.id)));
  const me = useTodoPick((store) => store.me);
  const opens = Boolean(
    own &&
      (own.assigneeId || (own.assigneeIds ?? []).length > 0 || own.agent || own.subtasks?.total || (own.notes ?? "").trim() || own.ownerId !== me),
  );
  const toggle = useCallback(() => {
    if (!storeNow) return;
    const store = storeNow();
    if (!own) {
      store.create({ title: todoTitleFromMessage(message), sourceMessageId: message.id }).then(
        (todo) => toast(`Added to your to-dos.${projectVisibilityNote(todo)}`, { action: "Open", onAction: () => store.open(todo.id) }),
        (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
      );
      return;
    }
    if (opens) {
      store.open(own.id);
      return;
    }
    const gone = own;
    store.remove(gone.id).then(
      () =>
        toast("Removed from your to-dos", {
          action: "Undo",
          onAction: () =>
            void store
              .create({
                title: gone.title,
                sourceMessageId: message.id,
                dueAt: gone.dueAt ?? null,
                allDay: Boolean(gone.allDay),
                priority: gone.priority,
                ...(gone.visibility === "private" ? { visibility: "private" as const } : {}),
              })
              .catch((failure: unknown) => toast(`Couldn't put the to-do back: ${errorText(failure)}`, { tone: "danger" })),
        }),
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  }, [storeNow, own, opens, message, toast]);
  if (!storeNow || message.kind !== "message") return undefined;
  return { added: Boolean(own), opens, toggle };
}

/** The hover bar's to-do button. */
export function MessageTodoToggle({ message }: { message: Message }) {
  const todo = useMessageTodo(message);
  if (!todo) return null;
  const label = todo.added ? "In your to-dos" : "Add to-do";
  return (
    <button
      type="button"
      className={todo.added ? "qv-iconbtn qv-iconbtn--sm td-toggle td-toggle--on" : "qv-iconbtn qv-iconbtn--sm td-toggle"}
      title={label}
      aria-label={label}
      aria-pressed={todo.added}
      onClick={todo.toggle}
    >
      <Icon name={todo.added ? "circle-check" : "list-todo"} size={14} />
    </button>
  );
}

/** Under a message that has an open to-do: whose it is and when it's due. */
export function MessageTodoMarker({ message }: { message: Message }) {
  // Every row draws this; only a row with a to-do reads the whole store and the workspace, so a
  // change to either does not draw every row of a long list again.
  const todo = useTodoPick((store) => firstOpen(store.forMessage(message.id)));
  return todo ? <TodoMarker todo={todo} /> : null;
}

function TodoMarker({ todo }: { todo: Todo }) {
  const store = useTodos();
  const ws = useOptionalWorkspace();
  const now = Date.now();
  const overdue = todoOverdue(todo, now);
  const status = ws ? todoAgentStatus(todo, (id) => ws.member(id)) : undefined;
  let detail = status?.label;
  if (!detail && todo.dueAt) detail = `${overdue ? "Overdue · " : "Due "}${formatDueWhen(todo.dueAt, todo.allDay, now)}`;
  return (
    <button type="button" className={overdue ? "td-marker td-marker--overdue" : "td-marker"} onClick={() => store.open(todo.id)}>
      <Icon name="circle-check" size={13} />
      <span>{todo.ownerId === store.me ? "In your to-dos" : "Assigned to you"}</span>
      {detail ? <span className="td-marker__detail">· {detail}</span> : null}
    </button>
  );
}
