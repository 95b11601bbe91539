import "../commands/pinnedClock";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ToastProvider } from "../ui";
import { WorkspaceContext } from "../workspace/context";
import type { TodosApi } from "./api";
import { HandOffForm, SplitPlanReview } from "./agentWork";
import { TodoPane } from "./TodoPane";
import { TodosPage } from "./TodosPage";
import { TodosProvider } from "./store";
import { fakeTodosApi, fakeWorkspace, mountTodos, SCOUT, THEO, todo } from "./testKit";

afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

const updated = (record: ReturnType<typeof todo>, notice?: { kind: string; actorId?: string; text?: string }) => ({ type: "todo.updated", todo: record, notice });

describe("the to-dos store", () => {
  it("raises a notice only when someone else caused it and its choice is on, but always keeps the record", async () => {
    localStorage.setItem("quorvane.todoNotify.v1", JSON.stringify({ comments: false }));
    const view = mountTodos();
    await waitFor(() => expect(view.store().ready).toBe(true));
    act(() => view.send(updated(todo("a", { title: "mine" }), { kind: "reminder", actorId: "maya", text: "x" })));
    act(() => view.send(updated(todo("b", { title: "comment" }), { kind: "comment", actorId: "theo", text: "hi" })));
    act(() => view.send(updated(todo("c"), { kind: "unknown-kind", actorId: "theo", text: "x" })));
    act(() => view.send(updated(todo("d"), { kind: "due", actorId: "theo", text: "Pay rent" })));
    expect(view.store().todos.get("b")?.title).toBe("comment");
    expect([...view.store().highlighted]).toEqual(["d"]);
    expect(view.notify).toHaveBeenCalledTimes(1);
    expect(view.notify).toHaveBeenCalledWith({ kind: "needsYou", title: "To-do due", body: "Pay rent", target: { kind: "todos" } });
    act(() => view.send({ type: "todo.removed", todoId: "a" }));
    expect(view.store().todos.has("a")).toBe(false);
  });

  it("lists what involves the viewer through assigneeIds too, never a sub-task", async () => {
    const view = mountTodos({
      list: [todo("shared", { ownerId: "theo", assigneeIds: ["theo", "maya"] }), todo("child", { parentId: "shared" }), todo("theirs", { ownerId: "theo" })],
    });
    await waitFor(() => expect(view.store().ready).toBe(true));
    expect(view.store().list.map((t) => t.id)).toEqual(["shared"]);
  });

  it("moves the due count at midnight without any event", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "Date"] });
    vi.setSystemTime(new Date(2026, 2, 10, 23, 59, 30));
    const view = mountTodos({ list: [todo("tomorrow", { dueAt: new Date(2026, 2, 11, 9).toISOString() })] });
    await act(async () => {
      await Promise.resolve();
    });
    expect(view.store().dueCount).toBe(0);
    await act(async () => {
      vi.advanceTimersByTime(60_000);
    });
    expect(view.store().dueCount).toBe(1);
  });

  it("shows a stage change only when the server answers, and puts a refused title back", async () => {
    const api = fakeTodosApi([todo("t", { title: "Old", stage: "todo" })]);
    let answer!: (value: ReturnType<typeof todo>) => void;
    api.update.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    api.update.mockImplementationOnce(() => Promise.reject(new Error("You can't rename it.")));
    const view = mountTodos({ api });
    await waitFor(() => expect(view.store().ready).toBe(true));
    let pending!: Promise<unknown>;
    act(() => {
      pending = view.store().update("t", { stage: "review" });
    });
    expect(view.store().todos.get("t")?.stage).toBe("todo");
    await act(async () => {
      answer(todo("t", { title: "Old", stage: "review" }));
      await pending;
    });
    expect(view.store().todos.get("t")?.stage).toBe("review");
    let changing!: Promise<unknown>;
    act(() => {
      changing = view.store().update("t", { title: "New" }).catch((e: unknown) => e);
    });
    expect(view.store().todos.get("t")?.title).toBe("New");
    let failure: unknown;
    await act(async () => {
      failure = await changing;
    });
    expect((failure as Error).message).toBe("You can't rename it.");
    expect(view.store().todos.get("t")?.title).toBe("Old");
  });

  it("loads again when the connection comes back", async () => {
    const view = mountTodos({ ws: fakeWorkspace({ connection: "offline" }) });
    await waitFor(() => expect(view.api.list).toHaveBeenCalledTimes(1));
    view.rerenderWith(fakeWorkspace({ connection: "online" }));
    await waitFor(() => expect(view.api.list).toHaveBeenCalledTimes(2));
  });
});

describe("the to-dos page", () => {
  it("puts the text back when adding fails", async () => {
    const api = fakeTodosApi();
    api.create.mockImplementationOnce(() => Promise.reject(new Error("The server is full.")));
    mountTodos({ api, children: <TodosPage openId={null} onOpen={() => undefined} /> });
    const field = await screen.findByRole("textbox", { name: "New to-do" });
    fireEvent.change(field, { target: { value: "  Call the bank  " } });
    fireEvent.submit(field.closest("form")!);
    expect(field).toHaveValue("");
    await screen.findByText("The server is full.");
    expect(field).toHaveValue("Call the bank");
  });

  it("keeps the order when the top undated row is dropped on the next, and puts it back when the server refuses", async () => {
    const api = fakeTodosApi([todo("a", { title: "First", position: 0 }), todo("b", { title: "Second", position: 1 }), todo("c", { title: "Third", position: 2 })]);
    api.reorder.mockImplementationOnce(() => Promise.resolve({}));
    api.reorder.mockImplementationOnce(() => Promise.reject(new Error("Try again later.")));
    const view = mountTodos({ api, children: <TodosPage openId={null} onOpen={() => undefined} /> });
    await screen.findByText("Second");
    const drop = (id: string, onto: string) =>
      fireEvent.drop(document.querySelector(`[data-todo-id="${onto}"]`)!, { dataTransfer: { getData: () => id, types: ["text/x-todo"] } });
    drop("a", "b");
    expect(api.reorder).toHaveBeenLastCalledWith(["a", "b", "c"]);
    drop("c", "a");
    expect(api.reorder).toHaveBeenLastCalledWith(["c", "a", "b"]);
    await screen.findByText("Try again later.");
    expect(["a", "b", "c"].map((id) => view.store().todos.get(id)?.position)).toEqual([0, 1, 2]);
  });
});

