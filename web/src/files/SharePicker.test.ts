import type { Conversation } from "../api/types";
import { pickerRows } from "./SharePicker";

const c = (id: string, kind: Conversation["kind"], name?: string): Conversation => ({ id, kind, name, memberIds: [] });
const titles: Record<string, string> = { d1: "Theo Park", d2: "Priya Nair", a1: "Scout" };

describe("the share-in picker's list", () => {
  const all = [c("a1", "agent"), c("d2", "dm"), c("r2", "room", "ops"), c("d1", "dm"), c("r1", "room", "design")];
  it.each([
    ["", ["#design", "#ops", "Priya Nair", "Theo Park", "Scout"]],
    ["#op", ["#ops"]],
    ["PARK", ["Theo Park"]],
    ["s", ["#design", "#ops", "Scout"]],
    ["zzz", []],
  ])("search %j lists %j", (search, expected) => {
    expect(pickerRows(all, (x) => titles[x.id]!, search).map((r) => r.title)).toEqual(expected);
  });
});
