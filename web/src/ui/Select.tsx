import {
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type FocusEventHandler,
  type KeyboardEvent,
} from "react";
import { createPortal } from "react-dom";
import { Icon } from "./Icon";
import { useDocument } from "./document";
import { useEscapeLayer } from "./layers";
import { useFollowLayout, useOutsidePointerDown } from "./popover";
import {
  changeEvent,
  extendTypeAhead,
  findTypeAhead,
  firstEnabled,
  isPrintableKey,
  lastEnabled,
  normalizeOptions,
  stepEnabled,
  type OptionInput,
  type SelectChange,
  type SelectOption,
  type TypeAhead,
} from "./selectLogic";

export type { SelectOption };

export interface SelectProps {
  options: readonly OptionInput[];
  value?: string;
  placeholder?: string;
  onChange?: (event: SelectChange) => void;
  multiple?: boolean;
  values?: string[];
  onValuesChange?: (values: string[]) => void;
  invalid?: boolean;
  disabled?: boolean;
  id?: string;
  className?: string;
  menuClassName?: string;
  "aria-label"?: string;
  title?: string;
  onBlur?: FocusEventHandler<HTMLButtonElement>;
}

const MENU_GAP = 4;
const MENU_EDGE = 8;
const MENU_MAX = 280;
const MENU_MIN_ROOM = 160;

type OpenAt = "first" | "last" | "current";

