/** The controls the appearance sections are built from. */
import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import {
  ACCESSIBILITY_PRESETS,
  TEXT_SCALES,
  formatPercent,
  textScaleIndex,
  type FontChoice,
  type PresetId,
} from "../../lib/accessibility";
import { sidebarPalette, type ColorTheme } from "../../lib/appearance";
import type { Theme } from "../../lib/preferences";
import { modKeyLabel } from "../../lib/shell";
import { Icon, useEscapeLayer, type AnyIconName } from "../../ui";
import "../../conversations/conversations.css";

export function SettingsPanelGroup({ title, sub, children }: { title: string; sub?: ReactNode; children?: ReactNode }) {
  const id = useId();
  return (
    <section className="ax-group" aria-labelledby={id}>
      <header className="ax-group__head">
        <h3 id={id}>{title}</h3>
        {sub ? <p>{sub}</p> : null}
      </header>
      {children}
    </section>
  );
}

export function SettingsField({ label, hint, children }: { label: string; hint?: ReactNode; children?: ReactNode }) {
  return (
    <div className="ax-field">
      <div className="ax-field__label">
        <span>{label}</span>
        {hint ? <span className="ax-field__hint">{hint}</span> : null}
      </div>
      {children}
    </div>
  );
}

const PRESET_ICONS: Readonly<Record<PresetId, AnyIconName>> = {
  default: "sparkle",
  reading: "book-open",
  dyslexia: "case-sensitive",
  lowVision: "zoom-in",
  calm: "leaf",
};

export function PresetPicker({ current, onPick }: { current: PresetId | null; onPick: (id: PresetId) => void }) {
  return (
    <div className="ax-presets" role="radiogroup" aria-label="Starting points">
      {ACCESSIBILITY_PRESETS.map((preset) => {
        const on = preset.id === current;
        return (
          <button
            key={preset.id}
            type="button"
            role="radio"
            aria-checked={on}
            className={on ? "ax-preset ax-preset--on" : "ax-preset"}
            onClick={() => onPick(preset.id)}
          >
            <Icon name={PRESET_ICONS[preset.id]} size={16} />
            <span className="ax-preset__label">{preset.label}</span>
            <span className="ax-preset__detail">{preset.detail}</span>
          </button>
        );
      })}
    </div>
  );
}

export function TextSizeSlider({ value, onChange }: { value: number; onChange: (scale: number) => void }) {
  const index = textScaleIndex(value);
  return (
    <div className="ax-size">
      <span className="ax-size__small" aria-hidden="true">
        Aa
      </span>
      <div className="ax-size__track">
        <input
          type="range"
          min={0}
          max={TEXT_SCALES.length - 1}
          step={1}
          value={index}
          aria-label="Text size"
          aria-valuetext={formatPercent(TEXT_SCALES[index]!)}
          style={{ "--ax-fill": `${(index / (TEXT_SCALES.length - 1)) * 100}%` } as React.CSSProperties}
          onChange={(event) => onChange(TEXT_SCALES[Number(event.target.value)]!)}
        />
        <div className="ax-size__ticks">
          {TEXT_SCALES.map((scale, i) => (
            <button key={scale} type="button" tabIndex={-1} className={i === index ? "ax-size__tick is-on" : "ax-size__tick"} onClick={() => onChange(scale)}>
              {formatPercent(scale)}
            </button>
          ))}
        </div>
      </div>
      <span className="ax-size__large" aria-hidden="true">
        Aa
      </span>
    </div>
  );
}

export function PictureChoice<Id extends string>({
  label,
  options,
  value,
  onChange,
  picture,
}: {
  label: string;
  options: readonly { id: Id; label: string }[];
  value: Id;
  onChange: (id: Id) => void;
  picture: (id: Id) => ReactNode;
}) {
  return (
    <div className="ax-pictures" role="radiogroup" aria-label={label}>
      {options.map((option) => {
        const on = option.id === value;
        return (
          <button key={option.id} type="button" role="radio" aria-checked={on} className={on ? "ax-picture ax-picture--on" : "ax-picture"} onClick={() => onChange(option.id)}>
            <span className="ax-picture__art" aria-hidden="true">
              {picture(option.id)}
            </span>
            <span className="ax-picture__label">{option.label}</span>
          </button>
        );
      })}
    </div>
  );
}

export function SwitchTile({ icon, label, detail, checked, onChange }: { icon: AnyIconName; label: string; detail: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className={checked ? "qv-choice qv-toggle ax-tile ax-tile--on" : "qv-choice qv-toggle ax-tile"}>
      <Icon name={icon} size={16} className="ax-tile__icon" />
      <span className="qv-choice__body">
        <span className="qv-choice__label">{label}</span>
        <span className="qv-choice__detail">{detail}</span>
      </span>
      <input type="checkbox" role="switch" className="qv-visually-hidden-input" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      <span className={checked ? "qv-run__switch qv-run__switch--on" : "qv-run__switch"} aria-hidden="true" />
    </label>
  );
}

