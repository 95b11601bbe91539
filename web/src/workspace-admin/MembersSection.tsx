import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useAgentOwnershipApi } from "../agents/ownershipApi";
import { errorText } from "../api/errors";
import { hasFeature } from "../api/features";
import type { Member } from "../api/types";
import { copyText } from "../lib/shell";
import { useProfileCard } from "../profile/ProfileCardProvider";
import { StatusEmoji } from "../profile/StatusEmoji";
import { SectionHeader } from "../settings/blocks";
import type { SectionProps } from "../settings/sectionProps";
import { Avatar, Badge, Button, Icon, IconButton, Modal, TextInput, useEscapeLayer, usePopoverPosition, useToast, type AnyIconName } from "../ui";
import { useWorkspace } from "../workspace/context";
import { formatShortDate, MEMBER_SEARCH_FROM, memberMatches, memberOrder, plural } from "./adminRules";
import "./workspace-admin.css";

const MENU_WIDTH = 210;
const MENU_HEIGHT = 220;
const COPY_FAILED = "Couldn't copy. Select it and copy it yourself.";

interface MenuItem {
  label: string;
  icon: AnyIconName;
  run: () => void;
}

function RowMenu({ person, items }: { person: Member; items: MenuItem[] }) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const place = usePopoverPosition(button, open, MENU_WIDTH, MENU_HEIGHT);

  useEffect(() => {
    if (!open) return;
    menu.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    const away = (event: PointerEvent) => {
      if (!menu.current?.contains(event.target as Node) && !button.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("pointerdown", away, true);
    return () => document.removeEventListener("pointerdown", away, true);
  }, [open]);

  useEscapeLayer(open, () => {
    setOpen(false);
    button.current?.focus();
  });

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const entries = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = entries.indexOf(document.activeElement as HTMLElement);
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const next = event.key === "ArrowDown" ? (at + 1) % entries.length : (at - 1 + entries.length) % entries.length;
      entries[next]?.focus();
    } else if (event.key === "Tab") {
      setOpen(false);
    }
  };

  const right = button.current?.getBoundingClientRect().right ?? MENU_WIDTH + 8;
  return (
    <>
      <button
        ref={button}
        type="button"
        className="qv-iconbtn qv-iconbtn--sm"
        title={`More for ${person.displayName}`}
        aria-label={`More for ${person.displayName}`}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <Icon name="ellipsis" size={14} />
      </button>
      {open && place ? (
        <div
          ref={menu}
          role="menu"
          className="wa-menu"
          style={{ position: "fixed", width: MENU_WIDTH, left: Math.max(8, Math.min(place.left, right - MENU_WIDTH)), top: place.top, bottom: place.bottom }}
          onKeyDown={onKeyDown}
        >
          {items.map((item) => (
            <button
              key={item.label}
              type="button"
              role="menuitem"
              className="wa-menu__item"
              onClick={() => {
                setOpen(false);
                item.run();
              }}
            >
              <Icon name={item.icon} size={15} />
              {item.label}
            </button>
          ))}
        </div>
      ) : null}
    </>
  );
}

