import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { emitWorkspaceEvent } from "../api/events";
import { renderWorkspace } from "../workspace/testHarness";
import type { UsageApi, UsageReportData, UsageTotals } from "./usageApi";
import { UsageReport } from "./UsageReport";
import { USAGE_RELOAD_MS } from "./useUsageReport";

const fake = vi.hoisted(() => ({ api: null as unknown }));
vi.mock("./usageApi", async (original) => ({ ...(await original<typeof import("./usageApi")>()), useUsageApi: () => fake.api }));

const totals = (fields: Partial<UsageTotals> = {}): UsageTotals => ({ costUsd: 0, runs: 0, failed: 0, seconds: 0, toolCalls: 0, inputTokens: 0, outputTokens: 0, unpriced: 0, ...fields });

function report(fields: Partial<UsageReportData> = {}, days = 30): UsageReportData {
  return {
    totals: totals(),
    previous: totals(),
    days: Array.from({ length: days }, (_, i) => ({ day: `2026-11-${String(i + 1).padStart(2, "0")}`, costUsd: 0, runs: 0, seconds: 0, unpriced: 0 })),
    agents: [],
    people: [],
    places: [],
    models: [],
    top: [],
    budgets: [],
    notices: [],
    timeZone: "Asia/Kolkata",
    ...fields,
  };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function usageApi(answers: (() => Promise<UsageReportData>)[]) {
  const report = vi.fn(() => (answers.length > 1 ? answers.shift()! : answers[0]!)());
  return { report, prices: vi.fn(() => Promise.resolve([])), dismissNotice: vi.fn() } as unknown as UsageApi & { report: typeof report };
}

describe("usage report", () => {
  afterEach(() => vi.useRealTimers());

  it("reloads once for a burst of usage events, after the last", async () => {
    const api = usageApi([() => Promise.resolve(report())]);
    fake.api = api;
    renderWorkspace({ children: <UsageReport scope="mine" compact /> });
    await screen.findByText(/Days are in your time zone \(Asia\/Kolkata\)/);
    expect(api.report).toHaveBeenCalledTimes(1);
    vi.useFakeTimers();
    for (let i = 0; i < 3; i++) {
      act(() => emitWorkspaceEvent({ type: "usage.changed" }));
      act(() => void vi.advanceTimersByTime(500));
    }
    expect(api.report).toHaveBeenCalledTimes(1);
    act(() => void vi.advanceTimersByTime(USAGE_RELOAD_MS - 500));
    expect(api.report).toHaveBeenCalledTimes(2);
    act(() => void vi.advanceTimersByTime(5000));
    expect(api.report).toHaveBeenCalledTimes(2);
  });

  it("drops a report of an earlier range that arrives after the newer one", async () => {
    const slow = deferred<UsageReportData>();
    const api = usageApi([() => slow.promise, () => Promise.resolve(report({ totals: totals({ runs: 7, costUsd: 7 }) }, 7))]);
    fake.api = api;
    renderWorkspace({ children: <UsageReport scope="mine" compact /> });
    fireEvent.click(await screen.findByRole("tab", { name: "7 days" }));
    expect(await screen.findByText("$7.00")).toBeInTheDocument();
    await act(async () => slow.resolve(report({ totals: totals({ runs: 30, costUsd: 30 }) })));
    expect(screen.queryByText("$30.00")).toBeNull();
    expect(screen.getByText("$7.00")).toBeInTheDocument();
  });

  it("charts runs when 12 runs cost nothing, and says why they have no cost", async () => {
    const days = report().days.map((d, i) => (i < 12 ? { ...d, runs: 1, unpriced: 1, seconds: 60 } : d));
    fake.api = usageApi([() => Promise.resolve(report({ days, totals: totals({ runs: 12, unpriced: 12, seconds: 720 }) }))]);
    renderWorkspace({ children: <UsageReport scope="workspace" /> });
    expect(await screen.findByText("Runs each day")).toBeInTheDocument();
    expect(screen.getByRole("img", { name: "Runs, each day. Use the arrow keys for each day's numbers." })).toBeInTheDocument();
    expect(screen.getByText(/12 runs have no cost: its runtime didn't report one \(Codex doesn't\)\./)).toBeInTheDocument();
    expect(screen.getByText("Set prices for its models below.", { exact: false })).toBeInTheDocument();
  });

  it("shows the failure with a way to try again, and keeps the last report when a reload fails", async () => {
    const api = usageApi([() => Promise.reject(new Error("The server is busy.")), () => Promise.resolve(report({ totals: totals({ runs: 2, costUsd: 2 }) })), () => Promise.reject(new Error("Gone."))]);
    fake.api = api;
    renderWorkspace({ children: <UsageReport scope="mine" compact /> });
    expect(await screen.findByRole("alert")).toHaveTextContent("Couldn't load usage: The server is busy.");
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("$2.00")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("tab", { name: "7 days" }));
    await waitFor(() => expect(api.report).toHaveBeenCalledTimes(3));
    expect(screen.getByText("$2.00")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
