import { memo, useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { hasFeature } from "../api/features";
import type { Message, Reaction, Run } from "../api/types";
import { OPEN_CONVERSATION_EVENT } from "../workspace/navigation";
import { firstName, formatEdited, formatFullTimestamp, formatMessageTime, formatTimeOf, formatWhen } from "../lib/format";
import { jumpToMessage, openExternal } from "../lib/shell";
import { linkPreviewUrls, renderMessageBody, suppressLinkPreviews, useCodeHighlightingVersion } from "../markdown";
import { DrawingBoundary, Icon, useToast } from "../ui";
import { findConversation } from "../workspace/rules";
import { useMessageParts, type MessageParts } from "./host";
import { MessageAttachments } from "./attachments";
import { mergeReactions } from "./messagePartRules";
import { MessageView, type AskLine, type StandInNote } from "./MessageView";
import { MessageRowScope, useRowScope, useRowSelection } from "./rowScope";
import {
  askTargetText,
  canEditInRow,
  chooseBody,
  forFromLabel,
  hasAttachmentArea,
  isOpenConversation,
  replyFaces,
  resolveAuthor,
  savedFromText,
  waitingRuns,
  wantsLinkPreviews,
  type SavedFrom,
} from "./rowDecisions";

// ---------- asking a row to edit ----------

const editListeners = new Set<(id: string) => void>();

/** Asks the rows to open the editor on that message (the composer's Up arrow). */
export function requestEditMessage(id: string): void {
  for (const listener of [...editListeners]) listener(id);
}

function useEditRequests(id: string, enabled: boolean, open: () => void): void {
  useEffect(() => {
    if (!enabled) return undefined;
    const listener = (requested: string) => {
      if (requested === id) open();
    };
    editListeners.add(listener);
    return () => {
      editListeners.delete(listener);
    };
  }, [id, enabled, open]);
}

// ---------- small parts ----------

function reactionCount(reaction: Reaction): number {
  return (reaction.memberIds?.length ?? 0) + (reaction.relays?.length ?? 0);
}

function ReactionsRow({ message, readOnly }: { message: Message; readOnly: boolean }) {
  const parts = useMessageParts();
  // One chip per emoji, however each person's client spelt it.
  const reactions = mergeReactions(message.reactions ?? []);
  if (reactions.length === 0) return null;
  return (
    <div className="qv-reactions">
      {reactions.map((reaction) => (
        <span key={reaction.emoji} className="qv-reactions__item">
          {parts.reactionChip ? (
            parts.reactionChip(reaction, message, readOnly)
          ) : (
            <span className="qv-reaction">
              <span className="qv-reaction__emoji">{reaction.emoji}</span>
              <span className="qv-reaction__count">{reactionCount(reaction)}</span>
            </span>
          )}
        </span>
      ))}
    </div>
  );
}

/** The origin of a message the user sent to themselves. */
function SavedFromChip({ savedFrom }: { savedFrom: SavedFrom }) {
  const {
    picked: [known, title],
  } = useRowSelection((workspace) => {
    const conversation = findConversation(workspace.state, savedFrom.roomId);
    return [Boolean(conversation), conversation ? workspace.conversationTitle(conversation) : null] as const;
  });
  const reachable = known && Boolean(savedFrom.messageId);
  return (
    <button
      type="button"
      className="qv-saved-from"
      disabled={!reachable}
      title={reachable ? "Open the original" : "You can't open that conversation any more"}
      onClick={() => {
        if (reachable && savedFrom.roomId && savedFrom.messageId) {
          jumpToMessage({ roomId: savedFrom.roomId, messageId: savedFrom.messageId, parentId: null });
        }
      }}
    >
      <Icon name="forward" size={13} />
      {savedFromText(savedFrom, title)}
    </button>
  );
}

function openConversation(roomId: string): void {
  window.dispatchEvent(new CustomEvent(OPEN_CONVERSATION_EVENT, { detail: roomId }));
}

function record(value: unknown): Record<string, unknown> | undefined {
  return value && typeof value === "object" ? (value as Record<string, unknown>) : undefined;
}

function text(value: unknown): string | undefined {
  return typeof value === "string" && value ? value : undefined;
}

function footerParts(message: Message, parts: MessageParts, watching: boolean): ReactNode {
  return (
    <>
      {parts.voiceClip?.(message)}
      {parts.automationTag?.(message)}
      {parts.runDetails?.(message)}
      {parts.todoMarker?.(message)}
      <ReactionsRow message={message} readOnly={watching} />
      {parts.privateForms?.(message)}
    </>
  );
}

// ---------- the row ----------

export interface MessageRowProps {
  message: Message;
  grouped?: boolean;
  /** A conversation's main list: replies bar, reply action and run requests show only here. */
  inRoom?: boolean;
  flash?: boolean;
  /** The number of members, so that mentions render again when members change. */
  membersKey?: number;
  clockOnly?: boolean;
  onOpenThread?: (rootId: string) => void;
  threadOpen?: boolean;
  onShare?: (message: Message) => void;
}

function MessageRowInner({ message, grouped, inRoom, flash, membersKey, clockOnly, onOpenThread, threadOpen, onShare }: MessageRowProps) {
  const parts = useMessageParts();
  const toast = useToast();
  const highlightVersion = useCodeHighlightingVersion();
  const [editing, setEditing] = useState(false);
  // Only what this row shows: it draws again when one of these changes, not on every store change.
  const {
    workspace,
    picked: [, features, rooms, watching, conversationOpen, working, ...runs],
  } = useRowSelection((store) => {
    const conversation = findConversation(store.state, message.roomId);
    const writer = message.authorMemberId ? store.member(message.authorMemberId) : undefined;
    return [
      store.state.members,
      store.state.workspace,
      store.rooms,
      conversation?.canPost === false,
      isOpenConversation(conversation, Boolean(store.state.archived[message.roomId])),
      writer?.kind === "agent" && store.agentRunning(writer.id),
      ...(inRoom && !message.deleted ? store.ticketsFor(message.id) : []),
    ] as const;
  });
  const { member, me } = workspace;

  const html = useMemo(
    () =>
      renderMessageBody(
        message.id,
        message.body ?? "",
        { rooms: message.rooms as { id: string; name: string }[] | undefined, roomMention: message.roomMention },
        [membersKey, rooms, highlightVersion],
      ),
    // Members and rooms change what mentions and room references resolve to.
    [message.id, message.body, message.rooms, message.roomMention, membersKey, rooms, highlightVersion],
  );

  // Date formatting is costly; a row's times change only with its message.
  const times = useMemo(
    () => ({
      shown: clockOnly ? formatTimeOf(message.createdAt) : formatMessageTime(message.createdAt),
      full: formatFullTimestamp(message.createdAt),
      edited: message.editedAt ? formatEdited(message.editedAt) : undefined,
      lastReply: message.lastReplyAt ? formatWhen(message.lastReplyAt) : undefined,
    }),
    [clockOnly, message.createdAt, message.editedAt, message.lastReplyAt],
  );

  const own = message.authorMemberId === me.id;
  const editable = canEditInRow(message, { meId: me.id, editFeature: hasFeature(features, "message-edit"), conversationOpen });

  const openEditor = useCallback(() => setEditing(true), []);
  useEditRequests(message.id, editable, openEditor);

  const previewUrls = useMemo(
    () => (parts.linkPreviews && wantsLinkPreviews(message) ? linkPreviewUrls(message.body ?? "") : []),
    [parts.linkPreviews, message],
  );

  const author = resolveAuthor(message, member, hasFeature(features, "relay-dms"));
  const writer = message.authorMemberId ? member(message.authorMemberId) : undefined;
  const body = chooseBody(message, parts);
  const rootId = message.parentId ?? message.id;

  // Stand-in note
  let standIn: StandInNote | null = null;
  const standInRecord = record(message.standIn);
  if (standInRecord) {
    const absentId = text(standInRecord.forMemberId);
    const absent = absentId ? member(absentId) : undefined;
    const first = firstName(absent?.displayName);
    const canMessage = absent && absent.id !== me.id && parts.messageDirectly;
    standIn = {
      first,
      awayNote: standInRecord.kind === "away_note",
      onMessageOwner: canMessage ? () => parts.messageDirectly?.(absent.id) : undefined,
    };
  }

  // Ask line
  let ask: AskLine | null = null;
  const askRecord = record(message.ask);
  if (askRecord) {
    const origin = record(askRecord.origin);
    const originRoom = text(origin?.roomId);
    const todoId = text(origin?.todoId);
    ask = {
      target: askTargetText(text(askRecord.targetAgentId), member),
      status: text(askRecord.status) ?? "open",
      origin: text(origin?.label),
      onOrigin: originRoom ? () => openConversation(originRoom) : undefined,
      onTodo: todoId && parts.openTodo ? () => parts.openTodo?.(todoId) : undefined,
    };
  }

  // Marks
  const postedForRecord = record(message.postedFor);
  const requester = text(postedForRecord?.requesterId);
  const postedFor = postedForRecord
    ? forFromLabel(requester ? member(requester)?.displayName : undefined, text(postedForRecord.fromLabel))
    : undefined;

  // Body or card
  let bodyHtml: string | undefined;
  let bodyChildren: ReactNode;
  if (body.kind === "deleted") {
    bodyChildren = (
      <div className="qv-msg__deleted">
        <Icon name="trash-2" size={14} /> Message deleted
      </div>
    );
  } else if (body.kind === "card") {
    bodyChildren = parts[body.part]?.(message);
  } else if (body.kind === "markdown") {
    bodyHtml = html;
  }

  // Attachments
  let attachments: ReactNode = null;
  if (hasAttachmentArea(message, previewUrls.length)) {
    const card = record(message.card);
    const hasBlocks = Array.isArray(message.blocks) && message.blocks.length > 0;
    const eventBlock = hasBlocks && (message.blocks as unknown[]).some((block) => record(block)?.type === "event");
    const useEventCard = Boolean(message.bot && card && parts.eventCard && parts.cardHasBody?.(card) && !eventBlock);
    const savedFrom = record(message.savedFrom) as SavedFrom | undefined;
    attachments = (
      <div className="qv-msg__attachments">
        {savedFrom ? <SavedFromChip savedFrom={savedFrom} /> : null}
        {previewUrls.length > 0
          ? parts.linkPreviews?.({
              message,
              urls: previewUrls,
              onRemove: own
                ? (url) => {
                    workspace.api.editMessage(message.id, suppressLinkPreviews(message.body ?? "", [url])).catch(() => undefined);
                  }
                : undefined,
            })
          : null}
        {useEventCard ? parts.eventCard?.(message) : hasBlocks ? parts.blocks?.(message) : card ? parts.botCard?.(card) : null}
        <MessageAttachments
          items={message.attachments ?? []}
          removed={Number(message.filesRemoved ?? 0)}
          preview={parts.filePreview}
          onOpen={(item, list) => {
            if (parts.openFile) parts.openFile(message, list, item);
            else openExternal(item.url).catch(() => undefined);
          }}
        />
      </div>
    );
  }

  // Editor
  const submitEdit = async (next: string) => {
    if (next.trim() === (message.body ?? "").trim()) {
      setEditing(false);
      return;
    }
    try {
      await workspace.api.editMessage(message.id, next);
      setEditing(false);
    } catch (error) {
      toast(error instanceof Error ? error.message : String(error), { tone: "danger" });
    }
  };
  const editor =
    editing && editable && parts.editor
      ? parts.editor({ message, initial: message.body ?? "", placeholder: "Edit message", onSend: (next) => void submitEdit(next), onCancel: () => setEditing(false) })
      : null;

  const observerFirst = message.observerNote ? firstName(writer?.displayName) : null;
  const waiting = waitingRuns(runs as Run[]);
  const hoverActions = parts.hoverBar?.({
    message,
    // The thread already open beside the list takes replies in its own box.
    onReply: inRoom && onOpenThread && !threadOpen ? () => onOpenThread(rootId) : undefined,
    onShare: onShare ? () => onShare(message) : undefined,
    onEdit: editable && parts.editor ? openEditor : undefined,
    watching,
    note: Boolean(message.observerNote),
  });

  return (
    <MessageView
      id={message.id}
      author={author}
      time={times.shown}
      timeTitle={times.full}
      sentAt={message.createdAt}
      grouped={grouped}
      html={bodyHtml}
      attachments={body.kind === "deleted" ? null : attachments}
      replies={
        inRoom && (message.replyCount ?? 0) > 0
          ? { count: message.replyCount ?? 0, last: times.lastReply, faces: replyFaces(message, member), open: threadOpen }
          : null
      }
      onOpenThread={onOpenThread ? () => onOpenThread(rootId) : undefined}
      actions={waiting.length > 0 && parts.runCard ? <div className="qv-runs">{waiting.map((run) => <div key={run.id}>{parts.runCard?.(run)}</div>)}</div> : null}
      hoverActions={hoverActions ?? undefined}
      footer={body.kind === "deleted" ? null : footerParts(message, parts, watching)}
      working={Boolean(working)}
      flash={flash}
      command={text(record(message.command)?.name)}
      via={text(message.via)}
      postedFor={postedFor}
      standIn={standIn}
      ask={ask}
      former={author.former}
      edited={times.edited}
      editor={editor}
      observerNote={observerFirst ? { first: observerFirst } : null}
    >
      {bodyChildren}
    </MessageView>
  );
}

/** What a message that fails to draw still shows: its text. */
function BrokenRow({ message }: { message: Message }) {
  return (
    <article id={`message-${message.id}`} className="qv-msg qv-msg--broken">
      <div className="qv-msg__main">
        <div className="qv-body qv-body--plain">{message.deleted ? "Message deleted" : text(message.body)}</div>
      </div>
    </article>
  );
}

/** One message of the store, drawn as a MessageView; re-renders only when its properties change. */
export const MessageRow = memo(function MessageRow(props: MessageRowProps) {
  const scope = useRowScope();
  const row = (
    <DrawingBoundary what="a message" retryOn={props.message} fallback={<BrokenRow message={props.message} />}>
      <MessageRowInner {...props} />
    </DrawingBoundary>
  );
  // A row drawn on its own (outside a message list) brings its own scope.
  return scope ? row : <MessageRowScope>{row}</MessageRowScope>;
});
