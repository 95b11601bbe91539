import { fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState, type ReactNode } from "react";
import { openLayerCount, useEscapeLayer } from "./layers";

/** A pane that Escape closes, with whatever is drawn inside it. */
function Pane({ name, onClosed, children }: { name: string; onClosed: (name: string) => void; children?: ReactNode }) {
  const [open, setOpen] = useState(true);
  const box = useRef<HTMLElement>(null);
  useEscapeLayer(open, () => {
    setOpen(false);
    onClosed(name);
  }, { element: box });
  return open ? (
    <section ref={box} aria-label={name}>
      {children}
    </section>
  ) : null;
}

/** A menu that opens on its button and closes on Escape. */
function Menu({ onClosed }: { onClosed: (name: string) => void }) {
  const [open, setOpen] = useState(false);
  useEscapeLayer(open, () => {
    setOpen(false);
    onClosed("menu");
  });
  return (
    <>
      <button onClick={() => setOpen(true)}>Open menu</button>
      {open ? <div role="menu" aria-label="Menu" /> : null}
    </>
  );
}

const escape = (target: Element = document.activeElement ?? document.body) => fireEvent.keyDown(target, { key: "Escape" });

describe("Escape layers", () => {
  it("closes only the innermost open layer, one per Escape, in nesting and opening order", () => {
    const closed: string[] = [];
    const note = (name: string) => closed.push(name);
    render(
      <>
        <Pane name="thread" onClosed={note}>
          <Pane name="inner" onClosed={note} />
        </Pane>
        <Menu onClosed={note} />
      </>,
    );
    // Drawn in one commit, the inner pane still comes above the one it is drawn inside; the key
    // it takes is marked handled for any listener after it.
    expect(escape()).toBe(false);
    expect(closed).toEqual(["inner"]);
    // A menu opened later comes above the pane opened before it.
    fireEvent.click(screen.getByRole("button", { name: "Open menu" }));
    escape();
    expect(closed).toEqual(["inner", "menu"]);
    expect(screen.getByRole("region", { name: "thread" })).toBeInTheDocument();
    escape();
    expect(closed).toEqual(["inner", "menu", "thread"]);
    expect(escape()).toBe(true);
    expect(closed).toHaveLength(3);
    expect(openLayerCount(window)).toBe(0);
  });

  it.each([
    ["prevents its default", (event: React.KeyboardEvent) => event.preventDefault()],
    ["stops it", (event: React.KeyboardEvent) => event.stopPropagation()],
  ])("leaves Escape to a field that handles it: one that %s", (_, handle) => {
    const closed: string[] = [];
    render(
      <Pane name="pane" onClosed={(name) => closed.push(name)}>
        <input aria-label="Search" onKeyDown={(event) => event.key === "Escape" && handle(event)} />
        <input aria-label="Other" />
      </Pane>,
    );
    escape(screen.getByLabelText("Search"));
    expect(closed).toEqual([]);
    escape(screen.getByLabelText("Other"));
    expect(closed).toEqual(["pane"]);
  });

  it("commits a field that saves on blur before its pane closes", () => {
    const saved: string[] = [];
    function Field() {
      const [text, setText] = useState("");
      return <textarea aria-label="Done when" value={text} onChange={(event) => setText(event.target.value)} onBlur={() => saved.push(text)} />;
    }
    const closed: string[] = [];
    render(
      <Pane name="task" onClosed={(name) => closed.push(`${name} after ${saved.join(",")}`)}>
        <Field />
      </Pane>,
    );
    const field = screen.getByLabelText("Done when");
    field.focus();
    fireEvent.change(field, { target: { value: "The tests pass" } });
    escape(field);
    expect(saved).toEqual(["The tests pass"]);
    expect(closed).toEqual(["task after The tests pass"]);
  });

  it("leaves Escape typed in a field alone when the layer asks it", () => {
    const back = vi.fn();
    function Tab() {
      useEscapeLayer(true, back, { leavesTyping: true });
      return <input aria-label="Message" />;
    }
    render(<Tab />);
    escape(screen.getByLabelText("Message"));
    expect(back).not.toHaveBeenCalled();
    escape(document.body);
    expect(back).toHaveBeenCalledTimes(1);
  });
});
