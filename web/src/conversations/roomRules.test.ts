import { describe, expect, it } from "vitest";
import type { Conversation, Member } from "../api/types";
import { mentionsHandle } from "../workspace/rules";
import {
  canManageRoom,
  canRemovePeople,
  canRemoveRoomAgent,
  deleteConfirmMatches,
  detailsStartTab,
  detailsTabs,
  guidelineClipped,
  moveSkippedLines,
  moveSummaryText,
  responderChoiceSends,
  roomNameError,
  roomSlug,
  unaddedMentions,
  type MoveAnswer,
} from "./roomRules";
import { automaticRoomColour, ROOM_COLOURS, roomColour } from "../ui/roomColours";

const member = (id: string, handle: string, fields: Partial<Member> = {}): Member => ({ id, handle, displayName: handle, kind: "human", ...fields });
const room = (fields: Partial<Conversation> = {}): Conversation => ({ id: "r1", kind: "room", name: "x", memberIds: ["me"], ...fields });

describe("room names", () => {
  it.each([
    ["#Launch Plan_v2.0", "launch-plan-v2-0"],
    ["a--b", "a-b"],
    ["  ##Ops  ", "ops"],
    ["-lead", "lead"],
    ["Café Talk!", "caf-talk"],
    ["a".repeat(45), "a".repeat(40)],
    ["a".repeat(39) + " b", "a".repeat(39) + "-"],
  ])("roomSlug(%j) is %j", (typed, slug) => expect(roomSlug(typed)).toBe(slug));

  it.each([
    ["", [], "Give it a name."],
    ["a".repeat(39) + "-", [], "End it with a letter or number."],
    ["ops", ["ops"], "#ops is taken. Try another."],
    ["launch", ["ops"], null],
  ])("roomNameError(%j)", (name, names, error) => expect(roomNameError(name, names)).toBe(error));
});

describe("room colours", () => {
  it("takes the chosen colour, else one of the eight automatic ones, the same for the same id", () => {
    expect(roomColour({ id: "any", color: "slate" })).toBe("#94A3B8");
    const automatic = ROOM_COLOURS.slice(0, 8).map(([, value]) => value as string);
    for (const id of ["room_1", "room_2", "general", "x", "a-very-long-room-id-that-overflows-32-bits"]) {
      expect(automatic).toContain(roomColour({ id, color: undefined }));
      expect(roomColour({ id, color: "nope" })).toBe(automaticRoomColour(id));
    }
    // Slate is never picked automatically.
    for (let i = 0; i < 500; i += 1) expect(automaticRoomColour(`r${i}`)).not.toBe("#94A3B8");
  });
});

describe("room rights", () => {
  const owner = { id: "o", role: "owner" as const };
  const creator = { id: "c", role: "member" as const };
  const other = { id: "x", role: "member" as const };
  it.each([
    ["creator", room({ createdBy: "c" }), creator, true],
    ["owner", room({ createdBy: "c" }), owner, true],
    ["someone else", room({ createdBy: "c" }), other, false],
    ["owner, room with a purpose", room({ createdBy: "o", purpose: "notes" }), owner, false],
    ["owner, a direct message", room({ kind: "dm" }), owner, false],
  ])("canManageRoom: %s", (_, conversation, me, allowed) => expect(canManageRoom(conversation, me)).toBe(allowed));

  it("remove people ignores purpose; agents by whoever added them or in direct messages", () => {
    expect(canRemovePeople(room({ createdBy: "o", purpose: "notes" }), owner)).toBe(true);
    expect(canRemovePeople(room({ createdBy: "c" }), other)).toBe(false);
    expect(canRemoveRoomAgent(room({ createdBy: "c" }), "x", other)).toBe(true);
    expect(canRemoveRoomAgent(room({ createdBy: "c" }), "c", other)).toBe(false);
    expect(canRemoveRoomAgent(room({ kind: "dm" }), "c", other)).toBe(true);
  });
});

