import type { PageRef } from "./types";

/*
 * Page text rules: which texts the formatted editor can hold without losing
 * anything, [[links]] between pages, tags, and day words.
 */

const FENCE = /```[\s\S]*?(?:```|$)/g;
const CODE_SPAN = /`[^`\n]*`/g;

function withoutCode(text: string): string {
  return text.replace(FENCE, "").replace(CODE_SPAN, "");
}

const TABLE = /^[ \t]*\|.*\|[ \t]*\r?\n[ \t]*\|?[ \t]*:?-{3,}/m;
const IMAGE = /!\[[^\]]*\]\(/;
const HTML_TAG = /<[A-Za-z!/][^>]*>/g;
const UNDERLINE = /^<\/?u>$/i;
const TASK_ITEM = /^[ \t]*[-*+] \[[ xX]\]\s/m;
const DEEP_HEADING = /^#{5,6}\s/m;
const FOOTNOTE = /^\[\^[^\]]+\]:/m;

/** Whether the formatted editor can edit `text` without losing anything. */
export function canEditAsRichText(text: string): boolean {
  const rest = withoutCode(text);
  if (TABLE.test(rest) || IMAGE.test(rest) || TASK_ITEM.test(rest) || DEEP_HEADING.test(rest) || FOOTNOTE.test(rest)) return false;
  for (const tag of rest.match(HTML_TAG) ?? []) if (!UNDERLINE.test(tag)) return false;
  return true;
}

/** The serialiser escapes brackets; [[links]] are brought back as typed. */
export function restoreKnowledgeLinks(markdown: string): string {
  return markdown.replace(/\\\[\\\[([^\n]*?)\\\]\\\]/g, (_whole, inner: string) => `[[${inner.replace(/\\\|/g, "|")}]]`);
}

/** The page a link target names: slug first, then title (both without case or outer spaces). */
export function findKnowledgePage<T extends Pick<PageRef, "slug" | "title">>(target: string, pages: readonly T[]): T | undefined {
  const wanted = target.trim().toLowerCase();
  return pages.find((page) => page.slug === wanted) ?? pages.find((page) => page.title.trim().toLowerCase() === wanted);
}

const LINK = /\[\[([^\]|\n]+?)(?:\|([^\]\n]*))?\]\]/g;

function rewriteProse(prose: string, pages: readonly Pick<PageRef, "slug" | "title">[]): string {
  return prose.replace(LINK, (_whole, target: string, label: string | undefined) => {
    const shown = (label ?? target).trim().replace(/[[\]]/g, "");
    const page = findKnowledgePage(target, pages);
    const address = page ? `#kb:${encodeURIComponent(page.slug)}` : `#kb-new:${encodeURIComponent(target.trim())}`;
    return `[${shown}](${address})`;
  });
}

/** The text with its [[links]] as Markdown links to "#kb:<slug>" or "#kb-new:<title>"; code stays as written. */
export function rewriteKnowledgeLinks(markdown: string, pages: readonly Pick<PageRef, "slug" | "title">[]): string {
  const code = new RegExp(`${FENCE.source}|${CODE_SPAN.source}`, "g");
  let out = "";
  let last = 0;
  for (const match of markdown.matchAll(code)) {
    out += rewriteProse(markdown.slice(last, match.index), pages) + match[0];
    last = match.index! + match[0].length;
  }
  return out + rewriteProse(markdown.slice(last), pages);
}

export type KnowledgeHref = { kind: "page"; slug: string } | { kind: "new"; title: string } | { kind: "web"; url: string };

function decode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

export function parseKnowledgeHref(address: string | null | undefined): KnowledgeHref | null {
  if (!address) return null;
  if (address.startsWith("#kb:")) return { kind: "page", slug: decode(address.slice(4)) };
  if (address.startsWith("#kb-new:")) return { kind: "new", title: decode(address.slice(8)) };
  if (/^(?:https?|mailto):/i.test(address)) return { kind: "web", url: address };
  return null;
}

const MAX_TAGS = 10;
const MAX_TAG_LENGTH = 32;

/** The tags typed in a tags field: lower case, no spaces, no repeats, at most ten. */
export function normalizeKnowledgeTags(text: string): string[] {
  const tags: string[] = [];
  for (const piece of text.split(/[,\n]/)) {
    const tag = piece.trim().replace(/^#+/, "").toLowerCase().replace(/\s+/g, "-").slice(0, MAX_TAG_LENGTH);
    if (tag && !tags.includes(tag)) tags.push(tag);
  }
  return tags.slice(0, MAX_TAGS);
}

const DAY_MS = 86_400_000;

export function relativeDayWords(time: string | number | Date, now: number = Date.now()): string {
  const n = Math.round((new Date(time).getTime() - now) / DAY_MS);
  if (n === 0) return "today";
  if (n === 1) return "tomorrow";
  if (n > 1) return `in ${n} days`;
  if (n === -1) return "yesterday";
  return `${-n} days ago`;
}
