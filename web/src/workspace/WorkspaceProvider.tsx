import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { avatarScope, readAvatarChoice } from "../api/agentAvatars";
import type { ApiClient, BrowseRoom, Fields } from "../api/client";
import { emitWorkspaceEvent, openEventStream, type ConnectionStatus, type EventStream } from "../api/events";
import { hasFeature } from "../api/features";
import { readOneConversation } from "../api/readConversations";
import { readOneMember } from "../api/readMembers";
import { readRecordEvent } from "../api/readRecordEvents";
import type { Approval, Conversation, Me, Member, Message, PermissionRequest, Run, ServerEvent } from "../api/types";
import { useLatestSource } from "../lib/latestSource";
import { list } from "../lib/outside";
import { setQuietUntil } from "../lib/shell";
import { AgentIdentityContext, type AgentIdentity, type AgentIdentityValue } from "../lib/portraits";
import { markdownContext, setMarkdownContext, type MarkdownContext, type RoomRef } from "../markdown/context";
import type { Account } from "../session/accounts";
import { WorkspaceSourceContext, isLookingAtPage, type WorkspaceValue } from "./context";
import { fetchFollowState, FOLLOW_CACHE_MS } from "./followState";
import { bringUpToDate, journalKey, LoadJournal } from "./loadJournal";
import {
  agentChatOf,
  agentGatewayOf,
  agentRunningIn,
  agentsOf,
  canManageAgentConfig,
  canUseAgentAs,
  conversationTitleOf,
  displayNameOf,
  dmOthersOf,
  joinedRoomKey,
  peopleOf,
  roomsFor,
  runForReplyOf,
  ticketsOf,
} from "./lookups";
import {
  approvalNotices,
  budgetNotice,
  messageNotice,
  NOT_FOLLOWED,
  permissionNotices,
  runNotices,
  type FollowState,
  type UsageNotice,
} from "./notices";
import { notify as raiseNotice, type Notice } from "./notify";
import {
  DEFAULT_CAPABILITIES,
  findMessageInState,
  initialWorkspaceState,
  isRepeatedEvent,
  workspaceReducer,
  type WorkspaceAction,
  type WorkspaceState,
} from "./rules";
import { answeredAhead, askLists, askRoom, takeRoomAhead, takeStreamAhead, takeWorkspaceAhead, type ListsAnswer } from "./firstLoad";
import { chooseStartConversation, readWorkspaceMemory, startConversationAmong } from "./frameRules";
import { rememberUnreadMark } from "./unreadMarks";
import { frameBatch } from "./frameBatch";

/** Runs `run` when the page is next idle (within two seconds), or soon where idle time isn't told. */
function whenIdle(run: () => void): void {
  if (typeof window.requestIdleCallback === "function") window.requestIdleCallback(run, { timeout: 2000 });
  else setTimeout(run, 0);
}

/** After a reconnection the workspace reloads again this long after the first reload. */
export const SECOND_RELOAD_MS = 3000;
/** How often the agent-picture walk runs while the page is shown. */
const PICTURE_WALK_MS = 60_000;
const QUIET_FOREVER = "9999-12-31T00:00:00Z";

export interface WorkspaceProviderProps {
  api: ApiClient;
  account: Account;
  me: Me;
  children?: ReactNode;
  /** Seams for tests. */
  openStream?: typeof openEventStream;
  isLooking?: () => boolean;
  notify?: (notice: Notice) => void;
}

/** "<workspace> didn't load: <cause>", the cause starting in lower case unless it starts with a name in capitals. */
export function loadFailureText(workspaceName: string, failure: unknown): string {
  const cause = (failure instanceof Error ? failure.message : String(failure)).trim() || "The server didn't answer.";
  const lowered = /^[A-Z][a-z]/.test(cause) ? cause[0]!.toLowerCase() + cause.slice(1) : cause;
  return `${workspaceName || "The workspace"} didn't load: ${lowered}`;
}

