import { describe, expect, it } from "vitest";
import type { RoomRef } from "../markdown";
import {
  mentionEntries,
  mentionsAnyOf,
  mentionsRoom,
  offersRoomMention,
  roomEntries,
  roomMentionConfirmText,
  roomMentionEntryName,
  roomMentionNeedsConfirm,
  roomMentionWord,
  triggerInText,
  type MentionCandidate,
} from "./suggestions";

const person = (handle: string, name: string): MentionCandidate => ({ id: handle, handle, name, kind: "human", offline: false });
const agent = (handle: string, name: string): MentionCandidate => ({ id: handle, handle, name, kind: "agent", offline: false });

describe("triggers read before the caret", () => {
  it.each<[string, string | null, string?]>([
    ["@", "mention", ""],
    ["cc @Ma-y_a", "mention", "ma-y_a"],
    ["@@x", null],
    ["foo@bar", null],
    ["#", "room", ""],
    ["see #Dev-Ops", "room", "dev-ops"],
    ["C#", null],
    ["page=#x", null],
    ["a/#b", null],
    [":tada", "emoji", "tada"],
    ["10:30", null],
    ["(:+1", "emoji", "+1"],
  ])("%j", (text, kind, query) => {
    const trigger = triggerInText(text, 100);
    expect(trigger?.kind ?? null).toBe(kind);
    if (trigger) {
      expect(trigger.query).toBe(query);
      expect(trigger.from).toBe(100 - query!.length - 1);
    }
  });

  it("reads only the last 64 characters", () => {
    expect(triggerInText(`@${"a".repeat(70)}`, 71)).toBeNull();
  });
});

describe("mention candidates", () => {
  const members = [
    person("maya", "Maya Lind"),
    person("ana", "Ana Brook"),
    agent("scout", "Scout"),
    agent("mapper", "Mapper"),
    ...Array.from({ length: 10 }, (_, i) => person(`p${i}`, `Person ${i}`)),
  ];

  it("match the handle's start or anywhere in the name, agents first, then by name", () => {
    expect(mentionEntries(members, "ma").map((m) => m.handle)).toEqual(["mapper", "maya"]);
    expect(mentionEntries(members, "brook").map((m) => m.handle)).toEqual(["ana"]);
  });

  it("offer at most eight, with the whole-room entry on top", () => {
    const all = mentionEntries(members, "", { people: 12, aliases: false });
    expect(all).toHaveLength(9);
    expect(all[0]).toMatchObject({ kind: "room", handle: "room", name: "room: notify everyone here (12 people)" });
    expect(all.slice(1, 3).map((m) => m.kind)).toEqual(["agent", "agent"]);
  });

  it.each<[string, boolean, string | null]>([
    ["", true, "channel"],
    ["", false, "room"],
    ["ev", true, "everyone"],
    ["ev", false, null],
    ["h", true, "here"],
    [" R ", false, "room"],
  ])("the whole-room word for %j (aliases %s) is %s", (query, aliases, word) => {
    expect(roomMentionWord(query, aliases)).toBe(word);
  });

  it("whole-room wording and thresholds", () => {
    expect(roomMentionEntryName(1, "here")).toBe("here: notify everyone here (1 person)");
    expect(roomMentionConfirmText(21)).toBe("This notifies 21 people. Send?");
    expect([20, 21].map(roomMentionNeedsConfirm)).toEqual([false, true]);
    expect([offersRoomMention("room", 3), offersRoomMention("room", 2), offersRoomMention("agent", 9)]).toEqual([true, false, false]);
  });
});

describe("room candidates", () => {
  const room = (name: string, joined = true): RoomRef => ({ id: name, name, private: false, joined });
  it("put names starting with the query first, then joined rooms, then by name", () => {
    const rooms = [room("dev-ops"), room("web-dev", false), room("devices", false), room("backend-dev"), room("design")];
    expect(roomEntries(rooms, "dev").map((r) => r.name)).toEqual(["dev-ops", "devices", "backend-dev", "web-dev"]);
  });
});

describe("reading mentions in a body", () => {
  it.each<[string, boolean]>([
    ["@room look", true],
    ["ping @Everyone!", true],
    ["(@here)", true],
    ["email@room.dev", false],
    ["a.@all", false],
    ["@roommate", false],
    ["@room-1", false],
    ["`@room`", false],
    ["```\n@room\n```\nafter", false],
    ["```\nunclosed @room", false],
    ["~~~\n@channel\n~~~ \n", false],
    ["``a ` @room``", false],
  ])("mentionsRoom(%j) is %s", (body, expected) => {
    expect(mentionsRoom(body)).toBe(expected);
  });

  it("mentionsAnyOf ignores case and neighbouring words", () => {
    expect(mentionsAnyOf("hey @Scout!", ["scout"])).toBe(true);
    expect(mentionsAnyOf("hey @scout-2", ["scout"])).toBe(false);
    expect(mentionsAnyOf("me@scout", ["scout"])).toBe(false);
    expect(mentionsAnyOf("nobody", [])).toBe(false);
  });

  it.each([
    // one handle starting another: the longer one still counts
    ["ask @scout-2 please", ["scout", "scout-2"], true],
    ["ask @scout-2 please", ["scout-2", "scout"], true],
    // handles are text, not patterns
    ["@axb", ["a.b"], false],
    ["@a.b, look", ["a.b"], true],
    ["@ only", ["", ""], false],
    ["@", [], false],
  ])("mentionsAnyOf(%j, %j) is %s", (text, handles, expected) => {
    expect(mentionsAnyOf(text, handles)).toBe(expected);
  });
});
