import { afterEach, describe, expect, it, vi } from "vitest";
import { conversationAnswer, readBrowsedRooms, readConversation, readConversations } from "./readConversations";

const ROOM = {
  id: "r1",
  kind: "room",
  name: "general",
  topic: "Everything",
  icon: "hash",
  color: "",
  private: true,
  autoJoin: true,
  memberIds: ["m1", "m2"],
  agents: [{ memberId: "m9", visibleFrom: null, addedBy: "m1", note: "kept" }],
  agentId: null,
  answerAgentId: "m9",
  observerIds: ["m3"],
  createdBy: "m1",
  createdAt: "2025-01-01T00:00:00.000Z",
  archivedAt: null,
  guideline: { text: "Be brief", updatedBy: "m1", updatedAt: "2025-01-02T00:00:00.000Z" },
  background: false,
  unread: 2,
  mentions: 1,
  lastReadAt: null,
  notify: "mentions",
  notifyChosen: false,
  pinCount: 0,
  canPost: true,
};
const RELAY_DM = { id: "d1", kind: "dm", purpose: "relay_dm", name: "", memberIds: ["m1"], relay: { id: "rl1", name: "Deploys" } };

afterEach(() => vi.restoreAllMocks());

describe("reading conversations", () => {
  it.each([[ROOM], [RELAY_DM]])("keeps every field of %j as the server sends it", (conversation) => {
    expect(readConversation(conversation)).toEqual(conversation);
  });

  it.each([
    ["id", [42, {}, [], null, ""]],
    ["kind", [42, {}, null, "channel"]],
    ["name", [42, { en: "general" }, ["general"], null, ""]],
  ])("leaves out a room whose %s isn't what it should be", (field, values) => {
    for (const value of values) expect(readConversation({ ...ROOM, [field]: value })).toBeNull();
  });

  it("keeps a direct message without a name", () => {
    expect(readConversation({ ...RELAY_DM, name: 42 })).toMatchObject({ id: "d1", name: undefined });
  });

  const text = [42, {}, ["a"], true];
  const flag = [42, {}, "yes", null];
  const count = ["2", {}, null, Number.NaN];
  it.each<[string, unknown[]]>([
    ["purpose", [...text, "party"]],
    ["topic", text],
    ["icon", text],
    ["private", flag],
    ["autoJoin", flag],
    ["agents", [{}, "m9", 3]],
    ["agentId", text],
    ["answerAgentId", text],
    ["relay", [...text, { id: "rl1" }, { name: "Deploys" }]],
    ["guideline", [...text, { updatedBy: "m1" }]],
    ["createdBy", text],
    ["createdAt", [...text, null]],
    ["unread", count],
    ["mentions", count],
    ["lastReadAt", text],
    ["notify", [...text, "loud"]],
    ["notifyChosen", flag],
    ["pinCount", count],
    ["archivedAt", text],
    ["canPost", flag],
    ["observerIds", [{}, "m3", 3]],
  ])("reads a %s of another type as absent", (field, values) => {
    for (const value of values) {
      const read = readConversation({ ...ROOM, [field]: value })!;
      expect(read[field as keyof typeof read]).toBeUndefined();
    }
  });

  it("reads members that aren't a list of ids as the ids it holds", () => {
    expect(readConversation({ ...ROOM, memberIds: { m1: true } })!.memberIds).toEqual([]);
    expect(readConversation({ ...ROOM, memberIds: ["m1", 2, null, "m2"] })!.memberIds).toEqual(["m1", "m2"]);
  });

  it("keeps the agents it can read, without direction controls in names", () => {
    const room = readConversation({ ...ROOM, name: "gen\u202Eeral", agents: [{ memberId: 5 }, "m8", { memberId: "m9", visibleFrom: 3 }] })!;
    expect(room.name).toBe("general");
    expect(room.agents).toEqual([{ memberId: "m9" }]);
  });

  it.each(["__proto__", "constructor"])("reads %s as an id and a field like any other", (word) => {
    const raw = JSON.parse(`{"id":"${word}","kind":"room","name":"${word}","memberIds":["${word}"],"agents":[{"memberId":"${word}","${word}":{"polluted":true}}]}`);
    const room = readConversation(raw)!;
    expect([room.id, room.name, room.memberIds[0], room.agents![0]!.memberId]).toEqual([word, word, word, word]);
    expect(Object.getPrototypeOf(room.agents![0])).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it("drops what it can't read from a list, and reads 100,000 conversations", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(readConversations([ROOM, { ...ROOM, id: null }, 7, RELAY_DM]).map((c) => c.id)).toEqual(["r1", "d1"]);
    expect(readConversations(Array.from({ length: 100_000 }, (_, i) => ({ ...ROOM, id: `r${i}` })))).toHaveLength(100_000);
  });

  it("fails a call whose answer isn't a conversation with a sentence saying so", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => conversationAnswer({ error: "nope" })).toThrow("The server's answer couldn't be read. Try again in a moment.");
    expect(conversationAnswer(RELAY_DM).id).toBe("d1");
  });
});

describe("reading rooms to browse", () => {
  it("keeps the rooms it can read and what the list shows of them", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const rooms = readBrowsedRooms([
      { id: "r1", name: "general", topic: "All", memberCount: 4, joined: true },
      { id: "r2", name: 42, joined: false },
      { id: "r3", name: "design", topic: { x: 1 }, memberCount: "9", joined: "yes" },
    ]);
    expect(rooms).toEqual([
      { id: "r1", name: "general", topic: "All", memberCount: 4, joined: true },
      { id: "r3", name: "design", joined: false },
    ]);
  });
});
