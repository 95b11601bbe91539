import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { onSideEvent } from "../api/events";
import type { ServerEvent } from "../api/types";
import { featureErrorMessage } from "../updates/server";
import { useWorkspace } from "../workspace/context";
import { errorText, useKnowledgeApi } from "./api";
import type { KnowledgeBio, KnowledgeOverview, PageDetail } from "./types";

/*
 * The shared overview, one store per server, workspace and token: at most one
 * load running and one queued, and a burst of "knowledge.changed" gives one
 * reload 250 ms after the last, only while some view listens.
 */

export const RELOAD_DELAY_MS = 250;

interface OverviewSnapshot {
  overview: KnowledgeOverview | null;
  error: unknown;
}

export interface OverviewStore {
  snapshot(): OverviewSnapshot;
  subscribe(listener: () => void): () => void;
  load(): void;
}

export function createOverviewStore(
  fetchOverview: () => Promise<KnowledgeOverview>,
  listenToEvents: (listener: (event: ServerEvent) => void) => () => void = onSideEvent,
): OverviewStore {
  let snapshot: OverviewSnapshot = { overview: null, error: null };
  const listeners = new Set<() => void>();
  let loading = false;
  let again = false;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const tell = () => {
    for (const listener of [...listeners]) listener();
  };

  const load = (): void => {
    if (loading) {
      again = true;
      return;
    }
    loading = true;
    fetchOverview().then(
      (overview) => {
        snapshot = { overview, error: null };
      },
      (error: unknown) => {
        snapshot = { overview: snapshot.overview, error };
      },
    ).finally(() => {
      loading = false;
      tell();
      if (again) {
        again = false;
        load();
      }
    });
  };

  listenToEvents((event) => {
    if (event.type !== "knowledge.changed" || listeners.size === 0) return;
    if (timer) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      load();
    }, RELOAD_DELAY_MS);
  });

  return {
    snapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    load,
  };
}

const stores = new Map<string, OverviewStore>();

export function useKnowledgeOverview(): { overview: KnowledgeOverview | null; error: string | null; refresh: () => void } {
  const ws = useWorkspace();
  const api = useKnowledgeApi();
  const key = `${ws.account.server}|${ws.state.workspace.id}|${ws.account.token ?? ""}`;
  let store = stores.get(key);
  if (!store) {
    store = createOverviewStore(api.overview);
    stores.set(key, store);
  }
  const current = store;
  const snapshot = useSyncExternalStore(current.subscribe, current.snapshot);
  useEffect(() => {
    if (!current.snapshot().overview) current.load();
  }, [current]);
  const workspace = ws.state.workspace;
  const error = snapshot.error ? featureErrorMessage(snapshot.error, workspace, "knowledge") : null;
  return { overview: snapshot.overview, error, refresh: current.load };
}

/** Whether a "knowledge.changed" event concerns the page `pageId`. */
export function touchesPage(event: ServerEvent, pageId: string): boolean {
  if (event.type !== "knowledge.changed") return false;
  const changed = (event as { pageId?: unknown }).pageId;
  return changed === null || changed === undefined || changed === pageId;
}

/**
 * Loads something again on the events `wanted` picks; only the answer to the latest request is
 * kept, so two quick reloads never leave the older answer on screen.
 */
function useLatestLoad<T>(key: string | null, fetch: (key: string) => Promise<T>, wanted: (event: ServerEvent, key: string) => boolean) {
  const [state, setState] = useState<{ key: string | null; value: T | null; error: unknown }>({ key: null, value: null, error: null });
  const ticket = useRef(0);
  const fetchRef = useRef(fetch);
  fetchRef.current = fetch;
  const reload = useCallback(() => {
    if (!key) return;
    const mine = ++ticket.current;
    fetchRef.current(key).then(
      (value) => mine === ticket.current && setState({ key, value, error: null }),
      (error: unknown) => mine === ticket.current && setState({ key, value: null, error }),
    );
  }, [key]);
  useEffect(() => {
    setState({ key, value: null, error: null });
    reload();
    if (!key) return undefined;
    return onSideEvent((event) => {
      if (wanted(event, key)) reload();
    });
    // `wanted` is a module-level rule.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, reload]);
  const current = state.key === key ? state : { key, value: null, error: null };
  return { value: current.value, error: current.error, reload };
}

export type PageLoad = PageDetail | Error | null;

export function useKnowledgePage(pageId: string | null): { detail: PageLoad; reload: () => void } {
  const api = useKnowledgeApi();
  const { value, error, reload } = useLatestLoad(pageId, api.page, touchesPage);
  const detail: PageLoad = error ? (error instanceof Error ? error : new Error(errorText(error))) : value;
  return { detail, reload };
}

const anyKnowledgeChange = (event: ServerEvent) => event.type === "knowledge.changed";

export function useKnowledgeBio(memberId: string | null): { bio: KnowledgeBio | null; error: string | null; reload: () => void } {
  const api = useKnowledgeApi();
  const { value, error, reload } = useLatestLoad(memberId, api.bio, anyKnowledgeChange);
  return { bio: value, error: error ? errorText(error) : null, reload };
}
