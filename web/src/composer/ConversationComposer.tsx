import { useCallback, useMemo, useState, type ReactNode } from "react";
import { hasFeature } from "../api/features";
import type { Conversation } from "../api/types";
import { lastEditableMessage } from "../conversations/actionRules";
import { requestEditMessage } from "../conversations/MessageRow";
import { TypingLine } from "../conversations/TypingLine";
import { useTypingIndicator } from "../conversations/typing";
import { useWorkspace } from "../workspace/context";
import { useSlashCommands } from "../commands/useSlashCommands";
import { emojiPickerSlot } from "../emoji/slots";
import { schedulePopoverSlot } from "../schedule/slots";
import { clipPreviewSlot, clipRecorderSlot } from "../clips/slots";
import { scheduleWhenText } from "../schedule/words";
import { Composer } from "./Composer";
import { moveDraft } from "./drafts";
import { ComposerServicesContext, useComposerServices } from "./services";
import { useMentionCandidates, useRoomMentionInfo } from "./people";

/*
 * The composer as a conversation or a thread places it: who is typing, then
 * the box wired to the workspace store (send, files, drafts, editing the
 * user's last message).
 */

interface PlacedComposerProps {
  conversation: Conversation;
  placeholder: string;
  disabled: boolean;
  /** Runs before a send; false stops it (the mention check of private conversations). */
  beforeSend?: (text: string) => Promise<boolean>;
}

function usePlacement(conversation: Conversation, parentId: string | null, beforeSend?: (text: string) => Promise<boolean>, onResume?: () => void) {
  const ws = useWorkspace();
  const { onTyping, names } = useTypingIndicator(conversation.id, parentId);
  const members = useMentionCandidates();
  const everyone = useRoomMentionInfo(conversation);
  const { capabilities } = ws;

  const onSend = useCallback(
    async (body: string) => {
      if (beforeSend && !(await beforeSend(body))) return false;
      return ws.send(conversation.id, body, parentId);
    },
    [ws, conversation.id, parentId, beforeSend],
  );
  const onSendFiles = useCallback(
    async (files: File[], body: string, onProgress: (fraction: number) => void, shared?: { fileIds: string[]; confirmWider: boolean }) => {
      if (beforeSend && body.trim() && !(await beforeSend(body))) return false;
      return ws.sendFiles(conversation.id, files, body, parentId, onProgress, shared ? { fileIds: shared.fileIds, confirmWider: shared.confirmWider } : undefined);
    },
    [ws, conversation.id, parentId, beforeSend],
  );
  const onSchedule = useCallback(
    (body: string, when: Date) => ws.api.scheduleMessage({ roomId: conversation.id, parentId, body, sendAt: when.toISOString() }),
    [ws.api, conversation.id, parentId],
  );
  const slash = useSlashCommands(useMemo(() => ({ conversation, threadRootId: parentId, onResume }), [conversation, parentId, onResume]));
  const onEditLast = useCallback(() => {
    if (!hasFeature(ws, "message-edit") || conversation.archivedAt) return false;
    const list = parentId ? ws.state.replies[parentId] : ws.state.messages.get(conversation.id);
    const message = lastEditableMessage(list, ws.me.id);
    if (!message) return false;
    requestEditMessage(message.id);
    return true;
  }, [ws, conversation, parentId]);

  return {
    names,
    composer: {
      members,
      everyone,
      onSend,
      onSendFiles,
      onTyping,
      onEditLast,
      onSchedule,
      slash,
      canAttach: Boolean(capabilities.files),
      maxFileBytes: capabilities.maxUploadBytes || 0,
      shareTarget: conversation.id,
      roomId: conversation.id,
    },
  };
}

/** Where a conversation's composer keeps its draft: agent chats under "chat:", rooms and direct messages under "room:". */
export function composerDraftKey(conversation: Conversation, composerKey: number): string {
  return `${conversation.kind === "agent" ? "chat" : "room"}:${conversation.id}:${composerKey}`;
}

/** The emoji picker and the schedule popover join whatever other areas gave the composer. */
function WithAreaSlots({ children }: { children: ReactNode }) {
  const outer = useComposerServices();
  const value = useMemo(
    () => ({
      emojiPicker: emojiPickerSlot,
      schedulePopover: schedulePopoverSlot,
      scheduledWhen: (when: Date) => scheduleWhenText(when),
      clipRecorder: clipRecorderSlot,
      clipPreview: clipPreviewSlot,
      ...outer,
    }),
    [outer],
  );
  return <ComposerServicesContext.Provider value={value}>{children}</ComposerServicesContext.Provider>;
}
/** The composer at the foot of a room, direct message or agent chat. */
export function RoomComposer({
  conversation,
  placeholder,
  disabled,
  composerKey,
  composerFocus,
  compact,
  beforeSend,
  onCreatePoll,
  answers,
  draftKey: givenDraftKey,
  onResume,
}: PlacedComposerProps & {
  composerKey: number;
  composerFocus: number;
  compact: boolean;
  draftKey?: string;
  onCreatePoll?: (draft?: { question: string; options: string[] }) => void;
  /** The agent that answers messages mentioning nobody here. */
  answers?: { name: string; handle: string; note?: string } | null;
  /** Agent chats: /resume opens the list of past conversations. */
  onResume?: () => void;
}) {
  const { names, composer } = usePlacement(conversation, null, beforeSend, onResume);
  const draftKey = givenDraftKey ?? composerDraftKey(conversation, composerKey);
  useState(() => givenDraftKey === undefined && moveDraft(`room:${conversation.id}:${composerKey}`, draftKey));
  return (
    <WithAreaSlots>
      <TypingLine names={names} />
      <Composer
        key={draftKey}
        {...composer}
        draftKey={draftKey}
        placeholder={placeholder}
        disabled={disabled}
        autoFocus
        focusKey={composerFocus}
        showHint={!compact}
        onCreatePoll={onCreatePoll}
        answers={answers}
      />
    </WithAreaSlots>
  );
}

/** The composer of a thread pane, replying to the root. */
export function ThreadComposer({ conversation, rootId, placeholder, disabled, beforeSend }: PlacedComposerProps & { rootId: string }) {
  const { names, composer } = usePlacement(conversation, rootId, beforeSend);
  return (
    <WithAreaSlots>
      <TypingLine names={names} />
      <Composer key={`thread:${rootId}`} {...composer} draftKey={`thread:${rootId}`} placeholder={placeholder} disabled={disabled} autoFocus showHint={false} />
    </WithAreaSlots>
  );
}
