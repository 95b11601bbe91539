import { describe, expect, it } from "vitest";
import { appVersionLabel, isPlainColour, normalizeAllowedHost, type App } from "./api";
import { appIconText, parseAppIcon, pickGlyph } from "./icons";
import { boardDrop, calendarDays, canBoard, canCalendar, changedFields, filterToAdd } from "./dataRules";
import { appPeopleList, directoryOrder } from "./words";
import { moveWords } from "./AppSettings";
import { decisionStanding, publishChip } from "./AppMessageCard";

describe("app icons", () => {
  it.each([
    ["chart:plum", { glyph: "chart", tone: "plum" }],
    ["chart:purple", { glyph: "chart", tone: "slate" }],
    ["  Chart:PLUM ", { glyph: "chart", tone: "plum" }],
    ["📈", { glyph: "chart", tone: "slate" }],
    ["🗓️", { glyph: "calendar", tone: "plum" }],
    ["🗓\uFE0F", { glyph: "calendar", tone: "plum" }],
    ["☑", { glyph: "checklist", tone: "pine" }],
    ["🦄", { glyph: "dashboard", tone: "slate" }],
    ["", { glyph: "dashboard", tone: "slate" }],
  ])("%s draws %o", (text, icon) => {
    expect(parseAppIcon(text)).toEqual(icon);
  });

  it("writes the glyph alone with its own tone", () => {
    expect(appIconText({ glyph: "chart", tone: "slate" })).toBe("chart");
    expect(appIconText({ glyph: "chart", tone: "plum" })).toBe("chart:plum");
  });

  it("picking another glyph takes its tone, the same glyph keeps the chosen one", () => {
    const clay = { glyph: "dashboard", tone: "clay" } as const;
    expect(pickGlyph(clay, "checklist")).toEqual({ glyph: "checklist", tone: "pine" });
    expect(pickGlyph(clay, "dashboard")).toEqual(clay);
  });
});

describe("words", () => {
  it.each([
    [["Ana"], "Ana"],
    [["Ana", "Ben", "Cy"], "Ana, Ben and Cy"],
    [["A", "B", "C", "D", "E", "F", "G"], "A, B, C, D, E and 2 more"],
  ])("lists %o as %s", (names, text) => {
    expect(appPeopleList(names)).toBe(text);
  });

  it("puts a pinned app changed last month before an unpinned one changed today", () => {
    const today = new Date().toISOString();
    const lastMonth = new Date(Date.now() - 31 * 86_400_000).toISOString();
    const apps = [
      { id: "new", name: "New", roomId: "r", visibility: "room", updatedAt: today },
      { id: "pinned", name: "Pinned", roomId: "r", visibility: "room", updatedAt: lastMonth, pinned: true },
      { id: "old", name: "Old", roomId: "r", visibility: "room", updatedAt: lastMonth },
    ] as App[];
    expect(directoryOrder(apps).map((a) => a.id)).toEqual(["pinned", "new", "old"]);
  });

  it.each([
    [{ live: null }, "Draft"],
    [{ live: { number: 2, versionId: "v" }, draftChanged: false }, "v2"],
    [{ live: { number: 2, versionId: "v" }, draftChanged: true }, "v2 · draft changed"],
  ])("labels %o as %s", (app, label) => {
    expect(appVersionLabel(app)).toBe(label);
  });

  it("says a move of seven new people with the first five and the rest counted", () => {
    const gain = ["A", "B", "C", "D", "E", "F", "G"].map((name) => ({ name }));
    const lines = moveWords({ to: { id: "r2", label: "#ops" }, gain, lose: [{ name: "Zed" }], records: 1, visibilityAfter: "room", pausesAutomations: 0 }, "workspace");
    expect(lines).toEqual([
      "A, B, C, D, E and 2 more will be able to open it and see its data (1 record).",
      "Zed won't any more.",
      "It's shared with the whole workspace now; in #ops only the people there will see it.",
    ]);
  });

  it("sends a standing only with publish, and none for asking every time", () => {
    expect(decisionStanding("publish", "ask")).toBeNull();
    expect(decisionStanding("publish", "24h")).toBe("24h");
    expect(decisionStanding("decline", "always")).toBeNull();
    expect(publishChip({ status: "published", number: 3 })).toBe("Published as v3");
  });
});

