import type { HLJSApi } from "highlight.js";
import { CODE_LANGUAGES, languageForGrammar, type CodeLanguage } from "./languages";

/**
 * The code highlighter loads on first use. Until it is there, code renders
 * escaped and unhighlighted; when it arrives, subscribers re-render.
 */
let highlighter: HLJSApi | null = null;
let loading: Promise<void> | null = null;
let version = 0;
const listeners = new Set<() => void>();

export function loadCodeHighlighting(): Promise<void> {
  if (!loading) {
    loading = import("./grammars").then(
      (module) => {
        highlighter = module.default;
        version += 1;
        for (const listener of [...listeners]) listener();
      },
      (error: unknown) => {
        // Let a later code block try again.
        loading = null;
        throw error;
      },
    );
  }
  return loading;
}

/** Starts the load without waiting; failures only mean plain code. */
export function requestCodeHighlighting(): void {
  if (!highlighter) loadCodeHighlighting().catch(() => undefined);
}

export function isCodeHighlightingReady(): boolean {
  return highlighter !== null;
}

/** Changes once the highlighter has loaded; a memo key for rendered bodies. */
export function codeHighlightingVersion(): number {
  return version;
}

export function onCodeHighlightingReady(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Highlighted HTML of the code with a row's grammar, or nothing while the highlighter is not loaded. */
export function highlightWith(code: string, row: CodeLanguage): string | undefined {
  if (!highlighter) return undefined;
  return highlighter.highlight(code, { language: row.grammar, ignoreIllegals: true }).value;
}

const MIN_DETECT_LENGTH = 12;
const MAX_DETECT_LENGTH = 20_000;
const DETECTABLE = CODE_LANGUAGES.filter((row) => row.id !== "").map((row) => row.grammar);

/**
 * Guesses the language of unmarked code. Only for code long enough to tell
 * and short enough to scan; the guess must be clearly better than chance.
 */
export function detectCodeLanguage(code: string): { language: CodeLanguage; html: string } | undefined {
  if (!highlighter) return undefined;
  if (code.trim().length < MIN_DETECT_LENGTH || code.length >= MAX_DETECT_LENGTH) return undefined;
  const result = highlighter.highlightAuto(code, DETECTABLE);
  const relevance = result.relevance;
  const runnerUp = result.secondBest?.relevance ?? 0;
  if (!(relevance >= 7 || (relevance >= 4 && relevance > runnerUp))) return undefined;
  const language = languageForGrammar(result.language);
  if (!language) return undefined;
  return { language, html: result.value };
}
