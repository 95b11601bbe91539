// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { composerDraftKey } from "./ConversationComposer";
import { DRAFTS_KEY, DRAFT_SAVE_DELAY_MS, forgetLoadedDrafts, moveDraft, readDraft, writeDraft } from "./drafts";

const stored = () => JSON.parse(localStorage.getItem(DRAFTS_KEY) ?? "null") as Record<string, string> | null;

/** Saves what is pending and forgets the page's copy, as leaving and reloading would. */
function reload() {
  vi.advanceTimersByTime(DRAFT_SAVE_DELAY_MS);
  forgetLoadedDrafts();
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  forgetLoadedDrafts();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("drafts", () => {
  it("saves once, 400 ms after the last write, and reads back after a reload", () => {
    writeDraft("room:a:0", "first");
    writeDraft("room:a:0", "second");
    vi.advanceTimersByTime(DRAFT_SAVE_DELAY_MS - 1);
    expect(stored()).toBeNull();
    reload();
    expect(readDraft("room:a:0")).toBe("second");
  });

  it("keys an agent chat's draft under chat: and brings one kept under its old room: key along", () => {
    expect(composerDraftKey({ id: "c1", kind: "agent", memberIds: [] }, 0)).toBe("chat:c1:0");
    expect(composerDraftKey({ id: "r1", kind: "room", memberIds: [] }, 2)).toBe("room:r1:2");
    writeDraft("room:c1:0", "half a question");
    reload();
    moveDraft("room:c1:0", "chat:c1:0");
    reload();
    expect(stored()).toEqual({ "chat:c1:0": "half a question" });
    // A draft already under the new key wins.
    writeDraft("room:c2:0", "old");
    writeDraft("chat:c2:0", "new");
    moveDraft("room:c2:0", "chat:c2:0");
    expect(readDraft("chat:c2:0")).toBe("new");
  });

  it("does not store a draft of only blanks and line breaks, and a blank write removes one", () => {
    writeDraft("a", "kept");
    writeDraft("b", "  \n\n ");
    reload();
    expect(stored()).toEqual({ a: "kept" });
    writeDraft("a", "");
    reload();
    expect(stored()).toEqual({});
    expect(readDraft("a")).toBe("");
  });

  it("keeps the 50 most recent of 51, and rewriting an old draft makes it the newest", () => {
    for (let i = 0; i <= 50; i += 1) writeDraft(`k${i}`, `text ${i}`);
    reload();
    expect(Object.keys(stored()!)).toHaveLength(50);
    expect(readDraft("k0")).toBe("");
    expect(readDraft("k50")).toBe("text 50");

    writeDraft("k1", "again");
    writeDraft("k51", "one more");
    reload();
    const keys = Object.keys(stored()!);
    expect(keys).toContain("k1");
    expect(keys).not.toContain("k2");
    expect(keys.slice(-2)).toEqual(["k1", "k51"]);
  });

  it.each(["not json", "[1,2]", '"text"', "null"])("a broken stored value (%s) reads as empty and is replaced", (value) => {
    localStorage.setItem(DRAFTS_KEY, value);
    expect(readDraft("x")).toBe("");
    writeDraft("x", "fresh");
    reload();
    expect(stored()).toEqual({ x: "fresh" });
  });

  it("keeps only string values of a stored object", () => {
    localStorage.setItem(DRAFTS_KEY, JSON.stringify({ a: "ok", b: 5, c: { d: 1 } }));
    expect([readDraft("a"), readDraft("b"), readDraft("c")]).toEqual(["ok", "", ""]);
  });

  it("merges with drafts another window saved in the meantime", () => {
    writeDraft("room:a:0", "mine");
    reload();
    expect(readDraft("room:a:0")).toBe("mine");
    // Another window (a huddle's thread composer) writes and removes drafts of its own.
    const other = { "room:a:0": "mine", "thread:t1": "from the huddle" };
    localStorage.setItem(DRAFTS_KEY, JSON.stringify(other));
    expect(readDraft("thread:t1")).toBe("from the huddle");
    writeDraft("room:b:0", "also mine");
    vi.advanceTimersByTime(DRAFT_SAVE_DELAY_MS);
    expect(stored()).toEqual({ ...other, "room:b:0": "also mine" });
  });

  it("does not bring back a draft another window has sent", () => {
    localStorage.setItem(DRAFTS_KEY, JSON.stringify({ "thread:t1": "typed in the huddle" }));
    expect(readDraft("thread:t1")).toBe("typed in the huddle");
    localStorage.setItem(DRAFTS_KEY, JSON.stringify({}));
    expect(readDraft("thread:t1")).toBe("");
  });

  it("ignores storage that refuses writes", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    writeDraft("a", "text");
    expect(() => vi.advanceTimersByTime(DRAFT_SAVE_DELAY_MS)).not.toThrow();
    expect(readDraft("a")).toBe("text");
    setItem.mockRestore();
  });
});
