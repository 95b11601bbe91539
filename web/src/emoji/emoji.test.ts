// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { customEmojiStyle, readCustomEmojiList } from "./customEmoji";
import { EMOJI_TONE_KEY, EMOJI_USAGE_KEY, emojiKey, frequentEmoji, quickReactions, readEmojiTone, recordEmojiUse, searchEmoji, type EmojiItem } from "./emojiData";
import { moveCursor, pickerSections } from "./EmojiPicker";
import { emojiNameFromFile, prepareEmojiImage, type ImageTools } from "./prepareImage";

const WEEK = 604_800_000;
const now = Date.UTC(2026, 5, 10);
beforeEach(() => localStorage.clear());
afterEach(() => localStorage.clear());

const item = (emoji: string, name: string, shortcodes: string[], keywords: string[] = []): EmojiItem => ({ emoji, name, shortcodes, keywords, group: "people" });

describe("search and ranking", () => {
  const items = [item("👍", "thumbs up", ["+1", "thumbsup"], ["yes"]), item("🤙", "call me hand", ["call_me_hand"], ["thumbs"]), item("👎", "thumbs down", ["thumbsdown"])];

  it("ranks an exact shortcode over a name word, and ignores colons", () => {
    expect(searchEmoji(items, ":thumbsup:").map((i) => i.emoji)).toEqual(["👍"]);
    expect(searchEmoji(items, "thumbs").map((i) => i.emoji)).toEqual(["👍", "👎", "🤙"]);
    expect(searchEmoji(items, "  ")).toEqual([]);
  });

  it("ranks by count over age in weeks", () => {
    localStorage.setItem(EMOJI_USAGE_KEY, JSON.stringify({ "🎉": { count: 10, last: now - 3 * WEEK }, "✅": { count: 3, last: now - 1000 } }));
    expect(frequentEmoji(2, now)).toEqual(["✅", "🎉"]);
    expect(quickReactions(now)).toEqual(["✅", "🎉", "👀"]);
  });

  it("keeps the 60 best by rank, so a new emoji still enters a full record", () => {
    const full = Object.fromEntries(Array.from({ length: 60 }, (_, i) => [`e${i}`, { count: 2, last: now - 10 * WEEK }]));
    localStorage.setItem(EMOJI_USAGE_KEY, JSON.stringify(full));
    recordEmojiUse("🆕", now);
    const kept = JSON.parse(localStorage.getItem(EMOJI_USAGE_KEY)!);
    expect(Object.keys(kept)).toHaveLength(60);
    expect(kept["🆕"]).toEqual({ count: 1, last: now });
  });

  it("counts an emoji picked with its variation selector as the bare one, so the quick bar offers it once", () => {
    recordEmojiUse("\u2705\uFE0F", now);
    expect(Object.keys(JSON.parse(localStorage.getItem(EMOJI_USAGE_KEY)!))).toEqual(["\u2705"]);
    expect(quickReactions(now)).toEqual(["✅", "👀", "🙌"]);
    // A record kept before counts both spellings as one.
    localStorage.setItem(EMOJI_USAGE_KEY, JSON.stringify({ "\u2705\uFE0F": { count: 2, last: now }, "\u2705": { count: 2, last: now - WEEK }, "🎉": { count: 3, last: now } }));
    expect(frequentEmoji(3, now)).toEqual(["\u2705", "🎉"]);
  });

  it.each([
    ["a check mark with its selector", "\u2705\uFE0F", "\u2705"],
    ["a thumbs up with its selector", "\u{1F44D}\uFE0F", "\u{1F44D}"],
    ["a toned thumbs up", "\u{1F44D}\u{1F3FD}", "\u{1F44D}\u{1F3FD}"],
    ["a heart, plain text without its selector", "\u2764\uFE0F", "\u2764\uFE0F"],
    ["a keycap", "1\uFE0F\u20E3", "1\uFE0F\u20E3"],
    ["a custom emoji", ":shipit:", ":shipit:"],
  ])("emojiKey of %s", (_what, emoji, key) => {
    expect(emojiKey(emoji)).toBe(key);
  });

  it.each([["7", 0], ["2.5", 0], ["abc", 0], ["4", 4]])("a stored tone of %s reads as %i", (stored, tone) => {
    localStorage.setItem(EMOJI_TONE_KEY, stored);
    expect(readEmojiTone()).toBe(tone);
  });
});

describe("custom emoji style", () => {
  it("draws good names at http or server addresses, stripped of quotes, backslashes and control characters", () => {
    const style = customEmojiStyle([
      { id: "1", name: "party", url: 'https://x.test/a".png' },
      { id: "2", name: "evil\"]{}*{color:red}", url: "https://x.test/b.png" },
      { id: "3", name: "js", url: "javascript:alert(1)" },
      { id: "4", name: "local", url: "/api/files/f?sig=a\\b\n" },
    ]);
    expect(style).toContain('.qv-emoji-custom[data-emoji="party"]{background-image:url("https://x.test/a.png")}');
    expect(style).toContain('url("/api/files/f?sig=ab")');
    expect(style).not.toContain("evil");
    expect(style).not.toContain("javascript");
    expect(customEmojiStyle([])).toBe("");
  });
});

