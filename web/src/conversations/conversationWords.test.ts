import type { Conversation, Member } from "../api/types";
import { dmSubtitle, roomSubtitle, topicSentence } from "./conversationWords";

const members: Record<string, Member> = {
  me: { id: "me", kind: "human", handle: "me", displayName: "Maya" },
  a: { id: "a", kind: "human", handle: "a", displayName: "Ann", title: "Designer" },
  b: { id: "b", kind: "human", handle: "b", displayName: "Bo" },
  c: { id: "c", kind: "human", handle: "c", displayName: "Cy" },
  s: { id: "s", kind: "agent", handle: "scout", displayName: "Scout" },
};
const member = (id: string) => members[id];
const dm = (fields: Partial<Conversation>): Conversation => ({ id: "d", kind: "dm", memberIds: ["me", "a"], ...fields });

describe("direct message subtitles", () => {
  it.each([
    ["notes", dm({ purpose: "notes", memberIds: ["me"] }), "Just you · only you can see this"],
    ["a single person with a title", dm({}), "Designer"],
    ["two people without titles", dm({ memberIds: ["me", "b"] }), "Direct message · only you two can see this"],
    [
      "four people and an agent",
      dm({ memberIds: ["me", "a", "b", "c", "s"], agents: [{ memberId: "s" }] }),
      "Direct message · only the four of you and Scout can see this",
    ],
    ["a relay with a handle", dm({ purpose: "relay_dm", memberIds: ["me"], relay: { id: "r", name: "Uptime Bot!", handle: "uptime" } as Conversation["relay"] }), "Relay · @uptime"],
    ["a relay known by its name only", dm({ purpose: "relay_dm", memberIds: ["me"], relay: { id: "r", name: "Uptime Bot!" } }), "Relay · Uptime Bot!"],
    ["a deleted relay", dm({ purpose: "relay_dm", memberIds: ["me"] }), "Relay · deleted"],
    ["agents talking, watched", dm({ purpose: "agent_chat", memberIds: ["me", "s"], agents: [{ memberId: "s" }], canPost: false }), "Direct message · 1 agent talking · you're watching"],
  ] as const)("%s", (_, conversation, expected) => {
    expect(dmSubtitle({ conversation, meId: "me", member })).toBe(expected);
  });

  it("names a relay by the handle the relay directory gives", () => {
    const conversation = dm({ purpose: "relay_dm", memberIds: ["me"], relay: { id: "relay_desk", name: "Harbor Desk" } });
    expect(dmSubtitle({ conversation, meId: "me", member, relayHandle: "harbor-desk" })).toBe("Relay · @harbor-desk");
  });

  it("joins the presence word and the title for one person", () => {
    expect(dmSubtitle({ conversation: dm({}), meId: "me", member, presence: "Away" })).toBe("Away · Designer");
  });
});

describe("room subtitles", () => {
  const many = Array.from({ length: 12 }, (_, i) => `p${i}`);
  it("counts a public room's people and the agents the user may use", () => {
    const room: Conversation = { id: "r", kind: "room", name: "general", topic: "All of us", memberIds: many };
    expect(roomSubtitle({ conversation: room, compact: false, member, usableAgents: 3 })).toBe("All of us · 12 people, 3 agents");
    expect(roomSubtitle({ conversation: room, compact: true, member, usableAgents: 3 })).toBe("All of us");
  });

  it("counts only a private room's own agents", () => {
    const room: Conversation = { id: "r", kind: "room", name: "x", private: true, memberIds: ["me"], agents: [{ memberId: "s" }], archivedAt: "2025-01-01T00:00:00Z" };
    expect(roomSubtitle({ conversation: room, compact: false, member, usableAgents: 3 })).toBe("Archived · Private · 1 person, 1 agent");
  });

  it("ends a topic with exactly one full stop", () => {
    expect(topicSentence("Ship it.")).toBe("Ship it. ");
    expect(topicSentence("Ship it")).toBe("Ship it. ");
    expect(topicSentence("  ")).toBe("");
  });
});
