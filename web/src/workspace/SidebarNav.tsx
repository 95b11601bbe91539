import { Suspense, useEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import type { SettingsTarget } from "./navigation";
import { landed } from "./landedAreas";
import { TitleBar } from "../ui/TitleBar";
import { hasFeature } from "../api/features";
import type { Conversation, Member } from "../api/types";
import { readPref, writePref } from "../lib/preferences";
import { modKeyLabel } from "../lib/shell";
import { AgentGlyph, AgentPairGlyph, Avatar, Icon, IconButton, PresenceDot, useEscapeLayer, type AnyIconName } from "../ui";
import { ArchivedDmsButton } from "../conversations/ArchivedDmsButton";
import { LazyArchivedDmsDialog } from "../conversations/lazyViews";
import { useWorkspace } from "./context";
import type { AreaPage } from "./frameRules";
import { PairAvatar, RoomTile } from "./glyphs";
import { AppsNavItem } from "../apps/AppsNavItem";
import { Hallway, NavItem, NavSection } from "./navBlocks";
import { Growing } from "../ui/growing";
import { agentRows, agentRowTitle, agentRowTrail, rowCount, rowUnread, sortedDms, sortedRooms, type AgentRow } from "./sidebarRows";
import { UserMenu } from "./UserMenu";
import { HuddleDockSlot, HuddleMarkSlot, InHuddleSlot } from "../huddles/slots";
import { HuddlesNavItem } from "../huddles/HuddlesNavItem";
import { useOptionalInbox } from "../conversations/InboxProvider";
import { CustomEmojiSync } from "../emoji/customEmoji";
import { ScheduledMessagesEntry } from "../schedule/ScheduledMessages";
import { NeedsNewerServerEntry, VersionNotice } from "../updates/ServerViews";
import { KeepAwakeBadge } from "../keepawake/KeepAwakeBadge";
import { shellOf, WorkspaceHeader } from "./WorkspaceSwitcher";
import { KnowledgeNavItem } from "../knowledge/KnowledgeNavItem";
import { AutomationsNavItem } from "../work/automations/AutomationsNavItem";
import { TodosNavItem } from "../work/TodosNavItem";
import { ProjectsNavItem, WorkNavItem } from "../work/WorkNavItem";

const MORE_KEY = "quorvane.sidebar.more";

export interface SidebarNavProps {
  rail?: boolean;
  /** The conversation on the stage; none while an area page shows. */
  activeId: string | null;
  activePage: AreaPage | null;
  openConversation: (id: string) => void;
  openAgentChat: (agentId: string) => void;
  openSearch: () => void;
  newMessage: () => void;
  createRoom: () => void;
  browseRooms: () => void;
  openNotes: () => void;
  openSettings: (target: SettingsTarget) => void;
  onAddServer: () => void;
  openPage: (page: AreaPage) => void;
  /** Folds or unfolds the sidebar; absent in the peek. */
  onToggle?: () => void;
}

/** The Activity entry: how much is new and how many decisions wait, from the inbox. */
function ActivityNavItem({ rail, active, onClick }: { rail?: boolean; active: boolean; onClick: () => void }) {
  const inbox = useOptionalInbox();
  const badge = inbox?.badge ?? 0;
  const waiting = inbox ? inbox.needs.approvals + inbox.needs.permissions : 0;
  let title = "Activity";
  if (badge > 0) title += ` · ${badge} new`;
  if (waiting > 0) title += ` · ${waiting} waiting for you`;
  title += ` · ${modKeyLabel}⇧A`;
  const shown = badge > 99 ? "99+" : String(badge);
  return (
    <NavItem
      rail={rail}
      glyph={<Icon name="inbox" size={15} />}
      label="Activity"
      title={title}
      active={active}
      unread={badge > 0}
      count={rail && badge > 0 ? badge : undefined}
      trailing={
        !rail && (badge > 0 || waiting > 0) ? (
          <span className="ib-navcount">
            {waiting > 0 ? <span className="ib-navcount__dot" role="img" aria-label={`${waiting} waiting for you`} /> : null}
            {badge > 0 ? <span className="ib-navcount__n">{shown}</span> : null}
          </span>
        ) : undefined
      }
      onClick={onClick}
    />
  );
}

function AreaEntry({ rail, icon, label, title, active, onClick }: { rail?: boolean; icon: AnyIconName; label: string; title?: string; active?: boolean; onClick: () => void }) {
  return <NavItem rail={rail} glyph={<Icon name={icon} size={15} />} label={label} title={title ?? label} active={active} onClick={onClick} />;
}

function SidebarMore({ rail, holdsActive, children, names }: { rail?: boolean; holdsActive: boolean; children: ReactNode; names: string[] }) {
  const [stored, setStored] = useState(() => readPref(MORE_KEY) === "open");
  if (rail) return <>{children}</>;
  const open = stored || holdsActive;
  return (
    <>
      <NavItem
        glyph={<Icon name="ellipsis" size={15} />}
        label={
          <>
            More
            {!open ? <span className="ws-more__names">{names.join(", ")}</span> : null}
          </>
        }
        title={open ? "Show fewer" : names.join(", ")}
        trailing={<Icon name={open ? "chevron-down" : "chevron-right"} size={13} />}
        onClick={() => {
          const next = !stored;
          setStored(next);
          writePref(MORE_KEY, next ? "open" : "closed");
        }}
      />
      {open ? <div className="ws-more">{children}</div> : null}
    </>
  );
}

function RoomsMenu({ anchor, onClose, onCreate, onBrowse }: { anchor: HTMLElement | null; onClose: () => void; onCreate: () => void; onBrowse: () => void }) {
  const menu = useRef<HTMLDivElement>(null);
  const shell = shellOf(anchor);
  const [style, setStyle] = useState<React.CSSProperties>({ visibility: "hidden" });
  useEffect(() => {
    if (anchor) {
      const box = anchor.getBoundingClientRect();
      const container = shell?.getBoundingClientRect() ?? { left: 0, top: 0 };
      setStyle({ position: shell ? "absolute" : "fixed", top: box.bottom - container.top + 6, left: Math.max(8, box.right - container.left - 240), width: 240 });
    }
    menu.current?.querySelector<HTMLElement>("button")?.focus();
    const onDown = (event: MouseEvent) => {
      if (event.target instanceof Node && (menu.current?.contains(event.target) || anchor?.contains(event.target))) return;
      onClose();
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [anchor, shell, onClose]);
  useEscapeLayer(true, () => {
    onClose();
    anchor?.focus();
  });
  const onKeyDown = (event: React.KeyboardEvent) => {
    const items = Array.from(menu.current?.querySelectorAll<HTMLElement>("button") ?? []);
    const at = items.indexOf(document.activeElement as HTMLElement);
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const next = event.key === "ArrowDown" ? (at + 1) % items.length : (at - 1 + items.length) % items.length;
      items[next]?.focus();
    }
  };
  const item = (icon: AnyIconName, title: string, detail: string, run: () => void) => (
    <button
      type="button"
      role="menuitem"
      className="qv-roomsmenu__item"
      onClick={() => {
        onClose();
        run();
      }}
    >
      <Icon name={icon} size={15} />
      <span>
        <span className="qv-roomsmenu__title">{title}</span>
        <span className="qv-roomsmenu__detail">{detail}</span>
      </span>
    </button>
  );
  const content = (
    <div ref={menu} className="qv-menu qv-roomsmenu" role="menu" aria-label="Rooms" style={style} onKeyDown={onKeyDown}>
      {item("plus", "Create a room", "Public, or private to the people you add", onCreate)}
      {item("compass", "Browse rooms", "Find public rooms and join them", onBrowse)}
    </div>
  );
  return shell ? createPortal(content, shell) : content;
}

function SidebarAgentRow({ row, rail, active, ownerName, meId, onOpen }: { row: AgentRow; rail?: boolean; active: boolean; ownerName?: string; meId: string; onOpen: () => void }) {
  const trail = agentRowTrail(row);
  const silenced = row.chat?.notify === "off";
  return (
    <NavItem
      rail={rail}
      active={active}
      muted={(!row.online && !row.working) || !row.usable}
      unread={Boolean(row.chat && (row.chat.unread ?? 0) > 0 && !silenced)}
      count={rowCount(row.chat)}
      title={agentRowTitle(row, meId, ownerName)}
      leading={
        <span className="ws-identity">
          <Avatar name={row.agent.displayName} handle={row.agent.handle} kind="agent" memberId={row.agent.id} size={24} working={row.working} />
          <span className="ws-agent-badge" role="img" aria-label="AI agent">
            <AgentGlyph size={10} />
          </span>
          <span className={row.online ? "ws-presence is-online" : "ws-presence is-offline"} role="img" aria-label={row.online ? "Online" : "Offline"} />
        </span>
      }
      label={row.agent.displayName}
      trailing={trail ? <span className={trail.tone === "ask" ? "ws-agent__ask" : trail.tone === "busy" ? "ws-agent__busy" : "ws-agent__off"}>{trail.text}</span> : undefined}
      onClick={onOpen}
    />
  );
}

function DmRow({ conversation, rail, active, others, title, onOpen }: { conversation: Conversation; rail?: boolean; active: boolean; others: Member[]; title: string; onOpen: () => void }) {
  const readOnly = conversation.canPost === false;
  const betweenAgents = conversation.purpose === "agent_pair";
  const withAgents = (conversation.agents?.length ?? 0) > 0 || others.some((m) => m.kind === "agent");
  const relay = conversation.purpose === "relay_dm" ? { name: conversation.relay?.name ?? "Deleted relay" } : null;
  // With one other member, that member's avatar carries the in-a-huddle badge.
  const other = !betweenAgents && !relay && others.length === 1 ? others[0]! : null;
  const face = <PairAvatar others={others} relay={relay} size={rail ? 24 : 20} />;
  return (
    <NavItem
      rail={rail}
      active={active}
      unread={rowUnread(conversation)}
      count={rowCount(conversation)}
      title={rail ? `${title}${readOnly ? " · watching" : ""}` : title}
      leading={
        betweenAgents ? (
          <AgentPairGlyph size={rail ? 24 : 18} />
        ) : other ? (
          <span className="ws-identity">
            {face}
            <InHuddleSlot memberId={other.id} />
          </span>
        ) : (
          face
        )
      }
      label={
        rail ? (
          title
        ) : (
          <>
            {title}
            <HuddleMarkSlot roomId={conversation.id} />
          </>
        )
      }
      trailing={
        readOnly ? (
          <span className="ws-watchbadge" title="You're watching this conversation">
            <Icon name="eye" size={12} /> Watching
          </span>
        ) : withAgents ? (
          <span className="ws-dm-agents">
            <AgentGlyph size={13} />
          </span>
        ) : undefined
      }
      onClick={onOpen}
    />
  );
}

/** The sidebar column: title strip, tools, workspace header, area entries, rooms, agents, direct messages, and the user menu. */
export function SidebarNav(props: SidebarNavProps) {
  const { rail, activeId, activePage, openConversation, openAgentChat, openPage, onToggle } = props;
  const ws = useWorkspace();
  const { state, me } = ws;
  const workspace = state.workspace;
  const feature = (id: string) => hasFeature(workspace, id);
  const [roomsMenu, setRoomsMenu] = useState(false);
  const [showArchived, setShowArchived] = useState(false);
  const [archivedDms, setArchivedDms] = useState(false);
  const roomsButton = useRef<HTMLSpanElement>(null);

  const rooms = sortedRooms(state.conversations.values());
  const archivedRooms = sortedRooms(Object.values(state.archived));
  const archivedOnStage = Boolean(activeId && state.archived[activeId]?.kind === "room");
  const { rows, orphans } = agentRows(state, me.id);
  const dms = sortedDms(state.conversations, ws.conversationTitle);
  const notes = state.conversations.values().find((c) => c.purpose === "notes");
  const notesAvailable = feature("notes") || Boolean(notes);
  const workOne = feature("work-one");
  const searchLabel = `Search (${modKeyLabel}K)`;
  const shortcut = modKeyLabel === "⌘" ? "Meta+K" : "Control+K";

  const moreNames = [...(!workOne && feature("projects") ? ["Projects"] : []), ...(!workOne ? ["To-dos"] : []), "Automations", "Apps"];
  const holdsActive = (!workOne && (activePage === "todos" || activePage === "projects")) || activePage === "automations" || activePage === "apps";

  return (
    <Hallway rail={rail}>
      <CustomEmojiSync api={ws.api} />
      {rail ? (
        <TitleBar />
      ) : (
        <div className="ws-topbar">
          <TitleBar />
          <div className="ws-topbar__tools">
            <IconButton icon="search" label={searchLabel} size="sm" onDark aria-keyshortcuts={shortcut} onClick={props.openSearch} />
            {landed("newDirectMessage") ? <IconButton icon="square-pen" label="New message" size="sm" onDark onClick={props.newMessage} /> : null}
            {onToggle ? <IconButton icon="panel-left-close" label={`Collapse the sidebar (${modKeyLabel}\\)`} size="sm" onDark onClick={onToggle} /> : null}
          </div>
        </div>
      )}
      <WorkspaceHeader rail={rail} openSettings={props.openSettings} onAddServer={props.onAddServer} />
      {rail ? (
        <div className="ws-railtools">
          <IconButton icon="search" label={searchLabel} size="sm" onDark aria-keyshortcuts={shortcut} onClick={props.openSearch} />
          {onToggle ? <IconButton icon="panel-left-open" label={`Open the sidebar (${modKeyLabel}\\)`} size="sm" onDark onClick={onToggle} /> : null}
        </div>
      ) : null}

      <div className="ws-scroll">
        <div className="ws-areas">
          {feature("inbox") ? (
            <ActivityNavItem rail={rail} active={activePage === "inbox"} onClick={() => openPage("inbox")} />
          ) : (
            <NeedsNewerServerEntry rail={rail} icon="inbox" feature="inbox" active={activePage === "inbox"} onOpen={() => openPage("inbox")} />
          )}
          {workOne || feature("work-view") ? (
            <WorkNavItem rail={rail} everything={workOne} active={activePage === "work"} onOpen={() => openPage("work")} />
          ) : null}
          <AreaEntry rail={rail} icon="folder" label="Files" title="Files you can open" active={activePage === "files"} onClick={() => openPage("files")} />
          {feature("knowledge") ? (
            <KnowledgeNavItem rail={rail} active={activePage === "knowledge"} onClick={() => openPage("knowledge")} />
          ) : (
            <NeedsNewerServerEntry rail={rail} icon="book-open" feature="knowledge" active={activePage === "knowledge"} onOpen={() => openPage("knowledge")} />
          )}
          <HuddlesNavItem rail={rail} active={activePage === "huddles"} onClick={() => openPage("huddles")} />
          <ScheduledMessagesEntry rail={rail} onOpen={props.openConversation} />
          <SidebarMore rail={rail} holdsActive={holdsActive} names={moreNames}>
            {!workOne ? <TodosNavItem rail={rail} active={activePage === "todos"} onClick={() => openPage("todos")} /> : null}
            {!workOne && feature("projects") ? (
              <ProjectsNavItem rail={rail} active={activePage === "projects"} onOpen={() => openPage("projects")} />
            ) : null}
            {feature("automations") ? (
              <AutomationsNavItem rail={rail} active={activePage === "automations"} onOpen={() => openPage("automations")} />
            ) : (
              <NeedsNewerServerEntry rail={rail} icon="zap" feature="automations" active={activePage === "automations"} onOpen={() => openPage("automations")} />
            )}
            {feature("apps") ? (
              <AppsNavItem rail={rail} />
            ) : (
              <NeedsNewerServerEntry rail={rail} icon="layout-dashboard" feature="apps" active={activePage === "apps"} onOpen={() => openPage("apps")} />
            )}
          </SidebarMore>
        </div>

        <NavSection
          title={rail ? undefined : "Rooms"}
          action={
            rail || !landed("roomDialogs") ? undefined : (
              <span ref={roomsButton} className="ws-anchor">
                <IconButton icon="plus" label="Create or browse rooms" size="sm" onDark onClick={() => setRoomsMenu((now) => !now)} />
              </span>
            )
          }
        >
          {/* A workspace of hundreds of rooms draws a window's worth first and the rest just after. */}
          <Growing
            items={rooms}
            render={(room) => (
              <NavItem
                key={room.id}
                rail={rail}
                active={room.id === activeId}
                unread={rowUnread(room)}
                count={rowCount(room)}
                glyph={<RoomTile conversation={room} muted={room.notify === "off"} size={rail ? 24 : 20} />}
                label={rail ? room.name ?? "" : <>{room.name}<HuddleMarkSlot roomId={room.id} /></>}
                title={room.private ? `${room.name} · private` : room.name}
                onClick={() => openConversation(room.id)}
              />
            )}
          />
          {!rail && archivedRooms.length > 0 ? (
            <>
              <NavItem
                muted
                glyph={<Icon name="archive" size={15} />}
                label="Archived"
                trailing={
                  <>
                    {archivedRooms.length} <Icon name={showArchived || archivedOnStage ? "chevron-down" : "chevron-right"} size={12} />
                  </>
                }
                onClick={() => setShowArchived((now) => !now)}
              />
              {showArchived || archivedOnStage
                ? archivedRooms.map((room) => (
                    <NavItem
                      key={room.id}
                      muted
                      active={room.id === activeId}
                      glyph={<RoomTile conversation={room} archived size={20} />}
                      label={room.name ?? ""}
                      title={`${room.name} · archived`}
                      onClick={() => openConversation(room.id)}
                    />
                  ))
                : null}
            </>
          ) : null}
        </NavSection>
        {roomsMenu ? (
          <RoomsMenu anchor={roomsButton.current} onClose={() => setRoomsMenu(false)} onCreate={props.createRoom} onBrowse={props.browseRooms} />
        ) : null}

        <NavSection
          title={rail ? undefined : "Agents"}
          action={rail || !landed("newAgentWizard") ? undefined : <IconButton icon="plus" label="New agent" size="sm" onDark onClick={() => openPage("newAgent")} />}
        >
          {!rail && rows.length === 0 && orphans.length === 0 && landed("newAgentWizard") ? (
            <NavItem muted glyph={<Icon name="sparkle" size={15} />} label="Set up your first agent" onClick={() => openPage("newAgent")} />
          ) : null}
          {rows.map((row) => (
            <SidebarAgentRow
              key={row.agent.id}
              row={row}
              rail={rail}
              meId={me.id}
              ownerName={row.agent.agent ? state.members[row.agent.agent.ownerMemberId]?.displayName : undefined}
              active={Boolean(row.chat && row.chat.id === activeId)}
              onOpen={() => openAgentChat(row.agent.id)}
            />
          ))}
          {orphans.map((chat) => (
            <NavItem
              key={chat.id}
              rail={rail}
              muted
              active={chat.id === activeId}
              leading={rail ? <Avatar name="Removed agent" kind="agent" size={24} offline /> : <PresenceDot status="offline" agent />}
              label="Removed agent"
              title="Removed agent · read-only chat"
              trailing="removed"
              onClick={() => openConversation(chat.id)}
            />
          ))}
        </NavSection>

        <NavSection
          title={rail ? undefined : "Direct messages"}
          action={
            rail || !landed("newDirectMessage") ? undefined : (
              <>
                <ArchivedDmsButton onOpen={() => setArchivedDms(true)} />
                <IconButton icon="plus" label="New direct message" size="sm" onDark onClick={props.newMessage} />
              </>
            )
          }
        >
          {notesAvailable ? (
            <NavItem
              rail={rail}
              active={Boolean(notes && notes.id === activeId)}
              unread={rowUnread(notes)}
              count={rowCount(notes)}
              title={rail ? `${me.displayName} (you)` : "Your direct message with yourself"}
              leading={<Avatar name={me.displayName} handle={me.handle} photo={me.photoUrl ?? null} size={rail ? 24 : 20} />}
              label={
                <>
                  {me.displayName} <span className="ws-you">(you)</span>
                </>
              }
              onClick={props.openNotes}
            />
          ) : null}
          {dms.map((dm) => (
            <DmRow
              key={dm.id}
              conversation={dm}
              rail={rail}
              active={dm.id === activeId}
              others={ws.dmOthers(dm)}
              title={ws.conversationTitle(dm)}
              onOpen={() => openConversation(dm.id)}
            />
          ))}
        </NavSection>
      </div>

      <HuddleDockSlot rail={rail} />
      <KeepAwakeBadge rail={rail} onOpen={() => props.openSettings({ tab: "account", accountPart: "device" })} />
      <div className="ws-update-region">
        <VersionNotice rail={rail} />
      </div>
      <UserMenu rail={rail} openSettings={props.openSettings} />
      {archivedDms ? (
        <Suspense fallback={null}>
          <LazyArchivedDmsDialog onClose={() => setArchivedDms(false)} />
        </Suspense>
      ) : null}
    </Hallway>
  );
}
