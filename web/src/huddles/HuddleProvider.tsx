import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { HuddleHosts } from "./HuddleHosts";
import { onSideEvent } from "../api/events";
import { ApiError } from "../api/request";
import { joinMutedPref, readNotificationPrefs, readSoundPrefs } from "../lib/preferences";
import { isQuiet, showSystemNotification } from "../lib/shell";
import { Button, Modal, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { playHuddleJoinLeave, playHuddleRing, playNotificationSound } from "../workspace/notify";
import { findConversation } from "../workspace/rules";
import { huddlesApi, keepAliveLeave } from "./api";
import { MeetingsContext, type MeetingsContextValue } from "./meetingsContext";
import { meetingsApi } from "./meetingTypes";
import { MeetingsProvider, useMeetingsSession } from "./MeetingsProvider";
import { HuddleContext, type HuddleContextValue, type OwnWindowHandle, type SwitchConfirm } from "./context";
import { HuddleMedia, LOST_CONNECTION, OTHER_DEVICE, webRtcSupported, type HuddleMediaView } from "./media";
import type { HuddleEvent, HuddleJoinAnswer, HuddleRecord, HuddleRing } from "./types";
import { canHoldHuddle, conversationLabel, firstName } from "./words";
import { errorText } from "../api/errors";
import { hasFeature } from "../api/features";
import { registerHuddleLeaver } from "../voice/context";
import { voiceApi } from "../voice/voiceApi";
import { HuddleAgentBridge, HuddleAgentBridges, TOPIC_AGENT_ASK } from "./agentBridge";
import { MAX_HUDDLE_AGENTS, tooManyAgents } from "./agentRules";
import { HuddleNotesTaker } from "./notesTaker";
import { HuddleScreenNotes } from "./screenNotes";

export const RING_EVERY_MS = 3200;
export const RING_FOR_MS = 32_000;
const REJOIN_WAIT_MS = 4000;
const REJOIN_FOR_MS = 60_000;
const ALONE_MS = 300_000;
const ALONE_WARN_MS = 30_000;

const NO_WEBRTC = "Huddles need WebRTC, which this system's web view doesn't offer. Join from your phone.";
const LEFT_ALONE = "You left the huddle: you'd been the only one there for a while.";
const LEFT_SENTENCES: Record<string, string> = {
  replaced: OTHER_DEVICE,
  removed: "You were taken out of the huddle: you're no longer in its conversation.",
  dropped: LOST_CONNECTION,
};


interface Current {
  huddleId: string;
  participantId: string;
  roomId: string;
  media: HuddleMedia;
}

export interface HuddleSessionOptions {
  onOpen: (conversationId: string, threadRootId?: string) => void;
  /** Agents and notes reach the voice service through these (tests hand in stand-ins). */
  makeBridge?: (options: ConstructorParameters<typeof HuddleAgentBridge>[0]) => HuddleAgentBridge;
  makeTaker?: (options: ConstructorParameters<typeof HuddleNotesTaker>[0]) => HuddleNotesTaker;
  /** A new media connection; tests hand in a scripted one. */
  createMedia?: () => HuddleMedia;
  /** Whether this web view offers WebRTC (tests decide). */
  supported?: boolean;
}

const NO_VIEW_SUBSCRIBE = () => () => undefined;
const NO_VIEW = () => null;


const defaultMedia = () => new HuddleMedia();

/** Live huddles, rings and this window's own huddle: the context value, and the switch question to show. */
const defaultBridge = (options: ConstructorParameters<typeof HuddleAgentBridge>[0]) => new HuddleAgentBridge(options);
const defaultTaker = (options: ConstructorParameters<typeof HuddleNotesTaker>[0]) => new HuddleNotesTaker(options);

function useHuddleSession({ onOpen, createMedia = defaultMedia, supported = webRtcSupported(), makeBridge = defaultBridge, makeTaker = defaultTaker }: HuddleSessionOptions): { value: HuddleContextValue; question: ReactNode } {
  const ws = useWorkspace();
  const toast = useToast();
  const { account, state } = ws;
  const workspaceId = state.workspace.id || null;
  const available = Boolean(ws.capabilities.huddles);
  const api = useMemo(() => huddlesApi(account.server, account.token, workspaceId), [account.server, account.token, workspaceId]);

  const [live, setLive] = useState<Record<string, HuddleRecord>>({});
  const [rings, setRings] = useState<HuddleRing[]>([]);
  const [current, setCurrentState] = useState<Current | null>(null);
  const [windowShown, setWindowShown] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const [ownHandle, setOwnHandle] = useState<OwnWindowHandle | null>(null);
  const [inHuddle, setInHuddle] = useState<Set<string>>(() => new Set());
  const [busy, setBusy] = useState(false);
  const [rejoining, setRejoining] = useState(false);
  const [aloneLeft, setAloneLeft] = useState<number | null>(null);
  const [aloneSince, setAloneSince] = useState<number | null>(null);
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

  // ---- records ----

  const visible = useCallback((huddle: HuddleRecord) => {
    const w = live_.current;
    return (
      huddle.status === "live" &&
      (Boolean(findConversation(w.state, huddle.roomId)) || huddle.ringing.includes(w.me.id) || huddle.participants.some((p) => p.memberId === w.me.id))
    );
  }, []);

  const upsert = useCallback(
    (huddle: HuddleRecord) => {
      setLive((now) => {
        const keep = visible(huddle);
        if (!keep && !(huddle.id in now)) return now;
        const next = { ...now };
        if (keep) next[huddle.id] = huddle;
        else delete next[huddle.id];
        return next;
      });
    },
    [visible],
  );

  const dropRing = useCallback((huddleId: string) => setRings((now) => (now.some((r) => r.huddle.id === huddleId) ? now.filter((r) => r.huddle.id !== huddleId) : now)), []);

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

  // ---- loading ----

  const online = ws.connection === "online";
  useEffect(() => {
    if (!available) {
      setLive({});
      setRings([]);
      if (currentRef.current) clearCurrent();
      return;
    }
    if (!online) return;
    let active = true;
    api
      .list()
      .then((answer) => {
        if (!active) return;
        setLive(Object.fromEntries(answer.live.map((h) => [h.id, h])));
        setRings((now) => answer.ringing.map((h) => ({ huddle: h, invitedBy: now.find((r) => r.huddle.id === h.id)?.invitedBy ?? null })));
        const here = currentRef.current;
        if (here && !answer.live.some((h) => h.id === here.huddleId)) clearCurrent();
      })
      .catch(() => undefined);
    live_.current.api
      .memberPresence()
      .then((presence) => {
        if (active) setInHuddle(new Set(presence.huddleMemberIds ?? []));
      })
      .catch(() => undefined);
    return () => {
      active = false;
    };
  }, [api, available, online, clearCurrent]);

  // ---- events ----

  useEffect(
    () =>
      onSideEvent((raw) => {
        if (!raw.type.startsWith("huddle.")) return;
        const event = raw as unknown as HuddleEvent;
        const meId = live_.current.me.id;
        switch (event.type) {
          case "huddle.updated": {
            upsert(event.huddle);
            const rung = event.huddle.status === "live" && event.huddle.ringing.includes(meId);
            setRings((now) => {
              if (!now.some((r) => r.huddle.id === event.huddle.id)) return now;
              return rung ? now.map((r) => (r.huddle.id === event.huddle.id ? { ...r, huddle: event.huddle } : r)) : now.filter((r) => r.huddle.id !== event.huddle.id);
            });
            break;
          }
          case "huddle.ringing": {
            upsert(event.huddle);
            if (currentRef.current?.huddleId === event.huddle.id) break;
            const ring = { huddle: event.huddle, invitedBy: event.invitedBy ?? null };
            setRings((now) => (now.some((r) => r.huddle.id === ring.huddle.id) ? now.map((r) => (r.huddle.id === ring.huddle.id ? ring : r)) : [...now, ring]));
            const prefs = readNotificationPrefs();
            if (!document.hasFocus() && prefs.toasts && !isQuiet()) {
              const w = live_.current;
              const inviter = event.invitedBy ?? event.huddle.startedBy;
              const name = inviter ? w.displayName(inviter) : "Someone";
              const known = findConversation(w.state, event.huddle.roomId);
              void showSystemNotification(name || "Someone", `${firstName(name || "Someone")} is inviting you to a huddle.`, known ? { target: { kind: "conversation", id: known.id } } : {});
            }
            break;
          }
          case "huddle.ring_stopped":
            dropRing(event.huddleId);
            break;
          case "huddle.left": {
            const here = currentRef.current;
            if (!here || event.participantId !== here.participantId) break;
            if (event.reason === "replaced" && rejoinRef.current === here.huddleId) break;
            if (event.reason === "moved" && event.movedTo) {
              const moved = event.movedTo;
              setCurrent({ ...here, huddleId: moved.huddleId, participantId: moved.participantId, roomId: moved.roomId });
              api.get(moved.huddleId).then(upsert, () => undefined);
              break;
            }
            clearCurrent();
            const sentence = LEFT_SENTENCES[event.reason];
            if (sentence) toast(sentence);
            break;
          }
          case "huddle.presence":
            setInHuddle(new Set(event.memberIds));
            break;
        }
      }),
    [api, clearCurrent, dropRing, setCurrent, toast, upsert],
  );

  // ---- ringing sound ----

  const ringing = useMemo(() => rings.filter((r) => r.huddle.id !== current?.huddleId), [rings, current?.huddleId]);
  const ringKey = ringing.map((r) => r.huddle.id).sort().join(",");
  useEffect(() => {
    if (!ringKey) return;
    const sounds = readSoundPrefs();
    if (!sounds.sounds || isQuiet()) return;
    const first = Date.now();
    void playHuddleRing(sounds.volume);
    const timer = setInterval(() => {
      if (Date.now() - first > RING_FOR_MS) {
        clearInterval(timer);
        return;
      }
      void playHuddleRing(sounds.volume);
    }, RING_EVERY_MS);
    return () => clearInterval(timer);
  }, [ringKey]);

  // ---- entering ----

  const enter = useCallback(
    async (answer: HuddleJoinAnswer) => {
      const was = currentRef.current;
      if (was && was.participantId !== answer.participantId) {
        setCurrent(null);
        was.media.disconnect();
      }
      const media = createMedia();
      setCurrent({ huddleId: answer.huddle.id, participantId: answer.participantId, roomId: answer.huddle.roomId, media });
      setWindowShown(true);
      upsert(answer.huddle);
      dropRing(answer.huddle.id);
      try {
        await media.connect(answer.connect.url, answer.connect.token, { muted: joinMutedPref() });
      } catch (failure) {
        if (currentRef.current?.media === media) {
          setCurrent(null);
          setWindowShown(false);
        }
        media.disconnect();
        api.leave(answer.huddle.id).catch(() => undefined);
        throw failure;
      }
    },
    [api, createMedia, dropRing, setCurrent, upsert],
  );

  const guarded = useCallback(
    (request: () => Promise<HuddleJoinAnswer>) => {
      if (!supported) {
        toast(NO_WEBRTC, { tone: "danger" });
        return;
      }
      setBusy(true);
      request()
        .then(enter)
        .catch((failure) => toast(errorText(failure), { tone: "danger" }))
        .finally(() => setBusy(false));
    },
    [enter, supported, toast],
  );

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

  // ---- media ended, and the rejoin ----

  const rejoin = useCallback(
    async (lost: Current, muted: boolean) => {
      if (rejoinRef.current === lost.huddleId) return;
      rejoinRef.current = lost.huddleId;
      setRejoining(true);
      const began = Date.now();
      let done = false;
      try {
        while (Date.now() - began < REJOIN_FOR_MS) {
          await new Promise((resolve) => setTimeout(resolve, REJOIN_WAIT_MS));
          if (currentRef.current?.media !== lost.media) return;
          let answer: HuddleJoinAnswer;
          try {
            answer = await api.join(lost.huddleId);
          } catch (failure) {
            if (failure instanceof ApiError && failure.status >= 400 && failure.status < 500) break;
            continue;
          }
          if (currentRef.current?.media !== lost.media) return;
          setCurrent({ ...lost, participantId: answer.participantId, roomId: answer.huddle.roomId });
          upsert(answer.huddle);
          const media = createMedia();
          try {
            await media.connect(answer.connect.url, answer.connect.token, { muted });
          } catch {
            media.disconnect();
            continue;
          }
          if (currentRef.current?.media !== lost.media) {
            media.disconnect();
            return;
          }
          setCurrent({ huddleId: answer.huddle.id, participantId: answer.participantId, roomId: answer.huddle.roomId, media });
          lost.media.disconnect();
          done = true;
          return;
        }
        if (!done && currentRef.current?.media === lost.media) {
          toast(LOST_CONNECTION, { tone: "danger" });
          const id = currentRef.current.huddleId;
          clearCurrent();
          api.leave(id).catch(() => undefined);
        }
      } finally {
        rejoinRef.current = null;
        setRejoining(false);
      }
    },
    [api, clearCurrent, createMedia, setCurrent, toast, upsert],
  );

  useEffect(() => {
    if (!current || !view || view.phase !== "ended" || currentRef.current?.media !== current.media) return;
    if (view.error === LOST_CONNECTION) {
      void rejoin(current, view.muted);
      return;
    }
    const id = current.huddleId;
    clearCurrent();
    if (view.error === OTHER_DEVICE) {
      toast(view.error);
      return;
    }
    if (view.error) toast(view.error, { tone: "danger" });
    api.leave(id).catch(() => undefined);
  }, [api, clearCurrent, current, rejoin, toast, view]);

  // ---- alone ----

  const record = current ? live[current.huddleId] ?? null : null;
  const agentIds = useMemo(() => new Set(record?.agents.map((a) => a.agentId) ?? []), [record]);
  const alone = Boolean(
    current &&
      record &&
      view?.phase === "live" &&
      view.present.filter((id) => !agentIds.has(id)).length <= 1 &&
      record.ringing.length === 0 &&
      record.waiting.length === 0 &&
      !rejoining,
  );
  useEffect(() => {
    if (alone) setAloneSince((now) => now ?? Date.now());
    else {
      setAloneSince(null);
      setAloneLeft(null);
    }
  }, [alone]);
  const leaveRef = useRef(leave);
  leaveRef.current = leave;
  useEffect(() => {
    if (aloneSince === null) return;
    const timer = setInterval(() => {
      const remaining = Math.ceil((aloneSince + ALONE_MS + ALONE_WARN_MS - Date.now()) / 1000);
      if (remaining > ALONE_WARN_MS / 1000) return;
      if (remaining <= 0) {
        clearInterval(timer);
        setAloneLeft(null);
        toast(LEFT_ALONE);
        leaveRef.current();
        return;
      }
      setAloneLeft(remaining);
    }, 1000);
    return () => clearInterval(timer);
  }, [aloneSince, toast]);
  const stayAlone = useCallback(() => {
    setAloneLeft(null);
    setAloneSince(Date.now());
  }, []);

  // ---- sounds while live ----

  const presentKey = view?.phase === "live" ? view.present.join(",") : null;
  const lastPresent = useRef<{ media: HuddleMedia | null; ids: string[] | null }>({ media: null, ids: null });
  useEffect(() => {
    if (presentKey === null || !current) return;
    const ids = presentKey ? presentKey.split(",") : [];
    const before = lastPresent.current.media === current.media ? lastPresent.current.ids : null;
    lastPresent.current = { media: current.media, ids };
    const sounds = readSoundPrefs();
    if (!sounds.sounds) return;
    if (before === null) void playHuddleJoinLeave("join", sounds.volume);
    else if (ids.some((id) => !before.includes(id))) void playHuddleJoinLeave("join", sounds.volume);
    else if (before.some((id) => !ids.includes(id))) void playHuddleJoinLeave("leave", sounds.volume);
  }, [current, presentKey]);

  const waitingKey = record?.waiting.map((g) => g.id).join(",") ?? "";
  const lastWaiting = useRef<string[] | null>(null);
  useEffect(() => {
    const ids = waitingKey ? waitingKey.split(",") : [];
    const before = lastWaiting.current;
    lastWaiting.current = ids;
    if (before === null) return;
    const sounds = readSoundPrefs();
    if (sounds.sounds && ids.some((id) => !before.includes(id))) void playNotificationSound("needsYou", sounds.volume);
  }, [waitingKey]);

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
  const voice = useMemo(() => voiceApi({ server: account.server, token: account.token, workspaceId }), [account.server, account.token, workspaceId]);
  const bridges = useMemo(() => new HuddleAgentBridges(), []);
  const agentViews = useSyncExternalStore(bridges.subscribe, bridges.snapshot);
  const recordRef = useRef(record);
  recordRef.current = record;

  // Each bridge hears the huddle's updates and follows the current media.
  useEffect(() => {
    if (!record) return;
    for (const bridge of bridges.all()) bridge.onHuddle(record);
  }, [bridges, record]);
  const currentMedia = current?.media ?? null;
  useEffect(() => {
    for (const bridge of bridges.all()) {
      if (!bridge.open) continue;
      if (currentMedia) bridge.attach(currentMedia);
      // Agents leave with whoever added them.
      else void bridge.hangUp();
    }
  }, [bridges, currentMedia]);
  // Ended bridges leave the registry; a failed one says why.
  useEffect(() => {
    for (const view of agentViews) {
      if (view.phase !== "ended" && view.phase !== "failed") continue;
      bridges.remove(view.agentId, bridges.get(view.agentId));
      if (view.phase === "failed" && view.error) toast(view.error, { tone: "danger" });
    }
  }, [agentViews, bridges, toast]);
  useEffect(() => () => bridges.all().forEach((b) => void b.hangUp()), [bridges]);

  const addAgent = useCallback(
    (agentId: string) => {
      const here = currentRef.current;
      const rec = recordRef.current;
      const w = live_.current;
      const agent = w.agents.find((m) => m.id === agentId);
      if (!here || !rec || !agent) return;
      const mine = bridges.get(agentId);
      if (mine?.open) {
        toast(`${agent.displayName} is already in the huddle.`, { tone: "danger" });
        return;
      }
      const ids = new Set([...rec.agents.map((a) => a.agentId), ...bridges.all().filter((b) => b.open).map((b) => b.agentId)]);
      if (ids.size >= MAX_HUDDLE_AGENTS) {
        toast(tooManyAgents([...ids].map((id) => w.displayName(id))), { tone: "danger" });
        return;
      }
      void (async () => {
        const status = await voice.status().catch(() => null);
        const bridge = makeBridge({
          huddles: api,
          voice,
          huddleId: here.huddleId,
          agent: { id: agent.id, name: agent.displayName, handle: agent.handle },
          nameOf: (id) => live_.current.displayName(id) || "Someone",
          onHuddle: upsert,
          maxCallMinutes: status?.maxCallMinutes ?? 15,
          otherAgents: () =>
            (recordRef.current?.agents ?? [])
              .filter((a) => a.agentId !== agent.id)
              .map((a) => live_.current.agents.find((m) => m.id === a.agentId))
              .filter((m): m is NonNullable<typeof m> => Boolean(m))
              .map((m) => ({ name: m.displayName, handle: m.handle })),
        });
        bridges.add(bridge);
        await bridge.start(here.media);
      })();
    },
    [api, bridges, makeBridge, toast, upsert, voice],
  );

  const removeAgent = useCallback(
    (agentId: string) => {
      const here = currentRef.current;
      if (!here) return;
      api.removeAgent(here.huddleId, agentId).then(upsert, (failure) => toast(errorText(failure), { tone: "danger" }));
      const bridge = bridges.get(agentId);
      if (bridge?.open) void bridge.hangUp();
    },
    [api, bridges, toast, upsert],
  );

  const askAgent = useCallback(
    (agentId: string) => {
      const here = currentRef.current;
      if (!here) return;
      const bridge = bridges.get(agentId);
      if (bridge?.open) bridge.ask(live_.current.me.id);
      else here.media.sendData(TOPIC_AGENT_ASK, { agentId });
    },
    [bridges],
  );

  // ---- notes ----

  const notesAvailable = Boolean(member && hasFeature(state.workspace, "huddle-notes") && ws.capabilities.voice);
  const notesOn = useCallback(async () => {
    const here = currentRef.current;
    if (!here) return false;
    try {
      upsert(await api.notesOn(here.huddleId));
      return true;
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      return false;
    }
  }, [api, toast, upsert]);
  const notesOff = useCallback(() => {
    const here = currentRef.current;
    if (!here) return;
    api.notesOff(here.huddleId).then(upsert, (failure) => toast(errorText(failure), { tone: "danger" }));
  }, [api, toast, upsert]);

  // This window takes the notes while the record says it does.
  const taking = Boolean(record && current && record.notes?.status === "on" && record.notes.by === ws.me.id);
  const taker = useRef<HuddleNotesTaker | null>(null);
  const takerHuddle = taking ? current!.huddleId : null;
  useEffect(() => {
    if (!takerHuddle || !currentMedia) return;
    const mine = makeTaker({
      huddles: api,
      huddleId: takerHuddle,
      onStopped: (message) => {
        if (message) toast(message, { tone: "danger" });
      },
    });
    taker.current = mine;
    mine.attach(currentMedia);
    return () => {
      if (taker.current === mine) taker.current = null;
      void mine.stop();
    };
  }, [api, currentMedia, makeTaker, takerHuddle, toast]);

  // Anyone sharing a screen while notes are on posts stills of it.
  const stills = Boolean(record && current && record.notes?.status === "on" && view?.sharing);
  const stillsHuddle = stills ? current!.huddleId : null;
  useEffect(() => {
    if (!stillsHuddle || !currentMedia) return;
    const screen = new HuddleScreenNotes(api, stillsHuddle);
    screen.attach(currentMedia);
    return () => screen.stop();
  }, [api, currentMedia, stillsHuddle]);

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

  const question = confirm ? (
        <Modal
          width={420}
          header={confirm.title}
          onClose={() => setConfirm(null)}
          footer={
            <>
              <Button variant="secondary" onClick={() => setConfirm(null)}>
                Cancel
              </Button>
              <Button
                autoFocus
                onClick={() => {
                  const run = confirm.run;
                  setConfirm(null);
                  run();
                }}
              >
                {confirm.confirm}
              </Button>
            </>
          }
        >
          <p>{confirm.body}</p>
        </Modal>
      ) : null;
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