describe("agent work", () => {
  const wsWith = (conversations: Record<string, unknown>) => fakeWorkspace({ conversations, members: [{ id: "maya", kind: "human", handle: "maya", displayName: "Maya Chen" }, THEO, SCOUT] });

  it("falls back to the private chat when the agent isn't in the direct message", async () => {
    const record = todo("t", { title: "Rename the flag", source: { messageId: "m", roomId: "dm1" } });
    const ws = wsWith({ dm1: { id: "dm1", kind: "dm", memberIds: ["maya", "theo"] } });
    const apply = vi.fn(() => Promise.resolve(true));
    render(
      <ToastProvider>
        <WorkspaceContext.Provider value={ws}>
          <TodosProvider environment={{ api: fakeTodosApi() as unknown as TodosApi, listen: () => () => undefined }}>
            <HandOffForm todo={record} apply={apply} />
          </TodosProvider>
        </WorkspaceContext.Provider>
      </ToastProvider>,
    );
    const thread = screen.getByRole("radio", { name: /In the thread it came from/ });
    expect(thread).toBeDisabled();
    expect(screen.getByText("Scout isn't in that direct message.")).toBeInTheDocument();
    expect(screen.getByRole("radio", { name: /In your private chat with Scout/ })).toBeChecked();
    expect(screen.getByText("A new conversation, “To-do: Rename the flag”.")).toBeInTheDocument();
  });

  it("keeps Approve plan shut until every sub-task has a title and an agent", async () => {
    const record = todo("t", {
      agent: { memberId: "scout", state: "plan" },
      plan: { note: "", items: [{ title: "Copy", notes: "", agentId: "scout" }, { title: "Layout", notes: "", agentId: null }] },
    });
    render(
      <ToastProvider>
        <WorkspaceContext.Provider value={wsWith({})}>
          <TodosProvider environment={{ api: fakeTodosApi() as unknown as TodosApi, listen: () => () => undefined }}>
            <SplitPlanReview todo={record} apply={() => Promise.resolve(true)} />
          </TodosProvider>
        </WorkspaceContext.Provider>
      </ToastProvider>,
    );
    expect(screen.getByText("Scout proposes splitting it into 2 sub-tasks")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Approve plan" })).toBeDisabled();
    expect(screen.getByText("Each sub-task needs a title and an agent.")).toBeInTheDocument();
    fireEvent.click(screen.getAllByRole("button", { name: "Remove this sub-task" })[1]!);
    expect(screen.getByRole("button", { name: "Approve plan" })).toBeEnabled();
  });
});

describe("the to-do pane", () => {
  it("closes on Escape after the menu opened on it, saving the title being typed", async () => {
    const onClose = vi.fn();
    const { api } = mountTodos({
      list: [todo("t", { title: "Water the plants" })],
      children: <TodoPane id="t" onClose={onClose} onOpenTodo={() => undefined} onJump={() => undefined} onOpenConversation={() => undefined} />,
    });
    await screen.findByRole("complementary", { name: "To-do: Water the plants" });
    fireEvent.click(screen.getByRole("button", { name: "More" }));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    const title = screen.getByLabelText("Title");
    title.focus();
    fireEvent.change(title, { target: { value: "Water the ferns" } });
    fireEvent.keyDown(title, { key: "Escape" });
    expect(api.update).toHaveBeenCalledWith("t", { title: "Water the ferns" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["from its menu", async () => {
      fireEvent.click(screen.getByRole("button", { name: "More" }));
      fireEvent.click(screen.getByRole("menuitem", { name: "Delete to-do" }));
      await screen.findByText("To-do deleted");
    }],
    ["by someone else", (view: ReturnType<typeof mountTodos>) => {
      act(() => view.send({ type: "todo.removed", todoId: "t" }));
      return Promise.resolve();
    }],
  ])("asks nothing more about a to-do deleted %s", async (_how, deleteIt) => {
    const view = mountTodos({
      list: [todo("t", { title: "Water the plants" })],
      children: <TodoPane id="t" onClose={() => undefined} onOpenTodo={() => undefined} onJump={() => undefined} onOpenConversation={() => undefined} />,
    });
    await screen.findByRole("complementary", { name: "To-do: Water the plants" });
    await waitFor(() => expect(view.api.detail).toHaveBeenCalled());
    const asked = { seen: view.api.seen.mock.calls.length, detail: view.api.detail.mock.calls.length };
    await deleteIt(view);
    await screen.findByText("This to-do isn't there any more.");
    expect({ seen: view.api.seen.mock.calls.length, detail: view.api.detail.mock.calls.length }).toEqual(asked);
  });

  it("says the to-do is gone when its detail can't be loaded", async () => {
    const api = fakeTodosApi();
    api.detail.mockImplementation(() => Promise.reject(new Error("Not found")));
    mountTodos({ api, children: <TodoPane id="x" onClose={() => undefined} onOpenTodo={() => undefined} onJump={() => undefined} onOpenConversation={() => undefined} /> });
    await screen.findByText("This to-do isn't there any more.");
  });
});
