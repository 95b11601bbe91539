import { readStoredJson, writeStoredJson } from "../lib/storage";

/*
 * The emoji the interface knows: the standard data (loaded on first need),
 * search over it, the device's skin tone and how often each emoji was used.
 */

export type EmojiGroup = "people" | "nature" | "food" | "travel" | "activities" | "objects" | "symbols" | "flags" | "custom";

export interface EmojiItem {
  /** The character sequence, or ":name:" for a custom emoji. */
  emoji: string;
  name: string;
  /** Without colons. */
  shortcodes: string[];
  keywords: string[];
  group: EmojiGroup;
  /** The emoji in the five skin tones, light to dark. */
  skins?: string[];
  /** A custom emoji's picture. */
  url?: string;
}

const EMOJI_GROUPS: Readonly<Record<number, EmojiGroup>> = {
  0: "people",
  1: "people",
  3: "nature",
  4: "food",
  5: "travel",
  6: "activities",
  7: "objects",
  8: "symbols",
  9: "flags",
};

interface CompactRecord {
  hexcode: string;
  label: string;
  unicode: string;
  group?: number;
  order?: number;
  tags?: string[];
  skins?: { hexcode: string; unicode: string }[];
}

const TONE_MODIFIERS = ["1F3FB", "1F3FC", "1F3FD", "1F3FE", "1F3FF"];

/** Builds the emoji list from the dataset and its shortcode preset. */
function buildEmojiItems(records: readonly CompactRecord[], shortcodes: Readonly<Record<string, string | string[]>>): EmojiItem[] {
  const items: EmojiItem[] = [];
  for (const record of [...records].sort((a, b) => (a.order ?? 0) - (b.order ?? 0))) {
    const group = record.group === undefined ? undefined : EMOJI_GROUPS[record.group];
    if (!group) continue;
    const codes = shortcodes[record.hexcode];
    const item: EmojiItem = {
      emoji: record.unicode,
      name: record.label,
      shortcodes: codes === undefined ? [] : Array.isArray(codes) ? [...codes] : [codes],
      keywords: record.tags ?? [],
      group,
    };
    const skins = TONE_MODIFIERS.map(
      (tone) =>
        record.skins?.find((skin) => skin.hexcode.includes(tone) && TONE_MODIFIERS.every((other) => other === tone || !skin.hexcode.includes(other)))
          ?.unicode,
    );
    if (skins.every(Boolean)) item.skins = skins as string[];
    items.push(item);
  }
  return items;
}

let loaded: EmojiItem[] | null = null;
let loading: Promise<EmojiItem[]> | null = null;
const byEmoji = new Map<string, EmojiItem>();
const stripVariation = (text: string) => text.replace(/\uFE0F/g, "");

