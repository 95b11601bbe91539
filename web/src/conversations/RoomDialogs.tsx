import { useEffect, useMemo, useRef, useState, type CSSProperties, type KeyboardEvent, type ReactNode } from "react";
import { hasFeature } from "../api/features";
import type { BrowseRoom } from "../api/client";
import type { Conversation, Member } from "../api/types";
import { firstName, joinWithAnd, pluralize } from "../lib/format";
import {
  Avatar,
  BASIC_ROOM_ICON_IDS,
  Button,
  EmptyState,
  Field,
  Icon,
  Modal,
  ROOM_ICON_IDS,
  ROOM_ICON_LABELS,
  RoomIcon,
  TextInput,
  roomIconId,
  useToast,
  type RoomIconId,
} from "../ui";
import { useWorkspace } from "../workspace/context";
import { RoomTile } from "../workspace/glyphs";
import { capitalise, roomNameError, roomSlug } from "./roomRules";
import { automaticRoomColour, ROOM_COLOURS, roomColourValue } from "../ui/roomColours";
import "./rooms.css";
import "../workspace/workspace.css";

/*
 * The dialogs through which rooms come to be and change: create, browse and
 * join, edit (name, topic, icon, colour) and add people.
 */

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

/** A dialog's title with the line under it. */
function RoomTitle({ children, sub }: { children: ReactNode; sub?: ReactNode }) {
  return (
    <span className="qv-roomtitle">
      <span className="qv-roomtitle__main">{children}</span>
      {sub ? <span className="qv-roomtitle__sub">{sub}</span> : null}
    </span>
  );
}

/** Agents the user may use that aren't stand-ins: what a private room can take in. */
function useUsableAgentsToAdd(): Member[] {
  const ws = useWorkspace();
  return ws.agents.filter((a) => ws.canUseAgent(a) && a.agent?.job !== "stand_in" && !a.hidden && !a.removedAt);
}

function PrivacyChoice({ value, onChange }: { value: boolean; onChange: (privateRoom: boolean) => void }) {
  const { state } = useWorkspace();
  const card = (privateRoom: boolean, icon: "hash" | "lock", title: string, detail: string) => (
    <button
      type="button"
      role="radio"
      aria-checked={value === privateRoom}
      className={value === privateRoom ? "qv-privacy__card is-on" : "qv-privacy__card"}
      onClick={() => onChange(privateRoom)}
    >
      <Icon name={icon} size={16} />
      <span>
        <b>{title}</b>
        <span className="qv-privacy__detail">{detail}</span>
      </span>
    </button>
  );
  return (
    <div className="qv-privacy" role="radiogroup" aria-label="Who can find it">
      {card(false, "hash", "Public", `Anyone in ${state.workspace.name} can find it in Browse rooms and join.`)}
      {card(true, "lock", "Private", "Only people and agents who are added. Hidden from everyone else, workspace owners included.")}
    </div>
  );
}

interface MemberPickerProps {
  people: Member[];
  agents: Member[];
  selected: string[];
  onToggle: (id: string) => void;
  agentNote?: ReactNode;
}

