export { Composer, COMPOSER_NARROW_WIDTH, OPEN_SCHEDULED_EVENT, type ComposerProps } from "./Composer";
export { MessageEditor, composerMessageParts, ComposerMessageParts } from "./messageParts";
export { RoomComposer, ThreadComposer } from "./ConversationComposer";
export { markdownEditorSchema, type ComposerHooks, type HooksRef } from "./schema";
export { CodeBlockView } from "./CodeBlockView";
export { editorToMarkdown, looksLikeMarkdown, unescapeCommandText } from "./markdownOut";
export { editorHoldsMarkdown, markdownToDoc } from "./markdownIn";
export {
  mentionTrigger,
  mentionsRoom,
  mentionsAnyOf,
  offersRoomMention,
  roomMentionNeedsConfirm,
  roomMentionWord,
  roomMentionEntryName,
  roomMentionConfirmText,
  ROOM_MENTION_WORDS,
  type MentionCandidate,
  type RoomMentionInfo,
} from "./suggestions";
export { MentionMenu, RoomMenu, EmojiSuggest } from "./SuggestionMenus";
export { useMentionCandidates, useRoomMentionInfo, AgentDisclosureNote, DISCLOSURE_CACHE_MS } from "./people";
export { readDraft, writeDraft, DRAFTS_KEPT } from "./drafts";
export {
  MAX_FILES_PER_MESSAGE,
  shareFilesToComposer,
  takeSharedFiles,
  onShareFiles,
  readFilesIntoMemory,
  uploadStages,
  uploadStageText,
  type SharedFile,
} from "./attachments";
export { useLinkPreviews, LinkPreviewCard, LinkPreviewList, MessageLinkPreviews, type LinkPreview } from "./linkPreviews";
export { FormatToolbar } from "./FormatToolbar";
export { LinkPopover, ShortcutsDialog } from "./LinkPopover";
export { FORMAT_ITEMS, SHORTCUT_ROWS, shortcutLabel, normalizeLinkInput } from "./formatting";
export { composerMayTakeFocus, FOCUS_BLOCKING_OVERLAYS, isEditable } from "./composerFocus";
export {
  ComposerServicesContext,
  useComposerServices,
  type ComposerServices,
  type ComposerSlash,
  type FilePicker,
  type SlashControls,
} from "./services";
export { formatDayTime, mentionableAgents, agentInvolvedInMessage, canDecideAsk, guidelineMaxChars } from "./shared";
