import { Suspense, lazy, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { landed } from "./landedAreas";
import { AppsProvider } from "../apps/AppsProvider";
import { AppMessageParts, LazyAppPanel, LazyAppsPage } from "../apps/lazy";
import { readOpenAppTarget, type OpenAppTarget } from "../apps/requests";
import type { OpenRequest, SettingsTarget } from "./navigation";
import { conversationIdOf } from "./navigation";
import { hasFeature } from "../api/features";
import type { Conversation, Message } from "../api/types";
import { BlockMessageParts } from "../blocks/messageParts";
import { useEventInspectorPane } from "../blocks/inspectorHost";
import { ComposerMessageParts } from "../composer/messageParts";
import { FileMessageParts } from "../files/messageParts";
import { RunMessageParts } from "../agents/runs/lazy";
import { ConversationMessageParts } from "../conversations/actionParts";
import { LazyAgentChatView, LazyBringAgentDialog, LazyNewMessageDialog } from "../conversations/lazyViews";
import { notesConversation, useNotes } from "../conversations/notes";
import { ConversationView, type BringRequest } from "../conversations/ConversationView";
import { ThreadPane } from "../conversations/ThreadPane";
import { RoomMessageParts } from "../conversations/roomParts";
import { AppBadgeSync, InboxProvider } from "../conversations/InboxProvider";
import { ActivityPage, BrowseRoomsDialog, CreateRoomDialog } from "../conversations/roomLazy";
import { NewAgentWizard } from "../agents/lazy";
import { useSidebarWidth } from "../lib/appearance";
import { SHELL_DRAG_REGION_ATTRIBUTE, modKeyLabel, type JumpTarget } from "../lib/shell";
import { useSession } from "../session/SessionProvider";
import { Button, Modal, TextArea, useElementWidth, useEscapeLayer, useToast } from "../ui";
import { AreaPlaceholder } from "./AreaPlaceholder";

const FilesPage = lazy(() => import("../files/FilesPage").then((m) => ({ default: m.FilesPage })));
const KnowledgePage = lazy(() => import("../knowledge/KnowledgeView"));
const HuddlesPage = lazy(() => import("../huddles/HuddlesPage").then((m) => ({ default: m.HuddlesPage })));
const RelayPopoverHost = lazy(() => import("../integrations/RelayCard").then((m) => ({ default: m.RelayPopoverHost })));
const NeedsNewerServerPage = lazy(() => import("../updates/NeedsNewerServerPage").then((m) => ({ default: m.NeedsNewerServerPage })));
import { useWorkspace } from "./context";
import {
  FLASH_MS,
  JUMP_GIVE_UP_MS,
  JUMP_SETTLED_EVENT,
  chooseStartConversation,
  frameLayout,
  frameShortcut,
  pushRecent,
  readSidebarFolded,
  readWorkspaceMemory,
  stageContent,
  UNMEASURED_WIDTH,
  writeSidebarFolded,
  writeWorkspaceMemory,
  type AreaPage,
} from "./frameRules";
import { findConversation } from "./rules";
import { SearchDialog, type SearchChoice } from "./SearchDialog";
import { SidebarNav } from "./SidebarNav";
import { isCurrentEntry } from "./switcherLogic";
import { useWorkspaceDirectoryEntries } from "./WorkspaceSwitcher";
import "./workspace.css";
import { takeKnowledgeRequest } from "../knowledge/open";
import { errorText } from "../api/errors";
import { TodosOpener, TodosProvider } from "../work/store";
import { TodoMessageParts } from "../work/messageParts";
import { AutomationMessageParts } from "../work/automations/messageParts";
import { LazyAutomationsPage } from "../work/automations/lazy";
import { readFocus, type AutomationFocus } from "../work/automations/useAutomations";
import { LazyProjectsPage, LazyTaskPane, LazyTasksView, LazyTodoPane, LazyTodosPage, LazyWorkPage } from "../work/lazy";

export interface SidebarProps {
  openSettings: (target: SettingsTarget) => void;
  onAddServer: () => void;
  openRequest?: OpenRequest | null;
}

type RoomsDialog = "create" | "browse" | null;

const SIDEBAR_RAIL_WIDTH = "var(--sidebar-rail-width, 56px)";
const SIDEBAR_FULL_WIDTH = "var(--sidebar-width, 248px)";


function MessageYourselfDialog({ onClose, onOpen }: { onClose: () => void; onOpen: (id: string) => void }) {
  const notes = useNotes();
  const toast = useToast();
  const [text, setText] = useState("");
  const [sending, setSending] = useState(false);
  const send = async () => {
    const body = text.trim();
    if (!body || sending) return;
    setSending(true);
    try {
      const conversation = await notes.write(body);
      onClose();
      toast("Sent to yourself", { action: "Open", onAction: () => onOpen(conversation.id) });
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      setSending(false);
    }
  };
  return (
    <Modal
      inline
      width={480}
      header="Message yourself"
      onClose={onClose}
      footer={
        <>
          <span className="qv-selfmsg__hint">
            Only you can see it · <kbd>Enter</kbd> sends · <kbd>{modKeyLabel}</kbd>
            <kbd>⇧</kbd>
            <kbd>N</kbd> anywhere
          </span>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={!text.trim() || sending} onClick={() => void send()}>
            Send
          </Button>
        </>
      }
    >
      <TextArea
        rows={4}
        autoFocus
        aria-label="Message yourself"
        placeholder="A link, a to-do, something to come back to…"
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter" && !event.shiftKey) {
            event.preventDefault();
            void send();
          }
        }}
      />
    </Modal>
  );
}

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
  const width = useElementWidth(shell, UNMEASURED_WIDTH);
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
  // are asked for with the first drawing of the loaded workspace rather than the one after.
  const conversation = findConversation(state, room) ?? (state.ready ? findConversation(state, chooseStartConversation(state, room)) : undefined);

  useEffect(() => {
    if (!state.ready) return;
    if (room && findConversation(state, room)) return;
    const start = chooseStartConversation(state, room);
    if (start !== room) setRoom(start);
  }, [state, room]);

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

  useEffect(() => {
    if (!openRequest) return;
    if (openRequest.threadId) {
      setRoom(openRequest.id);
      setPage(null);
      setReveal((n) => n + 1);
      setThread(openRequest.threadId);
    } else {
      openConversation(openRequest.id);
    }
  }, [openRequest, openConversation]);

  useEffect(() => {
    const onJump = (event: Event) => {
      const detail = (event as CustomEvent<JumpTarget>).detail;
      if (detail && typeof detail.roomId === "string" && typeof detail.messageId === "string" && detail.roomId && detail.messageId) jump(detail);
    };
    const onOpen = (event: Event) => {
      const id = conversationIdOf((event as CustomEvent).detail);
      if (id) openConversation(id);
    };
    const onSearch = (event: Event) => {
      const detail = ((event as CustomEvent).detail ?? {}) as { query?: unknown; roomId?: unknown };
      setSearch({ query: typeof detail.query === "string" ? detail.query : "", roomId: typeof detail.roomId === "string" ? detail.roomId : null });
    };
    const pageOn = (name: AreaPage) => () => openPage(name);
    const onOpenApp = (event: Event) => {
      const target = readOpenAppTarget((event as CustomEvent).detail);
      if (!target) return;
      if (target.panel) {
        setThread(null);
        setPage(null);
        setAppPanel(target);
        return;
      }
      setAppTarget(target.appId ? target : null);
      setAppPanel((now) => (now && now.appId === target.appId ? null : now));
      openPage("apps");
    };
    const handlers: [string, (event: Event) => void][] = [
      ["quorvane:jump", onJump],
      ["quorvane:open-conversation", onOpen],
      ["quorvane:open-search", onSearch],
      [
        "quorvane:open-files",
        (event: Event) => {
          const roomId = ((event as CustomEvent<{ roomId?: unknown } | null>).detail ?? {}).roomId;
          openPage("files");
          setFilesRoom(typeof roomId === "string" ? roomId : null);
        },
      ],
      [
        "quorvane:open-knowledge",
        () => {
          setKnowledgeTarget(takeKnowledgeRequest());
          openPage("knowledge");
        },
      ],
      [
        "quorvane:open-automations",
        (event: Event) => {
          setAutomationFocus(readFocus((event as CustomEvent).detail));
          openPage("automations");
        },
      ],
      ["quorvane:new-agent", pageOn("newAgent")],
      ["quorvane:open-app", onOpenApp],
    ];
    for (const [name, handler] of handlers) window.addEventListener(name, handler);
    return () => {
      for (const [name, handler] of handlers) window.removeEventListener(name, handler);
    };
  }, [jump, openConversation, openPage]);

  // Room references in rendered messages.
  useEffect(() => {
    const act = (event: Event) => {
      const target = event.target instanceof Element ? event.target : null;
      const element = target?.closest<HTMLElement>("[data-room-id]");
      if (!element || target?.closest('input, textarea, [contenteditable="true"], [contenteditable=""]')) return;
      const id = element.getAttribute("data-room-id");
      if (!id) return;
      event.preventDefault();
      if (findConversation(live.current.ws.state, id)) openConversation(id);
      else if (landed("roomDialogs")) setRoomsDialog("browse");
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Enter") act(event);
    };
    document.addEventListener("click", act);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("click", act);
      document.removeEventListener("keydown", onKey);
    };
  }, [openConversation]);

  // ---- keyboard ----

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const now = live.current;
      const shortcut = frameShortcut(event);
      if (!shortcut) return;
      switch (shortcut.kind) {
        case "search":
          event.preventDefault();
          setSearch((open) => (open ? null : { query: "", roomId: null }));
          break;
        case "search-room":
          if (!now.page && now.room && findConversation(now.ws.state, now.room)) {
            event.preventDefault();
            setSearch({ query: "", roomId: now.room });
          }
          break;
        case "workspace": {
          const entry = now.entries[shortcut.index];
          if (!entry) return;
          event.preventDefault();
          if (!isCurrentEntry(entry, now.ws.account.server, now.ws.state.workspace.id)) session.switchWorkspace(entry.server, entry.workspace.id);
          break;
        }
        case "notes":
          if (!hasFeature(now.ws.state.workspace, "notes")) return;
          event.preventDefault();
          setSelfDialog(true);
          break;
        case "activity":
          event.preventDefault();
          openPage("inbox");
          break;
        case "fold":
          event.preventDefault();
          toggleFold();
          break;
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [openPage, session, toggleFold]);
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
  let stage: ReactNode;
  switch (content.kind) {
    case "needs-newer":
      stage = (
      <Suspense fallback={null}>
        <NeedsNewerServerPage feature={content.feature} icon={content.icon} />
      </Suspense>
    );
      break;
    case "page":
      stage =
        content.page === "inbox" ? (
          <Suspense fallback={<AreaPlaceholder page="inbox" />}>
            <ActivityPage compact={compact} onJump={jump} onOpenTodo={openTodo} />
          </Suspense>
        ) : content.page === "apps" ? (
          <Suspense fallback={<AreaPlaceholder page="apps" />}>
            <LazyAppsPage target={appTarget} compact={compact} />
          </Suspense>
        ) : content.page === "newAgent" && landed("newAgentWizard") ? (
          <Suspense fallback={<AreaPlaceholder page="newAgent" />}>
            <NewAgentWizard
              onNavigate={(target) => {
                setPage(null);
                openSettings(target);
              }}
              onCancel={() => setPage(null)}
              onOpenConversation={openConversation}
            />
          </Suspense>
        ) : content.page === "files" ? (
          <Suspense fallback={<AreaPlaceholder page="files" />}>
            <FilesPage compact={compact} onJump={jump} openSettings={openSettings} roomId={filesRoom} onScope={setFilesRoom} onBack={openConversation} />
          </Suspense>
        ) : content.page === "todos" ? (
          <Suspense fallback={<AreaPlaceholder page="todos" />}>
            <LazyTodosPage openId={todoOpen} onOpen={setTodoOpen} compact={compact} />
          </Suspense>
        ) : content.page === "work" && hasFeature(state.workspace, "work-one") ? (
          <Suspense fallback={<AreaPlaceholder page="work" />}>
            <LazyTasksView openId={todoOpen} onOpen={setTodoOpen} onOpenConversation={openConversation} compact={compact} />
          </Suspense>
        ) : content.page === "work" ? (
          <Suspense fallback={<AreaPlaceholder page="work" />}>
            <LazyWorkPage compact={compact} />
          </Suspense>
        ) : content.page === "projects" ? (
          <Suspense fallback={<AreaPlaceholder page="projects" />}>
            <LazyProjectsPage compact={compact} />
          </Suspense>
        ) : content.page === "huddles" ? (
          <Suspense fallback={<AreaPlaceholder page="huddles" />}>
            <HuddlesPage />
          </Suspense>
        ) : content.page === "knowledge" ? (
          <Suspense fallback={<AreaPlaceholder page="knowledge" />}>
            <KnowledgePage target={knowledgeTarget} openSettings={openSettings} />
          </Suspense>
        ) : content.page === "automations" ? (
          <Suspense fallback={<AreaPlaceholder page="automations" />}>
            <LazyAutomationsPage compact={compact} focus={automationFocus} onFocused={() => setAutomationFocus(null)} />
          </Suspense>
        ) : (
          <AreaPlaceholder page={content.page} />
        );
      break;
    case "agent-chat":
      stage = (
        <Suspense fallback={<div className="qv-stage__none">Loading…</div>}>
          <LazyAgentChatView
            key={content.conversation.id}
            conversation={content.conversation}
            compact={compact}
            composerKey={composerKey}
            composerFocus={composerFocus}
            flashId={flash}
            openSettings={openSettings}
            onOpen={openConversation}
          />
        </Suspense>
      );
      break;
    case "conversation":
      stage = (
        <ConversationView
          conversation={content.conversation}
          compact={compact}
          composerKey={composerKey}
          composerFocus={composerFocus}
          flashId={flash}
          openSettings={openSettings}
          onOpenThread={(rootId) => setThread(rootId)}
          openThreadId={thread}
          onBring={(request) => setBring({ ...request, conversationId: content.conversation.id })}
          onSearchRoom={() => setSearch({ query: "", roomId: content.conversation.id })}
          onJump={() => undefined}
          revealKey={reveal}
        />
      );
      break;
    case "none":
      stage = content.ready ? (
        <div className="qv-stage__none">Create a room, or browse the public ones, to start.</div>
      ) : ws.loadError ? (
        <div className="qv-stage__none qv-stage__none--error" role="alert">
          <p>{ws.loadError}</p>
          <Button variant="secondary" icon="refresh-cw" onClick={() => ws.reload().catch(() => undefined)}>
            Try again
          </Button>
        </div>
      ) : (
        <div className="qv-stage__none">Loading…</div>
      );
      break;
  }

  const bringInto = bring ? findConversation(state, bring.conversationId) : undefined;
  const threadPane = thread && !page ? <ThreadPane key={thread} rootId={thread} overlay={layout.overlay} flashId={flash} onClose={closeThread} onBring={(r) => {
    const root = ws.findMessage(thread);
    if (root) setBring({ ...r, conversationId: root.roomId });
  }} /> : null;
  const inspectorPane = useEventInspectorPane({ room, thread, page, overlay: layout.overlay, closeThread: () => setThread(null) });
  const closeTodo = () => setTodoOpen(null);
  const TodoOrTaskPane = hasFeature(state.workspace, "work-one") ? LazyTaskPane : LazyTodoPane;
  const todoPane =
    !threadPane && (page === "todos" || page === "work") && todoOpen ? (
      <Suspense fallback={null}>
        <TodoOrTaskPane
          key={todoOpen}
          id={todoOpen}
          overlay={layout.overlay}
          onClose={closeTodo}
          onOpenTodo={setTodoOpen}
          onJump={jump}
          onOpenConversation={openConversation}
        />
      </Suspense>
    ) : null;
  const closeAppPanel = () => setAppPanel(null);
  const appPane =
    !threadPane && !todoPane && !inspectorPane && appPanel ? (
      <Suspense fallback={null}>
        <LazyAppPanel key={appPanel.appId} target={appPanel} overlay={layout.overlay} onClose={closeAppPanel} />
      </Suspense>
    ) : null;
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
    <AppsProvider active={appsActive}>
    <AppMessageParts>
    <ComposerMessageParts>
    <ConversationMessageParts>
    <RoomMessageParts>
    <BlockMessageParts>
    <FileMessageParts onJump={jump}>
    <RunMessageParts>
    <TodoMessageParts>
    <AutomationMessageParts enabled={hasFeature(state.workspace, "automations")}>
    <TodosOpener onOpen={openTodo} />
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
          {search ? (
            <SearchDialog initialQuery={search.query} roomId={search.roomId} recent={recent} onClose={() => setSearch(null)} onGo={onSearchGo} />
          ) : null}
          {selfDialog ? <MessageYourselfDialog onClose={() => setSelfDialog(false)} onOpen={openConversation} /> : null}
          {roomsDialog ? (
            <Suspense fallback={null}>
              {roomsDialog === "create" ? (
                <CreateRoomDialog
                  onClose={() => setRoomsDialog(null)}
                  onCreated={(created) => {
                    setRoomsDialog(null);
                    openConversation(created.id);
                  }}
                />
              ) : (
                <BrowseRoomsDialog
                  onClose={() => setRoomsDialog(null)}
                  onOpen={(id) => {
                    setRoomsDialog(null);
                    openConversation(id);
                  }}
                  onCreate={() => setRoomsDialog("create")}
                />
              )}
            </Suspense>
          ) : null}
          {newDm || bringInto ? (
            <Suspense fallback={null}>
              {newDm ? (
                <LazyNewMessageDialog
                  onClose={() => setNewDm(false)}
                  onStarted={(started) => {
                    setNewDm(false);
                    openConversation(started.id);
                  }}
                />
              ) : null}
              {bring && bringInto ? (
                <LazyBringAgentDialog
                  conversation={bringInto}
                  initialAgentId={bring.agentId}
                  initialBrief={bring.brief}
                  onClose={() => setBring(null)}
                  onDone={() => setBring(null)}
                  openAgentSettings={openSettings}
                />
              ) : null}
            </Suspense>
          ) : null}
        </main>
        {docked ? (threadPane ?? inspectorPane ?? todoPane ?? appPane) : null}
      </div>
      {layout.rail ? null : <div {...sidebarWidth.handle} />}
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
    </AutomationMessageParts>
    </TodoMessageParts>
    </RunMessageParts>
    </FileMessageParts>
    </BlockMessageParts>
    </RoomMessageParts>
    </ConversationMessageParts>
    </ComposerMessageParts>
    </AppMessageParts>
    </AppsProvider>
  );
}

const NO_APP_PAGE = { page: null, appId: null };
