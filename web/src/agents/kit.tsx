import type { ReactNode } from "react";
import { Button, Icon } from "../ui";
import "../settings/blocks.css";
import "./agents.css";

/*
 * The rows every agent settings tab, the new-agent wizard and the premade agents' pages are built
 * from.
 */

export function SettingsRowGroup({
  title,
  sub,
  action,
  role,
  label,
  children,
}: {
  title?: ReactNode;
  sub?: ReactNode;
  action?: ReactNode;
  role?: string;
  label?: string;
  children?: ReactNode;
}) {
  return (
    <section className="sec-group">
      {title || action ? (
        <div className="sec-group__head">
          {title ? <h3 className="sec-group__title">{title}</h3> : null}
          {action}
        </div>
      ) : null}
      {sub ? <p className="ag-groupsub">{sub}</p> : null}
      <div className="sec-rows" role={role} aria-label={label}>
        {children}
      </div>
    </section>
  );
}

export interface RowOption<T extends string = string> {
  id: T;
  label: ReactNode;
  tag?: ReactNode;
  detail?: ReactNode;
  disabled?: boolean;
  /** Shown only while the option is chosen. */
  warning?: ReactNode;
}

export function RadioRows<T extends string>({
  title,
  sub,
  name,
  options,
  value,
  onChange,
  disabled,
}: {
  title?: ReactNode;
  sub?: ReactNode;
  name: string;
  options: readonly RowOption<T>[];
  value: T | null | undefined;
  onChange: (id: T) => void;
  disabled?: boolean;
}) {
  return (
    <SettingsRowGroup title={title} sub={sub} role="radiogroup" label={typeof title === "string" ? title : name}>
      {options.map((option) => {
        const on = option.id === value;
        const off = Boolean(disabled || option.disabled);
        return (
          <label key={option.id} className={`sec-row ag-pick${on ? " ag-pick--on" : ""}${off ? " ag-pick--off" : ""}`}>
            <input className="ag-sr" type="radio" name={name} value={option.id} checked={on} disabled={off} onChange={() => onChange(option.id)} />
            <span className="ag-radio" aria-hidden="true" />
            <span className="sec-row__main">
              <span className="sec-row__title">
                {option.label}
                {option.tag ? <> {option.tag}</> : null}
              </span>
              {option.detail ? <span className="sec-row__detail">{option.detail}</span> : null}
              {on && option.warning ? (
                <span className="ag-warn">
                  <Icon name="shield-alert" size={14} /> <span>{option.warning}</span>
                </span>
              ) : null}
            </span>
          </label>
        );
      })}
    </SettingsRowGroup>
  );
}

export function SwitchRow({
  label,
  detail,
  checked,
  onChange,
  disabled,
}: {
  label: ReactNode;
  detail?: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}) {
  return (
    <label className={`sec-row ag-switch${disabled ? " ag-pick--off" : ""}`}>
      <span className="sec-row__main">
        <span className="sec-row__title">{label}</span>
        {detail ? <span className="sec-row__detail">{detail}</span> : null}
      </span>
      <input className="ag-sr" type="checkbox" role="switch" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span className={`ag-toggle${checked ? " ag-toggle--on" : ""}`} aria-hidden="true" />
    </label>
  );
}

export function CheckRow({
  label,
  detail,
  tags,
  checked,
  onChange,
  disabled,
}: {
  label: ReactNode;
  detail?: ReactNode;
  tags?: readonly string[];
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}) {
  return (
    <label className={`sec-row ag-pick${disabled ? " ag-pick--off" : ""}`}>
      <input className="ag-sr" type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span className={`qv-check${checked ? " qv-check--on" : ""}`} aria-hidden="true">
        {checked ? <Icon name="check" size={12} /> : null}
      </span>
      <span className="sec-row__main">
        <span className="sec-row__title">
          {label}
          {(tags ?? []).map((tag) => (
            <span key={tag} className="st-chip">
              {tag}
            </span>
          ))}
        </span>
        {detail ? <span className="sec-row__detail">{detail}</span> : null}
      </span>
    </label>
  );
}

export function ValueRow({ label, value, detail }: { label: ReactNode; value: ReactNode; detail?: ReactNode }) {
  return (
    <div className="sec-row ag-value">
      <span className="sec-row__main">
        <span className="ag-value__label">{label}</span>
        {detail ? <span className="sec-row__detail">{detail}</span> : null}
      </span>
      <span className="ag-value__value">{value}</span>
    </div>
  );
}

/** A review step's line: what was chosen, and "Change" to go back to it. */
export function ReviewRow({ label, value, detail, onChange }: { label: string; value: ReactNode; detail?: ReactNode; onChange: () => void }) {
  return (
    <div className="sec-row ag-value">
      <span className="sec-row__main">
        <span className="ag-value__label">{label}</span>
        <span className="sec-row__title">{value}</span>
        {detail ? <span className="sec-row__detail">{detail}</span> : null}
      </span>
      <Button variant="link" onClick={onChange} aria-label={`Change ${label}`}>
        Change
      </Button>
    </div>
  );
}

export function SaveBar({
  count,
  saving,
  onSave,
  onCancel,
  label = "Save changes",
}: {
  count: number;
  saving: boolean;
  onSave: () => void;
  onCancel: () => void;
  label?: string;
}) {
  if (count === 0) return null;
  return (
    <div className="ag-savebar" role="region" aria-label="Unsaved changes">
      <span className="ag-savebar__count">
        {count} unsaved {count === 1 ? "change" : "changes"}
      </span>
      <Button variant="ghost" disabled={saving} onClick={onCancel}>
        Discard
      </Button>
      <Button variant="primary" disabled={saving} onClick={onSave}>
        {saving ? "Saving…" : label}
      </Button>
    </div>
  );
}

export function LockedNote({ children }: { children: ReactNode }) {
  return (
    <p className="ag-locked">
      <Icon name="lock" size={14} /> <span>{children}</span>
    </p>
  );
}
