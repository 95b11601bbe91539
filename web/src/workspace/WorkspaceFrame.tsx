import { Suspense, lazy, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import { landed } from "./landedAreas";
import type { OpenAppTarget } from "../apps/requests";
import type { OpenRequest, SettingsTarget } from "./navigation";
import { hasFeature } from "../api/features";
import type { Conversation, Message } from "../api/types";
import { notesConversation } from "../conversations/notes";
import type { BringRequest } from "../conversations/ConversationView";
import { AppBadgeSync, InboxProvider } from "../conversations/InboxProvider";
import { useSidebarWidth } from "../lib/appearance";
import { SHELL_DRAG_REGION_ATTRIBUTE, type JumpTarget } from "../lib/shell";
import { useSession } from "../session/SessionProvider";
import { useElementWidth, useEscapeLayer, useToast } from "../ui";
import { WorkspaceSourceContext, useWorkspace } from "./context";
import { FrameDialogs, type RoomsDialog } from "./FrameDialogs";
import { useFrameKeys } from "./frameKeys";
import { useFramePanes } from "./framePanes";
import { useFrameRequests } from "./frameRequests";
import {
  FLASH_MS,
  JUMP_GIVE_UP_MS,
  JUMP_SETTLED_EVENT,
  chooseStartConversation,
  frameLayout,
  layoutBand,
  pushRecent,
  readSidebarFolded,
  readWorkspaceMemory,
  stageContent,
  UNMEASURED_WIDTH,
  writeSidebarFolded,
  writeWorkspaceMemory,
  type AreaPage,
} from "./frameRules";
import { FrameSlots } from "./FrameSlots";
import { FrameStage } from "./FrameStage";
import { findConversation } from "./rules";
import type { SearchChoice } from "./SearchDialog";
import { SidebarNav } from "./SidebarNav";
import { useWorkspaceDirectoryEntries } from "./WorkspaceSwitcher";
import "./workspace.css";
import { takeKnowledgeRequest } from "../knowledge/open";
import { errorText } from "../api/errors";
import { TodosProvider } from "../work/store";
import type { AutomationFocus } from "../work/automations/useAutomations";

const RelayPopoverHost = lazy(() => import("../integrations/RelayCard").then((m) => ({ default: m.RelayPopoverHost })));

export interface SidebarProps {
  openSettings: (target: SettingsTarget) => void;
  onAddServer: () => void;
  openRequest?: OpenRequest | null;
}

const SIDEBAR_RAIL_WIDTH = "var(--sidebar-rail-width, 56px)";
const SIDEBAR_FULL_WIDTH = "var(--sidebar-width, 248px)";


/**
 * The main window's frame while a workspace is open: the sidebar column, the
 * stage with the open conversation or an area page, and the side panes.
 */
export function Sidebar(props: SidebarProps) {
  // The inbox counts the to-dos that need the person, so the to-dos store sits around it.
  return (
    <TodosProvider>
      <InboxProvider>
        <AppBadgeSync />
        <SidebarFrame {...props} />
      </InboxProvider>
    </TodosProvider>
  );
}

function SidebarFrame({ openSettings, onAddServer, openRequest }: SidebarProps) {
  const ws = useWorkspace();
  const session = useSession();
  const toast = useToast();
  const { state, account } = ws;
  const workspaceId = state.workspace.id;
  const server = account.server;

  const [memory] = useState(() => readWorkspaceMemory(server, workspaceId));
  const [room, setRoom] = useState<string | null>(memory.last);
  const [recent, setRecent] = useState<string[]>(memory.recent);
  const [knowledgeTarget, setKnowledgeTarget] = useState(takeKnowledgeRequest);
  const [automationFocus, setAutomationFocus] = useState<AutomationFocus | null>(null);
  const [page, setPage] = useState<AreaPage | null>(() => (knowledgeTarget ? "knowledge" : null));
  // The conversation the Files page is narrowed to, when a conversation's header opened it.
  const [filesRoom, setFilesRoom] = useState<string | null>(null);
  // A request is for one visit: coming back from the sidebar starts at the index page.
  useEffect(() => {
    if (page !== "knowledge") setKnowledgeTarget(null);
  }, [page]);
  const [thread, setThread] = useState<string | null>(null);
  const [todoOpen, setTodoOpen] = useState<string | null>(null);
  const [appTarget, setAppTarget] = useState<OpenAppTarget | null>(null);
  const [appPanel, setAppPanel] = useState<OpenAppTarget | null>(null);
  const [flash, setFlash] = useState<string | null>(null);
  const [search, setSearch] = useState<{ query: string; roomId: string | null } | null>(null);
  // The rooms dialogs belong to their area; the frame keeps what is asked for.
  const [newDm, setNewDm] = useState(false);
  const [roomsDialog, setRoomsDialog] = useState<RoomsDialog>(null);
  const [selfDialog, setSelfDialog] = useState(false);
  const [bring, setBring] = useState<(BringRequest & { conversationId: string }) | null>(null);
  const [reveal, setReveal] = useState(0);
  const [composerFocus, setComposerFocus] = useState(0);
  const [composerKey] = useState(0);
  const [peek, setPeek] = useState(false);
  const [folded, setFolded] = useState(readSidebarFolded);
  const [shell, setShell] = useState<HTMLDivElement | null>(null);
  const width = useElementWidth(shell, UNMEASURED_WIDTH, layoutBand);
  const layout = frameLayout(width, folded);
  const sidebarWidth = useSidebarWidth();

  const entries = useWorkspaceDirectoryEntries();
  const live = useRef({ ws, entries, room, page, layout, thread, peek });
  live.current = { ws, entries, room, page, layout, thread, peek };

  // ---- operations ----

  const openConversation = useCallback((id: string) => {
    setRoom(id);
    setThread(null);
    setPage(null);
    setReveal((n) => n + 1);
    setComposerFocus((n) => n + 1);
  }, []);

  const openAgentChat = useCallback(
    async (agentId: string) => {
      const current = live.current.ws;
      try {
        let chat = current.agentChat(agentId);
        if (!chat) {
          chat = (await current.api.agentChat(agentId)) as Conversation;
          current.upsertConversation(chat);
        }
        openConversation(chat.id);
      } catch (failure) {
        toast(errorText(failure), { tone: "danger" });
      }
    },
    [openConversation, toast],
  );

  const openDirectMessage = useCallback(
    async (memberId: string) => {
      const current = live.current.ws;
      const meId = current.me.id;
      try {
        let dm = current.state.conversations.values().find(
          (c) => c.kind === "dm" && !c.purpose && c.memberIds.length === 2 && c.memberIds.includes(meId) && c.memberIds.includes(memberId),
        );
        if (!dm) {
          dm = (await current.api.openDm([memberId])) as Conversation;
          current.upsertConversation(dm);
        }
        openConversation(dm.id);
      } catch (failure) {
        toast(errorText(failure), { tone: "danger" });
      }
    },
    [openConversation, toast],
  );

  const showFlash = useCallback((id: string) => setFlash(id), []);
  // The highlight lasts FLASH_MS from when the list reaches the message, so a jump that has to load
  // older pages first still arrives and still flashes.
  const [settledFlash, setSettledFlash] = useState<string | null>(null);
  useEffect(() => {
    const settled = (event: Event) => setSettledFlash((event as CustomEvent<{ id?: string }>).detail?.id ?? null);
    window.addEventListener(JUMP_SETTLED_EVENT, settled);
    return () => window.removeEventListener(JUMP_SETTLED_EVENT, settled);
  }, []);
  useEffect(() => {
    if (!flash) return;
    const timer = setTimeout(() => setFlash(null), settledFlash === flash ? FLASH_MS : JUMP_GIVE_UP_MS);
    return () => clearTimeout(timer);
  }, [flash, settledFlash]);

  const openMessage = useCallback(
    (message: Message) => {
      setPage(null);
      setRoom(message.roomId);
      setThread(message.parentId ?? ((message.replyCount ?? 0) > 0 ? message.id : null));
      showFlash(message.id);
    },
    [showFlash],
  );

  const jump = useCallback(
    (target: JumpTarget) => {
      setPage(null);
      setRoom(target.roomId);
      setThread(target.parentId ?? null);
      showFlash(target.messageId);
    },
    [showFlash],
  );

  const openPage = useCallback((next: AreaPage) => {
    setPage(next);
    setThread(null);
    if (next !== "apps") setAppTarget(null);
    if (next === "files") setFilesRoom(null);
  }, []);

  // A to-do opens on the work page of this workspace: the tasks view with "work-one", else the to-dos page.
  const workOne = hasFeature(state.workspace, "work-one");
  const openTodo = useCallback(
    (id?: string) => {
      openPage(workOne ? "work" : "todos");
      setTodoOpen(id ?? null);
    },
    [openPage, workOne],
  );

  const closeThread = useCallback(() => {
    setThread(null);
    setComposerFocus((n) => n + 1);
  }, []);

  const openNotes = useCallback(async () => {
    try {
      const notes = await notesConversation(live.current.ws);
      openConversation(notes.id);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  }, [openConversation, toast]);

  const toggleFold = useCallback(() => {
    if (live.current.layout.narrow) {
      setPeek((now) => !now);
      return;
    }
    setFolded((now) => {
      writeSidebarFolded(!now);
      return !now;
    });
  }, []);

  // ---- the conversation on the stage ----

  // Until the room to start in is set (below), the stage already shows it, so that its messages
  // are asked for with the first drawing of the loaded workspace rather than the one after. A room
  // opened later that this drawing doesn't know yet shows nothing for a moment, not the start room.
  const startsHere = room === memory.last;
  const conversation =
    findConversation(state, room) ?? (state.ready && startsHere ? findConversation(state, chooseStartConversation(state, room)) : undefined);

  // Whether the open room is gone is judged on the store's newest state: a conversation added and
  // opened in one moment (a dialog's answer, before the stream's event) is drawn first with the
  // state from before it was added.
  const source = useContext(WorkspaceSourceContext);
  useEffect(() => {
    const newest = source?.get().state ?? state;
    if (!newest.ready) return;
    if (room && findConversation(newest, room)) return;
    const start = chooseStartConversation(newest, room);
    if (start !== room) setRoom(start);
  }, [source, state, room]);

  const onStage = page ? null : conversation ? conversation.id : null;
  const hasMessages = Boolean(onStage && state.messages.get(onStage));
  const stale = Boolean(onStage && state.staleRooms[onStage]);
  const { setActiveConversation, loadConversation } = ws;
  useEffect(() => {
    setActiveConversation(onStage);
  }, [setActiveConversation, onStage]);

  // A change of conversation loads it unless its list is held and current; a held list that may
  // have missed messages while the stream was away is fetched again.
  const hadMessages = useRef(hasMessages);
  hadMessages.current = hasMessages;
  useEffect(() => {
    if (!onStage || (hadMessages.current && !stale)) return;
    loadConversation(onStage).catch((failure: unknown) => toast(errorText(failure), { tone: "danger" }));
  }, [onStage, stale, loadConversation, toast]);

  const shownId = conversation?.id ?? null;
  useEffect(() => {
    if (!shownId) return;
    setRecent((now) => {
      const next = pushRecent(now, shownId);
      writeWorkspaceMemory(server, workspaceId, { last: shownId, recent: next });
      return next;
    });
  }, [shownId, server, workspaceId]);

  // ---- requests from the main window and other areas ----

  useFrameRequests({
    openRequest,
    jump,
    openConversation,
    openPage,
    live,
    setters: {
      setRoom,
      setPage,
      setReveal,
      setThread,
      setSearch,
      setAppPanel,
      setAppTarget,
      setFilesRoom,
      setKnowledgeTarget,
      setAutomationFocus,
      setRoomsDialog,
    },
  });

  // ---- keyboard ----

  useFrameKeys({ live, session, openPage, toggleFold, setSearch, setSelfDialog });
  useEscapeLayer(peek, () => setPeek(false));

  // ---- search results ----

  const onSearchGo = useCallback(
    (choice: SearchChoice) => {
      setSearch(null);
      const current = live.current.ws;
      if (choice.type === "conversation") openConversation(choice.conversation.id);
      else if (choice.type === "message") openMessage(choice.message);
      else if (choice.type === "agent") {
        if (current.canUseAgent(choice.member) || current.agentChat(choice.member.id)) void openAgentChat(choice.member.id);
        else openSettings({ tab: "agents", agentId: choice.member.id });
      } else if (choice.member.id !== current.me.id) void openDirectMessage(choice.member.id);
    },
    [openAgentChat, openConversation, openDirectMessage, openMessage, openSettings],
  );

  // ---- the stage ----

  const compact = layout.overlay;
  const content = stageContent(page, state.workspace, conversation, state.ready);
  const stage = (
    <FrameStage
      content={content}
      workspace={state.workspace}
      compact={compact}
      loadError={ws.loadError}
      reload={ws.reload}
      openSettings={openSettings}
      openConversation={openConversation}
      openTodo={openTodo}
      jump={jump}
      setPage={setPage}
      appTarget={appTarget}
      filesRoom={filesRoom}
      setFilesRoom={setFilesRoom}
      todoOpen={todoOpen}
      setTodoOpen={setTodoOpen}
      knowledgeTarget={knowledgeTarget}
      automationFocus={automationFocus}
      setAutomationFocus={setAutomationFocus}
      composerKey={composerKey}
      composerFocus={composerFocus}
      flash={flash}
      thread={thread}
      setThread={setThread}
      onBring={setBring}
      setSearch={setSearch}
      reveal={reveal}
    />
  );

  const bringInto = bring ? findConversation(state, bring.conversationId) : undefined;
  const { threadPane, inspectorPane, todoPane, appPane, closeTodo, closeAppPanel } = useFramePanes({
    ws,
    room,
    thread,
    setThread,
    page,
    overlay: layout.overlay,
    flash,
    closeThread,
    setBring,
    todoOpen,
    setTodoOpen,
    appPanel,
    setAppPanel,
    jump,
    openConversation,
  });
  const docked = (threadPane || inspectorPane || todoPane || appPane) && !layout.overlay;
  const columns = `${layout.rail ? SIDEBAR_RAIL_WIDTH : SIDEBAR_FULL_WIDTH} minmax(0,1fr)${docked ? " auto" : ""}`;

  const navProps = {
    activeId: onStage,
    activePage: page,
    openConversation,
    openAgentChat: (id: string) => void openAgentChat(id),
    openSearch: () => setSearch({ query: "", roomId: null }),
    newMessage: () => setNewDm(true),
    createRoom: () => setRoomsDialog("create"),
    browseRooms: () => setRoomsDialog("browse"),
    openNotes: () => void openNotes(),
    openSettings,
    onAddServer,
    openPage,
  };
  const endPeek = <T extends unknown[]>(run: (...args: T) => void) => (...args: T) => {
    setPeek(false);
    run(...args);
  };

  const activeAppId = appTarget?.appId ?? null;
  const appsActive = useMemo(
    () => (page === "apps" ? { page: activeAppId ? ("app" as const) : ("directory" as const), appId: activeAppId } : NO_APP_PAGE),
    [page, activeAppId],
  );

  return (
    <FrameSlots appsActive={appsActive} onJump={jump} onOpenTodo={openTodo} automations={hasFeature(state.workspace, "automations")}>
    <div ref={setShell} className="qv-shell" data-qv-shell="" style={sidebarWidth.style}>
      <div
        className={layout.rail ? "qv-frame qv-frame--rail" : "qv-frame"}
        style={{ gridTemplateColumns: columns }}
        {...{ [SHELL_DRAG_REGION_ATTRIBUTE]: "" }}
      >
        <SidebarNav {...navProps} rail={layout.rail} onToggle={toggleFold} />
        {landed("relayCards") && hasFeature(state.workspace, "relay-dms") ? <Suspense fallback={null}><RelayPopoverHost /></Suspense> : null}
        <main className="qv-stage" data-compact={compact ? "" : undefined}>
          {stage}
          {threadPane && layout.overlay ? (
            <>
              <div className="qv-pane-scrim" onClick={closeThread} />
              {threadPane}
            </>
          ) : null}
          {inspectorPane && layout.overlay ? inspectorPane : null}
          {todoPane && layout.overlay ? (
            <>
              <div className="qv-pane-scrim" onClick={closeTodo} />
              {todoPane}
            </>
          ) : null}
          {appPane && layout.overlay ? (
            <>
              <div className="qv-pane-scrim" onClick={closeAppPanel} />
              {appPane}
            </>
          ) : null}
          <FrameDialogs
            search={search}
            setSearch={setSearch}
            recent={recent}
            onSearchGo={onSearchGo}
            selfDialog={selfDialog}
            setSelfDialog={setSelfDialog}
            roomsDialog={roomsDialog}
            setRoomsDialog={setRoomsDialog}
            newDm={newDm}
            setNewDm={setNewDm}
            bring={bring}
            setBring={setBring}
            bringInto={bringInto}
            openConversation={openConversation}
            openSettings={openSettings}
          />
        </main>
        {docked ? (threadPane ?? inspectorPane ?? todoPane ?? appPane) : null}
      </div>
      {layout.rail ? null : <div className={sidebarWidth.dragging ? "qv-sidebar-resize is-dragging" : "qv-sidebar-resize"} {...sidebarWidth.handle} />}
      {peek ? (
        <>
          <div className="qv-peek-scrim" onClick={() => setPeek(false)} />
          <div className="qv-sidebar-peek">
            <SidebarNav
              {...navProps}
              openConversation={endPeek(openConversation)}
              openAgentChat={endPeek(navProps.openAgentChat)}
              openSearch={endPeek(navProps.openSearch)}
              newMessage={endPeek(navProps.newMessage)}
              createRoom={endPeek(navProps.createRoom)}
              browseRooms={endPeek(navProps.browseRooms)}
              openNotes={endPeek(navProps.openNotes)}
              openSettings={endPeek(openSettings)}
              onAddServer={endPeek(onAddServer)}
              openPage={endPeek(openPage)}
            />
          </div>
        </>
      ) : null}
    </div>
    </FrameSlots>
  );
}

const NO_APP_PAGE = { page: null, appId: null };
