/** Replaces &, <, >, " and ' with numeric character references. */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (ch) => `&#${ch.charCodeAt(0)};`);
}

/**
 * Escapes text for element content like escapeHtml, but leaves character
 * references the author wrote ("&amp;", "&#169;") as they are, as Markdown does.
 */
export function escapeText(text: string): string {
  return text.replace(/&(?!#?\w+;)|[<>"']/g, (ch) => `&#${ch.charCodeAt(0)};`);
}

/** A message body as one line of text, for notices, quotes and pickers. */
export function markdownToPlainText(body: string): string {
  return body
    .replace(/```[\s\S]*?```/g, " ")
    .replace(/`([^`\n]*)`/g, "$1")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/[*_#>|]/g, "")
    .replace(/\s+/g, " ")
    .trim();
}
