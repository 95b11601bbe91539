import { afterEach, describe, expect, it, vi } from "vitest";
import { readFollowState, readInboxCounts, readInboxPage, readSavedList, readThreadsPage, readThreadUnread } from "./readInbox";

/* The inbox read where it enters: items without a readable message are dropped, other fields left out or empty. */

const message = { id: "m1", roomId: "general", parentId: null, authorMemberId: "ann", kind: "message", body: "Hi @maya", createdAt: "2026-01-01T10:00:00Z" };
const item = { message, unread: true, reasons: ["mention"], relayUpdate: false, where: "#general", threadRoot: null, saved: false };
const saved = { message, where: "#general", savedAt: "2026-01-01T11:00:00Z", doneAt: null, reminder: { remindAt: "2026-01-02T09:00:00Z" } };
const thread = { root: message, replies: [{ ...message, id: "m2", parentId: "m1" }], replyCount: 1, lastReplyAt: "2026-01-01T12:00:00Z", unread: 1, firstUnreadId: "m2", where: "#general" };

const silence = () => vi.spyOn(console, "error").mockImplementation(() => undefined);
afterEach(() => vi.restoreAllMocks());

describe("reading the inbox", () => {
  it("reads the server's own answers without losing a field", () => {
    expect(readInboxPage({ items: [item], next: "2026-01-01" })).toMatchObject({ items: [{ ...item, message: expect.objectContaining(message) }], next: "2026-01-01" });
    expect(readSavedList({ items: [saved] }).items[0]).toMatchObject({ ...saved, message: expect.objectContaining(message) });
    expect(readThreadsPage({ threads: [thread], next: null }).threads[0]).toMatchObject({ ...thread, root: expect.objectContaining(message), replies: [expect.objectContaining({ id: "m2" })] });
    expect(readInboxCounts({ all: 3, me: 1, threads: 1, saved: 0, agents: 2 })).toEqual({ all: 3, me: 1, threads: 1, saved: 0, agents: 2 });
  });

  it.each<[string, unknown]>([
    ["a message that isn't one", "m1"],
    ["a message without an id", { ...message, id: 7 }],
    ["a message of another shape", [message]],
  ])("drops an item with %s", (_, wrong) => {
    silence();
    expect(readInboxPage({ items: [{ ...item, message: wrong }, { ...item, message: { ...message, id: "m3" } }] }).items.map((i) => i.message.id)).toEqual(["m3"]);
    expect(readSavedList({ items: [{ ...saved, message: wrong }] }).items).toEqual([]);
    expect(readThreadsPage({ threads: [{ ...thread, root: wrong }] }).threads).toEqual([]);
  });

  it.each<[string, unknown, Record<string, unknown>]>([
    ["unread", "yes", { unread: false }],
    ["reasons", "mention", { reasons: [] }],
    ["reasons", ["spam", 4, "dm"], { reasons: ["dm"] }],
    ["where", { name: "#general" }, { where: null }],
    ["where", "#gen\u202Eeral", { where: "#general" }],
    ["threadRoot", 7, { threadRoot: null }],
    ["saved", null, { saved: false }],
  ])("reads an item whose %s is %j", (field, wrong, read) => {
    expect(readInboxPage({ items: [{ ...item, [field]: wrong }] }).items[0]).toMatchObject(read);
  });

  it.each<[string, unknown]>([
    ["a list", [item]],
    ["text", "<html>"],
    ["null", null],
    ["items that aren't a list", { items: { 0: item }, next: 5 }],
  ])("reads an answer that is %s as an empty, last page", (_, answer) => {
    expect(readInboxPage(answer)).toEqual({ items: [], next: null });
    expect(readThreadsPage(answer)).toEqual({ threads: [], next: null });
    expect(readSavedList(answer)).toEqual({ items: [] });
  });

  it("reads counts, follow state and unread numbers of the wrong type as nothing", () => {
    expect(readInboxCounts({ all: "3", me: null, threads: [], saved: {}, agents: Infinity })).toEqual({ all: 0, me: 0, threads: 0, saved: 0, agents: 0 });
    expect(readFollowState({ following: "true", muted: 1 })).toEqual({ following: false, muted: false });
    expect(readThreadUnread({ unread: "2", firstUnreadId: 9 })).toEqual({ unread: 0, firstUnreadId: null });
  });

  it.each(["__proto__", "constructor"])("takes %j as a message id like any other", (word) => {
    expect(readInboxPage({ items: [{ ...item, message: { ...message, id: word } }] }).items[0]!.message.id).toBe(word);
  });

  it("reads 100,000 items", () => {
    const items = Array.from({ length: 100_000 }, (_, i) => ({ ...item, message: { ...message, id: `m${i}` } }));
    expect(readInboxPage({ items }).items).toHaveLength(100_000);
  });
});
