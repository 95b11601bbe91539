import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { landed } from "./landedAreas";
import { hasBody } from "./builtSections";
import type { SettingsTarget } from "./navigation";
import { modKeyLabel } from "../lib/shell";
import { serverLabel } from "../api/serverAddress";
import { useSession } from "../session/SessionProvider";
import { Icon, useEscapeLayer } from "../ui";
import { useWorkspace } from "./context";
import { agentsListedFor } from "./agentRules";
import { ConnectionLight } from "./navBlocks";
import {
  directoryEntries,
  entryBadge,
  entryMeta,
  filterEntries,
  isCurrentEntry,
  mentionsElsewhere,
  monogramFor,
  switcherServers,
  type WorkspaceDirectoryEntry,
} from "./switcherLogic";
import "./workspace.css";

/** Every workspace of every server this device is signed in to, the current one included. */
export function useWorkspaceDirectoryEntries(): WorkspaceDirectoryEntry[] {
  const session = useSession();
  const { account, state, me, agents } = useWorkspace();
  return directoryEntries(session.directory, {
    server: account.server,
    id: state.workspace.id,
    name: state.workspace.name,
    logoUrl: state.workspace.logoUrl ?? null,
    role: me.role ?? "member",
    memberId: me.id,
    agents: agentsListedFor(agents, me.id).length,
  });
}

export function WorkspaceTile({ id, name, size = 28, logo }: { id: string; name: string; size?: number; logo?: string | null }) {
  const [failed, setFailed] = useState<string | null>(null);
  if (logo && logo !== failed) {
    return (
      <img
        className="qv-ws__tile qv-ws__tile--logo"
        src={logo}
        alt=""
        draggable={false}
        style={{ width: size, height: size }}
        onError={() => setFailed(logo)}
      />
    );
  }
  const mono = monogramFor(id, name);
  return (
    <span
      className="qv-ws__tile"
      aria-hidden="true"
      style={{ width: size, height: size, background: mono.color, color: mono.ink, fontSize: size * 0.4 }}
    >
      {mono.initials}
    </span>
  );
}

function WorkspaceStack({ entries, current }: { entries: readonly WorkspaceDirectoryEntry[]; current: { server: string; id: string; name: string; logoUrl: string | null } }) {
  const others = entries.filter((e) => !isCurrentEntry(e, current.server, current.id));
  const shown = others.slice(0, 2);
  const rest = others.length - shown.length;
  return (
    <span className={`ws-stack ws-stack--${shown.length}`} aria-hidden="true">
      {[...shown].reverse().map((entry, i) => (
        <span key={`${entry.server}|${entry.workspace.id}`} className={`ws-stack__back ws-stack__back--${shown.length - i}`}>
          <WorkspaceTile id={entry.workspace.id} name={entry.workspace.name} logo={entry.workspace.logoUrl} size={30} />
        </span>
      ))}
      <span className="ws-stack__front">
        <WorkspaceTile id={current.id} name={current.name} logo={current.logoUrl} size={34} />
      </span>
      {rest > 0 ? <span className="ws-stack__more">+{rest}</span> : null}
    </span>
  );
}

export interface WorkspaceHeaderProps {
  rail?: boolean;
  online?: number | null;
  openSettings: (target: SettingsTarget) => void;
  onAddServer: () => void;
}

