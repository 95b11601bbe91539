import { describe, expect, it } from "vitest";
import type { Conversation, Member, Run } from "../api/types";
import type { MessageParts } from "./host";
import {
  askTargetText,
  canEditInRow,
  chooseBody,
  forFromLabel,
  hasAttachmentArea,
  isOpenConversation,
  replyFaces,
  resolveAuthor,
  savedFromText,
  waitingRuns,
  wantsLinkPreviews,
} from "./rowDecisions";
import { msg } from "./testMessages";

const MEMBERS: Record<string, Member> = {
  me: { id: "me", kind: "human", handle: "mia", displayName: "Mia Park" },
  ann: { id: "ann", kind: "human", handle: "ann", displayName: "Ann Lee", photoUrl: "https://x/ann.png" },
  bot1: { id: "bot1", kind: "agent", handle: "reviewer", displayName: "Reviewer" },
  ghost: { id: "ghost", kind: "agent", handle: "ghost", displayName: "Ghost", hidden: true },
};
const member = (id: string) => MEMBERS[id];
const node = () => "drawn";

describe("resolveAuthor", () => {
  it.each([
    ["a member", msg("a"), false, { name: "Ann Lee", handle: "ann", kind: "human", memberId: "ann" }],
    ["a stand-in shows the absent person", msg("a", { authorMemberId: "bot1", standIn: { forMemberId: "ann" } }), false, { name: "Ann Lee", memberId: "ann" }],
    ["a former member", msg("a", { authorMemberId: "left", formerAuthor: { displayName: "Old Pal", handle: "pal", kind: "agent" } }), false, { name: "Old Pal", kind: "agent", former: true }],
    ["a relay that can be opened", msg("a", { authorMemberId: null, bot: { id: "rl", name: "Deploys", kind: "custom" } }), true, { name: "Deploys", bot: "custom", relayId: "rl" }],
    ["a relay without direct messages", msg("a", { authorMemberId: null, bot: { id: "rl", name: "Deploys", kind: "custom" } }), false, { name: "Deploys", relayId: undefined }],
    ["nobody at all", msg("a", { authorMemberId: "left" }), false, { kind: "human" }],
  ])("%s", (_, message, relayDms, expected) => {
    expect(resolveAuthor(message, member, relayDms)).toMatchObject(expected);
  });

  it("leaves the name out when there is no author, so the view says \"Removed member\"", () => {
    expect(resolveAuthor(msg("a", { authorMemberId: "left" }), member, false).name).toBeUndefined();
  });
});

describe("chooseBody", () => {
  const all: MessageParts = {
    appCard: node,
    pollCard: node,
    voiceCallCard: node,
    huddleCard: node,
    meetingCard: node,
    blocks: node,
    botCard: node,
    cardHasBody: () => true,
    todoMarker: node,
  };
  it.each([
    ["a plain message", msg("a"), all, { kind: "markdown" }],
    ["a deleted one", msg("a", { deleted: true, poll: {} }), all, { kind: "deleted" }],
    ["a poll", msg("a", { poll: {} }), all, { kind: "card", part: "pollCard" }],
    ["a poll without the polls area", msg("a", { poll: {} }), {}, { kind: "markdown" }],
    ["an app card", msg("a", { app: { card: "preview" } }), all, { kind: "card", part: "appCard" }],
    ["a scheduled huddle", msg("a", { scheduledHuddle: {} }), all, { kind: "card", part: "meetingCard" }],
    ["a task card", msg("a", { taskCard: {} }), all, { kind: "none" }],
    ["a task card without to-dos", msg("a", { taskCard: {} }), {}, { kind: "markdown" }],
    ["a standalone card", msg("a", { card: { standalone: true } }), all, { kind: "none" }],
    ["a relay's blocks", msg("a", { bot: { id: "r", name: "R", kind: "custom" }, blocks: [{ type: "section" }] }), all, { kind: "none" }],
    ["a person's blocks keep the body", msg("a", { blocks: [{ type: "section" }] }), all, { kind: "markdown" }],
  ])("%s", (_, message, parts, choice) => {
    expect(chooseBody(message, parts)).toEqual(choice);
  });
});

describe("link previews", () => {
  it.each([
    [msg("a"), true],
    [msg("a", { bot: { id: "r", name: "R", kind: "custom" } }), false],
    [msg("a", { blocks: [{ type: "x" }] }), false],
    [msg("a", { card: {} }), false],
    [msg("a", { deleted: true }), false],
  ])("%#", (message, wanted) => {
    expect(wantsLinkPreviews(message)).toBe(wanted);
  });
});

