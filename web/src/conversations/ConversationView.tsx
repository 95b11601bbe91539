import { Suspense, useEffect, useState, type ReactNode } from "react";
import { landed } from "../workspace/landedAreas";
import { hasBody } from "../workspace/builtSections";
import type { SettingsTarget } from "../workspace/navigation";
import type { Conversation, Member } from "../api/types";
import { computerWord, inShell } from "../lib/shell";
import { Avatar, BotAvatar, Button, Icon, IconButton, PaneHeader, Steps } from "../ui";
import { useWorkspace } from "../workspace/context";
import { RoomTile } from "../workspace/glyphs";
import { isReadOnlyConversation } from "../workspace/rules";
import { ConnectionBanner } from "./ConnectionBanner";
import { dmSubtitle, roomSubtitle, topicSentence } from "./conversationWords";
import { useRelays } from "../integrations/relays";
import { MessageList } from "./MessageList";
import { useAppsOptional } from "../apps/AppsProvider";
import { LazyRoomApps, LazyRoomAppsButton } from "../apps/lazy";
import { clearRoomAppsRequest, roomAppsRequested } from "../apps/requests";
import { RoomComposer } from "../composer/ConversationComposer";
import { BackgroundChatToggle, WatchingBar } from "./WatchingBar";
import { ArchivedRoomBar } from "./archive";
import { useRoomMentionCheck } from "./mentionCheck";
import { RoomHeaderActions } from "./RoomHeaderActions";
import { AddPeopleDialog, EditRoomDialog, NewPollDialog, RoomDetailsDialog, RoomLifecycleDialog } from "./roomLazy";
import { isPrivateConversation, roomResponder, type LifecycleAction } from "./roomRules";
import { DmHeaderActions } from "./DmHeaderActions";
import { RoomFilesButton } from "../files/RoomFilesButton";
import { HuddleHeaderSlot } from "../huddles/slots";
import { isNotesConversation, SelfDmEmptyState } from "./notes";
import { ParticipantsPopover } from "./ParticipantsPopover";
import { hasFeature } from "../api/features";
import { RoomAutomationsButton } from "../work/automations/RoomAutomationsButton";
import { useRoomProject } from "../work/taskHooks";
import { RoomTasksButton } from "../work/RoomTasksButton";
import { LazyRoomTasksPanel } from "../work/lazy";
import "../workspace/workspace.css";

export const OFFLINE_PLACEHOLDER = "You're offline. Sending is paused until you reconnect.";

export interface BringRequest {
  agentId?: string;
  brief?: string;
}

export interface ConversationViewProps {
  conversation: Conversation;
  compact: boolean;
  composerKey: number;
  composerFocus: number;
  flashId: string | null;
  openSettings: (target: SettingsTarget) => void;
  onOpenThread: (rootId: string) => void;
  openThreadId: string | null;
  onBring: (request?: BringRequest) => void;
  onSearchRoom: () => void;
  onJump: () => void;
  revealKey: number;
}

type RoomDialog = null | "edit" | "add" | "info" | string;

function MentionMark() {
  return <span className="qv-mention qv-mention--agent">@</span>;
}

/** A relay's direct message goes by the relay's handle, which lives in the relay directory. */
function RelayDmSubtitle({ conversation, meId, member }: { conversation: Conversation; meId: string; member: (id: string) => Member | undefined }) {
  const directory = useRelays();
  const relayHandle = directory.find((r) => r.id === conversation.relay?.id)?.handle;
  return <>{dmSubtitle({ conversation, meId, member, relayHandle })}</>;
}

