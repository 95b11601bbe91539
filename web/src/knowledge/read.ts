import { UNREADABLE_ANSWER } from "../api/errors";
import { booleanOrAbsent, isRecord, listOf, numberOrAbsent, textOrAbsent, textsOf, withoutDirectionControls } from "../lib/outside";
import type {
  EditPolicy,
  FactContext,
  KnowledgeBio,
  KnowledgeEntry,
  KnowledgeOverview,
  KnowledgePage,
  KnowledgePageSummary,
  KnowledgeProposal,
  KnowledgeReview,
  KnowledgeRevision,
  PageDetail,
  ReviewAction,
  RevisionVia,
  SearchResult,
} from "./types";

/*
 * The knowledge records as the server sends them, read through their type where they enter (the
 * knowledge client): a field of the wrong type is left out or takes its empty value, and an item
 * without its id, kind or title is dropped. A page's title is shown without direction controls.
 */

type PageKind = KnowledgePage["kind"];

const PAGE_KINDS: readonly PageKind[] = ["index", "topic", "bio"];
const REVIEW_ACTIONS: readonly ReviewAction[] = ["confirm", "update", "remove"];
const VIAS: readonly RevisionVia[] = ["create", "edit", "agent", "proposal", "restore"];

const text = (value: unknown): string => textOrAbsent(value) ?? "";
const textOrNull = (value: unknown): string | null => textOrAbsent(value) ?? null;
const oneOf = <T extends string>(value: unknown, known: readonly T[]): T | undefined => known.find((item) => item === value);

/** What every page has: its id, kind and title (as shown), or nothing when one can't be read. */
function pageCore(value: unknown): { id: string; kind: PageKind; title: string; slug: string; raw: Record<string, unknown> } | null {
  if (!isRecord(value)) return null;
  const id = textOrAbsent(value.id);
  const kind = oneOf(value.kind, PAGE_KINDS);
  const title = textOrAbsent(value.title);
  if (!id || !kind || title === undefined) return null;
  return { id, kind, title: withoutDirectionControls(title), slug: text(value.slug), raw: value };
}

function readSummary(value: unknown): KnowledgePageSummary | null {
  const core = pageCore(value);
  if (!core) return null;
  const { raw, ...known } = core;
  const summary: KnowledgePageSummary = {
    ...known,
    excerpt: text(raw.excerpt),
    roomId: textOrNull(raw.roomId),
    tags: textsOf(raw.tags),
    dueEntries: numberOrAbsent(raw.dueEntries) ?? 0,
    pendingProposals: numberOrAbsent(raw.pendingProposals) ?? 0,
    updatedAt: text(raw.updatedAt),
  };
  if (raw.projectId !== undefined) summary.projectId = textOrNull(raw.projectId);
  if (raw.memberId !== undefined) summary.memberId = textOrNull(raw.memberId);
  return summary;
}

function readPage(value: unknown): KnowledgePage | null {
  const core = pageCore(value);
  if (!core) return null;
  const { raw, ...known } = core;
  const page: KnowledgePage = {
    ...known,
    roomId: textOrNull(raw.roomId),
    tags: textsOf(raw.tags),
    body: text(raw.body),
    version: numberOrAbsent(raw.version) ?? 0,
    editPolicy: oneOf<EditPolicy>(raw.editPolicy, ["members", "owners"]) ?? "members",
    ownerId: textOrNull(raw.ownerId),
    updatedAt: text(raw.updatedAt),
    updatedBy: textOrNull(raw.updatedBy),
    canEdit: booleanOrAbsent(raw.canEdit) ?? false,
    canManage: booleanOrAbsent(raw.canManage) ?? false,
  };
  if (raw.projectId !== undefined) page.projectId = textOrNull(raw.projectId);
  const fromMessage = booleanOrAbsent(raw.fromMessage);
  if (fromMessage !== undefined) page.fromMessage = fromMessage;
  return page;
}

function readContext(value: unknown): FactContext | undefined {
  if (!isRecord(value)) return undefined;
  const context: FactContext = { kind: textOrAbsent(value.kind) ?? "fact", status: textOrAbsent(value.status) ?? "established" };
  for (const field of ["repository", "commit", "branch", "staleHead", "source"] as const) {
    const known = textOrAbsent(value[field]);
    if (known !== undefined) context[field] = known;
  }
  if (value.paths !== undefined) context.paths = textsOf(value.paths);
  return context;
}

function readEntry(value: unknown): KnowledgeEntry | null {
  if (!isRecord(value)) return null;
  const id = textOrAbsent(value.id);
  const said = textOrAbsent(value.text);
  if (!id || said === undefined) return null;
  const entry: KnowledgeEntry = {
    id,
    text: said,
    ownerId: textOrNull(value.ownerId),
    createdAt: text(value.createdAt),
    updatedAt: text(value.updatedAt),
    validatedAt: textOrNull(value.validatedAt),
    validatedBy: textOrNull(value.validatedBy),
    dueAt: text(value.dueAt),
    review: text(value.review),
    evidence: text(value.evidence),
  };
  const context = readContext(value.context);
  if (context) entry.context = context;
  return entry;
}

