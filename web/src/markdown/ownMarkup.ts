import { isKnowledgeAddress, isSafeLinkUrl, isSafeMediaUrl } from "./urls";

/*
 * The quick road of the cleaner. Almost every rendered body is the renderer's own markup: a few
 * allowed tags with quoted, escaped attributes in good order. Such a body is read once as text and
 * written back as the full cleaner would answer it, with no document, parse or tree walk. Anything
 * else (an unknown tag or attribute, a value the cleaner would change or drop, a character
 * reference other than the plain ones, markup the engine would rearrange) answers null, and the
 * full cleaner takes the body. The rules below are therefore stricter than the cleaner's, never looser.
 */

export interface OwnMarkupRules {
  tags: ReadonlySet<string>;
  attributes: ReadonlySet<string>;
  classToken: RegExp;
}

const VOID = new Set(["br", "hr", "img"]);

/** Attributes whose values the cleaner keeps without reading them as addresses. */
const PLAIN_VALUE = new Set(["alt", "class", "role", "title"]);

/** What the cleaner asks of any other value: it doesn't start like an unknown scheme. */
// eslint-disable-next-line no-control-regex -- control characters count as white space here
const VALUE_WHITESPACE = /[\u0000-\u0020\u00A0\u1680\u180E\u2000-\u2029\u205F\u3000]/g;
const NOT_A_SCHEME = /^(?:(?:(?:f|ht)tps?|mailto|tel|callto|sms|cid|xmpp|matrix):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;

/** Tags that close an open paragraph when they start (the engine would move them out of it). */
const CLOSES_PARAGRAPH = new Set([
  "blockquote", "details", "div", "h1", "h2", "h3", "h4", "h5", "h6", "hr", "ol", "p", "pre", "summary", "table", "ul",
]);
const HEADING = /^h[1-6]$/;

/** Where the engine puts these only inside the given parents; elsewhere it moves or drops them. */
const PARENTS: Readonly<Record<string, readonly string[]>> = {
  li: ["ul", "ol"],
  thead: ["table"],
  tbody: ["table"],
  tr: ["thead", "tbody"],
  th: ["tr"],
  td: ["tr"],
  rect: ["svg"],
};
/** What these may hold; the engine moves anything else out (or wraps it). */
const CHILDREN: Readonly<Record<string, readonly string[]>> = {
  table: ["thead", "tbody"],
  thead: ["tr"],
  tbody: ["tr"],
  tr: ["th", "td"],
  svg: ["rect"],
  rect: [],
  ul: ["li"],
  ol: ["li"],
};

const TAG = /<(\/?)([a-z][a-z0-9]*)((?:[ \t\n]+[A-Za-z][A-Za-z-]*="[^"<>]*")*)[ \t\n]*>/y;
const ATTRIBUTE = /[ \t\n]+([A-Za-z][A-Za-z-]*)="([^"<>]*)"/g;
const REFERENCE = /&(#\d{1,7}|#x[0-9a-fA-F]{1,6}|amp|lt|gt|quot|apos|nbsp);/y;

/** A character reference at `at`, as the character it stands for; null for any other `&`. */
function referenceAt(text: string, at: number): { char: string; length: number } | null {
  REFERENCE.lastIndex = at;
  const match = REFERENCE.exec(text);
  if (!match) return null;
  const name = match[1]!;
  let char: string;
  if (name[0] === "#") {
    const code = name[1] === "x" ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
    // Only the characters the renderer escapes; others may be mapped or replaced by the engine.
    if (code !== 38 && code !== 60 && code !== 62 && code !== 34 && code !== 39) return null;
    char = String.fromCharCode(code);
  } else {
    char = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: "\u00a0" }[name as "amp"];
  }
  return { char, length: match[0].length };
}

/** Decodes the references of a text or value; null when it holds one the quick road doesn't read. */
function decode(text: string): string | null {
  if (!text.includes("&")) return text;
  let out = "";
  let last = 0;
  for (let at = text.indexOf("&"); at >= 0; at = text.indexOf("&", last)) {
    const ref = referenceAt(text, at);
    if (!ref) return null;
    out += text.slice(last, at) + ref.char;
    last = at + ref.length;
  }
  return out + text.slice(last);
}

// What the engine writes for a text or an attribute value.
const TEXT_SPECIAL = /[&<>\u00a0]/g;
const VALUE_SPECIAL = /[&"\u00a0]/g;
const SERIALISED: Readonly<Record<string, string>> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "\u00a0": "&nbsp;" };
const serialise = (ch: string) => SERIALISED[ch]!;

// Carriage returns and NULs are rewritten by the engine's parser.
// eslint-disable-next-line no-control-regex -- the NUL is what it looks for
const REWRITTEN = /[\r\u0000]/;

