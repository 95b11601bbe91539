import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { fakeTodosApi, mountTodos, todo } from "./testKit";
import { LabelsEditor, TodoDependencies } from "./paneParts";
import { useTodos } from "./store";
import { TodoCheck } from "./TodoCheck";

describe("the pane's parts", () => {
  it("adds a label on Enter, a comma or leaving the field, never twice in another case", () => {
    const onChange = vi.fn();
    mountTodos({ children: <LabelsEditor todo={todo("t", { labels: ["urgent"] })} onChange={onChange} /> });
    const field = screen.getByRole("textbox", { name: "Add a label" });
    expect(field).toHaveAttribute("placeholder", "Add");
    fireEvent.change(field, { target: { value: " Urgent " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(onChange).not.toHaveBeenCalled();
    expect(field).toHaveValue("");
    fireEvent.change(field, { target: { value: "Design" } });
    fireEvent.keyDown(field, { key: "," });
    fireEvent.change(field, { target: { value: "QA" } });
    fireEvent.blur(field);
    expect(onChange.mock.calls).toEqual([[["urgent", "Design"]], [["urgent", "QA"]]]);
    fireEvent.click(screen.getByRole("button", { name: "Remove label urgent" }));
    expect(onChange).toHaveBeenLastCalledWith([]);
  });

  it("links what a to-do waits on from the other open ones, and stops waiting", async () => {
    const api = fakeTodosApi([
      todo("t", { title: "Ship it" }),
      todo("a", { title: "Write the notes" }),
      todo("b", { title: "Old one", status: "done" }),
      todo("c", { title: "An idea", suggestion: "pending" }),
    ]);
    const mounted = mountTodos({ api, children: <Deps id="t" /> });
    await waitFor(() => expect(mounted.store().ready).toBe(true));
    expect(screen.getByText("Nothing yet. Link a to-do this can't finish without.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    const select = screen.getByRole("button", { name: "The to-do this waits on" });
    fireEvent.mouseDown(select);
    // Only open, decided to-dos other than itself.
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["Write the notes"]);
    fireEvent.click(screen.getByRole("option", { name: "Write the notes" }));
    fireEvent.click(screen.getByRole("button", { name: "Link" }));
    await screen.findByText("Linked. You'll hear when it changes.");
    expect(api.addDependency).toHaveBeenCalledWith("t", "a");
    fireEvent.click(await screen.findByRole("button", { name: "Stop waiting on “a”" }));
    await screen.findByText("It doesn't wait on that one any more.");
    expect(api.removeDependency).toHaveBeenCalledWith("t", "a");
  });

  it("undoes ticking a repeating to-do by putting its times back", async () => {
    const due = new Date(2026, 2, 10, 9).toISOString();
    const api = fakeTodosApi([todo("r", { title: "Water the plants", dueAt: due, remindAt: due, recurrence: { freq: "daily" } })]);
    const view = mountTodos({ api, children: <Check id="r" /> });
    await waitFor(() => expect(view.store().ready).toBe(true));
    fireEvent.click(screen.getByRole("checkbox", { name: "Mark “Water the plants” done" }));
    const undo = await screen.findByRole("button", { name: "Undo" });
    await act(async () => {
      fireEvent.click(undo);
    });
    expect(api.update).toHaveBeenLastCalledWith("r", { status: "open", dueAt: due, remindAt: due });
  });
});

function Deps({ id }: { id: string }) {
  const record = useRecord(id);
  return record ? <TodoDependencies todo={record} onOpenTodo={() => undefined} /> : null;
}

function Check({ id }: { id: string }) {
  const record = useRecord(id);
  return record ? <TodoCheck todo={record} /> : null;
}

function useRecord(id: string) {
  return useTodos().todos.get(id);
}
