import { formatWhenToday } from "../lib/format";
import { relativeDayWords } from "./text";
import type { FactContext, KnowledgeEntry, KnowledgeProposal, ReviewAction } from "./types";

/* The rules behind a fact's row, its review form and its context chips. */

export const REVIEW_ACTIONS: readonly { action: ReviewAction; label: string; detail: string; log: string; submit: string }[] = [
  { action: "confirm", label: "Still right", detail: "It's checked again as of today.", log: "Confirmed", submit: "Mark checked" },
  { action: "update", label: "It changed", detail: "Say what it is now; that counts as checked.", log: "Updated", submit: "Save and mark checked" },
  { action: "remove", label: "No longer true", detail: "It comes off the page; its reviews are kept.", log: "Removed", submit: "Remove it" },
];

export const reviewWords = (action: string) => REVIEW_ACTIONS.find((a) => a.action === action) ?? REVIEW_ACTIONS[0]!;

export const isDue = (entry: Pick<KnowledgeEntry, "review">) => entry.review === "due";

/** Who may do what with one fact. */
export function factRights(entry: Pick<KnowledgeEntry, "ownerId">, canEditPage: boolean, meId: string) {
  return { review: canEditPage || (entry.ownerId !== null && entry.ownerId === meId), edit: canEditPage };
}

export type FactMeta = { tone: "quiet" | "gold"; title?: string; text: string };

/** The chip of a fact's meta line: how new, how due, or when checked. */
export function factMeta(entry: KnowledgeEntry, nameOf: (id: string) => string, now = Date.now()): FactMeta {
  if (entry.context && entry.context.status !== "established") {
    return { tone: "quiet", text: `Added ${formatWhenToday(entry.createdAt)}${entry.validatedBy ? ` by ${nameOf(entry.validatedBy)}` : " by an agent"}` };
  }
  if (isDue(entry)) return { tone: "gold", title: "Check it again: it may still be right", text: `Review due ${relativeDayWords(entry.dueAt, now)}` };
  return {
    tone: "quiet",
    title: `Next check ${relativeDayWords(entry.dueAt, now)}`,
    text: `Checked ${entry.validatedAt ? formatWhenToday(entry.validatedAt) : ""}${entry.validatedBy ? ` by ${nameOf(entry.validatedBy)}` : ""}`,
  };
}

export interface ReviewDraft {
  action: ReviewAction;
  evidence: string;
  text: string;
}

export function reviewReady(draft: ReviewDraft, factText: string): boolean {
  if (!draft.evidence.trim()) return false;
  if (draft.action === "update") return Boolean(draft.text.trim()) && draft.text.trim() !== factText.trim();
  return true;
}

export function reviewBody(draft: ReviewDraft): { action: ReviewAction; evidence: string; text?: string } {
  return { action: draft.action, evidence: draft.evidence.trim(), ...(draft.action === "update" ? { text: draft.text.trim() } : {}) };
}

const KIND_WORDS: Record<string, string> = { decision: "Decision", convention: "Convention", rejected: "Rejected approach" };

export type ContextChip =
  | { kind: "word"; text: string }
  | { kind: "proposed"; text: string; title: string }
  | { kind: "observed"; text: string; title: string }
  | { kind: "repository"; name: string; at: string; paths: string; title: string }
  | { kind: "stale"; text: string; title: string };

/** The chips of a fact's context, with its source and whether checking establishes it. */
export function contextChips(context: FactContext): { chips: ContextChip[]; source: string | null; unestablished: boolean } {
  const word = KIND_WORDS[context.kind];
  const established = context.status === "established";
  const paths = context.paths ?? [];
  if (!word && established && !context.repository && !context.source && paths.length === 0) return { chips: [], source: null, unestablished: false };
  const chips: ContextChip[] = [];
  if (word) chips.push({ kind: "word", text: word });
  if (context.status === "proposed") {
    chips.push({
      kind: "proposed",
      title: "From a branch or pull request that isn't merged: not the project's behaviour yet",
      text: `Unmerged proposal${context.branch ? ` · ${context.branch}` : ""}`,
    });
  }
  if (context.status === "observed") chips.push({ kind: "observed", title: "An agent noticed this; nobody has checked it yet", text: "Observation, not checked" });
  if (context.repository) {
    const shown = paths.slice(0, 2).join(", ");
    chips.push({
      kind: "repository",
      name: context.repository,
      at: context.commit ? `@${context.commit.slice(0, 7)}` : "",
      paths: shown ? ` · ${shown}${paths.length > 2 ? ` +${paths.length - 2}` : ""}` : "",
      title: paths.join("\n"),
    });
  }
  if (context.staleHead) {
    chips.push({ kind: "stale", title: "Its repository has moved on since: check it still holds", text: `Older commit · now ${context.staleHead.slice(0, 7)}` });
  }
  return { chips, source: context.source ?? null, unestablished: !established };
}

export interface Author {
  id: string | null;
  name: string;
  kind: "human" | "agent";
  handle?: string;
}

/** Who a proposal is shown as from: the person who saved a message, else the agent. */
export function proposalAuthor(
  proposal: Pick<KnowledgeProposal, "sourceMessageId" | "requestedBy" | "agentId">,
  member: (id: string | null | undefined) => { id: string; displayName: string; handle: string } | undefined,
): Author {
  if (proposal.sourceMessageId) {
    const person = member(proposal.requestedBy);
    return { id: proposal.requestedBy, name: person?.displayName ?? "Someone", kind: "human", handle: person?.handle };
  }
  const agent = member(proposal.agentId);
  return { id: proposal.agentId, name: agent?.displayName ?? "An agent", kind: "agent", handle: agent?.handle };
}

/** What approving sends: nothing in review, else the edited text and title (the proposal's when left blank). */
export function approveBody(editing: boolean, draft: { title: string; body: string }, proposal: Pick<KnowledgeProposal, "title">): { body?: string; title?: string } {
  if (!editing) return {};
  return { body: draft.body, title: draft.title.trim() || proposal.title };
}
