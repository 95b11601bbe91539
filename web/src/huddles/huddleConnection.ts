import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { ApiError } from "../api/request";
import { errorText } from "../api/errors";
import { joinMutedPref, readSoundPrefs } from "../lib/preferences";
import type { ToastFn } from "../ui/toast";
import { playHuddleJoinLeave, playNotificationSound } from "../workspace/notify";
import type { HuddlesApi } from "./api";
import { LOST_CONNECTION, OTHER_DEVICE, type HuddleMedia, type HuddleMediaView } from "./media";
import type { HuddleJoinAnswer, HuddleRecord } from "./types";

/*
 * This window's own huddle connection: entering a huddle, joining it again after a lost connection,
 * what ends it (the media ending, being left alone), and the sounds of people coming and going.
 */

const REJOIN_WAIT_MS = 4000;
const REJOIN_FOR_MS = 60_000;
const ALONE_MS = 300_000;
const ALONE_WARN_MS = 30_000;

const NO_WEBRTC = "Huddles need WebRTC, which this system's web view doesn't offer. Join from your phone.";
const LEFT_ALONE = "You left the huddle: you'd been the only one there for a while.";

/** The huddle this window is in, and its media connection. */
export interface Current {
  huddleId: string;
  participantId: string;
  roomId: string;
  media: HuddleMedia;
}

export function useHuddleConnection({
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
}: {
  api: HuddlesApi;
  toast: ToastFn;
  createMedia: () => HuddleMedia;
  supported: boolean;
  current: Current | null;
  currentRef: RefObject<Current | null>;
  setCurrent: (next: Current | null) => void;
  clearCurrent: () => void;
  setWindowShown: (shown: boolean) => void;
  /** The huddle being joined again after a lost connection. */
  rejoinRef: RefObject<string | null>;
  view: HuddleMediaView | null;
  /** The record of the current huddle. */
  record: HuddleRecord | null;
  upsert: (huddle: HuddleRecord) => void;
  dropRing: (huddleId: string) => void;
  leaveRef: RefObject<() => void>;
}) {
  const [busy, setBusy] = useState(false);
  const [rejoining, setRejoining] = useState(false);
  const [aloneLeft, setAloneLeft] = useState<number | null>(null);
  const [aloneSince, setAloneSince] = useState<number | null>(null);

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
    [api, createMedia, dropRing, setCurrent, upsert, currentRef, setWindowShown],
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
    [api, clearCurrent, createMedia, setCurrent, toast, upsert, currentRef, rejoinRef],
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
  }, [api, clearCurrent, current, rejoin, toast, view, currentRef]);

  // ---- alone ----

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
  }, [aloneSince, toast, leaveRef]);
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

  return { busy, rejoining, aloneLeft, stayAlone, guarded };
}
