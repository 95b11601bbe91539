import { Suspense, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { hasFeature } from "../api/features";
import type { Conversation, Member } from "../api/types";
import { joinWithAnd } from "../lib/format";
import { Avatar, Icon, IconButton, useToast, type AnyIconName } from "../ui";
import { useDismiss } from "../ui/useDismiss";
import { useWorkspace } from "../workspace/context";
import { isReadOnlyConversation } from "../workspace/rules";
import { DELETE_ARMED_MS } from "./MessageActions";
import { isOwnGroupDm, participantsOf } from "./dmRules";
import { ParticipantsPopover } from "./ParticipantsPopover";
import { GuidelineDialog } from "./roomLazy";
import "./actions.css";
import { errorText } from "../api/errors";


/** Moves the focus through a menu's items with the arrow keys, Home and End; Tab closes it. */
function menuKeys(event: KeyboardEvent, box: HTMLElement | null, close: () => void): void {
  if (event.key === "Tab") {
    event.preventDefault();
    close();
    return;
  }
  const items = [...(box?.querySelectorAll<HTMLElement>("[role=menuitem]:not([disabled]), [role=menuitemradio]:not([disabled])") ?? [])];
  if (items.length === 0 || !["ArrowDown", "ArrowUp", "Home", "End"].includes(event.key)) return;
  event.preventDefault();
  const at = items.indexOf(document.activeElement as HTMLElement);
  const next =
    event.key === "Home" ? 0 : event.key === "End" ? items.length - 1 : event.key === "ArrowDown" ? (at + 1) % items.length : (at - 1 + items.length) % items.length;
  items[next]?.focus();
}

/** An icon button with a menu under it. */
export function PopMenu({
  icon,
  label,
  menuLabel,
  disabled,
  children,
  width,
}: {
  icon: AnyIconName;
  label: string;
  menuLabel: string;
  disabled?: boolean;
  width?: number;
  children: (close: () => void) => ReactNode;
}) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const close = () => {
    setOpen(false);
    box.current?.querySelector<HTMLElement>("button")?.focus();
  };
  useDismiss(open, () => setOpen(false), box);
  useLayoutEffect(() => {
    if (open) menu.current?.querySelector<HTMLElement>("[role=menuitem]:not([disabled]), [role=menuitemradio]:not([disabled])")?.focus();
  }, [open]);
  return (
    <div className="qv-dmhead__menu" ref={box}>
      <IconButton icon={icon} label={label} disabled={disabled} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)} />
      {open ? (
        <div ref={menu} className="qv-dmhead__pop qv-popover" role="menu" aria-label={menuLabel} style={width ? { width } : undefined} onKeyDown={(e) => menuKeys(e, menu.current, close)}>
          {children(close)}
        </div>
      ) : null}
    </div>
  );
}

/** The faces of who talks in a conversation the user only watches, and who else watches. */
function WatchersFaces({ conversation }: { conversation: Conversation }) {
  const ws = useWorkspace();
  const observers = new Set(conversation.observerIds ?? []);
  const { people, agents } = participantsOf(conversation, (id) => ws.member(id));
  const talking = people.filter((p) => !observers.has(p.id));
  const watching = [...observers].map((id) => ws.member(id)).filter((m): m is Member => Boolean(m));
  const face = (m: Member) => <Avatar key={m.id} name={m.displayName} handle={m.handle} kind={m.kind} memberId={m.id} photo={m.photoUrl} size={20} />;
  const label = `${talking.length} ${talking.length === 1 ? "person" : "people"}${agents.length > 0 ? `, ${agents.length} ${agents.length === 1 ? "agent" : "agents"}` : ""}`;
  return (
    <div className="qv-watchers">
      <span className="qv-people__faces" aria-label={label} title={label}>
        {[...talking, ...agents].map(face)}
      </span>
      {watching.length > 0 ? (
        <span className="qv-watchers__eye" title={`Watching: ${joinWithAnd(watching.map((m) => m.displayName))}`}>
          <Icon name="eye" size={14} />
          <span className="qv-people__faces">{watching.map(face)}</span> watching
        </span>
      ) : null}
    </div>
  );
}

