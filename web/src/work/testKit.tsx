import { render } from "@testing-library/react";
import type { ReactNode } from "react";
import { vi } from "vitest";
import type { ConnectionStatus } from "../api/events";
import type { Member, ServerEvent, Todo } from "../api/types";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import type { TodosApi } from "./api";
import type { TodoDetail } from "./types";
import { TodosProvider, useTodos, type TodosValue } from "./store";
import { PersistentMap } from "../lib/persistentMap";

/* A to-dos store over a fake client and a hand-fed event route, for the area's tests. */

export const MAYA: Member = { id: "maya", kind: "human", handle: "maya", displayName: "Maya Chen" };
export const THEO: Member = { id: "theo", kind: "human", handle: "theo", displayName: "Theo Park" };
export const SCOUT: Member = { id: "scout", kind: "agent", handle: "scout", displayName: "Scout", agent: { ownerMemberId: "maya" } } as Member;

export const todo = (id: string, fields: Partial<Todo> = {}): Todo => ({
  id,
  title: id,
  status: "open",
  ownerId: MAYA.id,
  createdAt: "2026-03-01T10:00:00.000Z",
  ...fields,
});

export function fakeTodosApi(list: Todo[] = []) {
  const ok = <T,>(value: T) => vi.fn((..._args: unknown[]) => Promise.resolve(value));
  return {
    list: vi.fn(() => Promise.resolve(list)),
    create: vi.fn((body: { title: string }) => Promise.resolve(todo(`new-${body.title}`, { title: body.title }))),
    update: vi.fn((id: string, patch: Partial<Todo>) => Promise.resolve(todo(id, patch))),
    remove: ok({}),
    reorder: ok({}),
    seen: ok({}),
    detail: vi.fn((id: string): Promise<TodoDetail> => Promise.resolve({ todo: todo(id), subtasks: [], events: [], runs: [], evidence: [], attempts: [] })),
    decideSuggestion: ok({}),
    removeWorktree: ok({}),
    addDependency: vi.fn((id: string, dependsOnId: string) => Promise.resolve(todo(id, { dependsOn: [{ id: dependsOnId, title: dependsOnId, status: "open", doerId: MAYA.id, visible: true }] }))),
    removeDependency: vi.fn((id: string) => Promise.resolve(todo(id, { dependsOn: [] }))),
    handOff: vi.fn(),
    approvePlan: vi.fn(),
    discardPlan: vi.fn(),
  };
}

export type FakeTodosApi = ReturnType<typeof fakeTodosApi>;

export function fakeWorkspace(options: { connection?: ConnectionStatus; members?: Member[]; conversations?: Record<string, unknown>; features?: string[] } = {}): WorkspaceValue {
  const members = options.members ?? [MAYA, THEO, SCOUT];
  const member = (id: string | null | undefined) => members.find((m) => m.id === id);
  return {
    me: MAYA,
    account: { server: "https://x", token: "t" },
    api: { workspaceId: "w" },
    connection: options.connection ?? "online",
    state: { workspace: { id: "w", name: "W", capabilities: { features: options.features ?? [] } }, conversations: PersistentMap.from(options.conversations ?? {}), archived: {} },
    member,
    displayName: (id: string | null | undefined) => member(id)?.displayName ?? "someone",
    conversationTitle: (c: { name?: string }) => c.name ?? "",
    agents: members.filter((m) => m.kind === "agent"),
    people: members.filter((m) => m.kind === "human"),
    canUseAgent: () => true,
    agentOnline: () => true,
  } as unknown as WorkspaceValue;
}

export interface Mounted {
  store: () => TodosValue;
  api: FakeTodosApi;
  send: (event: ServerEvent) => void;
  notify: ReturnType<typeof vi.fn>;
  rerenderWith: (ws: WorkspaceValue) => void;
}

export function mountTodos(options: { list?: Todo[]; api?: FakeTodosApi; ws?: WorkspaceValue; children?: ReactNode } = {}): Mounted & ReturnType<typeof render> {
  const api = options.api ?? fakeTodosApi(options.list);
  let listener: ((event: ServerEvent) => void) | null = null;
  const environment = {
    api: api as unknown as TodosApi,
    listen: (fn: (event: ServerEvent) => void) => {
      listener = fn;
      return () => {
        listener = null;
      };
    },
    notify: vi.fn(() => Promise.resolve()),
  };
  let seen: TodosValue | null = null;
  function Peek() {
    seen = useTodos();
    return null;
  }
  const tree = (ws: WorkspaceValue) => (
    <ToastProvider>
      <WorkspaceContext.Provider value={ws}>
        <TodosProvider environment={environment}>
          <Peek />
          {options.children}
        </TodosProvider>
      </WorkspaceContext.Provider>
    </ToastProvider>
  );
  const view = render(tree(options.ws ?? fakeWorkspace()));
  return {
    ...view,
    store: () => seen!,
    api,
    send: (event) => listener?.(event),
    notify: environment.notify,
    rerenderWith: (ws) => view.rerender(tree(ws)),
  };
}
