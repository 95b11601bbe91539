import { useEffect, useLayoutEffect, useRef, useState, type Dispatch, type KeyboardEvent, type SetStateAction } from "react";
import { pluralize } from "../lib/format";
import { Button, Icon, IconButton, useEscapeLayer } from "../ui";
import { useMemory } from "./MemoryContext";
import {
  MEMORY_KINDS,
  PINNED_MAX,
  episodeKindInfo,
  episodeTitle,
  filterMemories,
  hiddenSummary,
  isExpired,
  kindInfo,
  memoryKind,
  memorySource,
  needsCheck,
  relativeAge,
  shortDate,
  sortMemories,
  type AgentMemory,
} from "./model";

export interface ListFilter {
  query: string;
  show: string;
  order: string;
  kind: string;
}

const EXPIRY_CHOICES = [
  { id: "never", label: "Never" },
  { id: "30", label: "In 30 days" },
  { id: "90", label: "In 90 days" },
  { id: "365", label: "In a year" },
] as const;

const DAY = 86_400_000;

export function MemoryList({ filter, setFilter, now = Date.now() }: { filter: ListFilter; setFilter: Dispatch<SetStateAction<ListFilter>>; now?: number }) {
  const { live, agent, numbers, ownerName, isOwner, viewerId } = useMemory();
  const agentName = agent.displayName;
  const anyChange = live.some((m) => m.canChange);
  const show = !anyChange && filter.show === "review" ? "any" : filter.show;
  const matches = filterMemories(live, { query: filter.query, show }, now);
  const shown = sortMemories(
    matches.filter((m) => filter.kind === "all" || memoryKind(m) === filter.kind),
    filter.order,
  );
  const core = shown.filter((m) => m.pinned);
  const other = shown.filter((m) => !m.pinned);
  const filtering = filter.query.trim() !== "" || filter.kind !== "all" || show !== "any";
  const pinned = numbers?.pinned ?? live.filter((m) => m.pinned).length;
  const pinnedMax = numbers?.pinnedMax ?? PINNED_MAX;
  const hidden = hiddenSummary(numbers?.hidden, ownerName);
  const set = (change: Partial<ListFilter>) => setFilter((f) => ({ ...f, ...change }));

  const migrated = live.filter((m) => m.canChange && m.needsReview).length;
  const flagged = live.filter((m) => m.canChange && !m.needsReview && m.flaggedBy && m.flaggedBy !== viewerId).length;

  return (
    <div className="qv-memory__list">
      {migrated + flagged > 0 ? (
        <div className="qv-memory__banner" role="note">
          <Icon name="circle-alert" size={15} />
          <span>
            {migrated > 0
              ? `${migrated === 1 ? "One memory is" : `${migrated} memories are`} from before memory was kept per person and conversation, so ${migrated === 1 ? "it's" : "they're"} ${ownerName}'s alone until checked. `
              : ""}
            {flagged > 0 ? (flagged === 1 ? "Someone asked you to check one memory. " : `People asked you to check ${flagged} memories. `) : ""}
            {`Keep, fix or forget ${migrated + flagged === 1 ? "it" : "each"}.`}
            {show !== "review" ? (
              <>
                {" "}
                <button type="button" className="qv-memory__link" onClick={() => set({ show: "review" })}>
                  {migrated + flagged === 1 ? "Show it" : "Show them"}
                </button>
              </>
            ) : null}
          </span>
        </div>
      ) : null}

      <div className="qv-memory__toolbar">
        <div className="qv-memory__search">
          <Icon name="search" size={14} />
          <input
            type="search"
            aria-label={`Search ${agentName}'s memories`}
            placeholder={`Search ${agentName}'s memories`}
            value={filter.query}
            onChange={(e) => set({ query: e.target.value })}
          />
          {filter.query ? <IconButton icon="x" size="sm" label="Clear the search" onClick={() => set({ query: "" })} /> : null}
        </div>
        <label className="qv-memory__select">
          Show
          <select value={show} onChange={(e) => set({ show: e.target.value })}>
            <option value="any">Everything</option>
            <option value="learned">Learned from conversations</option>
            <option value="saved">Saved by {agentName}</option>
            <option value="added">Added by people</option>
            {anyChange ? <option value="review">Needs a check</option> : null}
            <option value="expired">Expired</option>
          </select>
        </label>
        <label className="qv-memory__select">
          Order
          <select value={filter.order} onChange={(e) => set({ order: e.target.value })}>
            <option value="recalled">Most recalled</option>
            <option value="new">Newest first</option>
          </select>
        </label>
      </div>

      <div className="qv-memory__chips" role="group" aria-label="Kinds">
        <button type="button" className="qv-memory__chip" aria-pressed={filter.kind === "all"} onClick={() => set({ kind: "all" })}>
          All <span>{matches.length}</span>
        </button>
        {MEMORY_KINDS.map((k) => (
          <button key={k.id} type="button" className="qv-memory__chip" aria-pressed={filter.kind === k.id} onClick={() => set({ kind: k.id })}>
            <Icon name={k.icon} size={13} /> {k.plural} <span>{matches.filter((m) => memoryKind(m) === k.id).length}</span>
          </button>
        ))}
      </div>

      <section className="qv-memory__group" aria-label="Core">
        <header className="qv-memory__group-head">
          <h3>Core</h3>
          <meter min={0} max={pinnedMax} value={Math.min(pinned, pinnedMax)} aria-label="Core memories" />
          <span className="qv-memory__group-sub">
            {pinned} of {pinnedMax} · in every prompt that may see them
          </span>
        </header>
        {core.length > 0 ? (
          core.map((m) => <MemoryRow key={m.id} memory={m} now={now} />)
        ) : (
          <p className="qv-memory__empty">{filtering ? "No core memories match." : "Nothing pinned yet. Pin what every run should know."}</p>
        )}
      </section>

      <section className="qv-memory__group" aria-label="Recalled when they match">
        <header className="qv-memory__group-head">
          <h3>Recalled when they match</h3>
          <span className="qv-memory__group-sub">{other.length} · a run gets the 12 that best match its message, and memory_search reaches the rest</span>
        </header>
        {other.length > 0 ? (
          other.map((m) => <MemoryRow key={m.id} memory={m} now={now} />)
        ) : (
          <p className="qv-memory__empty">
            {live.length === 0
              ? `Nothing yet. ${agentName} learns from the conversations it's in, and saves what it's told to keep.`
              : `No memories match${filter.query.trim() ? ` “${filter.query.trim()}”` : ""}.`}
          </p>
        )}
      </section>

      {hidden.count > 0 ? (
        <p className="qv-memory__hidden">
          <Icon name="lock" size={13} /> {hidden.count === 1 ? "1 more memory isn't shown" : `${hidden.count} more memories aren't shown`}: {hidden.reasons.join(" or ")}.
          {!isOwner ? ` ${ownerName} manages ${agentName}'s memory.` : ""}
        </p>
      ) : null}
    </div>
  );
}