/** A menu of the agents in a conversation; picking one takes it out. */
function RemoveAgentMenu({ conversation }: { conversation: Conversation }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [busy, setBusy] = useState(false);
  const { agents } = participantsOf(conversation, (id) => ws.member(id));
  if (agents.length === 0) return null;
  const remove = async (agent: Member) => {
    setBusy(true);
    try {
      const answer = (await ws.api.removeAgentFromDm(conversation.id, agent.id)) as Conversation | null;
      if (answer && typeof answer === "object" && "id" in answer) ws.upsertConversation(answer);
      toast(`${agent.displayName} left. It keeps nothing from this conversation.`);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };
  return (
    <PopMenu icon="user-minus" label="Remove an agent" menuLabel="Remove from conversation" disabled={busy}>
      {(close) =>
        agents.map((agent) => (
          <button
            key={agent.id}
            type="button"
            role="menuitem"
            className="qv-moremenu__item"
            onClick={() => {
              close();
              void remove(agent);
            }}
          >
            <Avatar name={agent.displayName} handle={agent.handle} kind="agent" memberId={agent.id} size={20} />
            <span className="qv-moremenu__text">
              <span>{agent.displayName}</span>
              <span className="qv-moremenu__line">@{agent.handle}</span>
            </span>
          </button>
        ))
      }
    </PopMenu>
  );
}

/** Archive or delete a group DM the user started. */
function DmOptionsMenu({ conversation }: { conversation: Conversation }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [armed, setArmed] = useState(false);
  useEffect(() => {
    if (!armed) return undefined;
    const timer = setTimeout(() => setArmed(false), DELETE_ARMED_MS);
    return () => clearTimeout(timer);
  }, [armed]);
  if (!hasFeature(ws.state.workspace, "dm-archive") || !isOwnGroupDm(conversation, ws.me.id)) return null;
  const title = ws.conversationTitle(conversation);
  const run = async (call: () => Promise<unknown>, done: string) => {
    try {
      const answer = (await call()) as Conversation | null;
      if (answer && typeof answer === "object" && "id" in answer) ws.upsertConversation(answer);
      toast(done);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };
  return (
    <PopMenu icon="ellipsis" label="Conversation options" menuLabel={`${title} options`}>
      {(close) => (
        <>
          <button
            type="button"
            role="menuitem"
            className="qv-moremenu__item"
            onClick={() => {
              close();
              void run(() => ws.api.archiveDm(conversation.id), `Archived ${title}. Restore it from Direct messages › Archived.`);
            }}
          >
            <Icon name="archive" size={15} />
            <span className="qv-moremenu__text">Archive conversation</span>
          </button>
          <div className="qv-moremenu__sep" role="separator" />
          <button
            type="button"
            role="menuitem"
            className="qv-moremenu__item qv-moremenu__item--danger"
            onClick={() => {
              if (!armed) {
                setArmed(true);
                return;
              }
              close();
              void run(async () => {
                await ws.api.deleteDm(conversation.id);
                return null;
              }, `Deleted ${title} for everyone.`);
            }}
          >
            <Icon name={armed ? "triangle-alert" : "trash-2"} size={15} />
            <span className="qv-moremenu__text">{armed ? "Delete for everyone, with its files" : "Delete conversation"}</span>
          </button>
        </>
      )}
    </PopMenu>
  );
}

/** The button that shows (or starts) what agents in this conversation are told. */
function GuidelineButton({ conversation }: { conversation: Conversation }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <IconButton icon="file-text" label={conversation.guideline ? "Guideline for agents" : "Write a guideline for agents"} onClick={() => setOpen(true)} />
      {open ? (
        <Suspense fallback={null}>
          <GuidelineDialog conversation={conversation} onClose={() => setOpen(false)} />
        </Suspense>
      ) : null}
    </>
  );
}

/** The header's actions in a direct message. */
export function DmHeaderActions({ conversation, onBring }: { conversation: Conversation; onBring: () => void }) {
  const ws = useWorkspace();
  // An archived conversation can't be posted to, but it isn't watched either.
  if (conversation.archivedAt) return <ParticipantsPopover conversation={conversation} />;
  if (isReadOnlyConversation(conversation)) return <WatchersFaces conversation={conversation} />;
  // The dialog reads the conversation as the store holds it, so a saved guideline shows at once.
  const live = ws.state.conversations.get(conversation.id) ?? conversation;
  return (
    <div className="qv-dmhead">
      <ParticipantsPopover conversation={conversation} />
      {hasFeature(ws.state.workspace, "guidelines") ? <GuidelineButton conversation={live} /> : null}
      <IconButton icon="sparkle" label="Bring in an agent" onClick={onBring} />
      <RemoveAgentMenu conversation={conversation} />
      <DmOptionsMenu conversation={conversation} />
    </div>
  );
}
