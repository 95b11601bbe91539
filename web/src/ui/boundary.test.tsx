import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { DrawingBoundary } from "./boundary";
import { Modal } from "./Modal";

function Throws({ what }: { what: unknown }): never {
  throw new Error(String(what));
}

describe("drawing boundaries", () => {
  it("keep a dialog with a title or buttons of the wrong type open and closable", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const close = vi.fn();
    const odd = { html: "<b>x</b>" } as unknown as string;
    render(
      <Modal header={odd} footer={odd} onClose={close}>
        <p>Body</p>
      </Modal>,
    );
    expect(screen.getByRole("dialog")).toHaveTextContent("Body");
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(close).toHaveBeenCalled();
  });

  it("show a dialog's word in place of a body that fails, and leave the page drawn", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    render(
      <>
        <p>Page</p>
        <Modal header="Title" onClose={() => undefined}>
          <Throws what="bad" />
        </Modal>
      </>,
    );
    expect(screen.getByRole("dialog")).toHaveTextContent("This couldn't be shown.");
    expect(screen.getByText("Page")).toBeInTheDocument();
  });

  it("draw again once the data that failed is replaced", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const onFail = vi.fn();
    function Part() {
      const [value, setValue] = useState<unknown>({ bad: true });
      return (
        <>
          <button type="button" onClick={() => setValue("fine")}>
            Mend
          </button>
          <DrawingBoundary what="a part" retryOn={value} fallback={<span>Broken</span>} onFail={onFail}>
            {typeof value === "string" ? <span>{value}</span> : <Throws what={value} />}
          </DrawingBoundary>
        </>
      );
    }
    render(<Part />);
    expect(screen.getByText("Broken")).toBeInTheDocument();
    expect(onFail).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Mend" }));
    expect(screen.getByText("fine")).toBeInTheDocument();
  });
});
