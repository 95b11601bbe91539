import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { Icon, Select, useEscapeLayer } from "../ui";
import type { Project } from "./project";

export interface TaskAdderProps {
  id: string;
  label: string;
  /** The id of the one open adder of the view, or null. */
  adding: string | null;
  onAdding: (id: string | null) => void;
  pick?: { projects: Project[]; value: string; onChange: (projectId: string) => void };
  onAdd: (title: string) => Promise<unknown> | unknown;
}

/** "Add task" that turns into a title field; Enter adds and stays open, Escape or leaving it empty closes it. */
export function TaskAdder({ id, label, adding, onAdding, pick, onAdd }: TaskAdderProps) {
  const open = adding === id;
  const [title, setTitle] = useState("");
  const field = useRef<HTMLInputElement>(null);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    field.current?.focus();
    field.current?.scrollIntoView?.({ block: "nearest" });
  }, [open]);
  if (!open) {
    return (
      <button type="button" className="w1-adder w1-adder--closed" onClick={() => onAdding(id)}>
        <Icon name="plus" size={14} /> {label}
      </button>
    );
  }
  const submit = async () => {
    const text = title.trim();
    if (!text) {
      onAdding(null);
      return;
    }
    setTitle("");
    let ok: unknown;
    try {
      ok = await onAdd(text);
    } catch {
      ok = false;
    }
    if (!ok) setTitle((now) => now || text);
    field.current?.focus();
  };
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      void submit();
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onAdding(null);
    }
  };
  return (
    <div
      ref={box}
      className="w1-adder"
      onBlur={(event) => {
        const next = event.relatedTarget as Node | null;
        if (next && (box.current?.contains(next) || (next as Element).closest?.(".qv-select__menu"))) return;
        if (!title.trim()) onAdding(null);
      }}
    >
      <Icon name="plus" size={14} />
      <input
        ref={field}
        className="w1-adder__field"
        aria-label={label}
        placeholder="Task title, then press Enter"
        maxLength={500}
        value={title}
        onChange={(event) => setTitle(event.target.value)}
        onKeyDown={onKey}
      />
      {pick && pick.projects.length > 0 ? (
        <Select
          aria-label="Add to project"
          value={pick.value}
          options={pick.projects.map((p) => ({ value: p.id, label: p.name }))}
          onChange={(event) => pick.onChange(event.target.value)}
        />
      ) : null}
    </div>
  );
}

export interface MenuOption {
  value: string;
  label: string;
  hint?: string;
  disabled?: boolean;
}

/** An icon button with a menu of options under it, used by keyboard as well as pointer. */
export function OptionsMenu({ label, options, onPick }: { label: string; options: MenuOption[]; onPick: (value: string) => void }) {
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(-1);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ top: number; right: number } | null>(null);
  const enabled = options.map((o, i) => (o.disabled ? -1 : i)).filter((i) => i >= 0);

  const show = () => {
    setActive(enabled[0] ?? -1);
    setOpen(true);
  };
  const close = (focus = true) => {
    setOpen(false);
    if (focus) button.current?.focus();
  };
  useLayoutEffect(() => {
    if (!open || !button.current) return;
    const rect = button.current.getBoundingClientRect();
    setPlace({ top: rect.bottom + 4, right: Math.max(0, window.innerWidth - rect.right) });
    menu.current?.focus();
  }, [open]);
  useEffect(() => {
    if (!open) return;
    const outside = (event: Event) => {
      const target = event.target as Node;
      if (menu.current?.contains(target) || button.current?.contains(target)) return;
      setOpen(false);
    };
    const away = () => setOpen(false);
    document.addEventListener("mousedown", outside, true);
    window.addEventListener("resize", away);
    window.addEventListener("scroll", away, true);
    return () => {
      document.removeEventListener("mousedown", outside, true);
      window.removeEventListener("resize", away);
      window.removeEventListener("scroll", away, true);
    };
  }, [open]);

  useEscapeLayer(open, close);

  const pick = (index: number) => {
    const option = options[index];
    if (!option || option.disabled) return;
    close();
    onPick(option.value);
  };
  const onMenuKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const at = enabled.indexOf(active);
    if (event.key === "ArrowDown") setActive(enabled[Math.min(enabled.length - 1, at + 1)] ?? active);
    else if (event.key === "ArrowUp") setActive(enabled[Math.max(0, at - 1)] ?? active);
    else if (event.key === "Home") setActive(enabled[0] ?? active);
    else if (event.key === "End") setActive(enabled[enabled.length - 1] ?? active);
    else if (event.key === "Enter" || event.key === " ") pick(active);
    else if (event.key === "Tab") close();
    else if (event.key.length === 1 && /\S/.test(event.key)) {
      const found = enabled.find((i) => options[i]!.label.toLowerCase().startsWith(event.key.toLowerCase()));
      if (found !== undefined) setActive(found);
      else return;
    } else return;
    event.preventDefault();
    event.stopPropagation();
  };

  return (
    <span className="w1-options">
      <button
        ref={button}
        type="button"
        className="qv-iconbtn qv-iconbtn--sm"
        aria-label={label}
        title="Options"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => (open ? close(false) : show())}
        onKeyDown={(event) => {
          if (!open && (event.key === "ArrowDown" || event.key === "ArrowUp")) {
            event.preventDefault();
            show();
          }
        }}
      >
        <Icon name="ellipsis" size={14} />
      </button>
      {open ? (
        <div
          ref={menu}
          className="w1-menu"
          role="menu"
          aria-label={label}
          tabIndex={-1}
          style={place ? { position: "fixed", top: place.top, right: place.right } : { position: "fixed", visibility: "hidden" }}
          aria-activedescendant={active >= 0 ? `${label}-${active}` : undefined}
          onKeyDown={onMenuKey}
        >
          {options.map((option, index) => (
            <button
              key={option.value}
              id={`${label}-${index}`}
              type="button"
              role="menuitem"
              tabIndex={-1}
              aria-disabled={option.disabled || undefined}
              className={["w1-menu__item", index === active ? "w1-menu__item--active" : "", option.disabled ? "w1-menu__item--disabled" : ""].join(" ").trim()}
              onMouseEnter={() => !option.disabled && setActive(index)}
              onClick={() => pick(index)}
            >
              <span>{option.label}</span>
              {option.hint ? <span className="w1-menu__hint">{option.hint}</span> : null}
            </button>
          ))}
        </div>
      ) : null}
    </span>
  );
}
