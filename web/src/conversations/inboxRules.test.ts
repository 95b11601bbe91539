// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import type { Message } from "../api/types";
import {
  activityTabCount,
  excerptParts,
  groupInboxItems,
  inboxVerb,
  newReplyIds,
  pageTurns,
  patchThreads,
  readActivityTab,
  reloadLimit,
  reminderPresets,
  reminderSoon,
  reminderText,
  writeActivityTab,
  INBOX_TAB_KEY,
  type FollowedThread,
  type InboxItem,
} from "./inboxRules";

const msg = (id: string, fields: Partial<Message> = {}): Message => ({
  id,
  roomId: "r",
  parentId: null,
  authorMemberId: "theo",
  kind: "message",
  body: id,
  createdAt: "2026-03-11T12:00:00.000Z",
  ...fields,
});
const now = new Date(2026, 2, 11, 15, 0); // a Wednesday

describe("Activity tabs", () => {
  beforeEach(() => localStorage.clear());
  it("reopens the stored tab; an unknown or broken one opens All", () => {
    writeActivityTab("saved");
    expect(readActivityTab()).toBe("saved");
    localStorage.setItem(INBOX_TAB_KEY, JSON.stringify({ tab: "foo" }));
    expect(readActivityTab()).toBe("all");
    localStorage.setItem(INBOX_TAB_KEY, "{broken");
    expect(readActivityTab()).toBe("all");
  });
  it("counts tabs; Agents adds what waits for a decision", () => {
    const counts = { all: 5, me: 2, threads: 1, saved: 3, agents: 1 };
    const needs = { approvals: 1, permissions: 2, todos: 1 };
    expect(activityTabCount("unread", counts, needs)).toBe(5);
    expect(activityTabCount("agents", counts, needs)).toBe(5);
    expect(activityTabCount("agents", counts, needs, false)).toBe(1);
    expect(activityTabCount("me", null, needs)).toBe(0);
  });
  it.each([
    [10, 50],
    [80, 80],
    [130, 100],
  ])("reloading after %i items asks for %i", (shown, limit) => expect(reloadLimit(shown)).toBe(limit));
});

describe("pageTurns", () => {
  it.each([
    ["nothing happened since", 0, true],
    ["a first page was asked for since", 1, false],
    ["a first page was asked for and came in since", 2, false],
  ])("an older page asked for when %s counts: %s", (_, turnsSince, counts) => {
    const turns = pageTurns();
    turns.newTurn();
    turns.newTurn();
    const current = turns.olderAsked();
    for (let n = 0; n < turnsSince; n += 1) turns.newTurn();
    expect(current()).toBe(counts);
  });

  it("keeps each list's turns apart", () => {
    const [threads, items] = [pageTurns(), pageTurns()];
    const current = threads.olderAsked();
    items.newTurn();
    expect(current()).toBe(true);
  });
});

describe("grouping", () => {
  const item = (id: string, daysAgo: number, unread = false): InboxItem => ({
    message: msg(id, { createdAt: new Date(2026, 2, 11 - daysAgo, 10).toISOString() }),
    unread,
    reasons: ["mention"],
  });
  it("puts unread first, then runs of days, except on Unread", () => {
    const items = [item("a", 0), item("b", 8, true), item("c", 1), item("d", 9, true), item("e", 3), item("f", 10)];
    expect(groupInboxItems(items, "all", now).map((g) => [g.label, g.items.map((i) => i.message.id)])).toEqual([
      ["Unread", ["b", "d"]],
      ["Today", ["a"]],
      ["Yesterday", ["c"]],
      ["Earlier this week", ["e"]],
      ["Earlier", ["f"]],
    ]);
    expect(groupInboxItems(items, "unread", now).map((g) => g.label)).toEqual(["Today", "Earlier", "Yesterday", "Earlier", "Earlier this week", "Earlier"]);
  });
});

