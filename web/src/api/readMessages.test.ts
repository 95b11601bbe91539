import { afterEach, describe, expect, it, vi } from "vitest";
import { readMessage, readMessages, readThreadAnswer } from "./readMessages";

const MESSAGE = {
  id: "x1",
  roomId: "r1",
  parentId: null,
  authorMemberId: "m1",
  kind: "message",
  body: "Hello @theo",
  createdAt: "2025-01-01T10:00:00.000Z",
  editedAt: null,
  deleted: false,
  pinned: true,
  reactions: [{ emoji: "👍", memberIds: ["m2"], relays: [{ name: "Deploys" }] }],
  attachments: [{ id: "f1", name: "plan.pdf", contentType: "application/pdf", size: 120, url: "/api/files/f1" }],
  replyCount: 2,
  lastReplyAt: "2025-01-01T11:00:00.000Z",
  replyAuthorIds: ["m2"],
  roomMention: false,
  blocks: [{ type: "section", text: "Build 42" }],
  poll: { question: "Lunch?" },
  rooms: [{ id: "r2", name: "design" }],
  savedFrom: { roomId: "r2", messageId: "x0", roomName: "design" },
  bot: { id: "b1", name: "Deploys", kind: "relay" },
  formerAuthor: { displayName: "Ann", handle: "ann" },
  system: { event: "joined", agentId: "m9", automation: { id: "a1" } },
  standIn: { forMemberId: "m3" },
};

afterEach(() => vi.restoreAllMocks());

describe("reading messages", () => {
  it("keeps every field of a message as the server sends it, the ones areas read for themselves included", () => {
    expect(readMessage(MESSAGE)).toEqual(MESSAGE);
  });

  it.each([
    ["id", [42, {}, null, ""]],
    ["roomId", [42, ["r1"], null]],
    ["kind", [42, "note", null]],
    ["createdAt", [42, {}, null]],
  ])("leaves out a message whose %s isn't what it should be", (field, values) => {
    for (const value of values) expect(readMessage({ ...MESSAGE, [field]: value })).toBeNull();
  });

  it.each([[42], [{ html: "<b>x</b>" }], [["a"]], [null]])("reads a body %j as empty and a parent or author of another type as none", (value) => {
    expect(readMessage({ ...MESSAGE, body: value, parentId: value, authorMemberId: value })).toMatchObject({ body: "", parentId: null, authorMemberId: null });
  });

  it.each([
    ["reactions", { "👍": ["m2"] }],
    ["replyAuthorIds", "m2"],
    ["replyCount", "2"],
    ["deleted", "no"],
    ["pinned", 1],
    ["editedAt", 5],
    ["lastReplyAt", {}],
    ["system", { event: 3 }],
    ["bot", { id: "b1", name: 4 }],
    ["formerAuthor", { displayName: [] }],
    ["standIn", { forMemberId: {} }],
    ["rooms", { r2: "design" }],
  ])("reads %s of another shape as absent", (field, value) => {
    expect(readMessage({ ...MESSAGE, [field]: value })![field]).toBeUndefined();
  });

  it("keeps the reactions and ids it can read", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const message = readMessage({
      ...MESSAGE,
      reactions: [{ emoji: 5, memberIds: ["m2"] }, { emoji: "🎉", memberIds: "m2" }, null, { emoji: "👀", memberIds: ["m3", 7], relays: [{ name: 1 }, { name: "CI" }] }],
      replyAuthorIds: ["m2", null, "m3"],
      rooms: [{ id: "r2", name: 1 }, { id: "r3", name: "ops" }],
    })!;
    expect(message.reactions).toEqual([
      { emoji: "🎉", memberIds: [] },
      { emoji: "👀", memberIds: ["m3"], relays: [{ name: "CI" }] },
    ]);
    expect(message.replyAuthorIds).toEqual(["m2", "m3"]);
    expect(message.rooms).toEqual([{ id: "r3", name: "ops" }]);
  });

  it.each(["__proto__", "constructor"])("reads %s as an id and a field like any other", (word) => {
    const message = readMessage(JSON.parse(`{"id":"${word}","roomId":"${word}","kind":"message","createdAt":"t","body":"${word}","${word}":{"polluted":true}}`))!;
    expect([message.id, message.roomId, message.body]).toEqual([word, word, word]);
    expect(Object.getPrototypeOf(message)).toBe(Object.prototype);
    expect(Object.hasOwn(message, word)).toBe(true);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it("drops what it can't read from a page, telling it once, and reads a page of 100,000", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(readMessages([MESSAGE, { ...MESSAGE, id: 1 }, "x2", { ...MESSAGE, id: "x3" }]).map((m) => m.id)).toEqual(["x1", "x3"]);
    expect(errors.mock.calls).toEqual([["Quorvane left out a message it couldn't read."]]);
    expect(readMessages({ messages: [MESSAGE] })).toEqual([]);
    expect(readMessages(Array.from({ length: 100_000 }, (_, i) => ({ ...MESSAGE, id: `x${i}` })))).toHaveLength(100_000);
  });

  it("reads a thread's root and replies, and fails one without a root with a sentence saying so", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(readThreadAnswer({ root: MESSAGE, replies: [{ ...MESSAGE, id: "x2", parentId: "x1" }, { id: 3 }] }).replies.map((m) => m.id)).toEqual(["x2"]);
    expect(readThreadAnswer({ root: MESSAGE, replies: "none" }).replies).toEqual([]);
    expect(() => readThreadAnswer({ root: { ...MESSAGE, roomId: 4 } })).toThrow("The server's answer couldn't be read. Try again in a moment.");
  });
});
