import { useCallback, useEffect, useRef, type RefObject } from "react";
import { errorText } from "../api/errors";
import type { ToastFn } from "../ui/toast";
import type { HuddlesApi } from "./api";
import type { Current } from "./huddleConnection";
import type { HuddleMedia, HuddleMediaView } from "./media";
import { HuddleNotesTaker } from "./notesTaker";
import { HuddleScreenNotes } from "./screenNotes";
import type { HuddleRecord } from "./types";

/*
 * A huddle's notes: turning them on and off, hearing them in the window of whoever turned them on,
 * and stills of a shared screen while they are on.
 */

export type MakeTaker = (options: ConstructorParameters<typeof HuddleNotesTaker>[0]) => HuddleNotesTaker;

export function useHuddleNotes({
  api,
  toast,
  makeTaker,
  meId,
  current,
  currentRef,
  currentMedia,
  record,
  view,
  upsert,
}: {
  api: HuddlesApi;
  toast: ToastFn;
  makeTaker: MakeTaker;
  meId: string;
  current: Current | null;
  currentRef: RefObject<Current | null>;
  currentMedia: HuddleMedia | null;
  /** The record of the current huddle. */
  record: HuddleRecord | null;
  view: HuddleMediaView | null;
  upsert: (huddle: HuddleRecord) => void;
}) {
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
  }, [api, toast, upsert, currentRef]);
  const notesOff = useCallback(() => {
    const here = currentRef.current;
    if (!here) return;
    api.notesOff(here.huddleId).then(upsert, (failure) => toast(errorText(failure), { tone: "danger" }));
  }, [api, toast, upsert, currentRef]);

  // This window takes the notes while the record says it does.
  const taking = Boolean(record && current && record.notes?.status === "on" && record.notes.by === meId);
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

  return { notesOn, notesOff };
}
