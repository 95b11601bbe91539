import { describe, expect, it } from "vitest";
import { formatCount, formatMetric, formatSeconds, formatUsageTime, formatUsd, formatUsedOf, usageRange } from "./format";
import { usageTimeZone } from "./usageApi";

describe("usage figures", () => {
  it.each([
    [null, "—"],
    [0, "$0.00"],
    [0.0004, "<$0.001"],
    [0.004, "$0.004"],
    [12.5, "$12.50"],
    [999.994, "$999.99"],
    [1234.5, "$1,235"],
  ])("formatUsd(%s) is %s", (amount, text) => {
    expect(formatUsd(amount)).toBe(text);
  });

  it.each([
    [999, "999"],
    [1000, "1K"],
    [1500, "1.5K"],
    [12_345, "12K"],
    [2_500_000, "2.5M"],
    [25_000_000, "25M"],
    [1_100_000_000, "1.1B"],
  ])("formatCount(%s) is %s", (n, text) => {
    expect(formatCount(n)).toBe(text);
  });

  it.each([
    [45, "45s"],
    [720, "12m"],
    [5400, "1.5h"],
    [7200, "2h"],
    [50_400, "14h"],
  ])("formatSeconds(%s) is %s", (s, text) => {
    expect(formatSeconds(s)).toBe(text);
  });

  it.each([
    ["runs", 1, "1 run"],
    ["runs", 3, "3 runs"],
    ["minutes", 45, "45 min"],
    ["minutes", 90, "1.5 h"],
    ["minutes", 120, "2 h"],
    ["usd", 20, "$20.00"],
  ] as const)("formatMetric(%s, %s) is %s", (metric, amount, text) => {
    expect(formatMetric(metric, amount)).toBe(text);
  });

  it.each([
    ["minutes", 90, 120, "1.5 of 2 h"],
    ["minutes", 45, 60, "45 of 60 min"],
    ["runs", 4, 10, "4 of 10 runs"],
    ["usd", 3.2, 20, "$3.20 of $20.00"],
  ] as const)("formatUsedOf(%s, %s, %s) is %s", (metric, used, limit, text) => {
    expect(formatUsedOf(metric, used, limit)).toBe(text);
  });
});

describe("usageRange", () => {
  it.each([
    ["month", new Date(2026, 2, 31), { from: "2026-03-01", to: "2026-03-31" }],
    ["last-month", new Date(2026, 2, 31), { from: "2026-02-01", to: "2026-02-28" }],
    ["last-month", new Date(2026, 0, 5), { from: "2025-12-01", to: "2025-12-31" }],
    ["7d", new Date(2026, 2, 3), { from: "2026-02-25", to: "2026-03-03" }],
    ["30d", new Date(2026, 2, 1), { from: "2026-01-31", to: "2026-03-01" }],
  ] as const)("%s on %s", (preset, today, range) => {
    expect(usageRange(preset, today)).toEqual(range);
  });
});

describe("usage times", () => {
  it.each([
    ["a budget's midnight reset in its New York zone", "2027-01-01T05:00:00Z", "America/New_York", "Fri, Jan 1, 12:00 AM"],
    ["the same instant in UTC", "2027-01-01T05:00:00Z", "UTC", "Fri, Jan 1, 5:00 AM"],
    ["an afternoon in Kolkata", "2026-12-14T12:33:00Z", "Asia/Kolkata", "Mon, Dec 14, 6:03 PM"],
  ])("writes %s with the interface's clock", (_, time, zone, words) => {
    expect(formatUsageTime(time, zone)).toBe(words);
  });

  it("works in the profile's zone, and in this computer's when the profile names none it knows", () => {
    const device = Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
    expect(usageTimeZone("Asia/Kolkata")).toBe("Asia/Kolkata");
    expect(usageTimeZone("")).toBe(device);
    expect(usageTimeZone(undefined)).toBe(device);
    expect(usageTimeZone("Mars/Olympus_Mons")).toBe(device);
  });
});
