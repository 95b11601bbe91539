// @vitest-environment jsdom
import type { Conversation } from "../api/types";
import {
  chooseStartConversation,
  frameLayout,
  frameShortcut,
  layoutBand,
  pushRecent,
  readWorkspaceMemory,
  stageContent,
  workspaceMemoryKey,
  writeWorkspaceMemory,
} from "./frameRules";
import { initialWorkspaceState, type WorkspaceState } from "./rules";
import { PersistentMap } from "../lib/persistentMap";

const room = (id: string, name: string, fields: Partial<Conversation> = {}): Conversation => ({ id, kind: "room", name, memberIds: ["me"], ...fields });

function state(open: Conversation[], archived: Conversation[] = []): WorkspaceState {
  const base = initialWorkspaceState({ id: "w", name: "W", capabilities: { files: false, mail: false, maxUploadBytes: 0, transcription: "off" } }, null);
  return {
    ...base,
    ready: true,
    conversations: PersistentMap.from(open.map((c) => [c.id, c] as const)),
    archived: Object.fromEntries(archived.map((c) => [c.id, c])),
  };
}

describe("frame widths", () => {
  it.each([
    [859, false, { narrow: true, rail: true, overlay: true }],
    [860, false, { narrow: false, rail: false, overlay: true }],
    [860, true, { narrow: false, rail: true, overlay: true }],
    [1099, false, { narrow: false, rail: false, overlay: true }],
    [1100, false, { narrow: false, rail: false, overlay: false }],
    [1600, true, { narrow: false, rail: true, overlay: false }],
  ])("%i px, folded %s", (width, folded, expected) => {
    expect(frameLayout(width, folded)).toEqual(expected);
    // the width the frame keeps lays it out the same, and widths within one layout keep one value
    expect(frameLayout(layoutBand(width), folded)).toEqual(expected);
  });

  it("keeps one width per layout", () => {
    expect(new Set([1, 500, 859].map(layoutBand)).size).toBe(1);
    expect(new Set([860, 1000, 1099].map(layoutBand)).size).toBe(1);
    expect(new Set([1100, 1200, 2560].map(layoutBand)).size).toBe(1);
    expect(new Set([859, 860, 1100].map(layoutBand)).size).toBe(3);
  });
});

describe("the conversation at start", () => {
  const general = room("g", "general");
  const alpha = room("a", "Alpha");
  const beta = room("b", "beta");
  const dm: Conversation = { id: "d", kind: "dm", memberIds: ["me", "x"] };

  it.each([
    ["#general without a remembered room", [beta, general, alpha], [], null, "g"],
    ["the first room by name without #general", [beta, alpha, dm], [], null, "a"],
    ["any conversation without rooms", [dm], [], null, "d"],
    ["nothing in an empty workspace", [], [], null, null],
    ["the remembered room", [general, beta], [], "b", "b"],
    ["a deleted remembered room falls back", [general, beta], [], "gone", "g"],
    ["an archived remembered room still opens", [general], [room("old", "old", { archivedAt: "2025-01-01T00:00:00Z" })], "old", "old"],
  ] as const)("%s", (_, open, archived, remembered, expected) => {
    expect(chooseStartConversation(state([...open], [...archived]), remembered)).toBe(expected);
  });
});

describe("the recent list", () => {
  it("keeps the last six opened, newest first, each once", () => {
    let recent: string[] = [];
    for (const id of ["r1", "r2", "r3", "r4", "r5", "r6", "r7"]) recent = pushRecent(recent, id);
    expect(recent).toEqual(["r7", "r6", "r5", "r4", "r3", "r2"]);
    expect(pushRecent(recent, "r4")).toEqual(["r4", "r7", "r6", "r5", "r3", "r2"]);
  });

  it("is stored per server and workspace and survives broken storage", () => {
    window.localStorage.clear();
    writeWorkspaceMemory("https://a.example", "w1", { last: "r2", recent: ["r2", "r1"] });
    expect(readWorkspaceMemory("https://a.example", "w1")).toEqual({ last: "r2", recent: ["r2", "r1"] });
    expect(readWorkspaceMemory("https://a.example", "w2")).toEqual({ last: null, recent: [] });
    window.localStorage.setItem(workspaceMemoryKey("https://b.example", "w1"), "{not json");
    expect(readWorkspaceMemory("https://b.example", "w1")).toEqual({ last: null, recent: [] });
    window.localStorage.setItem(workspaceMemoryKey("https://c.example", "w1"), JSON.stringify({ last: 4, recent: ["x", 5, ""] }));
    expect(readWorkspaceMemory("https://c.example", "w1")).toEqual({ last: null, recent: ["x"] });
  });
});

describe("the stage", () => {
  const withFeatures = (features: string[]) => ({ capabilities: { features } });
  it("shows the needs-newer page for an area whose feature is missing", () => {
    expect(stageContent("inbox", withFeatures([]), undefined, true)).toMatchObject({ kind: "needs-newer", feature: "inbox", icon: "inbox" });
    expect(stageContent("inbox", withFeatures(["inbox"]), undefined, true)).toEqual({ kind: "page", page: "inbox" });
    expect(stageContent("files", withFeatures([]), undefined, true)).toEqual({ kind: "page", page: "files" });
  });

  it("picks the agent chat view, the conversation view, or the empty stage", () => {
    const chat: Conversation = { id: "c", kind: "agent", agentId: "ag", memberIds: [] };
    expect(stageContent(null, withFeatures([]), chat, true).kind).toBe("agent-chat");
    expect(stageContent(null, withFeatures([]), room("g", "general"), true).kind).toBe("conversation");
    expect(stageContent(null, withFeatures([]), undefined, false)).toEqual({ kind: "none", ready: false });
  });
});

describe("shortcuts", () => {
  const key = (k: string, mods: Partial<KeyboardEvent> = {}) =>
    frameShortcut({ key: k, code: "", ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods } as KeyboardEvent);
  it.each([
    ["k", { ctrlKey: true }, { kind: "search" }],
    ["K", { metaKey: true }, { kind: "search" }],
    ["f", { ctrlKey: true }, { kind: "search-room" }],
    ["5", { ctrlKey: true }, { kind: "workspace", index: 4 }],
    ["N", { ctrlKey: true, shiftKey: true }, { kind: "notes" }],
    ["a", { metaKey: true, shiftKey: true }, { kind: "activity" }],
    ["\\", { ctrlKey: true }, { kind: "fold" }],
    ["\\", { ctrlKey: true, altKey: true }, null],
    ["\\", { ctrlKey: true, shiftKey: true }, null],
    ["k", {}, null],
    ["0", { ctrlKey: true }, null],
  ] as const)("%s %j", (k, mods, expected) => {
    expect(key(k, mods)).toEqual(expected);
  });
});
