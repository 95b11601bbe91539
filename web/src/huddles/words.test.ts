import { describe, expect, it } from "vitest";
import type { Conversation } from "../api/types";
import { formatCallClock } from "../voice/callClock";
import type { HuddleRecord } from "./types";
import { huddle } from "./testHuddle";
import { canHoldHuddle, durationWords, endedCardWords, huddlePlaceName, listNames, peopleInHuddle, type HuddleLookup } from "./words";

const NAMES: Record<string, string> = { me: "Maya Chen", theo: "Theo Park", priya: "Priya Nair", ana: "Ana Ruiz", bo: "Bo Lind", cy: "Cy Moss", di: "Di Ko", quill: "Quill" };
const lookup = (conversations: Conversation[] = []): HuddleLookup => ({
  meId: "me",
  conversation: (id) => conversations.find((c) => c.id === id),
  conversationTitle: (c) => c.name ?? "dm",
  displayName: (id) => (id ? NAMES[id] ?? "" : ""),
});

describe("words of a huddle", () => {
  it.each([
    [[], "nobody"],
    [["A"], "A"],
    [["A", "B"], "A and B"],
    [["A", "B", "C"], "A, B and C"],
    [["A", "B", "C", "D", "E"], "A, B and 3 others"],
  ])("lists %j as %s", (names, text) => expect(listNames(names)).toBe(text));

  it.each([
    [12.4, "12 s"],
    [59.4, "59 s"],
    [60, "1 min"],
    [3569, "59 min"],
    [3599, "1 h"],
    [3600, "1 h"],
    [5400, "1 h 30 min"],
  ])("durationWords(%d) is %s", (seconds, text) => expect(durationWords(seconds)).toBe(text));

  it.each([
    [59, "0:59"],
    [61, "1:01"],
    [3661, "1:01:01"],
  ])("the clock of %d s reads %s", (seconds, text) => expect(formatCallClock(seconds)).toBe(text));

  it("names the people in it with 'you' last, and where it is", () => {
    const live = huddle({ participants: [{ memberId: "me" }, { memberId: "theo" }, { memberId: "priya" }] });
    expect(peopleInHuddle(live, lookup())).toBe("Theo, Priya and you");
    const room: Conversation = { id: "r1", kind: "room", name: "general", memberIds: ["me"] };
    expect(huddlePlaceName(live, lookup([room]))).toBe("#general");
    expect(huddlePlaceName({ ...live, roomName: "ops" }, lookup())).toBe("#ops");
    expect(huddlePlaceName({ ...live, participants: [{ memberId: "theo" }] }, lookup())).toBe("Theo Park");
    expect(huddlePlaceName({ ...live, startedBy: "me", participants: [] }, lookup())).toBe("a huddle");
  });

  it.each<[string, Partial<Conversation>, boolean]>([
    ["a room", { kind: "room" }, true],
    ["a direct message with someone", { kind: "dm", memberIds: ["me", "theo"] }, true],
    ["a note to self", { kind: "dm", memberIds: ["me"] }, false],
    ["an agent chat", { kind: "dm", memberIds: ["me", "quill"], purpose: "agent_chat" }, false],
    ["an archived room", { kind: "room", archivedAt: "2026-01-01" }, false],
    ["a room read only", { kind: "room", canPost: false }, false],
  ])("can hold a huddle in %s: %s", (_name, fields, yes) => {
    expect(canHoldHuddle({ id: "c", memberIds: ["me", "theo"], kind: "room", ...fields } as Conversation, "me")).toBe(yes);
  });
});

describe("the ended card", () => {
  const ended = (fields: Partial<HuddleRecord>) => huddle({ status: "ended", endedAt: "2026-01-01T10:18:00.000Z", ...fields });
  it.each<[string, Partial<HuddleRecord>, { eyebrow: string; title: string; nobody: string | null }]>([
    [
      "six people and an agent",
      { startedBy: "theo", people: ["theo", "priya", "ana", "bo", "cy", "di"], agentsEver: ["quill"] },
      { eyebrow: "Ended · 18 min", title: "Huddle with Theo, Priya, 4 others and Quill", nobody: null },
    ],
    ["one the user started and nobody joined", { people: ["me"] }, { eyebrow: "Ended", title: "Huddle", nobody: "Nobody joined you" }],
    ["a missed one", { startedBy: "theo", people: ["theo"], missed: ["me"] }, { eyebrow: "Missed · 18 min", title: "You missed a huddle with Theo", nobody: null }],
    ["two people", { people: ["me", "theo"] }, { eyebrow: "Ended · 18 min", title: "Huddle with Theo and you", nobody: null }],
  ])("%s", (_name, fields, want) => {
    const words = endedCardWords(ended(fields), lookup());
    expect({ eyebrow: words.eyebrow, title: words.title, nobody: words.nobody }).toEqual(want);
  });
});
