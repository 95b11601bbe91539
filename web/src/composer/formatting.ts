import type { Editor } from "@tiptap/core";
import { isMac } from "../lib/shell";
import type { IconName } from "../ui";

/*
 * The formatting commands of the toolbar, the shortcut list, how key chords
 * are written on this platform, and how a typed link address is read.
 */

export type ChordKey = "Mod" | "Shift" | "Alt" | "Enter" | string;

const MAC_GLYPHS: Record<string, string> = { Mod: "⌘", Shift: "⇧", Alt: "⌥", Enter: "↩" };
const PC_WORDS: Record<string, string> = { Mod: "Ctrl", Shift: "Shift", Alt: "Alt", Enter: "Enter" };

/** A key chord as people read it here: "Ctrl+Shift+X", or "⌘⇧X" on a Mac. */
export function shortcutLabel(...keys: ChordKey[]): string {
  return shortcutLabelFor(isMac, keys);
}

export function shortcutLabelFor(mac: boolean, keys: readonly ChordKey[]): string {
  const names = mac ? MAC_GLYPHS : PC_WORDS;
  const written = keys.map((key) => names[key] ?? key.toUpperCase());
  return written.join(mac ? "" : "+");
}

type FormatGroup = "marks" | "lists" | "blocks";

export interface FormatItem {
  group: FormatGroup;
  key: string;
  label: string;
  icon: IconName;
  chord: ChordKey[];
  isActive(editor: Editor): boolean;
  canRun(editor: Editor): boolean;
  run(editor: Editor): void;
}

type Toggle =
  | "toggleBold"
  | "toggleItalic"
  | "toggleUnderline"
  | "toggleStrike"
  | "toggleOrderedList"
  | "toggleBulletList"
  | "toggleBlockquote"
  | "toggleCode"
  | "toggleCodeBlock";

function item(group: FormatGroup, key: string, label: string, icon: IconName, chord: ChordKey[], node: string, toggle: Toggle): FormatItem {
  return {
    group,
    key,
    label,
    icon,
    chord,
    isActive: (editor) => editor.isActive(node),
    canRun: (editor) => editor.can()[toggle](),
    run: (editor) => {
      editor.chain().focus()[toggle]().run();
    },
  };
}

export const FORMAT_ITEMS: readonly FormatItem[] = [
  item("marks", "bold", "Bold", "bold", ["Mod", "B"], "bold", "toggleBold"),
  item("marks", "italic", "Italic", "italic", ["Mod", "I"], "italic", "toggleItalic"),
  item("marks", "underline", "Underline", "underline", ["Mod", "U"], "underline", "toggleUnderline"),
  item("marks", "strike", "Strikethrough", "strikethrough", ["Mod", "Shift", "X"], "strike", "toggleStrike"),
  item("lists", "ordered", "Numbered list", "list-ordered", ["Mod", "Shift", "7"], "orderedList", "toggleOrderedList"),
  item("lists", "bullet", "Bulleted list", "list", ["Mod", "Shift", "8"], "bulletList", "toggleBulletList"),
  item("blocks", "quote", "Quote", "text-quote", ["Mod", "Shift", "9"], "blockquote", "toggleBlockquote"),
  item("blocks", "code", "Code", "code", ["Mod", "Shift", "C"], "code", "toggleCode"),
  item("blocks", "codeblock", "Code block", "square-code", ["Mod", "Alt", "Shift", "C"], "codeBlock", "toggleCodeBlock"),
];

export interface ShortcutRow {
  label: string;
  chord: ChordKey[];
}

const formatRow = (key: string): ShortcutRow => {
  const found = FORMAT_ITEMS.find((entry) => entry.key === key)!;
  return { label: found.label, chord: found.chord };
};

export const SHORTCUT_ROWS: readonly ShortcutRow[] = [
  formatRow("bold"),
  formatRow("italic"),
  formatRow("underline"),
  formatRow("strike"),
  { label: "Link", chord: ["Mod", "K"] },
  formatRow("ordered"),
  formatRow("bullet"),
  formatRow("quote"),
  formatRow("code"),
  formatRow("codeblock"),
  { label: "Send", chord: ["Enter"] },
  { label: "New line", chord: ["Shift", "Enter"] },
  { label: "Send from a list or code block", chord: ["Mod", "Enter"] },
  { label: "Indent a list item", chord: ["Tab"] },
  { label: "Outdent a list item", chord: ["Shift", "Tab"] },
];

export const LINK_EMPTY_TEXT = "Paste or type the link.";
export const LINK_SCHEME_TEXT = "Links start with http, https or mailto.";

/**
 * A typed link address: an e-mail address becomes a mailto link, http(s) and
 * mailto stay, another scheme is refused (""), anything else is read as an
 * https address; null when nothing was typed.
 */
export function normalizeLinkInput(text: string): string | null {
  const value = text.trim();
  if (!value) return null;
  if (/^[^\s@/:]+@[^\s@/]+\.[^\s@/]+$/.test(value)) return `mailto:${value}`;
  if (/^(?:https?|mailto):/i.test(value)) return value;
  if (/^[a-z][a-z0-9+.-]*:/i.test(value)) return "";
  return `https://${value}`;
}

/** A code-block language typed in the toolbar's box, as stored. */
export function cleanLanguageInput(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9+#._-]/g, "");
}
