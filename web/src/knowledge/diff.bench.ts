import { bench, describe } from "vitest";
import { lineDiff } from "./diff";
import { scatteredEdit } from "./diff.fixture";

/*
 * Compares two 2,000-line texts with scattered changes, as history and proposals do.
 * Run with `npx vitest bench --run`; `make bench` times the same in the web engine.
 */

const { before, after } = scatteredEdit();

describe("page diffs", () => {
  bench("lineDiff of two 2,000-line texts with scattered changes", () => void lineDiff(before, after), { iterations: 5, time: 0, warmupIterations: 1, warmupTime: 0 });
});
