import { useCallback, useEffect, useState } from "react";
import type { Message } from "../api/types";
import { Icon, IconButton, useToast } from "../ui";
import type { FollowState } from "./inboxClient";
import { useOptionalInbox } from "./InboxProvider";

/* Saving a message for later, and following or muting a thread: both live in the inbox. */

const errorText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

const SAVED_TOAST = "Saved for later. Find it in Activity › Saved.";
const UNSAVED_TOAST = "Removed from Saved";

/** Whether a message is saved, and a toggle that says what it did; nothing outside the inbox or for non-messages. */
export function useSaveForLater(message: Pick<Message, "id" | "kind">): { saved: boolean; toggle: () => Promise<void> } | null {
  const inbox = useOptionalInbox();
  const toast = useToast();
  const saved = Boolean(inbox?.savedIds.has(message.id));
  const id = message.id;
  const toggle = useCallback(async () => {
    if (!inbox) return;
    try {
      if (saved) {
        await inbox.unsave(id);
        toast(UNSAVED_TOAST, {
          action: "Undo",
          // A failed undo must not look like the message was saved again.
          onAction: () => void inbox.save(id).catch((failure: unknown) => toast(`Couldn't save it again: ${errorText(failure)}`, { tone: "danger" })),
        });
      } else {
        await inbox.save(id);
        toast(SAVED_TOAST);
      }
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  }, [inbox, saved, id, toast]);
  if (!inbox || message.kind !== "message") return null;
  return { saved, toggle };
}

/** The bookmark in a message's hover bar. */
export function SaveForLaterButton({ message }: { message: Pick<Message, "id" | "kind"> }) {
  const save = useSaveForLater(message);
  if (!save) return null;
  const label = save.saved ? "Saved for later" : "Save for later";
  return (
    <button
      type="button"
      className={save.saved ? "qv-iconbtn qv-iconbtn--sm ib-save ib-save--on" : "qv-iconbtn qv-iconbtn--sm ib-save"}
      aria-label={label}
      title={label}
      aria-pressed={save.saved}
      onClick={() => void save.toggle()}
    >
      <Icon name={save.saved ? "bookmark-check" : "bookmark"} size={14} />
    </button>
  );
}

/** Follow and Mute for a thread, as the server answers them; nothing until the state has loaded. */
export function ThreadFollowButtons({ rootId }: { rootId: string }) {
  const inbox = useOptionalInbox();
  const toast = useToast();
  const [state, setState] = useState<FollowState | null>(null);
  const [busy, setBusy] = useState(false);
  const api = inbox?.api;
  const version = inbox?.version ?? 0;

  useEffect(() => {
    if (!api) return undefined;
    let current = true;
    api.followState(rootId).then(
      (answer) => current && setState(answer ?? null),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [api, rootId, version]);

  useEffect(() => setState(null), [rootId]);

  if (!inbox || !state) return null;

  const change = async (body: { following: boolean } | { muted: boolean }, done: string) => {
    setBusy(true);
    try {
      const answer = await inbox.follow(rootId, body);
      if (answer) setState(answer);
      toast(done);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };

  return (
    <span className="qv-threadfollow">
      <button
        type="button"
        className={state.following ? "qv-threadfollow__follow qv-threadfollow__follow--on" : "qv-threadfollow__follow"}
        title={state.following ? "You get its replies in Activity. Click to unfollow." : "Get its replies in Activity › Threads"}
        aria-pressed={state.following}
        disabled={busy}
        onClick={() => void change({ following: !state.following }, state.following ? "Unfollowed" : "Following")}
      >
        {state.following ? <Icon name="check" size={13} /> : null}
        {state.following ? "Following" : "Follow"}
      </button>
      <IconButton
        icon={state.muted ? "bell-off" : "bell"}
        label={state.muted ? "Muted: only @mentions of you come through. Unmute" : "Mute: only @mentions of you come through"}
        aria-pressed={state.muted}
        disabled={busy}
        onClick={() => void change({ muted: !state.muted }, state.muted ? "Unmuted" : "Muted. Only @mentions of you come through.")}
      />
    </span>
  );
}
