import { useState } from "react";
import { errorText } from "../api/errors";
import { Button, Icon, useToast } from "../ui";
import { copyText } from "../lib/shell";
import { useWorkspace } from "../workspace/context";
import { useHuddles } from "./context";
import { useMeetings } from "./meetingsContext";
import type { HuddleRecord } from "./types";

/** The guests' tools: who may manage them, who waits, the answers, removing, the lock and the link. */
export function useGuestTools(record: HuddleRecord | null) {
  const h = useHuddles();
  const m = useMeetings();
  const ws = useWorkspace();
  const toast = useToast();
  const meeting = record?.meetingId ? m?.meetings[record.meetingId] : undefined;
  const hosts = Boolean(meeting && meeting.hostId === ws.me.id);
  const canManage = Boolean(record && record.status === "live" && (ws.state.conversations.get(record.roomId) || hosts));
  const fail = (fallback: string) => (failure: unknown) => toast(failure instanceof Error && failure.message ? errorText(failure) : fallback, { tone: "danger" });
  return {
    canManage,
    waiting: canManage && record ? record.waiting : [],
    locked: Boolean(record?.locked),
    link: meeting?.link ?? null,
    linkOpen: Boolean(meeting && meeting.access === "link" && meeting.linkGuests),
    admit: (guestId: string) => record && h.api.admitGuest(record.id, guestId).catch(fail("Couldn't let them in.")),
    deny: (guestId: string) => record && h.api.denyGuest(record.id, guestId).catch(fail("Couldn't turn them away.")),
    remove: (guestId: string, name: string) =>
      record &&
      h.api.removeGuest(record.id, guestId).then(() => toast(`${name} was removed from the huddle.`), fail("Couldn't remove them.")),
    setLocked: (locked: boolean) =>
      record &&
      h.api.lock(record.id, locked).then(() => toast(locked ? "Locked: nobody new can join." : "Unlocked: people can ask to join again."), fail("Couldn't change the lock.")),
    copyLink: () => {
      const link = meeting?.link;
      if (!link) return;
      void copyText(link).then((copied) => (copied ? toast("Link copied.") : toast("Couldn't copy the link.", { tone: "danger" })));
    },
    nameOf: (identity: string) =>
      identity.startsWith("guest:") ? (record?.webGuests.find((g) => g.identity === identity)?.name ?? "Guest") : ws.displayName(identity),
  };
}

/** People asking to join through the link: the oldest first, all when expanded. */
export function KnockPanel({ record }: { record: HuddleRecord }) {
  const tools = useGuestTools(record);
  const [all, setAll] = useState(false);
  if (!tools.waiting.length) return null;
  const shown = all ? tools.waiting : tools.waiting.slice(0, 1);
  return (
    <div className="hw-knock" role="region" aria-live="polite" aria-label="People asking to join">
      {shown.map((guest) => (
        <div key={guest.id} className="hw-knock__row">
          <Icon name="hand" size={14} />
          <span className="hw-knock__name" title={guest.email ? `${guest.name} · ${guest.email}` : guest.name}>
            {guest.name}
          </span>
          <span className="hw-knock__what">{tools.locked ? "is waiting · the huddle is locked" : "wants to join · guest"}</span>
          <Button size="sm" variant="secondary" onClick={() => void tools.deny(guest.id)}>
            Deny
          </Button>
          <Button size="sm" disabled={tools.locked} title={tools.locked ? "Unlock the huddle to let people in" : undefined} onClick={() => void tools.admit(guest.id)}>
            Admit
          </Button>
        </div>
      ))}
      {tools.waiting.length > 1 ? (
        <button type="button" className="hw-status__stay" onClick={() => setAll(!all)}>
          {all ? "Show less" : `${tools.waiting.length - 1} more waiting · See all`}
        </button>
      ) : null}
    </div>
  );
}
