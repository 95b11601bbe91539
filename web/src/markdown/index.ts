import "./markdown.css";

export {
  renderMarkdown,
  renderMessageBody,
  renderMarkdownNoMedia,
  parseMessageMarkdown,
} from "./render";
export { markdownToPlainText, escapeHtml } from "./text";
export { setMarkdownContext, type RoomRef } from "./context";
export { CODE_LANGUAGES, findCodeLanguage } from "./languages";
export {
  detectCodeLanguage,
  loadCodeHighlighting,
} from "./highlight";
export { linkPreviewUrls, suppressLinkPreviews } from "./links";
export { isSafeMediaUrl } from "./urls";
export { useCodeHighlightingVersion } from "./useCodeHighlighting";
