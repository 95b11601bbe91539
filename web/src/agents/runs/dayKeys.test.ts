import { describe, expect, it } from "vitest";
import { dateKeyToEndOfDay, isoToDateKey, parseDateKey } from "./dayKeys";

describe("day keys", () => {
  it.each(["2026-06-15", "2026-03-08", "2026-11-01", "2026-03-29", "2026-10-25"])("%s ends at 23:59:59 local time, daylight-saving days too", (key) => {
    const end = new Date(dateKeyToEndOfDay(key)!);
    expect([end.getHours(), end.getMinutes(), end.getSeconds()]).toEqual([23, 59, 59]);
    expect(isoToDateKey(end.toISOString())).toBe(key);
  });

  it.each(["", "2026-00-10", "2026-02-00", "2026-02-30", "26-1-1", null])("%j doesn't parse", (key) => {
    expect(parseDateKey(key)).toBeUndefined();
    expect(dateKeyToEndOfDay(key)).toBeNull();
  });

  it("reads no end as an empty key", () => {
    expect(isoToDateKey(null)).toBe("");
  });
});