function MemoryRow({ memory, now = Date.now() }: { memory: AgentMemory; now?: number }) {
  const { replaced, actions, ownerName, flashId } = useMemory();
  const [editing, setEditing] = useState(false);
  const [olderOpen, setOlderOpen] = useState(false);
  const fixButton = useRef<HTMLSpanElement>(null);
  const wasEditing = useRef(false);
  const kind = kindInfo(memoryKind(memory));
  const expired = isExpired(memory, now);
  const older = replaced.get(memory.id) ?? [];
  const check = needsCheck(memory);

  useEffect(() => {
    if (wasEditing.current && !editing) fixButton.current?.querySelector("button")?.focus();
    wasEditing.current = editing;
  }, [editing]);

  const classes = ["mv-row", "qv-memory__row"];
  if (expired) classes.push("is-expired");
  if (flashId === memory.id) classes.push("is-flash");

  return (
    <article id={`mem-${memory.id}`} className={classes.join(" ")} aria-label={memory.content}>
      <span className={`qv-memory__glyph qv-memory__glyph--${kind.id}`} title={kind.label}>
        <Icon name={kind.icon} size={14} />
      </span>
      <div className="qv-memory__row-main">
        {editing ? (
          <MemoryEditor memory={memory} now={now} onClose={() => setEditing(false)} />
        ) : (
          <p className="qv-memory__text">
            {memory.needsReview ? <span className="qv-memory__badge qv-memory__badge--warn">Check it</span> : null}
            {memory.content}
          </p>
        )}
        <div className="qv-memory__meta">
          <span>{kind.label}</span> · <ScopeLine memory={memory} /> · <SourceLine memory={memory} />
        </div>
        <MemoryFacts memory={memory} now={now} />
        {older.length > 0 ? (
          <div className="qv-memory__older">
            <button type="button" className="qv-memory__link" aria-expanded={olderOpen} onClick={() => setOlderOpen(!olderOpen)}>
              Replaces {older.length === 1 ? "1 older memory" : `${older.length} older memories`}
            </button>
            {olderOpen ? (
              <ul>
                {older.map((o) => (
                  <li key={o.id}>
                    <s>{o.content}</s> <OlderLine memory={o} now={now} />
                  </li>
                ))}
              </ul>
            ) : null}
          </div>
        ) : null}
      </div>
      {!editing ? (
        <div className="qv-memory__actions">
          {memory.canChange && check ? (
            <Button size="sm" variant="secondary" icon="check" onClick={() => void actions.review(memory, { reviewed: true })}>
              Keep
            </Button>
          ) : null}
          {memory.canChange ? (
            <>
              <IconButton
                icon="pin"
                size="sm"
                aria-pressed={Boolean(memory.pinned)}
                label={memory.pinned ? "Unpin: recall it only when it matches" : "Pin: in every prompt that may see it"}
                onClick={() => void actions.pin(memory, !memory.pinned)}
              />
              <span ref={fixButton} className="qv-memory__wrap">
                <Button size="sm" variant="ghost" onClick={() => setEditing(true)}>
                  Fix
                </Button>
              </span>
              <Button size="sm" variant="ghost" onClick={() => actions.forget(memory)}>
                Forget
              </Button>
            </>
          ) : !memory.flaggedBy ? (
            <Button size="sm" variant="ghost" icon="flag" title={`Ask ${ownerName} to check it`} onClick={() => void actions.flag(memory)}>
              Flag it
            </Button>
          ) : null}
          <MemoryMoreMenu memory={memory} now={now} onEdit={() => setEditing(true)} />
        </div>
      ) : null}
    </article>
  );
}

