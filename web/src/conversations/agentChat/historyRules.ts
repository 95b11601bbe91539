import type { Gateway } from "../../api/types";
import { formatWhenToday } from "../../lib/format";

/*
 * Decisions of the history import: names of paths and days, which computers
 * can be read, what may be picked, and what the result says.
 */

export const IMPORT_LIMIT = 20;
export const STEPS_SHOWN = 8;

export interface HistoryFolder {
  path: string;
  claudeCode: number;
  codex: number;
  lastActiveAt: string;
}

export interface HistorySession {
  runtime: "claude-code" | "codex";
  sessionId: string;
  title: string;
  firstPrompt?: string;
  gitBranch?: string;
  cwd?: string;
  messages: number;
  startedAt: string;
  updatedAt: string;
  imported?: boolean;
  newTurns?: number;
}

export interface ImportResult {
  status: "imported" | "appended" | "unchanged" | "failed";
  conversationId?: string;
  error?: string;
}

export const RUNTIME_WORDS: Readonly<Record<string, string>> = { "claude-code": "Claude Code", codex: "Codex" };

export function sessionKey(session: Pick<HistorySession, "runtime" | "sessionId">): string {
  return `${session.runtime}:${session.sessionId}`;
}

export function isImportable(session: HistorySession): boolean {
  return !session.imported || (session.newTurns ?? 0) > 0;
}

/** A path with the home folder shown as "~"; empty for no path. */
export function shortenHomePath(path: string | null | undefined): string {
  if (!path) return "";
  return path.replace(/^\/(?:Users|home)\/[^/]+/, "~").replace(/^[A-Za-z]:\\Users\\[^\\]+/, "~");
}

/** The last non-empty segment of a path split at "/" or "\". */
export function pathBaseName(path: string): string {
  const parts = path.split(/[\\/]/).filter(Boolean);
  return parts[parts.length - 1] ?? "";
}

const SHORT_DAY = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric" });
const SHORT_DAY_YEAR = new Intl.DateTimeFormat("en-US", { month: "short", day: "numeric", year: "numeric" });

/** "Today", "Yesterday", else the short month and day (with the year when not this year). */
export function importDayLabel(time: string | number | Date, now: Date = new Date()): string {
  const date = new Date(time);
  if (Number.isNaN(date.getTime())) return "";
  const day = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  const days = Math.round((day(now) - day(date)) / 86_400_000);
  if (days === 0) return "Today";
  if (days === 1) return "Yesterday";
  return (date.getFullYear() === now.getFullYear() ? SHORT_DAY : SHORT_DAY_YEAR).format(date);
}

export type HistoryComputer = Pick<Gateway, "id" | "name" | "online"> & { info?: { historyImport?: boolean; platform?: string } & Record<string, unknown> };

/** Why a computer's history can't be read now; nothing when it can. */
export function historyBlockReason(computer: HistoryComputer): string | null {
  if (!computer.online) return `${computer.name} is offline. Start Quorvane's gateway there to see its history.`;
  if (!computer.info?.historyImport) return `Update Quorvane's gateway on ${computer.name} to import its history.`;
  return null;
}

/** The user's computers: the agent's own first, then those that can be read, then by name. */
export function orderComputers(computers: readonly HistoryComputer[], agentGatewayId: string | null | undefined): HistoryComputer[] {
  const rank = (c: HistoryComputer) => (c.id === agentGatewayId ? 0 : historyBlockReason(c) ? 2 : 1);
  return [...computers].sort((a, b) => rank(a) - rank(b) || a.name.localeCompare(b.name));
}

/** The folder chosen first: the one matching the agent's working folder, else the first. */
export function firstFolder(folders: readonly HistoryFolder[], workdir: string | null | undefined): HistoryFolder | undefined {
  const wanted = (workdir ?? "").trim().replace(/^~/, "").replace(/\/+$/, "");
  return (wanted && folders.find((f) => f.path === wanted || f.path.endsWith(wanted))) || folders[0];
}

/** Picks or unpicks a session; nothing more is added at the limit, and sessions with nothing new can't be picked. */
export function togglePick(picked: readonly HistorySession[], session: HistorySession, limit: number = IMPORT_LIMIT): HistorySession[] {
  const key = sessionKey(session);
  if (picked.some((p) => sessionKey(p) === key)) return picked.filter((p) => sessionKey(p) !== key);
  if (!isImportable(session) || picked.length >= limit) return [...picked];
  return [...picked, session];
}

export function sessionMatches(session: HistorySession, chip: "all" | "claude-code" | "codex", search: string): boolean {
  if (chip !== "all" && session.runtime !== chip) return false;
  const needle = search.trim().toLowerCase();
  if (!needle) return true;
  return [session.title, session.firstPrompt ?? "", session.gitBranch ?? ""].join(" ").toLowerCase().includes(needle);
}

export function sessionLine(session: HistorySession): string {
  return [RUNTIME_WORDS[session.runtime], formatWhenToday(session.updatedAt), `${session.messages} ${session.messages === 1 ? "message" : "messages"}`, session.gitBranch]
    .filter(Boolean)
    .join(" · ");
}

function count(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

export interface ImportOutcome {
  text: string;
  danger: boolean;
  /** The conversation "Open" leads to, when something changed. */
  openId: string | null;
}

/** What the chat says after an import. */
export function importOutcome(results: readonly ImportResult[]): ImportOutcome {
  const failed = results.filter((r) => r.status === "failed");
  const ok = results.filter((r) => r.status !== "failed");
  if (ok.length === 0) return { text: `Couldn't import it: ${failed[0]?.error ?? "the computer didn't answer."}`, danger: true, openId: null };
  const imported = ok.filter((r) => r.status === "imported").length;
  const appended = ok.filter((r) => r.status === "appended").length;
  const changed = ok.find((r) => r.status === "imported" || r.status === "appended");
  const parts: string[] = [];
  if (imported > 0) parts.push(`Imported ${count(imported, "conversation", "conversations")}`);
  if (appended > 0) parts.push(`${imported > 0 ? "added" : "Added"} new turns to ${appended}`);
  let text = parts.length > 0 ? parts.join(", ") : "Nothing new to import";
  text += failed.length > 0 ? `. ${failed.length} couldn't be: ${failed[0]?.error ?? ""}` : ".";
  return { text, danger: false, openId: changed?.conversationId ?? null };
}
