import { Fragment, type ReactNode } from "react";
import { withTone, emojiShortcode, type EmojiItem } from "../emoji/emojiData";
import type { RoomRef } from "../markdown";
import { Avatar, Badge, Icon } from "../ui";
import type { MentionEntry } from "./suggestions";

/*
 * The lists that open above the composer while a trigger is typed. Items pick
 * on mouse-down so the editor keeps the focus.
 */

function Foot() {
  return (
    <div className="qv-menu__foot" aria-hidden="true">
      <span>↑↓ move</span>
      <span>Enter or Tab pick</span>
      <span>Esc close</span>
    </div>
  );
}

function Item({
  selected,
  onPick,
  children,
  className,
}: {
  selected: boolean;
  onPick: () => void;
  children: ReactNode;
  className?: string;
}) {
  const classes = ["qv-menu__item", "qv-suggest__item"];
  if (selected) classes.push("qv-menu__item--selected");
  if (className) classes.push(className);
  return (
    <button
      type="button"
      role="option"
      aria-selected={selected}
      className={classes.join(" ")}
      tabIndex={-1}
      onMouseDown={(event) => {
        event.preventDefault();
        onPick();
      }}
    >
      {children}
    </button>
  );
}

function GroupLabel({ children }: { children: ReactNode }) {
  return (
    <div className="qv-menu__group" role="presentation">
      {children}
    </div>
  );
}

export interface MentionMenuProps {
  members: readonly MentionEntry[];
  selected: number;
  onPick: (entry: MentionEntry) => void;
  showKeys?: boolean;
}

export function MentionMenu({ members, selected, onPick, showKeys = true }: MentionMenuProps) {
  let lastGroup: string | null = null;
  return (
    <div className="qv-menu qv-suggest" role="listbox" aria-label="Mention someone">
      {members.map((entry, index) => {
        const group = entry.kind === "room" ? null : entry.kind === "agent" ? "Agents" : "People";
        const label = group && group !== lastGroup ? <GroupLabel>{group}</GroupLabel> : null;
        if (group) lastGroup = group;
        return (
          <Fragment key={entry.id}>
            {label}
            <Item selected={index === selected} onPick={() => onPick(entry)}>
              {entry.kind === "room" ? (
                <>
                  <span className="qv-menu__room-mark" aria-hidden="true">
                    @
                  </span>
                  <span className="qv-suggest__name">{entry.name}</span>
                </>
              ) : (
                <>
                  <Avatar name={entry.name} handle={entry.handle} kind={entry.kind} size={20} offline={entry.offline} memberId={entry.id} />
                  <span className="qv-suggest__name">{entry.name}</span>
                  {entry.kind === "agent" ? <Badge /> : null}
                  <span className="qv-menu__handle">@{entry.handle}</span>
                </>
              )}
            </Item>
          </Fragment>
        );
      })}
      {showKeys ? <Foot /> : null}
    </div>
  );
}

export function RoomMenu({ rooms, selected, onPick }: { rooms: readonly RoomRef[]; selected: number; onPick: (room: RoomRef) => void }) {
  return (
    <div className="qv-menu qv-suggest" role="listbox" aria-label="Mention a room">
      <GroupLabel>Rooms</GroupLabel>
      {rooms.map((room, index) => (
        <Item key={room.id} selected={index === selected} onPick={() => onPick(room)}>
          <Icon name={room.private ? "lock" : "hash"} size={14} />
          <span className="qv-suggest__name">{room.name}</span>
          {room.joined ? null : <span className="qv-menu__handle">not joined</span>}
        </Item>
      ))}
      <Foot />
    </div>
  );
}

export function EmojiSuggest({
  items,
  selected,
  onPick,
  tone,
}: {
  items: readonly EmojiItem[];
  selected: number;
  onPick: (item: EmojiItem) => void;
  tone: number;
}) {
  return (
    <div className="qv-menu qv-suggest qv-emoji-suggest" role="listbox" aria-label="Emoji">
      {items.map((item, index) => (
        <Item key={item.emoji} selected={index === selected} onPick={() => onPick(item)}>
          {item.url ? (
            <span className="qv-emoji-custom" data-emoji={item.name}>
              {item.emoji}
            </span>
          ) : (
            <span className="qv-emoji-char">{withTone(item, tone)}</span>
          )}
          <span className="qv-suggest__name">{emojiShortcode(item)}</span>
          {item.url ? null : <span className="qv-menu__handle">{item.name}</span>}
        </Item>
      ))}
      <Foot />
    </div>
  );
}
