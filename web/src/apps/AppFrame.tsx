import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { onAppEvent } from "../api/events";
import { listenFrameNavigations } from "../lib/shell";
import { Button, Icon, Spinner } from "../ui";
import { useWorkspace } from "../workspace/context";
import { readAppTheme, type LaunchAnswer } from "./api";
import { useApps } from "./AppsProvider";
import { FrameChannel, isLoadableAppUrl } from "./frameChannel";

export interface AppFrameProps {
  appId: string;
  draft: boolean;
  versionId: string | null;
  title: string;
  context?: unknown;
  onLaunched?: (launch: LaunchAnswer) => void;
  onOpenRecord?: (entity: string, id: string) => void;
}

type FrameState =
  | { kind: "launching" }
  | { kind: "failed"; error: string }
  | { kind: "running"; launch: LaunchAnswer }
  | { kind: "navigated" };

const NOT_LOADABLE = "This app's address can't be opened here.";

/** Runs one app in a sandboxed frame and speaks the app protocol with it. */
export function AppFrame({ appId, draft, versionId, title, context, onLaunched, onOpenRecord }: AppFrameProps) {
  const { api } = useApps();
  const ws = useWorkspace();
  const [reloads, setReloads] = useState(0);
  const [state, setState] = useState<FrameState>({ kind: "launching" });
  const [started, setStarted] = useState(false);
  const frameRef = useRef<HTMLIFrameElement>(null);
  const channelRef = useRef<FrameChannel | null>(null);
  const live = useRef({ onLaunched, onOpenRecord, ws, title, context });
  live.current = { onLaunched, onOpenRecord, ws, title, context };

  // A launch per app, mode, release and reload; an answer for an earlier launch is dropped.
  useEffect(() => {
    let current = true;
    setState({ kind: "launching" });
    setStarted(false);
    api.launch(appId, { draft, versionId }).then(
      (launch) => {
        if (!current) return;
        if (!isLoadableAppUrl(launch.url)) {
          setState({ kind: "failed", error: NOT_LOADABLE });
          return;
        }
        setState({ kind: "running", launch });
        live.current.onLaunched?.(launch);
      },
      (failure: unknown) => {
        if (current) setState({ kind: "failed", error: failure instanceof Error ? failure.message : String(failure) });
      },
    );
    return () => {
      current = false;
    };
  }, [api, appId, draft, versionId, reloads]);

  const launch = state.kind === "running" ? state.launch : null;

  // The channel of this launch, with every listener it needs; all go with the launch. Made as the
  // frame is put in the page, before it can load: a load the channel missed would make the app's
  // next page look like its first, and a page outside the app would stay open.
  useLayoutEffect(() => {
    if (!launch) return undefined;
    const { ws: workspace } = live.current;
    const channel = new FrameChannel({
      app: { id: appId, name: live.current.title },
      env: launch.env,
      viewer: { id: workspace.me.id, name: workspace.me.displayName, handle: workspace.me.handle },
      apiBase: workspace.account.server,
      context: live.current.context,
      fetchToken: () => api.token(appId, launch.env),
      theme: () => readAppTheme(),
      onOpenRecord: (entity, id) => live.current.onOpenRecord?.(entity, id),
      target: () => frameRef.current?.contentWindow ?? null,
      launchUrl: launch.url,
    });
    channelRef.current = channel;
    const onMessage = (event: MessageEvent) => {
      channel.handleMessage(event);
      if (channel.currentSession) setStarted(true);
    };
    window.addEventListener("message", onMessage);
    // In the app, the session ends as the frame starts leaving the app, before the next page is there.
    const stopNavigations = listenFrameNavigations((url) => {
      if (channel.frameNavigating(url) === "navigated") setState({ kind: "navigated" });
    });
    const stopEvents = onAppEvent((event) => {
      if (event.type === "app.records.changed") channel.recordsChanged(event as Parameters<FrameChannel["recordsChanged"]>[0]);
    });
    const media = window.matchMedia?.("(prefers-color-scheme: dark)");
    const onScheme = () => channel.themeChanged();
    media?.addEventListener?.("change", onScheme);
    const observer = typeof MutationObserver === "undefined" ? null : new MutationObserver(onScheme);
    observer?.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
    return () => {
      channel.close();
      if (channelRef.current === channel) channelRef.current = null;
      window.removeEventListener("message", onMessage);
      stopNavigations();
      stopEvents();
      media?.removeEventListener?.("change", onScheme);
      observer?.disconnect();
    };
  }, [api, appId, launch]);

  const relaunch = () => setReloads((n) => n + 1);

  if (state.kind === "failed") {
    return (
      <div className="qv-appframe qv-appframe--message" role="alert">
        <Icon name="triangle-alert" size={20} />
        <p>{state.error}</p>
        <Button variant="secondary" icon="refresh-cw" onClick={relaunch}>
          Try again
        </Button>
      </div>
    );
  }
  if (state.kind === "navigated") {
    return (
      <div className="qv-appframe qv-appframe--message" role="alert">
        <Icon name="shield-alert" size={22} />
        <p className="qv-appframe__title">This app opened another page.</p>
        <p> Pages outside the app can&apos;t use its data, so Quorvane closed it.</p>
        <Button variant="secondary" icon="refresh-cw" onClick={relaunch}>
          Reload the app
        </Button>
      </div>
    );
  }
  return (
    <div className="qv-appframe">
      {launch ? (
        <iframe
          key={launch.url}
          ref={frameRef}
          className="qv-appframe__frame"
          title={title}
          src={launch.url}
          sandbox="allow-scripts allow-forms"
          referrerPolicy="no-referrer"
          allow=""
          onLoad={() => {
            const channel = channelRef.current;
            if (!channel) return;
            if (channel.frameLoaded() === "navigated") {
              channel.close();
              setState({ kind: "navigated" });
            } else setStarted(true);
          }}
        />
      ) : null}
      {!launch || !started ? (
        <div className="qv-appframe__opening" aria-live="polite">
          <Spinner size={16} /> Opening {title}…
        </div>
      ) : null}
    </div>
  );
}