describe("row verbs", () => {
  const it_ = (reasons: InboxItem["reasons"], fields: Partial<Message> = {}, relayUpdate = false) => ({ message: msg("m", fields), reasons, relayUpdate, unread: false });
  it.each([
    ["relay update", it_(["mention"], {}, true), false, "posted an update"],
    ["relay update in a thread", it_(["mention"], { parentId: "p" }, true), false, "posted an update in a thread"],
    ["room mention", it_(["mention"], { roomMention: true }), false, "mentioned the room"],
    ["mention in a thread", it_(["mention"], { parentId: "p" }), false, "mentioned you in a thread"],
    ["agent's direct message", it_(["dm"]), true, "wrote to you"],
    ["person's direct message", it_(["dm"]), false, "sent you a message"],
    ["reply in a direct message", it_(["dm"], { parentId: "p" }), false, "replied in a thread"],
    ["agent answer", it_(["agent", "mention"]), true, "answered you"],
    ["no reason", it_([]), false, "replied in a thread"],
  ])("%s", (_, item, agent, verb) => expect(inboxVerb(item, agent)).toBe(verb));

  it("reads excerpt marks from text, never HTML", () => {
    expect(excerptParts("a «<b>x</b>» c")).toEqual([
      { text: "a ", mark: false },
      { text: "<b>x</b>", mark: true },
      { text: " c", mark: false },
    ]);
  });
});

describe("followed threads", () => {
  const thread = (fields: Partial<FollowedThread> = {}): FollowedThread => ({
    root: msg("root"),
    replies: [msg("r1", { parentId: "root" })],
    replyCount: 1,
    lastReplyAt: null,
    unread: 0,
    firstUnreadId: null,
    ...fields,
  });
  it("counts someone else's reply as new but not the user's own, and adds a reply once", () => {
    const theirs = msg("r2", { parentId: "root", authorMemberId: "theo" });
    const [after] = patchThreads([thread()], { type: "message.created", message: theirs }, "me");
    expect(after).toMatchObject({ replyCount: 2, unread: 1, firstUnreadId: "r2" });
    expect(patchThreads([after!], { type: "message.created", message: theirs }, "me")[0]).toBe(after);
    const [mine] = patchThreads([thread()], { type: "message.created", message: msg("r3", { parentId: "root", authorMemberId: "me" }) }, "me");
    expect(mine).toMatchObject({ replyCount: 2, unread: 0, firstUnreadId: null });
  });
  it("drops a thread whose root is deleted; a deleted reply lowers the count, not below 0", () => {
    expect(patchThreads([thread()], { type: "message.deleted", messageId: "root" }, "me")).toEqual([]);
    const [after] = patchThreads([thread({ replyCount: 0 })], { type: "message.deleted", messageId: "r1" }, "me");
    expect(after).toMatchObject({ replies: [], replyCount: 0 });
  });
  it("marks replies new from the first unread one, or all when it isn't shown", () => {
    const replies = [msg("a"), msg("b"), msg("c")];
    expect([...newReplyIds({ replies, firstUnreadId: "b" })]).toEqual(["b", "c"]);
    expect([...newReplyIds({ replies, firstUnreadId: "older" })]).toEqual(["a", "b", "c"]);
    expect(newReplyIds({ replies, firstUnreadId: null }).size).toBe(0);
  });
});

describe("reminders", () => {
  it("next Monday is a week ahead on a Monday and tomorrow on a Sunday", () => {
    const monday = reminderPresets(new Date(2026, 2, 9, 8)).find((p) => p.id === "monday")!;
    expect(monday.at).toEqual(new Date(2026, 2, 16, 9));
    const sunday = reminderPresets(new Date(2026, 2, 15, 8)).find((p) => p.id === "monday")!;
    expect(sunday.at).toEqual(new Date(2026, 2, 16, 9));
    const presets = reminderPresets(now);
    expect(presets.map((p) => p.label)).toEqual(["In 20 minutes", "In 1 hour", "In 3 hours", "Tomorrow at 9:00", "Next Monday at 9:00"]);
    expect(presets[1]!.at.getTime() - now.getTime()).toBe(3_600_000);
  });
  it("is soon under 24 hours", () => {
    const at = Date.UTC(2026, 0, 1);
    expect(reminderSoon(new Date(at + 23 * 3_600_000).toISOString(), at)).toBe(true);
    expect(reminderSoon(new Date(at + 25 * 3_600_000).toISOString(), at)).toBe(false);
  });
  it.each([
    [new Date(2026, 2, 11, 16, 30), "today at 4:30 PM"],
    [new Date(2026, 2, 12, 9, 0), "tomorrow at 9:00 AM"],
    [new Date(2026, 2, 14, 9, 0), "Sat at 9:00 AM"],
    [new Date(2026, 2, 20, 9, 0), "Mar 20 at 9:00 AM"],
  ])("reminderText(%s)", (at, text) => expect(reminderText(at.toISOString(), now)).toBe(text));
});
