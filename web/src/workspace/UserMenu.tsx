import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import type { SettingsTarget } from "./navigation";
import { useSignOutDialog } from "../session/useSignOutDialog";
import { hasBody } from "./builtSections";
import { presenceOf, usePresenceSnapshot, type PresenceSnapshot, type PresenceState } from "../profile/presence";
import { activeStatus } from "../profile/status";
import { LazyStatusDialog } from "../profile/statusDialogLoader";
import { modKeyLabel } from "../lib/shell";
import { serverLabel } from "../api/serverAddress";
import { Avatar, Icon, useEscapeLayer, type AnyIconName } from "../ui";
import { useWorkspace } from "./context";
import { agentsListedFor } from "./agentRules";
import { shellOf } from "./WorkspaceSwitcher";

const PRESENCE_WORDS: Readonly<Record<PresenceState, string>> = {
  online: "Online",
  away: "Away",
  offline: "Offline",
  unknown: "Status unavailable",
};

function PresenceIndicator({
  snapshot,
  memberId,
  className = "ws-presence",
  disconnected = false,
}: {
  snapshot: PresenceSnapshot | null | undefined;
  memberId: string;
  className?: string;
  disconnected?: boolean;
}) {
  const state = disconnected ? "offline" : presenceOf(snapshot, memberId);
  const word = PRESENCE_WORDS[state];
  return <span className={`${className} is-${state}`} role="img" aria-label={word} title={word} />;
}

interface MenuItemProps {
  icon: AnyIconName;
  label: ReactNode;
  trail?: ReactNode;
  kbd?: string;
  muted?: boolean;
  /** Takes the focus when the menu opens. */
  first?: boolean;
  onClick: () => void;
}

function MenuItem({ icon, label, trail, kbd, muted, first, onClick }: MenuItemProps) {
  return (
    <button
      type="button"
      role="menuitem"
      className={muted ? "qv-umenu__item qv-umenu__item--muted" : "qv-umenu__item"}
      data-first-item={first ? "" : undefined}
      onClick={onClick}
    >
      <Icon name={icon} size={15} />
      <span className="qv-umenu__label">{label}</span>
      {trail !== undefined && trail !== null ? <span className="qv-umenu__trail">{trail}</span> : null}
      {kbd ? <span className="qv-umenu__kbd">{kbd}</span> : null}
    </button>
  );
}

export interface UserMenuProps {
  rail?: boolean;
  openSettings: (target: SettingsTarget) => void;
  presence?: PresenceSnapshot | null;
  /** Parts other areas place above the account button (huddle dock, version notice, keep-awake badge). */
  dock?: ReactNode;
  versionNotice?: ReactNode;
  keepAwake?: ReactNode;
}

