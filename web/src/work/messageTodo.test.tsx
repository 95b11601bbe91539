import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { memo, Profiler } from "react";
import { describe, expect, it } from "vitest";
import type { Message } from "../api/types";
import { MessageTodoMarker, MessageTodoToggle } from "./messageTodo";
import { mountTodos, todo } from "./testKit";

const message = (id: string): Message => ({ id, kind: "message", roomId: "r1", parentId: null, authorMemberId: "theo", body: `Message ${id}`, createdAt: "2026-03-01T10:00:00.000Z" }) as Message;
const fromMessage = (id: string, messageId: string, fields: Parameters<typeof todo>[1] = {}) => todo(id, { title: `to-do ${id}`, source: { messageId, roomId: "r1" }, ...fields });

// Rows of a long list sit under parts that do not draw again: each row counts its own drawings.
function countingRows(ids: string[]) {
  const draws = new Map(ids.map((id) => [id, 0]));
  const Row = memo(function Row({ id }: { id: string }) {
    return (
      <Profiler id={id} onRender={() => draws.set(id, (draws.get(id) ?? 0) + 1)}>
        <div data-testid={`row-${id}`}>
          <MessageTodoMarker message={message(id)} />
        </div>
      </Profiler>
    );
  });
  const rows = (
    <>
      {ids.map((id) => (
        <Row key={id} id={id} />
      ))}
    </>
  );
  return { rows, draws, reset: () => ids.forEach((id) => draws.set(id, 0)) };
}

describe("a message's to-do in its row", () => {
  it("draws again no row without a to-do when the to-dos change, only rows whose message gets or loses one", async () => {
    const { rows, draws, reset } = countingRows(["m1", "m2", "m3"]);
    const view = mountTodos({ list: [fromMessage("t1", "m1")], children: rows });
    await waitFor(() => expect(screen.getByTestId("row-m1").textContent).toContain("In your to-dos"));
    reset();

    // A to-do of a message not in the list, and one with no message at all: only the row that
    // shows a to-do reads the whole store.
    act(() => view.send({ type: "todo.updated", todo: fromMessage("t9", "m9") }));
    act(() => view.send({ type: "todo.updated", todo: todo("loose") }));
    expect(draws.get("m2")).toBe(0);
    expect(draws.get("m3")).toBe(0);

    act(() => view.send({ type: "todo.updated", todo: fromMessage("t2", "m2") }));
    expect(screen.getByTestId("row-m2").textContent).toContain("In your to-dos");
    expect(draws.get("m3")).toBe(0);

    act(() => view.send({ type: "todo.removed", todoId: "t1" }));
    expect(screen.getByTestId("row-m1").textContent).toBe("");
    act(() => view.send({ type: "todo.updated", todo: fromMessage("t2", "m2", { status: "done" }) }));
    expect(screen.getByTestId("row-m2").textContent).toBe("");
    expect(draws.get("m3")).toBe(0);
  });

  it("adds, opens or removes from the store as it is when pressed", async () => {
    const opened: (string | undefined)[] = [];
    const view = mountTodos({
      list: [fromMessage("noted", "m2", { notes: "call the vendor" }), fromMessage("plain", "m3")],
      children: (
        <>
          <MessageTodoToggle message={message("m1")} />
          <MessageTodoToggle message={message("m2")} />
          <MessageTodoToggle message={message("m3")} />
        </>
      ),
    });
    await waitFor(() => expect(screen.getAllByRole("button", { name: "In your to-dos" })).toHaveLength(2));
    act(() => view.store().setOpener((id) => opened.push(id)));
    const [add, noted, plain] = screen.getAllByRole("button");

    fireEvent.click(add);
    await waitFor(() => expect(view.api.create).toHaveBeenCalledWith({ title: "Message m1", sourceMessageId: "m1" }));
    fireEvent.click(noted);
    expect(opened).toEqual(["noted"]);
    fireEvent.click(plain);
    await waitFor(() => expect(view.api.remove).toHaveBeenCalledWith("plain"));
    expect(view.api.remove).toHaveBeenCalledTimes(1);
  });
});
