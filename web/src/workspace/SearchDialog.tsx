import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import type { Conversation, Member, Message } from "../api/types";
import { formatWhen } from "../lib/format";
import { Avatar, Badge, Icon, useEscapeLayer } from "../ui";
import { useWorkspace } from "./context";
import { PairAvatar, RoomLockGlyph } from "./glyphs";
import { findConversation } from "./rules";
import {
  markParts,
  nextFilter,
  parseQuery,
  searchGroups,
  snippetOf,
  useMessageSearch,
  type SearchFilter,
  type SearchItem,
} from "./searchLogic";

export type SearchChoice =
  | { type: "conversation"; conversation: Conversation }
  | { type: "message"; message: Message }
  | { type: "agent" | "person"; member: Member };

export interface SearchDialogProps {
  initialQuery?: string;
  roomId?: string | null;
  recent: readonly string[];
  onClose: () => void;
  onGo: (choice: SearchChoice) => void;
}

const FILTER_LABELS: Record<SearchFilter, string> = { all: "All", messages: "Messages", places: "Rooms & DMs", members: "People & agents" };

function Marked({ text, needle }: { text: string; needle: string }) {
  const [before, match, after] = markParts(text, needle);
  return (
    <>
      {before}
      {match ? <mark className="qv-search__mark">{match}</mark> : null}
      {after}
    </>
  );
}

