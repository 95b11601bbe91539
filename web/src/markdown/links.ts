/** Top-level domains that make a bare "name.tld" text a link. */
const BARE_LINK_TLDS = [
  "com", "org", "net", "io", "dev", "app", "ai", "co", "me", "so", "gg", "xyz", "tech", "site", "online",
  "store", "shop", "blog", "cloud", "design", "studio", "info", "biz", "edu", "gov", "page", "link", "run",
  "build", "codes", "new", "sh", "to", "tv", "fm", "ly", "us", "uk", "ca", "de", "fr", "nl", "es", "it",
  "pt", "se", "no", "dk", "fi", "ch", "at", "be", "ie", "pl", "cz", "cm", "ng", "ke", "za", "gh", "ug",
  "tz", "rw", "sn", "ci", "ma", "eg", "in", "jp", "cn", "kr", "sg", "hk", "tw", "id", "ph", "vn", "th",
  "my", "au", "nz", "br", "mx", "ar", "cl",
] as const;

// Longest first, so a shorter domain never wins over a longer one at the same spot.
const TLD_GROUP = [...BARE_LINK_TLDS].sort((a, b) => b.length - a.length).join("|");
const LABEL = "[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?";
const LINK_TAIL = "[^\\s<>\"'`]*";

/** A domain without scheme, with an optional path, query or fragment. */
export const BARE_LINK_SOURCE = `(?:www\\.)?(?:${LABEL}\\.)+(?:${TLD_GROUP})(?![\\w-])(?:[/?#]${LINK_TAIL})?`;

/** Characters after which a bare link may not begin (e-mail addresses, hosts inside URLs). */
export const BARE_LINK_BLOCKED_BEFORE = /[\w@./:-]$/;

const HTTP_URL_SOURCE = `https?:\\/\\/${"[^\\s<>\"'`]+"}`;

/** Finds http(s) URLs and bare links in running text. */
function linkScanner(): RegExp {
  return new RegExp(`${HTTP_URL_SOURCE}|(?<![\\w@./:-])${BARE_LINK_SOURCE}`, "gi");
}

export interface TrimmedLink {
  /** The normalised address, without its fragment. */
  url: string;
  /** The link text without trailing punctuation. */
  text: string;
}

const TRAILING_PUNCTUATION = new Set([".", ",", ";", ":", "!", "?", "'", '"', "*", "_", "~"]);

function count(text: string, ch: string): number {
  let n = 0;
  for (const c of text) if (c === ch) n += 1;
  return n;
}

/**
 * Drops punctuation that ends a sentence rather than a link, and a closing
 * parenthesis without its opening one; then reads the rest as an http(s) URL.
 */
export function trimLink(raw: string): TrimmedLink | undefined {
  let text = raw;
  for (;;) {
    const last = text.slice(-1);
    if (TRAILING_PUNCTUATION.has(last)) {
      text = text.slice(0, -1);
    } else if (last === ")" && count(text, ")") > count(text, "(")) {
      text = text.slice(0, -1);
    } else {
      break;
    }
  }
  if (!text) return undefined;
  const withScheme = /^https?:\/\//i.test(text) ? text : `https://${text}`;
  let parsed: URL;
  try {
    parsed = new URL(withScheme);
  } catch {
    return undefined;
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return undefined;
  parsed.hash = "";
  return { url: parsed.href, text };
}

/** Blanks what never gets a preview: code, and links the author put in angle brackets. */
function blankUnpreviewed(body: string): string {
  return body
    .replace(/```[\s\S]*?```/g, " ")
    .replace(/`[^`\n]*`/g, " ")
    .replace(/<https?:[^>\s]*>/gi, " ");
}

/** Up to three distinct URLs of a body that get link previews, in order of appearance. */
export function linkPreviewUrls(body: string): string[] {
  const text = blankUnpreviewed(body);
  const urls: string[] = [];
  for (const match of text.matchAll(linkScanner())) {
    const link = trimLink(match[0]);
    if (!link || urls.includes(link.url)) continue;
    urls.push(link.url);
    if (urls.length === 3) break;
  }
  return urls;
}

/**
 * Rewrites the body's links to the given URLs in angle brackets, which render
 * as ordinary links and never get a preview.
 */
export function suppressLinkPreviews(body: string, urls: readonly string[]): string {
  return body.replace(linkScanner(), (match: string, offset: number) => {
    const before = offset > 0 ? body[offset - 1] : "";
    if (before === "<" || before === "(") return match;
    const link = trimLink(match);
    if (!link || !urls.includes(link.url)) return match;
    const shown = /^https?:\/\//i.test(link.text) ? link.text : `https://${link.text}`;
    return `<${shown}>${match.slice(link.text.length)}`;
  });
}
