import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { onWorkspaceEvent } from "../api/events";
import type { ServerEvent } from "../api/types";
import { useLatestSource, useSourcePick, useSourceValue, type LatestSource } from "../lib/latestSource";
import { readPref, writePref } from "../lib/preferences";
import { notify } from "../workspace/notify";
import { useWorkspace } from "../workspace/context";
import { createTodosApi, type TodosApi } from "./api";
import { todoOfEvent } from "./readWork";
import { applyPatch, NOTICE_RULES, NOTIFY_PREFS_KEY, todoDueByToday, todoInvolves, todoNeedsYou } from "./todoModel";
import type { CreateTodoBody, Todo, TodoNotifyPrefs, TodoPatch } from "./types";

export * from "./todoModel";

const DEFAULT_NOTIFY_PREFS: TodoNotifyPrefs = { reminders: true, agents: true, assignments: true, comments: true };
const TICK_MS = 60_000;

function readNotifyPrefs(): TodoNotifyPrefs {
  try {
    const stored = JSON.parse(readPref(NOTIFY_PREFS_KEY) ?? "null") as unknown;
    if (!stored || typeof stored !== "object" || Array.isArray(stored)) return { ...DEFAULT_NOTIFY_PREFS };
    const out = { ...DEFAULT_NOTIFY_PREFS };
    for (const key of Object.keys(out) as (keyof TodoNotifyPrefs)[]) {
      const value = (stored as Record<string, unknown>)[key];
      if (typeof value === "boolean") out[key] = value;
    }
    return out;
  } catch {
    return { ...DEFAULT_NOTIFY_PREFS };
  }
}

export interface TodosValue {
  api: TodosApi;
  me: string;
  ready: boolean;
  todos: ReadonlyMap<string, Todo>;
  list: Todo[];
  dueCount: number;
  needsYouCount: number;
  forMessage(messageId: string): Todo[];
  upsert(todo: Todo): void;
  drop(id: string): void;
  /** To-dos deleted while the store is open (by this person or, through events, anyone): nothing more is asked of the server about them. */
  removed: ReadonlySet<string>;
  create(body: CreateTodoBody): Promise<Todo>;
  update(id: string, patch: TodoPatch): Promise<Todo>;
  remove(id: string): Promise<void>;
  reload(): Promise<void>;
  prefs: TodoNotifyPrefs;
  setPrefs(prefs: TodoNotifyPrefs): void;
  highlighted: ReadonlySet<string>;
  clearHighlight(id: string): void;
  open(id?: string): void;
  setOpener(fn: ((id?: string) => void) | null): void;
  /** Moves on every minute, so views of due times keep up without events. */
  minute: number;
}

/*
 * The store reaches views through a lasting source, not a context whose value changes: the value
 * changes with every to-do and every minute, and a changed context above a long message list makes
 * React search every row of it for readers. Every row reads whether its message has a to-do, so
 * rows pick that one thing (`useTodoPick`) and draw again only when it changes.
 */
const TodosSourceContext = createContext<LatestSource<TodosValue> | null>(null);

export function useTodos(): TodosValue {
  const value = useOptionalTodos();
  if (!value) throw new Error("useTodos needs a TodosProvider.");
  return value;
}

export function useOptionalTodos(): TodosValue | null {
  return useSourceValue(useContext(TodosSourceContext));
}

/** The store as it is now, read when acting rather than while drawing; null outside a TodosProvider. */
export function useTodosNow(): (() => TodosValue) | null {
  return useContext(TodosSourceContext)?.get ?? null;
}

/** What `pick` reads of the store (see `useSourcePick`), or undefined outside a TodosProvider. */
export function useTodoPick<T>(pick: (store: TodosValue) => T): T | undefined {
  return useSourcePick(useContext(TodosSourceContext), pick);
}

/** The store's wiring to the world, replaceable in tests. */
export interface TodosEnvironment {
  api?: TodosApi;
  listen?: (listener: (event: ServerEvent) => void) => () => void;
  notify?: typeof notify;
}

