import { act, fireEvent, render, screen } from "@testing-library/react";
import { ConfirmButton } from "./Button";

describe("ConfirmButton", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("arms on the first press and acts on the second", () => {
    const onConfirm = vi.fn();
    render(
      <ConfirmButton confirmLabel="Really delete" onConfirm={onConfirm}>
        Delete
      </ConfirmButton>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    const armed = screen.getByRole("button", { name: "Really delete" });
    expect(armed).toHaveClass("qv-btn--danger");
    expect(onConfirm).not.toHaveBeenCalled();
    fireEvent.click(armed);
    expect(onConfirm).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("button", { name: "Delete" })).toBeInTheDocument();
  });

  it("disarms by itself four seconds after arming", () => {
    const onConfirm = vi.fn();
    render(
      <ConfirmButton confirmLabel="Really delete" onConfirm={onConfirm}>
        Delete
      </ConfirmButton>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    act(() => void vi.advanceTimersByTime(3999));
    expect(screen.getByRole("button", { name: "Really delete" })).toBeInTheDocument();
    act(() => void vi.advanceTimersByTime(1));
    expect(screen.getByRole("button", { name: "Delete" })).toBeInTheDocument();
    expect(onConfirm).not.toHaveBeenCalled();
  });
});
