import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { renderWorkspace } from "../workspace/testHarness";
import { ConnectionBanner } from "./ConnectionBanner";

describe("connection banner", () => {
  beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
  afterEach(() => vi.useRealTimers());

  it("says reconnecting, then counts down to the next attempt, and retries at once on request", async () => {
    const harness = renderWorkspace({ children: <ConnectionBanner /> });
    await waitFor(() => expect(screen.getByText("Reconnecting…")).toBeInTheDocument());
    act(() => harness.stream.status("online"));
    expect(screen.queryByRole("status")).toBeNull();

    act(() => harness.stream.status("offline", 3));
    const banner = () => screen.getByRole("alert").textContent;
    expect(banner()).toBe("You're offline. Retrying in 3s. You can read, but sending is paused until you're back.Retry now");
    act(() => void vi.advanceTimersByTime(1000));
    expect(banner()).toContain("Retrying in 2s.");
    act(() => void vi.advanceTimersByTime(2000));
    expect(banner()).toContain("You're offline. Retrying… You can read");

    fireEvent.click(screen.getByRole("button", { name: "Retry now" }));
    expect(harness.stream.retryNow).toHaveBeenCalledTimes(1);
  });
});
