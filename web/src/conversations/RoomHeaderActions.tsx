import { useEffect, useRef, useState, type ReactNode } from "react";
import type { Conversation, Member, Message, NotifyLevel } from "../api/types";
import { copyText, modKeyLabel } from "../lib/shell";
import { firstName, formatWhen, formatWhenToday, summarizeFileNames } from "../lib/format";
import { markdownToPlainText } from "../markdown";
import { Avatar, BotAvatar, Icon, IconButton, useEscapeLayer, useOutsidePointerDown, useToast, type AnyIconName } from "../ui";
import { useWorkspace } from "../workspace/context";
import { useRoomArchiveState, useRestoreRoom } from "./archive";
import { NOTIFY_LEVELS, notifyLevelLabel, roomLink, type LifecycleAction } from "./roomRules";

/*
 * The buttons at the right of a room's header: the pinned messages and the
 * room options menu (details, edit, search, link, lifecycle, notify level, leave).
 */

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

function HeaderPopover({
  width = 360,
  title,
  sub,
  action,
  footer,
  children,
  label,
}: {
  width?: number;
  title: ReactNode;
  sub?: ReactNode;
  action?: ReactNode;
  footer?: ReactNode;
  children?: ReactNode;
  label?: string;
}) {
  return (
    <div className="qv-headerpop" role="dialog" aria-label={label} style={{ width }}>
      <div className="qv-headerpop__head">
        <span>
          <span className="qv-headerpop__title">{title}</span>
          {sub ? <span className="qv-headerpop__sub">{sub}</span> : null}
        </span>
        {action}
      </div>
      <div className="qv-headerpop__body">{children}</div>
      {footer ? <div className="qv-headerpop__foot">{footer}</div> : null}
    </div>
  );
}

interface PinEntry {
  messageId: string;
  message?: Message;
  pinnedBy?: string;
  pinnedAt?: string;
}

function authorOf(message: Message, member: (id: string) => Member | undefined): { name: string; agent: boolean; bot: boolean; member?: Member } {
  const person = message.authorMemberId ? member(message.authorMemberId) : undefined;
  if (person) return { name: person.displayName, agent: person.kind === "agent", bot: false, member: person };
  if (message.bot) return { name: message.bot.name, agent: false, bot: true };
  if (message.formerAuthor) return { name: message.formerAuthor.displayName, agent: false, bot: false };
  return { name: "Removed member", agent: false, bot: false };
}

function PinsPopover({ room, onJump }: { room: Conversation; onJump: (message: Message) => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const pins = ws.state.pins[room.id] as readonly PinEntry[] | undefined;
  const { loadPins } = ws;
  useEffect(() => {
    if (!pins) loadPins(room.id).catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }));
  }, [pins, loadPins, room.id, toast]);

  const count = pins?.length ?? 0;
  const sub = count > 0 ? `${count} ${count === 1 ? "message" : "messages"} · newest first` : undefined;
  let body: ReactNode;
  if (!pins) body = <div className="qv-headerpop__empty">Loading…</div>;
  else if (pins.length === 0)
    body = (
      <div className="qv-headerpop__empty">
        <b>Nothing pinned yet.</b>
        <span>
          Hover a message, open <kbd>⋯</kbd> and choose Pin. Pins are shared with everyone in the room.
        </span>
      </div>
    );
  else
    body = (
      <ul className="qv-pins">
        {pins.map((pin) => {
          const message = pin.message;
          if (!message) return null;
          const author = authorOf(message, (id) => ws.member(id));
          const text = markdownToPlainText(message.body ?? "") || summarizeFileNames((message.attachments ?? []).map((a) => a.name));
          return (
            <li key={pin.messageId} className="qv-pins__item">
              {author.bot ? (
                <BotAvatar name={author.name} size={24} />
              ) : (
                <Avatar name={author.name} handle={author.member?.handle} kind={author.agent ? "agent" : "human"} memberId={author.member?.id} photo={author.member?.photoUrl} size={24} />
              )}
              <div className="qv-pins__main">
                <div className="qv-pins__meta">
                  <b>{author.name}</b>
                  {author.agent ? <span className="qv-pins__agent">agent</span> : null}
                  <span>{formatWhen(message.createdAt)}</span>
                </div>
                <div className="qv-pins__text">{text}</div>
                {pin.pinnedBy ? (
                  <div className="qv-pins__by">
                    Pinned by {firstName(ws.displayName(pin.pinnedBy))} · {formatWhenToday(pin.pinnedAt).toLowerCase()}
                  </div>
                ) : null}
              </div>
              <button type="button" className="qv-pins__jump" onClick={() => onJump(message)}>
                Jump
              </button>
              <IconButton
                icon="pin-off"
                label="Unpin"
                size="sm"
                onClick={() =>
                  ws.api.unpin(pin.messageId).then(
                    () => toast("Unpinned"),
                    (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
                  )
                }
              />
            </li>
          );
        })}
      </ul>
    );
  return (
    <HeaderPopover title={`Pinned in #${room.name}`} sub={sub} label={`Pinned in #${room.name}`}>
      {body}
    </HeaderPopover>
  );
}

