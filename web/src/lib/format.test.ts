// @vitest-environment jsdom
import {
  dayKey,
  firstName,
  formatAge,
  formatBytes,
  formatDayHeading,
  formatDuration,
  formatEdited,
  formatFullTimestamp,
  formatLastSeen,
  formatLongDate,
  formatMessageTime,
  formatWhen,
  formatWhenToday,
  joinSentences,
  joinWithAnd,
  pluralize,
  secondsSince,
  stripMeridiem,
  summarizeFileNames,
} from "./format";

// Local times, so the tests read the same in every time zone.
const NOW = new Date(2025, 2, 5, 15, 7); // Wed Mar 5 2025, 3:07 PM
const at = (y: number, m: number, d: number, h = 9, min = 5) => new Date(y, m - 1, d, h, min).toISOString();

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe("times", () => {
  it.each([
    [null, ""],
    [at(2025, 3, 5, 15, 7), "3:07 PM"],
    [at(2025, 3, 4, 9, 5), "Yesterday, 9:05 AM"],
    [at(2025, 2, 20), "Feb 20"],
    [at(2024, 12, 31), "Dec 31, 2024"],
    ["not a time", ""],
  ])("formatWhen(%j) = %j", (time, text) => {
    expect(formatWhen(time)).toBe(text);
  });

  it("formatWhenToday says Today for today only", () => {
    expect(formatWhenToday(at(2025, 3, 5, 0, 0))).toBe("Today, 12:00 AM");
    expect(formatWhenToday(at(2025, 3, 4, 23, 59))).toBe("Yesterday, 11:59 PM");
  });

  it.each([
    [at(2024, 12, 31, 22, 30), new Date(2025, 0, 1, 8), "Yesterday at 10:30 PM"],
    [at(2024, 12, 30, 22, 30), new Date(2025, 0, 1, 8), "Dec 30, 2024 at 10:30 PM"],
    [at(2025, 1, 1, 8, 0), new Date(2025, 0, 1, 9), "8:00 AM"],
    [at(2025, 2, 10, 13, 45), NOW, "Feb 10 at 1:45 PM"],
  ])("formatMessageTime(%j, %j) = %j", (time, reference, text) => {
    expect(formatMessageTime(time, reference)).toBe(text);
  });

  it.each([
    [1, "Saturday, March 1st"],
    [2, "Sunday, March 2nd"],
    [3, "Monday, March 3rd"],
    [11, "Tuesday, March 11th"],
    [12, "Wednesday, March 12th"],
    [13, "Thursday, March 13th"],
    [21, "Friday, March 21st"],
    [22, "Saturday, March 22nd"],
    [23, "Sunday, March 23rd"],
  ])("formatLongDate of March %i reads %j", (day, text) => {
    expect(formatLongDate(new Date(2025, 2, day), NOW)).toBe(text);
  });

  it("adds the year to long dates of another year, and heads days", () => {
    expect(formatLongDate(new Date(2024, 6, 4), NOW)).toBe("Thursday, July 4th, 2024");
    expect(formatDayHeading(at(2025, 3, 5))).toBe("Today");
    expect(formatDayHeading(at(2025, 3, 4))).toBe("Yesterday");
    expect(formatDayHeading(at(2025, 3, 3))).toBe("Monday, March 3rd");
    expect(formatFullTimestamp(at(2025, 3, 3, 14, 0))).toBe("Monday, March 3rd at 2:00 PM");
    expect(dayKey(at(2025, 3, 5))).toBe("2025-3-5");
  });

  it.each([
    [null, "never"],
    [at(2025, 3, 5, 8, 0), "today at 8:00 AM"],
    [at(2025, 3, 4, 8, 0), "yesterday at 8:00 AM"],
    [at(2023, 3, 1, 8, 0), "Mar 1 at 8:00 AM"],
  ])("formatLastSeen(%j) = %j", (time, text) => {
    expect(formatLastSeen(time)).toBe(text);
  });

  it("formats edits with the year only when it isn't this year", () => {
    expect(formatEdited(at(2025, 1, 2, 10, 0))).toBe("Edited Jan 2 at 10:00 AM");
    expect(formatEdited(at(2024, 1, 2, 10, 0))).toBe("Edited Jan 2, 2024 at 10:00 AM");
  });

  it("reads en-US whatever the browser's language", () => {
    const spy = vi.spyOn(navigator, "language", "get").mockReturnValue("de-DE");
    expect(formatMessageTime(at(2025, 2, 10, 13, 45))).toBe("Feb 10 at 1:45 PM");
    spy.mockRestore();
  });
});

