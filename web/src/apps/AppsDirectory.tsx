import { useEffect, useMemo, useState } from "react";
import { Button, EmptyState, Field, Icon, IconButton, Modal, Select, Spinner, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { appVersionLabel, type App } from "./api";
import { AppGlyph, AppGlyphPicker } from "./AppGlyph";
import { useApps } from "./AppsProvider";
import { openApp } from "./requests";
import { appPlace, creatorWords, directoryOrder } from "./words";
import "./apps.css";

/** An app the viewer may decide a publish request for. */
const waitsForViewer = (app: App) => Boolean(app.pendingRequestId && app.canManage);

function AppTile({ app, roomId }: { app: App; roomId?: string }) {
  const ws = useWorkspace();
  const waiting = waitsForViewer(app);
  return (
    <button
      type="button"
      className={waiting ? "qv-apptile is-waiting" : "qv-apptile"}
      onClick={() => openApp({ appId: app.id, from: roomId ? { roomId } : null })}
    >
      <AppGlyph icon={app.icon} />
      <span className="qv-apptile__body">
        <span className="qv-apptile__name">
          {app.name}
          {app.pinned ? <Icon name="pin" size={12} className="qv-apptile__pin" /> : null}
        </span>
        <span className="qv-apptile__desc">{app.description || (app.hasData ? "Keeps its own data" : "A page")}</span>
        <span className="qv-apptile__meta">
          <span>{appPlace(ws.state.conversations.get(app.roomId), ws.conversationTitle)}</span>
          <span className={app.live ? "qv-appchip" : "qv-appchip qv-appchip--draft"}>{appVersionLabel(app)}</span>
          {waiting ? <span className="qv-appchip qv-appchip--waiting">Waiting for you</span> : null}
          <span>{creatorWords(ws.member(app.createdBy))}</span>
        </span>
      </span>
    </button>
  );
}

function NewAppDialog({ roomId, onClose }: { roomId?: string; onClose: () => void }) {
  const ws = useWorkspace();
  const apps = useApps();
  const toast = useToast();
  const places = useMemo(
    () =>
      ws.state.conversations.values()
        .filter((c) => c.kind !== "agent" && c.purpose !== "agent_chat")
        .map((c) => ({ value: c.id, label: appPlace(c, ws.conversationTitle) })),
    [ws],
  );
  const firstRoom = ws.state.conversations.values().find((c) => c.kind === "room");
  const [name, setName] = useState("");
  const [icon, setIcon] = useState("dashboard");
  const [place, setPlace] = useState(roomId ?? firstRoom?.id ?? "");
  const [template, setTemplate] = useState<"dashboard" | "blank">("dashboard");
  const [busy, setBusy] = useState(false);
  const create = async () => {
    if (!name.trim() || !place || busy) return;
    setBusy(true);
    try {
      const app = await apps.api.create({ roomId: place, name: name.trim(), icon, template });
      apps.refresh();
      onClose();
      openApp({ appId: app.id, draft: true, from: roomId ? { roomId } : null });
    } catch (failure) {
      toast(failure instanceof Error ? failure.message : String(failure), { tone: "danger" });
      setBusy(false);
    }
  };
  return (
    <Modal
      width={520}
      header="New app"
      onClose={onClose}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={!name.trim() || !place || busy} onClick={() => void create()}>
            Create the draft
          </Button>
        </>
      }
    >
      <p className="qv-appmuted">The quickest way is to ask an agent: “@agent make a dashboard that tracks …”. Or start one here, and an agent fills it in.</p>
      <Field label="Name">
        <TextInput autoFocus maxLength={80} placeholder="Launch tracker" value={name} onChange={(e) => setName(e.target.value)} />
      </Field>
      <div className="qv-field">
          <span className="qv-field__label">Icon</span>
          <AppGlyphPicker value={icon} onChange={setIcon} />
        </div>
      {roomId ? null : (
        <Field label="Where it lives" hint="The people there see it. You can share it with the whole workspace later.">
          <Select aria-label="Where it lives" value={place} options={places} onChange={(e) => setPlace(e.target.value)} />
        </Field>
      )}
      <div role="radiogroup" aria-label="Template" className="qv-apptemplates">
        {(
          [
            ["dashboard", "Dashboard", "Stat tiles, a progress meter, charts and a table over a list of items."],
            ["blank", "Blank page", "One page, for an agent to build on."],
          ] as const
        ).map(([id, label, detail]) => (
          <button key={id} type="button" role="radio" aria-checked={template === id} className={template === id ? "qv-apptemplate is-on" : "qv-apptemplate"} onClick={() => setTemplate(id)}>
            <strong>{label}</strong>
            <span>{detail}</span>
          </button>
        ))}
      </div>
    </Modal>
  );
}

