import { Marked, type Tokens } from "marked";
import { renderAuthorHtml } from "./authorHtml";
import { renderState, withRenderOptions, type RenderOptions } from "./context";
import { detectCodeLanguage, highlightWith, isCodeHighlightingReady, requestCodeHighlighting } from "./highlight";
import { INLINE_EXTENSIONS } from "./inline";
import { findCodeLanguage } from "./languages";
import { sanitizeRendered } from "./sanitize";
import { escapeHtml, escapeText } from "./text";
import { isKnowledgeAddress, isSafeLinkUrl, isSafeMediaUrl } from "./urls";
import "./markdown.css";

const COPY_ICON =
  '<svg width="13" height="13" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"' +
  ' stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">' +
  '<rect x="9" y="9" width="12" height="12" rx="2.5"></rect>' +
  '<rect x="3" y="3" width="12" height="12" rx="2.5"></rect></svg>';

/** A class name part may only hold these characters; other names keep their label but get no class. */
const CLASS_SAFE_NAME = /^[A-Za-z0-9_+#.-]+$/;

/**
 * A message's code block: the language bar with its copy button, then the
 * code, highlighted when its language is known (or clearly recognisable).
 */
function renderCodeBlock(rawCode: string, info: string | undefined): string {
  const code = rawCode.replace(/\n$/, "");
  const name = (info ?? "").trim().split(/\s+/)[0] ?? "";
  const known = findCodeLanguage(name);
  if (!isCodeHighlightingReady()) requestCodeHighlighting();

  let html: string;
  let label: string;
  if (known) {
    html = highlightWith(code, known) ?? escapeHtml(code);
    label = known.label;
  } else if (name) {
    html = escapeHtml(code);
    label = name;
  } else {
    const detected = detectCodeLanguage(code);
    html = detected ? detected.html : escapeHtml(code);
    label = detected ? detected.language.label : "Plain text";
  }

  const dataLanguage = known ? known.id : name;
  const codeClass = name && CLASS_SAFE_NAME.test(name) ? `hljs language-${escapeHtml(name)}` : "hljs";
  return (
    `<div class="qv-codeblock qv-msgcode" data-language="${escapeHtml(dataLanguage)}">` +
    `<div class="qv-codeblock__bar"><span class="qv-msgcode__lang">${escapeHtml(label)}</span>` +
    `<button type="button" class="qv-codeblock__copy qv-msgcode__copy" aria-label="Copy code">${COPY_ICON}<span>Copy</span></button>` +
    `</div><pre><code class="${codeClass}">${html}</code></pre></div>\n`
  );
}

function makeParser(): Marked {
  const marked = new Marked({ gfm: true, breaks: true, async: false });
  marked.use({
    extensions: INLINE_EXTENSIONS,
    renderer: {
      code(token: Tokens.Code) {
        return renderCodeBlock(token.text, token.lang);
      },
      html(token: Tokens.HTML | Tokens.Tag) {
        return renderAuthorHtml(token.text, "block" in token && token.block === true);
      },
      text(token: Tokens.Text | Tokens.Escape) {
        if ("tokens" in token && token.tokens) return this.parser.parseInline(token.tokens);
        return escapeText(token.text);
      },
      link(token: Tokens.Link) {
        const inner = this.parser.parseInline(token.tokens);
        const title = token.title ? ` title="${escapeHtml(token.title)}"` : "";
        if (isKnowledgeAddress(token.href)) return `<a href="${escapeHtml(token.href)}"${title}>${inner}</a>`;
        if (!isSafeLinkUrl(token.href)) return inner;
        return `<a href="${escapeHtml(token.href)}"${title} target="_blank" rel="noopener noreferrer">${inner}</a>`;
      },
      image(token: Tokens.Image) {
        if (renderState().noMedia) return "";
        if (!isSafeMediaUrl(token.href)) return escapeText(token.text);
        const title = token.title ? ` title="${escapeHtml(token.title)}"` : "";
        return `<img src="${escapeHtml(token.href)}" alt="${escapeHtml(token.text)}"${title} loading="lazy">`;
      },
      checkbox(token: Tokens.Checkbox) {
        return token.checked
          ? '<span class="qv-taskbox qv-taskbox--done" role="img" aria-label="Done">☑</span> '
          : '<span class="qv-taskbox" role="img" aria-label="Not done">☐</span> ';
      },
      table(token: Tokens.Table) {
        const cell = (c: Tokens.TableCell, tag: "th" | "td") => `<${tag}>${this.parser.parseInline(c.tokens)}</${tag}>`;
        const head = `<tr>${token.header.map((c) => cell(c, "th")).join("")}</tr>`;
        const rows = token.rows.map((row) => `<tr>${row.map((c) => cell(c, "td")).join("")}</tr>`).join("");
        return `<div class="qv-table-wrap"><table><thead>${head}</thead>${rows ? `<tbody>${rows}</tbody>` : ""}</table></div>\n`;
      },
    },
  });
  return marked;
}

let parser: Marked | null = null;

/** Parses a body in the message dialect to (unsanitised) HTML. */
export function parseMessageMarkdown(body: string, options?: RenderOptions, noMedia = false): string {
  parser ??= makeParser();
  const active = parser;
  return withRenderOptions(options, noMedia, () => active.parse(body ?? "", { async: false }) as string);
}

/** A message body as sanitised HTML. */
export function renderMarkdown(body: string, options?: RenderOptions): string {
  return sanitizeRendered(parseMessageMarkdown(body, options));
}

/** A body as sanitised HTML without any media, for previews. */
export function renderMarkdownNoMedia(body: string): string {
  return sanitizeRendered(parseMessageMarkdown(body, undefined, true), true);
}

interface CachedBody {
  body: string;
  options: RenderOptions | undefined;
  context: readonly unknown[];
  html: string;
}

/** Enough for the pages of several rooms; the oldest entries go first. */
const BODY_CACHE_SIZE = 3000;
const bodyCache = new Map<string, CachedBody>();

const sameList = (a: readonly unknown[], b: readonly unknown[]) => a.length === b.length && a.every((value, i) => value === b[i]);

/**
 * `renderMarkdown`, kept per message: a list opened again, or a row drawn again, reuses the
 * rendering while the body, its options and `context` (what else the rendering read: members,
 * rooms, code highlighting) are the same.
 */
export function renderMessageBody(key: string, body: string, options: RenderOptions | undefined, context: readonly unknown[]): string {
  const hit = bodyCache.get(key);
  if (hit && hit.body === body && hit.options?.rooms === options?.rooms && hit.options?.roomMention === options?.roomMention && sameList(hit.context, context)) {
    bodyCache.delete(key);
    bodyCache.set(key, hit);
    return hit.html;
  }
  const html = renderMarkdown(body, options);
  bodyCache.delete(key);
  bodyCache.set(key, { body, options, context, html });
  if (bodyCache.size > BODY_CACHE_SIZE) bodyCache.delete(bodyCache.keys().next().value as string);
  return html;
}