function RoleDialog({ person, onClose }: { person: Member; onClose: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [saving, setSaving] = useState(false);
  const making = person.role !== "owner";
  const confirm = async () => {
    setSaving(true);
    try {
      const answer = (await ws.api.setMemberRole(person.id, making ? "owner" : "member")) as Member;
      if (answer && typeof answer === "object" && answer.id) ws.upsertMember(answer);
      toast(making ? `${person.displayName} is now an owner` : `${person.displayName} is a member again`);
      onClose();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setSaving(false);
    }
  };
  return (
    <Modal
      inline
      width={460}
      header={making ? `Make ${person.displayName} an owner?` : `Remove ${person.displayName} as owner?`}
      onClose={saving ? undefined : onClose}
      footer={
        <>
          <Button variant="secondary" disabled={saving} onClick={onClose}>
            Cancel
          </Button>
          <Button variant={making ? "primary" : "danger"} disabled={saving} onClick={() => void confirm()}>
            {saving ? "Saving…" : making ? "Make owner" : "Remove as owner"}
          </Button>
        </>
      }
    >
      <p className="wa-dialog__text">
        {making
          ? "Owners can change the workspace's name and settings, make a new invite code, manage connections and storage, archive or delete any room they made, and decide who else is an owner. Only give this to someone you trust with all of that."
          : "They stay in the workspace, in their rooms, with the same agents. They lose the owner's settings and powers."}
      </p>
    </Modal>
  );
}

function RemoveDialog({ person, agents, onClose }: { person: Member; agents: number; onClose: () => void }) {
  const ownership = useAgentOwnershipApi();
  const toast = useToast();
  const [saving, setSaving] = useState(false);
  const confirm = async () => {
    setSaving(true);
    try {
      const answer = await ownership.removeMember(person.id);
      const waiting = answer?.agentsWaiting ?? 0;
      toast(`${person.displayName} was removed.${waiting > 0 ? ` ${plural(waiting, "agent", "agents")} wait for a new owner.` : ""}`);
      onClose();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setSaving(false);
    }
  };
  return (
    <Modal
      inline
      width={480}
      header={`Remove ${person.displayName}?`}
      onClose={saving ? undefined : onClose}
      footer={
        <>
          <Button variant="secondary" disabled={saving} onClick={onClose}>
            Cancel
          </Button>
          <Button variant="danger" disabled={saving} onClick={() => void confirm()}>
            Remove
          </Button>
        </>
      }
    >
      <p className="wa-dialog__text">
        They lose access at once: their sessions, API tokens and open windows stop, and they leave every room and project. Their computers disconnect.
        {agents > 0 ? ` Their ${plural(agents, "agent", "agents")} pause, without their MCP servers or private memories, until you or a maintainer hands each to someone.` : ""} What
        they said and did stays theirs.
      </p>
    </Modal>
  );
}

/** Everyone in the workspace, their roles, and for owners the power to change them. */
export function MembersSection({ go, onNavigate }: SectionProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const cards = useProfileCard();
  const [query, setQuery] = useState("");
  const [dialog, setDialog] = useState<{ kind: "role" | "remove"; person: Member } | null>(null);
  const isOwner = ws.me.role === "owner";
  const people = memberOrder(ws.people, ws.me.id);
  const shown = people.filter((p) => memberMatches(p, query, isOwner));
  const agentsOf = (id: string) => ws.agents.filter((a) => a.agent?.ownerMemberId === id && !a.removedAt);
  const canRemove = isOwner && hasFeature(ws.state.workspace, "agent-ownership");
  const rows = useRef<Record<string, HTMLButtonElement | null>>({});

  const copy = (text: string, done: string) =>
    void copyText(text).then((ok) => (ok ? toast(done) : toast(COPY_FAILED, { tone: "danger" })));

  const itemsFor = (person: Member): MenuItem[] => {
    const mine = person.id === ws.me.id;
    const items: MenuItem[] = [
      {
        label: "View profile",
        icon: "user",
        run: () => {
          const anchor = rows.current[person.id];
          if (anchor && cards) cards.open(person.id, anchor);
        },
      },
      mine
        ? { label: "Edit your profile", icon: "pencil", run: () => onNavigate({ tab: "profile" }) }
        : { label: "Message", icon: "message-square", run: () => cards?.message(person.id) },
      { label: "Copy @handle", icon: "at-sign", run: () => copy(`@${person.handle}`, `Copied @${person.handle}`) },
    ];
    if (isOwner && person.email) items.push({ label: "Copy email", icon: "mail", run: () => copy(person.email!, "Email copied") });
    if (canRemove && !mine) items.push({ label: "Remove from workspace", icon: "user-minus", run: () => setDialog({ kind: "remove", person }) });
    if (isOwner) {
      items.push(
        person.role === "owner"
          ? { label: "Remove as owner", icon: "user-minus", run: () => setDialog({ kind: "role", person }) }
          : { label: "Make owner", icon: "shield-check", run: () => setDialog({ kind: "role", person }) },
      );
    }
    return items;
  };

  return (
    <>
      <SectionHeader
        title="Members"
        sub={`${plural(people.length, "person", "people")} in ${ws.state.workspace.name}. Open someone for their profile. Agents are under Agents.`}
        action={
          <Button size="sm" icon="user-plus" onClick={() => go("invitations")}>
            Invite people
          </Button>
        }
      />
      {people.length >= MEMBER_SEARCH_FROM ? (
        <div className="wa-search">
          <Icon name="search" size={15} />
          <TextInput aria-label="Search members" placeholder="Search by name, what they do or @handle" value={query} onChange={(e) => setQuery(e.target.value)} />
          {query ? <IconButton icon="x" label="Clear search" size="sm" onClick={() => setQuery("")} /> : null}
        </div>
      ) : null}
      <div className="wa-members">
        <div className="wa-members__head" aria-hidden="true">
          <span>Name</span>
          <span>Role</span>
          <span>Joined</span>
          <span>Agents</span>
          <span />
        </div>
        {shown.length === 0 ? <p className="wa-empty">Nobody matches “{query}”.</p> : null}
        {shown.map((person) => {
          const agents = agentsOf(person.id);
          const detail = [person.title, isOwner ? person.email : ""].filter(Boolean).join(" · ") || `@${person.handle}`;
          return (
            <div key={person.id} className="wa-member">
              <button type="button" className="wa-member__who" data-profile-handle={person.handle} ref={(el) => void (rows.current[person.id] = el)}>
                <Avatar name={person.displayName} handle={person.handle} photo={person.photoUrl} memberId={person.id} size={36} />
                <span className="wa-member__text">
                  <span className="wa-member__name">
                    {person.displayName}
                    <StatusEmoji handle={person.handle} />
                    {person.pronouns ? <span className="wa-member__pronouns">{person.pronouns}</span> : null}
                    {person.id === ws.me.id ? <span className="wa-member__you">you</span> : null}
                  </span>
                  <span className="wa-member__detail">{detail}</span>
                </span>
              </button>
              <span className="wa-member__role">{person.role === "owner" ? <Badge tone="outline">Owner</Badge> : "Member"}</span>
              <span className="wa-member__joined">{formatShortDate(person.joinedAt)}</span>
              <span className="wa-member__agents" title={agents.map((a) => a.displayName).join(", ") || undefined}>
                {agents.length > 0 ? plural(agents.length, "agent", "agents") : "—"}
              </span>
              <RowMenu person={person} items={itemsFor(person)} />
            </div>
          );
        })}
      </div>
      {dialog?.kind === "role" ? <RoleDialog person={dialog.person} onClose={() => setDialog(null)} /> : null}
      {dialog?.kind === "remove" ? <RemoveDialog person={dialog.person} agents={agentsOf(dialog.person.id).length} onClose={() => setDialog(null)} /> : null}
    </>
  );
}