/** A listbox select used instead of the native one: single or multiple choice, keyboard and type-ahead. */
export function Select({
  options: rawOptions,
  value = "",
  placeholder,
  onChange,
  multiple = false,
  values,
  onValuesChange,
  invalid,
  disabled,
  id,
  className,
  menuClassName,
  "aria-label": ariaLabel,
  title,
  onBlur,
}: SelectProps) {
  const { doc, win } = useDocument();
  const options = useMemo(() => normalizeOptions(rawOptions), [rawOptions]);
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState<number | null>(null);
  const [menuStyle, setMenuStyle] = useState<CSSProperties>({});
  const typeAhead = useRef<TypeAhead | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLUListElement>(null);
  const menuId = useId();

  const isSelected = (option: SelectOption) =>
    multiple ? (values ?? []).includes(option.value) : option.value === value;
  const selectedIndex = options.findIndex((o) => !multiple && o.value === value);
  const shown = multiple
    ? options.filter(isSelected).map((o) => o.label).join(", ")
    : (options[selectedIndex]?.label ?? "");

  const openAt = (where: OpenAt) => {
    let start: number | null;
    if (where === "first") start = firstEnabled(options);
    else if (where === "last") start = lastEnabled(options);
    else {
      const selected = multiple ? options.findIndex((o) => isSelected(o) && !o.disabled) : selectedIndex;
      start = selected >= 0 && !options[selected].disabled ? selected : firstEnabled(options);
    }
    setActive(start);
    setOpen(true);
  };

  const close = (focusBack: boolean) => {
    setOpen(false);
    setActive(null);
    if (focusBack) buttonRef.current?.focus();
  };

  const choose = (index: number | null) => {
    if (index === null) return;
    const option = options[index];
    if (!option || option.disabled) return;
    if (multiple) {
      setActive(index);
      const next = options
        .filter((o) => (o === option ? !isSelected(o) : isSelected(o)))
        .map((o) => o.value);
      onValuesChange?.(next);
      return;
    }
    close(true);
    if (option.value !== value) onChange?.(changeEvent(option.value));
  };

  const runTypeAhead = (char: string, start: number | null): number | null => {
    typeAhead.current = extendTypeAhead(typeAhead.current, char, Date.now());
    return findTypeAhead(options, typeAhead.current.text, start);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (disabled) return;
    const key = event.key;
    if (!open) {
      if (key === "ArrowDown" || key === "Enter" || key === " ") {
        event.preventDefault();
        openAt("current");
      } else if (key === "ArrowUp") {
        event.preventDefault();
        openAt("last");
      } else if (isPrintableKey(event)) {
        event.preventDefault();
        const found = runTypeAhead(key, selectedIndex);
        if (found === null) return;
        if (multiple) {
          setActive(found);
          setOpen(true);
        } else if (options[found].value !== value) {
          onChange?.(changeEvent(options[found].value));
        }
      }
      return;
    }
    switch (key) {
      case "Tab":
        close(false);
        return;
      case "ArrowDown":
      case "ArrowUp":
        event.preventDefault();
        setActive((at) => stepEnabled(options, at, key === "ArrowDown" ? 1 : -1));
        return;
      case "Home":
        event.preventDefault();
        setActive(firstEnabled(options));
        return;
      case "End":
        event.preventDefault();
        setActive(lastEnabled(options));
        return;
      case "Enter":
      case " ":
        event.preventDefault();
        choose(active);
        return;
      default:
        if (isPrintableKey(event)) {
          event.preventDefault();
          const found = runTypeAhead(key, active);
          if (found !== null) setActive(found);
        }
    }
  };

  // Place the menu against the button: below, or above when there is little room below.
  useFollowLayout(open, () => {
    const button = buttonRef.current;
    if (!button) return;
    const rect = button.getBoundingClientRect();
    const roomBelow = win.innerHeight - rect.bottom - 12;
    const roomAbove = rect.top - 12;
    const above = roomBelow < MENU_MIN_ROOM && roomAbove > roomBelow;
    const style: CSSProperties = {
      position: "fixed",
      left: rect.left,
      minWidth: rect.width,
      maxHeight: Math.min(MENU_MAX, above ? roomAbove : roomBelow),
    };
    if (above) style.bottom = win.innerHeight - rect.top + MENU_GAP;
    else style.top = rect.bottom + MENU_GAP;
    setMenuStyle(style);
  });

  // After layout, pull a menu that sticks out on the right back inside the window.
  useLayoutEffect(() => {
    const menu = menuRef.current;
    if (!open || !menu || typeof menuStyle.left !== "number") return;
    const width = menu.getBoundingClientRect().width;
    const overflow = menuStyle.left + width - (win.innerWidth - MENU_EDGE);
    if (overflow > 0) {
      const left = Math.max(MENU_EDGE, menuStyle.left - overflow);
      if (left !== menuStyle.left) setMenuStyle((style) => ({ ...style, left }));
    }
  }, [open, menuStyle, win]);

  useEffect(() => {
    if (!open || active === null) return;
    const item = doc.getElementById(`${menuId}-${active}`);
    item?.scrollIntoView?.({ block: "nearest" });
  }, [open, active, doc, menuId]);

  useOutsidePointerDown(open, () => close(false), [buttonRef, menuRef]);
  useEscapeLayer(open, () => close(true));

  const rootClass = ["qv-select", open && "qv-select--open", className].filter(Boolean).join(" ");
  const buttonClass = ["qv-input", "qv-select__button", invalid && "qv-input--invalid"].filter(Boolean).join(" ");

  return (
    <span className={rootClass}>
      <button
        ref={buttonRef}
        id={id}
        type="button"
        className={buttonClass}
        disabled={disabled}
        title={title}
        aria-label={ariaLabel}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        aria-activedescendant={open && active !== null ? `${menuId}-${active}` : undefined}
        aria-invalid={invalid || undefined}
        onBlur={onBlur}
        onKeyDown={onKeyDown}
        onMouseDown={(event) => {
          if (event.button !== 0 || disabled) return;
          event.preventDefault();
          buttonRef.current?.focus();
          if (open) close(false);
          else openAt("current");
        }}
      >
        <span className={shown ? "qv-select__value" : "qv-select__value qv-select__value--empty"}>
          {shown || placeholder}
        </span>
        <Icon name="chevrons-up-down" size={14} className="qv-select__chev" />
      </button>
      {open
        ? createPortal(
            <ul
              ref={menuRef}
              id={menuId}
              role="listbox"
              aria-multiselectable={multiple || undefined}
              aria-label={ariaLabel}
              className={["qv-menu", "qv-select__menu", menuClassName].filter(Boolean).join(" ")}
              style={menuStyle}
              onMouseDown={(event) => event.preventDefault()}
            >
              {options.map((option, index) => (
                <OptionRow
                  key={`${option.value}-${index}`}
                  id={`${menuId}-${index}`}
                  option={option}
                  active={index === active}
                  selected={isSelected(option)}
                  onHover={() => {
                    if (!option.disabled) setActive(index);
                  }}
                  onChoose={() => choose(index)}
                />
              ))}
            </ul>,
            doc.body,
          )
        : null}
    </span>
  );
}

export interface OptionRowProps {
  id: string;
  option: SelectOption;
  active: boolean;
  selected: boolean;
  onHover: () => void;
  onChoose: () => void;
}

export function OptionRow({ id, option, active, selected, onHover, onChoose }: OptionRowProps) {
  const classes = ["qv-menu__item", "qv-select__option"];
  if (active) classes.push("is-hover");
  if (option.disabled) classes.push("qv-select__option--disabled");
  return (
    <li
      id={id}
      role="option"
      aria-selected={selected}
      aria-disabled={option.disabled || undefined}
      className={classes.join(" ")}
      onMouseMove={onHover}
      onMouseEnter={onHover}
      onClick={onChoose}
    >
      <span className="qv-select__check" aria-hidden="true">
        {selected ? <Icon name="check" size={14} /> : null}
      </span>
      <span className="qv-select__label">
        {option.label}
        {option.hint ? <span className="qv-select__hint">{option.hint}</span> : null}
      </span>
    </li>
  );
}
