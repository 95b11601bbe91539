import { BARE_LINK_SOURCE, trimLink } from "../markdown/links";

/*
 * The editor's document as a message body in the message Markdown dialect.
 * Everything a person typed as text is escaped so that it reads back as the
 * same text; formatting comes only from the document's marks and nodes.
 */

/** A document node as the editor's JSON gives it. */
export interface DocNode {
  type?: string;
  attrs?: Record<string, unknown>;
  content?: DocNode[];
  marks?: DocMark[];
  text?: string;
}

export interface DocMark {
  type: string;
  attrs?: Record<string, unknown>;
}

/** The marks written around text, outermost first. */
const MARK_ORDER = ["link", "bold", "italic", "strike", "underline"] as const;
type WrittenMark = (typeof MARK_ORDER)[number];

const OPENERS: Record<WrittenMark, string> = { link: "[", bold: "**", italic: "*", strike: "~~", underline: "<u>" };
const CLOSERS: Record<Exclude<WrittenMark, "link">, string> = { bold: "**", italic: "*", strike: "~~", underline: "</u>" };

/** Links and bare domains, which are written exactly as typed (escaping would break them). */
const BARE_LINK_PATTERN = new RegExp(`https?:\\/\\/[^\\s<>"'\`]+|(?<![\\w@./:-])${BARE_LINK_SOURCE}`, "gi");

/** A link target safe inside "(...)": blanks and parentheses percent-encoded. */
function encodeLinkTarget(href: string): string {
  return href.replace(/ /g, "%20").replace(/\(/g, "%28").replace(/\)/g, "%29");
}

