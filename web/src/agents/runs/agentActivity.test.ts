import { describe, expect, it } from "vitest";
import { statFigures } from "./AgentActivity";

describe("statFigures", () => {
  it.each([
    ["unknown until the stats arrive", null, ["—", "—", "—"]],
    ["an agent that never ran", {}, ["0", "—", "—"]],
    ["a used agent", { runsThisWeek: 12, averageSeconds: 95, successRate: 0.916 }, ["12", "1:35", "92%"]],
  ])("%s", (_name, stats, figures) => {
    expect(statFigures(stats)).toEqual(figures);
  });
});
