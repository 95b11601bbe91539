import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { todo } from "./testKit";
import { TaskDescription } from "./taskSections";

// A table keeps the page editor in Markdown, so the test types into its text box.
const TABLE = "| a | b |\n| --- | --- |";

describe("a task's description", () => {
  it("saves the edited Markdown with Done, and stays in the editor when saving fails", async () => {
    const onSave = vi.fn(async () => false);
    const onEditing = vi.fn();
    render(<TaskDescription todo={todo("t1", { notes: TABLE })} canEdit wide={false} onSave={onSave} onEditing={onEditing} />);

    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    expect(onEditing).toHaveBeenLastCalledWith(true);
    const box = await screen.findByLabelText("Page text, in Markdown");
    fireEvent.change(box, { target: { value: `${TABLE}\n\nShip it.` } });

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Done" })));
    expect(onSave).toHaveBeenLastCalledWith(`${TABLE}\n\nShip it.`);
    expect(screen.getByLabelText("Page text, in Markdown")).toBeInTheDocument();

    onSave.mockResolvedValue(true);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Done" })));
    expect(screen.queryByLabelText("Page text, in Markdown")).toBeNull();
    expect(onEditing).toHaveBeenLastCalledWith(false);
  });

  it.each([
    ["an editor without notes", { notes: "" }, true, "Add a description"],
    ["a reader without notes", { notes: "" }, false, null],
    ["a pending suggestion", { notes: "Why", suggestion: "pending" as const }, true, null],
  ])("for %s", (_name, fields, canEdit, button) => {
    const { container } = render(<TaskDescription todo={todo("t2", fields)} canEdit={canEdit} wide={false} onSave={async () => true} onEditing={() => {}} />);
    if (button) expect(screen.getByRole("button", { name: button })).toBeInTheDocument();
    else expect(container).toBeEmptyDOMElement();
  });

  it("leaves without saving on Cancel, and an edit ends when another task opens", async () => {
    const onSave = vi.fn(async () => true);
    const onEditing = vi.fn();
    const { rerender } = render(<TaskDescription todo={todo("t3", { notes: TABLE })} canEdit wide onSave={onSave} onEditing={onEditing} />);
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    await screen.findByLabelText("Page text, in Markdown");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(onSave).not.toHaveBeenCalled();
    expect(onEditing).toHaveBeenLastCalledWith(false);

    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    await screen.findByLabelText("Page text, in Markdown");
    rerender(<TaskDescription todo={todo("t4", { notes: "Other" })} canEdit wide onSave={onSave} onEditing={onEditing} />);
    expect(screen.queryByLabelText("Page text, in Markdown")).toBeNull();
    expect(onEditing).toHaveBeenLastCalledWith(false);
  });
});