interface MenuItem {
  key: string;
  icon?: AnyIconName;
  label: ReactNode;
  hint?: ReactNode;
  danger?: boolean;
  checked?: boolean;
  run: () => void;
}

function RoomOptionsMenu({
  room,
  onClose,
  onDetails,
  onEdit,
  onSearch,
  onLifecycle,
}: {
  room: Conversation;
  onClose: () => void;
  onDetails: () => void;
  onEdit: () => void;
  onSearch: () => void;
  onLifecycle: (action: LifecycleAction) => void;
}) {
  const ws = useWorkspace();
  const toast = useToast();
  const menu = useRef<HTMLDivElement>(null);
  const { allowed, archived } = useRoomArchiveState(room);
  const { restore } = useRestoreRoom(room);
  const [armed, setArmed] = useState(false);

  useEffect(() => {
    menu.current?.querySelector<HTMLElement>('[role^="menuitem"]')?.focus();
  }, []);
  useEffect(() => {
    if (!armed) return;
    const timer = setTimeout(() => setArmed(false), 4000);
    return () => clearTimeout(timer);
  }, [armed]);

  const act = (run: () => void) => () => {
    onClose();
    run();
  };

  const setNotify = (level: NotifyLevel) =>
    ws.api.setNotify(room.id, level).then(
      (answer: Conversation) => {
        ws.upsertConversation(answer);
        toast(level === "off" ? `Muted #${room.name}` : level === "all" ? "You'll be notified about every message" : "Only @mentions and agent replies");
      },
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );

  const leave = () =>
    ws.api.leaveRoom(room.id).then(
      () => toast(`You left #${room.name}`),
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );

  const groups: MenuItem[][] = [
    [
      { key: "details", icon: "info", label: "Room details…", run: act(onDetails) },
      ...(archived ? [] : [{ key: "edit", icon: "pencil" as const, label: "Edit name, topic & appearance…", run: act(onEdit) }]),
      { key: "search", icon: "search", label: "Search in this room", hint: `${modKeyLabel}F`, run: act(onSearch) },
      {
        key: "link",
        icon: "link",
        label: "Copy link to room",
        run: act(() => void copyText(roomLink(ws.account.server, room.id)).then((ok) => (ok ? toast("Link copied") : toast("Couldn't copy the link.", { tone: "danger" })))),
      },
    ],
  ];
  if (allowed) {
    groups.push(
      archived
        ? [
            { key: "restore", icon: "rotate-ccw", label: "Restore room", run: act(() => void restore()) },
            { key: "move", icon: "arrow-right-left", label: "Move to another workspace…", run: act(() => onLifecycle("move")) },
            { key: "delete", icon: "trash-2", label: "Delete room…", danger: true, run: act(() => onLifecycle("delete")) },
          ]
        : [
            { key: "archive", icon: "archive", label: "Archive room…", run: act(() => onLifecycle("archive")) },
            { key: "move", icon: "arrow-right-left", label: "Move to another workspace…", run: act(() => onLifecycle("move")) },
          ],
    );
  }

  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    const items = Array.from(menu.current?.querySelectorAll<HTMLElement>('[role^="menuitem"]') ?? []);
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = event.key === "ArrowDown" ? (at + 1) % items.length : (at - 1 + items.length) % items.length;
    items[next]?.focus();
  };

  const item = (entry: MenuItem) => (
    <button key={entry.key} type="button" role="menuitem" className={entry.danger ? "qv-menu__item qv-menu__item--danger" : "qv-menu__item"} onClick={entry.run}>
      {entry.icon ? <Icon name={entry.icon} size={15} /> : null}
      <span className="qv-roomopts__label">{entry.label}</span>
      {entry.hint ? <span className="qv-roomopts__hint">{entry.hint}</span> : null}
    </button>
  );

  return (
    <div ref={menu} className="qv-menu qv-roomopts" role="menu" aria-label={`#${room.name} options`} style={{ width: 280 }} onKeyDown={onKeyDown}>
      {groups.map((group, index) => (
        <div key={index} className="qv-roomopts__group">
          {index > 0 ? <div className="qv-menu__separator" role="separator" /> : null}
          {group.map(item)}
        </div>
      ))}
      <div className="qv-menu__separator" role="separator" />
      <div className="qv-roomopts__title">Notify me about</div>
      {NOTIFY_LEVELS.map((level) => (
        <button
          key={level}
          type="button"
          role="menuitemradio"
          aria-checked={(room.notify ?? "mentions") === level}
          className="qv-menu__item"
          onClick={act(() => void setNotify(level))}
        >
          <Icon name={(room.notify ?? "mentions") === level ? "circle-dot" : "circle"} size={14} />
          <span className="qv-roomopts__label">{notifyLevelLabel(level, room)}</span>
        </button>
      ))}
      <div className="qv-menu__separator" role="separator" />
      <button
        type="button"
        role="menuitem"
        className={armed ? "qv-menu__item qv-menu__item--danger" : "qv-menu__item"}
        onClick={() => {
          if (!armed) {
            setArmed(true);
            return;
          }
          onClose();
          void leave();
        }}
      >
        <Icon name={armed ? "triangle-alert" : "log-out"} size={15} />
        <span className="qv-roomopts__label">
          {armed ? (room.private ? "Leave; someone has to add you back" : "Leave; rejoin from Browse rooms") : `Leave #${room.name}`}
        </span>
      </button>
    </div>
  );
}

