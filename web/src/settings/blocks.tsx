/** The building blocks every settings section is made of. */
import { createContext, useContext, useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { Icon, Select, useElementWidth, type AnyIconName } from "../ui";
import "./blocks.css";
import type { Tone } from "./sections";

/** The active entry's icon, which each section header shows (none on the agents tab). */
export const SectionIconContext = createContext<AnyIconName | null>(null);

export interface LayoutSection {
  id: string;
  label: string;
  icon?: AnyIconName;
  meta?: string | number | null;
  tone?: Tone;
}

const hasMeta = (meta: LayoutSection["meta"]) => meta !== undefined && meta !== null && meta !== "";

export interface SectionLayoutProps {
  sections: readonly LayoutSection[];
  active: string;
  onSelect: (id: string) => void;
  header?: ReactNode;
  label: string;
  narrow?: boolean;
  hosted?: boolean;
  children?: ReactNode;
}

export const SECTION_LAYOUT_NARROW = 760;

export function SectionLayout({ sections, active, onSelect, header, label, narrow: forced, hosted = false, children }: SectionLayoutProps) {
  const uid = useId();
  const [root, setRoot] = useState<HTMLDivElement | null>(null);
  const width = useElementWidth(root, 1200);
  const narrow = Boolean(forced) || width < SECTION_LAYOUT_NARROW;
  const body = useRef<HTMLElement>(null);
  const list = useRef<HTMLElement>(null);
  const current = sections.find((s) => s.id === active);

  useEffect(() => {
    if (body.current) body.current.scrollTop = 0;
  }, [active]);

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    const at = sections.findIndex((s) => s.id === active);
    let next: number | null = null;
    if (event.key === "ArrowDown") next = (at + 1) % sections.length;
    else if (event.key === "ArrowUp") next = (at - 1 + sections.length) % sections.length;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = sections.length - 1;
    if (next === null || sections.length === 0) return;
    event.preventDefault();
    const id = sections[next]!.id;
    onSelect(id);
    requestAnimationFrame(() => list.current?.querySelector<HTMLElement>(`[data-section-id="${CSS.escape(id)}"]`)?.focus());
  };

  const classes = ["sec"];
  if (narrow) classes.push("sec--narrow");
  if (hosted) classes.push("sec--hosted");
  const tabbed = !narrow && !hosted;

  return (
    <div ref={setRoot} className={classes.join(" ")}>
      {hosted ? null : narrow ? (
        <div className="sec-picker">
          {header ? <div className="sec-picker__head">{header}</div> : null}
          <Select
            aria-label={label}
            value={active}
            options={sections.map((s) => ({ value: s.id, label: hasMeta(s.meta) ? `${s.label} · ${s.meta}` : s.label }))}
            onChange={(event) => onSelect(event.target.value)}
          />
        </div>
      ) : (
        <aside className="sec-side">
          {header ? <div className="sec-side__head">{header}</div> : null}
          <nav ref={list} className="sec-nav" role="tablist" aria-label={label} aria-orientation="vertical" onKeyDown={onKeyDown}>
            {sections.map((s) => {
              const on = s.id === active;
              const tone = s.tone ?? "count";
              return (
                <button
                  key={s.id}
                  type="button"
                  role="tab"
                  id={`${uid}-tab-${s.id}`}
                  data-section-id={s.id}
                  aria-selected={on}
                  aria-controls={`${uid}-panel`}
                  tabIndex={on ? 0 : -1}
                  className={on ? "sec-nav__item sec-nav__item--on" : "sec-nav__item"}
                  onClick={() => onSelect(s.id)}
                >
                  {s.icon ? <Icon name={s.icon} size={15} className="sec-nav__icon" /> : null}
                  <span className="sec-nav__label">{s.label}</span>
                  {hasMeta(s.meta) ? (
                    <span className={`sec-nav__meta sec-nav__meta--${tone}`}>
                      {tone === "on" || tone === "warn" ? <span className="sec-nav__dot" /> : null}
                      {s.meta}
                    </span>
                  ) : null}
                </button>
              );
            })}
          </nav>
        </aside>
      )}
      <section
        ref={body}
        id={`${uid}-panel`}
        className="sec-body"
        role={tabbed ? "tabpanel" : undefined}
        aria-labelledby={tabbed && current ? `${uid}-tab-${current.id}` : undefined}
        aria-label={tabbed ? undefined : current?.label}
      >
        <div className="sec-body__inner">{children}</div>
      </section>
    </div>
  );
}

