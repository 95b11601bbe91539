import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { Icon } from "./Icon";
import { useDocument } from "./document";
import { placementStyle, useOutsidePointerDown, usePopoverPosition } from "./popover";
import { useEscapeLayer } from "./layers";
import { OptionRow } from "./Select";
import { changeEvent, filterOptions, isPrintableKey, type SelectChange, type SelectOption } from "./selectLogic";

export interface SearchSelectProps {
  options: SelectOption[];
  value?: string;
  onChange?: (event: SelectChange) => void;
  placeholder?: string;
  emptyLabel?: string;
  disabled?: boolean;
  invalid?: boolean;
  "aria-label"?: string;
}

const PANEL_MAX = 320;

/** A select with a search field, for long lists such as time zones or repositories. */
export function SearchSelect({
  options,
  value = "",
  onChange,
  placeholder = "Search",
  emptyLabel = "",
  disabled,
  invalid,
  "aria-label": ariaLabel,
}: SearchSelectProps) {
  const { doc } = useDocument();
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const [active, setActive] = useState(0);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const listId = useId();
  const place = usePopoverPosition(buttonRef, open, 0, PANEL_MAX);

  const filtered = useMemo(() => filterOptions(options, search), [options, search]);
  const selected = options.find((o) => o.value === value);

  const openWith = (text: string) => {
    const at = text ? 0 : options.findIndex((o) => o.value === value);
    setSearch(text);
    setActive(Math.max(0, at));
    setOpen(true);
  };

  const close = (focusBack: boolean) => {
    setOpen(false);
    setSearch("");
    if (focusBack) buttonRef.current?.focus();
  };

  const choose = (option: SelectOption | undefined) => {
    if (!option || option.disabled) return;
    close(true);
    if (option.value !== value) onChange?.(changeEvent(option.value));
  };

  const onButtonKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (open || disabled) return;
    if (event.key === "ArrowDown" || event.key === "ArrowUp" || event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      openWith("");
    } else if (isPrintableKey(event)) {
      event.preventDefault();
      openWith(event.key);
    }
  };

  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    const last = filtered.length - 1;
    switch (event.key) {
      case "ArrowDown":
        event.preventDefault();
        setActive((at) => Math.min(last, at + 1));
        return;
      case "ArrowUp":
        event.preventDefault();
        setActive((at) => Math.max(0, at - 1));
        return;
      case "Home":
      case "End":
        if (search) return;
        event.preventDefault();
        setActive(event.key === "Home" ? 0 : Math.max(0, last));
        return;
      case "Enter":
        event.preventDefault();
        choose(filtered[active]);
        return;
      case "Escape":
        // The text goes first; with none the panel's layer closes it.
        if (!search) return;
        event.preventDefault();
        setSearch("");
        setActive(0);
        return;
      case "Tab":
        close(false);
        return;
    }
  };

  useEffect(() => {
    if (!open) return;
    doc.getElementById(`${listId}-${active}`)?.scrollIntoView?.({ block: "nearest" });
  }, [open, active, doc, listId]);

  useOutsidePointerDown(open, () => close(false), [buttonRef, panelRef]);
  useEscapeLayer(open, () => close(true));

  const buttonClass = ["qv-input", "qv-select__button", invalid && "qv-input--invalid"].filter(Boolean).join(" ");
  const shown = selected?.label ?? emptyLabel;

  const panelStyle = place ? { ...placementStyle(place), ...(place.above ? { height: place.maxHeight } : {}) } : { visibility: "hidden" as const };

  return (
    <span className={open ? "qv-select qv-select--open" : "qv-select"}>
      <button
        ref={buttonRef}
        type="button"
        className={buttonClass}
        disabled={disabled}
        aria-label={ariaLabel}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-invalid={invalid || undefined}
        onClick={() => (open ? close(true) : openWith(""))}
        onKeyDown={onButtonKey}
      >
        <span className={shown ? "qv-select__value" : "qv-select__value qv-select__value--empty"}>{shown}</span>
        <Icon name="chevrons-up-down" size={14} className="qv-select__chev" />
      </button>
      {open
        ? createPortal(
            <div ref={panelRef} className="qv-menu qv-select__menu qv-ssel" style={panelStyle}>
              <label className="qv-ssel__search">
                <Icon name="search" size={14} />
                <input
                  autoFocus
                  value={search}
                  placeholder={placeholder}
                  aria-label={placeholder}
                  aria-controls={listId}
                  aria-activedescendant={filtered.length ? `${listId}-${active}` : undefined}
                  onChange={(event) => {
                    setSearch(event.target.value);
                    setActive(0);
                  }}
                  onKeyDown={onSearchKey}
                />
              </label>
              <ul id={listId} role="listbox" aria-label={ariaLabel} className="qv-ssel__list" onMouseDown={(e) => e.preventDefault()}>
                {filtered.map((option, index) => (
                  <OptionRow
                    key={`${option.value}-${index}`}
                    id={`${listId}-${index}`}
                    option={option}
                    active={index === active}
                    selected={option.value === value}
                    onHover={() => {
                      if (!option.disabled) setActive(index);
                    }}
                    onChoose={() => choose(option)}
                  />
                ))}
              </ul>
              {filtered.length === 0 ? <div className="qv-ssel__empty">Nothing matches “{search.trim()}”.</div> : null}
            </div>,
            doc.body,
          )
        : null}
    </span>
  );
}
