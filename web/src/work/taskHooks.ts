import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../api/errors";
import { onSideEvent, onWorkspaceEvent } from "../api/events";
import { hasFeature } from "../api/features";
import type { Todo } from "../api/types";
import { useWorkspace } from "../workspace/context";
import { projectsOf, type Project, type ProjectStatus } from "./project";
import { todoOfEvent } from "./readWork";
import { useTodos } from "./store";
import type { TaskItem } from "./taskModel";

/*
 * Task lists and the projects around them, kept current: a search waits for
 * typing to pause, and any burst of events, store changes or approval changes
 * costs one reload; between reloads the list follows the events and the store.
 */

const SEARCH_DELAY_MS = 180;
const EVENT_RELOAD_MS = 250;

export interface TaskQuery {
  agentId?: string;
  personId?: string;
  attention?: boolean;
}

export interface TaskList {
  items: TaskItem[] | null;
  error: string | null;
  reload: () => Promise<void>;
  patch: (todo: Todo) => void;
  drop: (id: string) => void;
}

const instant = (iso: string | undefined): number => (iso ? Date.parse(iso) : NaN);

/** Whether the store's record should replace the listed one: a later change, or the same time with other content. */
export function storeIsNewer(listed: Todo, stored: Todo): boolean {
  if (listed === stored) return false;
  const a = instant(listed.updatedAt);
  const b = instant(stored.updatedAt);
  if (!Number.isNaN(a) && !Number.isNaN(b) && b !== a) return b > a;
  if (Number.isNaN(a) !== Number.isNaN(b)) return !Number.isNaN(b);
  return JSON.stringify(listed) !== JSON.stringify(stored);
}

