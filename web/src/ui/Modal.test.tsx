import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { useEscapeLayer } from "./layers";
import { Modal } from "./Modal";
import { Select } from "./Select";

describe("Modal", () => {
  it("takes the focus, keeps Tab inside and gives the focus back on close", () => {
    function Harness() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <button onClick={() => setOpen(true)}>Open</button>
          {open ? (
            <Modal header="Rename" onClose={() => setOpen(false)} footer={<button>Save</button>}>
              <input aria-label="Name" />
            </Modal>
          ) : null}
        </>
      );
    }
    render(<Harness />);
    const opener = screen.getByRole("button", { name: "Open" });
    opener.focus();
    fireEvent.click(opener);
    const dialog = screen.getByRole("dialog", { name: "Rename" });
    expect(dialog).toHaveFocus();
    screen.getByRole("button", { name: "Save" }).focus();
    fireEvent.keyDown(document.activeElement!, { key: "Tab" });
    expect(screen.getByRole("button", { name: "Close" })).toHaveFocus();
    fireEvent.keyDown(document.activeElement!, { key: "Tab", shiftKey: true });
    expect(screen.getByRole("button", { name: "Save" })).toHaveFocus();
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
    expect(opener).toHaveFocus();
  });

  it("closes on a press on the scrim, not inside the dialog", () => {
    const onClose = vi.fn();
    render(<Modal onClose={onClose}>Body</Modal>);
    fireEvent.mouseDown(screen.getByText("Body"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(document.querySelector(".qv-modal-scrim")!);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("leaves Escape to a field that handles it and to an open select menu", () => {
    const onClose = vi.fn();
    render(
      <Modal onClose={onClose}>
        <input aria-label="own" onKeyDown={(event) => event.key === "Escape" && event.preventDefault()} />
        <Select aria-label="Colour" value="red" options={["red", "blue"]} />
        <input aria-label="plain" />
      </Modal>,
    );
    fireEvent.keyDown(screen.getByLabelText("own"), { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole("button", { name: "Colour" }), { button: 0 });
    fireEvent.keyDown(screen.getByLabelText("plain"), { key: "Escape" });
    expect(screen.queryByRole("listbox")).not.toBeInTheDocument();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(screen.getByLabelText("plain"), { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("closes only the innermost of two open dialogs", () => {
    const outer = vi.fn();
    const inner = vi.fn();
    render(
      <Modal onClose={outer} header="Outer">
        <Modal onClose={inner} header="Inner">
          <input aria-label="field" />
        </Modal>
      </Modal>,
    );
    fireEvent.keyDown(screen.getByLabelText("field"), { key: "Escape" });
    expect(inner).toHaveBeenCalledTimes(1);
    expect(outer).not.toHaveBeenCalled();
  });

  it("has no close button and ignores Escape without onClose, keeping it from what is under it", () => {
    const under = vi.fn();
    function Under() {
      useEscapeLayer(true, under);
      return null;
    }
    render(
      <>
        <Under />
        <Modal header="Busy">Working</Modal>
      </>,
    );
    expect(screen.queryByRole("button", { name: "Close" })).not.toBeInTheDocument();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(under).not.toHaveBeenCalled();
  });
});
