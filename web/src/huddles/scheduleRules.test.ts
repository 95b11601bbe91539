import { describe, expect, it } from "vitest";
import type { Meeting } from "./meetingTypes";
import { zonedInstant } from "./meetingTime";
import { meeting } from "./testHuddle";
import { initialForm, lengthChoices, notifyOn, repeatDays, requestBody, slotsFor, startOf, type ScheduleForm } from "./scheduleRules";

const ZONE = "Europe/Paris";
const weekly = (fields: Partial<Meeting> = {}): Meeting =>
  meeting({
    hostId: "maya",
    // Wednesday 4 March 2026, 10:00 in Paris.
    startsAt: "2026-03-04T09:00:00.000Z",
    endsAt: "2026-03-04T09:30:00.000Z",
    opensAt: "2026-03-04T08:50:00.000Z",
    firstStartsAt: "2026-03-04T09:00:00.000Z",
    timeZone: ZONE,
    invitees: [{ memberId: "theo", response: "none" }],
    ...fields,
  });

const edit = (m: Meeting) => initialForm({ meeting: m }, Date.parse("2026-03-01T08:00:00Z"), ZONE, null);

describe("the schedule form", () => {
  it("leaves notify off after a title-only edit and turns it on after a length edit", () => {
    const m = weekly();
    const form = edit(m);
    expect(form.repeat).toBe("weekly");
    expect(notifyOn({ ...form, title: "Weekly sync" }, m)).toBe(false);
    expect(notifyOn({ ...form, length: 45 }, m)).toBe(true);
    expect(notifyOn({ ...form, length: 45, notify: false }, m)).toBe(false);
    expect(notifyOn(initialForm({}, Date.now(), ZONE, null), undefined)).toBe(true);
  });

  it("offers a 120-minute meeting's own length among the choices", () => {
    expect(lengthChoices(120)).toEqual([15, 30, 45, 60, 90, 120]);
    expect(lengthChoices(30)).toEqual([15, 30, 45, 60, 90]);
  });

  it("keeps the first occurrence's weekday among picked days", () => {
    const form: ScheduleForm = { ...edit(weekly()), repeat: "custom", customDays: [1, 5] };
    expect(repeatDays(form, startOf(form))).toEqual([1, 3, 5]);
    expect(repeatDays({ ...form, customDays: [] }, startOf(form))).toEqual([3]);
  });

  it("sends four weeks from Monday 2 March as Monday 30 March in the meeting's zone, across the clock change", () => {
    const form: ScheduleForm = { ...initialForm({ roomId: "r1" }, Date.parse("2026-02-20T08:00:00Z"), ZONE, "#general"), day: { year: 2026, month: 3, day: 2 }, clock: "00:30", repeat: "weekly", ends: 4 };
    const body = requestBody(form, "Huddle in #general", undefined, false);
    expect(body.repeatUntil).toBe("2026-03-30");
    expect(body.repeat).toEqual({ kind: "weekly", days: [1] });
    expect(body.startsAt).toBe(new Date(zonedInstant({ year: 2026, month: 3, day: 2, hour: 0, minute: 30 }, ZONE)).toISOString());
    expect(body.roomId).toBe("r1");
    expect(body.access).toBeUndefined();
    expect(body).toMatchObject({ title: "Huddle in #general", durationMinutes: 30, timeZone: ZONE, remindMinutes: 10, notify: true, invite: { memberIds: [] } });
  });

  it("keeps the meeting's end date when asked and drops it without a repeat", () => {
    const m = weekly({ repeatUntil: "2026-06-01" });
    const form = edit(m);
    expect(form.ends).toBe(-1);
    expect(requestBody(form, "Sync", m, true).repeatUntil).toBe("2026-06-01");
    expect(requestBody({ ...form, repeat: "never" }, "Sync", m, true)).toMatchObject({ repeatUntil: null, repeat: null, access: "invited" });
    expect(requestBody(form, "Sync", m, true).invite).toBeUndefined();
  });

  it("lists today's slots after now, plus a chosen time off the grid", () => {
    const now = { year: 2026, month: 3, day: 10, hour: 16, minute: 52 };
    expect(slotsFor({ year: 2026, month: 3, day: 10 }, "17:15", now)).toEqual(["17:00", "17:15", "17:30", "18:00", "18:30", "19:00", "19:30", "20:00", "20:30", "21:00", "21:30"]);
    expect(slotsFor({ year: 2026, month: 3, day: 11 }, "09:00", now)[0]).toBe("07:00");
    expect(slotsFor({ year: 2026, month: 3, day: 10 }, "23:00", { ...now, hour: 22 })).toEqual(["23:00"]);
  });
});
