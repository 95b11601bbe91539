/* Colours code and JSON in file previews: the message highlighter's grammars, read back as tokens. */
import type { HLJSApi } from "highlight.js";

export type TokenKind = "keyword" | "string" | "number" | "comment" | "key" | "attr" | "tag" | "none";
export interface Token {
  kind: TokenKind;
  text: string;
}

export const TOKEN_CLASSES: Record<Exclude<TokenKind, "none">, string> = {
  keyword: "fp-k",
  string: "fp-s",
  number: "fp-n",
  comment: "fp-c",
  key: "fp-key",
  attr: "fp-attr",
  tag: "fp-tag",
};

/** A preview's language onto a grammar the highlighter carries; nothing for a language it can't read. */
const GRAMMAR_OF: Record<string, string> = {
  typescript: "typescript",
  javascript: "javascript",
  java: "java",
  kotlin: "kotlin",
  swift: "swift",
  scala: "java",
  cpp: "cpp",
  c: "c",
  csharp: "csharp",
  go: "go",
  rust: "rust",
  php: "php",
  dart: "javascript",
  groovy: "java",
  python: "python",
  r: "python",
  shell: "bash",
  bash: "bash",
  powershell: "bash",
  dockerfile: "dockerfile",
  makefile: "bash",
  ruby: "ruby",
  sql: "sql",
  yaml: "yaml",
  ini: "ini",
  toml: "ini",
  json: "json",
  css: "css",
  html: "xml",
  xml: "xml",
};

const LANGUAGE_NAMES: Record<string, string> = {
  typescript: "TypeScript",
  javascript: "JavaScript",
  python: "Python",
  csharp: "C#",
  cpp: "C++",
  html: "HTML",
  css: "CSS",
  sql: "SQL",
  yaml: "YAML",
  toml: "TOML",
  ini: "Config",
  xml: "XML",
  graphql: "GraphQL",
  php: "PHP",
  hcl: "Terraform",
  shell: "Shell",
  powershell: "PowerShell",
  json: "JSON",
  dockerfile: "Dockerfile",
  makefile: "Makefile",
};

const KIND_LABELS: Record<string, string> = { markdown: "Markdown", code: "Code", json: "JSON", csv: "CSV", tsv: "TSV", diff: "Diff", text: "Text", pdf: "PDF" };

/** The meta line's word for a preview: a code file's language, else its kind. */
export function previewKindLabel(kind: string, language?: string | null): string {
  if (kind === "code" && language) return LANGUAGE_NAMES[language] ?? language.charAt(0).toUpperCase() + language.slice(1);
  return KIND_LABELS[kind] ?? "File";
}

/** Grammar scopes onto token kinds; keys are named per language, since grammars call them differently. */
function kindOf(scope: string, language: string): TokenKind | null {
  const first = scope.split(/[\s.]/)[0]!;
  if (first === "attr") return language === "json" || language === "yaml" || language === "ini" || language === "toml" ? "key" : "attr";
  if (first === "attribute") return language === "css" ? "key" : "attr";
  if (["keyword", "built_in", "literal", "type", "meta"].includes(first)) return "keyword";
  if (["string", "regexp", "template-variable", "symbol"].includes(first)) return "string";
  if (first === "number") return "number";
  if (first === "comment" || first === "quote") return "comment";
  if (first === "tag" || first === "name" || first === "selector-tag") return "tag";
  if (first === "section") return "key";
  return null;
}

const ENTITIES: Record<string, string> = { "&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": '"', "&#x27;": "'", "&#39;": "'" };
const decode = (html: string) => html.replace(/&(amp|lt|gt|quot|#x27|#39);/g, (e) => ENTITIES[e] ?? e);

/** Reads the highlighter's HTML (escaped text and nested scope spans) back into tokens, merging plain runs. */
export function tokensFromHtml(html: string, language: string): Token[] {
  const out: Token[] = [];
  const stack: (TokenKind | null)[] = [];
  const push = (kind: TokenKind, piece: string) => {
    if (!piece) return;
    const last = out[out.length - 1];
    if (last && last.kind === kind) last.text += piece;
    else out.push({ kind, text: piece });
  };
  const pattern = /<span class="hljs-([^"]+)">|<\/span>|([^<]+)/g;
  for (const m of html.matchAll(pattern)) {
    if (m[1] !== undefined) stack.push(kindOf(m[1].replace(/_+$/, ""), language));
    else if (m[0] === "</span>") stack.pop();
    else {
      const kind = [...stack].reverse().find((k): k is TokenKind => Boolean(k)) ?? "none";
      push(kind, decode(m[2]!));
    }
  }
  return out;
}

let highlighter: HLJSApi | null = null;
let loading: Promise<void> | null = null;

/** Loads the grammars once; the previews ask for it on first need. */
export function loadHighlighter(): Promise<void> {
  loading ??= import("../markdown/grammars").then(
    (module) => {
      highlighter = module.default;
    },
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

export function highlighterReady(): boolean {
  return highlighter !== null;
}

/** The text as tokens in the language; one plain token for a language it can't read, or before it has loaded. */
export function highlight(text: string, language: string | null | undefined): Token[] {
  const grammar = language ? GRAMMAR_OF[language.toLowerCase()] : undefined;
  if (!text) return [];
  if (!grammar || !highlighter) return [{ kind: "none", text }];
  return tokensFromHtml(highlighter.highlight(text, { language: grammar, ignoreIllegals: true }).value, language!.toLowerCase());
}