export function WorkspaceHeader({ rail, online, openSettings, onAddServer }: WorkspaceHeaderProps) {
  const { account, state, connection } = useWorkspace();
  const entries = useWorkspaceDirectoryEntries();
  const [open, setOpen] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const workspace = state.workspace;
  const elsewhere = mentionsElsewhere(entries, account.server, workspace.id);
  const current = { server: account.server, id: workspace.id, name: workspace.name, logoUrl: workspace.logoUrl ?? null };
  const switcher = open ? (
    <WorkspaceSwitcher anchor={trigger.current} rail={rail} onClose={() => setOpen(false)} openSettings={openSettings} onAddServer={onAddServer} />
  ) : null;

  if (rail) {
    return (
      <div className="ws-sidebar-header ws-head ws-head--rail">
        <button
          ref={trigger}
          type="button"
          className="qv-ws__trigger qv-ws__trigger--rail"
          data-ws-trigger=""
          title={`${workspace.name} · switch workspace`}
          aria-haspopup="menu"
          aria-expanded={open}
          onClick={() => setOpen((now) => !now)}
        >
          <WorkspaceTile id={workspace.id} name={workspace.name} logo={workspace.logoUrl} size={40} />
          {elsewhere > 0 ? <span className="qv-ws__dot" /> : null}
        </button>
        {switcher}
      </div>
    );
  }

  return (
    <header className="ws-sidebar-header ws-head">
      <button
        ref={trigger}
        type="button"
        className={open ? "qv-ws__trigger ws-head__card qv-ws__trigger--open" : "qv-ws__trigger ws-head__card"}
        data-ws-trigger=""
        title={entries.length > 1 ? `${workspace.name} · ${entries.length} workspaces` : workspace.name}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((now) => !now)}
      >
        <WorkspaceStack entries={entries} current={current} />
        <span className="ws-head__text">
          <span className="ws-head__name">
            <span className="ws-head__label">{workspace.name}</span>
            <Icon name="chevron-down" size={13} className={open ? "ws-head__chev ws-head__chev--open" : "ws-head__chev"} />
          </span>
          <span className="ws-head__status">
            <ConnectionLight state={connection} />
            {connection === "online" && online && online > 0 ? (
              <span className="ws-head__online">
                <b>{online}</b> online
              </span>
            ) : null}
          </span>
        </span>
      </button>
      {!open && elsewhere > 0 ? (
        <span className="qv-ws__badge qv-ws__badge--at" title="Mentions in your other workspaces">
          @{elsewhere}
        </span>
      ) : null}
      {switcher}
    </header>
  );
}

interface WorkspaceSwitcherProps {
  anchor: HTMLElement | null;
  rail?: boolean;
  onClose: () => void;
  openSettings: (target: SettingsTarget) => void;
  onAddServer: () => void;
}

/** Where a floating menu sits inside the frame's shell element, against its trigger. */
export function shellOf(anchor: HTMLElement | null): HTMLElement | null {
  return anchor?.closest<HTMLElement>("[data-qv-shell]") ?? null;
}