/** The standard emoji, loaded once and shared. */
export function loadEmojiData(): Promise<EmojiItem[]> {
  loading ??= Promise.all([
    import("emojibase-data/en/compact.json"),
    import("emojibase-data/en/shortcodes/github.json"),
  ]).then(
    ([data, codes]) => {
      loaded = buildEmojiItems(data.default as CompactRecord[], codes.default as Record<string, string | string[]>);
      for (const item of loaded) byEmoji.set(stripVariation(item.emoji), item);
      return loaded;
    },
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

/** The emoji list when loaded, else null. */
export function emojiDataNow(): EmojiItem[] | null {
  return loaded;
}

// A variation selector after a character drawn as an emoji anyway changes nothing, yet the picker's
// data spells ✅ with one and a typed or quick ✅ has none, and the server keeps each spelling apart.
// Characters drawn as text without it (❤️, keycaps) keep theirs.
const NEEDLESS_SELECTOR = /(\p{Emoji_Presentation})\uFE0F/gu;

/** The one spelling of an emoji that is compared, counted and reacted with. */
export function emojiKey(emoji: string): string {
  return emoji.replace(NEEDLESS_SELECTOR, "$1");
}

export function findEmoji(character: string): EmojiItem | undefined {
  return byEmoji.get(stripVariation(character));
}

const CUSTOM_EMOJI_CODE = /^:[a-z0-9_-]{2,32}:$/;

export function isCustomEmojiCode(text: string): boolean {
  return CUSTOM_EMOJI_CODE.test(text);
}

export interface CustomEmoji {
  id: string;
  name: string;
  url: string;
  createdBy?: string | null;
  createdAt?: string;
}

export function customEmojiItems(list: readonly CustomEmoji[]): EmojiItem[] {
  return list.map((custom) => ({
    emoji: `:${custom.name}:`,
    name: custom.name,
    shortcodes: [custom.name],
    keywords: [],
    group: "custom",
    url: custom.url,
  }));
}

/** The items matching a query, best first: shortcodes, then names by word, then keywords. */
export function searchEmoji(items: readonly EmojiItem[], query: string, limit = 120): EmojiItem[] {
  const q = query.trim().toLowerCase().replace(/^:/, "").replace(/:$/, "");
  if (!q) return [];
  const scored: { item: EmojiItem; score: number; index: number }[] = [];
  items.forEach((item, index) => {
    let score = Infinity;
    for (const code of item.shortcodes) {
      if (code === q) score = Math.min(score, 0);
      else if (code.startsWith(q)) score = Math.min(score, 1);
      else if (code.includes(q)) score = Math.min(score, 5);
    }
    const name = item.name.toLowerCase();
    if (name === q) score = Math.min(score, 0);
    else if (name.split(/[\s:-]+/).some((word) => word.startsWith(q))) score = Math.min(score, 2);
    else if (name.includes(q)) score = Math.min(score, 4);
    if (score > 3 && item.keywords.some((keyword) => keyword.startsWith(q))) score = 3;
    if (score !== Infinity) scored.push({ item, score, index });
  });
  return scored
    .sort((a, b) => a.score - b.score || a.index - b.index)
    .slice(0, limit)
    .map((entry) => entry.item);
}

export function emojiShortcode(item: EmojiItem): string {
  return item.shortcodes[0] ? `:${item.shortcodes[0]}:` : item.name;
}

// ---------------------------------------------------------------------------------------
// Skin tone and usage

export const EMOJI_TONE_KEY = "quorvane.emoji.tone.v1";
export const EMOJI_USAGE_KEY = "quorvane.emoji.usage.v1";
const USAGE_KEPT = 60;

export function readEmojiTone(): number {
  let text: string | null;
  try {
    text = window.localStorage.getItem(EMOJI_TONE_KEY);
  } catch {
    return 0;
  }
  const tone = Number(text);
  return text !== null && Number.isInteger(tone) && tone >= 0 && tone <= 5 ? tone : 0;
}

export function writeEmojiTone(tone: number): void {
  try {
    window.localStorage.setItem(EMOJI_TONE_KEY, String(tone));
  } catch {
    // Not remembered on this device.
  }
}

export function withTone(item: EmojiItem, tone: number): string {
  return tone > 0 && item.skins ? item.skins[tone - 1]! : item.emoji;
}

/** The toneless emoji of a toned character; custom codes and unknown characters stay as they are. */
function baseEmojiOf(emoji: string): string {
  if (isCustomEmojiCode(emoji) || !loaded) return emoji;
  const plain = stripVariation(emoji);
  const item = loaded.find((entry) => entry.skins?.some((skin) => stripVariation(skin) === plain));
  return item ? item.emoji : emoji;
}

interface Usage {
  count: number;
  last: number;
}

const WEEK_MS = 604_800_000;

const validUsage = (usage: unknown): usage is Usage =>
  Boolean(usage) && typeof (usage as Usage).count === "number" && typeof (usage as Usage).last === "number";

/** The stored usage by `emojiKey`: a record kept before may count one emoji under two spellings. */
function readUsage(): Record<string, Usage> {
  const record = readStoredJson<unknown>(EMOJI_USAGE_KEY, {});
  const usage: Record<string, Usage> = Object.create(null) as Record<string, Usage>;
  if (!record || typeof record !== "object" || Array.isArray(record)) return usage;
  for (const [emoji, entry] of Object.entries(record as Record<string, unknown>)) {
    if (!validUsage(entry)) continue;
    const key = emojiKey(emoji);
    const before = usage[key];
    usage[key] = before ? { count: before.count + entry.count, last: Math.max(before.last, entry.last) } : entry;
  }
  return usage;
}

/** Usage entries best first: count over one plus the age in weeks. */
function rankedUsage(record: Record<string, Usage>, now: number): [string, Usage][] {
  return Object.entries(record)
    .filter((entry): entry is [string, Usage] => validUsage(entry[1]))
    .map(([key, usage]) => ({ key, usage, rank: usage.count / (1 + Math.max(0, now - usage.last) / WEEK_MS) }))
    .sort((a, b) => b.rank - a.rank)
    .map(({ key, usage }) => [key, usage]);
}

/**
 * Counts one use. The record keeps the 60 best by rank, not by count: a new
 * emoji used today outranks old habits and so can still enter a full record.
 */
export function recordEmojiUse(emoji: string, now: number = Date.now()): void {
  const record = readUsage();
  const key = emojiKey(baseEmojiOf(emoji));
  const previous = record[key];
  record[key] = { count: (validUsage(previous) ? previous.count : 0) + 1, last: now };
  writeStoredJson(EMOJI_USAGE_KEY, Object.fromEntries(rankedUsage(record, now).slice(0, USAGE_KEPT)));
}

/** The n best-ranked base emoji. */
export function frequentEmoji(n: number, now: number = Date.now()): string[] {
  return rankedUsage(readUsage(), now)
    .slice(0, n)
    .map(([key]) => key);
}

export const WORK_EMOJI = ["✅", "👀", "🙌", "🙏", "➕", "👏", "💡", "🎯", "👋", "👍", "🎉", "1\uFE0F\u20E3", "2\uFE0F\u20E3", "3\uFE0F\u20E3", "📣", "⚪", "🔵", "🔴"];
const QUICK_REACTION_DEFAULTS = ["✅", "👀", "🙌"];

/** Three emoji for the quick reaction buttons: the most used, then the defaults. */
export function quickReactions(now: number = Date.now()): string[] {
  const top = frequentEmoji(3, now);
  return [...top, ...QUICK_REACTION_DEFAULTS.filter((e) => !top.includes(e))].slice(0, 3);
}

/** Why custom emoji can't be added: they live in file storage, which isn't set up. */
export const CUSTOM_EMOJI_OFF_TEXT =
  "Custom emoji are kept in the workspace's file storage, which isn't set up. A workspace owner can turn it on in Workspace settings.";