function MemberPicker({ people, agents, selected, onToggle, agentNote }: MemberPickerProps) {
  const ws = useWorkspace();
  const [query, setQuery] = useState("");
  const wanted = query.trim().toLowerCase().replace(/^@/, "");
  const match = (m: Member) => `${m.displayName} ${m.handle}`.toLowerCase().includes(wanted);
  const shownPeople = people.filter(match);
  const shownAgents = agents.filter(match);
  const chosen = [...people, ...agents].filter((m) => selected.includes(m.id));
  const row = (m: Member) => (
    <label key={m.id} className="qv-picker__row">
      <input type="checkbox" checked={selected.includes(m.id)} onChange={() => onToggle(m.id)} />
      <Avatar name={m.displayName} handle={m.handle} kind={m.kind} memberId={m.id} photo={m.photoUrl} size={24} />
      <span className="qv-picker__name">{m.displayName}</span>
      <span className="qv-picker__handle">
        @{m.handle}
        {m.kind === "agent"
          ? ` · ${m.agent?.ownerMemberId === ws.me.id ? "yours" : `${firstName(ws.displayName(m.agent?.ownerMemberId))}'s`}`
          : ""}
      </span>
    </label>
  );
  return (
    <div className="qv-picker">
      <TextInput
        aria-label="Find people or agents"
        placeholder={agents.length > 0 ? "Find people or agents" : "Find people"}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
      />
      {chosen.length > 0 ? (
        <div className="qv-picker__chips" aria-label="Added">
          {chosen.map((m) => (
            <button key={m.id} type="button" className="qv-picker__chip" aria-label={`Remove ${m.displayName}`} onClick={() => onToggle(m.id)}>
              {firstName(m.displayName)} <Icon name="x" size={11} />
            </button>
          ))}
        </div>
      ) : null}
      <div className="qv-picker__list">
        {shownPeople.length > 0 ? <div className="qv-picker__heading">People</div> : null}
        {shownPeople.map(row)}
        {shownAgents.length > 0 ? <div className="qv-picker__heading">Agents</div> : null}
        {shownAgents.map(row)}
        {shownPeople.length + shownAgents.length === 0 ? (
          <div className="qv-picker__empty">{wanted ? `No one called “${query.trim()}”.` : "Nobody else is in this workspace yet."}</div>
        ) : null}
      </div>
      {agentNote ? <div className="qv-picker__note">{agentNote}</div> : null}
    </div>
  );
}