/** What the message list shows while the conversation has no messages. */
function EmptyConversation({ conversation, openSettings, onBring, onDialog }: { conversation: Conversation; openSettings: (t: SettingsTarget) => void; onBring: () => void; onDialog: (d: RoomDialog) => void }) {
  const ws = useWorkspace();
  const { me, state } = ws;
  const title = ws.conversationTitle(conversation);
  if (isNotesConversation(conversation)) return <SelfDmEmptyState />;
  if (conversation.purpose === "relay_dm") {
    return (
      <div className="qv-convempty">
        <BotAvatar name={title} size={44} />
        <h3 className="qv-convempty__title">This is your conversation with {title}.</h3>
        <p>
          {title} is a relay: everything you write here goes to it, and to whoever runs it, and it answers here. It never thinks for itself.
        </p>
      </div>
    );
  }
  if (conversation.purpose === "agent_chat") {
    return (
      <div className="qv-convempty">
        <h3 className="qv-convempty__title">Nothing yet between {title}.</h3>
        <p>
          What the agents say to each other shows up here.
          {isReadOnlyConversation(conversation) ? " You can read along, leave a note, or join the conversation." : ""}
        </p>
      </div>
    );
  }
  if (conversation.kind !== "room") {
    const others = ws.dmOthers(conversation);
    return (
      <div className="qv-convempty">
        <div className="qv-convempty__faces">
          {others.map((m: Member) => (
            <Avatar key={m.id} name={m.displayName} handle={m.handle} kind={m.kind} memberId={m.id} photo={m.photoUrl} size={44} />
          ))}
        </div>
        <h3 className="qv-convempty__title">This is your conversation with {title}.</h3>
        {conversation.kind === "agent" ? null : (
          <>
            <p>Only the people here can see it. Bring in an agent when you want help, and choose how much of the conversation it can read.</p>
            {landed("bringAgent") ? (
              <Button variant="secondary" size="sm" icon="sparkle" onClick={onBring}>
                Bring in an agent
              </Button>
            ) : null}
          </>
        )}
      </div>
    );
  }
  if (ws.agents.length === 0) {
    const ownsGateway = Object.values(state.gateways).some((g) => g.ownerMemberId === me.id);
    return (
      <div className="qv-convempty qv-convempty--welcome">
        <h3 className="qv-convempty__title">
          Welcome to {state.workspace.name}, {me.displayName.split(/\s+/)[0]}.
        </h3>
        <p>Agents are teammates that work on someone's computer, with that person's Claude Code or Codex. Three steps to your first one:</p>
        <Steps
          steps={[
            {
              title: "Connect a computer",
              detail: inShell
                ? `This ${computerWord}, or any computer that stays on, runs the small Quorvane gateway.`
                : "A computer that stays on runs the small Quorvane gateway.",
              state: ownsGateway ? "done" : "current",
              action: ownsGateway || !hasBody("computers") ? undefined : (
                <Button size="sm" onClick={() => openSettings({ tab: "computers", addComputer: !inShell })}>
                  Add a computer
                </Button>
              ),
            },
            {
              title: "Create an agent",
              detail: "Give it a name, a folder, and what it may do there.",
              state: ownsGateway ? "current" : "locked",
              action: ownsGateway && hasBody("agents") ? (
                <Button size="sm" onClick={() => openSettings({ tab: "agents", agentId: "new" })}>
                  New agent
                </Button>
              ) : undefined,
            },
            {
              title: "Mention it in a room",
              detail: (
                <>
                  Type <MentionMark /> and pick it. It replies in the thread.
                </>
              ),
              state: "locked",
            },
          ]}
        />
      </div>
    );
  }
  return (
    <div className="qv-convempty qv-convempty--room">
      <p className="qv-convempty__start">This is the start of</p>
      <h3 className="qv-convempty__room">
        <Icon name={conversation.private ? "lock" : "hash"} size={24} />
        {conversation.name}
      </h3>
      <p>
        {topicSentence(conversation.topic)}
        {conversation.private ? (
          "This room is private: only the people and agents in it can see it. Add an agent to put it to work here."
        ) : (
          <>
            Say hello, or mention an agent with <MentionMark /> to put it to work here.
          </>
        )}
      </p>
      {landed("roomEditing") || (conversation.private && landed("bringAgent")) ? (
        <div className="qv-convempty__actions">
          {landed("roomEditing") ? (
            <>
              <Button variant="secondary" size="sm" icon="pencil" onClick={() => onDialog("edit")}>
                Edit topic
              </Button>
              <Button variant="secondary" size="sm" icon="user-plus" onClick={() => onDialog("add")}>
                Invite people
              </Button>
            </>
          ) : null}
          {conversation.private && landed("bringAgent") ? (
            <Button variant="secondary" size="sm" icon="sparkle" onClick={onBring}>
              Add an agent
            </Button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

/** A room or direct message on the stage: header, connection banner, messages and the composer. */
export function ConversationView(props: ConversationViewProps) {
  const { conversation, compact, composerKey, composerFocus, flashId, openSettings, onOpenThread, openThreadId, onBring, onSearchRoom, revealKey } = props;
  const ws = useWorkspace();
  const { state, me, connection } = ws;
  const [dialog, setDialog] = useState<RoomDialog>(null);
  const [lifecycle, setLifecycle] = useState<LifecycleAction | null>(null);
  const [poll, setPoll] = useState<{ question: string; options: string[] } | null>(null);
  const appsOn = Boolean(useAppsOptional()?.enabled);
  const [showApps, setShowApps] = useState(() => roomAppsRequested(conversation.id));
  const [showTasks, setShowTasks] = useState(false);
  const roomProject = useRoomProject(conversation.id, conversation.kind === "room");
  useEffect(() => setShowTasks(false), [conversation.id]);
  useEffect(() => {
    setDialog(null);
    setLifecycle(null);
    setPoll(null);
    // A conversation asked to open on its apps does so once.
    setShowApps(roomAppsRequested(conversation.id));
    clearRoomAppsRequest();
  }, [conversation.id]);
  useEffect(() => {
    const feeds = ["github", "linear", "sentry", "pagerduty", "vercel", "jira", "stripe", "bitbucket"];
    const handlers = feeds.map((feed) => {
      const handler = (event: Event) => {
        if ((event as CustomEvent).detail === conversation.id) setDialog(feed);
      };
      window.addEventListener(`quorvane:room-${feed}`, handler);
      return [`quorvane:room-${feed}`, handler] as const;
    });
    return () => {
      for (const [name, handler] of handlers) window.removeEventListener(name, handler);
    };
  }, [conversation.id]);
  const mentionCheck = useRoomMentionCheck(isPrivateConversation(conversation) ? conversation : null, (request) => onBring(request));
  const room = conversation.kind === "room";
  const archived = Boolean(conversation.archivedAt);
  const title = ws.conversationTitle(conversation);
  const member = (id: string) => state.members[id];

  let glyph: ReactNode = null;
  let subtitle: ReactNode;
  if (room) {
    glyph = archived || !landed("roomEditing") ? (
      <RoomTile conversation={conversation} archived size={28} />
    ) : (
      <button type="button" className="qv-roomglyph" title="Change the room's icon, name or topic" aria-label="Edit room" onClick={() => setDialog("edit")}>
        <RoomTile conversation={conversation} size={28} />
      </button>
    );
    subtitle = roomSubtitle({ conversation, compact, member, usableAgents: ws.agents.filter((a) => ws.canUseAgent(a)).length });
  } else {
    const others = ws.dmOthers(conversation);
    if (conversation.purpose === "notes") {
      glyph = (
        <span className="ws-dmface">
          <Avatar name={me.displayName} handle={me.handle} photo={me.photoUrl ?? null} size={28} />
        </span>
      );
    } else if (others.length === 1 && others[0]!.kind !== "agent" && !conversation.relay) {
      const other = others[0]!;
      glyph = (
        <span className="ws-dmface">
          <Avatar name={other.displayName} handle={other.handle} photo={other.photoUrl} size={28} />
        </span>
      );
    }
    // A private chat with one agent; its own view replaces this frame when it is in place.
    if (conversation.kind === "agent") subtitle = "Private chat · only you can see this";
    else if (conversation.purpose === "relay_dm" && conversation.relay) subtitle = <RelayDmSubtitle conversation={conversation} meId={me.id} member={member} />;
    else subtitle = dmSubtitle({ conversation, meId: me.id, member });
  }

  const offline = connection === "offline";
  const placeholder = offline ? OFFLINE_PLACEHOLDER : room ? `Message #${conversation.name}` : `Message ${title}`;
  const messages = state.messages.get(conversation.id);
  const readOnly = isReadOnlyConversation(conversation);

  let foot: ReactNode;
  if (room && archived) {
    foot = <ArchivedRoomBar room={conversation} onAction={setLifecycle} />;
  } else if (archived) {
    foot = (
      <div className="qv-convbar">
        <Icon name="archive" size={15} /> This conversation is archived. You can read it, but nobody can post.
      </div>
    );
  } else if (readOnly) {
    foot = <WatchingBar room={conversation} />;
  } else {
    foot = (
      <RoomComposer
        key={`room:${conversation.id}:${composerKey}`}
        conversation={conversation}
        composerKey={composerKey}
        composerFocus={composerFocus}
        compact={compact}
        placeholder={placeholder}
        disabled={offline}
        beforeSend={mentionCheck.check}
        answers={roomResponder(conversation, (id) => ws.member(id), (agent) => ws.canUseAgent(agent)) ?? null}
        onCreatePoll={(draft) => setPoll(draft ?? { question: "", options: [] })}
      />
    );
  }

  let roomDialog: ReactNode = null;
  if (room && lifecycle) roomDialog = <RoomLifecycleDialog room={conversation} action={lifecycle} onClose={() => setLifecycle(null)} />;
  else if (room && dialog === "edit") roomDialog = <EditRoomDialog room={conversation} onClose={() => setDialog(null)} />;
  else if (room && dialog === "add") roomDialog = <AddPeopleDialog room={conversation} onClose={() => setDialog(null)} />;
  else if (room && dialog)
    roomDialog = (
      <RoomDetailsDialog
        room={conversation}
        initialTab={dialog === "info" ? "about" : dialog}
        onClose={() => setDialog(null)}
        onInvite={() => setDialog("add")}
        onBringAgent={
          landed("bringAgent")
            ? () => {
                setDialog(null);
                onBring();
              }
            : undefined
        }
        onEdit={() => setDialog("edit")}
        onLeft={() => setDialog(null)}
      />
    );
  else if (poll)
    roomDialog = (
      <NewPollDialog roomId={conversation.id} parentId={null} where={room ? `#${conversation.name}` : title} draft={poll} inline onClose={() => setPoll(null)} />
    );

  const appsButton = appsOn ? (
    <Suspense fallback={null}>
      <LazyRoomAppsButton roomId={conversation.id} active={showApps} onToggle={() => setShowApps((on) => !on)} />
    </Suspense>
  ) : null;

  return (
    <section className={compact ? "qv-conversation qv-conversation--compact" : "qv-conversation"} aria-label={room ? `#${conversation.name}` : title}>
      <PaneHeader
        glyph={glyph}
        title={room ? conversation.name : title}
        subtitle={subtitle || undefined}
        actions={
          <>
          <HuddleHeaderSlot conversation={conversation} />
          {room ? (
            <>
            {roomProject ? <RoomTasksButton active={showTasks} onToggle={() => setShowTasks((on) => !on)} /> : null}
            {appsButton}
            {!archived && hasFeature(state.workspace, "automations") ? <RoomAutomationsButton onOpen={() => setDialog("automations")} /> : null}
            <RoomFilesButton conversationId={conversation.id} />
            <RoomHeaderActions
              room={conversation}
              compact={compact}
              onEdit={() => setDialog("edit")}
              onAddPeople={() => setDialog("add")}
              onDetails={() => setDialog("info")}
              onSearch={onSearchRoom}
              onJump={(message) => window.dispatchEvent(new CustomEvent("quorvane:jump", { detail: { roomId: message.roomId, messageId: message.id, parentId: message.parentId ?? null } }))}
              openAgent={(agent) => openSettings({ tab: "agents", agentId: agent.id })}
              onLifecycle={setLifecycle}
              participants={
                <ParticipantsPopover
                  conversation={conversation}
                  onInvite={() => setDialog("add")}
                  onDetails={() => setDialog("info")}
                  onAgent={(agent) => openSettings({ tab: "agents", agentId: agent.id })}
                />
              }
            />
            </>
          ) : (
            <>
              {appsButton}
              <RoomFilesButton conversationId={conversation.id} />
              {conversation.kind === "dm" && !conversation.purpose ? <DmHeaderActions conversation={conversation} onBring={() => onBring()} /> : null}
              {conversation.purpose === "agent_chat" ? <BackgroundChatToggle conversation={conversation} /> : null}
              <IconButton icon="search" label="Search this conversation" onClick={onSearchRoom} />
            </>
          )}
          </>
        }
      />
      <ConnectionBanner />
      {roomProject && showTasks ? (
        <Suspense fallback={null}>
          <LazyRoomTasksPanel roomId={conversation.id} title={room ? `#${conversation.name}` : title} project={roomProject} />
        </Suspense>
      ) : appsOn && showApps ? (
        <Suspense fallback={null}>
          <LazyRoomApps roomId={conversation.id} title={room ? `#${conversation.name}` : title} />
        </Suspense>
      ) : (
      <MessageList
        conversationId={conversation.id}
        messages={messages}
        inRoom
        flashId={flashId}
        onOpenThread={onOpenThread}
        openThreadId={openThreadId}
        scrollKey={`${conversation.id}:${revealKey}`}
        empty={<EmptyConversation conversation={conversation} openSettings={openSettings} onBring={() => onBring()} onDialog={setDialog} />}
      />
      )}
      <div className="qv-conversation__foot">{foot}</div>
      {mentionCheck.prompt}
      {roomDialog ? <Suspense fallback={null}>{roomDialog}</Suspense> : null}
    </section>
  );
}
