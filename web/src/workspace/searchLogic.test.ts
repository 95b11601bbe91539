// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import type { Conversation, Member, Message } from "../api/types";
import { nextFilter, parseQuery, searchGroups, snippetOf, useMessageSearch, type SearchSources } from "./searchLogic";

const people: Member[] = [
  { id: "me", kind: "human", handle: "maya", displayName: "Maya Chen" },
  { id: "theo", kind: "human", handle: "theo", displayName: "Theo Park" },
];
const scout: Member = { id: "scout", kind: "agent", handle: "scout", displayName: "Scout", agent: { ownerMemberId: "me", runtime: "claude-code", gatewayId: null } };
const rooms: Conversation[] = [
  { id: "g", kind: "room", name: "general", topic: "Everything", memberIds: [] },
  { id: "d", kind: "room", name: "design", topic: "Screens", memberIds: [] },
  { id: "chat", kind: "agent", agentId: "scout", memberIds: ["me", "scout"] },
];
const sources = (usable = true): SearchSources => ({
  conversations: rooms,
  agents: [scout],
  people,
  meId: "me",
  meHandle: "maya",
  title: (c) => c.name ?? "Scout",
  member: (id) => [...people, scout].find((m) => m.id === id),
  usableAgent: usable ? scout : undefined,
});
const msg = (id: string): Message => ({ id, roomId: "g", parentId: null, authorMemberId: "theo", kind: "message", body: "x", createdAt: "2025-01-01T00:00:00Z" });

describe("search groups", () => {
  it("lists the sender of from:@handle whatever the rest says", () => {
    expect(parseQuery("  from:@Theo sidebar spacing ")).toEqual({ needle: "from:@theo sidebar spacing", sender: "theo", text: "sidebar spacing" });
    const groups = searchGroups("from:@theo sidebar", "all", null, sources(), [], []);
    expect(groups.map((g) => g.id)).toEqual(["members"]);
    expect(groups[0]!.items.map((i) => i.title)).toEqual(["Theo Park"]);
  });

  it("finds rooms but not chats with agents that still exist, then people and agents, then messages", () => {
    const groups = searchGroups("s", "all", null, sources(), [msg("m1")], []);
    expect(groups.map((g) => [g.id, g.label])).toEqual([
      ["places", "Rooms & conversations"],
      ["members", "People & agents"],
      ["messages", "Messages · 1"],
    ]);
    expect(groups[0]!.items.map((i) => i.title)).toEqual(["#design"]);
    expect(groups[1]!.items[0]).toMatchObject({ type: "agent", title: "Scout", sub: "@scout · Maya's" });
  });

  it("hides the places and members groups in a scope and under other filters", () => {
    expect(searchGroups("s", "all", "g", sources(), [msg("m1")], []).map((g) => g.id)).toEqual(["messages"]);
    expect(searchGroups("s", "places", null, sources(), [msg("m1")], []).map((g) => g.id)).toEqual(["places"]);
  });

  it("offers recent conversations and tips for an empty query", () => {
    const groups = searchGroups(" ", "all", null, sources(), [], ["d", "gone", "g", "chat", "x"]);
    expect(groups.map((g) => g.id)).toEqual(["recent", "try"]);
    expect(groups[0]!.items.map((i) => i.title)).toEqual(["#design", "#general", "Scout"]);
    expect(groups[1]!.items.map((i) => i.title)).toEqual(["from:@maya", "from:@scout"]);
    const lone = searchGroups("", "all", null, sources(false), [], []);
    expect(lone.map((g) => g.id)).toEqual(["try"]);
    expect(lone[0]!.items).toEqual([{ type: "tip", title: "from:@maya", sub: "Only messages from one member", fill: "from:@maya " }]);
  });

  it("wraps the filters with Tab and Shift+Tab", () => {
    expect(nextFilter("members", false)).toBe("all");
    expect(nextFilter("all", true)).toBe("members");
    expect(nextFilter("all", false)).toBe("messages");
  });

  it("cuts snippets around the match", () => {
    const body = "a".repeat(100) + "needle" + "b".repeat(200);
    expect(snippetOf(body, "needle")).toBe(`…${body.slice(70, 180)}…`);
    expect(snippetOf("short body with needle", "needle")).toBe("short body with needle");
    expect(snippetOf("c".repeat(120), "missing")).toBe(`${"c".repeat(110)}…`);
  });
});

describe("message search", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("sends one search 200 ms after the last keystroke", async () => {
    const search = vi.fn(() => Promise.resolve([{ message: msg("m1") }]));
    const { result, rerender } = renderHook(({ q }) => useMessageSearch(search, q, "all", null), { initialProps: { q: "s" } });
    for (const q of ["si", "sid", "side"]) {
      rerender({ q });
      act(() => void vi.advanceTimersByTime(100));
    }
    expect(search).not.toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(200));
    expect(search).toHaveBeenCalledTimes(1);
    expect(search).toHaveBeenCalledWith("side", null);
    expect(result.current.messages.map((m) => m.id)).toEqual(["m1"]);
  });

  it("drops a slow earlier answer and shows nothing for a failure", async () => {
    const answers: ((value: unknown) => void)[] = [];
    const failures: ((reason: unknown) => void)[] = [];
    const search = vi.fn(() => new Promise((resolve, reject) => (answers.push(resolve), failures.push(reject))));
    const { result, rerender } = renderHook(({ q, filter }) => useMessageSearch(search, q, filter, null), {
      initialProps: { q: "old", filter: "all" as const },
    });
    await act(async () => void vi.advanceTimersByTime(200));
    rerender({ q: "new", filter: "all" });
    await act(async () => void vi.advanceTimersByTime(200));
    await act(async () => answers[1]!([{ message: msg("fresh") }]));
    await act(async () => answers[0]!([{ message: msg("stale") }]));
    expect(result.current.messages.map((m) => m.id)).toEqual(["fresh"]);
    rerender({ q: "again", filter: "all" });
    await act(async () => void vi.advanceTimersByTime(200));
    await act(async () => failures[2]!(new Error("down")));
    expect(result.current).toEqual({ messages: [], running: false });
  });

  it("searches nothing for an empty query or the places filter", async () => {
    const search = vi.fn(() => Promise.resolve([]));
    renderHook(() => useMessageSearch(search, "  ", "all", null));
    renderHook(() => useMessageSearch(search, "room", "places", null));
    await act(async () => void vi.advanceTimersByTime(500));
    expect(search).not.toHaveBeenCalled();
  });
});
