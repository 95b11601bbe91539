import { afterEach, describe, expect, it, vi } from "vitest";
import { placeCard } from "./cardPlacement";
import { localTimeText, zoneLabel, zoneOptions } from "./localTime";

const NOON_UTC = Date.UTC(2026, 11, 14, 12, 0);

describe("localTimeText", () => {
  afterEach(() => vi.restoreAllMocks());

  it("says how far ahead or behind a member is, against this computer's zone", () => {
    vi.spyOn(Date.prototype, "getTimezoneOffset").mockReturnValue(0);
    expect(localTimeText("Asia/Kolkata", NOON_UTC, "en-US")).toBe("5:30 PM local · 5.5 hours ahead of you");
    expect(localTimeText("America/New_York", NOON_UTC, "en-US")).toBe("7:00 AM local · 5 hours behind you");
    expect(localTimeText("Europe/Lisbon", NOON_UTC, "en-US")).toBe("12:00 PM local · same time as you");
    expect(localTimeText("Europe/Berlin", NOON_UTC, "en-US")).toBe("1:00 PM local · 1 hour ahead of you");
  });

  it("says nothing for an empty or unknown zone", () => {
    expect(localTimeText("", NOON_UTC)).toBeNull();
    expect(localTimeText("Mars/Olympus_Mons", NOON_UTC)).toBeNull();
  });
});

describe("zone names", () => {
  it("labels a zone by its place and short name", () => {
    expect(zoneLabel("America/Los_Angeles", NOON_UTC)).toBe("Los Angeles · PST");
    expect(zoneLabel("UTC", NOON_UTC)).toBe("UTC");
  });

  it("lists Not set first, then each zone once with its offset", () => {
    const options = zoneOptions("Asia/Kolkata", NOON_UTC, ["Asia/Kolkata", "America/St_Johns", "UTC"]);
    expect(options[0]).toEqual({ value: "", label: "Not set" });
    const labels = Object.fromEntries(options.map((o) => [o.value, o.label.replace(" · this computer", "")]));
    expect(labels["Asia/Kolkata"]).toBe("Asia/Kolkata (UTC+5:30)");
    expect(labels["America/St_Johns"]).toBe("America/St Johns (UTC−3:30)");
    expect(labels["UTC"]).toBe("UTC (UTC±0)");
    expect(options.filter((o) => o.value === "Asia/Kolkata")).toHaveLength(1);
    expect(options.filter((o) => o.label.endsWith(" · this computer"))).toHaveLength(1);
  });
});

describe("placeCard", () => {
  const view = { width: 1200, height: 800 };
  it.each([
    ["right of a short anchor", { left: 100, right: 160, top: 300, width: 60 }, 320, { left: 168, top: 292 }],
    ["a little in from a wide anchor", { left: 100, right: 500, top: 300, width: 400 }, 320, { left: 160, top: 292 }],
    ["left of an anchor near the right edge", { left: 1000, right: 1060, top: 300, width: 60 }, 320, { left: 688, top: 292 }],
    ["kept inside the bottom", { left: 100, right: 160, top: 700, width: 60 }, 320, { left: 168, top: 472 }],
    ["kept inside the top", { left: 100, right: 160, top: 2, width: 60 }, 320, { left: 168, top: 8 }],
  ])("%s", (_name, anchor, height, expected) => {
    expect(placeCard(anchor, height, view)).toEqual(expected);
  });
});
