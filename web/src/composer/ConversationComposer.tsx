import { useCallback } from "react";
import { hasFeature } from "../api/features";
import type { Conversation } from "../api/types";
import { lastEditableMessage } from "../conversations/actionRules";
import { requestEditMessage } from "../conversations/MessageRow";
import { TypingLine } from "../conversations/TypingLine";
import { useTypingIndicator } from "../conversations/typing";
import { useWorkspace } from "../workspace/context";
import { Composer } from "./Composer";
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
}

function usePlacement(conversation: Conversation, parentId: string | null) {
  const ws = useWorkspace();
  const { onTyping, names } = useTypingIndicator(conversation.id, parentId);
  const members = useMentionCandidates();
  const everyone = useRoomMentionInfo(conversation);
  const { capabilities } = ws;

  const onSend = useCallback((body: string) => ws.send(conversation.id, body, parentId), [ws, conversation.id, parentId]);
  const onSendFiles = useCallback(
    (files: File[], body: string, onProgress: (fraction: number) => void, shared?: { fileIds: string[]; confirmWider: boolean }) =>
      ws.sendFiles(conversation.id, files, body, parentId, onProgress, shared ? { fileIds: shared.fileIds, confirmWider: shared.confirmWider } : undefined),
    [ws, conversation.id, parentId],
  );
  const onEditLast = useCallback(() => {
    if (!hasFeature(ws, "message-edit") || conversation.archivedAt) return false;
    const list = parentId ? ws.state.replies[parentId] : ws.state.messages[conversation.id];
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
      canAttach: Boolean(capabilities.files),
      maxFileBytes: capabilities.maxUploadBytes || 0,
      shareTarget: conversation.id,
      roomId: conversation.id,
    },
  };
}

/** The composer at the foot of a room or direct message. */
export function RoomComposer({
  conversation,
  placeholder,
  disabled,
  composerKey,
  composerFocus,
  compact,
  draftKey: givenDraftKey,
}: PlacedComposerProps & { composerKey: number; composerFocus: number; compact: boolean; draftKey?: string }) {
  const { names, composer } = usePlacement(conversation, null);
  const draftKey = givenDraftKey ?? `room:${conversation.id}:${composerKey}`;
  return (
    <>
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
      />
    </>
  );
}

/** The composer of a thread pane, replying to the root. */
export function ThreadComposer({ conversation, rootId, placeholder, disabled }: PlacedComposerProps & { rootId: string }) {
  const { names, composer } = usePlacement(conversation, rootId);
  return (
    <>
      <TypingLine names={names} />
      <Composer key={`thread:${rootId}`} {...composer} draftKey={`thread:${rootId}`} placeholder={placeholder} disabled={disabled} autoFocus showHint={false} />
    </>
  );
}
