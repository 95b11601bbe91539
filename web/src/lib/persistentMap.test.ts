import { describe, expect, it } from "vitest";
import { PersistentMap } from "./persistentMap";

function sorted<T>(map: PersistentMap<T>): (readonly [string, T])[] {
  return [...map.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
}

describe("PersistentMap", () => {
  it("answers what a plain Map answers through a long run of sets and deletes, and every earlier version keeps its entries", () => {
    // 300 keys over 32 buckets: every bucket holds several, so in-bucket changes are covered.
    let seed = 11;
    const next = () => (seed = (seed * 1103515245 + 12345) >>> 0) % 300;
    let map = PersistentMap.empty<number>();
    const model = new Map<string, number>();
    const versions: [PersistentMap<number>, [string, number][]][] = [];
    for (let step = 0; step < 3000; step++) {
      const key = `room-${next()}`;
      if (step % 3 === 2) {
        map = map.delete(key);
        model.delete(key);
      } else {
        map = map.set(key, step);
        model.set(key, step);
      }
      if (step % 250 === 0) versions.push([map, [...model].sort(([a], [b]) => (a < b ? -1 : 1))]);
    }
    expect(map.size).toBe(model.size);
    expect(sorted(map)).toEqual([...model].sort(([a], [b]) => (a < b ? -1 : 1)));
    for (let k = 0; k < 300; k++) {
      expect(map.get(`room-${k}`)).toBe(model.get(`room-${k}`));
      expect(map.has(`room-${k}`)).toBe(model.has(`room-${k}`));
    }
    for (const [version, entries] of versions) expect(sorted(version)).toEqual(entries);
  });

  it("answers itself when a change changes nothing, and a new map otherwise", () => {
    const list = ["a"];
    const map = PersistentMap.from({ r1: list });
    expect(map.set("r1", list)).toBe(map);
    expect(map.delete("r2")).toBe(map);
    const changed = map.set("r1", ["a"]);
    expect(changed).not.toBe(map);
    expect(map.get("r1")).toBe(list);
  });

  it.each([
    ["an id named like an object's own property", "__proto__"],
    ["a constructor-like id", "constructor"],
    ["an empty id", ""],
    ["a non-Latin id", "комната-7"],
  ])("keeps %s as a plain entry", (_, key) => {
    const map = PersistentMap.empty<number>().set(key, 1);
    expect(map.get(key)).toBe(1);
    expect(map.has("toString")).toBe(false);
    expect(map.toObject()).toEqual(Object.fromEntries([[key, 1]]));
    expect(map.delete(key).size).toBe(0);
  });

  it("lists keys in the order they were first set, as a plain object does", () => {
    const plain: Record<string, number> = {};
    let map = PersistentMap.empty<number>();
    const steps: [string, number | null][] = [["c", 1], ["a", 2], ["b", 3], ["c", 4], ["a", null], ["d", 5], ["a", 6]];
    for (const [key, value] of steps) {
      if (value === null) {
        delete plain[key];
        map = map.delete(key);
      } else {
        plain[key] = value;
        map = map.set(key, value);
      }
    }
    expect(map.keys()).toEqual(Object.keys(plain));
    expect(map.values()).toEqual(Object.values(plain));
  });

  it("builds from an object or from pairs, a later pair winning", () => {
    expect(PersistentMap.from({ a: 1, b: 2 }).toObject()).toEqual({ a: 1, b: 2 });
    const fromPairs = PersistentMap.from([
      ["a", 1],
      ["a", 3],
    ] as const);
    expect(fromPairs.get("a")).toBe(3);
    expect(fromPairs.size).toBe(1);
  });
});