/** The viewer's to-dos and the tasks they see, kept current from the event stream. */
export function TodosProvider({ children, environment }: { children: ReactNode; environment?: TodosEnvironment }) {
  const ws = useWorkspace();
  const { server, token } = ws.account;
  const workspaceId = ws.state.workspace.id;
  const me = ws.me.id;
  const api = useMemo(() => environment?.api ?? createTodosApi(server, token, workspaceId), [environment?.api, server, token, workspaceId]);
  const [todos, setTodos] = useState<Map<string, Todo>>(() => new Map());
  const [ready, setReady] = useState(false);
  const [prefs, setPrefsState] = useState(readNotifyPrefs);
  const [highlighted, setHighlighted] = useState<ReadonlySet<string>>(() => new Set());
  const [removed, setRemoved] = useState<ReadonlySet<string>>(() => new Set());
  const [minute, setMinute] = useState(0);
  const opener = useRef<((id?: string) => void) | null>(null);
  const live = useRef({ me, prefs, todos });
  live.current = { me, prefs, todos };

  const load = useCallback(
    async (first: boolean) => {
      try {
        const list = await api.list();
        setTodos(new Map(list.map((t) => [t.id, t])));
      } catch {
        // A failed load keeps what is shown; the first one leaves the list empty.
      } finally {
        if (first) setReady(true);
      }
    },
    [api],
  );

  useEffect(() => {
    setReady(false);
    setTodos(new Map());
    void load(true);
  }, [load]);

  // Coming back online may have missed events: load again.
  const lastConnection = useRef(ws.connection);
  useEffect(() => {
    const before = lastConnection.current;
    lastConnection.current = ws.connection;
    if (ws.connection === "online" && before !== "online") void load(false);
  }, [ws.connection, load]);

  useEffect(() => {
    const timer = setInterval(() => setMinute((n) => n + 1), TICK_MS);
    return () => clearInterval(timer);
  }, []);

  const upsert = useCallback((todo: Todo) => {
    setTodos((now) => new Map(now).set(todo.id, todo));
    setRemoved((now) => (now.has(todo.id) ? new Set([...now].filter((id) => id !== todo.id)) : now));
  }, []);
  const drop = useCallback((id: string) => {
    setTodos((now) => {
      if (!now.has(id)) return now;
      const next = new Map(now);
      next.delete(id);
      return next;
    });
    setRemoved((now) => (now.has(id) ? now : new Set(now).add(id)));
  }, []);

  const tell = environment?.notify ?? notify;
  const listen = environment?.listen ?? onWorkspaceEvent;
  useEffect(
    () =>
      listen((event) => {
        if (event.type === "todo.removed") {
          const id = (event as { todoId?: unknown }).todoId;
          if (typeof id === "string") drop(id);
          return;
        }
        if (event.type !== "todo.updated") return;
        const read = todoOfEvent(event);
        if (!read) return;
        const { todo, notice } = read;
        upsert(todo);
        if (!notice || notice.actorId === live.current.me) return;
        if (notice.kind === "reminder" || notice.kind === "due") setHighlighted((now) => new Set(now).add(todo.id));
        const rule = NOTICE_RULES[notice.kind];
        if (!rule || !live.current.prefs[rule.pref]) return;
        void tell({ kind: rule.kind, title: rule.title, body: notice.text ?? "", target: { kind: "todos" } });
      }),
    [listen, tell, upsert, drop],
  );

  const create = useCallback(
    async (body: CreateTodoBody) => {
      const todo = await api.create(body);
      upsert(todo);
      return todo;
    },
    [api, upsert],
  );

  const update = useCallback(
    async (id: string, patch: TodoPatch) => {
      const before = live.current.todos.get(id);
      if (before) upsert(applyPatch(before, patch, Date.now()));
      try {
        const answer = await api.update(id, patch);
        upsert(answer);
        return answer;
      } catch (failure) {
        if (before) upsert(before);
        throw failure;
      }
    },
    [api, upsert],
  );

  const remove = useCallback(
    async (id: string) => {
      await api.remove(id);
      drop(id);
    },
    [api, drop],
  );

  const setPrefs = useCallback((next: TodoNotifyPrefs) => {
    setPrefsState(next);
    try {
      writePref(NOTIFY_PREFS_KEY, JSON.stringify(next));
    } catch {
      // The choice still holds for this session.
    }
  }, []);

  const clearHighlight = useCallback((id: string) => {
    setHighlighted((now) => {
      if (!now.has(id)) return now;
      const next = new Set(now);
      next.delete(id);
      return next;
    });
  }, []);

  const open = useCallback((id?: string) => opener.current?.(id), []);
  const setOpener = useCallback((fn: ((id?: string) => void) | null) => {
    opener.current = fn;
  }, []);

  const list = useMemo(() => [...todos.values()].filter((t) => !t.parentId && todoInvolves(t, me)), [todos, me]);
  const dueCount = useMemo(() => {
    const now = Date.now();
    return list.filter((t) => todoDueByToday(t, now)).length;
    // The minute tick moves "today" past midnight.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [list, minute]);
  const needsYouCount = useMemo(() => [...todos.values()].filter((t) => todoNeedsYou(t, me)).length, [todos, me]);
  const bySource = useMemo(() => {
    const index = new Map<string, Todo[]>();
    for (const todo of todos.values()) {
      const id = todo.source?.messageId;
      if (!id) continue;
      const entry = index.get(id);
      if (entry) entry.push(todo);
      else index.set(id, [todo]);
    }
    return index;
  }, [todos]);

  const value = useMemo<TodosValue>(
    () => ({
      api,
      me,
      ready,
      todos,
      list,
      dueCount,
      needsYouCount,
      forMessage: (messageId) => bySource.get(messageId) ?? [],
      upsert,
      drop,
      removed,
      create,
      update,
      remove,
      reload: () => load(false),
      prefs,
      setPrefs,
      highlighted,
      clearHighlight,
      open,
      setOpener,
      minute,
    }),
    [api, me, ready, todos, list, dueCount, needsYouCount, bySource, upsert, drop, removed, create, update, remove, load, prefs, setPrefs, highlighted, clearHighlight, open, setOpener, minute],
  );
  const source = useLatestSource(value);
  return <TodosSourceContext.Provider value={source}>{children}</TodosSourceContext.Provider>;
}

/** Makes `onOpen` the store's way to open the to-dos, and answers "quorvane:open-todos". */
export function TodosOpener({ onOpen }: { onOpen: (id?: string) => void }) {
  const store = useOptionalTodos();
  const setOpener = store?.setOpener;
  const latest = useRef(onOpen);
  latest.current = onOpen;
  useEffect(() => {
    const open = (id?: string) => latest.current(id);
    setOpener?.(open);
    const onEvent = () => latest.current();
    window.addEventListener("quorvane:open-todos", onEvent);
    return () => {
      setOpener?.(null);
      window.removeEventListener("quorvane:open-todos", onEvent);
    };
  }, [setOpener]);
  return null;
}
