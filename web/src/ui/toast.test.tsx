import { act, fireEvent, render, screen } from "@testing-library/react";
import { ToastProvider, useToast, type ToastOptions } from "./toast";

let raise: (message: string, options?: ToastOptions) => void = () => {};
function Raiser() {
  raise = useToast();
  return null;
}

describe("toasts", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const setup = () =>
    render(
      <ToastProvider>
        <Raiser />
      </ToastProvider>,
    );

  it("shows one toast for four seconds", () => {
    setup();
    act(() => raise("Saved."));
    expect(screen.getByText("Saved.")).toBeInTheDocument();
    act(() => void vi.advanceTimersByTime(3999));
    expect(screen.getByText("Saved.")).toBeInTheDocument();
    act(() => void vi.advanceTimersByTime(1));
    expect(screen.queryByText("Saved.")).not.toBeInTheDocument();
  });

  it("replaces the toast and gives the new one a full four seconds", () => {
    setup();
    act(() => raise("First"));
    act(() => void vi.advanceTimersByTime(3000));
    act(() => raise("Second", { tone: "danger" }));
    expect(screen.queryByText("First")).not.toBeInTheDocument();
    act(() => void vi.advanceTimersByTime(3500));
    expect(screen.getByText("Second").closest(".qv-toast")).toHaveClass("qv-toast--danger");
    act(() => void vi.advanceTimersByTime(500));
    expect(screen.queryByText("Second")).not.toBeInTheDocument();
  });

  it("runs the action and removes the toast at once", () => {
    setup();
    const onAction = vi.fn();
    act(() => raise("Removed.", { action: "Undo", onAction }));
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    expect(onAction).toHaveBeenCalledTimes(1);
    expect(screen.queryByText("Removed.")).not.toBeInTheDocument();
  });

  it("does nothing outside a provider", () => {
    render(<Raiser />);
    expect(() => act(() => raise("Nobody hears this"))).not.toThrow();
  });
});
