import { describe, expect, it } from "vitest";
import { activeStatus, proposedCustomTime, statusExpiry, statusSummary, statusUntilText, type ClearAfter } from "./status";

// Local times, so the cases read the same in any zone. 13 December 2026 is a Sunday.
const at = (day: number, hour: number, minute = 0, second = 0) => new Date(2026, 11, day, hour, minute, second);

describe("statusExpiry", () => {
  const cases: [ClearAfter, Date, Date | null][] = [
    ["never", at(14, 9), null],
    ["30m", at(14, 9, 50), at(14, 10, 20)],
    ["1h", at(14, 23, 30), at(15, 0, 30)],
    ["4h", at(14, 9), at(14, 13)],
    ["today", at(14, 9), at(14, 23, 59, 59)],
    ["week", at(14, 9), at(20, 23, 59, 59)],
    // A Sunday's "This week" is that same evening.
    ["week", at(13, 22), at(13, 23, 59, 59)],
    ["week", at(19, 23), at(20, 23, 59, 59)],
  ];
  it.each(cases)("%s from %s", (choice, now, expected) => {
    expect(statusExpiry(choice, now)).toEqual(expected);
  });

  it("takes the picked time for custom", () => {
    expect(statusExpiry("custom", at(14, 9), at(16, 8))).toEqual(at(16, 8));
  });
});

describe("statusUntilText", () => {
  const now = at(14, 9).getTime();
  const cases: [string | null, string | null][] = [
    [null, null],
    ["not a time", null],
    [at(14, 15, 5).toISOString(), "until 3:05 PM"],
    [at(15, 9).toISOString(), "until tomorrow, 9:00 AM"],
    [at(18, 12).toISOString(), "until Friday"],
    [at(21, 12).toISOString(), "until Mon, Dec 21"],
  ];
  it.each(cases)("%s reads %s", (expiresAt, expected) => {
    expect(statusUntilText(expiresAt, now)).toBe(expected);
  });
});

describe("activeStatus and statusSummary", () => {
  const now = at(14, 9).getTime();
  it("drops empty and expired statuses, keeps the rest", () => {
    expect(activeStatus(null, now)).toBeNull();
    expect(activeStatus({ emoji: "", text: "", expiresAt: null }, now)).toBeNull();
    expect(activeStatus({ emoji: "🚌", text: "", expiresAt: at(14, 8).toISOString() }, now)).toBeNull();
    const live = { emoji: "🚌", text: "Commuting", expiresAt: at(14, 9, 30).toISOString() };
    expect(activeStatus(live, now)).toBe(live);
  });

  it("writes the text, or the emoji alone, with its end", () => {
    expect(statusSummary({ emoji: "🚌", text: "Commuting", expiresAt: at(14, 9, 30).toISOString() }, now)).toBe("Commuting · until 9:30 AM");
    expect(statusSummary({ emoji: "🌴", text: "", expiresAt: null }, now)).toBe("🌴");
  });
});

describe("proposedCustomTime", () => {
  it.each([
    [at(14, 9, 0), at(14, 10, 0)],
    [at(14, 9, 0, 1), at(14, 10, 15)],
    [at(14, 9, 50), at(14, 11, 0)],
  ])("from %s proposes %s", (now, expected) => {
    expect(proposedCustomTime(now)).toEqual(expected);
  });
});
