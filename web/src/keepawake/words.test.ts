import type { KeepAwakeState, Schedule } from "./types";
import { describeDays, describeHours, formatNextStart, keepAwakeBadgeText, keepAwakeSummary, loginItemDetail, nextScheduleStart, parseClockTime } from "./words";

// Monday 2 March 2026, 15:00 local time.
const MONDAY_3PM = new Date(2026, 2, 2, 15, 0);
const time = (h: number, m = 0) => new Date(2026, 0, 1, h, m).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });

const weeknights: Schedule = { id: "s1", name: "Weeknights", days: [0, 1, 2, 3, 4], start: "22:00", end: "07:00", enabled: true };

function state(extra: Partial<KeepAwakeState> = {}, schedules: Schedule[] = []): KeepAwakeState {
  return {
    settings: { once: null, schedules, whileAgents: false, onlyOnPower: true, keepDisplay: false },
    active: false,
    reason: null,
    heldBackByBattery: false,
    onBattery: false,
    workingHere: 0,
    error: null,
    platform: "linux",
    ...extra,
  };
}

describe("keep-awake wording", () => {
  it.each<[string, KeepAwakeState, "PC" | "computer", string, string, string]>([
    ["asleep without schedules", state(), "PC", "Sleeps as usual", "Nothing is keeping this PC awake.", "off"],
    ["asleep with Weeknights ahead", state({}, [weeknights]), "computer", "Sleeps as usual", `Next: Weeknights tonight at ${time(22)}.`, "off"],
    [
      "asleep with an unnamed schedule tomorrow",
      state({}, [{ ...weeknights, name: "", days: [1], start: "09:00" }]),
      "computer",
      "Sleeps as usual",
      `Next: Tue tomorrow at ${time(9)}.`,
      "off",
    ],
    ["on battery", state({ heldBackByBattery: true }), "PC", "Waiting for power", "On battery, this PC sleeps as usual. Plug it in to keep it awake.", "held"],
    [
      "a one-off without end",
      state({ active: true, reason: { kind: "once", until: null } }),
      "computer",
      "Awake until you turn it off",
      "This computer won't sleep on its own.",
      "on",
    ],
    [
      "a one-off ending tomorrow 07:00",
      state({ active: true, reason: { kind: "once", until: new Date(2026, 2, 3, 7, 0).getTime() } }),
      "PC",
      `Awake until tomorrow ${time(7)}`,
      "Then it sleeps as usual again.",
      "on",
    ],
    [
      "a nameless schedule",
      state({ active: true, reason: { kind: "schedule", id: "s1", name: "", end: "07:00" } }),
      "PC",
      "Awake · schedule",
      `Until ${time(7)}, as scheduled.`,
      "on",
    ],
    ["one agent", state({ active: true, reason: { kind: "agents", working: 1 } }), "PC", "Awake while agents work", "Because an agent is working on this PC.", "on"],
    ["three agents", state({ active: true, reason: { kind: "agents", working: 3 } }), "computer", "Awake while agents work", "Because 3 agents are working on this computer.", "on"],
  ])("%s", (_, given, computer, title, detail, tone) => {
    expect(keepAwakeSummary(given, MONDAY_3PM, computer)).toEqual({ title, detail, tone });
  });

  it("gives the badge the same end as the summary, and nothing while asleep", () => {
    const until = new Date(2026, 2, 3, 7, 0).getTime();
    expect(keepAwakeBadgeText(state({ active: true, reason: { kind: "once", until } }), MONDAY_3PM)).toBe(`Awake until tomorrow ${time(7)}`);
    expect(keepAwakeBadgeText(state({ active: true, reason: { kind: "once", until: null } }), MONDAY_3PM)).toBe("Awake");
    expect(keepAwakeBadgeText(state(), MONDAY_3PM)).toBeNull();
  });

  it("says today before 17:00 and tonight from then", () => {
    expect(formatNextStart(new Date(2026, 2, 2, 16, 59), MONDAY_3PM)).toBe(`today at ${time(16, 59)}`);
    expect(formatNextStart(new Date(2026, 2, 2, 17, 0), MONDAY_3PM)).toBe(`tonight at ${time(17)}`);
    expect(formatNextStart(new Date(2026, 2, 5, 9, 0), MONDAY_3PM)).toBe(`Thu at ${time(9)}`);
  });

  it("finds the earliest next start, skipping disabled and unreadable schedules", () => {
    const list = [
      { ...weeknights, id: "off", enabled: false, start: "16:00" },
      { ...weeknights, id: "bad", start: "25:00" },
      { ...weeknights, id: "later" },
      { ...weeknights, id: "sooner", start: "18:30", days: [0] },
    ];
    expect(nextScheduleStart(list, MONDAY_3PM)?.schedule.id).toBe("sooner");
    expect(nextScheduleStart([{ ...weeknights, days: [] }], MONDAY_3PM)).toBeNull();
  });

  it.each<[string, number | null]>([
    ["7:05", 425],
    [" 07:05 ", 425],
    ["24:00", null],
    ["7:5", null],
    ["7:05:00", null],
  ])("reads the clock time %j", (text, minutes) => {
    expect(parseClockTime(text)).toBe(minutes);
  });

  it.each<[number[], string]>([
    [[0, 1, 2, 3, 4, 5, 6], "Every day"],
    [[4, 3, 2, 1, 0, 0], "Weekdays"],
    [[6, 5], "Weekends"],
    [[], "No days"],
    [[0, 2], "Mon, Wed"],
  ])("names the days %j", (days, text) => {
    expect(describeDays(days)).toBe(text);
  });

  it("describes hours across midnight and a whole day", () => {
    expect(describeHours(weeknights)).toBe(`${time(22)} – ${time(7)} next day`);
    expect(describeHours({ start: "00:00", end: "00:00" })).toBe("All day");
  });
});

describe("the login item's words", () => {
  it.each([
    [true, true, "So schedules carry on after a restart. It opens in the system tray, without its window."],
    [true, null, "So schedules carry on after a restart. It opens in the system tray, without its window."],
    [true, false, "So schedules carry on after a restart. It opens with its window: this desktop has no system tray to keep it in."],
    [false, true, "So schedules carry on after a restart. It opens with its window."],
    [false, false, "So schedules carry on after a restart. It opens with its window."],
  ])("close to tray %s, tray %s: %s", (closeToTray, tray, words) => {
    expect(loginItemDetail({ closeToTray, tray, place: "system tray" })).toBe(words);
  });
});