export interface RoomHeaderActionsProps {
  room: Conversation;
  compact: boolean;
  onEdit: () => void;
  onAddPeople: () => void;
  onDetails: () => void;
  onSearch: () => void;
  onJump: (message: Message) => void;
  openAgent: (agent: Member) => void;
  onLifecycle: (action: LifecycleAction) => void;
  /** The participants button of the conversations area, when it is there. */
  participants?: ReactNode;
}

type Open = "pins" | "options" | null;

export function RoomHeaderActions({ room, compact, onEdit, onDetails, onSearch, onJump, onLifecycle, participants }: RoomHeaderActionsProps) {
  const [open, setOpen] = useState<Open>(null);
  const box = useRef<HTMLDivElement>(null);
  useOutsidePointerDown(open !== null, () => setOpen(null), [box]);
  useEffect(() => setOpen(null), [room.id]);
  useEscapeLayer(open !== null, () => setOpen(null));

  const toggle = (which: Open) => setOpen((now) => (now === which ? null : which));
  const pinCount = room.pinCount ?? 0;
  return (
    <div className="qv-roomactions" ref={box}>
      {!compact ? (
        <button
          type="button"
          className="qv-roomactions__pins"
          aria-label={pinCount > 0 ? `Pinned (${pinCount})` : "Pinned"}
          title="Pinned"
          aria-pressed={open === "pins"}
          onClick={() => toggle("pins")}
        >
          <Icon name="pin" size={16} />
          {pinCount > 0 ? <span className="qv-roomactions__count">{pinCount}</span> : null}
        </button>
      ) : null}
      {participants}
      <IconButton icon="ellipsis" label="Room options" aria-pressed={open === "options"} onClick={() => toggle("options")} />
      {open === "pins" ? (
        <div className="qv-roomactions__pop">
          <PinsPopover
            room={room}
            onJump={(message) => {
              setOpen(null);
              onJump(message);
            }}
          />
        </div>
      ) : null}
      {open === "options" ? (
        <div className="qv-roomactions__pop">
          <RoomOptionsMenu room={room} onClose={() => setOpen(null)} onDetails={onDetails} onEdit={onEdit} onSearch={onSearch} onLifecycle={onLifecycle} />
        </div>
      ) : null}
    </div>
  );
}