/** The sidebar's foot: the account button and its menu. */
export function UserMenu({ rail, openSettings, presence, dock, versionNotice, keepAwake }: UserMenuProps) {
  const { me, user, account, state, connection, agents } = useWorkspace();
  const [open, setOpen] = useState(false);
  const foot = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const [style, setStyle] = useState<CSSProperties>({ visibility: "hidden" });
  const signOut = useSignOutDialog();
  const shell = shellOf(button.current);
  const online = connection === "online";
  const polled = usePresenceSnapshot();
  const [statusOpen, setStatusOpen] = useState(false);
  const selfPresence: PresenceSnapshot = polled ?? { online: new Set(online ? [me.id] : []) };

  useLayoutEffect(() => {
    if (!open) return;
    const place = () => {
      const anchor = button.current;
      if (!anchor) return;
      const box = anchor.getBoundingClientRect();
      const container = shell?.getBoundingClientRect() ?? { left: 0, top: 0, width: window.innerWidth, height: window.innerHeight, bottom: window.innerHeight };
      const width = Math.min(304, container.width - 24);
      const wantedLeft = (rail ? box.right + 10 : box.left) - container.left;
      const left = Math.max(12, Math.min(wantedLeft, container.width - width - 12));
      const bottomEdge = container.top + container.height;
      const bottom = Math.max(12, bottomEdge - (rail ? box.bottom : box.top) + (rail ? 0 : 8));
      setStyle({ position: shell ? "absolute" : "fixed", width, left, bottom, maxHeight: container.height - bottom - 12 });
    };
    place();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(place);
    if (shell) observer?.observe(shell);
    if (button.current) observer?.observe(button.current);
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
    };
  }, [open, shell, rail]);

  useEffect(() => {
    if (!open) return;
    (menu.current?.querySelector<HTMLElement>("[data-first-item]") ?? menu.current?.querySelector<HTMLElement>(".qv-umenu__item"))?.focus();
    const onDown = (event: MouseEvent) => {
      const target = event.target instanceof Node ? event.target : null;
      if (target && (foot.current?.contains(target) || menu.current?.contains(target))) return;
      setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);

  useEscapeLayer(open, () => {
    setOpen(false);
    button.current?.focus();
  });

  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (!open) return;
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    const items = Array.from(menu.current?.querySelectorAll<HTMLElement>(".qv-umenu__item") ?? []);
    if (items.length === 0) return;
    event.preventDefault();
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = event.key === "ArrowDown" ? (at + 1) % items.length : (at - 1 + items.length) % items.length;
    items[next]!.focus();
  };

  const settings = (target: SettingsTarget) => () => {
    setOpen(false);
    openSettings(target);
  };
  const gateways = Object.values(state.gateways);
  const gatewaysOnline = gateways.filter((g) => g.online).length;
  const status = activeStatus(me.status);
  const name = user.name || me.displayName;

  const menuElement = open ? (
    <div ref={menu} className="qv-umenu qv-umenu--floating" role="menu" aria-label="Account and workspace" style={style} onKeyDown={onKeyDown}>
      <div className="qv-umenu__me">
        <Avatar name={name} handle={me.handle} photo={me.photoUrl ?? user.photoUrl ?? null} size={36} />
        <span>
          <span className="qv-umenu__name">{name}</span>
          <span className="qv-umenu__mail">
            {user.email} · {me.role ?? "member"}
          </span>
        </span>
      </div>
      {/* An entry shows once the settings section it opens is built. */}
      <MenuItem
        icon="smile"
        label={status ? status.text || "Your status" : "Set a status"}
        trail={status?.emoji || undefined}
        onClick={() => {
          setOpen(false);
          setStatusOpen(true);
        }}
      />
      {hasBody("profile") ? <MenuItem icon="user" label="Your profile" onClick={settings({ tab: "profile" })} /> : null}
      <div className="qv-umenu__sep" role="separator" />
      {hasBody("agents") || hasBody("computers") || hasBody("workspace:invitations") ? <div className="qv-umenu__group">{state.workspace.name}</div> : null}
      {hasBody("agents") ? <MenuItem first icon="sparkle" label="Agents" trail={agentsListedFor(agents, me.id).length} onClick={settings({ tab: "agents" })} /> : null}
      {hasBody("computers") ? (
        <MenuItem
          icon="monitor"
          label="Computers"
          trail={
            <>
              <span className={gatewaysOnline > 0 ? "qv-dot qv-dot--on" : "qv-dot"} /> {gatewaysOnline}/{gateways.length}
            </>
          }
          onClick={settings({ tab: "computers" })}
        />
      ) : null}
      {hasBody("workspace:invitations") ? <MenuItem icon="ticket" label="Workspace & invite" onClick={settings({ tab: "workspace", workspaceSection: "invitations" })} /> : null}
      <MenuItem first={!hasBody("agents")} icon="settings-2" label="All settings" kbd={`${modKeyLabel},`} onClick={settings({ tab: "profile" })} />
      <div className="qv-umenu__sep" role="separator" />
      <div className="qv-umenu__server">
        <span className={online ? "qv-dot qv-dot--on" : "qv-dot"} />
        {serverLabel(account.server)}
      </div>
      <MenuItem
        icon="log-out"
        label="Sign out"
        muted
        onClick={() => {
          setOpen(false);
          signOut.ask();
        }}
      />
    </div>
  ) : null;

  const buttonClasses = ["qv-ubtn"];
  if (open) buttonClasses.push("qv-ubtn--open");
  if (rail) buttonClasses.push("qv-ubtn--rail");

  return (
    <div ref={foot} className="ws-sidebar-bottom" onKeyDown={onKeyDown}>
      {dock}
      <div className={rail ? "ws-update-region ws-update-region--rail" : "ws-update-region"}>{versionNotice}</div>
      <div className="qv-ufoot">
        {keepAwake}
        <button
          ref={button}
          type="button"
          className={buttonClasses.join(" ")}
          title={rail ? name : undefined}
          aria-haspopup="menu"
          aria-expanded={open}
          onClick={() => setOpen((now) => !now)}
        >
          <span className="qv-ubtn__face">
            <Avatar name={name} handle={me.handle} photo={me.photoUrl ?? user.photoUrl ?? null} size={28} />
            <PresenceIndicator snapshot={presence ?? selfPresence} memberId={me.id} className="qv-ubtn__dot" disconnected={!online} />
          </span>
          {rail ? null : (
            <>
              <span className="qv-ubtn__text">
                <span className="qv-ubtn__name">{name}</span>
                <span className="qv-ubtn__sub">Settings &amp; account</span>
              </span>
              <Icon name="chevrons-up-down" size={14} />
            </>
          )}
        </button>
      </div>
      {menuElement && shell ? createPortal(menuElement, shell) : menuElement}
      {signOut.dialog}
      {statusOpen ? <LazyStatusDialog onClose={() => setStatusOpen(false)} /> : null}
    </div>
  );
}
