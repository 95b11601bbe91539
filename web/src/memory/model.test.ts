import "../commands/pinnedClock";
import { describe, expect, it } from "vitest";
import {
  agentRoleIn,
  dayGroup,
  episodeTitle,
  filterMemories,
  freshMemories,
  hiddenSummary,
  isExpired,
  joinWithOr,
  keywordTokens,
  matchedWords,
  peopleNamedIn,
  relativeAge,
  shortDate,
  shortDateTime,
  sortMemories,
  splitChatMemories,
  stemWord,
  supersedeChains,
  timeSpan,
  type AgentMemory,
} from "./model";

const mem = (id: string, fields: Partial<AgentMemory> = {}): AgentMemory => ({ id, content: id, source: "learned", createdAt: "2026-03-01T10:00:00Z", ...fields });

describe("version chains", () => {
  it.each([
    {
      name: "A←B←C lists B then A under C",
      memories: [mem("A", { supersededBy: "B", supersededAt: "1" }), mem("B", { supersededBy: "C", supersededAt: "2" }), mem("C")],
      live: ["C"],
      chains: { C: ["B", "A"] },
    },
    {
      name: "a second replacement of A doesn't add A twice",
      memories: [
        mem("A", { supersededBy: "B", supersededAt: "2026-01-01" }),
        mem("B", { supersededBy: "C", supersededAt: "2026-02-01" }),
        mem("D", { supersededBy: "C", supersededAt: "2026-03-01" }),
        mem("C"),
      ],
      live: ["C"],
      chains: { C: ["D", "B", "A"] },
    },
    {
      name: "a loop in the data ends",
      memories: [mem("A", { supersededBy: "B" }), mem("B", { supersededBy: "A" }), mem("L"), mem("X", { supersededBy: "L" }), mem("L2", { supersededBy: "X" }), mem("X2", { supersededBy: "L2" })],
      live: ["L"],
      chains: { L: ["X", "L2", "X2"] },
    },
  ])("$name", ({ memories, live, chains }) => {
    const out = supersedeChains(memories);
    expect(out.live.map((m) => m.id)).toEqual(live);
    expect(Object.fromEntries([...out.replaced].map(([id, list]) => [id, list.map((m) => m.id)]))).toEqual(chains);
  });
});

describe("people named in a text", () => {
  const people = [
    { id: "sam1", name: "Sam Lee" },
    { id: "sam2", name: "Sam Ortiz" },
    { id: "theo", name: "Theo Park" },
    { id: "al", name: "Al Green" },
    { id: "yuki", name: "由紀 田中" },
  ];
  it.each([
    ["shared first names match only in full", "Sam said so; Sam Ortiz agreed", ["sam2"]],
    ["case matters", "sam and theo", []],
    ["a unique first name matches", "Ask Theo first", ["theo"]],
    ["two letters never match alone", "Al is out", []],
    ["two letters match inside a full name", "Al Green is out", ["al"]],
    ["other scripts are word edges", "由紀さん", []],
    ["a letter of any script glued on isn't a whole word", "Theoé", []],
    ["punctuation is an edge", "(Theo)", ["theo"]],
  ])("%s", (_n, text, ids) => {
    expect(peopleNamedIn(text, people)).toEqual(ids);
  });
});

describe("words shared with a message", () => {
  it.each([
    ["What did we decide about the deploy?", ["decide", "deploy"]],
    ["Ship v0.2 of the web-app; check api/health.", ["ship", "v0.2", "web-app", "check", "api/health"]],
    ["what did you do", []],
    ["end. Next", ["end", "next"]],
  ])("tokens of %j", (text, tokens) => {
    expect(keywordTokens(text)).toEqual(tokens);
  });
  it.each([
    ["deploying", "deploy"],
    ["deployed", "deploy"],
    ["released", "releas"],
    ["release", "releas"],
    ["tests", "test"],
    ["uses", "uses"],
    ["boxes", "boxe"], ["matches", "match"],
    ["api", "api"],
  ])("stem of %s is %s", (word, stem) => {
    expect(stemWord(word)).toBe(stem);
  });
  it("the deploy question matches a memory about deploying", () => {
    expect(matchedWords("What did we decide about the deploy?", "Deployed on Friday")).toEqual(["deploy"]);
    expect(matchedWords("deploy deploys deploy", "deploying")).toEqual(["deploy", "deploys"]);
    expect(matchedWords("what did you do", "what did you do")).toEqual([]);
  });
});

