import type { Editor, JSONContent } from "@tiptap/core";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { customEmojiItems, emojiDataNow, loadEmojiData, readEmojiTone, recordEmojiUse, searchEmoji, withTone, type EmojiItem } from "../emoji/emojiData";
import { useCustomEmoji } from "../emoji/customEmoji";
import type { RoomRef } from "../markdown";
import { EmojiSuggest, MentionMenu, RoomMenu } from "./SuggestionMenus";
import {
  mentionEntries,
  roomEntries,
  SUGGESTIONS_SHOWN,
  type MentionCandidate,
  type MentionEntry,
  type RoomMentionInfo,
  type Trigger,
} from "./suggestions";

/** The list of people, rooms or emoji that opens above the composer while a trigger is typed. */
export function useSuggestions({
  editor,
  disabled,
  members,
  everyone,
  rooms,
}: {
  editor: Editor | null;
  disabled: boolean;
  members: readonly MentionCandidate[];
  everyone?: RoomMentionInfo | null;
  rooms: readonly RoomRef[];
}) {
  const [trigger, setTrigger] = useState<Trigger | null>(null);
  const [dismissedFrom, setDismissedFrom] = useState<number | null>(null);
  const [selected, setSelected] = useState(0);
  const [emojiData, setEmojiData] = useState<EmojiItem[] | null>(emojiDataNow);

  const shownTrigger = trigger && trigger.from !== dismissedFrom && !disabled ? trigger : null;
  useEffect(() => {
    if (shownTrigger?.kind !== "emoji" || emojiData) return;
    loadEmojiData().then(setEmojiData, () => undefined);
  }, [shownTrigger?.kind, emojiData]);

  const mentionItems: MentionEntry[] = useMemo(
    () => (shownTrigger?.kind === "mention" ? mentionEntries(members, shownTrigger.query, everyone) : []),
    [shownTrigger?.kind, shownTrigger?.query, members, everyone],
  );
  const roomItems = useMemo(
    () => (shownTrigger?.kind === "room" ? roomEntries(rooms, shownTrigger.query) : []),
    [shownTrigger?.kind, shownTrigger?.query, rooms],
  );
  const customEmoji = useCustomEmoji();
  // Custom emoji come first, so one wins a tie with a standard emoji.
  const emojiItems = useMemo(
    () =>
      shownTrigger?.kind === "emoji"
        ? searchEmoji([...customEmojiItems(customEmoji), ...(emojiData ?? [])], shownTrigger.query, SUGGESTIONS_SHOWN)
        : [],
    [shownTrigger?.kind, shownTrigger?.query, emojiData, customEmoji],
  );
  const itemCount =
    shownTrigger?.kind === "mention" ? mentionItems.length : shownTrigger?.kind === "room" ? roomItems.length : emojiItems.length;
  const listOpen = Boolean(shownTrigger) && itemCount > 0;

  const insertAtTrigger = (content: JSONContent[]) => {
    if (!editor || !shownTrigger) return;
    editor.chain().focus().insertContentAt({ from: shownTrigger.from, to: shownTrigger.to }, content).run();
  };

  const pick = (index: number) => {
    if (!shownTrigger) return;
    const at = Math.min(index, itemCount - 1);
    if (shownTrigger.kind === "mention") {
      const entry = mentionItems[at];
      if (!entry) return;
      insertAtTrigger([
        { type: "mention", attrs: { handle: entry.handle, kind: entry.kind, label: entry.kind === "human" ? entry.name : null } },
        { type: "text", text: " " },
      ]);
    } else if (shownTrigger.kind === "room") {
      const room = roomItems[at];
      if (!room) return;
      insertAtTrigger([{ type: "roomMention", attrs: { id: room.id, name: room.name, private: room.private } }, { type: "text", text: " " }]);
    } else {
      const item = emojiItems[at];
      if (!item) return;
      recordEmojiUse(item.emoji);
      insertAtTrigger([{ type: "text", text: item.url ? `${item.emoji} ` : withTone(item, readEmojiTone()) }]);
    }
  };

  /** The list's own keys; true when the key was taken. */
  const onListKey = (event: KeyboardEvent): boolean => {
    if (!listOpen || !shownTrigger) return false;
    switch (event.key) {
      case "ArrowDown":
        setSelected((n) => (n + 1) % itemCount);
        return true;
      case "ArrowUp":
        setSelected((n) => (n - 1 + itemCount) % itemCount);
        return true;
      case "Enter":
      case "Tab":
        pick(selected);
        return true;
      case "Escape":
        setDismissedFrom(shownTrigger.from);
        return true;
      default:
        return false;
    }
  };

  let list: ReactNode = null;
  if (listOpen && shownTrigger) {
    const at = Math.min(selected, itemCount - 1);
    list =
      shownTrigger.kind === "mention" ? (
        <MentionMenu members={mentionItems} selected={at} onPick={(entry) => pick(mentionItems.indexOf(entry))} />
      ) : shownTrigger.kind === "room" ? (
        <RoomMenu rooms={roomItems} selected={at} onPick={(room) => pick(roomItems.indexOf(room))} />
      ) : (
        <EmojiSuggest items={emojiItems} selected={at} tone={readEmojiTone()} onPick={(item) => pick(emojiItems.indexOf(item))} />
      );
  }

  return { setTrigger, setSelected, listOpen, onListKey, list };
}
