import { describe, expect, it } from "vitest";
import type { Conversation, Message } from "../api/types";
import { formatTimeLeft, editTimeLeft } from "../workspace/rules";
import { continueRuntime, hoverOffers, lastEditableMessage, moreMenuEntries, popoverPlacement, type MenuInput } from "./actionRules";

const NOW = Date.parse("2026-03-02T12:00:00Z");
const at = (msAgo: number) => new Date(NOW - msAgo).toISOString();

const message = (fields: Partial<Message> = {}): Message => ({
  id: "m1",
  roomId: "r1",
  parentId: null,
  authorMemberId: "me",
  kind: "message",
  body: "Ship it on Friday",
  createdAt: at(60_000),
  ...fields,
});

const room: Conversation = { id: "r1", kind: "room", name: "general", memberIds: ["me", "ann"] };

const menu = (fields: Partial<MenuInput> = {}) =>
  moreMenuEntries({
    message: message(),
    conversation: room,
    archived: false,
    features: new Set(["message-actions", "message-delete", "knowledge"]),
    watching: false,
    meId: "me",
    deleteMinutes: 15,
    notesAvailable: true,
    canShare: false,
    authorIsAgent: false,
    now: NOW,
    ...fields,
  });

describe("the hover bar", () => {
  const base = { deleted: false, watching: false, note: false, canReply: true, canEdit: false, canSave: false };
  it.each([
    ["a plain message", {}, ["quick-reactions", "add-reaction", "reply", "more"]],
    ["a conversation the user only watches", { watching: true }, ["more"]],
    ["an observer's note", { note: true }, ["more"]],
    ["a deleted message", { deleted: true }, ["reply"]],
    ["a deleted message while watching", { deleted: true, watching: true }, []],
    ["an editable message in a thread", { canReply: false, canEdit: true }, ["quick-reactions", "add-reaction", "edit", "more"]],
  ])("offers %s what it may", (_name, change, offers) => {
    expect(hoverOffers({ ...base, ...change })).toEqual(offers);
  });

  it.each([
    ["plenty of room below", { above: 100, below: 600 }, 420, { upward: false, height: 480 }],
    ["near the bottom with more room above", { above: 500, below: 200 }, 420, { upward: true, height: 480 }],
    ["short room above, never under 120", { above: 110, below: 40 }, 420, { upward: true, height: 120 }],
    ["room above minus 12", { above: 300, below: 100 }, 460, { upward: true, height: 288 }],
    ["less room below but even less above", { above: 80, below: 200 }, 420, { upward: false, height: 188 }],
    ["a list that can't be measured", null, 420, { upward: false, height: 468 }],
  ])("places a popover with %s", (_name, room, needed, placement) => {
    expect(popoverPlacement(room, needed)).toEqual(placement);
  });
});

describe("the More actions menu", () => {
  it.each<[string, Partial<MenuInput>, string[], string[]]>([
    ["a plain room message", {}, ["send-to-self", "pin", "save-to-knowledge", "copy", "relays", "delete"], []],
    ["a system message", { message: message({ kind: "system", body: "", system: { event: "joined" } }) }, ["pin"], ["send-to-self", "copy"]],
    ["a private room", { conversation: { ...room, private: true } }, ["send-to-self"], ["save-to-knowledge"]],
    ["a direct message", { conversation: { id: "d1", kind: "dm", memberIds: ["me", "ann"] } }, ["send-to-self"], ["save-to-knowledge", "relays"]],
    ["the notes conversation", { conversation: { id: "n1", kind: "dm", purpose: "notes", memberIds: ["me"] } }, ["pin"], ["send-to-self"]],
    ["a watched conversation", { watching: true, inbox: { saved: false, following: null } }, ["copy", "mark-unread"], ["pin", "save-to-knowledge", "relays"]],
    ["without message-actions", { features: new Set(["message-delete"]) }, ["pin", "copy", "delete"], ["send-to-self", "relays", "save-to-knowledge"]],
    ["a pinned message", { message: message({ pinned: true }) }, ["unpin"], ["pin"]],
    ["an agent's answer in a chat that shares", { canShare: true, authorIsAgent: true }, ["share"], []],
    ["a reply being followed", { message: message({ parentId: "root" }), inbox: { saved: true, following: true } }, ["save", "unfollow"], ["follow"]],
    ["an archived room", { archived: true }, ["pin"], ["delete", "relays", "save-to-knowledge"]],
    ["a message that may become a to-do", { todo: true }, ["todo", "send-to-self"], []],
    ["a to-do without message-actions", { todo: true, features: new Set(["message-delete"]) }, ["pin"], ["todo"]],
    ["a deleted message and the to-dos", { todo: true, message: message({ deleted: true }) }, [], ["todo"]],
    ["someone else's message", { message: message({ authorMemberId: "ann" }) }, ["copy"], ["delete"]],
  ])("for %s", (_name, change, present, absent) => {
    const entries = menu(change);
    for (const entry of present) expect(entries).toContain(entry);
    for (const entry of absent) expect(entries).not.toContain(entry);
  });

  it.each([
    ["2 min 30 s into a 15-minute window", 150_000, "12 min left"],
    ["14 min 30 s in", 870_000, "under a minute left"],
  ])("shows the time left to delete %s", (_name, age, words) => {
    const old = message({ createdAt: at(age) });
    expect(menu({ message: old })).toContain("delete");
    expect(formatTimeLeft(editTimeLeft(old, 15, NOW))).toBe(words);
  });

  it("drops the delete entry once the window has passed", () => {
    expect(menu({ message: message({ createdAt: at(15 * 60_000) }) })).not.toContain("delete");
  });
});

describe("continuing an agent's session from its reply", () => {
  const resumable = { status: "succeeded" as const, session: { mode: "headless", runtime: "codex", sessionId: "abc123", workdir: "/src/app" } };
  it.each<[string, Parameters<typeof continueRuntime>, string | null]>([
    ["the user's own agent, run on this computer", [resumable, true, "desk", "desk"], "Codex"],
    ["someone else's agent", [resumable, false, "desk", "desk"], null],
    ["a run on another computer", [resumable, true, "laptop", "desk"], null],
    ["a plain browser, which knows no computer", [resumable, true, "desk", null], null],
    ["a hidden session still running", [{ ...resumable, status: "running" as const }, true, "desk", "desk"], null],
    ["a run that kept no folder", [{ ...resumable, session: { ...resumable.session, workdir: undefined } }, true, "desk", "desk"], null],
    ["no run behind the reply", [undefined, true, "desk", "desk"], null],
  ])("for %s", (_name, args, runtime) => {
    expect(continueRuntime(...args)).toBe(runtime);
  });
});

describe("editing the last message", () => {
  const list = [
    message({ id: "a", body: "first" }),
    message({ id: "b", authorMemberId: "ann" }),
    message({ id: "c", poll: { question: "?" } }),
    message({ id: "d", deleted: true }),
  ];
  it("takes the user's last plain message, skipping polls, deleted ones and others' messages", () => {
    expect(lastEditableMessage(list, "me")?.id).toBe("a");
    expect(lastEditableMessage([...list, message({ id: "e", blocks: [{ type: "section" }] })], "me")?.id).toBe("a");
    expect(lastEditableMessage(list, "bo")).toBeUndefined();
  });
});
