import { useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { Conversation, Member } from "../api/types";
import { Avatar, Icon } from "../ui";
import { useWorkspace } from "../workspace/context";
import { firstName } from "./words";

export interface PeoplePickerProps {
  selected: string[];
  onChange: (ids: string[]) => void;
  room?: Conversation | null;
  /** Room label: "#name" or "this conversation". */
  roomLabel?: string;
  recent: string[];
  autoFocus?: boolean;
}

interface Group {
  label: string | null;
  people: Member[];
}

/** The people a person may pick, ordered and grouped as the picker shows them. */
function pickerGroups(people: Member[], meId: string, query: string, recent: string[], room?: Conversation | null, roomLabel?: string): Group[] {
  const needle = query.trim().toLowerCase();
  const rank = (id: string) => {
    const i = recent.indexOf(id);
    return i < 0 ? Number.MAX_SAFE_INTEGER : i;
  };
  const candidates = people
    .filter((m) => m.id !== meId && m.kind !== "agent" && !m.removedAt)
    .filter((m) => !needle || m.displayName.toLowerCase().includes(needle) || m.handle.toLowerCase().includes(needle))
    .sort((a, b) => rank(a.id) - rank(b.id) || a.displayName.localeCompare(b.displayName));
  let groups: Group[];
  if (room) {
    groups = [
      { label: `In ${roomLabel ?? "this conversation"}`, people: candidates.filter((m) => room.memberIds.includes(m.id)) },
      { label: "Not in it: they join as guests", people: candidates.filter((m) => !room.memberIds.includes(m.id)) },
    ];
  } else if (needle) groups = [{ label: null, people: candidates }];
  else {
    const first = candidates.filter((m) => recent.includes(m.id)).slice(0, 5);
    const rest = candidates.filter((m) => !first.includes(m));
    groups = [
      { label: "You huddle with", people: first },
      { label: first.length ? "Everyone" : null, people: rest },
    ];
  }
  return groups.filter((g) => g.people.length > 0);
}

/** Chips of the chosen people and a searchable list of everyone else. */
export function PeoplePicker({ selected, onChange, room, roomLabel, recent, autoFocus }: PeoplePickerProps) {
  const ws = useWorkspace();
  const [query, setQuery] = useState("");
  const input = useRef<HTMLInputElement>(null);
  const groups = useMemo(() => pickerGroups(ws.people, ws.me.id, query, recent, room, roomLabel), [ws.people, ws.me.id, query, recent, room, roomLabel]);
  const toggle = (id: string) => {
    onChange(selected.includes(id) ? selected.filter((x) => x !== id) : [...selected, id]);
    setQuery("");
    input.current?.focus();
  };
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Backspace" && !query && selected.length) {
      event.preventDefault();
      onChange(selected.slice(0, -1));
    } else if (event.key === "Enter" && query.trim()) {
      event.preventDefault();
      const first = groups[0]?.people[0];
      if (first) toggle(first.id);
    }
  };
  return (
    <div className="qv-picker">
      <div className="qv-picker__field" onClick={() => input.current?.focus()}>
        {selected.map((id) => {
          const m = ws.member(id);
          const name = ws.displayName(id);
          return (
            <span key={id} className="qv-picker__chip">
              <Avatar name={name} handle={m?.handle} size={18} memberId={id} />
              {firstName(name)}
              <button type="button" className="qv-picker__remove" aria-label={`Remove ${name}`} onClick={() => toggle(id)}>
                <Icon name="x" size={12} />
              </button>
            </span>
          );
        })}
        <input
          ref={input}
          className="qv-picker__input"
          value={query}
          autoFocus={autoFocus}
          aria-label="Search people"
          placeholder={selected.length ? "Add someone else" : "Search people by name"}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={onKey}
        />
      </div>
      <div className="qv-picker__list" role="listbox" aria-label="People" aria-multiselectable="true">
        {groups.length === 0 ? (
          <p className="qv-picker__empty">{query.trim() ? `Nobody called “${query.trim()}”.` : "Nobody else is in this workspace yet."}</p>
        ) : (
          groups.map((g, i) => (
            <div key={g.label ?? i} role="group" aria-label={g.label ?? undefined}>
              {g.label ? <div className="qv-picker__group">{g.label}</div> : null}
              {g.people.map((m) => {
                const chosen = selected.includes(m.id);
                return (
                  <div key={m.id} role="option" aria-selected={chosen} tabIndex={-1} className="qv-picker__person" onClick={() => toggle(m.id)}>
                    <Avatar name={m.displayName} handle={m.handle} size={30} memberId={m.id} />
                    <span className="qv-picker__name">{m.displayName}</span>
                    <span className="qv-picker__handle">@{m.handle}</span>
                    {chosen ? <Icon name="check" size={14} /> : null}
                  </div>
                );
              })}
            </div>
          ))
        )}
      </div>
    </div>
  );
}
