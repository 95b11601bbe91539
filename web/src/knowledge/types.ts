/* The knowledge records as the server sends them. */

type PageKind = "index" | "topic" | "bio";
export type EditPolicy = "members" | "owners";

export interface KnowledgePageSummary {
  id: string;
  kind: PageKind;
  title: string;
  slug: string;
  excerpt: string;
  roomId: string | null;
  projectId?: string | null;
  tags: string[];
  dueEntries: number;
  pendingProposals: number;
  memberId?: string | null;
  updatedAt: string;
}

export interface KnowledgePage {
  id: string;
  kind: PageKind;
  title: string;
  slug: string;
  roomId: string | null;
  projectId?: string | null;
  tags: string[];
  body: string;
  version: number;
  editPolicy: EditPolicy;
  ownerId: string | null;
  updatedAt: string;
  updatedBy: string | null;
  canEdit: boolean;
  canManage: boolean;
  fromMessage?: boolean;
}

export interface FactContext {
  kind: "fact" | "decision" | "convention" | "rejected" | string;
  status: "established" | "proposed" | "observed" | string;
  repository?: string;
  commit?: string;
  paths?: string[];
  branch?: string;
  staleHead?: string;
  source?: string;
}

export interface KnowledgeEntry {
  id: string;
  text: string;
  ownerId: string | null;
  createdAt: string;
  updatedAt: string;
  validatedAt: string | null;
  validatedBy: string | null;
  dueAt: string;
  review: string;
  evidence: string;
  context?: FactContext;
}

export type ReviewAction = "confirm" | "update" | "remove";

export interface KnowledgeReview {
  id: string;
  action: ReviewAction;
  reviewedBy: string | null;
  createdAt: string;
  evidence: string;
  beforeText: string;
  afterText?: string;
}

export interface KnowledgeProposal {
  id: string;
  pageId: string | null;
  title: string;
  body: string;
  summary?: string;
  agentId: string;
  requestedBy: string | null;
  sourceMessageId?: string | null;
  createdAt: string;
  stale: boolean;
  current?: { title: string; body: string; version: number };
  needsYou: boolean;
  canDecide: boolean;
}

export interface PageDetail {
  page: KnowledgePage;
  entries: KnowledgeEntry[];
  proposals: KnowledgeProposal[];
}

export type RevisionVia = "create" | "edit" | "agent" | "proposal" | "restore";

export interface KnowledgeRevision {
  version: number;
  via: RevisionVia;
  restoredVersion?: number;
  editedBy: string | null;
  createdAt: string;
  note?: string;
}

export interface KnowledgeBio {
  responsibilities: string;
  goals: string;
  more: string;
  canEdit: boolean;
  page?: KnowledgePage;
}

interface KnowledgeSettingsValue {
  /** Absent when the server didn't say: the default period applies. */
  reviewDays?: number;
  trustedAgentIds: string[];
}

export interface KnowledgeOverview {
  index: KnowledgePageSummary | null;
  pages: KnowledgePageSummary[];
  proposals: KnowledgeProposal[];
  settings: KnowledgeSettingsValue;
  needsYou: number;
  dueForYou: number;
}

export interface SearchResult {
  page: KnowledgePageSummary;
  snippet: string;
}

/** What the knowledge view is asked to open; each new `at` is a new request. */
export interface KnowledgeTarget {
  memberId?: string;
  pageId?: string;
  slug?: string;
  query?: string;
  proposalId?: string;
  at?: number;
}

/** Something a page links to, as links and lists need it. */
export interface PageRef {
  id: string;
  kind: PageKind;
  title: string;
  slug: string;
  memberId?: string | null;
}
