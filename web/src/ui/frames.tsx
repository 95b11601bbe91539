import { useRef, type KeyboardEvent, type ReactNode } from "react";
import { IconButton } from "./Button";

export interface PaneHeaderProps {
  glyph?: ReactNode;
  title: ReactNode;
  subtitle?: ReactNode;
  actions?: ReactNode;
  back?: { label: string; onClick: () => void };
}

export function PaneHeader({ glyph, title, subtitle, actions, back }: PaneHeaderProps) {
  return (
    <header className={back ? "qv-paneheader qv-paneheader--back" : "qv-paneheader"} data-drag-strip="">
      {back ? <IconButton icon="arrow-left" label={back.label} className="qv-paneheader__back" onClick={back.onClick} /> : null}
      <div className="qv-paneheader__title">
        {glyph ? <span className="qv-paneheader__glyph">{glyph}</span> : null}
        <h2>{title}</h2>
      </div>
      {subtitle ? <div className="qv-paneheader__sub">{subtitle}</div> : null}
      {actions ? <div className="qv-paneheader__actions">{actions}</div> : null}
    </header>
  );
}

type StepState = "locked" | "current" | "done";

export interface Step {
  title: ReactNode;
  detail?: ReactNode;
  action?: ReactNode;
  state?: StepState;
}

export function Steps({ steps }: { steps: Step[] }) {
  return (
    <ol className="qv-steps">
      {steps.map((step, index) => {
        const state = step.state ?? "locked";
        return (
          <li key={index} className={`qv-step qv-step--${state}`}>
            <span className="qv-step__n" aria-hidden="true">
              {state === "done" ? "✓" : index + 1}
            </span>
            <div className="qv-step__body">
              <div className="qv-step__title">{step.title}</div>
              {step.detail ? <div className="qv-step__detail">{step.detail}</div> : null}
              {step.action}
            </div>
          </li>
        );
      })}
    </ol>
  );
}

interface TabItem {
  id: string;
  label: ReactNode;
}

export interface TabsProps {
  tabs: TabItem[];
  value: string;
  onChange: (id: string) => void;
}

/** A tab row; arrow keys, Home and End move between tabs, as in any tab list. */
export function Tabs({ tabs, value, onChange }: TabsProps) {
  const listRef = useRef<HTMLElement>(null);

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    const at = tabs.findIndex((tab) => tab.id === value);
    let next: number | null = null;
    if (event.key === "ArrowRight") next = (at + 1) % tabs.length;
    else if (event.key === "ArrowLeft") next = (at - 1 + tabs.length) % tabs.length;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = tabs.length - 1;
    if (next === null || tabs.length === 0) return;
    event.preventDefault();
    onChange(tabs[next].id);
    listRef.current?.querySelectorAll<HTMLButtonElement>('[role="tab"]')[next]?.focus();
  };

  return (
    <nav className="qv-tabs" role="tablist" ref={listRef} onKeyDown={onKeyDown}>
      {tabs.map((tab, index) => {
        const active = tab.id === value;
        const reachable = active || (index === 0 && !tabs.some((t) => t.id === value));
        return (
          <button
            key={tab.id}
            type="button"
            role="tab"
            aria-selected={active}
            tabIndex={reachable ? 0 : -1}
            className={active ? "qv-tab qv-tab--active" : "qv-tab"}
            onClick={() => onChange(tab.id)}
          >
            {tab.label}
          </button>
        );
      })}
    </nav>
  );
}
