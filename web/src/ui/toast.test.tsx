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

  const texts = () => screen.queryAllByRole("status").map((t) => t.textContent);

  it("keeps a toast until it is read: a second one shows beneath it, each for its own four seconds", () => {
    setup();
    act(() => raise("Invite sent to a@example.com"));
    act(() => void vi.advanceTimersByTime(3000));
    act(() => raise("Couldn't email b. Share the code instead.", { tone: "danger" }));
    expect(texts()).toEqual(["Invite sent to a@example.com", "Couldn't email b. Share the code instead."]);
    act(() => void vi.advanceTimersByTime(1000));
    expect(texts()).toEqual(["Couldn't email b. Share the code instead."]);
    expect(screen.getByRole("status")).toHaveClass("qv-toast--danger");
    act(() => void vi.advanceTimersByTime(2999));
    expect(texts()).toHaveLength(1);
    act(() => void vi.advanceTimersByTime(1));
    expect(texts()).toEqual([]);
  });

  it("lets a toast beyond the three on screen wait its turn, then gives it its full four seconds", () => {
    setup();
    act(() => ["One", "Two", "Three", "Four"].forEach((t) => raise(t)));
    expect(texts()).toEqual(["One", "Two", "Three"]);
    act(() => void vi.advanceTimersByTime(4000));
    expect(texts()).toEqual(["Four"]);
    act(() => void vi.advanceTimersByTime(3999));
    expect(texts()).toEqual(["Four"]);
    act(() => void vi.advanceTimersByTime(1));
    expect(texts()).toEqual([]);
  });

  it("keeps an Undo toast's action while another toast arrives, and its action removes only it", () => {
    setup();
    const onAction = vi.fn();
    act(() => raise("Removed.", { action: "Undo", onAction }));
    act(() => raise("Saved."));
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    expect(onAction).toHaveBeenCalledTimes(1);
    expect(texts()).toEqual(["Saved."]);
  });

  it("says the same words once while they show", () => {
    setup();
    act(() => raise("Copied."));
    act(() => raise("Copied."));
    act(() => raise("Copied.", { tone: "danger" }));
    expect(texts()).toEqual(["Copied.", "Copied."]);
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
