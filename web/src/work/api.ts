import { enc } from "../api/client";
import { apiRequest } from "../api/request";
import type { Todo } from "../api/types";
import type { TaskItem } from "./taskModel";
import type { CreateTodoBody, HandOffBody, SplitItems, TodoDetail, TodoPatch } from "./types";

export interface TaskQuery {
  q?: string;
  agentId?: string;
  personId?: string;
  attention?: boolean;
}

export type MoveTarget = ({ stage: string } | { statusId: string }) & { blocked?: { needs: string; onMemberId: string | null } };

/** The to-do and task calls of one account and workspace. */
export function createTodosApi(server: string, token: string | null, workspaceId: string | null) {
  const req = <T>(method: "GET" | "POST" | "PUT" | "PATCH" | "DELETE", path: string, body?: unknown) =>
    apiRequest<T>(server, token, workspaceId, method, path, body);
  const at = (id: string, rest = "") => `/api/todos/${enc(id)}${rest}`;
  return {
    list: async (): Promise<Todo[]> => {
      const answer = await req<{ todos?: Todo[] }>("GET", "/api/todos");
      return Array.isArray(answer?.todos) ? answer.todos : [];
    },
    projectTasks: (projectId: string) => req<unknown>("GET", `/api/projects/${enc(projectId)}/tasks`),
    tasks: async (scope: string, query: TaskQuery = {}): Promise<TaskItem[]> => {
      const params = new URLSearchParams({ scope });
      const q = query.q?.trim();
      if (q) params.set("q", q);
      if (query.agentId) params.set("agentId", query.agentId);
      if (query.personId) params.set("personId", query.personId);
      if (query.attention) params.set("attention", "1");
      const answer = await req<{ tasks?: TaskItem[] }>("GET", `/api/todos?${params.toString()}`);
      return Array.isArray(answer?.tasks) ? answer.tasks : [];
    },
    create: (body: CreateTodoBody) => req<Todo>("POST", "/api/todos", body),
    move: (id: string, target: MoveTarget) => req<Todo>("POST", at(id, "/move"), target),
    unblock: (id: string, answer = "") => req<Todo | Record<string, unknown>>("POST", at(id, "/unblock"), { answer }),
    startPlanning: (id: string, body: { agentIds: string[]; brief: string; context: Record<string, boolean>; rounds: number; minutes: number }) =>
      req<TodoDetail>("POST", at(id, "/planning"), body),
    approvePlanning: (id: string, agentId: string, keep?: number[]) =>
      req<TodoDetail>("POST", at(id, "/planning/approve"), keep === undefined ? { agentId } : { agentId, keep }),
    sendBackPlanning: (id: string, feedback: string) => req<TodoDetail>("POST", at(id, "/planning/send-back"), { feedback }),
    extendPlanning: (id: string, answer = "") => req<TodoDetail>("POST", at(id, "/planning/extend"), { answer }),
    choosePlanOption: (id: string, option: number) => req<TodoDetail>("POST", at(id, "/planning/choose"), { option }),
    stopPlanning: (id: string) => req<TodoDetail>("POST", at(id, "/planning/stop"), {}),
    discardPlanning: (id: string) => req<TodoDetail>("DELETE", at(id, "/planning")),
    addRelation: (id: string, otherId: string) => req<Todo>("POST", at(id, "/relations"), { otherId }),
    removeRelation: (id: string, otherId: string) => req<Todo>("DELETE", at(id, `/relations/${enc(otherId)}`)),
    detail: (id: string) => req<TodoDetail>("GET", at(id)),
    removeWorktree: (id: string, worktreeId: string) => req<unknown>("DELETE", at(id, `/worktrees/${enc(worktreeId)}`)),
    update: (id: string, patch: TodoPatch) => req<Todo>("PATCH", at(id), patch),
    remove: (id: string) => req<unknown>("DELETE", at(id)),
    reorder: (ids: string[]) => req<unknown>("POST", "/api/todos/reorder", { ids }),
    seen: (id: string) => req<unknown>("POST", at(id, "/seen"), {}),
    snooze: (id: string, preset: "20m" | "1h" | "tomorrow", tomorrowAt?: string) =>
      req<Todo>("POST", at(id, "/snooze"), preset === "tomorrow" ? { preset, tomorrowAt } : { preset }),
    comment: (id: string, body: string) => req<TodoDetail>("POST", at(id, "/comments"), { body }),
    addDependency: (id: string, dependsOnId: string) => req<Todo>("POST", at(id, "/dependencies"), { dependsOnId }),
    removeDependency: (id: string, dependsOnId: string) => req<Todo>("DELETE", at(id, `/dependencies/${enc(dependsOnId)}`)),
    handOff: (id: string, body: HandOffBody) => req<TodoDetail>("POST", at(id, "/handoff"), body),
    sendBack: (id: string, feedback: string) => req<TodoDetail>("POST", at(id, "/send-back"), { feedback }),
    takeBack: (id: string) => req<TodoDetail>("POST", at(id, "/take-back"), {}),
    pause: (id: string, paused: boolean) => req<unknown>("POST", at(id, "/pause"), { paused }),
    savePlan: (id: string, items: SplitItems) => req<unknown>("PUT", at(id, "/plan"), { items }),
    approvePlan: (id: string, items: SplitItems) => req<TodoDetail>("POST", at(id, "/plan/approve"), { items }),
    discardPlan: (id: string) => req<TodoDetail>("DELETE", at(id, "/plan")),
    decideSuggestion: (id: string, keep: boolean) => req<unknown>("POST", at(id, "/suggestion"), { keep }),
  };
}

export type TodosApi = ReturnType<typeof createTodosApi>;
