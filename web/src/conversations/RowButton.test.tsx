import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { RowButton } from "./RowButton";

function renderButton() {
  const onClick = vi.fn();
  render(
    <RowButton className="qv-msg__who" aria-label="Priya's profile" data-profile-handle="priya" onClick={onClick}>
      <span>inside</span>
    </RowButton>,
  );
  return { button: screen.getByRole("button", { name: "Priya's profile" }), onClick };
}

describe("a row's button", () => {
  it("is a focusable button that is no form control", () => {
    const { button } = renderButton();
    expect(button.tabIndex).toBe(0);
    expect(button.tagName).not.toBe("BUTTON");
    expect(button.dataset.profileHandle).toBe("priya");
  });

  it.each([
    ["Enter as it goes down", () => ({ down: "Enter" }), 1],
    ["Enter held down, once", () => ({ down: "Enter", repeat: true }), 0],
    ["Space as it comes up", () => ({ down: " ", up: " " }), 1],
    ["Space going down only", () => ({ down: " " }), 0],
    ["another key", () => ({ down: "a", up: "a" }), 0],
  ])("is pressed by %s", (_case, keys, presses) => {
    const { button, onClick } = renderButton();
    const { down, up, repeat } = keys() as { down: string; up?: string; repeat?: boolean };
    const kept = fireEvent.keyDown(button, { key: down, repeat: repeat ?? false });
    if (up) fireEvent.keyUp(button, { key: up });
    expect(onClick).toHaveBeenCalledTimes(presses);
    // Enter and Space are the button's own: the list does not scroll with Space.
    expect(kept).toBe(down === "a");
  });

  it("is not pressed by keys meant for what is inside it", () => {
    const { button, onClick } = renderButton();
    fireEvent.keyDown(button.firstElementChild!, { key: "Enter" });
    expect(onClick).not.toHaveBeenCalled();
  });
});
