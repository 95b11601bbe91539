import type { Node as PMNode, Schema } from "@tiptap/pm/model";
import { renderMarkdown } from "../markdown";
import { editorToMarkdown, type DocNode } from "./markdownOut";
import { parseHtml } from "./schema";

/*
 * Markdown back into the editor: a body is rendered as a message would be,
 * and the editor reads the rendered HTML with its parse rules.
 */

export function markdownToDoc(schema: Schema, markdown: string): PMNode {
  return parseHtml(schema, renderMarkdown(markdown));
}

/**
 * Rendered HTML with what doesn't change the message's meaning taken out:
 * layout white space, paragraphs inside list items, and how a mention was
 * written (a person link and "@handle" name the same person).
 */
function comparableHtml(html: string): string {
  return html
    .replace(/>\s+</g, "><")
    .replace(/<li><p>([\s\S]*?)<\/p><\/li>/g, "<li>$1</li>")
    .replace(/<span class="qv-mention[^"]*" data-handle="([^"]*)"[^>]*>[^<]*<\/span>/g, "@$1")
    .trim();
}

/**
 * Whether the editor holds the body without losing or changing anything:
 * converting it in and out again renders the same message. Bodies it can't
 * hold (tables, images, headings, raw HTML) are edited as Markdown source.
 */
export function editorHoldsMarkdown(schema: Schema, markdown: string): boolean {
  const back = editorToMarkdown(markdownToDoc(schema, markdown).toJSON() as DocNode);
  return comparableHtml(renderMarkdown(markdown)) === comparableHtml(renderMarkdown(back));
}
