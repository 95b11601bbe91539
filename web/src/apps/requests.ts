import { useEffect, useRef } from "react";

/*
 * In-page requests about apps: open an app (or the directory), open a conversation, open search,
 * and open a conversation on its apps. Each is a window event with a function that sends it.
 */

export const OPEN_APP_EVENT = "quorvane:open-app";
export const OPEN_CONVERSATION_EVENT = "quorvane:open-conversation";
export const OPEN_SEARCH_EVENT = "quorvane:open-search";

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

export function requestOpenConversation(conversationId: string): void {
  window.dispatchEvent(new CustomEvent(OPEN_CONVERSATION_EVENT, { detail: conversationId }));
}

export function requestSearch(query: string, roomId: string | null = null): void {
  window.dispatchEvent(new CustomEvent(OPEN_SEARCH_EVENT, { detail: { query, roomId } }));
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

export interface OpenRequestHandlers {
  conversation?: (conversationId: string) => void;
  search?: (query: string, roomId: string | null) => void;
}

/** Listens for open-conversation and open-search requests while mounted. */
export function useOpenRequests(handlers: OpenRequestHandlers): void {
  const live = useRef(handlers);
  live.current = handlers;
  useEffect(() => {
    const onConversation = (event: Event) => {
      const id = (event as CustomEvent<unknown>).detail;
      if (typeof id === "string" && id) live.current.conversation?.(id);
    };
    const onSearch = (event: Event) => {
      const detail = ((event as CustomEvent).detail ?? {}) as { query?: unknown; roomId?: unknown };
      live.current.search?.(typeof detail.query === "string" ? detail.query : "", typeof detail.roomId === "string" ? detail.roomId : null);
    };
    window.addEventListener(OPEN_CONVERSATION_EVENT, onConversation);
    window.addEventListener(OPEN_SEARCH_EVENT, onSearch);
    return () => {
      window.removeEventListener(OPEN_CONVERSATION_EVENT, onConversation);
      window.removeEventListener(OPEN_SEARCH_EVENT, onSearch);
    };
  }, []);
}

// ---------------------------------------------------------------------------------------
// A conversation opened on its apps

export const ROOM_APPS_WINDOW_MS = 3000;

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
