import type { Member } from "../api/types";
import { commentMentionAt, commentMentionEntries, insertCommentMention } from "./commentMentions";

const person = (id: string, handle: string, displayName: string, extra: Partial<Member> = {}): Member => ({ id, kind: "human", handle, displayName, ...extra });
const MEMBERS: Member[] = [
  person("me", "maya", "Maya Chen"),
  person("theo", "theo", "Theo Park"),
  person("ana", "ana", "Ana Theodora"),
  person("ghost", "thea", "Thea Hidden", { hidden: true }),
  person("gone", "thom", "Thom Left", { removedAt: "2025-01-01T00:00:00Z" }),
  { id: "scout", kind: "agent", handle: "scout", displayName: "Scout" },
  ...Array.from({ length: 8 }, (_, i) => person(`p${i}`, `pat${i}`, `Pat ${i}`)),
];
const byId = new Map(MEMBERS.map((m) => [m.id, m]));
const everyone = { memberIds: MEMBERS.map((m) => m.id) };

describe("the mention typed before the caret", () => {
  it.each([
    ["@", 1, { from: 0, to: 1, query: "" }],
    ["hi @The", 7, { from: 3, to: 7, query: "the" }],
    ["line\n@a_b-c", 11, { from: 5, to: 11, query: "a_b-c" }],
    ["mail me@theo", 12, null],
    ["@theo done", 10, null],
    ["@theo done", 5, { from: 0, to: 5, query: "theo" }],
    ["@@theo", 6, null],
  ])("%j with the caret at %i", (text, caret, expected) => {
    expect(commentMentionAt(text, caret)).toEqual(expected);
  });
});

describe("who a file comment can mention", () => {
  const handles = (query: string, conversation: { memberIds: string[] } | null = everyone) =>
    commentMentionEntries(conversation, (id) => byId.get(id), "me", query).map((e) => e.handle);

  it.each([
    ["the", ["theo", "ana"]], // handle prefix or name containing it; hidden and departed people left out
    ["maya", []], // never the viewer
    ["scout", []], // people only
    ["", ["theo", "ana", "pat0", "pat1", "pat2", "pat3"]], // at most six
    ["PAT7", ["pat7"]],
  ])("%j offers %j", (query, expected) => {
    expect(handles(query)).toEqual(expected);
  });

  it("offers only the conversation's own people", () => {
    expect(handles("", { memberIds: ["me", "ana"] })).toEqual(["ana"]);
    expect(handles("", null)).toEqual([]);
  });

  it("replaces the typed part with the handle and a blank, keeping what follows", () => {
    const text = "ask @th about it";
    expect(insertCommentMention(text, commentMentionAt(text, 7)!, "theo")).toEqual({ text: "ask @theo  about it", caret: 10 });
  });
});
