import { describe, expect, it, vi } from "vitest";
import { booleanOrAbsent, extentOf, fieldsBeyond, isRecord, listOf, numberOrAbsent, ownValue, pictureAddress, setOwn, textOrAbsent, textsOf } from "./outside";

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

describe("reading outside lists and fields", () => {
  const readName = (item: unknown) => (isRecord(item) && typeof item.name === "string" ? item.name : null);

  it("keeps the items it can read and tells the dropped ones once per kind", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(listOf([{ name: "a" }, { name: 7 }, null, "b", { name: "c" }], readName, "a test row")).toEqual(["a", "c"]);
    expect(listOf([{ name: 1 }], readName, "a test row")).toEqual([]);
    expect(errors).toHaveBeenCalledTimes(1);
    errors.mockRestore();
  });

  it.each<[unknown]>([[null], [{ length: 2, 0: "x" }], ["ab"], [7]])("reads %j, which isn't a list, as an empty list", (value) => {
    expect(listOf(value, readName, "a test row")).toEqual([]);
    expect(textsOf(value)).toEqual([]);
  });

  it.each<[unknown, boolean, number | undefined, boolean | undefined]>([
    [{}, true, undefined, undefined],
    [[], false, undefined, undefined],
    [null, false, undefined, undefined],
    [3, false, 3, undefined],
    [Infinity, false, undefined, undefined],
    [Number.NaN, false, undefined, undefined],
    ["3", false, undefined, undefined],
    [true, false, undefined, true],
  ])("reads %j as a record (%j), a number (%j) and a boolean (%j)", (value, record, number, boolean) => {
    expect(isRecord(value)).toBe(record);
    expect(numberOrAbsent(value)).toBe(number);
    expect(booleanOrAbsent(value)).toBe(boolean);
  });

  it("keeps only the texts of a list", () => {
    expect(textsOf(["a", 1, null, "b", { toString: () => "c" }])).toEqual(["a", "b"]);
  });
});

describe("picture addresses from outside", () => {
  it.each<[unknown, string | undefined]>([
    ["https://cdn.example/e/party.png", "https://cdn.example/e/party.png"],
    ["HTTP://cdn.example/a.gif?size=2", "HTTP://cdn.example/a.gif?size=2"],
    ["/api/files/f1/emoji.png", "/api/files/f1/emoji.png"],
    ["  /api/files/f1.png\n", "/api/files/f1.png"],
    ["/api/files/o'brien.png", "/api/files/o'brien.png"],
    ["java\tscript:alert(1)", undefined],
    ["javascript:alert(1)", undefined],
    [" JavaScript:alert(1)", undefined],
    ["data:image/svg+xml,<svg onload=alert(1)>", undefined],
    ["blob:https://q.test/1", undefined],
    ["//evil.example/a.png", undefined],
    ["/\\evil.example/a.png", undefined],
    ["https:/evil.example", undefined],
    ['/a.png");background:url("https://evil.example', undefined],
    ["party.png", undefined],
    ["", undefined],
    [7, undefined],
    [{ url: "/a.png" }, undefined],
    [null, undefined],
  ])("reads %j as %j", (value, read) => {
    expect(pictureAddress(value)).toBe(read);
  });
});

describe("the fields a reader doesn't know", () => {
  it("keeps them, __proto__ as an own field, apart or on the record the reader built", () => {
    const raw = JSON.parse('{"id":"a","extra":[1],"__proto__":{"polluted":true}}') as Record<string, unknown>;
    const known = new Set(["id"]);
    const apart = fieldsBeyond(raw, known);
    expect(Object.keys(apart)).toEqual(["extra", "__proto__"]);
    const built = fieldsBeyond(raw, known, { id: "read" } as Record<string, unknown>);
    expect(built.id).toBe("read");
    expect(built.extra).toEqual([1]);
    for (const out of [apart, built]) expect(Object.getPrototypeOf(out)).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });
});
