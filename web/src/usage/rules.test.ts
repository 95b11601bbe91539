import { describe, expect, it } from "vitest";
import { dayLabels, scaleTop } from "./chartScale";
import { changeText, limitError, limitValid, numberInput, pricesValid, type PriceDraft } from "./rules";
import { shownMetric } from "./UsageReport";

const row = (model: string, input = "1", output = "2", cacheRead = "", cacheWrite = ""): PriceDraft => ({ model, input, output, cacheRead, cacheWrite });

describe("budget limits", () => {
  it.each([
    ["runs", "2.5", false, "A whole number of runs"],
    ["runs", "3", true, null],
    ["runs", "0", false, "A whole number of runs"],
    ["usd", "0.5", true, null],
    ["usd", "0", false, "More than nothing"],
    ["usd", ".", false, "More than nothing"],
    ["minutes", "", false, null],
  ] as const)("%s %j → valid %s", (metric, typed, valid, error) => {
    expect(limitValid(metric, typed)).toBe(valid);
    expect(limitError(metric, typed)).toBe(error);
  });

  it("keeps only digits and dots as typed", () => {
    expect(numberInput("$1,2a.5")).toBe("12.5");
  });
});

describe("price rows", () => {
  it.each([
    ["one model and any other", [row("gpt-5"), row("*")], true],
    ["the same model in two spellings", [row("GPT-5"), row("gpt-5 ")], false],
    ["a star inside a name", [row("gpt-*")], false],
    ["no model", [row("  ")], false],
    ["a negative input", [row("gpt-5", "-1")], false],
    ["an empty output", [row("gpt-5", "1", "")], false],
    ["empty cache prices", [row("gpt-5", "1", "2", "", "")], true],
    ["a cache price that isn't a number", [row("gpt-5", "1", "2", ".", "")], false],
  ])("%s", (_name, rows, valid) => {
    expect(pricesValid(rows)).toBe(valid);
  });
});

describe("the report's numbers", () => {
  it.each([
    [120, 100, "+20% on"],
    [80, 100, "\u221220% on"],
    [100.2, 100, "Same as"],
    [5, 0, null],
  ])("change from %s to %s", (current, previous, text) => {
    expect(changeText(current, previous)).toBe(text);
  });

  it("opens on runs when nothing cost anything but runs happened", () => {
    expect(shownMetric("cost", { costUsd: 0, runs: 12 })).toBe("runs");
    expect(shownMetric("cost", { costUsd: 0, runs: 0 })).toBe("cost");
    expect(shownMetric("time", { costUsd: 0, runs: 12 })).toBe("time");
  });
});

describe("chart scale", () => {
  it.each([
    ["cost", 0, 1],
    ["runs", 0, 4],
    ["time", 0, 600],
    ["runs", 1, 2],
    ["runs", 3, 5],
    ["runs", 12, 20],
    ["cost", 0.34, 0.5],
    ["cost", 12.5, 20],
    ["cost", 100, 100],
    ["time", 45, 50],
    ["time", 150, 240],
    ["time", 5400, 7200],
  ] as const)("%s with a largest day of %s tops at %s", (metric, largest, top) => {
    expect(scaleTop(metric, largest)).toBeCloseTo(top);
  });

  it("labels every day of a week, and only the ends and the middle of a month", () => {
    const week = ["2026-12-07", "2026-12-08", "2026-12-09", "2026-12-10", "2026-12-11", "2026-12-12", "2026-12-13"];
    expect(dayLabels(week, "en-US").map((l) => l.text)).toEqual(["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]);
    const month = Array.from({ length: 31 }, (_, i) => `2026-12-${String(i + 1).padStart(2, "0")}`);
    expect(dayLabels(month, "en-US")).toEqual([
      { index: 0, text: "Dec 1", anchor: "start" },
      { index: 15, text: "Dec 16", anchor: "middle" },
      { index: 30, text: "Dec 31", anchor: "end" },
    ]);
  });
});
