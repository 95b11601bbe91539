import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { HuddleHosts } from "./HuddleHosts";
import { readSoundPrefs } from "../lib/preferences";
import { useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { playHuddleJoinLeave } from "../workspace/notify";
import { findConversation } from "../workspace/rules";
import { huddlesApi, keepAliveLeave } from "./api";
import { MeetingsContext, type MeetingsContextValue } from "./meetingsContext";
import { meetingsApi } from "./meetingTypes";
import { MeetingsProvider, useMeetingsSession } from "./MeetingsProvider";
import { HuddleContext, type HuddleContextValue, type OwnWindowHandle, type SwitchConfirm } from "./context";
import { HuddleMedia, webRtcSupported, type HuddleMediaView } from "./media";
import { canHoldHuddle, conversationLabel } from "./words";
import { errorText } from "../api/errors";
import { hasFeature } from "../api/features";
import { registerHuddleLeaver } from "../voice/context";
import { HuddleAgentBridge } from "./agentBridge";
import { useHuddleAgents, type MakeBridge } from "./huddleAgents";
import { useHuddleConnection, type Current } from "./huddleConnection";
import { useHuddleNotes, type MakeTaker } from "./huddleNotes";
import { useHuddleRecords } from "./huddleRecords";
import { HuddleNotesTaker } from "./notesTaker";
import { useRingSound } from "./ringing";
import { SwitchQuestion } from "./SwitchQuestion";

/*
 * The huddle session: this window's huddle (`current`) and the actions on it, put together from the
 * huddles it sees (`huddleRecords`), its connection (`huddleConnection`), the ring, the agents added
 * here (`huddleAgents`) and the notes (`huddleNotes`).
 */

export interface HuddleSessionOptions {
  onOpen: (conversationId: string, threadRootId?: string) => void;
  /** Agents and notes reach the voice service through these (tests hand in stand-ins). */
  makeBridge?: MakeBridge;
  makeTaker?: MakeTaker;
  /** A new media connection; tests hand in a scripted one. */
  createMedia?: () => HuddleMedia;
  /** Whether this web view offers WebRTC (tests decide). */
  supported?: boolean;
}

const NO_VIEW_SUBSCRIBE = () => () => undefined;
const NO_VIEW = () => null;


const defaultMedia = () => new HuddleMedia();

/** Live huddles, rings and this window's own huddle: the context value, and the switch question to show. */
const defaultBridge: MakeBridge = (options) => new HuddleAgentBridge(options);
const defaultTaker: MakeTaker = (options) => new HuddleNotesTaker(options);

function useHuddleSession({ onOpen, createMedia = defaultMedia, supported = webRtcSupported(), makeBridge = defaultBridge, makeTaker = defaultTaker }: HuddleSessionOptions): { value: HuddleContextValue; question: ReactNode } {
  const ws = useWorkspace();
  const toast = useToast();
  const { account, state } = ws;
  const workspaceId = state.workspace.id || null;
  const available = Boolean(ws.capabilities.huddles);
  const api = useMemo(() => huddlesApi(account.server, account.token, workspaceId), [account.server, account.token, workspaceId]);

  const [current, setCurrentState] = useState<Current | null>(null);
  const [windowShown, setWindowShown] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const [ownHandle, setOwnHandle] = useState<OwnWindowHandle | null>(null);
  const [confirm, setConfirm] = useState<SwitchConfirm | null>(null);

  const currentRef = useRef<Current | null>(null);
  const setCurrent = useCallback((next: Current | null) => {
    currentRef.current = next;
    setCurrentState(next);
  }, []);
  const rejoinRef = useRef<string | null>(null);
  const live_ = useRef(ws);
  live_.current = ws;

  const view = useSyncExternalStore<HuddleMediaView | null>(
    current ? current.media.subscribe : NO_VIEW_SUBSCRIBE,
    current ? current.media.snapshot : NO_VIEW,
  );

  // ---- clearing ----

  const clearCurrent = useCallback(() => {
    const was = currentRef.current;
    setCurrent(null);
    setWindowShown(false);
    setExpanded(false);
    was?.media.disconnect();
  }, [setCurrent]);

  const leave = useCallback(() => {
    const was = currentRef.current;
    if (!was) return;
    const sounds = readSoundPrefs();
    if (sounds.sounds) void playHuddleJoinLeave("leave", sounds.volume);
    clearCurrent();
    api.leave(was.huddleId).catch((failure) => toast(errorText(failure), { tone: "danger" }));
  }, [api, clearCurrent, toast]);

  // A call with an agent leaves the huddle first: a person is never in both.
  useEffect(() => {
    registerHuddleLeaver(() => {
      if (!currentRef.current) return false;
      leave();
      return true;
    });
    return () => registerHuddleLeaver(null);
  }, [leave]);

  // ---- the huddles seen ----

  const online = ws.connection === "online";
  const { live, rings, inHuddle, upsert, dropRing } = useHuddleRecords({ live_, api, available, online, currentRef, setCurrent, clearCurrent, rejoinRef, toast });

  // ---- ringing sound ----

  const ringing = useMemo(() => rings.filter((r) => r.huddle.id !== current?.huddleId), [rings, current?.huddleId]);
  const ringKey = ringing.map((r) => r.huddle.id).sort().join(",");
  useRingSound(ringKey);

  // ---- the connection ----

  const record = current ? live[current.huddleId] ?? null : null;
  const leaveRef = useRef(leave);
  leaveRef.current = leave;
  const { busy, rejoining, aloneLeft, stayAlone, guarded } = useHuddleConnection({
    api,
    toast,
    createMedia,
    supported,
    current,
    currentRef,
    setCurrent,
    clearCurrent,
    setWindowShown,
    rejoinRef,
    view,
    record,
    upsert,
    dropRing,
    leaveRef,
  });

  // ---- actions ----

  const liveRef = useRef(live);
  liveRef.current = live;
  const switchRule = useCallback(
    (roomId: string | null, action: () => void) => {
      const here = currentRef.current;
      if (here && here.roomId !== roomId) {
        const record = liveRef.current[here.huddleId];
        const conversation = record ? findConversation(live_.current.state, here.roomId) : undefined;
        const where = conversation ? conversationLabel(conversation, { ...live_.current, meId: live_.current.me.id, conversation: (id) => findConversation(live_.current.state, id) }) : "the other conversation";
        setConfirm({ title: `Leave the huddle in ${where}?`, body: "You can be in one huddle at a time.", confirm: "Leave and join", run: action });
        return;
      }
      action();
    },
    [],
  );

  const showWindow = useCallback(() => {
    ownHandleRef.current?.focus();
    setWindowShown(true);
  }, []);
  const ownHandleRef = useRef<OwnWindowHandle | null>(null);
  ownHandleRef.current = ownHandle;

  const start = useCallback(
    (roomId: string) => {
      if (currentRef.current?.roomId === roomId) {
        showWindow();
        return;
      }
      switchRule(roomId, () => guarded(() => api.start(roomId)));
    },
    [api, guarded, showWindow, switchRule],
  );

  const join = useCallback(
    (huddleId: string) => {
      if (currentRef.current?.huddleId === huddleId) {
        showWindow();
        return;
      }
      const roomId = liveRef.current[huddleId]?.roomId ?? rings.find((r) => r.huddle.id === huddleId)?.huddle.roomId ?? null;
      switchRule(roomId, () => guarded(() => api.join(huddleId)));
    },
    [api, guarded, rings, showWindow, switchRule],
  );

  const meetings = useMemo(() => meetingsApi(account.server, account.token, workspaceId), [account.server, account.token, workspaceId]);
  const joinMeeting = useCallback(
    (meetingId: string, roomId: string) => {
      const here = currentRef.current;
      if (here && liveRef.current[here.huddleId]?.meetingId === meetingId) {
        showWindow();
        return;
      }
      switchRule(roomId, () => guarded(() => meetings.join(meetingId)));
    },
    [guarded, meetings, showWindow, switchRule],
  );

  const decline = useCallback(
    (huddleId: string) => {
      dropRing(huddleId);
      api.decline(huddleId).catch(() => undefined);
    },
    [api, dropRing],
  );

  const invite = useCallback(
    async (memberIds: string[]) => {
      const here = currentRef.current;
      if (!here) return;
      upsert(await api.invite(here.huddleId, memberIds));
    },
    [api, upsert],
  );

  const end = useCallback(
    (huddleId: string) => {
      api.end(huddleId).then(upsert, (failure) => toast(errorText(failure), { tone: "danger" }));
    },
    [api, toast, upsert],
  );

  // ---- unload and teardown ----

  useEffect(() => {
    const onUnload = () => {
      const here = currentRef.current;
      if (here) keepAliveLeave(live_.current.account.server, live_.current.account.token, live_.current.state.workspace.id || null, here.huddleId);
    };
    window.addEventListener("beforeunload", onUnload);
    return () => window.removeEventListener("beforeunload", onUnload);
  }, []);

  // Leaving on unmount must survive React's development re-run of effects: the leave waits a turn
  // and happens only when the provider did not mount again meanwhile.
  const mounted = useRef(0);
  useEffect(() => {
    const generation = ++mounted.current;
    return () => {
      queueMicrotask(() => {
        // eslint-disable-next-line react-hooks/exhaustive-deps -- the count as it is then is the point: it tells whether the provider mounted again
        if (mounted.current === generation) leaveRef.current();
      });
    };
  }, []);

  // ---- shortcuts ----

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || !event.shiftKey || event.altKey) return;
      const here = currentRef.current;
      if (event.code === "Space" || event.key === " ") {
        if (!here) return;
        event.preventDefault();
        void here.media.setMuted(!here.media.snapshot().muted);
        return;
      }
      if (event.key.toLowerCase() !== "h" || !live_.current.capabilities.huddles) return;
      const w = live_.current;
      const active = w.state.activeConversationId;
      if (here && (!active || active === here.roomId)) {
        event.preventDefault();
        leaveRef.current();
        return;
      }
      const conversation = findConversation(w.state, active);
      if (conversation && canHoldHuddle(conversation, w.me.id)) {
        event.preventDefault();
        startRef.current(conversation.id);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  const startRef = useRef(start);
  startRef.current = start;

  // ---- agents ----

  const member = Boolean(current && findConversation(state, current.roomId));
  const currentMedia = current?.media ?? null;
  const { agentViews, addAgent, removeAgent, askAgent } = useHuddleAgents({
    api,
    toast,
    makeBridge,
    server: account.server,
    token: account.token,
    workspaceId,
    live_,
    currentRef,
    currentMedia,
    record,
    upsert,
  });

  // ---- notes ----

  const notesAvailable = Boolean(member && hasFeature(state.workspace, "huddle-notes") && ws.capabilities.voice);
  const { notesOn, notesOff } = useHuddleNotes({ api, toast, makeTaker, meId: ws.me.id, current, currentRef, currentMedia, record, view, upsert });

  // ---- the value ----

  const value = useMemo<HuddleContextValue>(
    () => ({
      available,
      supported,
      live,
      byRoom: (roomId) => Object.values(live).find((h) => h.roomId === roomId),
      ringing,
      current: record,
      currentRoomId: current?.roomId ?? null,
      media: current?.media ?? null,
      view,
      rejoining,
      aloneLeft,
      stayAlone,
      inHuddle,
      busy,
      windowOpen: Boolean(current) && windowShown,
      expanded,
      setExpanded,
      ownWindow: Boolean(current) && windowShown && ownHandle !== null,
      attachOwnWindow: setOwnHandle,
      showWindow,
      hideWindow: () => {
        setWindowShown(false);
        setExpanded(false);
      },
      start,
      join,
      joinMeeting,
      leave,
      decline,
      invite,
      end,
      setMuted: (muted) => void current?.media.setMuted(muted),
      setCamera: (on) => void current?.media.setCamera(on),
      setSharing: (on) => void current?.media.setSharing(on),
      react: (emoji) => current?.media.react(emoji),
      open: onOpen,
      member,
      agentsOffered: member && hasFeature(state.workspace, "huddle-agents"),
      agentViews,
      addAgent,
      removeAgent,
      askAgent,
      notesAvailable,
      notesOn,
      notesOff,
      api,
    }),
    [addAgent, agentViews, aloneLeft, api, askAgent, available, busy, current, decline, end, expanded, inHuddle, invite, join, joinMeeting, leave, live, member, notesAvailable, notesOff, notesOn, onOpen, ownHandle, record, rejoining, removeAgent, ringing, showWindow, start, state.workspace, stayAlone, supported, view, windowShown],
  );

  const question = confirm ? <SwitchQuestion confirm={confirm} onClose={() => setConfirm(null)} /> : null;
  return { value, question };
}

export interface HuddleProviderProps extends HuddleSessionOptions {
  children: ReactNode;
}

/** Provides the huddle session to its children. */
export function HuddleProvider({ children, ...options }: HuddleProviderProps) {
  const { value, question } = useHuddleSession(options);
  return (
    <HuddleContext.Provider value={value}>
      <MeetingsProvider>
        {children}
        {question}
      </MeetingsProvider>
    </HuddleContext.Provider>
  );
}

/**
 * The session beside the window rather than around it: it hands its value up to the context host,
 * so the window's tree does not wait for this code, and draws the floating hosts.
 */
export function HuddleSession({
  onValue,
  onMeetings,
  ...options
}: HuddleSessionOptions & { onValue: (value: HuddleContextValue | null) => void; onMeetings?: (value: MeetingsContextValue | null) => void }) {
  const { value, question } = useHuddleSession(options);
  const meetings = useMeetingsSession(value);
  useLayoutEffect(() => onValue(value), [onValue, value]);
  useEffect(() => () => onValue(null), [onValue]);
  useLayoutEffect(() => onMeetings?.(meetings), [onMeetings, meetings]);
  useEffect(() => () => onMeetings?.(null), [onMeetings]);
  return (
    <HuddleContext.Provider value={value}>
      <MeetingsContext.Provider value={meetings}>
        {question}
        <HuddleHosts />
      </MeetingsContext.Provider>
    </HuddleContext.Provider>
  );
}
