import { describe, expect, it } from "vitest";
import { extentOf, ownValue, setOwn, textOrAbsent } from "./outside";

describe("reading outside data", () => {
  const table: Record<string, string> = { done: "Passed" };
  it.each<[unknown, string | undefined]>([
    ["done", "Passed"],
    ["__proto__", undefined],
    ["constructor", undefined],
    ["toString", undefined],
    ["hasOwnProperty", undefined],
    [5, undefined],
    [{ toString: () => "done" }, undefined],
  ])("looks %j up among the table's own entries only", (key, found) => {
    expect(ownValue(table, key)).toBe(found);
  });

  it("sets an entry named __proto__ as the table's own, leaving its prototype", () => {
    const out: Record<string, unknown> = {};
    setOwn(out, "__proto__", "x");
    expect(Object.getPrototypeOf(out)).toBe(Object.prototype);
    expect(ownValue(out, "__proto__")).toBe("x");
    expect(JSON.stringify(out)).toBe('{"__proto__":"x"}');
  });

  it.each<[unknown, string | undefined]>([
    ["text", "text"],
    ["", ""],
    [{ html: "x" }, undefined],
    [["a"], undefined],
    [7, undefined],
    [null, undefined],
  ])("reads %j as text: %j", (value, read) => {
    expect(textOrAbsent(value)).toBe(read);
  });

  it.each<[number[], [number, number] | null]>([
    [[], null],
    [[3], [3, 3]],
    [[2, -1, 9], [-1, 9]],
    [Array.from({ length: 500_000 }, (_, i) => i % 1000), [0, 999]],
  ])("finds the extent of %# without spreading the list", (values, extent) => {
    expect(extentOf(values)).toEqual(extent);
  });
});
