import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RESIZABLE_PANELS, maxPanelWidth, readPanelWidth, useResizablePanel, widthForKey } from "./useResizablePanel";

const KEY = RESIZABLE_PANELS.todo.storageKey;

describe("panel width rules", () => {
  it.each([
    ["200", null],
    ["320", 320],
    ["900", 900],
    ["wide", null],
    ["", null],
  ])("reads a stored %j as %j", (stored, width) => {
    localStorage.setItem(KEY, stored);
    expect(readPanelWidth(KEY)).toBe(width);
  });

  it.each([
    ["beside the content", { panelRight: 1400, parentLeft: 0, firstChildRight: 700 }, false, false, 340],
    ["narrow layout", { panelRight: 1400, parentLeft: 100, firstChildRight: 700 }, true, false, 1252],
    ["from the container's edge", { panelRight: 1400, parentLeft: 100, firstChildRight: 700 }, false, true, 940],
    ["no room at all", { panelRight: 800, parentLeft: 0, firstChildRight: 700 }, false, false, 320],
    ["no first child", { panelRight: 1000.7, parentLeft: 0, firstChildRight: null }, false, false, 640],
  ])("widest: %s", (_, layout, narrow, fromEdge, max) => {
    expect(maxPanelWidth(layout, narrow, fromEdge)).toBe(max);
  });

  it("is the minimum without a parent", () => {
    expect(maxPanelWidth(null, false, false)).toBe(320);
  });

  it.each([
    ["ArrowLeft", false, 432],
    ["ArrowLeft", true, 496],
    ["ArrowRight", false, 368],
    ["Home", false, 320],
    ["End", false, 900],
    ["Enter", false, null],
  ])("%s (shift %s)", (key, shift, width) => {
    expect(widthForKey(key, shift, 400, 900)).toBe(width);
  });
});

function Panel() {
  const panel = useResizablePanel<HTMLElement>(KEY, 420, false);
  return (
    <div>
      <main />
      <aside ref={panel.ref} data-width={panel.width} data-expanded={String(panel.expanded)}>
        <div data-testid="handle" {...panel.handle} />
        <button type="button" onClick={panel.toggleExpanded}>
          toggle
        </button>
      </aside>
    </div>
  );
}

/** A window that leaves the panel room for 600 px: the panel ends at 1200, the content beside it at 240. */
function fakeLayout() {
  return vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    const right = this.tagName === "ASIDE" ? 1200 : this.tagName === "MAIN" ? 240 : 1200;
    return { left: 0, top: 0, right, bottom: 0, width: right, height: 0, x: 0, y: 0, toJSON: () => ({}) } as DOMRect;
  });
}

describe("useResizablePanel", () => {
  let layout: ReturnType<typeof fakeLayout>;
  beforeEach(() => {
    localStorage.clear();
    layout = fakeLayout();
  });
  afterEach(() => layout.mockRestore());

  const aside = () => document.querySelector("aside")!;

  it("shows a stored width that no longer fits at the widest, and keeps it stored", () => {
    localStorage.setItem(KEY, "900");
    render(<Panel />);
    expect(aside().dataset.width).toBe("600");
    expect(aside().dataset.expanded).toBe("true");
    expect(localStorage.getItem(KEY)).toBe("900");
  });

  it("ignores a stored width under the minimum", () => {
    localStorage.setItem(KEY, "200");
    render(<Panel />);
    expect(aside().dataset.width).toBe("420");
  });

  it("goes to the widest with End and back to the default with a double-click", () => {
    render(<Panel />);
    const handle = screen.getByTestId("handle");
    fireEvent.keyDown(handle, { key: "End" });
    expect(aside().dataset.width).toBe("600");
    expect(localStorage.getItem(KEY)).toBe("600");
    fireEvent.doubleClick(handle);
    expect(aside().dataset.width).toBe("420");
    expect(localStorage.getItem(KEY)).toBe("420");
  });

  it("describes itself as a vertical separator with its range", () => {
    render(<Panel />);
    const handle = screen.getByRole("separator");
    expect(handle).toHaveAttribute("aria-orientation", "vertical");
    expect(handle).toHaveAttribute("aria-valuemin", "320");
    expect(handle).toHaveAttribute("aria-valuemax", "600");
    expect(handle).toHaveAttribute("aria-valuenow", "420");
    expect(handle).toHaveAttribute("title", "Drag to resize · double-click to reset");
    expect(handle).toHaveClass("qv-thread-resize");
  });

  it("widens while dragged left and stores the width on release", () => {
    render(<Panel />);
    const handle = screen.getByTestId("handle");
    handle.setPointerCapture = vi.fn();
    handle.releasePointerCapture = vi.fn();
    fireEvent.pointerDown(handle, { button: 0, clientX: 800, pointerId: 1 });
    expect(handle).toHaveClass("is-dragging");
    expect(document.body.style.cursor).toBe("col-resize");
    fireEvent.pointerMove(handle, { clientX: 700, pointerId: 1 });
    expect(aside().dataset.width).toBe("520");
    fireEvent.pointerMove(handle, { clientX: 100, pointerId: 1 });
    expect(aside().dataset.width).toBe("600");
    fireEvent.pointerUp(handle, { clientX: 100, pointerId: 1 });
    expect(handle).not.toHaveClass("is-dragging");
    expect(document.body.style.cursor).toBe("");
    expect(localStorage.getItem(KEY)).toBe("600");
  });

  it("ignores other buttons than the primary one", () => {
    render(<Panel />);
    const handle = screen.getByTestId("handle");
    fireEvent.pointerDown(handle, { button: 2, clientX: 800 });
    fireEvent.pointerMove(handle, { clientX: 600 });
    expect(aside().dataset.width).toBe("420");
  });

  it("toggles between the widest and the default", () => {
    render(<Panel />);
    fireEvent.click(screen.getByText("toggle"));
    expect(aside().dataset.width).toBe("600");
    fireEvent.click(screen.getByText("toggle"));
    expect(aside().dataset.width).toBe("420");
  });
});