describe("durations and ages", () => {
  it.each([
    [0, "0:00"],
    [59.6, "1:00"],
    [3600, "1:00:00"],
    [3725, "1:02:05"],
    [-5, "0:00"],
    [null, "—"],
    [Number.NaN, "—"],
  ])("formatDuration(%j) = %j", (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });

  it.each([
    [30, "just now"],
    [-120, "just now"],
    [90, "2 min"],
    [59 * 60 + 40, "1 h"],
    [5 * 3600, "5 h"],
    [36 * 3600, "2 days"],
    [30 * 3600, "1 day"],
  ])("formatAge of %i seconds ago reads %j", (ago, text) => {
    expect(formatAge(new Date(NOW.getTime() - ago * 1000).toISOString())).toBe(text);
  });

  it("measures seconds between two times", () => {
    expect(secondsSince(at(2025, 3, 5, 15, 6))).toBe(60);
    expect(secondsSince(null)).toBeNull();
    expect(secondsSince(at(2025, 3, 5, 15, 8), at(2025, 3, 5, 15, 7))).toBe(-60);
  });
});

describe("words, lists and sizes", () => {
  it.each([
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "1.5 KB"],
    [10_240, "10 KB"],
    [2_097_152, "2 MB"],
    [1_048_575, "1024 KB"],
    [5 * 1024 ** 4, "5120 GB"],
    [-1, ""],
    [Number.POSITIVE_INFINITY, ""],
  ])("formatBytes(%j) = %j", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it.each([
    [[], ""],
    [["Ana"], "Ana"],
    [["Ana", "Ben"], "Ana and Ben"],
    [["Ana", "Ben", "Cy"], "Ana, Ben and Cy"],
  ])("joinWithAnd(%j) = %j", (items, text) => {
    expect(joinWithAnd(items)).toBe(text);
  });

  it.each([
    [[], ""],
    [["Sent"], "Sent"],
    [["Sent to Ana", "Couldn't email Ben."], "Sent to Ana. Couldn't email Ben."],
    [["Done!", "", "  It waits for you  "], "Done! It waits for you"],
    [["Saved.", "Deploys has a form for you."], "Saved. Deploys has a form for you."],
  ])("joinSentences(%j) = %j", (texts, text) => {
    expect(joinSentences(texts)).toBe(text);
  });

  it("pluralizes, names first names and summarizes files", () => {
    expect([pluralize(1, "agent"), pluralize(0, "agent"), pluralize(2, "reply", "replies")]).toEqual(["1 agent", "0 agents", "2 replies"]);
    expect([firstName("Maya Chen"), firstName(""), firstName(undefined), firstName("  ")]).toEqual(["Maya", "Someone", "Someone", "Someone"]);
    expect(summarizeFileNames(["a.png", "b.pdf", "c.txt"])).toBe("a.png and 2 more files");
    expect(summarizeFileNames(["a.png", "b.pdf"])).toBe("a.png and 1 more file");
  });

  it.each([
    ["9:05 PM", "9:05"],
    ["9:05pm", "9:05"],
    ["21:05", "21:05"],
  ])("stripMeridiem(%j) = %j", (clock, text) => {
    expect(stripMeridiem(clock)).toBe(text);
  });
});