/** The workspace-wide search: places, people and agents from the store, messages from the server. */
export function SearchDialog({ initialQuery = "", roomId = null, recent, onClose, onGo }: SearchDialogProps) {
  const ws = useWorkspace();
  const { state, me } = ws;
  const [query, setQuery] = useState(initialQuery);
  const [scope, setScope] = useState<string | null>(roomId);
  const [filter, setFilter] = useState<SearchFilter>(roomId ? "messages" : "all");
  const [selected, setSelected] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  useEscapeLayer(true, onClose);
  const { messages, running } = useMessageSearch(ws.api.search, query, filter, scope);
  const { needle, text } = parseQuery(query);
  const scoped = scope ? findConversation(state, scope) : undefined;
  const scopeName = scoped ? (scoped.kind === "room" ? scoped.name ?? "" : ws.conversationTitle(scoped)) : "";

  const groups = useMemo(
    () =>
      searchGroups(
        query,
        filter,
        scope,
        {
          conversations: state.conversations.values(),
          agents: ws.agents,
          people: ws.people,
          meId: me.id,
          meHandle: me.handle,
          title: ws.conversationTitle,
          member: ws.member,
          usableAgent: ws.agents.find((a) => ws.canUseAgent(a)),
        },
        messages,
        recent,
      ),
    // The lookups are rebuilt with the state, so the state stands for them.
    [query, filter, scope, state, messages, recent, me],
  );
  const items = groups.flatMap((g) => g.items);

  useEffect(() => setSelected(0), [query, filter, scope]);
  useEffect(() => input.current?.focus(), []);

  // Keep the selected item in view.
  useLayoutEffect(() => {
    const box = list.current;
    const element = box?.querySelector<HTMLElement>(".qv-search__item--sel");
    if (!box || !element) return;
    const top = element.offsetTop;
    const bottom = top + element.offsetHeight;
    if (top < box.scrollTop) box.scrollTop = Math.max(0, top - 30);
    else if (bottom > box.scrollTop + box.clientHeight) box.scrollTop = bottom - box.clientHeight + 8;
  }, [selected, items.length]);

  const choose = (item: SearchItem | undefined) => {
    if (!item) return;
    if (item.type === "tip") {
      setQuery(item.fill);
      input.current?.focus();
      return;
    }
    if (item.type === "conversation") onGo({ type: "conversation", conversation: item.conversation });
    else if (item.type === "message") onGo({ type: "message", message: item.message });
    else onGo({ type: item.type, member: item.member });
  };

  const widen = () => {
    setScope(null);
    setFilter("all");
    input.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    switch (event.key) {
      case "ArrowDown":
        event.preventDefault();
        setSelected((at) => Math.min(at + 1, Math.max(0, items.length - 1)));
        break;
      case "ArrowUp":
        event.preventDefault();
        setSelected((at) => Math.max(at - 1, 0));
        break;
      case "Enter":
        event.preventDefault();
        choose(items[selected]);
        break;
      case "Tab":
        event.preventDefault();
        setFilter((now) => nextFilter(now, event.shiftKey));
        break;
      case "Backspace":
        if (query === "" && scope) {
          event.preventDefault();
          widen();
        }
        break;
    }
  };

  const glyphFor = (item: SearchItem): ReactNode => {
    if (item.type === "tip") return <Icon name="search" size={13} />;
    if (item.type === "agent") {
      return <Avatar name={item.member.displayName} handle={item.member.handle} kind="agent" memberId={item.member.id} size={24} offline={!ws.agentOnline(item.member.id)} />;
    }
    if (item.type === "person") return <Avatar name={item.member.displayName} handle={item.member.handle} photo={item.member.photoUrl} size={24} />;
    if (item.type === "conversation") {
      const c = item.conversation;
      if (c.kind === "agent") {
        const agent = c.agentId ? state.members[c.agentId] : undefined;
        return <Avatar name={agent?.displayName ?? "Removed agent"} kind="agent" memberId={agent?.id} size={24} offline={!agent || !ws.agentOnline(agent.id)} />;
      }
      if (c.kind === "room") {
        return (
          <span className="qv-search__glyph">
            <RoomLockGlyph conversation={c} />
          </span>
        );
      }
      return <PairAvatar others={ws.dmOthers(c)} relay={c.relay ? { name: c.relay.name } : null} size={24} />;
    }
    return null;
  };

  let position = -1;
  const renderItem = (item: SearchItem) => {
    position += 1;
    const at = position;
    const sel = at === selected;
    const classes = ["qv-search__item"];
    if (item.type === "message") classes.push("qv-search__item--msg");
    if (sel) classes.push("qv-search__item--sel");
    const enter = item.type === "message" ? "↵" : `${item.type === "tip" ? "Try" : item.type === "agent" || item.type === "person" ? "Open" : "Jump"} ↵`;
    let body: ReactNode;
    if (item.type === "message") {
      const m = item.message;
      const author = m.authorMemberId ? state.members[m.authorMemberId] : undefined;
      const name = author?.displayName || m.bot?.name || m.formerAuthor?.displayName || "Removed member";
      const where = findConversation(state, m.roomId);
      const place = !where ? "a conversation" : where.kind === "room" ? `#${where.name}` : ws.conversationTitle(where);
      body = (
        <>
          <Avatar name={name} handle={author?.handle} kind={author?.kind} memberId={author?.id} photo={author?.photoUrl} size={24} />
          <span className="qv-search__main">
            <span className="qv-search__head">
              <b>{name}</b>
              {author?.kind === "agent" ? <Badge /> : null}
              <span className="qv-search__where">
                {place}
                {m.parentId ? " · in thread" : ""} · {formatWhen(m.createdAt)}
              </span>
            </span>
            <span className="qv-search__snippet">
              <Marked text={snippetOf(m.body ?? "", text)} needle={text} />
            </span>
          </span>
        </>
      );
    } else {
      body = (
        <>
          {glyphFor(item)}
          <span className="qv-search__main">
            <span className="qv-search__title">
              {item.type === "tip" ? <code>{item.title}</code> : <Marked text={item.title} needle={needle} />}
              {item.type === "agent" ? <Badge /> : null}
            </span>
            {item.sub ? <span className="qv-search__sub">{item.sub}</span> : null}
          </span>
        </>
      );
    }
    return (
      <div
        key={`${item.type}:${at}`}
        id={`qv-search-opt-${at}`}
        role="option"
        aria-selected={sel}
        className={classes.join(" ")}
        onMouseMove={() => setSelected(at)}
        onClick={() => choose(item)}
      >
        {body}
        {sel ? <span className="qv-search__enter">{enter}</span> : null}
      </div>
    );
  };

  return (
    <div
      className="qv-search-scrim"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="qv-search" role="dialog" aria-label={`Search ${state.workspace.name}`} onKeyDown={onKeyDown}>
        <div className="qv-search__bar">
          <Icon name="search" size={16} />
          {scoped ? (
            <button type="button" className="qv-search__chip qv-search__chip--on" title="Search everywhere" onClick={widen}>
              in #{scopeName} ×
            </button>
          ) : null}
          <input
            ref={input}
            className="qv-search__input"
            aria-label="Search"
            role="combobox"
            aria-expanded="true"
            aria-controls="qv-search-list"
            aria-activedescendant={items.length > 0 ? `qv-search-opt-${selected}` : undefined}
            placeholder={scoped ? `Search messages in #${scopeName}` : "Search messages, rooms, people and agents"}
            value={query}
            onChange={(event) => setQuery(event.target.value)}
          />
          {query ? (
            <button
              type="button"
              className="qv-search__clear"
              aria-label="Clear"
              onClick={() => {
                setQuery("");
                input.current?.focus();
              }}
            >
              <Icon name="x" size={14} />
            </button>
          ) : null}
          <kbd className="qv-search__esc">esc</kbd>
        </div>
        {needle && !scope ? (
          <div className="qv-search__filters" role="tablist">
            {(["all", "messages", "places", "members"] as const).map((id) => (
              <button
                key={id}
                type="button"
                role="tab"
                aria-selected={filter === id}
                className={filter === id ? "qv-search__chip qv-search__chip--on" : "qv-search__chip"}
                onClick={() => {
                  setFilter(id);
                  input.current?.focus();
                }}
              >
                {FILTER_LABELS[id]}
              </button>
            ))}
          </div>
        ) : null}
        <div ref={list} id="qv-search-list" className="qv-search__list" role="listbox">
          {groups.map((group) => (
            <div key={group.id} className="qv-search__group" role="group" aria-label={group.label}>
              <div className="qv-search__label">{group.label}</div>
              {group.items.map(renderItem)}
            </div>
          ))}
          {needle && items.length === 0 && !running ? (
            <div className="qv-search__empty">
              <Icon name="search-x" size={18} />
              <div>
                <b>Nothing matches “{query.trim()}”.</b> Try fewer words, or <code>from:@name</code>. Search covers rooms and conversations you're in.
              </div>
            </div>
          ) : null}
        </div>
        <div className="qv-search__foot">
          <span>
            <kbd>↑</kbd>
            <kbd>↓</kbd> move
          </span>
          <span>
            <kbd>↵</kbd> open
          </span>
          <span>
            <kbd>Tab</kbd> filter
          </span>
          <span className="qv-search__scope">Only searches what you can see</span>
        </div>
      </div>
    </div>
  );
}