/**
 * The cleaned body, exactly as the full cleaner would give it, when `html` is the renderer's own
 * markup within `rules`; otherwise null.
 */
export function cleanOwnMarkup(html: string, rules: OwnMarkupRules): string | null {
  if (REWRITTEN.test(html)) return null;
  const open: string[] = [];
  let out = "";
  let at = 0;
  while (at < html.length) {
    const lt = html.indexOf("<", at);
    const end = lt < 0 ? html.length : lt;
    if (end > at) {
      const raw = html.slice(at, end);
      const text = decode(raw);
      if (text === null) return null;
      const parent = open[open.length - 1];
      // Only layout white space may stand between rows, cells, items and shapes.
      if (parent && parent in CHILDREN && text.trim()) return null;
      if (parent === "pre" && html[at - 1] === ">" && text[0] === "\n") return null;
      out += text.replace(TEXT_SPECIAL, serialise);
    }
    if (lt < 0) break;
    TAG.lastIndex = lt;
    const match = TAG.exec(html);
    if (!match) return null;
    at = TAG.lastIndex;
    const [, closing, name, attributeText] = match as unknown as [string, string, string, string];
    if (!rules.tags.has(name)) return null;
    if (closing) {
      if (attributeText || VOID.has(name) || open.pop() !== name) return null;
      out += `</${name}>`;
      continue;
    }
    const tag = openTag(name, attributeText, open, rules);
    if (tag === null) return null;
    out += tag;
    if (!VOID.has(name)) open.push(name);
  }
  return open.length === 0 ? out : null;
}

function openTag(name: string, attributeText: string, open: readonly string[], rules: OwnMarkupRules): string | null {
  const parent = open[open.length - 1];
  const parents = PARENTS[name];
  if (parents && (!parent || !parents.includes(parent))) return null;
  if (parent && parent in CHILDREN && !CHILDREN[parent]!.includes(name)) return null;
  if (CLOSES_PARAGRAPH.has(name) && open.includes("p")) return null;
  if (name === "li" && open.includes("li") && open.lastIndexOf("li") > Math.max(open.lastIndexOf("ul"), open.lastIndexOf("ol"))) return null;
  if ((name === "a" || name === "button") && open.includes(name)) return null;
  if (HEADING.test(name) && open.some((tag) => HEADING.test(tag))) return null;

  const attributes: [string, string][] = [];
  for (const [, rawName, rawValue] of attributeText.matchAll(ATTRIBUTE) as Iterable<[string, string, string]>) {
    // Only the names the engine keeps as written.
    const attribute = rawName === "viewBox" && name === "svg" ? "viewbox" : rawName;
    if (attribute !== rawName.toLowerCase() || (rawName === "viewbox" && name === "svg")) return null;
    if (!rules.attributes.has(attribute) || attributes.some(([seen]) => seen.toLowerCase() === attribute)) return null;
    const value = decode(rawValue!);
    if (value === null || value !== value.trim() || value.includes("<") || value.includes(">")) return null;
    const kept = keptValue(name, attribute, value, rules);
    if (kept === null) return null;
    attributes.push([rawName, kept]);
  }

  // What the cleaner sets on every link and picture.
  const set = (attribute: string, value: string) => {
    const held = attributes.find(([seen]) => seen === attribute);
    if (held) held[1] = value;
    else attributes.push([attribute, value]);
  };
  if (name === "a") {
    const href = attributes.find(([seen]) => seen === "href")?.[1] ?? "";
    if (isKnowledgeAddress(href)) {
      const target = attributes.findIndex(([seen]) => seen === "target");
      if (target >= 0) attributes.splice(target, 1);
    } else {
      set("target", "_blank");
    }
    set("rel", "noopener noreferrer");
  } else if (name === "img") {
    set("loading", "lazy");
  }

  let tag = `<${name}`;
  for (const [attribute, value] of attributes) tag += ` ${attribute}="${value.replace(VALUE_SPECIAL, serialise)}"`;
  return `${tag}>`;
}

/** The value as the cleaner keeps it; null for one it would drop, which sends the body the long way. */
function keptValue(tag: string, attribute: string, value: string, rules: OwnMarkupRules): string | null {
  switch (attribute) {
    case "href":
      if (tag !== "a" || !(isSafeLinkUrl(value) || isKnowledgeAddress(value))) return null;
      break;
    case "src":
      if (tag !== "img" || !isSafeMediaUrl(value)) return null;
      break;
    case "class":
      // Only the allowed class names stay.
      return value
        .split(/\s+/)
        .filter((token) => rules.classToken.test(token))
        .join(" ");
    case "type":
      return tag === "button" && value === "button" ? value : null;
    default:
      break;
  }
  if (PLAIN_VALUE.has(attribute) || !value) return value;
  return NOT_A_SCHEME.test(value.replace(VALUE_WHITESPACE, "")) ? value : null;
}