describe("unaddedMentions", () => {
  const theo = member("theo", "theo");
  const ann = member("ann", "ann");
  const scout = member("scout", "scout", { kind: "agent" });
  const standIn = member("sub", "sub", { kind: "agent", agent: { ownerMemberId: "me", runtime: "codex", gatewayId: null, job: "stand_in" } });
  const people = [member("me", "me"), theo, ann];
  const agents = [scout, standIn];
  const check = (text: string, conversation: Conversation) =>
    unaddedMentions(text, conversation, { people, agents }, "me", (t, h) => mentionsHandle(t, h));

  it("in a private room finds mentioned outsiders and absent agents, never stand-ins or me", () => {
    const found = check("@theo @ann @me @scout @sub", room({ private: true, memberIds: ["me", "ann"] }));
    expect(found.people.map((p) => p.id)).toEqual(["theo"]);
    expect(found.agents.map((a) => a.id)).toEqual(["scout"]);
  });
  it("a public room asks nothing; a direct message looks only for absent agents", () => {
    expect(check("@theo @scout", room())).toEqual({ people: [], agents: [] });
    const dm = check("@theo @scout", room({ kind: "dm", memberIds: ["me", "ann"], agents: [] }));
    expect(dm.people).toEqual([]);
    expect(dm.agents.map((a) => a.id)).toEqual(["scout"]);
    expect(check("@scout", room({ kind: "dm", agents: [{ memberId: "scout" }] })).agents).toEqual([]);
  });
  it("a handle inside a longer word is not a mention", () => {
    expect(check("mail theo@x.com or @theo-2", room({ private: true })).people).toEqual([]);
  });
});

describe("deleting and moving", () => {
  it.each([
    ["launch", true],
    ["  #launch ", true],
    ["Launch", false],
    ["#launch-", false],
  ])("deleteConfirmMatches(%j)", (typed, ok) => expect(deleteConfirmMatches(typed, "launch")).toBe(ok));

  const answer = (fields: Partial<MoveAnswer> = {}): MoveAnswer => ({
    room: { id: "n", name: "launch" },
    workspaceName: "Weekend",
    messages: 1200,
    formerAuthors: 0,
    originalArchived: true,
    skipped: { agents: [], runs: 0, automations: 0, apps: 0, polls: 0, voiceCalls: 0, scheduledMessages: 0, savedMessages: 0 },
    ...fields,
  });
  it("summarises a move", () => {
    expect(moveSummaryText(answer())).toBe("Moved 1,200 messages. It is #launch there, and the original is archived here.");
    expect(moveSummaryText(answer({ messages: 1, formerAuthors: 1, originalArchived: false }))).toBe(
      "Moved 1 message. 1 author isn't in Weekend and shows as a former member. It is #launch there, and the original is untouched.",
    );
    expect(moveSummaryText(answer({ formerAuthors: 3 }))).toContain(" 3 authors aren't in Weekend and show as former members.");
  });
  it("lists what stayed behind in order", () => {
    expect(moveSkippedLines(answer().skipped)).toEqual([]);
    expect(
      moveSkippedLines({ agents: ["Scout", "Quill"], runs: 1, automations: 0, apps: 2, polls: 1, voiceCalls: 1, scheduledMessages: 1200, savedMessages: 1 }),
    ).toEqual([
      "Agents stay where they are: Scout, Quill.",
      "Not moved: 1 agent run, 2 apps, the votes on 1 poll, 1 voice call, 1,200 scheduled messages, 1 saved message.",
    ]);
  });
});

describe("room details", () => {
  it("shows tabs only with their features and falls back to About", () => {
    expect(detailsTabs(() => false)).toEqual([]);
    const tabs = detailsTabs((f) => f === "feeds");
    expect(tabs).toEqual(["about", "follows"]);
    expect(detailsStartTab("automations", tabs)).toBe("about");
    expect(detailsStartTab("sentry", tabs)).toBe("follows");
    expect(detailsStartTab("info", tabs)).toBe("about");
  });
  it("clips a long guideline or one of more than eight lines", () => {
    expect(guidelineClipped("a".repeat(420))).toBe(false);
    expect(guidelineClipped("a".repeat(421))).toBe(true);
    expect(guidelineClipped(Array(9).fill("x").join("\n"))).toBe(true);
  });
  it.each([
    ["mentioned with an agent set clears it", "mentioned", "a", [], null],
    ["mentioned with none set sends nothing", "mentioned", null, [], undefined],
    ["default with one eligible agent picks it", "default", null, [{ id: "a" }], "a"],
    ["default with two eligible waits for a pick", "default", null, [{ id: "a" }, { id: "b" }], undefined],
  ] as const)("responder: %s", (_, choice, current, eligible, sends) => expect(responderChoiceSends(choice, current, eligible)).toBe(sends));
});