describe("canEditInRow", () => {
  const check = { meId: "me", editFeature: true, conversationOpen: true };
  it.each([
    ["own plain message", msg("a", { authorMemberId: "me" }), check, true],
    ["someone else's", msg("a"), check, false],
    ["without the server feature", msg("a", { authorMemberId: "me" }), { ...check, editFeature: false }, false],
    ["in an archived or unknown conversation", msg("a", { authorMemberId: "me" }), { ...check, conversationOpen: false }, false],
    ["a deleted one", msg("a", { authorMemberId: "me", deleted: true }), check, false],
    ["a poll", msg("a", { authorMemberId: "me", poll: {} }), check, false],
    ["a slash command's post", msg("a", { authorMemberId: "me", command: { name: "remind" } }), check, false],
    ["a task block", msg("a", { authorMemberId: "me", blocks: [{ type: "task" }] }), check, false],
    ["a system line", msg("a", { authorMemberId: "me", kind: "system" }), check, false],
  ])("%s", (_, message, editCheck, allowed) => {
    expect(canEditInRow(message, editCheck)).toBe(allowed);
  });

  const room: Conversation = { id: "r1", kind: "room", memberIds: ["me"] };
  it.each([
    ["open", room, false, true],
    ["in the archived list", room, true, false],
    ["archived by date", { ...room, archivedAt: "2026-01-01T00:00:00Z" }, false, false],
    ["unknown", undefined, false, false],
  ])("a conversation %s is open: %s", (_, conversation, inArchivedList, open) => {
    expect(isOpenConversation(conversation, inArchivedList)).toBe(open);
  });
});

describe("labels", () => {
  it.each([
    ["Ann Lee", "the weekly report", "for Ann · from the weekly report"],
    ["Ann Lee", undefined, "for Ann"],
    [undefined, null, "for Someone"],
  ])("forFromLabel(%j, %j)", (name, from, label) => {
    expect(forFromLabel(name, from)).toBe(label);
  });

  it.each([
    [{ roomName: "design", authorName: "Ann Lee" }, "Team chat", "Sent from #design · Ann Lee"],
    [{ roomId: "dm1" }, "Ann and Bo", "Sent from Ann and Bo"],
    [{ roomId: "gone" }, null, "Sent from a conversation"],
  ])("savedFromText(%j)", (savedFrom, title, text) => {
    expect(savedFromText(savedFrom, title)).toBe(text);
  });

  it.each([
    ["bot1", "@reviewer"],
    ["deleted", "an agent"],
    [undefined, "an agent"],
  ])("askTargetText(%j)", (id, text) => {
    expect(askTargetText(id, member)).toBe(text);
  });
});

describe("replyFaces", () => {
  it("keeps known visible members in order and leaves empty faces for unknown ones", () => {
    const faces = replyFaces(msg("a", { replyAuthorIds: ["ann", "ghost", "left", "bot1"] }), member);
    expect(faces).toEqual([{ name: "Ann Lee", handle: "ann", kind: "human", memberId: "ann", photo: "https://x/ann.png" }, {}]);
  });

  it("shows a relay's own face when nobody else is there", () => {
    const faces = replyFaces(msg("a", { replyAuthorIds: [], bot: { id: "r", name: "Deploys", kind: "github" } }), member);
    expect(faces).toEqual([{ name: "Deploys", bot: "github" }]);
  });
});

describe("waiting runs and the attachment area", () => {
  it("shows only runs that have not succeeded", () => {
    const run = (id: string, status: Run["status"]): Run => ({ id, status, agentMemberId: "bot1", roomId: "r1", createdAt: "2026-01-01T00:00:00Z" });
    expect(waitingRuns([run("1", "succeeded"), run("2", "running"), run("3", "failed")]).map((r) => r.id)).toEqual(["2", "3"]);
  });

  it.each([
    [msg("a"), 0, false],
    [msg("a"), 1, true],
    [msg("a", { attachments: [{ id: "f", name: "a.txt", contentType: "text/plain", size: 1, url: "https://x/f" }] }), 0, true],
    [msg("a", { filesRemoved: 1 }), 0, true],
    [msg("a", { savedFrom: { roomId: "r" } }), 0, true],
    [msg("a", { deleted: true, filesRemoved: 1 }), 0, false],
  ])("%#", (message, previews, shown) => {
    expect(hasAttachmentArea(message, previews)).toBe(shown);
  });
});
