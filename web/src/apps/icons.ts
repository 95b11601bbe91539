/** App icons: a glyph with a tone, written as "<glyph>" or "<glyph>:<tone>", or an emoji read as a glyph. */

export const APP_GLYPHS = [
  { id: "dashboard", label: "Dashboard", tone: "slate" },
  { id: "checklist", label: "Checklist", tone: "pine" },
  { id: "chart", label: "Chart", tone: "slate" },
  { id: "table", label: "Table", tone: "stone" },
  { id: "calendar", label: "Calendar", tone: "plum" },
  { id: "kanban", label: "Board", tone: "heather" },
  { id: "form", label: "Form", tone: "ochre" },
  { id: "map", label: "Map", tone: "olive" },
  { id: "money", label: "Money", tone: "pine" },
  { id: "people", label: "People", tone: "clay" },
  { id: "docs", label: "Docs", tone: "stone" },
  { id: "rocket", label: "Launch", tone: "clay" },
  { id: "bug", label: "Bugs", tone: "plum" },
  { id: "inbox", label: "Inbox", tone: "slate" },
  { id: "clock", label: "Clock", tone: "ochre" },
  { id: "sparkle", label: "Sparkle", tone: "heather" },
] as const;

export type AppGlyphId = (typeof APP_GLYPHS)[number]["id"];

export const APP_TONES = [
  { id: "slate", label: "Slate" },
  { id: "pine", label: "Pine" },
  { id: "plum", label: "Plum" },
  { id: "heather", label: "Heather" },
  { id: "clay", label: "Clay" },
  { id: "ochre", label: "Ochre" },
  { id: "olive", label: "Olive" },
  { id: "stone", label: "Stone" },
] as const;

export type AppToneId = (typeof APP_TONES)[number]["id"];

export interface AppIcon {
  glyph: AppGlyphId;
  tone: AppToneId;
}

const GLYPHS = new Map<string, (typeof APP_GLYPHS)[number]>(APP_GLYPHS.map((g) => [g.id, g]));
const TONES = new Set<string>(APP_TONES.map((t) => t.id));

const EMOJI: Record<AppGlyphId, string[]> = {
  chart: ["📊", "📈", "📉"],
  checklist: ["✅", "☑️", "✔️", "📋", "🗒️", "🗒"],
  calendar: ["📅", "📆", "🗓️", "🗓"],
  money: ["💰", "💵", "💸", "💳", "🏦", "🪙"],
  people: ["👥", "👤", "🧑‍🤝‍🧑", "🙋", "🤝"],
  docs: ["📄", "📝", "📃", "📑", "📚", "📖", "📓", "📒"],
  rocket: ["🚀", "🛫"],
  bug: ["🐛", "🐞", "🪲"],
  inbox: ["📥", "📬", "📨", "📩", "✉️", "📧"],
  clock: ["⏰", "⏱️", "⏱", "⏲️", "🕒", "🕐", "⌛", "⏳"],
  sparkle: ["✨", "⭐", "🌟", "💡", "🎉"],
  map: ["🗺️", "🗺", "🧭", "📍", "🌍", "🌎", "🌏"],
  table: ["🗂️", "🗂", "📇", "🧾", "🗃️", "🗃"],
  kanban: ["🧩", "🪧"],
  form: ["📮", "✍️", "🖊️", "🖊"],
  dashboard: [],
};

const withoutSelectors = (text: string) => text.replace(/[\uFE0E\uFE0F]/g, "");

const EMOJI_GLYPH = new Map<string, AppGlyphId>();
for (const [glyph, list] of Object.entries(EMOJI) as [AppGlyphId, string[]][]) {
  for (const emoji of list) {
    EMOJI_GLYPH.set(emoji, glyph);
    EMOJI_GLYPH.set(withoutSelectors(emoji), glyph);
  }
}

function defaultTone(glyph: AppGlyphId): AppToneId {
  return GLYPHS.get(glyph)!.tone;
}

/** Reads an app's icon text; anything unknown, text or not, draws the dashboard glyph. */
export function parseAppIcon(text: unknown): AppIcon {
  const trimmed = typeof text === "string" ? text.trim() : "";
  const colon = trimmed.indexOf(":");
  const name = (colon >= 0 ? trimmed.slice(0, colon) : trimmed).toLowerCase();
  const known = GLYPHS.get(name);
  if (known) {
    const tone = colon >= 0 ? trimmed.slice(colon + 1).trim().toLowerCase() : "";
    return { glyph: known.id, tone: TONES.has(tone) ? (tone as AppToneId) : known.tone };
  }
  const glyph = EMOJI_GLYPH.get(trimmed) ?? EMOJI_GLYPH.get(withoutSelectors(trimmed)) ?? "dashboard";
  return { glyph, tone: defaultTone(glyph) };
}

/** The text saved for an icon: the glyph alone when its tone is the default. */
export function appIconText(icon: AppIcon): string {
  return icon.tone === defaultTone(icon.glyph) ? icon.glyph : `${icon.glyph}:${icon.tone}`;
}

/** The icon after a glyph is picked: another glyph takes its own tone, the same one keeps the tone. */
export function pickGlyph(current: AppIcon, glyph: AppGlyphId): AppIcon {
  return glyph === current.glyph ? current : { glyph, tone: defaultTone(glyph) };
}