export function AppsDirectory({ compact = false }: { compact?: boolean }) {
  const ws = useWorkspace();
  const apps = useApps();
  const [search, setSearch] = useState("");
  const [where, setWhere] = useState("");
  const [archived, setArchived] = useState(false);
  const [archivedList, setArchivedList] = useState<App[] | null>(null);
  const [creating, setCreating] = useState(false);

  useEffect(() => {
    if (!archived) return undefined;
    let current = true;
    setArchivedList(null);
    apps.api.list({ archived: true }).then(
      (list) => current && setArchivedList(Array.isArray(list) ? list : []),
      () => current && setArchivedList([]),
    );
    return () => {
      current = false;
    };
  }, [archived, apps.api]);

  const source = archived ? (archivedList ?? []) : apps.apps;
  const loading = archived ? archivedList === null : !apps.loaded;
  const places = [...new Set(apps.apps.map((a) => a.roomId))].map((id) => ({ value: id, label: appPlace(ws.state.conversations.get(id), ws.conversationTitle) }));
  const query = search.trim().toLowerCase();
  const shown = directoryOrder(source).filter(
    (app) => (!where || app.roomId === where) && (!query || app.name.toLowerCase().includes(query) || (app.description ?? "").toLowerCase().includes(query)),
  );
  const waiting = archived ? [] : directoryOrder(apps.apps).filter(waitsForViewer);
  const count = apps.apps.length;

  return (
    <section className={compact ? "qv-appdir qv-appdir--compact" : "qv-appdir"} aria-label="Apps">
      <header className="qv-appdir__head">
        <div>
          <h2>Apps</h2>
          <p className="qv-appmuted">{apps.loaded ? `${count} ${count === 1 ? "app" : "apps"} you can open in ${ws.state.workspace.name}` : "Loading…"}</p>
        </div>
        <Button icon="plus" onClick={() => setCreating(true)}>
          New app
        </Button>
      </header>
      <div className="qv-appdir__tools">
        <TextInput aria-label="Search apps" placeholder="Search apps" value={search} onChange={(e) => setSearch(e.target.value)} />
        <Select aria-label="Where" value={where} options={[{ value: "", label: "Everywhere" }, ...places]} onChange={(e) => setWhere(e.target.value)} />
        <Select
          aria-label="Archived"
          value={archived ? "archived" : "in-use"}
          options={[
            { value: "in-use", label: "In use" },
            { value: "archived", label: "Archived" },
          ]}
          onChange={(e) => setArchived(e.target.value === "archived")}
        />
      </div>
      {waiting.length > 0 ? (
        <div className="qv-appdir__waiting" role="status">
          <span>{waiting.length === 1 ? `${waiting[0]!.name} waits for you to publish it.` : `${waiting.length} apps wait for you to publish them.`}</span>
          <Button size="sm" variant="secondary" onClick={() => openApp({ appId: waiting[0]!.id, tab: "versions" })}>
            Review
          </Button>
        </div>
      ) : null}
      {loading ? (
        <div className="qv-appdir__loading">
          <Spinner size={18} />
        </div>
      ) : shown.length === 0 ? (
        <EmptyState icon="layout-dashboard" action={archived ? undefined : <Button variant="secondary" onClick={() => setCreating(true)}>New app</Button>}>
          {archived ? "Nothing archived." : source.length > 0 ? "No apps match." : "No apps yet. Ask an agent for a dashboard, a tracker or a report that stays up to date: it builds it here."}
        </EmptyState>
      ) : (
        <div className="qv-appdir__grid">
          {shown.map((app) => (
            <AppTile key={app.id} app={app} />
          ))}
        </div>
      )}
      {creating ? <NewAppDialog onClose={() => setCreating(false)} /> : null}
    </section>
  );
}

/** A conversation's apps, shown instead of its messages while its apps button is on. */
export function RoomApps({ roomId, title }: { roomId: string; title: string }) {
  const apps = useApps();
  const [creating, setCreating] = useState(false);
  const list = directoryOrder(apps.apps.filter((a) => a.roomId === roomId));
  return (
    <section className="qv-roomapps" aria-label={`Apps in ${title}`}>
      <header className="qv-appdir__head">
        <div>
          <h2>Apps in {title}</h2>
          <p className="qv-appmuted">Dashboards and tools agents build for this conversation. Everyone here can open them.</p>
        </div>
        <Button icon="plus" onClick={() => setCreating(true)}>
          New app
        </Button>
      </header>
      {list.length > 0 ? (
        <div className="qv-appdir__grid">
          {list.map((app) => (
            <AppTile key={app.id} app={app} roomId={roomId} />
          ))}
        </div>
      ) : apps.loaded ? (
        <div className="qv-roomapps__empty">
          <AppGlyph icon="dashboard" size={48} />
          <h3>No apps here yet</h3>
          <p>Ask an agent for a dashboard, a tracker or a report. It builds it, keeps the data current, and asks you before anyone sees it.</p>
          <p className="qv-roomapps__example">
            <strong>@agent</strong> make a dashboard of our launch checklist with a progress chart
          </p>
        </div>
      ) : (
        <Spinner size={18} />
      )}
      {creating ? <NewAppDialog roomId={roomId} onClose={() => setCreating(false)} /> : null}
    </section>
  );
}

export function RoomAppsButton({ roomId, active, onToggle }: { roomId: string; active: boolean; onToggle: () => void }) {
  const apps = useApps();
  const here = apps.apps.filter((a) => a.roomId === roomId);
  const gold = here.some(waitsForViewer);
  return (
    <span className="qv-roomappsbtn">
      <IconButton
        icon="layout-dashboard"
        label={active ? "Back to the conversation" : `Apps in this conversation${here.length ? ` (${here.length})` : ""}`}
        aria-pressed={active}
        onClick={onToggle}
      />
      {here.length > 0 ? <span className={gold ? "qv-roomappsbtn__count is-gold" : "qv-roomappsbtn__count"}>{here.length}</span> : null}
    </span>
  );
}
