/*
 * In-page requests about apps: open an app (or the directory), open a conversation, and open a
 * conversation on its apps. Each is a window event with a function that sends it.
 */

const OPEN_APP_EVENT = "quorvane:open-app";
const OPEN_CONVERSATION_EVENT = "quorvane:open-conversation";

export interface OpenAppTarget {
  appId: string | null;
  tab?: "app" | "data" | "versions" | "settings";
  draft?: boolean;
  versionId?: string | null;
  record?: { entity: string; id: string } | null;
  from?: { roomId: string } | null;
  context?: unknown;
  panel?: boolean;
}

export function openApp(target: OpenAppTarget): void {
  window.dispatchEvent(new CustomEvent(OPEN_APP_EVENT, { detail: target }));
}

function requestOpenConversation(conversationId: string): void {
  window.dispatchEvent(new CustomEvent(OPEN_CONVERSATION_EVENT, { detail: conversationId }));
}

/** Reads an open-app request's detail; null when it isn't one. */
export function readOpenAppTarget(detail: unknown): OpenAppTarget | null {
  if (!detail || typeof detail !== "object") return null;
  const raw = detail as Record<string, unknown>;
  const appId = typeof raw.appId === "string" && raw.appId ? raw.appId : null;
  const tab = raw.tab === "data" || raw.tab === "versions" || raw.tab === "settings" || raw.tab === "app" ? raw.tab : undefined;
  const record =
    raw.record && typeof raw.record === "object" && typeof (raw.record as { entity?: unknown }).entity === "string" && typeof (raw.record as { id?: unknown }).id === "string"
      ? { entity: (raw.record as { entity: string }).entity, id: (raw.record as { id: string }).id }
      : null;
  const from = raw.from && typeof raw.from === "object" && typeof (raw.from as { roomId?: unknown }).roomId === "string" ? { roomId: (raw.from as { roomId: string }).roomId } : null;
  return {
    appId,
    tab,
    draft: raw.draft === true,
    versionId: typeof raw.versionId === "string" && raw.versionId ? raw.versionId : null,
    record,
    from,
    context: raw.context,
    panel: raw.panel === true && appId !== null,
  };
}

// ---------------------------------------------------------------------------------------
// A conversation opened on its apps

const ROOM_APPS_WINDOW_MS = 3000;

let roomAppsRequest: { roomId: string; at: number } | null = null;

/** Opens the conversation, which then shows its apps (for a few seconds the request stands). */
export function requestRoomApps(roomId: string, now = Date.now()): void {
  roomAppsRequest = { roomId, at: now };
  requestOpenConversation(roomId);
}

export function roomAppsRequested(roomId: string, now = Date.now()): boolean {
  return Boolean(roomAppsRequest && roomAppsRequest.roomId === roomId && now - roomAppsRequest.at <= ROOM_APPS_WINDOW_MS);
}

export function clearRoomAppsRequest(): void {
  roomAppsRequest = null;
}