export function useTaskList(scope: string, search: string, query: TaskQuery = {}, paused = false): TaskList {
  const store = useTodos();
  const ws = useWorkspace();
  const [items, setItems] = useState<TaskItem[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [shownScope, setShownScope] = useState(scope);
  if (shownScope !== scope) {
    // A new scope shows its loading state at once.
    setShownScope(scope);
    setItems(null);
    setError(null);
  }
  const counter = useRef(0);
  const live = useRef({ scope, search, query, paused, api: store.api });
  live.current = { scope, search, query, paused, api: store.api };

  const reload = useCallback(async () => {
    const now = live.current;
    if (now.paused) return;
    const ticket = ++counter.current;
    try {
      const list = await now.api.tasks(now.scope, { q: now.search, ...now.query });
      if (ticket !== counter.current) return;
      setItems(list);
      setError(null);
    } catch (failure) {
      if (ticket !== counter.current) return;
      setError(errorText(failure));
    }
  }, []);

  const key = [scope, search, query.agentId ?? "", query.personId ?? "", query.attention ? "1" : "", paused ? "p" : "", store.api === live.current.api ? "" : "x"].join("|");
  useEffect(() => {
    // An answer to the old question must not land on the new one.
    counter.current++;
    if (paused) return;
    const timer = setTimeout(() => void reload(), search.trim() ? SEARCH_DELAY_MS : 0);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `key` names all the question is made of
  }, [key, store.api, reload]);

  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const askReload = useCallback(() => {
    if (pending.current) clearTimeout(pending.current);
    pending.current = setTimeout(() => {
      pending.current = null;
      void reload();
    }, EVENT_RELOAD_MS);
  }, [reload]);
  useEffect(
    () => () => {
      if (pending.current) clearTimeout(pending.current);
    },
    [],
  );

  useEffect(
    () =>
      onWorkspaceEvent((event) => {
        if (event.type === "todo.removed") {
          const id = (event as { todoId?: unknown }).todoId;
          if (typeof id === "string") setItems((now) => (now && now.some((i) => i.task.id === id) ? now.filter((i) => i.task.id !== id) : now));
          askReload();
        } else if (event.type === "todo.updated") {
          const todo = todoOfEvent(event)?.todo;
          if (todo) {
            setItems((now) => (now && now.some((i) => i.task.id === todo.id) ? now.map((i) => (i.task.id === todo.id ? { ...i, task: todo } : i)) : now));
          }
          askReload();
        }
      }),
    [askReload],
  );
  useEffect(
    () =>
      onSideEvent((event) => {
        if (event.type === "project.changed") askReload();
      }),
    [askReload],
  );

  const approvals = ws.state.approvals?.length ?? 0;
  const lastApprovals = useRef(approvals);
  useEffect(() => {
    if (lastApprovals.current === approvals) return;
    lastApprovals.current = approvals;
    askReload();
  }, [approvals, askReload]);

  // Changes made anywhere show at once: the store's newer record wins.
  useEffect(() => {
    setItems((now) => {
      if (!now) return now;
      let changed = false;
      const next = now.map((item) => {
        const stored = store.todos.get(item.task.id);
        if (!stored || !storeIsNewer(item.task, stored)) return item;
        changed = true;
        return { ...item, task: stored };
      });
      if (!changed) return now;
      askReload();
      return next;
    });
  }, [store.todos, askReload]);

  const lastConnection = useRef(ws.connection);
  useEffect(() => {
    const before = lastConnection.current;
    lastConnection.current = ws.connection;
    if (ws.connection === "online" && before !== "online") void reload();
  }, [ws.connection, reload]);

  const patch = useCallback((todo: Todo) => {
    setItems((now) => (now ? now.map((i) => (i.task.id === todo.id ? { ...i, task: todo } : i)) : now));
  }, []);
  const drop = useCallback((id: string) => {
    setItems((now) => (now ? now.filter((i) => i.task.id !== id) : now));
  }, []);

  return { items, error, reload, patch, drop };
}

export interface ProjectsState {
  /** Every project the viewer sees, theirs and the listed ones; null until the first answer. */
  all: Project[] | null;
  mine: Project[];
  listed: Project[];
  reload: () => Promise<void>;
}

/** The workspace's projects, reloaded on every "project.changed"; a failure keeps the last list. */
export function useProjects(): ProjectsState {
  const ws = useWorkspace();
  const api = ws.api;
  const [all, setAll] = useState<Project[] | null>(null);
  const reload = useCallback(async () => {
    try {
      setAll(projectsOf(await api.projects()));
    } catch {
      setAll((now) => now ?? []);
    }
  }, [api]);
  useEffect(() => {
    void reload();
    return onSideEvent((event) => {
      if (event.type === "project.changed") void reload();
    });
  }, [reload]);
  const list = all ?? [];
  return { all, mine: list.filter((p) => p.myRole), listed: list.filter((p) => !p.myRole), reload };
}

export function useMyProjects(): Project[] {
  return useProjects().mine;
}

function statusesOf(answer: unknown): ProjectStatus[] | null {
  const list = Array.isArray(answer) ? answer : (answer as { statuses?: unknown } | null)?.statuses;
  return Array.isArray(list) ? (list as ProjectStatus[]) : null;
}

export function useProjectStatuses(projectId: string | null | undefined): ProjectStatus[] | null {
  const ws = useWorkspace();
  const api = ws.api;
  const [statuses, setStatuses] = useState<{ id: string; list: ProjectStatus[] | null } | null>(null);
  useEffect(() => {
    if (!projectId) return;
    let alive = true;
    setStatuses(null);
    const load = () =>
      api.projectStatuses(projectId).then(
        (answer) => alive && setStatuses({ id: projectId, list: statusesOf(answer) }),
        () => alive && setStatuses({ id: projectId, list: null }),
      );
    void load();
    const stop = onSideEvent((event) => {
      if (event.type === "project.changed" && (event as { projectId?: unknown }).projectId === projectId) void load();
    });
    return () => {
      alive = false;
      stop();
    };
  }, [api, projectId]);
  return projectId && statuses?.id === projectId ? statuses.list : null;
}

/** The project a room belongs to, with the server's task cards and project work; else null. */
export function useRoomProject(roomId: string | null | undefined, enabled: boolean): Project | null {
  const ws = useWorkspace();
  const api = ws.api;
  const on = Boolean(enabled && roomId && hasFeature(ws.state.workspace, "task-cards") && hasFeature(ws.state.workspace, "work-one"));
  const [found, setFound] = useState<{ roomId: string; project: Project | null } | null>(null);
  useEffect(() => {
    if (!on || !roomId) return;
    let alive = true;
    const load = () =>
      api.roomProject(roomId).then(
        (answer) => {
          const project = (answer as { project?: Project | null } | null)?.project ?? null;
          if (alive) setFound({ roomId, project });
        },
        () => alive && setFound({ roomId, project: null }),
      );
    void load();
    const stop = onSideEvent((event) => {
      if (event.type === "project.changed") void load();
    });
    return () => {
      alive = false;
      stop();
    };
  }, [api, roomId, on]);
  return on && found && found.roomId === roomId ? found.project : null;
}
