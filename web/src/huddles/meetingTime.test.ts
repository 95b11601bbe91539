import { describe, expect, it } from "vitest";
import { answersSummary, collectPassed, dateAfterWeeks, meetingWhen, nextQuarterHour, otherZoneTime, repeatWords, startsIn, zonedInstant, zonedParts, type PassedMeeting } from "./meetingTime";
import type { Meeting } from "./meetingTypes";
import { meeting as testMeeting } from "./testHuddle";

const PARIS = "Europe/Paris";
const NY = "America/New_York";
const meeting = (fields: Partial<Meeting>): Meeting =>
  testMeeting({
    title: "Design review",
    hostId: "maya",
    startsAt: "2026-03-10T13:00:00Z",
    endsAt: "2026-03-10T13:30:00Z",
    opensAt: "2026-03-10T12:50:00Z",
    firstStartsAt: "2026-03-10T13:00:00Z",
    timeZone: PARIS,
    repeat: null,
    invitees: [],
    ...fields,
  });

describe("time words", () => {
  it("shows a Paris meeting in New York time, with the Paris time only when it reads differently", () => {
    const m = meeting({});
    // 14:00 in Paris on 10 March is 09:00 in New York (New York already moved its clocks, Paris not yet).
    expect(meetingWhen(m, Date.parse("2026-03-10T10:00:00Z"), NY, "en-US")).toBe("Today, 9:00 AM–9:30 AM");
    expect(meetingWhen(m, Date.parse("2026-03-09T15:00:00Z"), NY, "en-US")).toBe("Tomorrow, 9:00 AM–9:30 AM");
    expect(meetingWhen(m, Date.parse("2026-03-05T15:00:00Z"), NY, "en-US")).toBe("Tue Mar 10, 9:00 AM–9:30 AM");
    expect(otherZoneTime(m, NY, "en-US")).toBe("2:00 PM in Paris");
    expect(otherZoneTime(m, PARIS, "en-US")).toBeNull();
    expect(otherZoneTime(meeting({ timeZone: "America/Los_Angeles" }), NY, "en-US")).toBe("6:00 AM in Los Angeles");
  });

  it.each([
    [null, null],
    [[0, 1, 2, 3, 4, 5, 6], "Every day"],
    [[5, 4, 3, 2, 1], "Every weekday"],
    [[1, 3], "Weekly on Mondays and Wednesdays"],
    [[1, 3, 5], "Weekly on Mondays, Wednesdays and Fridays"],
    [[1, 2, 3, 4, 5, 6], "Weekly on Mondays, Tuesdays, Wednesdays, Thursdays, Fridays and Saturdays"],
  ])("repeatWords(%j) = %s", (days, words) => {
    expect(repeatWords(days ? { kind: "weekly", days } : null)).toBe(words);
  });

  const at = Date.parse("2026-03-10T13:00:00Z");
  it.each([
    [0, "now"],
    [1, "in 1 minute"],
    [59, "in 59 minutes"],
    [60, "in 1 hour"],
    [150, "in 3 hours"],
    [2879, "in 48 hours"],
    [2880, "in 2 days"],
    [-1, "started 1 minute ago"],
    [-12, "started 12 minutes ago"],
  ])("startsIn %d minutes ahead reads %s", (minutes, words) => {
    expect(startsIn({ startsAt: new Date(at).toISOString() }, at - minutes * 60_000)).toBe(words);
  });

  it("sums answers with singular forms", () => {
    expect(answersSummary({ invitees: [{ memberId: "a", response: "yes" }, { memberId: "b", response: "none" }] })).toBe("1 going · 1 hasn't answered");
    expect(answersSummary({ invitees: [{ memberId: "a", response: "no" }, { memberId: "b", response: "none" }, { memberId: "c", response: "none" }] })).toBe("1 can't · 2 haven't answered");
    expect(answersSummary({ invitees: [] })).toBe("Nobody invited by name");
  });
});

describe("zone arithmetic", () => {
  it.each([
    // Paris springs forward on 29 March 2026 at 02:00 → 03:00 and falls back on 25 October.
    [{ year: 2026, month: 3, day: 28, hour: 9, minute: 0 }, "2026-03-28T08:00:00.000Z"],
    [{ year: 2026, month: 3, day: 30, hour: 9, minute: 0 }, "2026-03-30T07:00:00.000Z"],
    [{ year: 2026, month: 10, day: 26, hour: 9, minute: 0 }, "2026-10-26T08:00:00.000Z"],
  ])("the wall time %j in Paris is %s", (wall, iso) => {
    expect(new Date(zonedInstant(wall, PARIS)).toISOString()).toBe(iso);
  });

  it("keeps the wall time across a change and counts weeks on the zone's calendar", () => {
    const monday = zonedInstant({ year: 2026, month: 3, day: 2, hour: 0, minute: 30 }, PARIS);
    expect(dateAfterWeeks(monday, 4, PARIS)).toBe("2026-03-30");
    const after = zonedParts(zonedInstant({ year: 2026, month: 3, day: 30, hour: 0, minute: 30 }, PARIS), PARIS);
    expect([after.day, after.hour, after.minute]).toEqual([30, 0, 30]);
  });

  it.each([
    ["16:52", "17:15", 15],
    ["09:10", "09:45", 30],
    ["09:15", "09:30", 15],
    ["23:50", "00:15", 15],
  ])("nextQuarterHour from %s is %s", (from, to, minutes) => {
    const [h, m] = from.split(":").map(Number);
    const d = nextQuarterHour(new Date(2026, 2, 10, h, m, 42), minutes);
    expect(`${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`).toBe(to);
    expect(d.getSeconds()).toBe(0);
  });
});

describe("collectPassed", () => {
  const now = Date.parse("2026-04-20T12:00:00Z");
  const ended = (id: string, startsAt: number, fields: Partial<Meeting> = {}) =>
    meeting({ id, startsAt: new Date(startsAt).toISOString(), endsAt: new Date(startsAt + 1_800_000).toISOString(), ...fields });

  it("adds ended occurrences without a huddle once, skipping cancelled and live ones", () => {
    const list = [ended("a", now - 3_600_000), ended("b", now - 3_600_000, { huddleId: "h" }), ended("c", now - 3_600_000, { status: "cancelled" }), ended("d", now + 60_000)];
    const once = collectPassed([], list, now);
    expect(once.map((p) => p.key)).toEqual([`a:${new Date(now - 3_600_000).toISOString()}`]);
    expect(collectPassed(once, list, now)).toBe(once);
  });

  it("keeps 100 at most, newest first, and forgets those older than 30 days", () => {
    const old: PassedMeeting[] = Array.from({ length: 100 }, (_, i) => {
      const m = ended(`o${i}`, now - (i + 2) * 3_600_000);
      return { key: `${m.id}:${m.startsAt}`, meeting: m };
    });
    const stale = ended("stale", now - 31 * 86_400_000);
    const next = collectPassed([...old, { key: "stale", meeting: stale }], [ended("new", now - 3_600_000)], now);
    expect(next).toHaveLength(100);
    expect(next[0]!.meeting.id).toBe("new");
    expect(next.some((p) => p.meeting.id === "o99")).toBe(false);
    expect(next.some((p) => p.meeting.id === "stale")).toBe(false);
  });
});
