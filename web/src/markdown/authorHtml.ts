import { escapeText } from "./text";

/**
 * HTML that the author typed into a message. Only a few formatting tags,
 * written bare (no attributes), keep their meaning; every other tag, comment
 * or declaration is shown as the text it is. Classes, ids, styles, data
 * attributes, forms and media therefore never come from the author.
 */
const KEPT_TAGS = new Set(["u", "s", "kbd", "sub", "sup", "mark", "details", "summary", "br"]);

const MARKUP = /<!--[\s\S]*?-->|<![^>]*>|<\?[\s\S]*?\?>|<\/?[A-Za-z][^>]*>/g;
const BARE_TAG = /^<(\/?)([A-Za-z]+)\s*(\/?)>$/;

function keptTag(markup: string): string | undefined {
  const match = BARE_TAG.exec(markup);
  if (!match) return undefined;
  const [, closing, rawName] = match;
  const name = rawName.toLowerCase();
  if (!KEPT_TAGS.has(name)) return undefined;
  if (name === "br") return closing ? undefined : "<br>";
  return `<${closing}${name}>`;
}

function textPart(text: string, block: boolean): string {
  if (!block) return escapeText(text);
  // In a block, blank lines between tags are layout, not content.
  if (!text.trim()) return text.includes("\n") ? "" : text;
  return text
    .split("\n")
    .map((line) => escapeText(line))
    .join("<br>");
}

/** Renders raw HTML of a body; `block` for an HTML block (line breaks are kept as breaks). */
export function renderAuthorHtml(html: string, block: boolean): string {
  let out = "";
  let last = 0;
  let keptAny = false;
  for (const match of html.matchAll(MARKUP)) {
    const index = match.index ?? 0;
    out += textPart(html.slice(last, index), block);
    const kept = keptTag(match[0]);
    if (kept) keptAny = true;
    out += kept ?? escapeText(match[0]);
    last = index + match[0].length;
  }
  out += textPart(html.slice(last), block);
  // A block that is only text now reads as a paragraph; one with kept tags
  // (details, summary) must stay unwrapped so that it can hold what follows.
  return block && !keptAny && out ? `<p>${out}</p>\n` : out;
}