/** The first lists as the store takes them in. */
function listsLoaded([workspace, members, conversations, gateways]: ListsAnswer, archived: readonly Conversation[]): WorkspaceAction {
  return { type: "loaded", workspace, members: list<Member>(members), conversations: list<Conversation>(conversations), archived, gateways: list(gateways) };
}

/** A room's newest page as the store takes it in: `messages` is the page brought up to date. */
function pageLoaded(id: string, page: readonly Message[], runs: unknown, messages: readonly Message[] = page): WorkspaceAction {
  return { type: "conversation-loaded", id, messages, runs: list<Run>(runs), pageLength: page.length };
}

interface FirstState {
  state: WorkspaceState;
  /** The answers it was made with, which the first load then takes without putting them in again. */
  drawnLists: ListsAnswer | null;
  drawnRoom: unknown;
}

/**
 * The workspace's state at its first drawing: empty until loaded, or, when what was asked ahead
 * for it is already in (a start with its account stored, or a sign-in the window took longer to
 * draw than the server to answer), loaded with those answers and the room it opens in, so the
 * window is drawn once with them rather than empty and then again.
 */
function firstWorkspaceState(session: Me, ownMember: Member, account: { server: string; token: string }): FirstState {
  const empty = initialWorkspaceState(session.workspace ?? { id: "", name: "", capabilities: DEFAULT_CAPABILITIES }, ownMember);
  const workspaceId = session.workspace?.id || null;
  const answered = answeredAhead({ server: account.server, token: account.token, workspaceId });
  if (!answered || !workspaceId) return { state: empty, drawnLists: null, drawnRoom: null };
  const archived = hasFeature(answered.lists[0], "room-archive") ? list<Conversation>(answered.archived) : [];
  let state = workspaceReducer(empty, listsLoaded(answered.lists, archived));
  const opensIn = chooseStartConversation(state, readWorkspaceMemory(account.server, workspaceId).last);
  const room = answered.room && answered.room.id === opensIn ? answered.room : null;
  if (room) state = workspaceReducer(state, pageLoaded(room.id, list<Message>(room.answer[0]), room.answer[1]));
  return { state, drawnLists: answered.lists, drawnRoom: room?.answer ?? null };
}

/**
 * Holds the one open workspace's state, keeps it current from the event
 * stream, and offers every view the same value through `useWorkspace`.
 */