function OlderLine({ memory, now }: { memory: AgentMemory; now: number }) {
  const { who } = useMemory();
  const source = memorySource(memory);
  const from =
    source === "added"
      ? ` · added by ${who(memory.addedBy)}`
      : memory.learnedFrom
        ? ` · learned from ${lowerFirst(episodeTitle(memory.learnedFrom.name))}`
        : "";
  return (
    <span className="qv-memory__older-line">
      Held {shortDate(memory.createdAt, now)} to {memory.supersededAt ? shortDate(memory.supersededAt, now) : "—"}
      {from}. No run gets it now.
    </span>
  );
}

const lowerFirst = (text: string) => text.charAt(0).toLowerCase() + text.slice(1);

export function ScopeLine({ memory }: { memory: AgentMemory }) {
  const { ownerName, viewerId, name, place } = useMemory();
  switch (memory.scope) {
    case "workspace":
      return <span>Everyone in the workspace</span>;
    case "project":
      return <span>For a project</span>;
    case "conversation": {
      const forWhom = !memory.requesterId || memory.requesterId === viewerId ? "For you" : `For ${name(memory.requesterId)}`;
      return (
        <span>
          {forWhom}, in {memory.roomId ? place(memory.roomId).label : "one conversation"}
        </span>
      );
    }
    case "episode": {
      const priv = place(memory.learnedFrom?.roomId ?? memory.roomId, memory.learnedFrom?.where).priv;
      return (
        <span>
          Whoever can read where it came from{priv ? <span className="qv-memory__priv"> · private</span> : null}
        </span>
      );
    }
    default:
      return <span>{ownerName}'s requests only</span>;
  }
}

export function SourceLine({ memory }: { memory: AgentMemory }) {
  const { agent, who, place, openEpisode } = useMemory();
  const source = memorySource(memory);
  if (source === "added") return <span>{memory.addedBy ? `Added by ${who(memory.addedBy)}` : "Added by a person"}</span>;
  if (source === "migration") return <span>Kept from before memory was kept per person</span>;
  const from = memory.learnedFrom;
  if (from) {
    return (
      <button type="button" className="qv-memory__link" onClick={() => openEpisode(from.id)}>
        {source === "learned" ? "Learned from" : `Saved by ${agent.displayName} in`} {episodeKindInfo(from.kind).label.toLowerCase()} “{episodeTitle(from.name)}” in{" "}
        {place(from.roomId, from.where).label}
      </button>
    );
  }
  if (source === "learned") return <span>Learned</span>;
  const helping = memory.scope === "conversation" ? memory.requesterId : memory.scope === "owner" || !memory.scope ? agent.agent?.ownerMemberId : null;
  return (
    <span>
      Saved by {agent.displayName}
      {helping ? ` while helping ${who(helping)}` : ""}
      {memory.roomId ? `, in ${place(memory.roomId).label}` : ""}
    </span>
  );
}