function WorkspaceSwitcher({ anchor, rail, onClose, openSettings, onAddServer }: WorkspaceSwitcherProps) {
  const session = useSession();
  const { account, state } = useWorkspace();
  const entries = useWorkspaceDirectoryEntries();
  const [filter, setFilter] = useState("");
  const [style, setStyle] = useState<CSSProperties>({ visibility: "hidden" });
  const menu = useRef<HTMLDivElement>(null);
  const shell = shellOf(anchor);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useLayoutEffect(() => {
    const place = () => {
      if (!anchor) return;
      const box = anchor.getBoundingClientRect();
      const container = shell?.getBoundingClientRect() ?? { left: 0, top: 0, height: window.innerHeight };
      const top = box.bottom - container.top + 6;
      const left = (rail ? box.right + 10 : box.left) - container.left;
      setStyle({ position: shell ? "absolute" : "fixed", top, left, maxHeight: Math.max(160, container.height - top - 12) });
    };
    place();
    window.addEventListener("resize", place);
    return () => window.removeEventListener("resize", place);
  }, [anchor, shell, rail]);

  useEffect(() => {
    menu.current?.querySelector<HTMLElement>(".qv-ws__item")?.focus();
    const onDown = (event: MouseEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (!target || menu.current?.contains(target) || target.closest("[data-ws-trigger]")) return;
      closeRef.current();
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, []);

  useEscapeLayer(true, () => {
    onClose();
    anchor?.focus();
  });

  const onKeyDown = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    const items = Array.from(menu.current?.querySelectorAll<HTMLElement>(".qv-ws__item, .qv-ws__action") ?? []);
    if (items.length === 0) return;
    event.preventDefault();
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = event.key === "ArrowDown" ? (at + 1) % items.length : (at - 1 + items.length) % items.length;
    items[next]!.focus();
  };

  const filtering = filter.trim() !== "";
  const kept = filterEntries(entries, filter);
  const servers = switcherServers(kept, session.directory, filtering);
  const position = (entry: WorkspaceDirectoryEntry) => entries.indexOf(entry) + 1;
  const act = (run: () => void) => () => {
    onClose();
    run();
  };

  const content = (
    <div ref={menu} className="qv-ws__menu" role="menu" aria-label="Workspaces" style={style} onKeyDown={onKeyDown}>
      {entries.length > 5 ? (
        <input
          className="qv-input qv-ws__find"
          placeholder="Find a workspace"
          aria-label="Find a workspace"
          value={filter}
          onChange={(event) => setFilter(event.target.value)}
        />
      ) : null}
      {servers.map((server) => {
        const listed = kept.filter((e) => e.server === server);
        const reachable = session.directory.find((d) => d.account.server === server)?.reachable ?? server === account.server;
        return (
          <div key={server} className="qv-ws__group">
            <div className="qv-ws__server">
              <span className={reachable ? "qv-dot qv-dot--on" : "qv-dot"} />
              {serverLabel(server)}
            </div>
            {listed.length === 0 ? (
              <div className="qv-ws__down">
                <Icon name="wifi-off" size={14} />
                <span>Can't reach this server. Is it running?</span>
                <button type="button" className="qv-ws__action qv-ws__link" onClick={() => session.refreshDirectory()}>
                  Try again
                </button>
                <button type="button" className="qv-ws__action qv-ws__link" onClick={act(() => session.forgetServer(server))}>
                  Sign out
                </button>
              </div>
            ) : (
              listed.map((entry) => {
                const current = isCurrentEntry(entry, account.server, state.workspace.id);
                const badge = entryBadge(entry);
                const at = position(entry);
                return (
                  <button
                    key={entry.workspace.id}
                    type="button"
                    role="menuitemradio"
                    aria-checked={current}
                    className={current ? "qv-ws__item qv-ws__item--on" : "qv-ws__item"}
                    onClick={act(() => {
                      if (!current) session.switchWorkspace(entry.server, entry.workspace.id);
                    })}
                  >
                    <WorkspaceTile
                      id={entry.workspace.id}
                      name={entry.workspace.name}
                      logo={current ? (state.workspace.logoUrl ?? entry.workspace.logoUrl) : entry.workspace.logoUrl}
                      size={30}
                    />
                    <span className="qv-ws__text">
                      <span className="qv-ws__name">{entry.workspace.name}</span>
                      <span className="qv-ws__meta">{entryMeta(entry)}</span>
                    </span>
                    {at <= 9 ? <span className="qv-ws__kbd">{`${modKeyLabel}${at}`}</span> : null}
                    {current ? (
                      <Icon name="check" size={14} className="qv-ws__check" />
                    ) : !entry.reachable ? (
                      <Icon name="wifi-off" size={14} className="qv-ws__off" />
                    ) : badge ? (
                      <span className={badge.at ? "qv-ws__badge qv-ws__badge--at" : "qv-ws__badge"}>{badge.text}</span>
                    ) : null}
                  </button>
                );
              })
            )}
          </div>
        );
      })}
      <div className="qv-ws__sep" role="separator" />
      {hasBody("workspace:invitations") ? (
        <button type="button" role="menuitem" className="qv-ws__action" onClick={act(() => openSettings({ tab: "workspace", workspaceSection: "invitations" }))}>
          <Icon name="settings-2" size={15} />
          {state.workspace.name} settings &amp; invite
        </button>
      ) : null}
      {landed("onboarding") ? (
        <>
          <button type="button" role="menuitem" className="qv-ws__action" onClick={act(() => session.startOnboarding("workspace"))}>
            <Icon name="ticket" size={15} />
            Join with an invite code
          </button>
          <button type="button" role="menuitem" className="qv-ws__action" onClick={act(() => session.startOnboarding("workspace"))}>
            <Icon name="plus" size={15} />
            Create a workspace
          </button>
        </>
      ) : null}
      <button type="button" role="menuitem" className="qv-ws__action" onClick={act(onAddServer)}>
        <Icon name="server" size={15} />
        Add another server
      </button>
    </div>
  );
  return shell ? createPortal(content, shell) : content;
}