export function WorkspaceProvider({
  api,
  account,
  me: session,
  children,
  openStream = openEventStream,
  isLooking = isLookingAtPage,
  notify = raiseNotice,
}: WorkspaceProviderProps) {
  const ownMember = session.member!;
  const [first] = useState(() => firstWorkspaceState(session, ownMember, account));
  const [state, setState] = useState<WorkspaceState>(first.state);
  // The answers the first drawing was made with (see firstWorkspaceState): not dispatched again.
  const drawnLists = useRef(first.drawnLists);
  const drawnRoom = useRef(first.drawnRoom);
  const loadedOnce = useRef(false);
  const stateRef = useRef(state);
  const alive = useRef(true);
  const [connection, setConnection] = useState<ConnectionStatus>("connecting");
  const [retryIn, setRetryIn] = useState<number | null>(null);
  const [browse, setBrowse] = useState<BrowseRoom[]>([]);
  const [loadError, setLoadError] = useState<string | null>(null);

  const atEnd = useRef(new Set<string>());
  const notifyWhenStarts = useRef(new Set<string>()).current;
  const followCache = useRef(new Map<string, FollowState & { at: number }>());
  const syncing = useRef(new Set<string>());
  const streamRef = useRef<EventStream | null>(null);
  // What the stream says about a list while it is being fetched, so the answer misses nothing.
  const journal = useRef(new LoadJournal()).current;
  // Loads of one list share one request. A reconnection starts a new epoch: loads begun before it
  // may answer from before the outage, so their lists stay marked stale.
  const loads = useRef(new Map<string, Promise<unknown>>());
  const epoch = useRef(0);
  // The first load took answers asked before the stream was up (see firstLoad): the room's answer
  // it took, or nothing; null when it took nothing ahead.
  const tookAhead = useRef<Promise<unknown> | null>(null);
  const deps = useRef({ isLooking, notify });
  deps.current = { isLooking, notify };

  const me: Member = state.members[ownMember.id] ?? ownMember;
  const meRef = useRef(me);
  meRef.current = me;

  // The stream's events are drawn once a frame, however many came in it: at a busy workspace's
  // rate, drawing each one alone redrew the sidebar and the open list several times a frame.
  const [drawLater] = useState(() => frameBatch(() => setState(stateRef.current)));

  /**
   * Applies an action at once, so the next handler already reads the new state; it is drawn at
   * once, or with the frame's other stream events (`later`).
   */
  const dispatch = useCallback(
    (action: WorkspaceAction, later = false) => {
      if (!alive.current) return;
      const next = workspaceReducer(stateRef.current, action);
      if (next === stateRef.current) return;
      stateRef.current = next;
      if (later) {
        drawLater.schedule();
      } else {
        drawLater.cancel();
        setState(next);
      }
    },
    [drawLater],
  );

  // ---- loaders ----

  const loadApprovals = useCallback(
    async (withNotices: boolean) => {
      let approvals: Approval[];
      try {
        approvals = list<Approval>(await api.approvals());
      } catch {
        return;
      }
      if (!alive.current) return;
      const previous = stateRef.current.approvals;
      dispatch({ type: "approvals", approvals });
      if (withNotices) for (const notice of approvalNotices(stateRef.current, previous, approvals)) deps.current.notify(notice);
    },
    [api, dispatch],
  );

  const loadPermissions = useCallback(
    async (withNotices: boolean) => {
      let permissions: PermissionRequest[];
      try {
        permissions = list<PermissionRequest>(await api.permissions());
      } catch {
        return;
      }
      if (!alive.current) return;
      const previous = stateRef.current.permissions;
      dispatch({ type: "permissions", permissions });
      if (withNotices) for (const notice of permissionNotices(stateRef.current, previous, permissions)) deps.current.notify(notice);
    },
    [api, dispatch],
  );

  const loadInterrupted = useCallback(async () => {
    if (!hasFeature(stateRef.current.workspace, "run-leases")) return;
    try {
      dispatch({ type: "interrupted", interrupted: list(await api.interruptedRuns()) });
    } catch {
      // The previous list stays.
    }
  }, [api, dispatch]);

  const loadHeld = useCallback(async () => {
    if (!hasFeature(stateRef.current.workspace, "memory-review")) return;
    try {
      dispatch({ type: "held", held: await api.heldKnowledge() });
    } catch {
      // The previous list stays.
    }
  }, [api, dispatch]);

  /** One request per list at a time: a second load of the same list waits for the first. */
  const shared = useCallback(<T,>(key: string, run: () => Promise<T>): Promise<T> => {
    const running = loads.current.get(key) as Promise<T> | undefined;
    if (running) return running;
    const started = run().finally(() => {
      if (loads.current.get(key) === started) loads.current.delete(key);
    });
    loads.current.set(key, started);
    return started;
  }, []);

  /** Loads the room's newest page, taking the one asked ahead for the workspace's first room if that is this one. */
  const loadConversation = useCallback(
    (id: string) =>
      shared(`room:${id}`, async () => {
        const at = epoch.current;
        const entry = journal.begin(journalKey(id, null));
        try {
          const target = { server: account.server, token: account.token, workspaceId: stateRef.current.workspace.id || null };
          const answer = await (takeRoomAhead(target, id) ?? askRoom(api, id));
          if (answer === drawnRoom.current) {
            drawnRoom.current = null;
            return;
          }
          const page = list<Message>(answer[0]);
          dispatch(pageLoaded(id, page, answer[1], bringUpToDate(page, entry)));
          if (at !== epoch.current) dispatch({ type: "reconnected", only: { rooms: [id] } });
        } finally {
          journal.end(entry);
        }
      }),
    [api, account.server, account.token, dispatch, journal, shared],
  );

  const reload = useCallback(async () => {
    // All asked at once. The archived rooms are asked along when the workspace is known to keep
    // them (from its last answer, or the session's before the first); otherwise once its answer says so.
    const archiveKnown = hasFeature(stateRef.current.workspace, "room-archive");
    const archivedAnswer = (asked: Promise<unknown>) =>
      asked.then(
        (answer) => list<Conversation>(answer),
        () => [] as Conversation[],
      );
    // The first load takes what was asked ahead for this workspace (see firstLoad), if anything.
    const firstLoad = !loadedOnce.current;
    const sessionWorkspace = stateRef.current.workspace.id;
    const ahead = firstLoad ? takeWorkspaceAhead({ server: account.server, token: account.token, workspaceId: sessionWorkspace || null }) : null;
    const early = ahead?.archived ? archivedAnswer(ahead.archived) : archiveKnown ? archivedAnswer(api.archivedConversations()) : null;
    // The first load asks for the messages of the room the frame will open along with the rest:
    // the room last open here, when this device remembers one (a failure is the frame's to tell),
    // or else the start room as soon as the lists say which it is (below). Either takes the page
    // asked ahead for that room, if any; the frame's own ask joins the one under way.
    const remembered = firstLoad && sessionWorkspace ? readWorkspaceMemory(account.server, sessionWorkspace).last : null;
    // (the start room is asked ahead once the lists are in: see askWorkspaceAhead)
    if (ahead) {
      const taken = ahead.lists.then(() => ahead.room?.answer);
      taken.catch(() => {}); // told by the load itself
      tookAhead.current = taken;
    }
    if (remembered) loadConversation(remembered).catch(() => {});
    let answers: ListsAnswer;
    try {
      // A failure of what was asked ahead is this load's failure, told as any other.
      answers = await (ahead ? ahead.lists : askLists(api));
    } catch (failure) {
      if (alive.current && !stateRef.current.ready) setLoadError(loadFailureText(stateRef.current.workspace.name, failure));
      throw failure;
    }
    const workspace = answers[0];
    let archived: Conversation[] = [];
    if (hasFeature(workspace, "room-archive")) archived = await (early ?? archivedAnswer(api.archivedConversations()));
    if (!alive.current) return;
    if (answers !== drawnLists.current) dispatch(listsLoaded(answers, archived));
    drawnLists.current = null;
    loadedOnce.current = true;
    if (firstLoad) {
      const start = startConversationAmong(list<Conversation>(answers[2]), archived, readWorkspaceMemory(account.server, workspace.id).last);
      if (start && start !== remembered) loadConversation(start).catch(() => {});
    }
    setLoadError(null);
    void loadApprovals(false);
    void loadPermissions(false);
    void loadInterrupted();
    void loadHeld();
  }, [api, account.server, account.token, dispatch, loadConversation, loadApprovals, loadPermissions, loadInterrupted, loadHeld]);

  const loadOlder = useCallback(
    async (id: string) => {
      const loaded = stateRef.current.messages.get(id);
      if (!loaded || loaded.length === 0) return;
      const page = await api.messages(id, loaded[0]!.createdAt);
      dispatch({ type: "older-loaded", id, messages: list<Message>(page) });
    },
    [api, dispatch],
  );

  const loadThread = useCallback(
    (rootId: string) =>
      shared(`thread:${rootId}`, async () => {
        const at = epoch.current;
        const entry = journal.begin(journalKey("", rootId));
        try {
          const answer = await api.thread(rootId);
          if (answer?.root) {
            dispatch({ type: "thread-loaded", root: answer.root, replies: bringUpToDate(list<Message>(answer.replies), entry) });
            if (at !== epoch.current) dispatch({ type: "reconnected", only: { threads: [rootId] } });
          }
          return answer;
        } finally {
          journal.end(entry);
        }
      }),
    [api, dispatch, journal, shared],
  );

  const loadPins = useCallback(
    async (id: string) => {
      const pins = await api.pins(id);
      dispatch({ type: "pins-loaded", id, pins: list(pins) });
    },
    [api, dispatch],
  );

  // ---- reading ----

  const markRead = useCallback(
    (id: string) => {
      rememberUnreadMark(stateRef.current.conversations.get(id));
      dispatch({ type: "read", id });
      api.markRead(id).catch(() => {});
    },
    [api, dispatch],
  );

  /**
   * The person reads the conversation now: it is on the stage, its list is at its end and the page
   * is looked at, and the list holds its newest messages (fetched since the stream last came back).
   */
  const readingNow = useCallback((id: string) => {
    const current = stateRef.current;
    return (
      current.activeConversationId === id &&
      atEnd.current.has(id) &&
      Boolean(current.messages.get(id)) &&
      !current.staleRooms[id] &&
      deps.current.isLooking()
    );
  }, []);

  const setActiveConversation = useCallback(
    (id: string | null) => {
      dispatch({ type: "active", id });
      if (id && readingNow(id)) markRead(id);
    },
    [dispatch, markRead, readingNow],
  );

  const noteAtEnd = useCallback(
    (id: string, end: boolean) => {
      if (end) atEnd.current.add(id);
      else atEnd.current.delete(id);
      if (end && readingNow(id)) markRead(id);
    },
    [markRead, readingNow],
  );

  // Counts that come from the server, or a list that just caught up, are read once they are shown.
  const unreadShown = useCallback(() => {
    const id = stateRef.current.activeConversationId;
    const conversation = id ? stateRef.current.conversations.get(id) : undefined;
    if (!id || !conversation || !((conversation.unread ?? 0) > 0 || (conversation.mentions ?? 0) > 0)) return;
    if (readingNow(id)) markRead(id);
  }, [markRead, readingNow]);
  useEffect(unreadShown, [state, unreadShown]);

  useEffect(() => {
    window.addEventListener("focus", unreadShown);
    return () => window.removeEventListener("focus", unreadShown);
  }, [unreadShown]);

  // ---- follow states of threads, for notices ----

  const followState = useCallback(
    async (threadId: string): Promise<FollowState> => {
      const cached = followCache.current.get(threadId);
      if (cached && Date.now() - cached.at < FOLLOW_CACHE_MS) return cached;
      if (!hasFeature(stateRef.current.workspace, "inbox")) return NOT_FOLLOWED;
      const answer = await fetchFollowState(account, stateRef.current.workspace.id, threadId);
      followCache.current.set(threadId, { ...answer, at: Date.now() });
      return answer;
    },
    [account],
  );

  const messageNoticeFor = useCallback(
    async (before: WorkspaceState, message: Message, conversation: Conversation | undefined) => {
      const follow = message.parentId ? await followState(message.parentId) : NOT_FOLLOWED;
      if (!alive.current) return;
      const notice = messageNotice({ state: before, message, conversation, me: meRef.current, follow });
      if (notice) deps.current.notify(notice);
    },
    [followState],
  );

  // ---- the event stream ----

  const onMessageCreated = useCallback(
    async (before: WorkspaceState, message: Message, reading: boolean, looking: boolean) => {
      const roomId = message.roomId;
      if (!before.conversations.get(roomId)) {
        // A room the store doesn't know yet: the person was just added to it.
        try {
          const fetched = list<Conversation>(await api.conversations());
          if (!alive.current) return;
          for (const conversation of fetched) dispatch({ type: "conversation", conversation });
          const found = fetched.find((c) => c.id === roomId);
          if (found) await messageNoticeFor(before, message, found);
        } catch {
          // The next reload brings it.
        }
        return;
      }
      const event = message.system?.event;
      if ((event === "chat_reset" || event === "chat_switch") && before.messages.get(roomId)) {
        loadConversation(roomId).catch(() => {});
      }
      if (looking && before.activeConversationId === roomId) {
        if (reading && message.authorMemberId !== meRef.current.id) api.markRead(roomId).catch(() => {});
        return;
      }
      await messageNoticeFor(before, message, before.conversations.get(roomId));
    },
    [api, dispatch, loadConversation, messageNoticeFor],
  );

  const onEvent = useCallback(
    (heard: ServerEvent) => {
      // Read where it enters: neither the store nor any listener meets a record it can't read.
      const event = readRecordEvent(heard);
      if (!event) return;
      if (event.type === "block.answer") {
        window.dispatchEvent(new CustomEvent("quorvane:block-answer", { detail: event }));
        return;
      }
      const before = stateRef.current;
      // A repeat of what the store already took in has no effect at all: no notice, no count, no listener.
      if (isRepeatedEvent(before, event)) return;
      journal.note(event);
      const looking = deps.current.isLooking();
      const created = event.type === "message.created" ? (event.message as Message | undefined) : undefined;
      const roomId = created && typeof created.roomId === "string" ? created.roomId : null;
      const reading = Boolean(roomId && looking && atEnd.current.has(roomId) && before.messages.get(roomId) && !before.staleRooms[roomId]);
      const self = meRef.current;
      dispatch({ type: "event", event, meId: self.id, meHandle: self.handle, reading }, true);
      emitWorkspaceEvent(event);

      switch (event.type) {
        case "message.created":
          if (created && typeof created.roomId === "string") void onMessageCreated(before, created, reading, looking);
          break;
        case "approvals.changed":
          void loadApprovals(true);
          break;
        case "interrupted.changed":
          void loadInterrupted();
          break;
        case "knowledge.held":
          void loadHeld();
          break;
        case "permissions.changed":
          void loadPermissions(true);
          break;
        case "usage.notice":
          if (event.notice && typeof event.notice === "object") deps.current.notify(budgetNotice(before, event.notice as UsageNotice));
          break;
        case "run.updated": {
          const run = event.run as Run | undefined;
          if (!run || typeof run.id !== "string") break;
          for (const notice of runNotices(before, before.runs[run.id], run, self.id, notifyWhenStarts)) {
            if (notice.kind === "agent") notifyWhenStarts.delete(run.id);
            deps.current.notify(notice);
          }
          break;
        }
      }
    },
    [dispatch, journal, onMessageCreated, loadApprovals, loadInterrupted, loadHeld, loadPermissions, notifyWhenStarts],
  );

  const handlers = useRef({ onEvent, reload, loadConversation });
  handlers.current = { onEvent, reload, loadConversation };

  useEffect(() => {
    alive.current = true;
    let wasOffline = false;
    let secondReload: ReturnType<typeof setTimeout> | null = null;
    const firstLoad = handlers.current.reload();
    firstLoad.catch(() => {});
    // The lists and the room open, asked again.
    const refreshOpen = () => {
      handlers.current.reload().catch(() => {});
      const active = stateRef.current.activeConversationId;
      if (active) handlers.current.loadConversation(active).catch(() => {});
    };
    const workspaceId = stateRef.current.workspace.id || null;
    const ahead = takeStreamAhead({ server: account.server, token: account.token, workspaceId });
    const stream = openStream(
      account.server,
      account.token,
      workspaceId,
      (event) => handlers.current.onEvent(event),
      (status, seconds) => {
        if (!alive.current) return;
        setConnection(status);
        setRetryIn(status === "offline" ? (seconds ?? null) : null);
        if (status === "offline") wasOffline = true;
        const roomTaken = status === "online" ? tookAhead.current : null;
        if (roomTaken) {
          // What the first load took was asked before the stream was up, so what changed in
          // between comes only from asking again: once that load is in and drawn, in idle time.
          // A first load that failed is not: its failure is told, with the way to try again.
          tookAhead.current = null;
          Promise.all([firstLoad, roomTaken]).then(
            () => whenIdle(() => alive.current && refreshOpen()),
            () => {},
          );
        }
        if (status !== "online" || !wasOffline) return;
        wasOffline = false;
        // Every list held may have missed messages: the open ones are fetched now, the others when opened.
        epoch.current += 1;
        loads.current.clear();
        dispatch({ type: "reconnected" });
        // Catch up with what changed while the stream was away, then once more for what changed meanwhile.
        refreshOpen();
        if (secondReload) clearTimeout(secondReload);
        secondReload = setTimeout(() => {
          secondReload = null;
          handlers.current.reload().catch(() => {});
        }, SECOND_RELOAD_MS);
      },
      { ahead },
    );
    streamRef.current = stream;
    return () => {
      alive.current = false;
      drawLater.flush();
      if (secondReload) clearTimeout(secondReload);
      stream.stop();
      streamRef.current = null;
    };
  }, [account.server, account.token, openStream, dispatch, drawLater]);

  // ---- do not disturb follows the person's status ----

  const statusEmoji = me.status?.emoji ?? null;
  const statusEnd = me.status?.expiresAt ?? null;
  useEffect(() => {
    if (statusEmoji === "🔕") setQuietUntil(statusEnd ?? QUIET_FOREVER);
    else setQuietUntil(null);
  }, [statusEmoji, statusEnd]);

  // ---- rooms for pickers and the renderer ----

  const conversations = state.conversations;
  const roomKey = joinedRoomKey(conversations);
  useEffect(() => {
    if (!roomKey) return;
    let current = true;
    api.browseRooms().then(
      (answer) => {
        if (current && alive.current) setBrowse(list<BrowseRoom>(answer));
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [api, roomKey]);
  // The list made last, handed back while no room changed (see roomsFor).
  const roomsBefore = useRef<readonly RoomRef[] | undefined>(undefined);
  const rooms = useMemo(() => (roomsBefore.current = roomsFor(conversations, browse, roomsBefore.current)), [conversations, browse]);

  // ---- the renderer's context ----

  const members = state.members;
  const rendering = useMemo<MarkdownContext>(() => {
    const byHandle = new Map<string, Member>();
    for (const member of Object.values(members)) if (member.handle) byHandle.set(member.handle.toLowerCase(), member);
    const byId = new Map(rooms.map((r) => [r.id, r]));
    const byName = new Map(rooms.map((r) => [r.name.toLowerCase(), r]));
    return {
      kindOf: (handle) => byHandle.get(handle.toLowerCase())?.kind ?? null,
      nameOf: (handle) => byHandle.get(handle.toLowerCase())?.displayName ?? null,
      meHandle: me.handle,
      room: ({ id, name }) => (id ? byId.get(id) : undefined) ?? byName.get(name.toLowerCase()) ?? null,
    };
  }, [members, me.handle, rooms]);
  // In place while drawing, not after: rows drawn in the same drawing as the lists (a first
  // drawing with the open room's messages) render their mentions and room references with it.
  setMarkdownContext(rendering);
  const renderingRef = useRef(rendering);
  renderingRef.current = rendering;
  // (a workspace drawn in its place has put its own in already)
  useEffect(() => () => void (markdownContext() === renderingRef.current && setMarkdownContext(null)), []);

  const workspaceId = state.workspace.id;
  const identities = useMemo<AgentIdentityValue>(() => {
    const map = new Map<string, AgentIdentity>();
    for (const member of Object.values(members)) {
      if (member.kind !== "agent") continue;
      const identity = { id: member.id, photoUrl: member.photoUrl, portraitId: member.portraitId };
      map.set(member.id, identity);
      if (member.handle) map.set(member.handle, identity);
      if (member.displayName) map.set(member.displayName, identity);
    }
    return { scope: avatarScope(account.server, workspaceId), identities: map };
  }, [members, account.server, workspaceId]);

  // ---- agents' pictures follow the choices made on this device ----

  const files = Boolean(state.workspace.capabilities?.files);
  useEffect(() => {
    if (!files || connection !== "online") return;
    const scope = avatarScope(account.server, workspaceId);
    const walk = () => {
      const self = meRef.current;
      for (const member of Object.values(stateRef.current.members)) {
        if (member.kind !== "agent" || member.agent?.ownerMemberId !== self.id || syncing.current.has(member.id)) continue;
        if (!readAvatarChoice(scope, member.id)?.pending) continue;
        syncing.current.add(member.id);
        api
          .syncAgentAvatar(member)
          .then(
            (updated) => {
              if (updated !== member && updated?.photoUrl) dispatch({ type: "member", member: updated });
            },
            () => {},
          )
          .finally(() => syncing.current.delete(member.id));
      }
    };
    walk();
    const onFocus = () => walk();
    window.addEventListener("focus", onFocus);
    const timer = setInterval(() => {
      if (document.visibilityState !== "hidden") walk();
    }, PICTURE_WALK_MS);
    return () => {
      window.removeEventListener("focus", onFocus);
      clearInterval(timer);
    };
  }, [api, dispatch, files, connection, members, account.server, workspaceId]);

  // ---- the value ----

  // Areas hand over what their own calls answered: read here, as it enters the store.
  const upsertConversation = useCallback((answer: Conversation) => {
    const conversation = readOneConversation(answer);
    if (conversation) dispatch({ type: "conversation", conversation });
  }, [dispatch]);
  const upsertMember = useCallback((answer: Member) => {
    const member = readOneMember(answer);
    if (member) dispatch({ type: "member", member });
  }, [dispatch]);
  const retryNow = useCallback(() => streamRef.current?.retryNow(), []);
  const setTyping = useCallback(
    (roomId: string, parentId: string | null, typing: boolean) => streamRef.current?.setTyping(roomId, parentId, typing),
    [],
  );
  const send = useCallback((roomId: string, body: string, parentId?: string | null) => api.postMessage(roomId, body, parentId ?? null), [api]);
  const sendFiles = useCallback(
    (roomId: string, files: File[], body: string, parentId?: string | null, onProgress?: (fraction: number) => void, extra?: Fields) =>
      files.length === 0
        ? api.postMessage(roomId, body, parentId ?? null, extra)
        : api.uploadFiles(roomId, files, { body, parentId: parentId ?? null, ...extra }, onProgress),
    [api],
  );

  const value = useMemo<WorkspaceValue>(() => {
    const meId = me.id;
    return {
      api,
      account,
      user: session.user!,
      me,
      state,
      loadError,
      connection,
      retryIn,
      retryNow,
      setTyping,
      setActiveConversation,
      noteAtEnd,
      markRead,
      loadConversation,
      loadOlder,
      loadThread,
      loadPins,
      reload,
      send,
      sendFiles,
      capabilities: state.workspace.capabilities ?? DEFAULT_CAPABILITIES,
      upsertConversation,
      upsertMember,
      member: (id) => (id ? state.members[id] : undefined),
      displayName: (id) => displayNameOf(state, id),
      conversationTitle: (conversation) => conversationTitleOf(state, meId, conversation),
      agentChat: (agentId) => agentChatOf(state, agentId),
      dmOthers: (conversation) => dmOthersOf(state, meId, conversation),
      findMessage: (id) => findMessageInState(state, id),
      agents: agentsOf(state),
      people: peopleOf(state),
      rooms,
      agentGateway: (agentId) => agentGatewayOf(state, agentId),
      agentOnline: (agentId) => agentGatewayOf(state, agentId)?.online === true,
      agentRunning: (agentId) => agentRunningIn(state, agentId),
      canUseAgent: (member) => canUseAgentAs(meId, member),
      canManageAgent: (member) => canManageAgentConfig(member, me),
      ticketsFor: (rootId) => ticketsOf(state.runs, rootId),
      runForReply: (messageId) => runForReplyOf(state.runs, messageId),
      notifyWhenStarts,
    };
  }, [
    api,
    account,
    session.user,
    me,
    state,
    loadError,
    connection,
    retryIn,
    retryNow,
    setTyping,
    setActiveConversation,
    noteAtEnd,
    markRead,
    loadConversation,
    loadOlder,
    loadThread,
    loadPins,
    reload,
    send,
    sendFiles,
    upsertConversation,
    upsertMember,
    rooms,
    notifyWhenStarts,
  ]);

  const source = useLatestSource(value);
  return (
    <WorkspaceSourceContext.Provider value={source}>
      <AgentIdentityContext.Provider value={identities}>{children}</AgentIdentityContext.Provider>
    </WorkspaceSourceContext.Provider>
  );
}
