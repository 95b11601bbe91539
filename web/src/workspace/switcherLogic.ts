import type { WorkspaceSummary } from "../api/types";
import { formatAge } from "../lib/format";
import type { DirectoryEntry } from "../session/directory";

/*
 * The workspace switcher's rules: every workspace of every signed-in server
 * as one list, their monograms, and how the menu groups and words them.
 */

export interface WorkspaceDirectoryEntry {
  server: string;
  reachable: boolean;
  lastSeenAt: string | null;
  workspace: {
    id: string;
    name: string;
    logoUrl: string | null;
    role: string;
    memberId: string;
    agents: number;
    unread: number;
    mentions: number;
  };
}

export interface CurrentWorkspace {
  server: string;
  id: string;
  name: string;
  logoUrl: string | null;
  role: string;
  memberId: string;
  agents: number;
}

function entryOf(server: string, reachable: boolean, lastSeenAt: string | null, summary: WorkspaceSummary): WorkspaceDirectoryEntry {
  return {
    server,
    reachable,
    lastSeenAt,
    workspace: {
      id: summary.id,
      name: summary.name,
      logoUrl: summary.logoUrl ?? null,
      role: summary.role ?? "member",
      memberId: summary.memberId ?? "",
      agents: summary.agents ?? 0,
      unread: summary.unread ?? 0,
      mentions: summary.mentions ?? 0,
    },
  };
}

/**
 * Every server's workspaces in directory order; the current workspace goes
 * first when the directory doesn't list it yet.
 */
export function directoryEntries(directory: readonly DirectoryEntry[], current: CurrentWorkspace | null): WorkspaceDirectoryEntry[] {
  const entries = directory.flatMap((server) =>
    server.workspaces.map((summary) => entryOf(server.account.server, server.reachable, server.lastSeenAt, summary)),
  );
  if (current && !entries.some((e) => e.server === current.server && e.workspace.id === current.id)) {
    entries.unshift({
      server: current.server,
      reachable: true,
      lastSeenAt: null,
      workspace: {
        id: current.id,
        name: current.name,
        logoUrl: current.logoUrl,
        role: current.role,
        memberId: current.memberId,
        agents: current.agents,
        unread: 0,
        mentions: 0,
      },
    });
  }
  return entries;
}

const MONOGRAM_COLORS = ["#FCFBF8", "#76598F", "#2E6A5C", "#3F5D86", "#A9502C", "#8A6815", "#86405B", "#4F6A2D"] as const;

export interface Monogram {
  initials: string;
  color: string;
  ink: string;
}

/** Two initials, and a colour that the same workspace id always gets. */
export function monogramFor(id: string, name: string): Monogram {
  const letters = name
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => Array.from(word)[0] ?? "")
    .join("")
    .toUpperCase();
  let h = 0;
  for (const char of id) h = (Math.imul(h, 31) + char.charCodeAt(0)) | 0;
  const color = MONOGRAM_COLORS[Math.abs(h) % 8]!;
  return { initials: letters || "?", color, ink: color === "#FCFBF8" ? "#131210" : "#FFFFFF" };
}

export function isCurrentEntry(entry: WorkspaceDirectoryEntry, server: string, workspaceId: string): boolean {
  return entry.server === server && entry.workspace.id === workspaceId;
}

/** The mentions waiting in the other workspaces. */
export function mentionsElsewhere(entries: readonly WorkspaceDirectoryEntry[], server: string, workspaceId: string): number {
  return entries.filter((e) => !isCurrentEntry(e, server, workspaceId)).reduce((sum, e) => sum + (e.workspace.mentions || 0), 0);
}

export function filterEntries(entries: readonly WorkspaceDirectoryEntry[], text: string): WorkspaceDirectoryEntry[] {
  const needle = text.trim().toLowerCase();
  return needle ? entries.filter((e) => e.workspace.name.toLowerCase().includes(needle)) : [...entries];
}

/** The servers listed: those of the kept entries in order, then (without a filter) the directory's others. */
export function switcherServers(kept: readonly WorkspaceDirectoryEntry[], directory: readonly DirectoryEntry[], filtering: boolean): string[] {
  const servers: string[] = [];
  for (const entry of kept) if (!servers.includes(entry.server)) servers.push(entry.server);
  if (!filtering) for (const server of directory) if (!servers.includes(server.account.server)) servers.push(server.account.server);
  return servers;
}

export function entryMeta(entry: WorkspaceDirectoryEntry): string {
  if (entry.reachable) {
    const n = entry.workspace.agents;
    return `${entry.workspace.role} · ${n} ${n === 1 ? "agent" : "agents"}`;
  }
  const seen = entry.lastSeenAt ? `${formatAge(entry.lastSeenAt)} ago` : "not yet";
  return `Can't reach server · ${seen}`;
}

/** What a reachable workspace's badge shows: its mentions (as "@n") before its unread count. */
export function entryBadge(entry: WorkspaceDirectoryEntry): { text: string; at: boolean } | null {
  if (!entry.reachable) return null;
  if (entry.workspace.mentions > 0) return { text: `@${entry.workspace.mentions}`, at: true };
  if (entry.workspace.unread > 0) return { text: String(entry.workspace.unread), at: false };
  return null;
}
