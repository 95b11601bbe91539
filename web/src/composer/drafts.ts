/*
 * What people typed but haven't sent, kept on the device under one key for all
 * composers. Other windows of the program (a huddle window's thread composer)
 * write the same key, so a save re-reads what is stored and merges this page's
 * changes into it instead of writing over theirs.
 */

export const DRAFTS_KEY = "quorvane.drafts.v1";
const DRAFTS_KEPT = 50;
export const DRAFT_SAVE_DELAY_MS = 400;

/** The stored drafts in stored order; null when storage can't be read. Broken values read as none. */
function readStored(): Map<string, string> | null {
  let text: string | null;
  try {
    text = window.localStorage.getItem(DRAFTS_KEY);
  } catch {
    return null;
  }
  const drafts = new Map<string, string>();
  if (!text) return drafts;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return drafts;
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return drafts;
  for (const [key, draft] of Object.entries(value as Record<string, unknown>)) {
    if (typeof draft === "string") drafts.set(key, draft);
  }
  return drafts;
}

/** This page's drafts, in order of last write. */
let memory: Map<string, string> | null = null;
/** Keys this page wrote since its last save, with what it wrote (null: removed). */
const changed = new Map<string, string | null>();
/** Keys whose current text this page wrote itself. */
const ownKeys = new Set<string>();
let saveTimer: ReturnType<typeof setTimeout> | null = null;
let flushesOnLeave = false;

function loaded(): Map<string, string> {
  memory ??= readStored() ?? new Map();
  return memory;
}

/** The draft under a key ("" when none). */
export function readDraft(key: string): string {
  const drafts = loaded();
  if (changed.has(key) || ownKeys.has(key)) return drafts.get(key) ?? "";
  // Another window may have written or sent this draft since the page loaded.
  const stored = readStored();
  return (stored ? stored.get(key) : drafts.get(key)) ?? "";
}

/** Remembers a composer's text; blank text removes the draft. */
export function writeDraft(key: string, markdown: string): void {
  const drafts = loaded();
  drafts.delete(key);
  if (markdown.trim() !== "") {
    drafts.set(key, markdown);
    ownKeys.add(key);
  } else {
    ownKeys.delete(key);
  }
  changed.delete(key);
  changed.set(key, markdown.trim() !== "" ? markdown : null);
  if (saveTimer !== null) clearTimeout(saveTimer);
  saveTimer = setTimeout(saveDrafts, DRAFT_SAVE_DELAY_MS);
  if (!flushesOnLeave) {
    // A reload or a closing window must not lose the last keystrokes.
    flushesOnLeave = true;
    window.addEventListener("pagehide", saveDrafts);
  }
}

/** Moves a draft to a new key when nothing is kept under that key yet (a composer whose key changed). */
export function moveDraft(from: string, to: string): void {
  if (from === to || readDraft(to).trim() !== "") return;
  const text = readDraft(from);
  if (text.trim() === "") return;
  writeDraft(to, text);
  writeDraft(from, "");
}

/** Merges this page's changes into what is stored and keeps the 50 most recent drafts. */
export function saveDrafts(): void {
  if (saveTimer !== null) clearTimeout(saveTimer);
  saveTimer = null;
  if (changed.size === 0) return;
  const merged = readStored() ?? new Map<string, string>();
  for (const [key, text] of changed) {
    merged.delete(key);
    if (text !== null) merged.set(key, text);
  }
  changed.clear();
  const kept = [...merged].slice(-DRAFTS_KEPT);
  try {
    window.localStorage.setItem(DRAFTS_KEY, JSON.stringify(Object.fromEntries(kept)));
  } catch {
    // The device simply won't remember it.
  }
}

/** Forgets what this page loaded and wrote, as a reload would (tests). */
export function forgetLoadedDrafts(): void {
  if (saveTimer !== null) clearTimeout(saveTimer);
  saveTimer = null;
  memory = null;
  changed.clear();
  ownKeys.clear();
}
