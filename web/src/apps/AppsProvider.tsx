import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { onAppEvent, onWorkspaceEvent } from "../api/events";
import { hasFeature } from "../api/features";
import { useWorkspace } from "../workspace/context";
import { appsApi, type App, type AppsApi } from "./api";

const APPS_RELOAD_MS = 300;

export interface AppsActive {
  page: "app" | "directory" | null;
  appId: string | null;
}

export interface AppsValue {
  api: AppsApi;
  apps: App[];
  loaded: boolean;
  refresh(): void;
  app(id: string | null | undefined): App | undefined;
  active: AppsActive;
  /** Whether the server offers apps at all. */
  enabled: boolean;
}

const AppsContext = createContext<AppsValue | null>(null);

export function useApps(): AppsValue {
  const value = useContext(AppsContext);
  if (!value) throw new Error("useApps outside AppsProvider");
  return value;
}

export function useAppsOptional(): AppsValue | null {
  return useContext(AppsContext);
}

const NOT_ACTIVE: AppsActive = { page: null, appId: null };

/** The workspace's apps, kept current by app events; nothing is asked of a server without apps. */
export function AppsProvider({ active = NOT_ACTIVE, children, client }: { active?: AppsActive; children: ReactNode; client?: AppsApi }) {
  const ws = useWorkspace();
  const { account } = ws;
  const workspaceId = ws.state.workspace.id;
  const enabled = hasFeature(ws.state.workspace, "apps");
  const api = useMemo(() => client ?? appsApi(account.server, account.token, workspaceId || null), [client, account.server, account.token, workspaceId]);
  const [apps, setApps] = useState<App[]>([]);
  const [loaded, setLoaded] = useState(false);
  const loadNumber = useRef(0);

  const refresh = useCallback(() => {
    const number = ++loadNumber.current;
    if (!enabled) {
      setApps([]);
      setLoaded(true);
      return;
    }
    api.list().then(
      (list) => {
        if (number !== loadNumber.current) return;
        setApps(Array.isArray(list) ? list : []);
        setLoaded(true);
      },
      () => {
        if (number === loadNumber.current) setLoaded(true);
      },
    );
  }, [api, enabled]);

  useEffect(() => {
    setApps([]);
    setLoaded(false);
    refresh();
  }, [refresh]);

  useEffect(() => {
    if (!enabled) return undefined;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const later = () => {
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        refresh();
      }, APPS_RELOAD_MS);
    };
    const stopApps = onAppEvent((event) => {
      if (event.type === "app.removed") {
        const appId = (event as { appId?: unknown }).appId;
        if (typeof appId === "string") setApps((now) => now.filter((app) => app.id !== appId));
        later();
      } else if (event.type === "app.changed") later();
    });
    const stopWorkspace = onWorkspaceEvent((event) => {
      if (event.type === "conversation.removed") later();
    });
    return () => {
      if (timer) clearTimeout(timer);
      stopApps();
      stopWorkspace();
    };
  }, [enabled, refresh]);

  const value = useMemo<AppsValue>(
    () => ({ api, apps, loaded, refresh, app: (id) => (id ? apps.find((a) => a.id === id) : undefined), active, enabled }),
    [api, apps, loaded, refresh, active, enabled],
  );
  return <AppsContext.Provider value={value}>{children}</AppsContext.Provider>;
}
