import { describe, expect, it } from "vitest";
import type { Conversation, Member, Message } from "../api/types";
import { bareComputerName, newMessageSections, readPreview, startLabel, type ReadScope } from "./dmRules";

const person = (id: string, displayName: string, handle: string, title?: string): Member => ({ id, kind: "human", displayName, handle, title });
const me = person("me", "Mia Park", "mia");
const ann = person("ann", "Ann Lee", "ann", "Designer");
const bo = person("bo", "Bo Stone", "bo");
const people = [me, ann, bo];
const group: Conversation = { id: "g", kind: "dm", memberIds: ["me", "ann", "bo"] };

describe("starting a direct message", () => {
  it.each([
    ["yo", ["me"]],
    ["@ANN", ["ann"]],
    ["design", ["ann"]],
    ["zed", []],
  ])("a search for %j finds %j", (search, ids) => {
    const sections = newMessageSections({ people, me, notes: true, relays: [], conversations: [], search });
    expect(sections.everyone.map((p) => p.id)).toEqual(ids);
    expect(sections.everyoneTitle).toBe("People");
  });

  it("leaves the user out without notes, and lists recent people before everyone else", () => {
    const dm: Conversation = { id: "d", kind: "dm", memberIds: ["me", "bo"], lastReadAt: "2026-03-01T10:00:00Z" };
    const sections = newMessageSections({ people, me, notes: false, relays: [], conversations: [dm], search: "" });
    expect(sections.recent.map((p) => p.id)).toEqual(["bo"]);
    expect(sections.everyone.map((p) => p.id)).toEqual(["ann"]);
  });

  it.each<[string, Member[], Conversation[], string]>([
    ["nobody", [], [], "Start"],
    ["only yourself", [me], [], "Message yourself"],
    ["one person", [ann], [], "Message Ann"],
    ["two people", [ann, bo], [], "Start a group of 3"],
    ["the people of an existing group", [bo, ann], [group], "Open conversation"],
    ["the people of an archived group", [bo, ann], [{ ...group, archivedAt: "2026-01-01T00:00:00Z" }], "Start a group of 3"],
  ])("the start button for %s", (_name, picked, conversations, label) => {
    expect(startLabel(picked, "me", conversations)).toBe(label);
  });
});

describe("what a brought-in agent may read", () => {
  const messages: Message[] = Array.from({ length: 25 }, (_, i) => ({
    id: `m${i}`,
    roomId: "d",
    parentId: null,
    authorMemberId: "ann",
    kind: "message",
    body: `note ${i}`,
    createdAt: new Date(Date.UTC(2026, 0, 1, 0, i)).toISOString(),
  }));
  it.each<[ReadScope, boolean, boolean[]]>([
    ["all", true, [true, true, true, true]],
    ["recent", false, [true, true, true, true]],
    ["none", false, [false, false, false, false]],
  ])("with 25 messages, %s", (scope, earlier, last) => {
    const preview = readPreview(messages, scope);
    expect(preview.earlier).toEqual({ count: 21, readable: earlier });
    expect(preview.last.map((l) => l.readable)).toEqual(last);
    expect(preview.last.map((l) => l.message.id)).toEqual(["m21", "m22", "m23", "m24"]);
  });

  it.each([
    ["Maya's laptop", "laptop"],
    ["Maya's  big desktop", "big desktop"],
    ["maya-workstation", "maya-workstation"],
    ["Theo's", "Theo's"],
  ])("calls the computer %j %j", (name, bare) => {
    expect(bareComputerName(name)).toBe(bare);
  });
});