export function MemoryFacts({ memory, now }: { memory: AgentMemory; now: number }) {
  const { who } = useMemory();
  const source = memorySource(memory);
  const verb = source === "learned" ? "Learned" : source === "added" ? "Added" : source === "migration" ? "Kept" : "Saved";
  const recalls = memory.recallCount ?? 0;
  const facts: React.ReactNode[] = [`${verb} ${shortDate(memory.createdAt, now)}`];
  facts.push(recalls > 0 || memory.lastRecalledAt ? `Recalled ${pluralize(recalls, "time")}${memory.lastRecalledAt ? `, last ${relativeAge(memory.lastRecalledAt, now)}` : ""}` : "Not recalled yet");
  if (memory.expiresAt) {
    facts.push(
      isExpired(memory, now) ? (
        <span className="qv-memory__badge qv-memory__badge--warn">Expired {shortDate(memory.expiresAt, now)}: no run gets it</span>
      ) : (
        `Expires ${shortDate(memory.expiresAt, now)}`
      ),
    );
  }
  if (memory.pinned) facts.push("In every prompt");
  if (memory.updatedBy && memory.updatedAt && memory.updatedAt.slice(0, 19) !== memory.createdAt.slice(0, 19)) {
    facts.push(`Fixed by ${who(memory.updatedBy)} ${shortDate(memory.updatedAt, now)}`);
  }
  if (memory.flaggedBy) facts.push(<span className="qv-memory__badge qv-memory__badge--warn">Flagged by {who(memory.flaggedBy)}</span>);
  return (
    <div className="qv-memory__facts">
      {facts.map((f, i) => (
        <span key={i}>
          {i > 0 ? " · " : ""}
          {f}
        </span>
      ))}
    </div>
  );
}

/** What the editor sends: only what changed; null when nothing did. */
export function editorChanges(
  memory: AgentMemory,
  draft: { text: string; kind: string; expiry: string },
  now: number,
): Record<string, unknown> | null {
  const changes: Record<string, unknown> = {};
  const text = draft.text.trim();
  if (text !== memory.content) changes.content = text;
  if (draft.kind !== memoryKind(memory)) changes.kind = draft.kind;
  if (draft.expiry === "never") changes.expiresAt = null;
  else if (draft.expiry !== "keep") changes.expiresAt = new Date(now + Number(draft.expiry) * DAY).toISOString();
  return Object.keys(changes).length > 0 ? changes : null;
}

function MemoryEditor({ memory, now, onClose }: { memory: AgentMemory; now: number; onClose: () => void }) {
  const { actions } = useMemory();
  const [text, setText] = useState(memory.content);
  const [kind, setKind] = useState(memoryKind(memory));
  const [expiry, setExpiry] = useState("keep");
  const [saving, setSaving] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);

  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, []);

  const keep = memory.expiresAt ? (isExpired(memory, now) ? "Expires: keep, expired" : `Expires: keep ${shortDate(memory.expiresAt, now)}`) : "Expires: never";
  const save = async () => {
    if (!text.trim() || saving) return;
    const changes = editorChanges(memory, { text, kind, expiry }, Date.now());
    if (!changes) {
      onClose();
      return;
    }
    setSaving(true);
    const ok = await actions.review(memory, changes);
    setSaving(false);
    if (ok) onClose();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      void save();
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      onClose();
    }
  };
  return (
    <div className="qv-memory__editor" onKeyDown={onKeyDown}>
      <textarea ref={area} rows={2} maxLength={2000} aria-label="The memory" value={text} onChange={(e) => setText(e.target.value)} />
      <div className="qv-memory__editor-row">
        <select aria-label="Kind" value={kind} onChange={(e) => setKind(e.target.value)}>
          {MEMORY_KINDS.map((k) => (
            <option key={k.id} value={k.id}>
              Kind: {k.label}
            </option>
          ))}
        </select>
        <select aria-label="When it expires" value={expiry} onChange={(e) => setExpiry(e.target.value)}>
          <option value="keep">{keep}</option>
          {EXPIRY_CHOICES.map((choice) => (
            <option key={choice.id} value={choice.id}>
              Expires: {choice.label.toLowerCase()}
            </option>
          ))}
        </select>
        <span className="qv-memory__spacer" />
        <Button size="sm" variant="ghost" onClick={onClose}>
          Cancel
        </Button>
        <Button size="sm" disabled={!text.trim() || saving} onClick={() => void save()}>
          Save
        </Button>
      </div>
      <p className="qv-memory__hint">A changed text starts fresh any session that was given the old one. ⌘/Ctrl + Enter saves.</p>
    </div>
  );
}

