import "../commands/pinnedClock";
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Todo } from "../api/types";
import { fakeTodosApi, fakeWorkspace, mountTodos, todo } from "./testKit";
import { dropAction, TASK_DRAG_TYPE, TaskBoard } from "./TaskBoard";
import { TaskCalendar } from "./TaskCalendar";
import { TaskPane } from "./TaskPane";
import { taskColumns, type TaskItem } from "./taskModel";

const item = (id: string, fields: Partial<Todo> = {}): TaskItem => ({ task: todo(id, { title: id, ...fields }) });
const columns = taskColumns([
  { id: "s-todo", name: "To do", kind: "todo", position: 0, builtIn: true },
  { id: "s-blocked", name: "Blocked", kind: "blocked", position: 1, builtIn: true },
  { id: "s-waiting", name: "Waiting on legal", kind: "blocked", position: 2, builtIn: false },
  { id: "s-qa", name: "QA", kind: "review", position: 3, builtIn: false },
]);

function drop(target: HTMLElement, id: string) {
  const dataTransfer = { types: [TASK_DRAG_TYPE], getData: () => id, dropEffect: "" };
  fireEvent.dragOver(target, { dataTransfer });
  fireEvent.drop(target, { dataTransfer });
}

function mountBoard(items: TaskItem[], extra: Partial<Parameters<typeof TaskBoard>[0]> = {}, api: Record<string, unknown> = {}) {
  const onMove = vi.fn(() => Promise.resolve(true));
  const ws = { ...fakeWorkspace(), api } as unknown as ReturnType<typeof fakeWorkspace>;
  mountTodos({
    ws,
    children: (
      <TaskBoard items={items} columns={columns} openId={null} canAdd={false} adding={null} onAdding={() => undefined} onOpen={() => undefined} onMove={onMove} onAdd={() => Promise.resolve(null)} {...extra} />
    ),
  });
  return { onMove };
}

const columnEl = (name: string) => screen.getByRole("region", { name });