/** Inline code with a backtick fence longer than any backtick run inside it. */
function inlineCodeSpan(text: string): string {
  const longest = Math.max(0, ...(text.match(/`+/g) ?? []).map((run) => run.length));
  const fence = "`".repeat(longest + 1);
  const pad =
    text.startsWith("`") || text.endsWith("`") || (text.startsWith(" ") && text.endsWith(" ") && text.trim() !== "")
      ? " "
      : "";
  return `${fence}${pad}${text}${pad}${fence}`;
}

/** A fenced block whose fence is longer than any backtick run in the code (at least three). */
function fencedCodeBlock(code: string, language?: string | null): string {
  const longest = Math.max(0, ...(code.match(/`+/g) ?? []).map((run) => run.length));
  const fence = "`".repeat(Math.max(3, longest + 1));
  const body = code.replace(/\n$/, "");
  return `${fence}${(language ?? "").trim()}\n${body}\n${fence}`;
}

const ENTITY_START = /^&(?:#[0-9]+|#x[0-9a-f]+|[a-z][a-z0-9]*);/i;
const isWordChar = (ch: string | undefined) => ch !== undefined && /[\p{L}\p{N}]/u.test(ch);

/** Backslashes before everything that would otherwise start formatting inside a line. */
function escapeInline(text: string): string {
  let out = "";
  for (let i = 0; i < text.length; i += 1) {
    const ch = text[i]!;
    if ("\\`*~[]<".includes(ch)) {
      out += `\\${ch}`;
    } else if (ch === "_") {
      out += isWordChar(text[i - 1]) && isWordChar(text[i + 1]) ? ch : "\\_";
    } else if (ch === "&" && ENTITY_START.test(text.slice(i))) {
      out += "\\&";
    } else {
      out += ch;
    }
  }
  return out;
}

/** Escapes a line's text, keeping links as written. */
function escapeKeepingLinks(text: string): string {
  let out = "";
  let last = 0;
  for (const match of text.matchAll(BARE_LINK_PATTERN)) {
    const start = match.index ?? 0;
    const kept = trimLink(match[0])?.text ?? "";
    if (!kept) continue;
    out += escapeInline(text.slice(last, start)) + kept;
    last = start + kept.length;
  }
  return out + escapeInline(text.slice(last));
}

/** What a line may not start with, lest it become a heading, quote, list or rule. */
function escapeLineStart(line: string): string {
  if (/^#{1,6}(?:\s|$)/.test(line) || /^>/.test(line) || /^[-+](?:\s|$)/.test(line) || /^[-=]+ *$/.test(line)) {
    return `\\${line}`;
  }
  return line.replace(/^(\d+)([.)])(?=\s|$)/, "$1\\$2");
}

/**
 * Escapes plain text. `startsLine` tells whether the text begins a line; every
 * line after a line break inside the text begins one too.
 */
function escapeLine(text: string, startsLine: boolean): string {
  return text
    .split("\n")
    .map((line, index) => {
      const atStart = startsLine || index > 0;
      const body = atStart ? line.replace(/^[ \t]+/, "") : line;
      const escaped = escapeKeepingLinks(body);
      return atStart ? escapeLineStart(escaped) : escaped;
    })
    .join("\n");
}

/** Undoes the escaping of a typed command line, so "/remind me at 5\." reads as typed. */
export function unescapeCommandText(markdown: string): string {
  return markdown.replace(/\\([\\`*~[\]<_&#>+=.)-])/g, "$1");
}

// ---------------------------------------------------------------------------------------
// Inline content

interface OpenMark {
  type: WrittenMark;
  href: string;
}

function writtenMarks(marks: DocMark[] | undefined): OpenMark[] {
  const list: OpenMark[] = [];
  for (const type of MARK_ORDER) {
    const mark = marks?.find((m) => m.type === type);
    if (mark) list.push({ type, href: type === "link" ? String(mark.attrs?.href ?? "") : "" });
  }
  return list;
}

const sameMark = (a: OpenMark, b: OpenMark) => a.type === b.type && a.href === b.href;

function closer(mark: OpenMark): string {
  return mark.type === "link" ? `](${encodeLinkTarget(mark.href)})` : CLOSERS[mark.type];
}

/** Whether a link's text is its own address, so it can be written bare. */
function isBareLink(text: string, href: string): boolean {
  return href === text || href === `mailto:${text}` || href === `https://${text}` || href === `http://${text}`;
}

class InlineWriter {
  private out = "";
  private open: OpenMark[] = [];

  private get atLineStart(): boolean {
    return this.out === "" || this.out.endsWith("\n");
  }

  /** Closes the open marks from `keep` on, innermost first; blanks before a closer move after it. */
  private closeFrom(keep: number): void {
    while (this.open.length > keep) {
      const mark = this.open.pop()!;
      const blanks = /[ \t]*$/.exec(this.out)![0];
      this.out = this.out.slice(0, this.out.length - blanks.length) + closer(mark) + blanks;
    }
  }

  lineBreak(): void {
    this.closeFrom(0);
    this.out += "\n";
  }

  /** One piece of content: its marks, and its text already in Markdown (`raw`) or to be escaped. */
  piece(text: string, marks: DocMark[] | undefined, write: (text: string, startsLine: boolean) => string): void {
    let wanted = writtenMarks(marks);
    let common = 0;
    while (common < this.open.length && common < wanted.length && sameMark(this.open[common]!, wanted[common]!)) {
      common += 1;
    }
    // Blank text opens nothing: "** **" would not read back as formatting.
    if (text.trim() === "") wanted = wanted.slice(0, common);
    this.closeFrom(common);

    let rest = text;
    if (wanted.length > common) {
      const lead = /^[ \t]*/.exec(rest)![0];
      rest = rest.slice(lead.length);
      if (!this.atLineStart) this.out += lead;
      for (const mark of wanted.slice(common)) {
        this.out += OPENERS[mark.type];
        this.open.push(mark);
      }
    }
    const startsLine = this.atLineStart || /(?:^|\n)(?:\[|\*\*|\*|~~|<u>)+$/.test(this.out);
    this.out += write(rest, startsLine);
  }

  text(node: DocNode): void {
    const text = node.text ?? "";
    const marks = node.marks ?? [];
    if (marks.some((m) => m.type === "code")) {
      this.piece(text, marks, (t) => inlineCodeSpan(t));
      return;
    }
    const link = marks.length === 1 && marks[0]!.type === "link" ? String(marks[0]!.attrs?.href ?? "") : null;
    if (link !== null && isBareLink(text, link)) {
      this.closeFrom(0);
      this.out += text;
      return;
    }
    this.piece(text, marks, escapeLine);
  }

  finish(): string {
    this.closeFrom(0);
    return this.out;
  }
}

function writeInline(nodes: DocNode[] | undefined): string {
  const writer = new InlineWriter();
  for (const node of nodes ?? []) {
    switch (node.type) {
      case "text":
        writer.text(node);
        break;
      case "hardBreak":
        writer.lineBreak();
        break;
      case "mention": {
        const handle = String(node.attrs?.handle ?? node.attrs?.id ?? "");
        if (handle) writer.piece(`@${handle}`, node.marks, (t) => t);
        break;
      }
      case "roomMention": {
        const name = String(node.attrs?.name ?? "");
        if (name) writer.piece(`#${name}`, node.marks, (t) => t);
        break;
      }
      default:
        // Other inline atoms have no text of their own.
        if (node.content) writer.piece(plainText(node), node.marks, escapeLine);
        break;
    }
  }
  return writer.finish();
}

function plainText(node: DocNode): string {
  if (node.type === "text") return node.text ?? "";
  if (node.type === "hardBreak") return "\n";
  return (node.content ?? []).map(plainText).join("");
}

// ---------------------------------------------------------------------------------------
// Blocks

function writeList(node: DocNode, ordered: boolean): string {
  const start = Number.isInteger(node.attrs?.start) ? (node.attrs!.start as number) : 1;
  return (node.content ?? [])
    .map((item, index) => {
      const marker = ordered ? `${start + index}. ` : "- ";
      const lines = (item.content ?? [])
        .map(writeBlock)
        .join("\n")
        .split("\n");
      const indent = " ".repeat(marker.length);
      return lines.map((line, i) => (i === 0 ? marker + line : line ? indent + line : "")).join("\n");
    })
    .join("\n");
}

function writeBlock(node: DocNode): string {
  switch (node.type) {
    case "paragraph":
      return writeInline(node.content);
    case "heading": {
      const text = writeInline(node.content).replace(/\n/g, " ").trim();
      if (!text) return "";
      const level = Number(node.attrs?.level);
      const hashes = "#".repeat(Number.isInteger(level) && level >= 1 && level <= 6 ? level : 1);
      return `${hashes} ${text}`;
    }
    case "horizontalRule":
      return "---";
    case "blockquote":
      return writeBlocks(node.content)
        .split("\n")
        .map((line) => (line ? `> ${line}` : ">"))
        .join("\n");
    case "bulletList":
      return writeList(node, false);
    case "orderedList":
      return writeList(node, true);
    case "codeBlock":
      return fencedCodeBlock(plainText(node), node.attrs?.language as string | null | undefined);
    default:
      return node.content ? writeBlocks(node.content) : "";
  }
}

function writeBlocks(nodes: DocNode[] | undefined): string {
  return (nodes ?? [])
    .map(writeBlock)
    .filter((text) => text !== "")
    .join("\n\n");
}

/** The document as a message body. */
export function editorToMarkdown(doc: DocNode | null | undefined): string {
  if (!doc) return "";
  return writeBlocks(doc.content).replace(/^\n+/, "").replace(/\s+$/, "");
}

// ---------------------------------------------------------------------------------------
// Pasted text

const MARKDOWN_SIGNS = [
  /\*\*[^\n]+?\*\*|__[^\n]+?__/,
  /~~[^\n]+?~~/,
  /`[^`\n]+`/,
  /^```/m,
  /^[ \t]*[-*+] \S/m,
  /^\d+\. \S/m,
  /^> /m,
  /\[[^\]\n]+\]\([^)\n]+\)/,
];

/** Whether pasted plain text reads as Markdown (and so is pasted as formatted text). */
export function looksLikeMarkdown(text: string): boolean {
  return MARKDOWN_SIGNS.some((sign) => sign.test(text));
}
