import { useMemo, type MouseEvent } from "react";
import { openExternal } from "../lib/shell";
import { renderMarkdown } from "../markdown";
import { parseKnowledgeHref, rewriteKnowledgeLinks } from "./text";
import type { PageRef } from "./types";

export interface KnowledgeBodyProps {
  markdown: string;
  pages: readonly Pick<PageRef, "slug" | "title">[];
  onOpenSlug: (slug: string) => void;
  /** Absent when the reader may not make pages: a link to a missing page then does nothing. */
  onNewPage?: (title: string) => void;
}

/** A page's text with working links between pages; a link here never navigates the window. */
export function KnowledgeBody({ markdown, pages, onOpenSlug, onNewPage }: KnowledgeBodyProps) {
  const html = useMemo(() => renderMarkdown(rewriteKnowledgeLinks(markdown, pages)), [markdown, pages]);
  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const anchor = (event.target as Element).closest?.("a");
    if (!anchor) return;
    event.preventDefault();
    const href = parseKnowledgeHref(anchor.getAttribute("href"));
    if (!href) return;
    if (href.kind === "page") onOpenSlug(href.slug);
    else if (href.kind === "new") onNewPage?.(href.title);
    else void openExternal(href.url);
  };
  // The HTML is the renderer's, through the sanitiser's allow-list.
  return <div className="kb-doc__body qv-body" onClick={onClick} dangerouslySetInnerHTML={{ __html: html }} />;
}
