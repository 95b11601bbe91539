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

export const DIRECTORY_KEY = "quorvane.directory.v1";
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

function isSummary(value: unknown): value is WorkspaceSummary {
  if (!value || typeof value !== "object") return false;
  const v = value as Record<string, unknown>;
  return typeof v.id === "string" && typeof v.name === "string";
}

/** A server's cached workspaces, or null when there are none or the stored text is broken. */
export function readDirectoryCache(server: string): DirectoryCacheEntry | null {
  const entry = readAll()[server];
  if (!entry || typeof entry !== "object") return null;
  const e = entry as Record<string, unknown>;
  if (!Array.isArray(e.workspaces)) return null;
  return {
    workspaces: e.workspaces.filter(isSummary),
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

/** What a failed poll leaves: the last known workspaces, marked unreachable. */
export function unreachableEntry(account: Account, previous: DirectoryEntry | undefined): DirectoryEntry {
  const cached = readDirectoryCache(account.server);
  const workspaces = previous?.workspaces.length ? previous.workspaces : (cached?.workspaces ?? []);
  return { account, workspaces, reachable: false, lastSeenAt: previous?.lastSeenAt ?? cached?.lastSeenAt ?? null };
}