describe("classification, filters and orders", () => {
  const now = Date.parse("2026-03-10T12:00:00Z");
  it("expires at exactly now", () => {
    expect(isExpired({ expiresAt: "2026-03-10T12:00:00Z" }, now)).toBe(true);
    expect(isExpired({ expiresAt: "2026-03-10T12:00:01Z" }, now)).toBe(false);
    expect(isExpired({ expiresAt: null }, now)).toBe(false);
  });
  it.each([
    ["Thread “Release plan”", "Release plan"],
    ['Huddle "Sync"', "Sync"],
    ["Day in #general", "Day in #general"],
    ['"Quoted" in the middle', '"Quoted" in the middle'],
  ])("episode title of %s", (name, title) => expect(episodeTitle(name)).toBe(title));
  it.each([
    [["present", "mentioned", "asked"], "asked"],
    [["listened"], "listened"],
    [[], "present"],
  ])("role in %j", (roles, role) => expect(agentRoleIn(roles)).toBe(role));

  const list = [
    mem("a", { content: "Deploys on Fridays", source: "learned", kind: "decision", recallCount: 3, createdAt: "2026-03-01T00:00:00Z" }),
    mem("b", { content: "Likes tea", source: "person", kind: "preference", recallCount: 3, createdAt: "2026-03-05T00:00:00Z" }),
    mem("c", { content: "Old rule", source: "migration", needsReview: true, createdAt: "2026-02-01T00:00:00Z", learnedFrom: { id: "e", name: "Thread “Friday deploys”" } }),
    mem("d", { content: "Gone", source: "agent", expiresAt: "2026-03-09T00:00:00Z", flaggedBy: "m1" }),
  ];
  it.each([
    [{ query: "  FRIDAY " }, ["a", "c"]],
    [{ kind: "decision" }, ["a"]],
    [{ kind: "fact" }, ["c", "d"]],
    [{ show: "added" }, ["b"]],
    [{ show: "saved" }, ["d"]],
    [{ show: "review" }, ["c", "d"]],
    [{ show: "expired" }, ["d"]],
    [{ show: "any", kind: "all" }, ["a", "b", "c", "d"]],
  ])("filter %j", (filter, ids) => expect(filterMemories(list, filter, now).map((m) => m.id)).toEqual(ids));
  it("orders by recalls then newest, or newest, without changing the input", () => {
    expect(sortMemories(list, "recalled").map((m) => m.id)).toEqual(["b", "a", "d", "c"]);
    expect(sortMemories(list, "new").map((m) => m.id)).toEqual(["b", "d", "a", "c"]);
    expect(list.map((m) => m.id)).toEqual(["a", "b", "c", "d"]);
  });
  it("hidden memories and their reasons", () => {
    expect(hiddenSummary({ owner: 1, conversation: 0, project: 2, episode: 0, workspace: 4 }, "Maya")).toEqual({ count: 7, reasons: ["Maya's own", "from a project you're not in"] });
    expect(hiddenSummary(null, "Maya")).toEqual({ count: 0, reasons: [] });
    expect([joinWithOr([]), joinWithOr(["a"]), joinWithOr(["a", "b"]), joinWithOr(["a", "b", "c"])]).toEqual(["", "a", "a or b", "a, b or c"]);
  });
});

