import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeRunWorkspace, MEMBERS, RunProviders } from "../runs/testRuns";
import { JobLogList } from "./JobLogList";
import type { JobLogEntry } from "./premadeAgents";

const log = vi.hoisted(() => vi.fn());
vi.mock("../thinClients", () => ({ agentJobLogApi: () => ({ log }) }));

const at = (n: number) => new Date(Date.UTC(2026, 10, 2, 0, 0) + n * 60_000).toISOString();
const entry = (n: number, fields: Partial<JobLogEntry> = {}): JobLogEntry => ({ id: `e${n}`, question: `Question ${n}`, askedBy: "ann", roomId: "r1", createdAt: at(n), outcome: "answered", answer: `**Answer** ${n}`, ...fields });
const page = (from: number, count: number) => Array.from({ length: count }, (_, i) => entry(from - i));

const settle = () => act(async () => {
  await Promise.resolve();
  await Promise.resolve();
});

describe("JobLogList", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    log.mockReset();
  });
  afterEach(() => vi.useRealTimers());

  function show() {
    return render(
      <RunProviders workspace={fakeRunWorkspace()}>
        <JobLogList agent={MEMBERS.mine!} title="Questions" sub="Only you see this." empty="Nobody has asked it anything yet." />
      </RunProviders>,
    );
  }

  it("pages back with Older, and a reload every 15 seconds keeps the older pages below the fresh first page", async () => {
    log.mockResolvedValueOnce(page(100, 50)).mockResolvedValueOnce(page(50, 10)).mockResolvedValueOnce([entry(101), ...page(100, 49)]);
    const view = show();
    await settle();
    expect(view.container.querySelectorAll(".qv-joblog__entry")).toHaveLength(50);
    fireEvent.click(screen.getByRole("button", { name: "Older" }));
    await settle();
    expect(log).toHaveBeenLastCalledWith("mine", at(51));
    expect(view.container.querySelectorAll(".qv-joblog__entry")).toHaveLength(60);
    expect(screen.queryByRole("button", { name: "Older" })).toBeNull();
    await act(async () => {
      vi.advanceTimersByTime(15_000);
    });
    await settle();
    const questions = [...view.container.querySelectorAll(".qv-joblog__question")].map((q) => q.textContent);
    expect(questions).toHaveLength(61);
    expect(questions[0]).toBe("Question 101");
    expect(questions[60]).toBe("Question 41");
  });

  it("reads an unknown outcome as words, someone who left as Removed member, and opens one entry's answer", async () => {
    log.mockResolvedValueOnce([entry(2, { outcome: "timed_out", askedBy: "gone", answer: null, note: "The computer was asleep." }), entry(1)]);
    show();
    await settle();
    expect(screen.getByText("timed out").className).toContain("qv-badge--info");
    expect(screen.getByText(/^Removed member/)).toBeTruthy();
    const rows = screen.getAllByRole("button", { expanded: false });
    fireEvent.click(rows[0]!);
    expect(screen.getByText("No answer yet.")).toBeTruthy();
    fireEvent.click(rows[1]!);
    expect(screen.queryByText("No answer yet.")).toBeNull();
    expect(document.querySelector(".qv-md strong")?.textContent).toBe("Answer");
  });

  it("shows its empty words, and keeps an empty list when the first load fails", async () => {
    log.mockRejectedValueOnce(new Error("offline"));
    show();
    await settle();
    expect(screen.getByText("Nobody has asked it anything yet.")).toBeTruthy();
  });
});