interface MenuItem {
  label: string;
  hint?: string;
  run: () => void;
}

function MemoryMoreMenu({ memory, now, onEdit }: { memory: AgentMemory; now: number; onEdit: () => void }) {
  const { isOwner, actions, agent, openEpisode } = useMemory();
  const [open, setOpen] = useState(false);
  const [pos, setPos] = useState<{ top: number; left: number } | null>(null);
  const anchor = useRef<HTMLSpanElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const button = { get current() { return anchor.current?.querySelector("button") ?? null; } };

  const items: MenuItem[] = [];
  if (memory.canChange) {
    const running = memory.expiresAt && !isExpired(memory, now);
    items.push({ label: running ? `Expires ${shortDate(memory.expiresAt!, now)}: change it` : "Set when it expires", run: onEdit });
  }
  if (isOwner && (memory.scope === "owner" || !memory.scope)) {
    items.push({ label: "Share with the workspace", hint: `Every run of ${agent.displayName} gets it, whoever asks.`, run: () => void actions.share(memory, "workspace") });
  } else if (isOwner && memory.scope === "workspace") {
    items.push({ label: "Back to your requests only", hint: "Sessions that were given it start fresh.", run: () => void actions.share(memory, "owner") });
  }
  const from = memory.learnedFrom;
  if (from) items.push({ label: "Open where it came from", run: () => openEpisode(from.id) });

  const close = (focus: boolean) => {
    setOpen(false);
    if (focus) button.current?.focus();
  };

  useLayoutEffect(() => {
    if (!open || !button.current || !menu.current) return;
    const b = button.current.getBoundingClientRect();
    const m = menu.current.getBoundingClientRect();
    let top = b.bottom + 4;
    if (top + m.height > window.innerHeight - 8 && b.top - 4 - m.height >= 8) top = b.top - 4 - m.height;
    const left = Math.min(Math.max(8, b.right - m.width), window.innerWidth - 8 - m.width);
    setPos({ top, left });
    menu.current.querySelector<HTMLElement>("[role=menuitem]")?.focus();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `button` is new at each render but reads the anchor's ref
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      if (!menu.current?.contains(e.target as Node) && !button.current?.contains(e.target as Node)) setOpen(false);
    };
    const onResize = () => setOpen(false);
    document.addEventListener("pointerdown", onDown);
    window.addEventListener("resize", onResize);
    return () => {
      document.removeEventListener("pointerdown", onDown);
      window.removeEventListener("resize", onResize);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `button` is new at each render but reads the anchor's ref
  }, [open]);
  useEscapeLayer(open, () => close(true));

  if (items.length === 0) return null;

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const entries = [...(menu.current?.querySelectorAll<HTMLElement>("[role=menuitem]") ?? [])];
    const at = entries.indexOf(document.activeElement as HTMLElement);
    let next: number | null = null;
    if (event.key === "ArrowDown") next = (at + 1) % entries.length;
    else if (event.key === "ArrowUp") next = (at - 1 + entries.length) % entries.length;
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = entries.length - 1;
    else if (event.key === "Tab") {
      close(false);
      return;
    }
    if (next === null) return;
    event.preventDefault();
    entries[next]?.focus();
  };

  return (
    <>
      <span ref={anchor} className="qv-memory__wrap">
        <IconButton icon="ellipsis" size="sm" label="More for this memory" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)} />
      </span>
      {open ? (
        <div
          ref={menu}
          role="menu"
          className="qv-memory__menu"
          style={{ position: "fixed", top: pos?.top ?? -9999, left: pos?.left ?? -9999 }}
          onKeyDown={onKeyDown}
        >
          {items.map((item) => (
            <button
              key={item.label}
              type="button"
              role="menuitem"
              className="qv-memory__menu-item"
              onClick={() => {
                close(true);
                item.run();
              }}
            >
              <span>{item.label}</span>
              {item.hint ? <span className="qv-memory__menu-hint">{item.hint}</span> : null}
            </button>
          ))}
        </div>
      ) : null}
    </>
  );
}
