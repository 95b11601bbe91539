/**
 * The accessibility part of the device's look: choice lists, presets and the root attributes they
 * become. `boot-appearance.js` repeats the id lists and the scale snapping; keep them equal.
 */

export const TEXT_SCALES = [0.875, 1, 1.125, 1.25, 1.375, 1.5] as const;

const SYSTEM_STACK = `-apple-system, BlinkMacSystemFont, "SF Pro Text", "Segoe UI Variable Text", "Segoe UI", system-ui, Ubuntu, "Noto Sans", sans-serif`;
const EMOJI_STACK = `"Apple Color Emoji", "Segoe UI Emoji", "Noto Color Emoji"`;

export type FontId = "app" | "system" | "legible" | "lexend" | "dyslexic" | "serif" | "mono" | "playful" | "handwritten" | "curly";
export type CodeFontId = "app" | "jetbrains" | "legible";
export type FontWeight = "light" | "regular" | "medium" | "bold";
export type LineSpacing = "tight" | "normal" | "relaxed" | "loose";
export type Motion = "system" | "reduce" | "full";

export interface FontChoice<Id extends string = string> {
  id: Id;
  label: string;
  detail: string;
  tag?: string;
  stack: string;
}

export const FONT_CHOICES: readonly FontChoice<FontId>[] = [
  { id: "app", label: "Instrument Sans", detail: "Instrument Sans, the app's own", tag: "Default", stack: `"Instrument Sans Variable", ${SYSTEM_STACK}, ${EMOJI_STACK}` },
  { id: "system", label: "System font", detail: "Your computer's interface font", tag: "Your computer's", stack: `${SYSTEM_STACK}, ${EMOJI_STACK}` },
  {
    id: "legible",
    label: "Atkinson Hyperlegible Next",
    detail: "Atkinson Hyperlegible: letters that can't be mistaken for each other",
    tag: "Most legible",
    stack: `"Atkinson Hyperlegible Next Variable", Verdana, ${SYSTEM_STACK}, ${EMOJI_STACK}`,
  },
  { id: "lexend", label: "Lexend", detail: "Lexend: wide and evenly spaced, made for easier reading", tag: "Easier reading", stack: `"Lexend Variable", ${SYSTEM_STACK}, ${EMOJI_STACK}` },
  { id: "dyslexic", label: "OpenDyslexic", detail: "OpenDyslexic: weighted bottoms that keep letters from flipping", tag: "Dyslexia", stack: `"OpenDyslexic", ${SYSTEM_STACK}, ${EMOJI_STACK}` },
  {
    id: "serif",
    label: "Literata",
    detail: "Literata: a book serif, made for long reading on screens",
    tag: "Book serif",
    stack: `"Literata Variable", "Iowan Old Style", Georgia, serif, ${EMOJI_STACK}`,
  },
  {
    id: "mono",
    label: "JetBrains Mono",
    detail: "JetBrains Mono: every letter the same width",
    tag: "Monospace",
    stack: `"JetBrains Mono Variable", ui-monospace, Menlo, monospace, ${EMOJI_STACK}`,
  },
  { id: "playful", label: "Comic Neue", detail: "Comic Neue: friendly and casual", tag: "Playful", stack: `"Comic Neue", ${SYSTEM_STACK}, ${EMOJI_STACK}` },
  { id: "handwritten", label: "Patrick Hand", detail: "Patrick Hand: neat handwriting", tag: "Handwriting", stack: `"Quorvane Handwritten", ${SYSTEM_STACK}, ${EMOJI_STACK}` },
  { id: "curly", label: "Caveat", detail: "Caveat: loopy, curly handwriting", tag: "Script", stack: `"Quorvane Curly", ${SYSTEM_STACK}, ${EMOJI_STACK}` },
];

export const CODE_FONT_CHOICES: readonly FontChoice<CodeFontId>[] = [
  {
    id: "app",
    label: "System mono",
    detail: "SF Mono, Cascadia or Menlo, whichever your computer has",
    tag: "Default",
    stack: `ui-monospace, "SF Mono", SFMono-Regular, "Cascadia Mono", Menlo, Consolas, monospace`,
  },
  { id: "jetbrains", label: "JetBrains Mono", detail: "JetBrains Mono: tall letters, clear 0 and O", stack: `"JetBrains Mono Variable", ui-monospace, Menlo, monospace` },
  {
    id: "legible",
    label: "Atkinson Hyperlegible Mono",
    detail: "Atkinson Hyperlegible Mono: the legible font, for code",
    stack: `"Atkinson Hyperlegible Mono Variable", ui-monospace, Menlo, monospace`,
  },
];

export interface Choice<Id extends string> {
  id: Id;
  label: string;
}

export const FONT_WEIGHTS: readonly Choice<FontWeight>[] = [
  { id: "light", label: "Light" },
  { id: "regular", label: "Regular" },
  { id: "medium", label: "Medium" },
  { id: "bold", label: "Bold" },
];

export const LINE_SPACINGS: readonly (Choice<LineSpacing> & { lineHeight: number })[] = [
  { id: "tight", label: "Tight", lineHeight: 1.4 },
  { id: "normal", label: "Normal", lineHeight: 1.55 },
  { id: "relaxed", label: "Relaxed", lineHeight: 1.75 },
  { id: "loose", label: "Loose", lineHeight: 1.95 },
];

