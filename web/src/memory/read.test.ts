import { describe, expect, it, vi } from "vitest";
import { episodeDetailAnswer, readAgentStats, readEpisodes, readMemories, readMemory, readMemoryChange, recallAnswer } from "./read";

const memory = {
  id: "mem1",
  content: "Deploys happen on Tuesdays",
  kind: "fact",
  source: "learned",
  scope: "owner",
  roomId: "c1",
  requesterId: null,
  learnedFrom: { id: "ep1", name: "Day in #ops", roomId: "c1", where: "#ops", kind: "room_day" },
  addedBy: null,
  createdAt: "2025-03-01T10:00:00.000Z",
  updatedAt: "2025-03-01T10:00:00.000Z",
  updatedBy: null,
  expiresAt: null,
  recallCount: 4,
  lastRecalledAt: null,
  pinned: true,
  supersededBy: null,
  supersededAt: null,
  needsReview: false,
  flaggedBy: null,
  canChange: true,
};

const episode = {
  id: "ep1",
  kind: "thread",
  name: 'Thread "Release plan"',
  roomId: "c1",
  where: "#ops",
  threadRootId: "m1",
  startedAt: "2025-03-01T09:00:00.000Z",
  lastActivityAt: "2025-03-01T10:00:00.000Z",
  messages: 12,
  summary: "Agreed on Tuesday",
  decisions: 1,
  actions: 2,
  roles: ["answered"],
  people: [{ memberId: "maya", role: "asked" }],
};

describe("readMemory", () => {
  it("keeps every field of a memory as the server sends it", () => {
    expect(readMemory(memory)).toEqual(memory);
  });

  it.each([
    ["a number", 42],
    ["an object", { html: "<b>x</b>" }],
    ["a list", ["x"]],
    ["null", null],
  ])("leaves out a memory whose text or id is %s", (_, odd) => {
    expect(readMemory({ ...memory, content: odd })).toBeNull();
    expect(readMemory({ ...memory, id: odd })).toBeNull();
  });

  it("leaves out fields of the wrong type, so the list's filters and chains never meet them", () => {
    const read = readMemory({ ...memory, kind: 3, scope: ["owner"], supersededAt: 5, recallCount: "4", pinned: "yes", learnedFrom: { name: "no id" }, source: null })!;
    expect(read).not.toHaveProperty("kind");
    expect(read).not.toHaveProperty("scope");
    expect(read).not.toHaveProperty("supersededAt");
    expect(read).not.toHaveProperty("recallCount");
    expect(read).not.toHaveProperty("pinned");
    expect(read).not.toHaveProperty("learnedFrom");
    expect(read.source).toBe("");
  });

  it("takes __proto__ and constructor as plain ids and texts, changing no prototype", () => {
    for (const id of ["__proto__", "constructor"]) {
      const read = readMemory(JSON.parse(JSON.stringify({ ...memory, id, content: id, supersededBy: id })));
      expect(read).toMatchObject({ id, content: id, supersededBy: id });
      expect(Object.getPrototypeOf(read)).toBe(Object.prototype);
    }
    expect(readMemory(JSON.parse('{"id":"m","content":"x","__proto__":{"canChange":true}}'))?.canChange).toBeUndefined();
  });

  it("drops from a list what it can't read, tells it once, and reads 100,000 memories", () => {
    const told = vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(readMemories([memory, { id: "x" }, "y"]).map((m) => m.id)).toEqual(["mem1"]);
    expect(told.mock.calls.filter(([line]) => String(line).includes("a memory "))).toHaveLength(1);
    told.mockRestore();
    expect(readMemories(Array.from({ length: 100_000 }, (_, i) => ({ id: `m${i}`, content: `Fact ${i}`, source: "person", createdAt: "t" })))).toHaveLength(100_000);
  });

  it("reads a change's answer as the fields it carries", () => {
    expect(readMemoryChange({ id: "mem1", pinned: false, content: 5 })).toEqual({ id: "mem1", pinned: false });
    expect(readMemoryChange({ pinned: true })).toBeNull();
  });
});

const { roles: _roles, ...withoutRoles } = episode;

describe("episodes", () => {
  it("keep every field of an episode, and leave out those without an id or a name", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(readEpisodes([episode, { ...episode, id: "ep2", name: { t: 1 } }, { ...episode, id: "ep3", messages: "12", roles: "answered", people: [{ role: "x" }] }])).toEqual([
      episode,
      { ...withoutRoles, id: "ep3", messages: 0, people: [] },
    ]);
  });

  it("read an episode's page with its lists, and fail with a sentence when it isn't one", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(episodeDetailAnswer({ ...episode, decisionList: ["Tuesday", 4], actionList: [{ task: "Ship", owner: "maya" }, { owner: "x" }], openQuestions: "none" })).toEqual({
      ...episode,
      decisionList: ["Tuesday"],
      actionList: [{ task: "Ship", owner: "maya" }],
    });
    expect(() => episodeDetailAnswer({ id: "ep1" })).toThrow("The server's answer couldn't be read.");
  });
});

describe("the recall test's answer", () => {
  it("reads its groups, and empty groups where they can't be read", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const item = { memoryId: "mem1", kind: "fact", content: "Deploys happen on Tuesdays" };
    expect(
      recallAnswer({ core: { items: [item, { memoryId: 3 }], unseen: 1 }, matched: "all", alsoGiven: { items: [], unseen: "2" }, leftOut: null, all: false, total: 3, matchedTotal: 1, unmatched: 2, prompt: ["## What you remember", 5] }),
    ).toEqual({
      core: { items: [item], unseen: 1 },
      matched: { items: [], unseen: 0 },
      alsoGiven: { items: [], unseen: 0 },
      leftOut: { items: [], unseen: 0 },
      all: false,
      total: 3,
      matchedTotal: 1,
      unmatched: 2,
      prompt: ["## What you remember"],
    });
    expect(recallAnswer({ notInRoom: true }).notInRoom).toBe(true);
    expect(() => recallAnswer("nothing")).toThrow("The server's answer couldn't be read.");
  });
});

describe("an agent's stats", () => {
  it("read the memory numbers and keep the rest for the views that read them", () => {
    const stats = readAgentStats({
      runsThisWeek: 3,
      averageSeconds: 40,
      memory: { hidden: { owner: 1, project: "2" }, pinned: 2, pinnedMax: 15, recalledPerRun: null, denials: 1, denialList: [{ runId: "r1", at: "t", said: "No", episode: { id: "ep1", name: "x", kind: "thread" } }, { said: "x" }] },
    });
    expect(stats).toEqual({
      runsThisWeek: 3,
      averageSeconds: 40,
      memory: {
        hidden: { owner: 1, conversation: 0, project: 0, episode: 0, workspace: 0 },
        pinned: 2,
        pinnedMax: 15,
        recalledPerRun: null,
        denials: 1,
        denialList: [{ runId: "r1", at: "t", said: "No", episode: { id: "ep1", name: "x", kind: "thread" } }],
      },
    });
    expect(readAgentStats({ memory: "lots" })?.memory).toBeNull();
    expect(readAgentStats(null)).toBeNull();
  });
});
