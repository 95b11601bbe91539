import { readStoredJson, writeStoredJson } from "../lib/storage";
import { hasFeature, type FeatureHolder } from "../api/features";
import type { Conversation } from "../api/types";
import type { AnyIconName } from "../ui";
import type { WorkspaceState } from "./rules";

/*
 * The workspace frame's rules that need no screen: its width breakpoints,
 * which conversation opens at start, the recent list, what the stage shows,
 * and the device storage behind them.
 */

/** Below this the sidebar is a rail. */
const NARROW_PX = 860;
/** Below this side panes open over the stage and pages are compact. */
const OVERLAY_PX = 1100;
/** The frame's width until it has been measured. */
export const UNMEASURED_WIDTH = 1200;
export const RECENT_LIMIT = 6;
export const FLASH_MS = 1800;
/** A jump no list takes up (its conversation never shows) stops seeking after this long. */
export const JUMP_GIVE_UP_MS = 20000;
/** Sent by a message list when it has reached (or given up on) the message a jump asked for. */
export const JUMP_SETTLED_EVENT = "quorvane:jump-settled";

export interface FrameLayout {
  narrow: boolean;
  rail: boolean;
  overlay: boolean;
}

/** One width for each of the frame's layouts: the frame is drawn again only when its layout changes. */
export function layoutBand(width: number): number {
  if (width < NARROW_PX) return NARROW_PX - 1;
  return width < OVERLAY_PX ? OVERLAY_PX - 1 : OVERLAY_PX;
}

export function frameLayout(width: number, folded: boolean): FrameLayout {
  const narrow = width < NARROW_PX;
  return { narrow, rail: folded || narrow, overlay: width < OVERLAY_PX };
}

// ---------------------------------------------------------------------------------------
// Device storage

const SIDEBAR_KEY = "quorvane.sidebar.v1";

export function readSidebarFolded(): boolean {
  return readStoredJson<{ folded?: unknown }>(SIDEBAR_KEY, {}).folded === true;
}

export function writeSidebarFolded(folded: boolean): void {
  writeStoredJson(SIDEBAR_KEY, { folded });
}

export interface WorkspaceMemory {
  last: string | null;
  recent: string[];
}

export function workspaceMemoryKey(server: string, workspaceId: string): string {
  return `quorvane.workspace.${server}|${workspaceId}`;
}

export function readWorkspaceMemory(server: string, workspaceId: string): WorkspaceMemory {
  const stored = readStoredJson<{ last?: unknown; recent?: unknown }>(workspaceMemoryKey(server, workspaceId), {});
  const recent = Array.isArray(stored.recent) ? stored.recent.filter((id): id is string => typeof id === "string" && id !== "") : [];
  return { last: typeof stored.last === "string" && stored.last ? stored.last : null, recent: recent.slice(0, RECENT_LIMIT) };
}

export function writeWorkspaceMemory(server: string, workspaceId: string, memory: WorkspaceMemory): void {
  writeStoredJson(workspaceMemoryKey(server, workspaceId), memory);
}

/** The id first, then the earlier ones without it, at most six. */
export function pushRecent(recent: readonly string[], id: string): string[] {
  return [id, ...recent.filter((other) => other !== id)].slice(0, RECENT_LIMIT);
}

// ---------------------------------------------------------------------------------------
// The conversation on the stage

/**
 * The remembered conversation when the store still knows it (open or
 * archived); else #general; else the first room by name; else any conversation.
 */
export function chooseStartConversation(state: WorkspaceState, remembered: string | null): string | null {
  return startConversationAmong(state.conversations.values(), Object.values(state.archived), remembered);
}

/** The same choice from the workspace's lists as they arrive, before the store holds them. */
export function startConversationAmong(open: readonly Conversation[], archived: readonly Conversation[], remembered: string | null): string | null {
  if (remembered && (open.some((c) => c.id === remembered) || archived.some((c) => c.id === remembered))) return remembered;
  const rooms = open.filter((c) => c.kind === "room");
  const general = rooms.find((c) => c.name === "general");
  if (general) return general.id;
  const byName = [...rooms].sort((a, b) => (a.name ?? "").localeCompare(b.name ?? ""));
  if (byName.length > 0) return byName[0]!.id;
  return open[0]?.id ?? null;
}

// ---------------------------------------------------------------------------------------
// Area pages

export type AreaPage = "newAgent" | "todos" | "apps" | "files" | "inbox" | "knowledge" | "work" | "huddles" | "projects" | "automations";

/** Area pages that need a server feature, with their icons. */
const SIDEBAR_AREAS: Readonly<Partial<Record<AreaPage, { feature: string; icon: AnyIconName }>>> = {
  inbox: { feature: "inbox", icon: "inbox" },
  knowledge: { feature: "knowledge", icon: "book-open" },
  automations: { feature: "automations", icon: "zap" },
  apps: { feature: "apps", icon: "layout-dashboard" },
};

export type StageContent =
  | { kind: "needs-newer"; page: AreaPage; feature: string; icon: AnyIconName }
  | { kind: "page"; page: AreaPage }
  | { kind: "agent-chat"; conversation: Conversation }
  | { kind: "conversation"; conversation: Conversation }
  | { kind: "none"; ready: boolean };

/** What the stage shows: the first that applies. */
export function stageContent(
  page: AreaPage | null,
  workspace: FeatureHolder,
  conversation: Conversation | undefined,
  ready: boolean,
): StageContent {
  if (page) {
    const area = SIDEBAR_AREAS[page];
    if (area && !hasFeature(workspace, area.feature)) return { kind: "needs-newer", page, ...area };
    return { kind: "page", page };
  }
  if (conversation?.kind === "agent") return { kind: "agent-chat", conversation };
  if (conversation) return { kind: "conversation", conversation };
  return { kind: "none", ready };
}

// ---------------------------------------------------------------------------------------
// Keys

/** Ctrl, or Cmd on a Mac: handlers treat them alike. */
function hasMod(event: Pick<KeyboardEvent, "ctrlKey" | "metaKey">): boolean {
  return event.ctrlKey || event.metaKey;
}

export type FrameShortcut =
  | { kind: "search" }
  | { kind: "search-room" }
  | { kind: "workspace"; index: number }
  | { kind: "notes" }
  | { kind: "activity" }
  | { kind: "fold" };

/** The frame's shortcut for a key press, or null. Letters compare case-insensitively. */
export function frameShortcut(event: Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">): FrameShortcut | null {
  if (!hasMod(event)) return null;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  if (event.shiftKey && !event.altKey) {
    if (key === "n") return { kind: "notes" };
    if (key === "a") return { kind: "activity" };
  }
  if (event.shiftKey || event.altKey) return null;
  if (key === "k") return { kind: "search" };
  if (key === "f") return { kind: "search-room" };
  if (key === "\\" || event.code === "Backslash") return { kind: "fold" };
  if (/^[1-9]$/.test(key)) return { kind: "workspace", index: Number(key) - 1 };
  return null;
}