export function SectionHeader({ title, sub, badge, action }: { title: ReactNode; sub?: ReactNode; badge?: ReactNode; action?: ReactNode }) {
  const icon = useContext(SectionIconContext);
  return (
    <header className={icon ? "sec-head sec-head--icon" : "sec-head"}>
      {icon ? (
        <span className="sec-head__icon" aria-hidden="true">
          <Icon name={icon} size={20} />
        </span>
      ) : null}
      <div className="sec-head__main">
        <h2 className="sec-head__title">
          {title}
          {badge}
        </h2>
        {sub ? <p className="sec-head__sub">{sub}</p> : null}
      </div>
      {action ? <div className="sec-head__action">{action}</div> : null}
    </header>
  );
}

export function SettingsGroup({ title, action, children }: { title?: ReactNode; action?: ReactNode; children?: ReactNode }) {
  return (
    <section className="sec-group">
      {title || action ? (
        <div className="sec-group__head">
          {title ? <h3 className="sec-group__title">{title}</h3> : null}
          {action}
        </div>
      ) : null}
      <div className="sec-rows">{children}</div>
    </section>
  );
}

export interface SettingsRowProps {
  icon?: AnyIconName;
  leading?: ReactNode;
  title: ReactNode;
  detail?: ReactNode;
  trailing?: ReactNode;
  onClick?: () => void;
  className?: string;
}

export function SettingsRow({ icon, leading, title, detail, trailing, onClick, className }: SettingsRowProps) {
  const inner = (
    <>
      {icon ? (
        <span className="sec-row__icon">
          <Icon name={icon} size={16} />
        </span>
      ) : null}
      {leading}
      <span className="sec-row__main">
        <span className="sec-row__title">{title}</span>
        {detail ? <span className="sec-row__detail">{detail}</span> : null}
      </span>
      {trailing !== undefined && trailing !== null ? <span className="sec-row__trail">{trailing}</span> : null}
      {onClick ? <Icon name="chevron-right" size={14} className="sec-row__go" /> : null}
    </>
  );
  const extra = className ? ` ${className}` : "";
  return onClick ? (
    <button type="button" className={`sec-row sec-row--link${extra}`} onClick={onClick}>
      {inner}
    </button>
  ) : (
    <div className={`sec-row${extra}`}>{inner}</div>
  );
}

export interface FlowNode {
  icon: AnyIconName;
  label: ReactNode;
  detail?: ReactNode;
}

export function FlowFigure({ nodes, state, caption, label }: { nodes: readonly FlowNode[]; state: string; caption: ReactNode; label: string }) {
  return (
    <figure className={`pa-flow pa-flow--${state}`} aria-label={label}>
      <ol className="pa-flow__path">
        {nodes.flatMap((node, i) => {
          const item = (
            <li key={`n${i}`} className="pa-flow__node">
              <span className="pa-flow__icon">
                <Icon name={node.icon} size={18} />
              </span>
              <span className="pa-flow__label">{node.label}</span>
              {node.detail ? <span className="pa-flow__detail">{node.detail}</span> : null}
            </li>
          );
          return i === 0 ? [item] : [<li key={`l${i}`} className="pa-flow__link" aria-hidden="true" />, item];
        })}
      </ol>
      <figcaption className="pa-flow__caption">
        <span className="pa-flow__dot" />
        {caption}
      </figcaption>
    </figure>
  );
}

export function ExampleFigure({ caption = "What it looks like", action, children }: { caption?: ReactNode; action?: ReactNode; children?: ReactNode }) {
  return (
    <figure className="pa-example">
      <figcaption className="pa-example__head">
        {caption}
        {action}
      </figcaption>
      <div className="pa-example__body" aria-hidden="true">
        {children}
      </div>
    </figure>
  );
}

export function ExampleRow({ icon, tile, title, detail, trailing }: { icon?: AnyIconName; tile?: ReactNode; title: ReactNode; detail?: ReactNode; trailing?: ReactNode }) {
  return (
    <div className="pa-row">
      <span className="pa-row__tile">{tile ?? (icon ? <Icon name={icon} size={15} /> : null)}</span>
      <span className="pa-row__main">
        <b>{title}</b>
        {detail ? <span>{detail}</span> : null}
      </span>
      <span className="pa-row__trail">{trailing}</span>
    </div>
  );
}
