import type { ReactNode } from "react";
import type { ConnectionStatus } from "../api/events";
import { CONNECTION_WORDS } from "./sidebarRows";
import "./workspace.css";

/** The dark column of the workspace's navigation. */
export function Hallway({ rail, children }: { rail?: boolean; children: ReactNode }) {
  return (
    <nav className={rail ? "qv-hallway qv-hallway--rail" : "qv-hallway"} aria-label="Workspace">
      {children}
    </nav>
  );
}

export function NavSection({ title, action, children }: { title?: ReactNode; action?: ReactNode; children: ReactNode }) {
  return (
    <section className="qv-navsection">
      {title || action ? (
        <div className="qv-navsection__title">
          <span>{title}</span>
          {action}
        </div>
      ) : null}
      <div className="qv-navsection__items">{children}</div>
    </section>
  );
}

export interface NavItemProps {
  glyph?: ReactNode;
  leading?: ReactNode;
  label: ReactNode;
  trailing?: ReactNode;
  count?: number;
  active?: boolean;
  muted?: boolean;
  unread?: boolean;
  rail?: boolean;
  isStatic?: boolean;
  onClick?: () => void;
  title?: string;
}

export function NavItem({ glyph, leading, label, trailing, count, active, muted, unread, rail, isStatic, onClick, title }: NavItemProps) {
  const classes = ["qv-navitem"];
  if (active) classes.push("qv-navitem--active");
  if (muted) classes.push("qv-navitem--muted");
  if (unread) classes.push("qv-navitem--unread");
  if (rail) classes.push("qv-navitem--rail");
  if (isStatic) classes.push("qv-navitem--static");
  const tooltip = rail && typeof label === "string" ? label : title;
  const content = (
    <>
      {glyph ? <span className="qv-navitem__glyph">{glyph}</span> : null}
      {leading}
      <span className="qv-navitem__label">{label}</span>
      {count ? (
        <span className="qv-navitem__count">{count}</span>
      ) : trailing ? (
        <span className="qv-navitem__trail">{trailing}</span>
      ) : null}
    </>
  );
  if (isStatic) {
    return (
      <div className={classes.join(" ")} title={tooltip}>
        {content}
      </div>
    );
  }
  return (
    <button
      type="button"
      className={classes.join(" ")}
      title={tooltip}
      aria-label={rail && typeof label === "string" ? label : undefined}
      aria-current={active ? "page" : undefined}
      onClick={onClick}
    >
      {content}
    </button>
  );
}

export function ConnectionLight({ state = "online", light }: { state?: ConnectionStatus; light?: boolean }) {
  return <span className={`qv-conn qv-conn--${state}${light ? " qv-conn--light" : ""}`}>{CONNECTION_WORDS[state]}</span>;
}
