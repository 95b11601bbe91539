import { OPEN_KNOWLEDGE_EVENT } from "../workspace/navigation";
import type { KnowledgeTarget } from "./types";

/*
 * Asking the main window for the knowledge view: the one pending request (a
 * later one replaces an earlier one) waits until the window takes it.
 */

let pending: KnowledgeTarget | null = null;

export function openKnowledge(target: KnowledgeTarget = {}): void {
  pending = { ...target, at: Date.now() };
  window.dispatchEvent(new CustomEvent(OPEN_KNOWLEDGE_EVENT));
}

/** The pending request, once: taking it clears it. */
export function takeKnowledgeRequest(): KnowledgeTarget | null {
  const request = pending;
  pending = null;
  return request;
}
