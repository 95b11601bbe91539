import { describe, expect, it } from "vitest";
import {
  firstFolder,
  historyBlockReason,
  importDayLabel,
  importOutcome,
  orderComputers,
  pathBaseName,
  shortenHomePath,
  togglePick,
  type HistoryComputer,
  type HistorySession,
} from "./historyRules";

const session = (i: number, fields: Partial<HistorySession> = {}): HistorySession => ({
  runtime: "claude-code",
  sessionId: `s${i}`,
  title: `Session ${i}`,
  messages: 4,
  startedAt: "2026-03-01T10:00:00Z",
  updatedAt: "2026-03-01T11:00:00Z",
  ...fields,
});

describe("history import", () => {
  it.each([
    ["/home/maya/code/harbor", "~/code/harbor"],
    ["/Users/maya", "~"],
    ["C:\\Users\\maya\\src\\app", "~\\src\\app"],
    ["/srv/home/maya", "/srv/home/maya"],
    ["", ""],
  ])("shortens %j to %j", (path, short) => {
    expect(shortenHomePath(path)).toBe(short);
  });

  it.each([
    ["/home/maya/code/harbor/", "harbor"],
    ["C:\\work\\site", "site"],
  ])("names the folder of %j %j", (path, name) => {
    expect(pathBaseName(path)).toBe(name);
  });

  it.each([
    [new Date(2026, 2, 10, 1), "Today"],
    [new Date(2026, 2, 9, 23), "Yesterday"],
    [new Date(2026, 1, 3), "Feb 3"],
    [new Date(2025, 11, 24), "Dec 24, 2025"],
  ])("labels the day %s", (time, label) => {
    expect(importDayLabel(time, new Date(2026, 2, 10, 15))).toBe(label);
  });

  const laptop: HistoryComputer = { id: "a", name: "laptop", online: true, info: { historyImport: true } };
  const old: HistoryComputer = { id: "b", name: "box", online: true, info: {} };
  const away: HistoryComputer = { id: "c", name: "attic", online: false, info: { historyImport: true } };

  it("blocks an offline computer and one whose gateway can't read history", () => {
    expect(historyBlockReason(away)).toBe("attic is offline. Start Quorvane's gateway there to see its history.");
    expect(historyBlockReason(old)).toBe("Update Quorvane's gateway on box to import its history.");
    expect(historyBlockReason(laptop)).toBeNull();
    expect(orderComputers([away, old, laptop], "c").map((c) => c.id)).toEqual(["c", "a", "b"]);
  });

  it("starts in the agent's working folder", () => {
    const folders = [{ path: "/home/m/notes", claudeCode: 1, codex: 0, lastActiveAt: "" }, { path: "/home/m/code/harbor", claudeCode: 2, codex: 1, lastActiveAt: "" }];
    expect(firstFolder(folders, "~/code/harbor/")?.path).toBe("/home/m/code/harbor");
    expect(firstFolder(folders, "~/elsewhere")?.path).toBe("/home/m/notes");
  });

  it("refuses a 21st pick and sessions with nothing new, but takes one with new turns", () => {
    let picked: HistorySession[] = [];
    for (let i = 0; i < 21; i++) picked = togglePick(picked, session(i));
    expect(picked.length).toBe(20);
    expect(picked.some((p) => p.sessionId === "s20")).toBe(false);
    expect(togglePick([], session(1, { imported: true }))).toEqual([]);
    expect(togglePick([], session(2, { imported: true, newTurns: 3 })).map((p) => p.sessionId)).toEqual(["s2"]);
    expect(togglePick(picked, session(0)).length).toBe(19);
  });

  it.each([
    [[{ status: "imported", conversationId: "c1" }, { status: "failed", error: "Gone" }], "Imported 1 conversation. 1 couldn't be: Gone", false, "c1"],
    [[{ status: "imported", conversationId: "c1" }, { status: "appended", conversationId: "c2" }], "Imported 1 conversation, added new turns to 1.", false, "c1"],
    [[{ status: "appended", conversationId: "c2" }], "Added new turns to 1.", false, "c2"],
    [[{ status: "unchanged", conversationId: "c2" }], "Nothing new to import.", false, null],
    [[{ status: "failed", error: "Offline" }], "Couldn't import it: Offline", true, null],
  ] as const)("reports %j", (results, text, danger, openId) => {
    expect(importOutcome(results as never)).toEqual({ text, danger, openId });
  });
});
