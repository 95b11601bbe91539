import { memo, useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { Icon, Spinner, useEscapeLayer, type AnyIconName } from "../ui";
import { AddEmojiDialog } from "./AddEmojiDialog";
import { useCustomEmoji } from "./customEmoji";
import {
  customEmojiItems,
  emojiDataNow,
  emojiShortcode,
  findEmoji,
  frequentEmoji,
  loadEmojiData,
  readEmojiTone,
  recordEmojiUse,
  searchEmoji,
  WORK_EMOJI,
  withTone,
  writeEmojiTone,
  type EmojiGroup,
  type EmojiItem,
} from "./emojiData";
import "./emoji.css";

/* The emoji popover: tabs, search, a grid of sections, a preview and the skin tone. */

type TabKey = "search" | Exclude<EmojiGroup, never>;

const EMOJI_TABS: { key: TabKey; label: string; icon: AnyIconName }[] = [
  { key: "search", label: "Search and frequently used", icon: "search" },
  { key: "people", label: "Smileys & People", icon: "smile" },
  { key: "nature", label: "Nature", icon: "leaf" },
  { key: "food", label: "Food & Drink", icon: "hamburger" },
  { key: "travel", label: "Travel & Places", icon: "plane" },
  { key: "activities", label: "Activities", icon: "volleyball" },
  { key: "objects", label: "Objects", icon: "lightbulb" },
  { key: "symbols", label: "Symbols", icon: "heart" },
  { key: "flags", label: "Flags", icon: "flag" },
  { key: "custom", label: "Custom", icon: "sticker" },
];

const TONES = ["Default", "Light", "Medium-light", "Medium", "Medium-dark", "Dark"];
const HAND = "\u270B";
const toneHand = (tone: number) => (tone === 0 ? HAND : HAND + String.fromCodePoint(0x1f3fb + tone - 1));
const COLUMNS = 9;

export interface EmojiSection {
  key: string;
  title: string;
  tab: TabKey;
  items: EmojiItem[];
  empty?: string;
}

/** The picker's sections for a query (or none), numbered across all of them in order. */
export function pickerSections(options: {
  data: EmojiItem[];
  custom: EmojiItem[];
  frequent: string[];
  query: string;
  canAddEmoji: boolean;
}): EmojiSection[] {
  const { data, custom, frequent, query, canAddEmoji } = options;
  if (query.trim()) {
    return [
      {
        key: "results",
        title: "Search results",
        tab: "search",
        items: searchEmoji([...custom, ...data], query, 120),
        empty: `No emoji match “${query.trim()}”.`,
      },
    ];
  }
  const lookup = (emoji: string) => custom.find((c) => c.emoji === emoji) ?? findEmoji(emoji);
  const known = (list: string[]) => list.map(lookup).filter((i): i is EmojiItem => Boolean(i));
  const sections: EmojiSection[] = [];
  const recent = known(frequent);
  if (recent.length) sections.push({ key: "frequent", title: "Frequently Used", tab: "search", items: recent });
  sections.push({ key: "work", title: "Getting Work Done", tab: "search", items: known(WORK_EMOJI) });
  for (const tab of EMOJI_TABS.slice(1, 9)) {
    sections.push({ key: tab.key, title: tab.label, tab: tab.key, items: data.filter((i) => i.group === tab.key) });
  }
  sections.push({
    key: "custom",
    title: "Custom",
    tab: "custom",
    items: custom,
    empty: canAddEmoji ? "No custom emoji yet. Add one with Add Emoji below." : "No custom emoji yet.",
  });
  return sections;
}

/** Where a key moves the cursor in a grid of `count` items; null when it isn't a move. */
export function moveCursor(key: string, at: number, count: number): number | null {
  if (count === 0) return null;
  const step: Record<string, number> = { ArrowRight: 1, ArrowLeft: -1, ArrowDown: COLUMNS, ArrowUp: -COLUMNS };
  if (key === "Home") return 0;
  if (key === "End") return count - 1;
  if (!(key in step)) return null;
  if (at < 0) return 0;
  return Math.max(0, Math.min(count - 1, at + step[key]!));
}

const Grid = memo(function Grid({ sections, tone, pickerId }: { sections: EmojiSection[]; tone: number; pickerId: string }) {
  let n = 0;
  return (
    <>
      {sections.map((section) => (
        <section key={section.key} className="qv-emoji-picker__section" data-tab={section.tab}>
          <h3 className="qv-emoji-picker__heading">{section.title}</h3>
          {section.items.length === 0 && section.empty ? <p className="qv-emoji-picker__empty">{section.empty}</p> : null}
          <div className="qv-emoji-picker__grid">
            {section.items.map((item) => {
              const i = n++;
              const label = item.url ? `:${item.name}:` : item.name;
              return (
                <button
                  key={`${section.key}-${item.emoji}`}
                  type="button"
                  role="option"
                  aria-selected={false}
                  tabIndex={-1}
                  id={`${pickerId}-${i}`}
                  data-i={i}
                  aria-label={label}
                  className="qv-emoji-picker__cell"
                >
                  {item.url ? <img src={item.url} alt="" loading="lazy" width={24} height={24} /> : withTone(item, tone)}
                </button>
              );
            })}
          </div>
        </section>
      ))}
    </>
  );
});

export interface EmojiPickerProps {
  onPick: (emoji: string) => void;
  onClose: () => void;
  canAddEmoji: boolean;
  addEmojiOff: string;
  autoFocus?: boolean;
}

export function EmojiPicker({ onPick, onClose, canAddEmoji, addEmojiOff, autoFocus = true }: EmojiPickerProps) {
  const pickerId = useId().replace(/:/g, "");
  const [data, setData] = useState<EmojiItem[] | null>(emojiDataNow);
  const [query, setQuery] = useState("");
  const [tone, setTone] = useState(readEmojiTone);
  const [toneOpen, setToneOpen] = useState(false);
  const [tab, setTab] = useState<TabKey>("search");
  const [adding, setAdding] = useState(false);
  const [preview, setPreview] = useState<EmojiItem | null>(null);
  const [frequent] = useState(() => frequentEmoji(18));
  const customList = useCustomEmoji();
  const custom = useMemo(() => customEmojiItems(customList), [customList]);
  const search = useRef<HTMLInputElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const cursor = useRef(-1);

  useEffect(() => {
    if (!data) loadEmojiData().then(setData, () => undefined);
  }, [data]);
  useEffect(() => {
    if (autoFocus) search.current?.focus();
  }, [autoFocus]);

  const sections = useMemo(
    () => (data ? pickerSections({ data, custom, frequent, query, canAddEmoji }) : []),
    [data, custom, frequent, query, canAddEmoji],
  );
  const items = useMemo(() => sections.flatMap((s) => s.items), [sections]);

  const cellAt = (i: number) => body.current?.querySelector<HTMLElement>(`[data-i="${i}"]`) ?? null;
  const setCursor = (i: number, scroll = true) => {
    const next = Math.max(-1, Math.min(items.length - 1, i));
    cellAt(cursor.current)?.classList.remove("qv-emoji-picker__cell--cursor");
    cursor.current = next;
    const cell = cellAt(next);
    if (cell) {
      cell.classList.add("qv-emoji-picker__cell--cursor");
      if (scroll) cell.scrollIntoView?.({ block: "nearest" });
      body.current?.setAttribute("aria-activedescendant", cell.id);
    } else body.current?.removeAttribute("aria-activedescendant");
    setPreview(next >= 0 ? (items[next] ?? null) : null);
  };
  // A new list: no cursor, back to the top.
  useEffect(() => {
    cellAt(cursor.current)?.classList.remove("qv-emoji-picker__cell--cursor");
    cursor.current = -1;
    body.current?.removeAttribute("aria-activedescendant");
    setPreview(null);
    if (body.current) body.current.scrollTop = 0;
  }, [items]);

  const pick = (i: number) => {
    const item = items[i];
    if (!item) return;
    recordEmojiUse(item.emoji);
    onPick(item.url ? item.emoji : withTone(item, tone));
  };
  useEscapeLayer(true, onClose);

  const onBodyKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const at = cursor.current;
    if (event.key === "ArrowUp" && at >= 0 && at < COLUMNS) {
      event.preventDefault();
      search.current?.focus();
      return;
    }
    const next = moveCursor(event.key, at, items.length);
    if (next !== null) {
      event.preventDefault();
      setCursor(next);
    } else if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      pick(at < 0 ? 0 : at);
    } else if (event.key.length === 1 && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      setQuery((q) => q + event.key);
      search.current?.focus();
    }
  };
  const onSearchKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "ArrowDown") {
      event.preventDefault();
      body.current?.focus({ preventScroll: true });
      setCursor(cursor.current < 0 ? 0 : cursor.current);
    } else if (event.key === "Enter") {
      event.preventDefault();
      pick(cursor.current < 0 ? 0 : cursor.current);
    } else if (event.key === "Escape" && query) {
      // The query goes first; with none, the picker's layer closes it.
      event.preventDefault();
      setQuery("");
    }
  };
  const activate = (key: TabKey) => {
    setTab(key);
    if (key === "search") {
      if (body.current) body.current.scrollTop = 0;
      search.current?.focus();
      return;
    }
    setQuery("");
    requestAnimationFrame(() => {
      const section = body.current?.querySelector<HTMLElement>(`section[data-tab="${key}"]`);
      if (section && body.current) body.current.scrollTop = section.offsetTop - body.current.offsetTop - 4;
    });
  };
  const onTabKey = (event: KeyboardEvent<HTMLButtonElement>, index: number) => {
    if (event.key !== "ArrowRight" && event.key !== "ArrowLeft") return;
    event.preventDefault();
    const next = (index + (event.key === "ArrowRight" ? 1 : -1) + EMOJI_TABS.length) % EMOJI_TABS.length;
    const tabs = event.currentTarget.parentElement?.querySelectorAll<HTMLButtonElement>("button");
    tabs?.[next]?.focus();
    activate(EMOJI_TABS[next]!.key);
  };
  const onScroll = () => {
    const element = body.current;
    if (!element) return;
    const list = Array.from(element.querySelectorAll<HTMLElement>("section[data-tab]"));
    const atEnd = element.scrollTop > 0 && element.scrollTop + element.clientHeight >= element.scrollHeight - 2;
    let current = list[0];
    for (const section of list) if (section.offsetTop - element.offsetTop <= element.scrollTop + 12) current = section;
    if (atEnd) current = list[list.length - 1];
    const key = current?.dataset.tab as TabKey | undefined;
    if (key && key !== tab) setTab(key);
  };
  const cellOf = (target: EventTarget | null) => (target instanceof Element ? target.closest<HTMLElement>("[data-i]") : null);

  const shown = preview;
  return (
    <div className="qv-emoji-picker" role="dialog" aria-label="Emoji" style={{ maxHeight: "calc(100vh - 140px)" }}>
      <div className="qv-emoji-picker__tabs" role="tablist" aria-label="Emoji categories">
        {EMOJI_TABS.map((entry, index) => (
          <button
            key={entry.key}
            type="button"
            role="tab"
            aria-selected={tab === entry.key}
            aria-label={entry.label}
            title={entry.label}
            tabIndex={tab === entry.key ? 0 : -1}
            className={tab === entry.key ? "qv-emoji-picker__tab qv-emoji-picker__tab--active" : "qv-emoji-picker__tab"}
            onClick={() => activate(entry.key)}
            onKeyDown={(event) => onTabKey(event, index)}
          >
            <Icon name={entry.icon} size={16} />
          </button>
        ))}
      </div>
      <div className="qv-emoji-picker__search">
        <Icon name="search" size={14} />
        <input
          ref={search}
          className="qv-input"
          placeholder="Search all emoji"
          aria-label="Search all emoji"
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          onKeyDown={onSearchKey}
        />
      </div>
      <div
        ref={body}
        className="qv-emoji-picker__body"
        role="listbox"
        aria-label="Emoji"
        tabIndex={0}
        onKeyDown={onBodyKey}
        onScroll={onScroll}
        onFocus={(event) => {
          if (event.target === body.current && cursor.current < 0 && items.length) setCursor(0, false);
        }}
        onMouseDown={(event) => event.preventDefault()}
        onMouseOver={(event) => {
          const cell = cellOf(event.target);
          if (cell) setPreview(items[Number(cell.dataset.i)] ?? null);
        }}
        onMouseLeave={() => setPreview(cursor.current >= 0 ? (items[cursor.current] ?? null) : null)}
        onClick={(event) => {
          const cell = cellOf(event.target);
          if (cell) pick(Number(cell.dataset.i));
        }}
      >
        {data ? (
          <Grid sections={sections} tone={tone} pickerId={pickerId} />
        ) : (
          <p className="qv-emoji-picker__loading">
            <Spinner size={14} /> Loading emoji…
          </p>
        )}
      </div>
      <div className="qv-emoji-picker__foot">
        {shown ? (
          <span className="qv-emoji-picker__preview">
            <span className="qv-emoji-picker__big">{shown.url ? <img src={shown.url} alt="" width={28} height={28} /> : withTone(shown, tone)}</span>
            <strong>{emojiShortcode(shown)}</strong>
            {shown.url ? null : <span className="qv-emoji-picker__name">{shown.name}</span>}
          </span>
        ) : (
          <button
            type="button"
            className="qv-btn qv-btn--secondary qv-btn--sm"
            title={canAddEmoji ? "Add an emoji for this workspace" : addEmojiOff}
            onClick={() => setAdding(true)}
          >
            Add Emoji
          </button>
        )}
        <span className="qv-emoji-picker__tone">
          <button type="button" className="qv-btn qv-btn--ghost qv-btn--sm" aria-expanded={toneOpen} onClick={() => setToneOpen((v) => !v)}>
            {toneHand(tone)} Skin Tone
          </button>
          {toneOpen ? (
            <span className="qv-emoji-picker__tones" role="radiogroup" aria-label="Skin tone">
              {TONES.map((label, value) => (
                <button
                  key={label}
                  type="button"
                  role="radio"
                  aria-checked={tone === value}
                  aria-label={label}
                  title={label}
                  onClick={() => {
                    writeEmojiTone(value);
                    setTone(value);
                    setToneOpen(false);
                  }}
                >
                  {toneHand(value)}
                </button>
              ))}
            </span>
          ) : null}
        </span>
      </div>
      {adding ? (
        <AddEmojiDialog
          canAdd={canAddEmoji}
          offReason={addEmojiOff}
          onClose={() => {
            setAdding(false);
            search.current?.focus();
          }}
        />
      ) : null}
    </div>
  );
}

