import "./markdown.css";

export {
  renderMarkdown,
  renderMessageBody,
  renderMarkdownNoMedia,
  parseMessageMarkdown,
  renderCodeBlock,
} from "./render";
export { markdownToPlainText, escapeHtml } from "./text";
export { setMarkdownContext, type MarkdownContext, type RenderOptions, type RoomRef } from "./context";
export { CODE_LANGUAGES, findCodeLanguage, type CodeLanguage } from "./languages";
export {
  detectCodeLanguage,
  loadCodeHighlighting,
  codeHighlightingVersion,
  onCodeHighlightingReady,
} from "./highlight";
export { linkPreviewUrls, suppressLinkPreviews, trimLink, type TrimmedLink } from "./links";
export { isKnowledgeAddress, isSafeLinkUrl, isSafeMediaUrl } from "./urls";
export { useCodeHighlightingVersion } from "./useCodeHighlighting";
