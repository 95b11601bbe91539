import { enc } from "../api/client";
import { apiRequest } from "../api/request";
import { isRecord } from "../lib/outside";
import { readTodo, readTodos } from "../api/readTodos";
import type { Todo } from "../api/types";
import { readTaskItems, todoAnswer, todoDetailAnswer } from "./readWork";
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
  // Every to-do, task list and detail is read where it enters: views never meet a field of another type.
  const todo = async (method: "POST" | "PATCH" | "DELETE", path: string, body?: unknown): Promise<Todo> => todoAnswer(await req<unknown>(method, path, body));
  const detail = async (method: "GET" | "POST" | "DELETE", path: string, body?: unknown): Promise<TodoDetail> => todoDetailAnswer(await req<unknown>(method, path, body));
  const tasksOf = (answer: unknown): TaskItem[] => (isRecord(answer) ? readTaskItems(answer.tasks) : []);
  return {
    list: async (): Promise<Todo[]> => {
      const answer = await req<unknown>("GET", "/api/todos");
      return isRecord(answer) ? readTodos(answer.todos) : [];
    },
    projectTasks: async (projectId: string): Promise<TaskItem[]> => tasksOf(await req<unknown>("GET", `/api/projects/${enc(projectId)}/tasks`)),
    tasks: async (scope: string, query: TaskQuery = {}): Promise<TaskItem[]> => {
      const params = new URLSearchParams({ scope });
      const q = query.q?.trim();
      if (q) params.set("q", q);
      if (query.agentId) params.set("agentId", query.agentId);
      if (query.personId) params.set("personId", query.personId);
      if (query.attention) params.set("attention", "1");
      return tasksOf(await req<unknown>("GET", `/api/todos?${params.toString()}`));
    },
    create: (body: CreateTodoBody) => todo("POST", "/api/todos", body),
    move: (id: string, target: MoveTarget) => todo("POST", at(id, "/move"), target),
    // The task, or null when the answer leaves it out of sight.
    unblock: async (id: string, answer = ""): Promise<Todo | null> => readTodo(await req<unknown>("POST", at(id, "/unblock"), { answer })),
    startPlanning: (id: string, body: { agentIds: string[]; brief: string; context: Record<string, boolean>; rounds: number; minutes: number }) =>
      detail("POST", at(id, "/planning"), body),
    approvePlanning: (id: string, agentId: string, keep?: number[]) =>
      detail("POST", at(id, "/planning/approve"), keep === undefined ? { agentId } : { agentId, keep }),
    sendBackPlanning: (id: string, feedback: string) => detail("POST", at(id, "/planning/send-back"), { feedback }),
    extendPlanning: (id: string, answer = "") => detail("POST", at(id, "/planning/extend"), { answer }),
    choosePlanOption: (id: string, option: number) => detail("POST", at(id, "/planning/choose"), { option }),
    stopPlanning: (id: string) => detail("POST", at(id, "/planning/stop"), {}),
    discardPlanning: (id: string) => detail("DELETE", at(id, "/planning")),
    addRelation: (id: string, otherId: string) => todo("POST", at(id, "/relations"), { otherId }),
    removeRelation: (id: string, otherId: string) => todo("DELETE", at(id, `/relations/${enc(otherId)}`)),
    detail: (id: string) => detail("GET", at(id)),
    removeWorktree: (id: string, worktreeId: string) => req<unknown>("DELETE", at(id, `/worktrees/${enc(worktreeId)}`)),
    update: (id: string, patch: TodoPatch) => todo("PATCH", at(id), patch),
    remove: (id: string) => req<unknown>("DELETE", at(id)),
    reorder: (ids: string[]) => req<unknown>("POST", "/api/todos/reorder", { ids }),
    seen: (id: string) => req<unknown>("POST", at(id, "/seen"), {}),
    snooze: (id: string, preset: "20m" | "1h" | "tomorrow", tomorrowAt?: string) =>
      todo("POST", at(id, "/snooze"), preset === "tomorrow" ? { preset, tomorrowAt } : { preset }),
    comment: (id: string, body: string) => detail("POST", at(id, "/comments"), { body }),
    addDependency: (id: string, dependsOnId: string) => todo("POST", at(id, "/dependencies"), { dependsOnId }),
    removeDependency: (id: string, dependsOnId: string) => todo("DELETE", at(id, `/dependencies/${enc(dependsOnId)}`)),
    handOff: (id: string, body: HandOffBody) => detail("POST", at(id, "/handoff"), body),
    sendBack: (id: string, feedback: string) => detail("POST", at(id, "/send-back"), { feedback }),
    takeBack: (id: string) => detail("POST", at(id, "/take-back"), {}),
    pause: (id: string, paused: boolean) => req<unknown>("POST", at(id, "/pause"), { paused }),
    savePlan: (id: string, items: SplitItems) => req<unknown>("PUT", at(id, "/plan"), { items }),
    approvePlan: (id: string, items: SplitItems) => detail("POST", at(id, "/plan/approve"), { items }),
    discardPlan: (id: string) => detail("DELETE", at(id, "/plan")),
    decideSuggestion: (id: string, keep: boolean) => req<unknown>("POST", at(id, "/suggestion"), { keep }),
  };
}

export type TodosApi = ReturnType<typeof createTodosApi>;
