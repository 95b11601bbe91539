import DOMPurify, { type Config, type DOMPurify as Purifier } from "dompurify";
import { cleanOwnMarkup, type OwnMarkupRules } from "./ownMarkup";
import { isKnowledgeAddress, isSafeLinkUrl, isSafeMediaUrl } from "./urls";

/*
 * The last guard over rendered bodies: an explicit allow-list of the
 * renderer's own markup. The renderer already turns author HTML into text
 * (except a few bare formatting tags) and drops unsafe links and pictures;
 * this pass makes sure nothing else slips through.
 */

const ALLOWED_TAGS = [
  "p", "br", "hr", "h1", "h2", "h3", "h4", "h5", "h6", "strong", "em", "del", "s", "u", "code", "pre",
  "blockquote", "ul", "ol", "li", "a", "img", "table", "thead", "tbody", "tr", "th", "td", "div", "span",
  "button", "svg", "rect", "kbd", "sub", "sup", "mark", "details", "summary",
];

const ALLOWED_ATTR = [
  "href", "title", "target", "rel", "src", "alt", "loading", "class", "role", "tabindex", "aria-label",
  "aria-hidden", "data-handle", "data-profile-handle", "data-room-id", "data-emoji", "data-language", "type",
  "start", "width", "height", "viewbox", "fill", "stroke", "stroke-width", "stroke-linecap", "stroke-linejoin",
  "x", "y", "rx",
];

/** Tags that previews must not hold (nothing that loads media). */
const MEDIA_TAGS = ["img", "picture", "video", "audio", "source", "iframe", "svg", "object", "embed"];

const CLASS_TOKEN = /^(?:qv-|hljs|language-)/;

function makePurifier(config: Config): Purifier {
  const instance = DOMPurify(window);
  instance.addHook("uponSanitizeAttribute", (node, data) => {
    const tag = node.nodeName.toLowerCase();
    switch (data.attrName) {
      case "href":
        data.keepAttr = tag === "a" && (isSafeLinkUrl(data.attrValue) || isKnowledgeAddress(data.attrValue));
        break;
      case "src":
        data.keepAttr = tag === "img" && isSafeMediaUrl(data.attrValue);
        break;
      case "class":
        data.attrValue = data.attrValue
          .split(/\s+/)
          .filter((token) => CLASS_TOKEN.test(token))
          .join(" ");
        break;
      case "type":
        data.keepAttr = tag === "button" && data.attrValue === "button";
        break;
      default:
        break;
    }
  });
  instance.addHook("afterSanitizeAttributes", (node) => {
    if (node.nodeName === "A") {
      // A knowledge link is handled by its page and never opens a window.
      if (isKnowledgeAddress(node.getAttribute("href") ?? "")) node.removeAttribute("target");
      else node.setAttribute("target", "_blank");
      node.setAttribute("rel", "noopener noreferrer");
    } else if (node.nodeName === "IMG") {
      node.setAttribute("loading", "lazy");
    }
  });
  // Set once: passing a configuration with every call would parse it again each time.
  instance.setConfig(config);
  return instance;
}

const BASE_CONFIG: Config = {
  ALLOWED_TAGS,
  ALLOWED_ATTR,
  ALLOW_DATA_ATTR: false,
  ALLOW_ARIA_ATTR: false,
  ALLOW_UNKNOWN_PROTOCOLS: false,
  IN_PLACE: true,
};

const NO_MEDIA_CONFIG: Config = { ...BASE_CONFIG, FORBID_TAGS: MEDIA_TAGS };

let messagePurifier: Purifier | null = null;
let previewPurifier: Purifier | null = null;

let holder: HTMLElement | null = null;
let holderUses = 0;
/**
 * How many bodies one scratch document cleans before it is replaced. The cleaner walks each body
 * with a node iterator, and a document keeps every iterator made on it live until it is
 * collected, so each later removal in that document visits all of them: a document that lived
 * for thousands of bodies made cleaning twenty times slower than the parse itself.
 */
const HOLDER_USES = 64;

/**
 * One element of an inert document (nothing in it runs or loads) that bodies are parsed into and
 * cleaned in place, renewed every few dozen bodies (see above).
 */
function scratchHolder(): HTMLElement {
  if (!holder || ++holderUses >= HOLDER_USES) {
    holder = document.implementation.createHTMLDocument("").createElement("div");
    holderUses = 0;
  }
  return holder;
}

export const OWN_RULES: OwnMarkupRules = { tags: new Set(ALLOWED_TAGS), attributes: new Set(ALLOWED_ATTR), classToken: CLASS_TOKEN };
const OWN_RULES_NO_MEDIA: OwnMarkupRules = { ...OWN_RULES, tags: new Set(ALLOWED_TAGS.filter((tag) => !MEDIA_TAGS.includes(tag))) };

/** Sanitises rendered HTML; `noMedia` also removes every media element. */
export function sanitizeRendered(html: string, noMedia = false): string {
  return cleanOwnMarkup(html, noMedia ? OWN_RULES_NO_MEDIA : OWN_RULES) ?? purify(html, noMedia);
}

/** The full cleaner: the body parsed in an inert document, walked and cleaned there. */
export function purify(html: string, noMedia = false): string {
  const purifier = noMedia ? (previewPurifier ??= makePurifier(NO_MEDIA_CONFIG)) : (messagePurifier ??= makePurifier(BASE_CONFIG));
  const target = scratchHolder();
  target.innerHTML = html;
  try {
    purifier.sanitize(target);
    return target.innerHTML;
  } finally {
    target.textContent = "";
  }
}