export function SegmentedChoice<Id extends string>({
  label,
  options,
  value,
  onChange,
}: {
  label: string;
  options: readonly { id: Id; label: string }[];
  value: Id | null;
  onChange: (id: Id) => void;
}) {
  return (
    <div className="qv-tabs ax-segments" role="radiogroup" aria-label={label}>
      {options.map((option) => {
        const on = option.id === value;
        return (
          <button key={option.id} type="button" role="radio" aria-checked={on} className={on ? "qv-tab qv-tab--active" : "qv-tab"} onClick={() => onChange(option.id)}>
            {option.label}
          </button>
        );
      })}
    </div>
  );
}

/**
 * A list box of fonts whose button shows the current font in itself. Escape inside the open list
 * closes only the list.
 */
export function FontSelect<Id extends string>({ label, fonts, value, onChange }: { label: string; fonts: readonly FontChoice<Id>[]; value: Id; onChange: (id: Id) => void }) {
  const listId = useId();
  const [open, setOpen] = useState(false);
  const [cursor, setCursor] = useState(0);
  const root = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const at = Math.max(0, fonts.findIndex((f) => f.id === value));
  const current = fonts[at]!;

  const openList = () => {
    setCursor(at);
    setOpen(true);
  };

  useEffect(() => {
    if (!open) return;
    const onDown = (event: PointerEvent | MouseEvent) => {
      if (event.target instanceof Node && root.current?.contains(event.target)) return;
      setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const option = list.current?.querySelector<HTMLElement>(`#${CSS.escape(`${listId}-${cursor}`)}`);
    option?.scrollIntoView?.({ block: "nearest" });
  }, [open, cursor, listId]);

  useEscapeLayer(open, () => setOpen(false));

  const pick = (index: number) => {
    const font = fonts[index];
    if (font) onChange(font.id);
    setOpen(false);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    const last = fonts.length - 1;
    let handled = true;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      if (!open) openList();
      else setCursor((c) => (event.key === "ArrowDown" ? (c >= last ? 0 : c + 1) : c <= 0 ? last : c - 1));
    } else if (open && event.key === "Home") setCursor(0);
    else if (open && event.key === "End") setCursor(last);
    else if (open && (event.key === "Enter" || event.key === " ")) pick(cursor);
    else handled = false;
    if (handled) event.preventDefault();
  };

  return (
    <div ref={root} className={open ? "ap-font ap-font--open" : "ap-font"}>
      <button
        type="button"
        className="qv-input ap-font__button"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-activedescendant={open ? `${listId}-${cursor}` : undefined}
        aria-label={`${label}: ${current.label}`}
        onClick={() => (open ? setOpen(false) : openList())}
        onKeyDown={onKeyDown}
      >
        <span className="ap-font__name" style={{ fontFamily: current.stack }}>
          {current.label}
        </span>
        {current.tag ? <span className="ap-font__tag">{current.tag}</span> : null}
        <Icon name="chevron-down" size={14} />
      </button>
      {open ? (
        <ul ref={list} id={listId} className="ap-font__list" role="listbox" aria-label={label}>
          {fonts.map((font, i) => {
            const on = font.id === value;
            const classes = ["ap-font__option"];
            if (i === cursor) classes.push("is-cursor");
            if (on) classes.push("is-on");
            return (
              <li
                key={font.id}
                id={`${listId}-${i}`}
                role="option"
                aria-selected={on}
                title={font.detail}
                className={classes.join(" ")}
                onMouseEnter={() => setCursor(i)}
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => pick(i)}
              >
                <span className="ap-font__check">{on ? <Icon name="check" size={13} /> : null}</span>
                <span className="ap-font__name" style={{ fontFamily: font.stack }}>
                  {font.label}
                </span>
                {font.tag ? <span className="ap-font__tag">{font.tag}</span> : null}
              </li>
            );
          })}
        </ul>
      ) : null}
    </div>
  );
}

const MODES: readonly { id: Theme; label: string; icon: AnyIconName }[] = [
  { id: "light", label: "Light", icon: "sparkle" },
  { id: "dark", label: "Dark", icon: "eye-off" },
  { id: "system", label: "System", icon: "laptop" },
];

function MiniWindow({ dark }: { dark?: boolean }) {
  return (
    <span className={dark ? "ap-mini ap-mini--dark" : "ap-mini"}>
      <span className="ap-mini__side" />
      <span className="ap-mini__body">
        <span />
        <span />
      </span>
    </span>
  );
}

