import { describe, expect, it } from "vitest";
import { barMax, compareCells, comparisonChange, gaugeFraction, heatLead, heatLevel, lineRange, niceCeil, pointX, shortNumber, statusTone } from "./chartMath";

describe("numbers", () => {
  it.each([
    [1_234_567, "1.2M"],
    [12_345_678, "12M"],
    [1_234, "1.2k"],
    [12_345, "12k"],
    [7, "7"],
    [2.345, "2.3"],
  ])("%d reads %s", (x, text) => expect(shortNumber(x)).toBe(text));

  it.each([
    [0, 1],
    [100.8, 150],
    [7, 8],
    [10, 10],
    [0.3, 0.3],
  ])("nice ceiling of %d is %d", (v, nice) => expect(niceCeil(v)).toBeCloseTo(nice));
});

describe("chart geometry", () => {
  it("takes the nice ceiling of 1.05 x the largest total", () => {
    expect(barMax(1, [{ name: "a", values: [96] }], false)).toBe(150);
    expect(barMax(2, [{ name: "a", values: [40, 10] }, { name: "b", values: [50, 5] }], true)).toBe(100);
    expect(barMax(2, [{ name: "a", values: [40] }], false, 500)).toBe(500);
  });

  it("starts a line chart's axis near its values, not at 0, unless a value is negative", () => {
    expect(lineRange([{ name: "a", values: [100, 110] }])[0]).toBeCloseTo(98.5);
    const [bottom] = lineRange([{ name: "a", values: [-5, 10] }]);
    expect(bottom).toBeLessThan(-5);
    expect(lineRange([{ name: "a", values: [1, 2] }], { min: 0, max: 10 })).toEqual([0, 10]);
  });

  it("puts a single point in the middle", () => {
    expect(pointX(0, 1, 36, 410)).toBe(223);
    expect(pointX(2, 3, 0, 100)).toBe(100);
  });

  it("levels heat and lays out weeks from Monday", () => {
    expect([0, 1, 5, 10].map((v) => heatLevel(v, 10))).toEqual([0, 1, 2, 4]);
    expect(heatLead("2026-12-13")).toBe(6); // a Sunday
    expect(heatLead("2026-12-14")).toBe(0); // a Monday
  });

  it("clamps a gauge, compares before and after, sorts cells and colours statuses", () => {
    expect(gaugeFraction(150, 0, 100)).toBe(1);
    expect(comparisonChange(100, 80, "down")).toEqual({ text: "−20%", good: true });
    expect(comparisonChange(0, 80)).toEqual({ text: "+0%", good: true });
    expect([10, 9, 100].sort(compareCells)).toEqual([9, 10, 100]);
    expect(compareCells(10, "b")).toBeLessThan(0);
    expect(compareCells(undefined, "a")).toBeLessThan(0);
    expect(compareCells(9, "10")).toBeGreaterThan(0);
    expect(["Failed", "Healthy", "queued"].map(statusTone)).toEqual(["danger", "success", "neutral"]);
  });
});
