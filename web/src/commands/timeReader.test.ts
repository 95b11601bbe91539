import "./pinnedClock";
import { describe, expect, it } from "vitest";
import { formatCommandTime, parseRecurrence, parseTime, parseWhen, whenFromEnd } from "./timeReader";
import { tokenizeArgs } from "./language";

// Wednesday 10 June 2026, 14:00 local.
const now = new Date(2026, 5, 10, 14, 0);
const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min).getTime();

describe("parseWhen", () => {
  it.each([
    ["tomorrow 9am", local(2026, 6, 11, 9), true],
    ["9am tomorrow", local(2026, 6, 11, 9), true],
    ["tomorrow 9", local(2026, 6, 11, 9), true],
    ["at 9", local(2026, 6, 11, 9), true],
    ["at 15", local(2026, 6, 10, 15), true],
    ["in 2h", local(2026, 6, 10, 16), true],
    ["2h", local(2026, 6, 10, 16), true],
    ["in 2 hours", local(2026, 6, 10, 16), true],
    ["in 3 days", local(2026, 6, 13), false],
    ["wed", local(2026, 6, 17), false],
    ["this fri", local(2026, 6, 12), false],
    ["next mon", local(2026, 6, 15), false],
    ["next week", local(2026, 6, 15), false],
    ["eod", local(2026, 6, 10, 17), true],
    ["eow", local(2026, 6, 12, 17), true],
    ["tonight", local(2026, 6, 10, 20), true],
    ["oct 25", local(2026, 10, 25), false],
    ["25 oct", local(2026, 10, 25), false],
    ["25th oct", local(2026, 10, 25), false],
    ["october 25", local(2026, 10, 25), false],
    ["mar 3", local(2027, 3, 3), false],
    ["10/25", local(2026, 10, 25), false],
    ["2026-06-01", local(2026, 6, 1), false],
    ["at noon tomorrow", local(2026, 6, 11, 12), true],
    ["25 oct 2027 5pm", local(2027, 10, 25, 17), true],
    ["9 a.m. tomorrow", local(2026, 6, 11, 9), true],
  ])("%s", (text, at, hasTime) => {
    expect(parseWhen(text, { now })).toEqual({ at: new Date(at), hasTime });
  });

  it.each(["9", "2 hours", "this mon", "feb 30", "at seven", "mayy 3", ""])("%s reads as nothing", (text) => {
    expect(parseWhen(text, { now })).toBeNull();
  });

  it("reads the past direction and a day-first locale", () => {
    expect(parseWhen("a week ago", { now, direction: "past" })).toEqual({ at: new Date(local(2026, 6, 3)), hasTime: false });
    expect(parseWhen("2h", { now, direction: "past" })).toEqual({ at: new Date(local(2026, 6, 10, 12)), hasTime: true });
    expect(parseWhen("wed", { now, direction: "past" })?.at).toEqual(new Date(local(2026, 6, 3)));
    expect(parseWhen("10/25", { now, dayFirst: true })).toBeNull();
    expect(parseWhen("25/10", { now, dayFirst: true })?.at).toEqual(new Date(local(2026, 10, 25)));
  });

  it("keeps relative amounts exact across a daylight-saving change", () => {
    const before = new Date(2026, 10, 1, 0, 30); // 1 Nov 2026, the clocks go back at 2:00
    expect(parseWhen("in 3h", { now: before })?.at.getTime()).toBe(before.getTime() + 3 * 3_600_000);
    expect(parseWhen("tomorrow 9am", { now: before })?.at).toEqual(new Date(2026, 10, 2, 9));
  });
});

describe("clock words", () => {
  it.each([
    ["12am", true, { hours: 0, minutes: 0 }],
    ["12pm", true, { hours: 12, minutes: 0 }],
    ["9:30p", false, { hours: 21, minutes: 30 }],
    ["13pm", true, null],
    ["9:60", true, null],
    ["930", true, null],
    ["9", false, null],
  ])("%s", (word, bare, time) => expect(parseTime(word, bare)).toEqual(time));
});

describe("whenFromEnd and wording", () => {
  it("takes the phrase after a link word", () => {
    const found = whenFromEnd(tokenizeArgs("Send the invoice by Fri"), { now }, ["by", "due", "on", "at"]);
    expect(found?.when.at).toEqual(new Date(local(2026, 6, 12)));
    expect(found?.rest.map((t) => t.text)).toEqual(["Send", "the", "invoice"]);
  });

  it("never reads a quoted token as a time", () => {
    expect(whenFromEnd(tokenizeArgs('Call "tomorrow"'), { now })).toBeNull();
  });

  it.each([
    [new Date(local(2026, 6, 10, 16)), "today 4:00 PM"],
    [new Date(local(2026, 6, 11, 9)), "tomorrow 9:00 AM"],
    [new Date(local(2026, 6, 12, 17)), "Fri 5:00 PM"],
    [new Date(local(2026, 10, 25, 9)), "Oct 25 9:00 AM"],
  ])("formatCommandTime %s", (at, words) => expect(formatCommandTime(at, now)).toBe(words));
});

describe("parseRecurrence", () => {
  it.each([
    ["weekdays at 8:30", { freq: "weekly", weekdays: [1, 2, 3, 4, 5] }, { hours: 8, minutes: 30 }, local(2026, 6, 11, 8, 30)],
    ["mon, wed, fri", { freq: "weekly", weekdays: [1, 3, 5] }, null, local(2026, 6, 12, 9)],
    ["mondays 9am", { freq: "weekly", weekdays: [1] }, { hours: 9, minutes: 0 }, local(2026, 6, 15, 9)],
    ["day at 15", { freq: "daily" }, { hours: 15, minutes: 0 }, local(2026, 6, 10, 15)],
  ])("%s", (text, recurrence, time, first) => {
    expect(parseRecurrence(text, now)).toEqual({ recurrence, time, first: new Date(first) });
  });

  it("carries a monthly day the next month lacks", () => {
    const end = new Date(2026, 0, 31, 10);
    expect(parseRecurrence("monthly", end)?.first).toEqual(new Date(2026, 2, 3, 9));
  });

  it.each(["fortnightly", "at seven mondays", "mon tomorrow"])("%s is no schedule", (text) => expect(parseRecurrence(text, now)).toBeNull());
});