describe("dropping a card", () => {
  it.each([
    ["on its own column", { statusId: "s-qa", stage: "review" }, "s-qa", "none"],
    ["an open task on a blocked column", { statusId: "s-todo", stage: "todo" }, "s-blocked", "ask"],
    ["a blocked task on another blocked column", { statusId: "s-blocked", stage: "blocked" }, "s-waiting", "move"],
    ["on a review column", { statusId: "s-todo", stage: "todo" }, "s-qa", "move"],
  ] as const)("%s: %s", (_name, fields, target, action) => {
    expect(dropAction(item("t", fields), columns.find((c) => c.key === target)!, columns)).toBe(action);
  });

  it("asks what a task needs on a blocked column, and cancelling leaves the card where it was", async () => {
    const { onMove } = mountBoard([item("Sign the lease", { statusId: "s-todo", stage: "todo" })]);
    drop(columnEl("Blocked"), "Sign the lease");
    const dialog = await screen.findByRole("dialog", { name: "Blocked: “Sign the lease”" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Mark blocked" }));
    expect(within(dialog).getByRole("alert")).toHaveTextContent("Say what it needs first.");
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(onMove).not.toHaveBeenCalled();
    expect(within(columnEl("To do")).getByText("Sign the lease")).toBeInTheDocument();
  });

  it("moves a blocked task to another blocked column without asking", () => {
    const { onMove } = mountBoard([item("Sign the lease", { statusId: "s-blocked", stage: "blocked", blocked: { needs: "A signature" } })]);
    drop(columnEl("Waiting on legal"), "Sign the lease");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(onMove).toHaveBeenCalledWith(expect.objectContaining({ task: expect.objectContaining({ id: "Sign the lease" }) }), expect.objectContaining({ key: "s-waiting" }));
  });
});

describe("a long column", () => {
  it("counts every card at once, draws the first screen, then the rest, and a drop finds a card not drawn yet", async () => {
    const many = Array.from({ length: 300 }, (_, i) => item(`Task ${i + 1}`, { statusId: "s-todo", stage: "todo" }));
    const { onMove } = mountBoard(many);
    const todoColumn = columnEl("To do");
    expect(todoColumn.querySelector(".w1-column__count")).toHaveTextContent("300");
    expect(todoColumn.querySelectorAll("article.w1-card").length).toBeLessThan(300);
    drop(columnEl("QA"), "Task 300");
    expect(onMove).toHaveBeenCalledWith(expect.objectContaining({ task: expect.objectContaining({ id: "Task 300" }) }), expect.objectContaining({ key: "s-qa" }));
    await waitFor(() => expect(todoColumn.querySelectorAll("article.w1-card")).toHaveLength(300), { timeout: 10_000 });
    expect(todoColumn.querySelector("[data-more]")).toBeNull();
    expect([...todoColumn.querySelectorAll("article.w1-card")].slice(-1)[0]).toHaveAttribute("aria-label", "Task 300");
  });
});

describe("managing columns", () => {
  it("refuses a name another column has, whatever its case, without asking the server", async () => {
    const addProjectStatus = vi.fn(() => Promise.resolve({}));
    mountBoard([], { manage: { projectId: "p", changed: () => undefined } }, { addProjectStatus });
    fireEvent.click(screen.getByRole("button", { name: "Add column" }));
    const form = screen.getByRole("form", { name: "New column" });
    fireEvent.change(within(form).getByLabelText("Column name"), { target: { value: "qa" } });
    fireEvent.click(within(form).getByRole("button", { name: "Add column" }));
    expect(await within(form).findByRole("alert")).toHaveTextContent("There's already a column called qa.");
    expect(addProjectStatus).not.toHaveBeenCalled();
  });
});

describe("the calendar", () => {
  it("draws five lanes of a crowded week and counts the rest", () => {
    const now = new Date();
    const monday = new Date(now.getFullYear(), now.getMonth(), 15);
    monday.setDate(monday.getDate() - ((monday.getDay() + 6) % 7));
    const at = (offset: number, hour = 12) => new Date(monday.getFullYear(), monday.getMonth(), monday.getDate() + offset, hour).toISOString();
    const items = Array.from({ length: 7 }, (_, i) => item(`Task ${i + 1}`, { startAt: at(0, 0), dueAt: at(2) }));
    items.push(item("Undated one"), item("Undated two"));
    mountTodos({ children: <TaskCalendar items={items} openId={null} canAdd={false} adding={null} onAdding={() => undefined} onOpen={() => undefined} onAdd={() => Promise.resolve(true)} /> });
    expect(document.querySelectorAll("button.w1-bar")).toHaveLength(5);
    expect(screen.getByText("+2 more")).toBeInTheDocument();
    expect(screen.getByText("2 without a date aren't shown")).toBeInTheDocument();
  });
});

function mountPane(onClose: () => void) {
  const api = { projects: () => Promise.resolve([]), projectStatuses: () => Promise.resolve([]), projectGit: () => Promise.resolve(null) };
  const ws = { ...fakeWorkspace({ features: ["work-one"] }), api } as unknown as ReturnType<typeof fakeWorkspace>;
  const task = todo("t", { title: "Ship the invoices", projectId: "p", acceptance: "" });
  const todosApi = fakeTodosApi([task]);
  todosApi.detail.mockImplementation(() => Promise.resolve({ todo: task, subtasks: [], events: [], runs: [], evidence: [], attempts: [] }));
  return mountTodos({
    ws,
    api: todosApi,
    children: <TaskPane id="t" onClose={onClose} onOpenTodo={() => undefined} onJump={() => undefined} onOpenConversation={() => undefined} />,
  });
}

describe("the task pane's description", () => {
  // The editor's first import can take a while on a loaded machine.
  const SLOW = { timeout: 60_000 };

  /** Adds a description from the side panel, typing it as Markdown. */
  async function addDescription(text: string) {
    await screen.findByRole("complementary", { name: "Task: Ship the invoices" });
    fireEvent.click(screen.getByRole("button", { name: "Add a description" }));
    // One click widens the pane and opens the editor there.
    const sheet = screen.getByRole("dialog", { name: "Task: Ship the invoices" });
    fireEvent.click(await within(sheet).findByRole("button", { name: "Markdown" }, SLOW));
    fireEvent.change(within(sheet).getByLabelText("Page text, in Markdown"), { target: { value: text } });
  }

  it("opens the editor with one click, in the pane it widens", async () => {
    mountPane(vi.fn());
    await addDescription("Match every line to the bank.");
    expect(screen.getByLabelText("Page text, in Markdown")).toHaveValue("Match every line to the bank.");
  }, 90_000);

  it("is saved when the pane is closed while it is being typed", async () => {
    // The frame takes a closed pane away.
    const pane: { unmount: () => void } = { unmount: () => undefined };
    const onClose = vi.fn(() => pane.unmount());
    const mounted = mountPane(onClose);
    pane.unmount = mounted.unmount;
    await addDescription("Match every line to the bank.");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(mounted.api.update).toHaveBeenCalledWith("t", { notes: "Match every line to the bank." });
  }, 90_000);
});

describe("Escape in the task pane", () => {
  it("narrows a wide pane first, then closes it, saving what was typed in Done when", async () => {
    const onClose = vi.fn();
    const { api } = mountPane(onClose);
    await screen.findByRole("complementary", { name: "Task: Ship the invoices" });
    fireEvent.click(screen.getByRole("button", { name: "Open wide" }));
    const doneWhen = () => screen.getByRole("textbox", { name: "Done when" });
    doneWhen().focus();
    fireEvent.change(doneWhen(), { target: { value: "The totals match the bank" } });
    fireEvent.keyDown(doneWhen(), { key: "Escape" });
    expect(screen.getByRole("button", { name: "Open wide" })).toBeInTheDocument();
    expect(onClose).not.toHaveBeenCalled();
    expect(doneWhen()).toHaveValue("The totals match the bank");
    doneWhen().focus();
    fireEvent.keyDown(doneWhen(), { key: "Escape" });
    expect(api.update).toHaveBeenCalledWith("t", { acceptance: "The totals match the bank" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("keeps the pane while the blocked form holds what was typed, and puts an empty form away", async () => {
    const onClose = vi.fn();
    mountPane(onClose);
    await screen.findByRole("complementary", { name: "Task: Ship the invoices" });
    fireEvent.mouseDown(screen.getByRole("button", { name: "Status" }), { button: 0 });
    fireEvent.click(screen.getByRole("option", { name: "Blocked" }));
    const need = await screen.findByLabelText("What does it need to move again?");
    fireEvent.change(need, { target: { value: "The signed contract" } });
    fireEvent.keyDown(need, { key: "Escape" });
    expect(screen.getByLabelText("What does it need to move again?")).toHaveValue("The signed contract");
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.change(need, { target: { value: "" } });
    fireEvent.keyDown(need, { key: "Escape" });
    expect(screen.queryByLabelText("What does it need to move again?")).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
  });
});
