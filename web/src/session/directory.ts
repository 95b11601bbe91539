import { readWorkspaceSummaries } from "../api/readWorkspaces";
import type { WorkspaceSummary } from "../api/types";
import type { Account } from "./accounts";

/** One signed-in server in the workspace switcher. */
export interface DirectoryEntry {
  account: Account;
  workspaces: WorkspaceSummary[];
  /** The last poll of that server answered. */
  reachable: boolean;
  /** ISO time of the last answer, or null. */
  lastSeenAt: string | null;
}

export interface DirectoryCacheEntry {
  workspaces: WorkspaceSummary[];
  lastSeenAt: string | null;
}

const DIRECTORY_KEY = "quorvane.directory.v1";
export const DIRECTORY_POLL_MS = 60_000;

function readAll(): Record<string, unknown> {
  try {
    const text = window.localStorage.getItem(DIRECTORY_KEY);
    const value: unknown = text ? JSON.parse(text) : null;
    return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/** A server's cached workspaces, or null when there are none or the stored text is broken. */
export function readDirectoryCache(server: string): DirectoryCacheEntry | null {
  const entry = readAll()[server];
  if (!entry || typeof entry !== "object") return null;
  const e = entry as Record<string, unknown>;
  if (!Array.isArray(e.workspaces)) return null;
  return {
    // Kept by an earlier answer, perhaps of an earlier version: read as an answer is.
    workspaces: readWorkspaceSummaries(e.workspaces),
    lastSeenAt: typeof e.lastSeenAt === "string" ? e.lastSeenAt : null,
  };
}

/** Stores a server's entry, or deletes it with null; failures are ignored. */
export function writeDirectoryCache(server: string, entry: DirectoryCacheEntry | null): void {
  try {
    const all = readAll();
    if (entry) all[server] = entry;
    else delete all[server];
    window.localStorage.setItem(DIRECTORY_KEY, JSON.stringify(all));
  } catch {
    // Storage full or disabled: the switcher simply knows less next time.
  }
}

/** The entry shown before a server has been polled: its cached workspaces, not known to be reachable. */
export function cachedEntry(account: Account): DirectoryEntry {
  const cached = readDirectoryCache(account.server);
  return { account, workspaces: cached?.workspaces ?? [], reachable: false, lastSeenAt: cached?.lastSeenAt ?? null };
}

/** The later of two ISO times, either of which may be missing. */
function later(a: string | null | undefined, b: string | null | undefined): string | null {
  if (!a) return b ?? null;
  if (!b) return a;
  return a > b ? a : b;
}

/**
 * What a failed poll leaves: the last known workspaces, marked unreachable. The last answer's time
 * is the later of the entry shown and the cache: an entry kept from an earlier poll that answered
 * the same (see `sameDirectoryEntry`) holds the time of that poll, the cache the time of the last.
 */
export function unreachableEntry(account: Account, previous: DirectoryEntry | undefined): DirectoryEntry {
  const cached = readDirectoryCache(account.server);
  const workspaces = previous?.workspaces.length ? previous.workspaces : (cached?.workspaces ?? []);
  return { account, workspaces, reachable: false, lastSeenAt: later(previous?.lastSeenAt, cached?.lastSeenAt) };
}

/**
 * Whether a poll's entry tells nothing the shown one does not, so the shown one can stay (a new
 * directory every minute would draw the whole window again for nothing). A server that answers the
 * same workspaces again only moves the time of its last answer, which is shown only while it does
 * not answer.
 */
function sameDirectoryEntry(shown: DirectoryEntry | undefined, polled: DirectoryEntry): boolean {
  if (!shown || shown.account !== polled.account || shown.reachable !== polled.reachable) return false;
  if (!polled.reachable && shown.lastSeenAt !== polled.lastSeenAt) return false;
  return JSON.stringify(shown.workspaces) === JSON.stringify(polled.workspaces);
}

/** Whether a poll's entries, by server, all say nothing the shown ones do not. */
export function sameDirectory(shown: ReadonlyMap<string, DirectoryEntry>, polled: ReadonlyMap<string, DirectoryEntry>): boolean {
  return shown.size === polled.size && [...polled].every(([server, entry]) => sameDirectoryEntry(shown.get(server), entry));
}