export function CreateRoomDialog({ onClose, onCreated }: { onClose: () => void; onCreated: (room: Conversation) => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const nameRef = useRef<HTMLInputElement>(null);
  const [typed, setTyped] = useState("");
  const [topic, setTopic] = useState("");
  const [privateRoom, setPrivate] = useState(false);
  const [chosen, setChosen] = useState<string[]>([]);
  const [browsed, setBrowsed] = useState<string[]>([]);
  const [tried, setTried] = useState(false);
  const [serverError, setServerError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const people = ws.people.filter((p) => p.id !== ws.me.id && !p.removedAt);
  const agents = useUsableAgentsToAdd();
  const offeredAgents = privateRoom ? agents : [];

  useEffect(() => {
    nameRef.current?.focus();
    let current = true;
    ws.api.browseRooms().then(
      (list) => current && setBrowsed((Array.isArray(list) ? list : []).map((r: BrowseRoom) => r.name)),
      () => undefined,
    );
    return () => {
      current = false;
    };
    // Once, when the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const slug = roomSlug(typed);
  const taken = useMemo(
    () => [...ws.state.conversations.values(), ...Object.values(ws.state.archived)].filter((c) => c.kind === "room").map((c) => c.name ?? "").concat(browsed),
    [ws.state.conversations, ws.state.archived, browsed],
  );
  const nameError = roomNameError(slug, taken);
  const shownError = serverError ?? (typed.trim() || tried ? nameError : null);

  const submit = async () => {
    setTried(true);
    if (nameError || creating) {
      nameRef.current?.focus();
      return;
    }
    setCreating(true);
    try {
      const room = (await ws.api.createRoom({
        name: slug,
        topic: topic.trim(),
        private: privateRoom,
        memberIds: chosen.filter((id) => people.some((p) => p.id === id)),
        agentIds: chosen.filter((id) => offeredAgents.some((a) => a.id === id)),
      })) as Conversation;
      ws.upsertConversation(room);
      toast(privateRoom ? `Created #${room.name}. Only the people and agents in it can see it.` : `Created #${room.name}`);
      onCreated(room);
    } catch (failure) {
      setServerError(errorText(failure));
      setCreating(false);
    }
  };

  const names = ["You", ...chosen.map((id) => firstName(ws.displayName(id)))];
  return (
    <Modal
      inline
      width={580}
      onClose={onClose}
      header={<RoomTitle sub="Rooms are where people and agents work together.">Create a room</RoomTitle>}
      footer={
        <>
          <span className="qv-roomdialog__who">{joinWithAnd(names)}</span>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button icon={privateRoom ? "lock" : undefined} disabled={creating} onClick={() => void submit()}>
            {privateRoom ? "Create private room" : "Create room"}
          </Button>
        </>
      }
    >
      <form
        className="qv-roomdialog"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <Field
          label="Name"
          error={shownError}
          hint={slug ? `People and agents mention it as #${slug}` : "Lowercase letters, numbers and dashes. Spaces become dashes."}
        >
          <span className="qv-roomdialog__name">
            <Icon name={privateRoom ? "lock" : "hash"} size={14} />
            <TextInput
              ref={nameRef}
              aria-label="Room name"
              placeholder="e.g. launch-plan"
              maxLength={50}
              spellCheck={false}
              value={typed}
              invalid={Boolean(shownError)}
              onChange={(event) => {
                setTyped(event.target.value);
                setServerError(null);
              }}
            />
          </span>
        </Field>
        <Field label="Topic" hint="Optional. One line under the name; agents read it too.">
          <TextInput aria-label="Topic" placeholder="What it's for" maxLength={80} value={topic} onChange={(event) => setTopic(event.target.value)} />
        </Field>
        <div className="qv-field">
          <span className="qv-field__label">Who can find it</span>
          <PrivacyChoice value={privateRoom} onChange={setPrivate} />
          <span className="qv-field__hint">You can't change this once it's created.</span>
        </div>
        <div className="qv-field">
          <span className="qv-field__label">{privateRoom ? "Add people and agents" : "Add people"}</span>
          <MemberPicker
            people={people}
            agents={offeredAgents}
            selected={chosen}
            onToggle={(id) => setChosen((now) => (now.includes(id) ? now.filter((x) => x !== id) : [...now, id]))}
            agentNote={
              privateRoom ? (
                <>
                  <Icon name="eye" size={13} /> Agents added now can read everything said here. Others can be brought in later.
                </>
              ) : (
                <>
                  <Icon name="sparkle" size={13} /> Agents need no adding: anyone they're shared with can mention them here.
                </>
              )
            }
          />
        </div>
        <button type="submit" hidden />
      </form>
    </Modal>
  );
}

export function BrowseRoomsDialog({ onClose, onOpen, onCreate }: { onClose: () => void; onOpen: (id: string) => void; onCreate: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [rooms, setRooms] = useState<BrowseRoom[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [query, setQuery] = useState("");
  const [joining, setJoining] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    ws.api.browseRooms().then(
      (list) => current && setRooms(Array.isArray(list) ? list : []),
      (error: unknown) => current && setFailure(errorText(error)),
    );
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once, when the dialog opens
  }, []);

  const wanted = query.trim().toLowerCase().replace(/^#/, "");
  const shown = (rooms ?? []).filter((r) => `${r.name} ${String(r.topic ?? "")}`.toLowerCase().includes(wanted));

  const choose = async (room: BrowseRoom) => {
    if (room.joined) {
      onOpen(room.id);
      return;
    }
    setJoining(room.id);
    try {
      const joined = (await ws.api.joinRoom(room.id)) as Conversation;
      ws.upsertConversation(joined);
      toast(`You joined #${room.name}`);
      onOpen(room.id);
    } catch (error) {
      toast(errorText(error), { tone: "danger" });
      setJoining(null);
    }
  };

  const count = rooms ? `${rooms.length} ${rooms.length === 1 ? "public room" : "public rooms"} in ${ws.state.workspace.name}` : undefined;
  let body: ReactNode;
  if (failure) body = <EmptyState icon="circle-alert">{failure}</EmptyState>;
  else if (!rooms) body = <div className="qv-browse__empty">Loading…</div>;
  else if (shown.length === 0) body = <div className="qv-browse__empty">{wanted ? `No public room matches “${query.trim()}”.` : "No public rooms yet."}</div>;
  else
    body = (
      <ul className="qv-browse__list">
        {shown.map((room) => {
          const members = Number(room.memberCount ?? 0);
          return (
            <li key={room.id} className="qv-browse__row" onClick={() => joining === null && void choose(room)}>
              <span className="qv-browse__hash">#</span>
              <span className="qv-browse__text">
                <span className="qv-browse__name">
                  {room.name}
                  {room.joined ? (
                    <span className="qv-browse__joined">
                      <Icon name="check" size={12} /> Joined
                    </span>
                  ) : null}
                </span>
                <span className="qv-browse__meta">
                  {members} {members === 1 ? "member" : "members"}
                  {room.topic ? ` · ${String(room.topic)}` : ""}
                </span>
              </span>
              <Button
                size="sm"
                variant={room.joined ? "secondary" : "primary"}
                disabled={joining !== null}
                onClick={(event) => {
                  event.stopPropagation();
                  void choose(room);
                }}
              >
                {room.joined ? "Open" : "Join"}
              </Button>
            </li>
          );
        })}
      </ul>
    );

  return (
    <Modal
      inline
      width={560}
      onClose={onClose}
      header={<RoomTitle sub={count}>Browse rooms</RoomTitle>}
      footer={
        <>
          <span className="qv-browse__foot">
            <Icon name="lock" size={13} /> Private rooms aren't listed: someone in one adds you.
          </span>
          <Button variant="secondary" icon="plus" onClick={onCreate}>
            Create a room
          </Button>
        </>
      }
    >
      <TextInput autoFocus aria-label="Find a room" placeholder="Find a room by name or topic" value={query} onChange={(event) => setQuery(event.target.value)} />
      {body}
    </Modal>
  );
}

function RoomIconPicker({ value, onChange, all }: { value: RoomIconId; onChange: (icon: RoomIconId) => void; all: boolean }) {
  const grid = useRef<HTMLDivElement>(null);
  const icons = all ? ROOM_ICON_IDS : BASIC_ROOM_ICON_IDS;
  const onKeyDown = (event: KeyboardEvent) => {
    const steps: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1 };
    let columns = 10;
    if (grid.current) {
      const template = getComputedStyle(grid.current).gridTemplateColumns;
      const count = template && template !== "none" ? template.split(" ").length : 0;
      if (count > 0) columns = count;
    }
    steps.ArrowUp = -columns;
    steps.ArrowDown = columns;
    const step = steps[event.key];
    if (step === undefined) return;
    event.preventDefault();
    const at = Math.max(0, icons.indexOf(value));
    const next = Math.max(0, Math.min(icons.length - 1, at + step));
    onChange(icons[next]!);
    grid.current?.querySelectorAll<HTMLButtonElement>("button")[next]?.focus();
  };
  return (
    <div className="qv-field">
      <span className="qv-field__label">Icon {ROOM_ICON_LABELS[value]}</span>
      <div ref={grid} className="qv-iconpick" role="radiogroup" aria-label="Icon" onKeyDown={onKeyDown}>
        {icons.map((icon) => (
          <button
            key={icon}
            type="button"
            role="radio"
            aria-checked={icon === value}
            aria-label={ROOM_ICON_LABELS[icon]}
            title={ROOM_ICON_LABELS[icon]}
            tabIndex={icon === value ? 0 : -1}
            className={icon === value ? "qv-iconpick__item is-on" : "qv-iconpick__item"}
            onClick={() => onChange(icon)}
          >
            <RoomIcon icon={icon} size={16} />
          </button>
        ))}
      </div>
      <span className="qv-field__hint">The # is every room's default. Another icon replaces it only for this room.</span>
    </div>
  );
}

function RoomColourPicker({ roomId, value, onChange }: { roomId: string; value: string | null; onChange: (colour: string | null) => void }) {
  return (
    <div className="qv-field">
      <span className="qv-field__label">Colour {value ? capitalise(value) : "Automatic"}</span>
      <div className="qv-colourpick" role="radiogroup" aria-label="Colour">
        <button
          type="button"
          role="radio"
          aria-checked={value === null}
          aria-label="Automatic"
          title="Automatic: picked from the room, the same on every device"
          className={value === null ? "qv-colourpick__swatch qv-colourpick__swatch--auto is-on" : "qv-colourpick__swatch qv-colourpick__swatch--auto"}
          style={{ "--sw": automaticRoomColour(roomId) } as CSSProperties}
          onClick={() => onChange(null)}
        >
          Auto
        </button>
        {ROOM_COLOURS.map(([key, colour]) => (
          <button
            key={key}
            type="button"
            role="radio"
            aria-checked={value === key}
            aria-label={key}
            title={capitalise(key)}
            className={value === key ? "qv-colourpick__swatch is-on" : "qv-colourpick__swatch"}
            style={{ "--sw": colour } as CSSProperties}
            onClick={() => onChange(key)}
          >
            {value === key ? <Icon name="check" size={12} /> : null}
          </button>
        ))}
      </div>
      <span className="qv-field__hint">The colour is separate from the icon. Everyone sees the same one.</span>
    </div>
  );
}

function RoomAppearancePreview({ room }: { room: Conversation }) {
  const members = room.memberIds.length;
  return (
    <div className="qv-roompreview" aria-label="Preview">
      <div className="qv-roompreview__label">Sidebar</div>
      <div className="qv-roompreview__sidebar">
        <span className="qv-roompreview__row">
          <span className="qv-roomtile" style={{ width: 20, height: 20 }}>
            <Icon name="message-square" size={14} />
          </span>
          another-room
        </span>
        <span className="qv-roompreview__row is-on">
          <RoomTile conversation={room} size={20} />
          {room.name}
        </span>
      </div>
      <div className="qv-roompreview__label">Room header</div>
      <div className="qv-roompreview__header">
        <RoomTile conversation={room} size={28} />
        <span>
          <b>{room.name}</b>
          {room.topic ? <span className="qv-roompreview__topic">{room.topic}</span> : null}
        </span>
      </div>
      <div className="qv-roompreview__label">Mention</div>
      <div>
        Notes are in{" "}
        <span className="qv-roomref">
          <RoomIcon icon={room.icon} size={12} />
          {room.name}
        </span>
        .
      </div>
      <div className="qv-roompreview__label">Search</div>
      <div className="qv-roompreview__row">
        <RoomTile conversation={room} size={20} />
        <span>
          {room.name} <span className="qv-roompreview__topic">Room · {pluralize(members, "member")}</span>
        </span>
      </div>
    </div>
  );
}

export function EditRoomDialog({ room, onClose }: { room: Conversation; onClose: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const icons = hasFeature(ws.state.workspace, "room-icons");
  const appearance = hasFeature(ws.state.workspace, "room-appearance");
  const [name, setName] = useState(room.name ?? "");
  const [topic, setTopic] = useState(room.topic ?? "");
  const [icon, setIcon] = useState<RoomIconId>(roomIconId(room.icon));
  const [colour, setColour] = useState<string | null>(roomColourValue(room.color) ? room.color! : null);
  const [serverError, setServerError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const badName = !/^[a-z0-9-]+$/.test(name);
  const nameError = badName ? "Lowercase letters, numbers and dashes only." : serverError;

  const save = async () => {
    if (badName || saving) return;
    setSaving(true);
    const fields: Record<string, unknown> = { name, topic };
    if (icons && icon !== roomIconId(room.icon)) fields.icon = icon;
    const before = roomColourValue(room.color) ? room.color! : null;
    if (appearance && colour !== before) fields.color = colour;
    try {
      ws.upsertConversation((await ws.api.updateRoom(room.id, fields)) as Conversation);
      toast("Room updated");
      onClose();
    } catch (failure) {
      setServerError(errorText(failure));
      setSaving(false);
    }
  };

  const server = ws.account.server.replace(/^[a-z]+:\/\//i, "");
  const edited: Conversation = { ...room, name, topic, icon, color: colour ?? undefined };
  const form = (
    <form
      className="qv-roomdialog"
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
    >
      <Field label="Name" error={nameError} hint="People and agents mention it as #name.">
        <TextInput
          autoFocus
          mono
          aria-label="Name"
          value={name}
          invalid={Boolean(nameError)}
          onChange={(event) => {
            setName(event.target.value);
            setServerError(null);
          }}
        />
      </Field>
      <Field label="Topic" hint="One line under the room name. Agents read it too.">
        <TextInput aria-label="Topic" maxLength={80} value={topic} onChange={(event) => setTopic(event.target.value)} />
      </Field>
      {icons ? (
        <>
          <RoomIconPicker value={icon} onChange={setIcon} all={appearance} />
          {appearance ? <RoomColourPicker roomId={room.id} value={colour} onChange={setColour} /> : null}
        </>
      ) : (
        <div className="qv-field">
          <span className="qv-field__label">Icon</span>
          <span className="qv-roomdialog__noicon">
            <Icon name="hash" size={16} /> Icons can't be changed yet: {server} needs a server update.
          </span>
        </div>
      )}
      <button type="submit" hidden />
    </form>
  );
  return (
    <Modal
      inline
      width={icons ? 880 : 460}
      onClose={onClose}
      header={`Edit #${room.name}`}
      footer={
        <>
          {icons ? (
            <Button
              variant="ghost"
              title="The # icon and the colour picked from the room"
              disabled={icon === "hash" && colour === null}
              onClick={() => {
                setIcon("hash");
                setColour(null);
              }}
            >
              Reset to default
            </Button>
          ) : null}
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={badName || saving} onClick={() => void save()}>
            Save
          </Button>
        </>
      }
    >
      {icons ? (
        <div className="qv-roomdialog__split">
          {form}
          <RoomAppearancePreview room={edited} />
        </div>
      ) : (
        form
      )}
    </Modal>
  );
}

export function AddPeopleDialog({ room, onClose }: { room: Conversation; onClose: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [chosen, setChosen] = useState<string[]>([]);
  const [sending, setSending] = useState(false);
  const outside = ws.people.filter((p) => !room.memberIds.includes(p.id) && !p.removedAt);

  const add = async () => {
    setSending(true);
    try {
      ws.upsertConversation((await ws.api.addRoomMembers(room.id, chosen)) as Conversation);
      toast(chosen.length === 1 ? "Added 1 person" : `Added ${chosen.length} people`);
      onClose();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setSending(false);
    }
  };

  return (
    <Modal
      inline
      width={420}
      onClose={onClose}
      header={`Add people to #${room.name}`}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={chosen.length === 0 || sending} onClick={() => void add()}>
            Add to room
          </Button>
        </>
      }
    >
      {outside.length === 0 ? (
        <p className="qv-picker__empty">Everyone in {ws.state.workspace.name} is already here.</p>
      ) : (
        <div className="qv-picker__list">
          {outside.map((m) => (
            <label key={m.id} className="qv-picker__row">
              <input
                type="checkbox"
                checked={chosen.includes(m.id)}
                onChange={() => setChosen((now) => (now.includes(m.id) ? now.filter((x) => x !== m.id) : [...now, m.id]))}
              />
              <Avatar name={m.displayName} handle={m.handle} memberId={m.id} photo={m.photoUrl} size={24} />
              <span className="qv-picker__name">{m.displayName}</span>
              <span className="qv-picker__handle">@{m.handle}</span>
            </label>
          ))}
        </div>
      )}
      <p className="qv-picker__note">
        {room.private
          ? "This room is private: the people you add can read everything said in it. Add agents from Room details."
          : "Agents don't need adding: anyone who can use an agent can mention it in any public room they're in."}
      </p>
    </Modal>
  );
}