function readProposal(value: unknown): KnowledgeProposal | null {
  if (!isRecord(value)) return null;
  const id = textOrAbsent(value.id);
  const title = textOrAbsent(value.title);
  if (!id || title === undefined) return null;
  const proposal: KnowledgeProposal = {
    id,
    pageId: textOrNull(value.pageId),
    title: withoutDirectionControls(title),
    body: text(value.body),
    agentId: text(value.agentId),
    requestedBy: textOrNull(value.requestedBy),
    createdAt: text(value.createdAt),
    stale: booleanOrAbsent(value.stale) ?? false,
    needsYou: booleanOrAbsent(value.needsYou) ?? false,
    canDecide: booleanOrAbsent(value.canDecide) ?? false,
  };
  const summary = textOrAbsent(value.summary);
  if (summary !== undefined) proposal.summary = summary;
  if (value.sourceMessageId !== undefined) proposal.sourceMessageId = textOrNull(value.sourceMessageId);
  const current = value.current;
  if (isRecord(current) && typeof current.title === "string") {
    proposal.current = { title: withoutDirectionControls(current.title), body: text(current.body), version: numberOrAbsent(current.version) ?? 0 };
  }
  return proposal;
}

const summaries = (value: unknown) => listOf(value, readSummary, "a knowledge page");
const proposals = (value: unknown) => listOf(value, readProposal, "a knowledge proposal");

export function readOverview(answer: unknown): KnowledgeOverview {
  if (!isRecord(answer)) throw new Error(UNREADABLE_ANSWER);
  const settings = isRecord(answer.settings) ? answer.settings : {};
  return {
    index: readSummary(answer.index),
    pages: summaries(answer.pages),
    proposals: proposals(answer.proposals),
    settings: { reviewDays: numberOrAbsent(settings.reviewDays), trustedAgentIds: textsOf(settings.trustedAgentIds) },
    needsYou: numberOrAbsent(answer.needsYou) ?? 0,
    dueForYou: numberOrAbsent(answer.dueForYou) ?? 0,
  };
}

export function readPageDetail(answer: unknown): PageDetail {
  const page = readPage(isRecord(answer) ? answer.page : undefined);
  if (!page || !isRecord(answer)) throw new Error(UNREADABLE_ANSWER);
  return { page, entries: listOf(answer.entries, readEntry, "a fact"), proposals: proposals(answer.proposals) };
}

/** An answer holding one page: `{page}`. */
export function readPageAnswer(answer: unknown): { page: KnowledgePage } {
  const page = readPage(isRecord(answer) ? answer.page : undefined);
  if (!page) throw new Error(UNREADABLE_ANSWER);
  return { page };
}

export function readSearch(answer: unknown): { results: SearchResult[] } {
  const results = listOf(
    isRecord(answer) ? answer.results : undefined,
    (item) => {
      const page = isRecord(item) ? readSummary(item.page) : null;
      return page && isRecord(item) ? { page, snippet: text(item.snippet) } : null;
    },
    "a knowledge search result",
  );
  return { results };
}

export function readRevisions(answer: unknown): { revisions: KnowledgeRevision[] } {
  const revisions = listOf(
    isRecord(answer) ? answer.revisions : undefined,
    (item): KnowledgeRevision | null => {
      const version = isRecord(item) ? numberOrAbsent(item.version) : undefined;
      if (version === undefined || !isRecord(item)) return null;
      const revision: KnowledgeRevision = { version, via: oneOf(item.via, VIAS) ?? "edit", editedBy: textOrNull(item.editedBy), createdAt: text(item.createdAt) };
      const restored = numberOrAbsent(item.restoredVersion);
      if (restored !== undefined) revision.restoredVersion = restored;
      const note = textOrAbsent(item.note);
      if (note !== undefined) revision.note = note;
      return revision;
    },
    "a page version",
  );
  return { revisions };
}

export function readRevision(answer: unknown): { title: string; body: string } {
  const revision = isRecord(answer) ? answer : {};
  return { title: withoutDirectionControls(text(revision.title)), body: text(revision.body) };
}

export function readReviews(answer: unknown): { reviews: KnowledgeReview[] } {
  const reviews = listOf(
    isRecord(answer) ? answer.reviews : undefined,
    (item): KnowledgeReview | null => {
      if (!isRecord(item)) return null;
      const id = textOrAbsent(item.id);
      const action = oneOf(item.action, REVIEW_ACTIONS);
      if (!id || !action) return null;
      const review: KnowledgeReview = {
        id,
        action,
        reviewedBy: textOrNull(item.reviewedBy),
        createdAt: text(item.createdAt),
        evidence: text(item.evidence),
        beforeText: text(item.beforeText),
      };
      const after = textOrAbsent(item.afterText);
      if (after !== undefined) review.afterText = after;
      return review;
    },
    "a fact's review",
  );
  return { reviews };
}

export function readBio(answer: unknown): KnowledgeBio {
  if (!isRecord(answer)) throw new Error(UNREADABLE_ANSWER);
  const bio: KnowledgeBio = {
    responsibilities: text(answer.responsibilities),
    goals: text(answer.goals),
    more: text(answer.more),
    canEdit: booleanOrAbsent(answer.canEdit) ?? false,
  };
  const page = readPage(answer.page);
  if (page) bio.page = page;
  return bio;
}

export function readApproved(answer: unknown): { pageId: string | null } {
  return { pageId: isRecord(answer) ? textOrNull(answer.pageId) : null };
}
