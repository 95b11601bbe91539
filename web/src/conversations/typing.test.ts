import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ServerEvent } from "../api/types";
import { dropExpired, OwnTyping, typingAfterEvent, typingText, TYPING_SHOWN_MS, type TypingEntries } from "./typing";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("own typing signal", () => {
  it("sends typing at most every 2 seconds and stopped once, 3 seconds after the last key", () => {
    const sent: boolean[] = [];
    const own = new OwnTyping((typing) => sent.push(typing));
    // A key every 300 ms for 5 seconds.
    for (let t = 0; t < 5000; t += 300) {
      own.update(true);
      vi.advanceTimersByTime(300);
    }
    expect(sent).toEqual([true, true, true]);
    vi.advanceTimersByTime(2699);
    expect(sent).toHaveLength(3);
    vi.advanceTimersByTime(1);
    expect(sent).toEqual([true, true, true, false]);
    vi.advanceTimersByTime(10_000);
    expect(sent).toHaveLength(4);
  });

  it("stops at once when told, and sends nothing when it wasn't typing", () => {
    const sent: boolean[] = [];
    const own = new OwnTyping((typing) => sent.push(typing));
    own.stop();
    own.update(false);
    expect(sent).toEqual([]);
    own.update(true);
    own.update(false);
    vi.advanceTimersByTime(5000);
    expect(sent).toEqual([true, false]);
  });
});

describe("others' typing", () => {
  const scope = { roomId: "r1", parentId: null, meId: "me" };
  const typing = (fields: Partial<ServerEvent> = {}): ServerEvent => ({
    type: "conversation.typing",
    roomId: "r1",
    parentId: null,
    memberId: "ana",
    typing: true,
    ...fields,
  });
  const none: TypingEntries = new Map();

  it("lives 7 seconds after the last typing event, or until that person's message arrives", () => {
    let entries = typingAfterEvent(none, typing(), scope, 1000);
    expect(entries.get("ana")).toBe(1000 + TYPING_SHOWN_MS);
    expect(dropExpired(entries, 7999)).toBe(entries);
    expect(dropExpired(entries, 8000).size).toBe(0);

    entries = typingAfterEvent(entries, { type: "message.created", message: { roomId: "r1", parentId: null, authorMemberId: "ana" } }, scope, 2000);
    expect(entries.size).toBe(0);
  });

  it.each<[string, ServerEvent]>([
    ["another room", typing({ roomId: "r2" })],
    ["a thread of this room", typing({ parentId: "root" })],
    ["the user's own signal", typing({ memberId: "me" })],
  ])("ignores %s", (_name, event) => {
    expect(typingAfterEvent(none, event, scope, 0)).toBe(none);
  });

  it("removes someone who stopped", () => {
    const entries = typingAfterEvent(none, typing(), scope, 0);
    expect(typingAfterEvent(entries, typing({ typing: false }), scope, 10).size).toBe(0);
  });
});

describe("typing line", () => {
  it.each<[string[], string]>([
    [[], ""],
    [["Ana"], "Ana is typing…"],
    [["Ana", "Bo"], "Ana and Bo are typing…"],
    [["Ana", "Bo", "Cy"], "Ana, Bo and Cy are typing…"],
    [["Ana", "Bo", "Cy", "Di", "Ed"], "Ana, Bo and 3 others are typing…"],
  ])("%j", (names, text) => {
    expect(typingText(names)).toBe(text);
  });
});
