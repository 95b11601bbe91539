export { Composer } from "./Composer";
export { editorToMarkdown, looksLikeMarkdown } from "./markdownOut";
export { useMentionCandidates } from "./people";
export { FormatToolbar } from "./FormatToolbar";
export { LinkPopover } from "./LinkPopover";
export { shortcutLabel } from "./formatting";
export { isEditable } from "./composerFocus";
export { mentionableAgents, guidelineMaxChars } from "./shared";
