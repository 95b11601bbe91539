import "../commands/pinnedClock";
import { describe, expect, it } from "vitest";
import { initialCustomMoment, timeList } from "./Pickers";
import { applyScheduledChange, type ScheduledMessage } from "./scheduledList";
import { describeSchedule, readClock, readDay, roundUpToStep, scheduleWhenText, schedulePresets } from "./words";

const wed = new Date(2026, 5, 10, 14, 0); // Wednesday

describe("readClock", () => {
  it.each([
    ["12am", "00:00"], ["12pm", "12:00"], ["930", "09:30"], ["0930", "09:30"], ["9.30", "09:30"], ["9h30", "09:30"], ["9h", "09:00"],
    ["9 pm", "21:00"], ["9:30p", "21:30"], ["noon", "12:00"], ["14:30", "14:30"],
    ["13pm", null], ["0am", null], ["24:00", null], ["9:60", null], ["", null],
  ])("%s", (text, value) => expect(readClock(text)).toBe(value));
});

describe("readDay", () => {
  const day = (y: number, m: number, d: number) => new Date(y, m - 1, d);
  it.each<[string, Date, boolean, Date | null]>([
    ["31 apr", wed, false, null],
    ["2026-02-30", wed, false, null],
    ["30/2", wed, true, null],
    ["1/2", wed, true, day(2027, 2, 1)],
    ["1/2", wed, false, day(2027, 1, 2)],
    ["oct 3", new Date(2026, 10, 5), false, day(2027, 10, 3)],
    ["3/10/26", wed, true, day(2026, 10, 3)],
    ["next mon", new Date(2026, 5, 15), false, day(2026, 6, 22)],
    ["mon", new Date(2026, 5, 15), false, day(2026, 6, 15)],
    ["sunday", new Date(2026, 5, 14), false, day(2026, 6, 14)],
    ["in 1 month", new Date(2026, 0, 31), false, day(2026, 3, 3)],
    ["tmrw", wed, false, day(2026, 6, 11)],
  ])("%s", (text, now, dayFirst, answer) => expect(readDay(text, now, dayFirst)).toEqual(answer));
});

describe("describing a moment", () => {
  it("words it, or says why it can't be taken", () => {
    const now = new Date(2026, 5, 10, 17, 0);
    expect(describeSchedule(new Date(2026, 5, 11, 9, 0), "Sends", { now })).toEqual({ text: "Sends tomorrow at 9:00 AM (in 16 hours)", error: false });
    expect(describeSchedule(new Date(2026, 5, 10, 16, 0), "Sends", { now }).text).toBe("That time has already passed.");
    expect(describeSchedule(new Date(2026, 5, 10, 17, 30), "Sends", { now, min: new Date(2026, 5, 10, 18, 0, 30) }).text).toBe("Pick today at 6:01 PM or later.");
    expect(describeSchedule(new Date(2027, 5, 10, 17, 30), "Sends", { now, max: new Date(2027, 0, 1) }).text).toBe("That's too far ahead.");
  });

  it("names the zone across a daylight-saving change", () => {
    const now = new Date(2026, 9, 30, 12, 0);
    expect(describeSchedule(new Date(2026, 10, 2, 9, 0), "Sends", { now }).text).toMatch(/^Sends on Mon Nov 2 at 9:00 AM EST \(in 3 days\)$/);
  });

  it("rounds up to the step and lists times", () => {
    expect(roundUpToStep(new Date(2026, 5, 10, 10, 0, 30), 15)).toEqual(new Date(2026, 5, 10, 10, 15));
    expect(roundUpToStep(new Date(2026, 5, 10, 10, 0, 30), 1)).toEqual(new Date(2026, 5, 10, 10, 1));
    expect(timeList(15)).toHaveLength(96);
    expect(timeList(30)).toHaveLength(48);
  });

  it("offers presets and a first custom moment from the moment of opening", () => {
    const sunday = new Date(2026, 5, 14, 10, 0);
    expect(schedulePresets(sunday).map((p) => p.label)).toEqual(["In 30 minutes", "Tomorrow at 9:00 AM", "Monday at 9:00 AM (tomorrow)"]);
    expect(schedulePresets(wed)[2]).toMatchObject({ label: "Next Monday at 9:00 AM", at: new Date(2026, 5, 15, 9, 0) });
    expect(initialCustomMoment(new Date(2026, 5, 10, 22, 30))).toEqual(new Date(2026, 5, 11, 9, 0));
    expect(initialCustomMoment(new Date(2026, 5, 10, 6, 10))).toEqual(new Date(2026, 5, 10, 9, 0));
    expect(initialCustomMoment(new Date(2026, 5, 10, 10, 20))).toEqual(new Date(2026, 5, 10, 11, 0));
    expect(scheduleWhenText(new Date(2027, 2, 9, 9, 0), wed)).toBe("Tue, Mar 9, 2027 at 9:00 AM");
  });
});

describe("the scheduled list", () => {
  const item = (id: string, sendAt: string, status = "scheduled"): ScheduledMessage => ({ id, roomId: "r", parentId: null, body: id, sendAt, status });
  it("replaces, removes and sorts by instant", () => {
    const list = [item("a", "2026-06-10T10:00:00Z"), item("b", "2026-06-10T12:00:00Z")];
    expect(applyScheduledChange(list, item("c", "2026-06-10T11:00:00+00:00")).map((i) => i.id)).toEqual(["a", "c", "b"]);
    // "07:00-04:00" is 11:00 UTC: text order would put it first.
    expect(applyScheduledChange(list, item("d", "2026-06-10T07:00:00-04:00")).map((i) => i.id)).toEqual(["a", "d", "b"]);
    expect(applyScheduledChange(list, item("a", "2026-06-10T10:00:00Z", "sent")).map((i) => i.id)).toEqual(["b"]);
    expect(applyScheduledChange(list, item("b", "2026-06-10T09:00:00Z", "failed")).map((i) => [i.id, i.status])).toEqual([["b", "failed"], ["a", "scheduled"]]);
  });
});