describe("beside a private chat", () => {
  const people = [{ id: "me", name: "Maya Chen" }, { id: "theo", name: "Theo Park" }];
  const list = [
    mem("here1", { roomId: "chat", createdAt: "2026-03-01T00:00:00Z" }),
    mem("here2", { learnedFrom: { id: "e", name: "x", roomId: "chat" }, createdAt: "2026-03-02T00:00:00Z" }),
    mem("ownerScoped", { scope: "owner", roomId: "other", createdAt: "2026-03-03T00:00:00Z" }),
    mem("keptForMe", { scope: "conversation", requesterId: "me", roomId: "dm", createdAt: "2026-03-01T00:00:00Z", pinned: true }),
    mem("namesMe", { scope: "workspace", content: "Maya prefers mornings", createdAt: "2026-03-04T00:00:00Z" }),
    mem("replaced", { roomId: "chat", supersededBy: "here1" }),
    mem("expired", { roomId: "chat", expiresAt: "2020-01-01T00:00:00Z" }),
  ];
  it.each([
    [true, ["here2", "here1"], ["keptForMe", "namesMe", "ownerScoped"]],
    [false, ["here2", "here1"], ["keptForMe", "namesMe"]],
  ])("owner %s", (isOwner, here, forYou) => {
    const out = splitChatMemories(list, { roomId: "chat", viewerId: "me", isOwner, people });
    expect(out.here.map((m) => m.id)).toEqual(here);
    expect(out.forYou.map((m) => m.id)).toEqual(forYou);
  });
  it("new memories: none without a seen time, none the viewer added", () => {
    const made = [mem("x", { createdAt: "2026-03-02T00:00:00Z" }), mem("y", { createdAt: "2026-03-02T00:00:00Z", addedBy: "me" }), mem("z", { createdAt: "2026-02-01T00:00:00Z" })];
    expect(freshMemories(made, null, "me")).toEqual([]);
    expect(freshMemories(made, "2026-03-01T00:00:00Z", "me").map((m) => m.id)).toEqual(["x"]);
  });
});

describe("date texts (New York, across daylight saving)", () => {
  // Clocks went forward on 8 Mar 2026 at 02:00 local.
  const now = new Date("2026-03-09T14:00:00-04:00");
  it.each([
    ["2026-03-09T00:00:00-04:00", "Today"],
    ["2026-03-08T23:59:00-04:00", "Yesterday"],
    ["2026-03-08T00:30:00-05:00", "Yesterday"],
    ["2026-03-03T09:00:00-05:00", "This week"],
    ["2026-03-02T23:00:00-05:00", "Earlier"],
    ["2026-03-10T09:00:00-04:00", "Today"],
  ])("day group of %s", (t, group) => expect(dayGroup(t, now)).toBe(group));
  it.each([
    ["2026-03-08T01:30:00-05:00", "Mar 8"],
    ["2025-12-31T23:00:00-05:00", "Dec 31, 2025"],
  ])("short date of %s", (t, text) => expect(shortDate(t, now)).toBe(text));
  it("date and time, and spans", () => {
    expect(shortDateTime("2026-03-08T03:05:00-04:00", now)).toBe("Mar 8, 3:05 AM");
    expect(timeSpan("2026-03-08T01:00:00-05:00", "2026-03-08T04:30:00-04:00", now)).toBe("Mar 8, 1:00 AM–4:30 AM");
    expect(timeSpan("2026-03-07T22:00:00-05:00", "2026-03-08T09:00:00-04:00", now)).toBe("Mar 7, 10:00 PM – Mar 8, 9:00 AM");
  });
  it.each([
    [60_000, "just now"],
    [89_000, "just now"], [90_000, "2 minutes ago"],
    [150_000, "3 minutes ago"],
    [59 * 60_000, "59 minutes ago"],
    [89 * 60_000, "an hour ago"],
    [23 * 3_600_000, "23 hours ago"],
    [36 * 3_600_000, "2 days ago"],
    [30 * 3_600_000, "yesterday"],
    [29 * 86_400_000, "29 days ago"],
    [31 * 86_400_000, "Feb 6"],
  ])("%i ms ago reads %s", (ago, text) => expect(relativeAge(now.getTime() - ago, now)).toBe(text));
});