export function ModePicker({ value, onChange }: { value: Theme; onChange: (mode: Theme) => void }) {
  return (
    <div className="ap-modes" role="radiogroup" aria-label="Colour mode">
      {MODES.map((mode) => {
        const on = mode.id === value;
        return (
          <button
            key={mode.id}
            type="button"
            role="radio"
            aria-checked={on}
            className={`ap-mode ap-mode--${mode.id}${on ? " ap-mode--on" : ""}`}
            onClick={() => onChange(mode.id)}
          >
            <span className="ap-mode__art" aria-hidden="true">
              <MiniWindow />
              {mode.id === "light" ? null : <MiniWindow dark />}
            </span>
            <span className="ap-mode__name">
              <Icon name={mode.icon} size={13} />
              {mode.label}
            </span>
          </button>
        );
      })}
    </div>
  );
}

export function ThemeSwatch({ theme, dark, chosen, onChoose }: { theme: ColorTheme; dark: boolean; chosen: boolean; onChoose: () => void }) {
  const palette = sidebarPalette(theme);
  const set = dark ? theme.dark : theme.light;
  return (
    <button type="button" role="radio" aria-checked={chosen} className={chosen ? "th-swatch th-swatch--on" : "th-swatch"} onClick={onChoose}>
      <span className={dark ? "th-swatch__art th-swatch__art--dark" : "th-swatch__art"} aria-hidden="true">
        <span className="th-swatch__side" style={{ background: theme.sidebar.ground ?? palette.fill }}>
          {[palette.accent, palette.muted, palette.faint].map((dot, i) => (
            <span key={i} className="th-swatch__row">
              <span className="th-swatch__dot" style={{ background: dot }} />
              <span className="th-swatch__line" style={{ background: [palette.faint, "#FFFFFF", palette.muted][i] }} />
              {i === 0 ? (
                <span className="th-swatch__count" style={{ background: palette.accent, color: palette.accentOn }}>
                  3
                </span>
              ) : null}
            </span>
          ))}
        </span>
        <span className="th-swatch__room">
          <span className="th-swatch__text" />
          <span className="th-swatch__text th-swatch__text--short" />
          <span className="th-swatch__chip" style={{ color: set.link }}>
            @you
          </span>
          <span className="th-swatch__send" style={{ background: set.accent, color: set.on }}>
            Send
          </span>
        </span>
      </span>
      <span className="th-swatch__name">{theme.name}</span>
    </button>
  );
}

export function LivePreview({ changed, onReset }: { changed: boolean; onReset: () => void }) {
  return (
    <aside className="ap-preview" aria-label="Preview">
      <div className="ap-preview__window" aria-hidden="true">
        <div className="ap-preview__bar">
          <span className="ap-preview__light" style={{ background: "#ED6A5E" }} />
          <span className="ap-preview__light" style={{ background: "#F5BF4F" }} />
          <span className="ap-preview__light" style={{ background: "#61C554" }} />
          <span className="ap-preview__title"># launch</span>
        </div>
        <div className="ap-preview__frame">
          <div className="qv-hallway ap-preview__side">
            <div className="ap-preview__heading">Rooms</div>
            <span className="qv-navitem qv-navitem--active">
              <span className="qv-navitem__label"># launch</span>
            </span>
            <span className="qv-navitem">
              <span className="qv-navitem__label"># design</span>
            </span>
            <span className="qv-navitem">
              <span className="qv-navitem__label"># support</span>
            </span>
          </div>
          <div className="ap-preview__room">
            <article className="qv-msg">
              <div className="qv-msg__gutter">
                <span className="qv-avatar ap-preview__avatar" style={{ background: "var(--avatar-pine)" }}>
                  TP
                </span>
              </div>
              <div className="qv-msg__main">
                <div className="qv-msg__head">
                  <span className="qv-msg__author">Theo Park</span>
                  <time className="qv-msg__time">10:42</time>
                </div>
                <div className="qv-body">
                  <p>
                    Launch notes are ready in <a href="#" tabIndex={-1} onClick={(event) => event.preventDefault()}>
                      the release doc
                    </a>. Two items left before Friday.
                  </p>
                </div>
              </div>
            </article>
            <article className="qv-msg">
              <div className="qv-msg__gutter">
                <span className="qv-avatar ap-preview__avatar" style={{ background: "var(--avatar-heather)" }}>
                  PN
                </span>
              </div>
              <div className="qv-msg__main">
                <div className="qv-msg__head">
                  <span className="qv-msg__author">Priya Nair</span>
                  <time className="qv-msg__time">10:44</time>
                </div>
                <div className="qv-body">
                  <p>
                    Set <code>launch.date</code> once it's signed off:
                  </p>
                  <pre>
                    <code>{'ship("2026-12-04")\nnotify("#launch")'}</code>
                  </pre>
                </div>
              </div>
            </article>
          </div>
        </div>
      </div>
      <div className="ap-preview__foot">
        <span>
          Live: this is Quorvane with your settings. {modKeyLabel}+ and {modKeyLabel}− change the size from anywhere.
        </span>
        {changed ? (
          <button type="button" className="ap-preview__reset" onClick={onReset}>
            <Icon name="rotate-ccw" size={13} />
            Reset all
          </button>
        ) : null}
      </div>
    </aside>
  );
}