export const MOTION_CHOICES: readonly Choice<Motion>[] = [
  { id: "system", label: "Sync with system" },
  { id: "reduce", label: "Reduce" },
  { id: "full", label: "Don't reduce" },
];

export interface AccessibilitySettings {
  textScale: number;
  font: FontId;
  codeFont: CodeFontId;
  fontWeight: FontWeight;
  lineSpacing: LineSpacing;
  motion: Motion;
  contrast: boolean;
  underlineLinks: boolean;
  focusRings: boolean;
}

export const DEFAULT_ACCESSIBILITY: Readonly<AccessibilitySettings> = {
  textScale: 1,
  font: "app",
  codeFont: "app",
  fontWeight: "regular",
  lineSpacing: "normal",
  motion: "system",
  contrast: false,
  underlineLinks: false,
  focusRings: false,
};

export type PresetId = "default" | "reading" | "dyslexia" | "lowVision" | "calm";

export interface AccessibilityPreset {
  id: PresetId;
  label: string;
  detail: string;
  settings: AccessibilitySettings;
}

const preset = (id: PresetId, label: string, detail: string, change: Partial<AccessibilitySettings>): AccessibilityPreset => ({
  id,
  label,
  detail,
  settings: { ...DEFAULT_ACCESSIBILITY, ...change },
});

export const ACCESSIBILITY_PRESETS: readonly AccessibilityPreset[] = [
  preset("default", "Quorvane", "The app as designed", {}),
  preset("reading", "Easier reading", "Hyperlegible, a size up, airier lines", { font: "legible", textScale: 1.125, lineSpacing: "relaxed" }),
  preset("dyslexia", "Dyslexia-friendly", "Lexend, loose lines, underlined links", { font: "lexend", textScale: 1.125, lineSpacing: "loose", underlineLinks: true }),
  preset("lowVision", "Low vision", "Large text, more contrast, focus rings", {
    font: "legible",
    codeFont: "legible",
    textScale: 1.375,
    contrast: true,
    underlineLinks: true,
    focusRings: true,
  }),
  preset("calm", "Calm", "Nothing moves, more room to breathe", { motion: "reduce", lineSpacing: "relaxed" }),
];

/** The nearest offered scale; a tie keeps 1, else the smaller one (the first strictly nearer wins). */
export function snapTextScale(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return 1;
  let best = 1;
  for (const scale of TEXT_SCALES) if (Math.abs(scale - value) < Math.abs(best - value)) best = scale;
  return best;
}

function oneOf<T extends string>(value: unknown, ids: readonly { id: T }[], fallback: T): T {
  return ids.some((c) => c.id === value) ? (value as T) : fallback;
}

export function readAccessibility(record: unknown): AccessibilitySettings {
  const r = (record && typeof record === "object" ? record : {}) as Record<string, unknown>;
  return {
    textScale: snapTextScale(r.textScale),
    font: oneOf(r.font, FONT_CHOICES, "app"),
    codeFont: oneOf(r.codeFont, CODE_FONT_CHOICES, "app"),
    fontWeight: oneOf(r.fontWeight, FONT_WEIGHTS, "regular"),
    lineSpacing: oneOf(r.lineSpacing, LINE_SPACINGS, "normal"),
    motion: oneOf(r.motion, MOTION_CHOICES, "system"),
    contrast: r.contrast === true,
    underlineLinks: r.underlineLinks === true,
    focusRings: r.focusRings === true,
  };
}

export function pickAccessibility(settings: AccessibilitySettings): AccessibilitySettings {
  const { textScale, font, codeFont, fontWeight, lineSpacing, motion, contrast, underlineLinks, focusRings } = settings;
  return { textScale, font, codeFont, fontWeight, lineSpacing, motion, contrast, underlineLinks, focusRings };
}

/** Root attribute values per field; null where the value is the default (the attribute is removed). */
export function accessibilityAttributes(s: AccessibilitySettings): Record<string, string | null> {
  return {
    "data-font": s.font === "app" ? null : s.font,
    "data-code-font": s.codeFont === "app" ? null : s.codeFont,
    "data-font-weight": s.fontWeight === "regular" ? null : s.fontWeight,
    "data-line-spacing": s.lineSpacing === "normal" ? null : s.lineSpacing,
    "data-motion": s.motion === "system" ? null : s.motion,
    "data-contrast": s.contrast ? "more" : null,
    "data-underline-links": s.underlineLinks ? "on" : null,
    "data-focus-rings": s.focusRings ? "always" : null,
  };
}

const FIELDS = Object.keys(DEFAULT_ACCESSIBILITY) as (keyof AccessibilitySettings)[];

export function matchingPreset(settings: AccessibilitySettings): PresetId | null {
  const found = ACCESSIBILITY_PRESETS.find((p) => FIELDS.every((field) => p.settings[field] === settings[field]));
  return found ? found.id : null;
}

export function textScaleIndex(scale: number): number {
  return TEXT_SCALES.indexOf(snapTextScale(scale) as (typeof TEXT_SCALES)[number]);
}

export function formatPercent(scale: number): string {
  const value = Math.round(scale * 1000) / 10;
  return `${String(value).replace(/\.0$/, "")}%`;
}
