import { useCallback, useEffect, useState, type RefObject } from "react";
import { onSideEvent } from "../api/events";
import { readNotificationPrefs } from "../lib/preferences";
import { isQuiet, showSystemNotification } from "../lib/shell";
import type { ToastFn } from "../ui/toast";
import type { WorkspaceValue } from "../workspace/context";
import { findConversation } from "../workspace/rules";
import type { HuddlesApi } from "./api";
import type { Current } from "./huddleConnection";
import { LOST_CONNECTION, OTHER_DEVICE } from "./media";
import { huddleOfEvent } from "./readHuddleEvent";
import type { HuddleEvent, HuddleRecord, HuddleRing } from "./types";
import { firstName } from "./words";

/*
 * The huddles this person sees: the live ones, the ones ringing them, and who is in a huddle,
 * loaded when the workspace is online and kept by the server's events.
 */

const LEFT_SENTENCES: Record<string, string> = {
  replaced: OTHER_DEVICE,
  removed: "You were taken out of the huddle: you're no longer in its conversation.",
  dropped: LOST_CONNECTION,
};

export function useHuddleRecords({
  live_,
  api,
  available,
  online,
  currentRef,
  setCurrent,
  clearCurrent,
  rejoinRef,
  toast,
}: {
  /** The workspace as it is now. */
  live_: RefObject<WorkspaceValue>;
  api: HuddlesApi;
  available: boolean;
  online: boolean;
  currentRef: RefObject<Current | null>;
  setCurrent: (next: Current | null) => void;
  clearCurrent: () => void;
  /** The huddle being joined again after a lost connection. */
  rejoinRef: RefObject<string | null>;
  toast: ToastFn;
}) {
  const [live, setLive] = useState<Record<string, HuddleRecord>>({});
  const [rings, setRings] = useState<HuddleRing[]>([]);
  const [inHuddle, setInHuddle] = useState<Set<string>>(() => new Set());

  // ---- records ----

  const visible = useCallback(
    (huddle: HuddleRecord) => {
      const w = live_.current;
      return (
        huddle.status === "live" &&
        (Boolean(findConversation(w.state, huddle.roomId)) || huddle.ringing.includes(w.me.id) || huddle.participants.some((p) => p.memberId === w.me.id))
      );
    },
    [live_],
  );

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

  // ---- loading ----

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
  }, [api, available, online, clearCurrent, currentRef, live_]);

  // ---- events ----

  useEffect(
    () =>
      onSideEvent((raw) => {
        if (!raw.type.startsWith("huddle.")) return;
        const event = raw as unknown as HuddleEvent;
        const meId = live_.current.me.id;
        switch (event.type) {
          case "huddle.updated": {
            const huddle = huddleOfEvent(event.huddle);
            if (!huddle) break;
            upsert(huddle);
            const rung = huddle.status === "live" && huddle.ringing.includes(meId);
            setRings((now) => {
              if (!now.some((r) => r.huddle.id === huddle.id)) return now;
              return rung ? now.map((r) => (r.huddle.id === huddle.id ? { ...r, huddle } : r)) : now.filter((r) => r.huddle.id !== huddle.id);
            });
            break;
          }
          case "huddle.ringing": {
            const huddle = huddleOfEvent(event.huddle);
            if (!huddle) break;
            upsert(huddle);
            if (currentRef.current?.huddleId === huddle.id) break;
            const ring = { huddle, invitedBy: event.invitedBy ?? null };
            setRings((now) => (now.some((r) => r.huddle.id === ring.huddle.id) ? now.map((r) => (r.huddle.id === ring.huddle.id ? ring : r)) : [...now, ring]));
            const prefs = readNotificationPrefs();
            if (!document.hasFocus() && prefs.toasts && !isQuiet()) {
              const w = live_.current;
              const inviter = event.invitedBy ?? huddle.startedBy;
              const name = inviter ? w.displayName(inviter) : "Someone";
              const known = findConversation(w.state, huddle.roomId);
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
    [api, clearCurrent, dropRing, setCurrent, toast, upsert, currentRef, live_, rejoinRef],
  );

  return { live, rings, inHuddle, upsert, dropRing };
}
