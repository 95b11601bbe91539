import { act, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { WorkspaceContext } from "../workspace/context";
import { LabelsEditor } from "./paneParts";
import { todoDetailAnswer } from "./readWork";
import { useTodos } from "./store";
import { TaskActivity } from "./taskSections";
import { fakeWorkspace, mountTodos, todo } from "./testKit";

function StoredLabels({ id }: { id: string }) {
  const stored = useTodos().todos.get(id);
  return stored ? <LabelsEditor todo={stored} onChange={() => {}} /> : null;
}

describe("to-dos with fields of the wrong type", () => {
  it("draw the to-do an event brings, without the parts it can't read", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const mounted = mountTodos({ list: [todo("t1", { labels: ["urgent"] })], children: <StoredLabels id="t1" /> });
    act(() => mounted.send({ type: "todo.updated", todo: { id: "t1", title: "Ship it", status: "open", labels: { urgent: true }, agent: { memberId: 5 } } }));
    expect(screen.getByRole("textbox", { name: "Add a label" })).toHaveAttribute("placeholder", "Add a label");
    expect(mounted.store().todos.get("t1")).toMatchObject({ title: "Ship it" });
  });

  it("draw a task's activity whose lines carry bodies and kinds of the wrong type", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const detail = todoDetailAnswer({
      todo: { id: "t1", title: "Ship it" },
      events: [
        { id: "e1", kind: { html: "<b>x</b>" }, body: 42, authorId: ["maya"], createdAt: "2025-03-01T10:00:00.000Z" },
        { id: "e2", kind: "comment", body: "Looks good", createdAt: "2025-03-01T10:00:00.000Z" },
      ],
    });
    render(
      <WorkspaceContext.Provider value={fakeWorkspace()}>
        <TaskActivity events={detail.events} onComment={() => Promise.resolve(true)} />
      </WorkspaceContext.Provider>,
    );
    expect(screen.getByText("Looks good")).toBeInTheDocument();
    expect(screen.getAllByRole("listitem")).toHaveLength(2);
  });
});