describe("allowed hosts", () => {
  it.each([
    ["API.Example.com/", "https://api.example.com"],
    ["http://api.example.com", "http://api.example.com"],
    ["https://api.example.com:8443/v1/things", "https://api.example.com:8443"],
    ["localhost:8080", "https://localhost:8080"],
    ["  https://Data.Example.org//  ", "https://data.example.org"],
  ])("keeps %s as %s", (input, origin) => {
    expect(normalizeAllowedHost(input)).toBe(origin);
  });

  it.each(["", "api.example.com; script-src *", "*.example.com", "https://", "ftp://files.example.com", "exa mple.com", "https://user:pw@example.com"])("refuses %j", (input) => {
    expect(normalizeAllowedHost(input)).toBeNull();
  });
});

describe("theme tokens", () => {
  it.each([
    ["#fff", true],
    ["#1b1a17", true],
    ["#1b1a17cc", true],
    ["rgb(10, 20, 30)", true],
    ["rgba(10,20,30,0.5)", true],
    ["red", false],
    ["url(https://evil.example/x.png)", false],
    ["#12", false],
    ["var(--x)", false],
    ["rgb(1,2,3); background: url(x)", false],
  ])("%s is plain: %s", (value, plain) => {
    expect(isPlainColour(value)).toBe(plain);
  });
});

describe("data rules", () => {
  const entity = (types: string[]) => ({ fields: Object.fromEntries(types.map((t, i) => [`f${i}`, { type: t as never }])) });

  it("adds an empty test without a value and refuses a value test without one", () => {
    expect(filterToAdd("status", "empty", "")).toEqual({ field: "status", op: "empty" });
    expect(filterToAdd("title", "contains", "  ")).toBeNull();
    expect(filterToAdd("title", "contains", "ship")).toEqual({ field: "title", op: "contains", value: "ship" });
  });

  it.each([
    [["text"], false, false],
    [["text", "select"], true, false],
    [["datetime"], false, true],
    [["select", "date"], true, true],
  ])("fields %o: board %s, calendar %s", (types, board, calendar) => {
    expect(canBoard(entity(types))).toBe(board);
    expect(canCalendar(entity(types))).toBe(calendar);
  });

  it("starts a month whose 1st is a Monday on that day, always with 42 days", () => {
    const june2026 = calendarDays(2026, 5); // 1 June 2026 is a Monday
    expect(june2026).toHaveLength(42);
    expect(june2026[0]).toBe("2026-06-01");
    const may2026 = calendarDays(2026, 4); // 1 May 2026 is a Friday
    expect(may2026[0]).toBe("2026-04-27");
    expect(may2026).toHaveLength(42);
  });

  it("saves a cleared JSON field as null and only what changed", () => {
    const e = { fields: { meta: { type: "json" as const }, title: { type: "text" as const }, n: { type: "number" as const } } };
    const record = { id: "r", data: { meta: { a: 1 }, title: "Same", n: 3 } };
    expect(changedFields(e, record, { meta: "  ", title: "Same", n: "3" })).toEqual({ meta: null });
    expect(changedFields(e, record, { meta: '{"a":1}', title: "New", n: "" })).toEqual({ title: "New", n: null });
    expect(() => changedFields(e, record, { meta: "{oops" })).toThrow("Meta isn't valid JSON.");
  });

  it("a card dropped on its own column changes nothing", () => {
    const record = { id: "r", data: { status: "Doing" } };
    expect(boardDrop(record, "status", "Doing")).toBeNull();
    expect(boardDrop({ id: "r", data: {} }, "status", null)).toBeNull();
    expect(boardDrop(record, "status", "Done")).toEqual({ status: "Done" });
    expect(boardDrop(record, "status", null)).toEqual({ status: null });
  });
});
