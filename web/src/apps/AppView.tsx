import { useCallback, useEffect, useRef, useState } from "react";
import { onAppEvent } from "../api/events";
import { RESIZABLE_PANELS, useResizablePanel } from "../conversations/useResizablePanel";
import { Banner, Button, DrawingBoundary, Icon, IconButton, Spinner, Tabs, useEscapeLayer } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { App } from "./api";
import { AppData } from "./AppData";
import { AppFrame } from "./AppFrame";
import { AppGlyph } from "./AppGlyph";
import { useApps } from "./AppsProvider";
import { AppSettings } from "./AppSettings";
import { AppVersions } from "./AppVersions";
import { openApp, requestRoomApps, type OpenAppTarget } from "./requests";
import { useOneAtATime } from "./useAppActions";
import { appPersonName, appPlace, creatorWords } from "./words";
import "./apps.css";
import "../workspace/workspace.css";

type Tab = "app" | "data" | "versions" | "settings";

const APP_RELOAD_MS = 200;

function firstLine(text: string | undefined): string {
  return (text ?? "").split("\n").map((l) => l.trim()).find(Boolean) ?? "";
}

export function AppView({ target, panel = false, onClose }: { target: OpenAppTarget; panel?: boolean; onClose?: () => void }) {
  const apps = useApps();
  const ws = useWorkspace();
  const appId = target.appId!;
  const [app, setApp] = useState<App | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [gone, setGone] = useState(false);
  const [tab, setTab] = useState<Tab>(target.tab ?? "app");
  const [draftFlag, setDraftFlag] = useState(Boolean(target.draft));
  const [previewing, setPreviewing] = useState<string | null>(target.versionId ?? null);
  const [record, setRecord] = useState(target.record ?? null);
  const [reloads, setReloads] = useState(0);
  const loadNumber = useRef(0);

  useEffect(() => {
    setTab(panel ? "app" : (target.tab ?? "app"));
    setDraftFlag(Boolean(target.draft));
    setPreviewing(target.versionId ?? null);
    setRecord(target.record ?? null);
  }, [target, panel]);

  const load = useCallback(() => {
    const number = ++loadNumber.current;
    apps.api.get(appId).then(
      (loaded) => {
        if (number !== loadNumber.current) return;
        setApp(loaded);
        setError(null);
        setGone(false);
      },
      (failure: unknown) => {
        if (number === loadNumber.current) setError(failure instanceof Error ? failure.message : String(failure));
      },
    );
  }, [apps.api, appId]);

  useEffect(() => {
    setApp(null);
    setError(null);
    setGone(false);
    load();
  }, [load]);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const stop = onAppEvent((event) => {
      if ((event as { appId?: unknown }).appId !== appId) return;
      if (event.type === "app.removed") setGone(true);
      else if (event.type === "app.changed") {
        if (timer) clearTimeout(timer);
        timer = setTimeout(load, APP_RELOAD_MS);
      }
    });
    return () => {
      if (timer) clearTimeout(timer);
      stop();
    };
  }, [appId, load]);

  const { busy, run } = useOneAtATime(() => {
    load();
    apps.refresh();
  });

  const draftMode = Boolean(app) && (draftFlag || (!app!.live && !previewing));
  const liveVersion = app?.live?.versionId ?? null;

  // A new live release reloads a frame that shows the live app.
  const shownLive = useRef<string | null>(null);
  useEffect(() => {
    if (!liveVersion) return;
    if (shownLive.current && shownLive.current !== liveVersion && !draftMode && !previewing) setReloads((n) => n + 1);
    shownLive.current = liveVersion;
  }, [liveVersion, draftMode, previewing]);

  const from = target.from ?? null;
  const fromRoom = from ? ws.state.conversations.get(from.roomId) : undefined;
  const goBack = useCallback(() => {
    if (from) requestRoomApps(from.roomId);
    else openApp({ appId: null });
  }, [from]);

  // Escape goes back, unless it was typed in a field (or something opened over the app has it).
  useEscapeLayer(!panel, goBack, { leavesTyping: true });

  if (gone) {
    return (
      <section className="qv-appview qv-appview--message" aria-label="App">
        <p>You can&apos;t see this app any more.</p>
        {panel ? <Button variant="secondary" onClick={onClose}>Close</Button> : <Button variant="secondary" onClick={() => openApp({ appId: null })}>All apps</Button>}
      </section>
    );
  }
  if (error && !app) {
    return (
      <section className="qv-appview qv-appview--message" aria-label="App" role="alert">
        <p>{error}</p>
        {panel ? <Button variant="secondary" onClick={onClose}>Close</Button> : <Button variant="secondary" onClick={() => openApp({ appId: null })}>All apps</Button>}
      </section>
    );
  }
  if (!app) {
    return (
      <section className="qv-appview qv-appview--message" aria-label="App">
        <Spinner size={18} />
      </section>
    );
  }

  const place = appPlace(ws.state.conversations.get(app.roomId), ws.conversationTitle);
  const previewRelease = previewing ? app.versions?.find((v) => v.id === previewing) : undefined;
  const pending = app.pendingRequestId ? app.versions?.find((v) => v.status === "candidate") : undefined;
  const manager = Boolean(app.canManage);
  const archived = Boolean(app.archivedAt);
  const frameVersion = draftMode ? null : previewing;

  const chip = previewing ? (previewRelease?.number ? `v${previewRelease.number}` : "Waiting to be published") : draftMode ? "Draft" : app.live ? `v${app.live.number}` : "Draft";

  const decide = (action: "publish" | "decline") => {
    if (!app.pendingRequestId) return;
    void run(() => apps.api.decide(app.pendingRequestId!, action), action === "publish" ? `${app.name} is published` : "Declined").then(() => setPreviewing(null));
  };

  let banner: React.ReactNode = null;
  if (archived) {
    banner = (
      <Banner tone="warning" action={manager ? <Button size="sm" variant="secondary" disabled={busy} onClick={() => void run(() => apps.api.restore(app.id), "Restored")}>Restore</Button> : undefined}>
        <strong>Archived.</strong> Nobody can open it until it&apos;s restored.
      </Banner>
    );
  } else if (tab === "app" && pending && manager) {
    const author = appPersonName(ws.member(pending.createdBy));
    banner = (
      <Banner
        tone="info"
        action={
          <>
            {previewing === pending.id ? (
              <Button size="sm" variant="secondary" onClick={() => setPreviewing(null)}>Back to live</Button>
            ) : (
              <Button size="sm" variant="secondary" onClick={() => { setDraftFlag(false); setPreviewing(pending.id); }}>Preview it</Button>
            )}
            <Button size="sm" disabled={busy} onClick={() => decide("publish")}>Publish</Button>
            <Button size="sm" variant="ghost" disabled={busy} onClick={() => decide("decline")}>Decline</Button>
          </>
        }
      >
        <strong>{author} asks to publish a new version.</strong> {firstLine(pending.note)}
      </Banner>
    );
  } else if (tab === "app" && draftMode) {
    banner = (
      <Banner
        tone="info"
        action={
          <>
            {app.live ? <Button size="sm" variant="secondary" onClick={() => { setDraftFlag(false); setPreviewing(null); }}>Open live</Button> : null}
            {manager && app.draftChanged ? <Button size="sm" disabled={busy} onClick={() => void run(() => apps.api.publish(app.id), "Published")}>Publish</Button> : null}
          </>
        }
      >
        <strong>Draft.</strong> {app.live ? `Not published yet: people see v${app.live.number}.` : "Nobody else sees it until it's published."} It shows the preview&apos;s data.
      </Banner>
    );
  } else if (tab === "app" && previewing) {
    banner = (
      <Banner tone="info" action={<Button size="sm" variant="secondary" onClick={() => setPreviewing(null)}>Back to live</Button>}>
        {previewRelease?.number ? <><strong>Previewing v{previewRelease.number}.</strong> With today&apos;s live data.</> : <><strong>Previewing what&apos;s waiting to be published.</strong> With the preview&apos;s data.</>}
      </Banner>
    );
  } else if (tab === "app" && !panel && app.live && app.draftChanged && manager) {
    banner = (
      <Banner tone="info" action={<Button size="sm" variant="secondary" onClick={() => setDraftFlag(true)}>Preview the draft</Button>}>
        The draft has changes that aren&apos;t published.
      </Banner>
    );
  }

  const openRecord = (entity: string, id: string) => {
    if (panel) openApp({ appId: app.id, tab: "data", record: { entity, id } });
    else {
      setRecord({ entity, id });
      setTab("data");
    }
  };

  const tabs = [
    { id: "app", label: "App" },
    ...(app.hasData ? [{ id: "data", label: "Data" }] : []),
    { id: "versions", label: <>Versions{app.pendingRequestId ? <span className="qv-appview__dot" role="img" aria-label="waiting for you" /> : null}</> },
    { id: "settings", label: "Settings" },
  ];

  const shownTab: Tab = panel ? "app" : tab;

  return (
    <section className={panel ? "qv-appview qv-appview--panel" : "qv-appview"} aria-label={app.name}>
      <header className="qv-appview__head">
        {!panel ? (
          <IconButton
            icon="arrow-left"
            label={from ? `Back to the apps in ${appPlace(fromRoom, ws.conversationTitle)}` : "Back to all apps"}
            onClick={goBack}
          />
        ) : null}
        <AppGlyph icon={app.icon} size={panel ? 28 : 34} />
        <div className="qv-appview__title">
          <h2>{app.name}</h2>
          <div className="qv-appview__meta">
            <span>{place}</span>
            {app.visibility === "workspace" ? (
              <span className="qv-appchip" title="Everyone in the workspace sees it">
                <Icon name="globe" size={12} /> Workspace
              </span>
            ) : null}
            <span className={draftMode || chip === "Draft" ? "qv-appchip qv-appchip--draft" : "qv-appchip"}>{chip}</span>
            {!panel ? <span>{creatorWords(ws.member(app.createdBy))}</span> : null}
          </div>
        </div>
        <div className="qv-appview__actions">
          {!panel ? (
            <Button
              size="sm"
              variant="ghost"
              icon={app.pinned ? "pin-off" : "pin"}
              disabled={busy}
              onClick={() => void run(() => apps.api.pin(app.id, !app.pinned), app.pinned ? "Unpinned" : "Pinned to your sidebar")}
            >
              {app.pinned ? "Unpin from the sidebar" : "Pin to the sidebar"}
            </Button>
          ) : null}
          <IconButton icon="refresh-cw" label="Reload the app" onClick={() => setReloads((n) => n + 1)} />
          {panel ? (
            <>
              <IconButton icon="maximize-2" label="Open in the main pane" onClick={() => openApp({ appId: app.id, draft: draftFlag, versionId: previewing, context: target.context })} />
              <IconButton icon="x" label="Close" onClick={onClose} />
            </>
          ) : (
            <IconButton
              icon="panel-right"
              label="Pop out beside the conversation"
              onClick={() => openApp({ appId: app.id, draft: draftFlag, versionId: previewing, context: target.context, panel: true })}
            />
          )}
        </div>
      </header>
      {!panel ? (
        <div className="qv-appview__tabs" aria-label={`${app.name} sections`} role="group">
          <Tabs tabs={tabs} value={tab} onChange={(id) => setTab(id as Tab)} />
        </div>
      ) : null}
      {banner ? <div className="qv-appview__banner">{banner}</div> : null}
      <div className="qv-appview__body">
        <DrawingBoundary
          what="an app's tab"
          retryOn={`${shownTab}|${app.id}`}
          fallback={
            <div className="qv-appview--message">
              <p>This tab couldn&apos;t be shown.</p>
            </div>
          }
        >
          {shownTab === "app" ? (
            archived ? (
              <div className="qv-appview--message">
                <p>Nobody can open it until it&apos;s restored.</p>
              </div>
            ) : (
              <AppFrame
                key={`${draftMode ? "draft" : "live"}|${frameVersion ?? ""}|${reloads}|${JSON.stringify(target.context ?? null)}`}
                appId={app.id}
                draft={draftMode}
                versionId={frameVersion}
                title={app.name}
                context={target.context}
                onOpenRecord={openRecord}
              />
            )
          ) : shownTab === "data" ? (
            <AppData app={app} initialRecord={record} />
          ) : shownTab === "versions" ? (
            <AppVersions
              app={app}
              onPreview={(versionId) => {
                setDraftFlag(false);
                setPreviewing(versionId);
                setTab("app");
              }}
              onChanged={() => {
                load();
                apps.refresh();
              }}
            />
          ) : (
            <AppSettings
              app={app}
              onChanged={(changed) => {
                if (changed) setApp(changed);
                load();
                apps.refresh();
              }}
            />
          )}
        </DrawingBoundary>
      </div>
    </section>
  );
}

/** The app beside a conversation: resizable, docked on wide windows and over the stage below that. */
export function AppPanel({ target, overlay, onClose }: { target: OpenAppTarget; overlay: boolean; onClose: () => void }) {
  const spec = RESIZABLE_PANELS.appPanel;
  const panel = useResizablePanel<HTMLElement>(spec.storageKey, spec.defaultWidth, overlay);
  const classes = ["qv-thread", "qv-apppanel"];
  if (overlay) classes.push("qv-thread--overlay", "qv-panel", "qv-apppanel--overlay");
  return (
    <aside ref={panel.ref} className={classes.join(" ")} aria-label="App" style={{ width: panel.width }}>
      <div {...panel.handle} aria-label="Resize the app" />
      <AppView target={target} panel onClose={onClose} />
    </aside>
  );
}