describe("picker", () => {
  it.each([
    ["ArrowRight", -1, 0],
    ["ArrowRight", 3, 4],
    ["ArrowDown", 3, 12],
    ["ArrowUp", 12, 3],
    ["ArrowDown", 15, 19],
    ["End", 0, 19],
    ["Home", 7, 0],
    ["x", 3, null],
  ])("%s from %i goes to %s", (key, at, next) => expect(moveCursor(key, at, 20)).toBe(next));

  it("lays out frequent, work, groups and custom; a query gives one section", () => {
    const data = [item("😀", "grinning face", ["grinning"]), { ...item("✅", "check mark button", ["white_check_mark"]), group: "symbols" as const }];
    const sections = pickerSections({ data, custom: [], frequent: [], query: "", canAddEmoji: true });
    expect(sections.map((s) => s.title)[0]).toBe("Getting Work Done");
    expect(sections[sections.length - 1]!.empty).toBe("No custom emoji yet. Add one with Add Emoji below.");
    expect(pickerSections({ data, custom: [], frequent: [], query: " zzz ", canAddEmoji: false })).toEqual([
      expect.objectContaining({ title: "Search results", items: [], empty: "No emoji match “zzz”." }),
    ]);
  });
});

describe("custom emoji pictures", () => {
  const tools = (width: number, height: number, encoded = 2000): ImageTools & { drawn: number[] } => {
    const drawn: number[] = [];
    return {
      drawn,
      decode: async () => ({ width, height, source: {} as CanvasImageSource }),
      encodePng: async (_s, w, h) => {
        drawn.push(w, h);
        return new Blob([new Uint8Array(encoded)], { type: "image/png" });
      },
    };
  };
  const file = (name: string, type: string, size: number) => new File([new Uint8Array(size)], name, { type });

  it("scales a large picture to 128 pixels and names it .png", async () => {
    const t = tools(1000, 500);
    const answer = await prepareEmojiImage(file("photo.jpg", "image/jpeg", 5000), t);
    expect(t.drawn).toEqual([128, 64]);
    expect(answer.name).toBe("photo.png");
  });

  it("refuses other types, large GIFs and pictures still too large", async () => {
    await expect(prepareEmojiImage(file("a.svg", "image/svg+xml", 10), tools(10, 10))).rejects.toThrow("Use a PNG, GIF, WebP or JPEG image.");
    await expect(prepareEmojiImage(file("a.gif", "image/gif", 300_000), tools(10, 10))).rejects.toThrow("That GIF is over 256 KB. Try a smaller or shorter one.");
    await expect(prepareEmojiImage(file("a.png", "image/png", 300_000), tools(100, 100, 300_000))).rejects.toThrow("That image is over 256 KB.");
  });

  it.each([["Party Parrot!.png", "party-parrot"], ["a.png", "a"]])("%s proposes %s", (name, proposed) => expect(emojiNameFromFile(name)).toBe(proposed));
});

describe("custom emoji as the server lists them", () => {
  const party = { id: "e1", name: "party", url: "http://q.test/api/files/e1?sig=a", createdBy: "maya", createdAt: "2026-01-01T00:00:00Z" };
  afterEach(() => vi.restoreAllMocks());

  it("keeps every field of a good one", () => {
    expect(readCustomEmojiList([party])).toEqual([party]);
  });

  it.each<[string, Record<string, unknown>]>([
    ["a javascript: picture", { url: "javascript:alert(1)" }],
    ["a data: picture", { url: "data:image/png;base64,AAAA" }],
    ["a picture on another host without a scheme", { url: "//evil.test/a.png" }],
    ["a picture address that is an object", { url: { href: "/a.png" } }],
    ["a name no message can write", { name: "Party Time" }],
    ["a name that is a number", { name: 42 }],
    ["no id", { id: null }],
  ])("drops one with %s", (_, fields) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(readCustomEmojiList([{ ...party, ...fields }, { ...party, id: "e2", name: "ok" }]).map((e) => e.id)).toEqual(["e2"]);
  });

  it.each<[unknown]>([[null], [{ emoji: [party] }], ["party"]])("reads %j, which isn't a list, as none", (value) => {
    expect(readCustomEmojiList(value)).toEqual([]);
  });

  it("reads 100,000 of them", () => {
    expect(readCustomEmojiList(Array.from({ length: 100_000 }, (_, i) => ({ ...party, id: `e${i}` })))).toHaveLength(100_000);
  });
});
