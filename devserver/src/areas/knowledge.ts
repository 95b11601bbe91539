import type { Ctx, DevServer, Handler } from "../routing.ts";
import { HttpError } from "../http.ts";
import { publishMessage, newMessageRecord } from "../messaging.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import type { HeldRecord, MemberRecord } from "../types.ts";
import { notFound } from "./util.ts";

/*
 * Knowledge: versioned pages (one index, topic pages, one bio per person),
 * facts somebody keeps checked, agents' proposals a person decides, and the
 * workspace's review period and trusted agents. Who may read a page (its room's
 * or project's members) is checked on every read and write.
 */

const DAY = 86_400_000;
const MAX_TITLE = 120;
const MAX_FACT = 2000;
const MAX_BODY = 200_000;
const MAX_BIO_SECTION = 20_000;

type Via = "create" | "edit" | "agent" | "proposal" | "restore";

interface Revision {
  version: number;
  via: Via;
  restoredVersion?: number;
  editedBy: string | null;
  createdAt: string;
  note: string;
  title: string;
  body: string;
}

interface PageRecord {
  id: string;
  workspaceId: string;
  kind: "index" | "topic" | "bio";
  title: string;
  slug: string;
  body: string;
  version: number;
  editPolicy: "members" | "owners";
  ownerId: string | null;
  roomId: string | null;
  projectId: string | null;
  projectMemberIds: string[];
  tags: string[];
  updatedAt: string;
  updatedBy: string | null;
  fromMessage: boolean;
  memberId: string | null;
  bio?: { responsibilities: string; goals: string; more: string };
  revisions: Revision[];
}

interface ReviewRecord {
  id: string;
  action: "confirm" | "update" | "remove";
  reviewedBy: string;
  createdAt: string;
  evidence: string;
  beforeText: string;
  afterText?: string;
}

interface EntryContext {
  kind: string;
  status: string;
  repository?: string;
  commit?: string;
  paths?: string[];
  branch?: string;
  staleHead?: string;
  source?: string;
}

interface EntryRecord {
  id: string;
  pageId: string;
  text: string;
  ownerId: string | null;
  createdAt: string;
  updatedAt: string;
  validatedAt: string | null;
  validatedBy: string | null;
  evidence: string;
  context?: EntryContext;
  removed: boolean;
  reviews: ReviewRecord[];
}

interface ProposalRecord {
  id: string;
  workspaceId: string;
  pageId: string | null;
  title: string;
  body: string;
  summary: string;
  agentId: string;
  requestedBy: string | null;
  sourceMessageId: string | null;
  createdAt: string;
  baseVersion: number;
  roomId: string | null;
}

interface KnowledgeState {
  pages: Map<string, PageRecord>;
  entries: Map<string, EntryRecord>;
  proposals: Map<string, ProposalRecord>;
  settings: Map<string, { reviewDays: number; trustedAgentIds: string[] }>;
  /** Test control: how far the clock was moved, in milliseconds. */
  clockOffset: number;
}

const states = new WeakMap<Store, KnowledgeState>();
function knowledgeState(store: Store): KnowledgeState {
  let state = states.get(store);
  if (!state) {
    state = { pages: new Map(), entries: new Map(), proposals: new Map(), settings: new Map(), clockOffset: 0 };
    states.set(store, state);
  }
  return state;
}

const nowMs = (store: Store) => Date.now() + knowledgeState(store).clockOffset;
const isoNow = (store: Store) => new Date(nowMs(store)).toISOString();

function settingsOf(store: Store, workspaceId: string) {
  const state = knowledgeState(store);
  let settings = state.settings.get(workspaceId);
  if (!settings) {
    settings = { reviewDays: 90, trustedAgentIds: [] };
    state.settings.set(workspaceId, settings);
  }
  return settings;
}

function slugify(title: string): string {
  const slug = title
    .toLowerCase()
    .normalize("NFKD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 60);
  return slug || "page";
}

function freeSlug(store: Store, workspaceId: string, title: string): string {
  const base = slugify(title);
  const taken = new Set([...knowledgeState(store).pages.values()].filter((p) => p.workspaceId === workspaceId).map((p) => p.slug));
  if (!taken.has(base)) return base;
  for (let n = 2; ; n++) if (!taken.has(`${base}-${n}`)) return `${base}-${n}`;
}

function normalizeTags(value: unknown): string[] {
  const raw = Array.isArray(value) ? value : [];
  const out: string[] = [];
  for (const item of raw) {
    if (typeof item !== "string") continue;
    const tag = item.trim().replace(/^#+/, "").toLowerCase().replace(/\s+/g, "-").slice(0, 32);
    if (tag && !out.includes(tag)) out.push(tag);
    if (out.length === 10) break;
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Rights

function isOwner(member: MemberRecord): boolean {
  return member.kind === "human" && member.role === "owner";
}

function canRead(store: Store, page: PageRecord, member: MemberRecord): boolean {
  if (page.workspaceId !== member.workspaceId) return false;
  if (page.projectId) return isOwner(member) || page.projectMemberIds.includes(member.id);
  if (!page.roomId) return true;
  const room = store.conversations.get(page.roomId);
  return Boolean(room && store.canRead(room, member));
}

function canManage(page: PageRecord, member: MemberRecord): boolean {
  if (page.kind === "bio") return page.memberId === member.id || isOwner(member);
  return isOwner(member) || (page.ownerId !== null && page.ownerId === member.id);
}

function canEdit(store: Store, page: PageRecord, member: MemberRecord): boolean {
  if (!canRead(store, page, member) || member.kind !== "human") return false;
  if (page.kind === "bio") return canManage(page, member);
  return page.editPolicy === "members" || canManage(page, member);
}

// ---------------------------------------------------------------------------------------
// Views

function excerptOf(page: PageRecord): string {
  const text = page.body
    .replace(/```[\s\S]*?```/g, " ")
    .replace(/\[\[([^\]|\n]+)(?:\|([^\]\n]+))?\]\]/g, (_m, target: string, label?: string) => label ?? target)
    .replace(/[#>*_`~[\]()!-]/g, " ")
    .replace(/\s+/g, " ")
    .trim();
  return text.length > 160 ? `${text.slice(0, 159)}…` : text;
}

function liveEntries(store: Store, pageId: string): EntryRecord[] {
  return [...knowledgeState(store).entries.values()].filter((e) => e.pageId === pageId && !e.removed);
}

function dueAtOf(store: Store, entry: EntryRecord, workspaceId: string): number {
  const from = Date.parse(entry.validatedAt ?? entry.createdAt);
  return from + settingsOf(store, workspaceId).reviewDays * DAY;
}

function isDue(store: Store, entry: EntryRecord, workspaceId: string): boolean {
  return dueAtOf(store, entry, workspaceId) <= nowMs(store);
}

function pendingProposals(store: Store, pageId: string): ProposalRecord[] {
  return [...knowledgeState(store).proposals.values()].filter((p) => p.pageId === pageId);
}

function summaryView(store: Store, page: PageRecord) {
  return {
    id: page.id,
    kind: page.kind,
    title: page.title,
    slug: page.slug,
    excerpt: excerptOf(page),
    roomId: page.roomId,
    projectId: page.projectId,
    tags: page.tags,
    dueEntries: liveEntries(store, page.id).filter((e) => isDue(store, e, page.workspaceId)).length,
    pendingProposals: pendingProposals(store, page.id).length,
    memberId: page.memberId,
    updatedAt: page.updatedAt,
  };
}

function pageView(store: Store, page: PageRecord, member: MemberRecord) {
  return {
    id: page.id,
    kind: page.kind,
    title: page.title,
    slug: page.slug,
    roomId: page.roomId,
    projectId: page.projectId,
    tags: page.tags,
    body: page.body,
    version: page.version,
    editPolicy: page.editPolicy,
    ownerId: page.ownerId,
    updatedAt: page.updatedAt,
    updatedBy: page.updatedBy,
    canEdit: canEdit(store, page, member),
    canManage: canManage(page, member),
    fromMessage: page.fromMessage,
  };
}

function entryView(store: Store, entry: EntryRecord, workspaceId: string) {
  return {
    id: entry.id,
    text: entry.text,
    ownerId: entry.ownerId,
    createdAt: entry.createdAt,
    updatedAt: entry.updatedAt,
    validatedAt: entry.validatedAt,
    validatedBy: entry.validatedBy,
    dueAt: new Date(dueAtOf(store, entry, workspaceId)).toISOString(),
    review: isDue(store, entry, workspaceId) ? "due" : "ok",
    evidence: entry.evidence,
    ...(entry.context ? { context: entry.context } : {}),
  };
}

function canDecide(store: Store, proposal: ProposalRecord, member: MemberRecord): boolean {
  if (member.kind !== "human") return false;
  if (!proposal.pageId) return isOwner(member) || proposal.requestedBy === member.id;
  const page = knowledgeState(store).pages.get(proposal.pageId);
  return Boolean(page && canManage(page, member) && canRead(store, page, member));
}

function proposalVisible(store: Store, proposal: ProposalRecord, member: MemberRecord): boolean {
  if (proposal.workspaceId !== member.workspaceId) return false;
  if (proposal.pageId) {
    const page = knowledgeState(store).pages.get(proposal.pageId);
    return Boolean(page && canRead(store, page, member));
  }
  if (!proposal.roomId) return true;
  const room = store.conversations.get(proposal.roomId);
  return Boolean(room && store.canRead(room, member));
}

function proposalView(store: Store, proposal: ProposalRecord, member: MemberRecord) {
  const page = proposal.pageId ? knowledgeState(store).pages.get(proposal.pageId) : undefined;
  const decide = canDecide(store, proposal, member);
  return {
    id: proposal.id,
    pageId: proposal.pageId,
    title: proposal.title,
    body: proposal.body,
    summary: proposal.summary,
    agentId: proposal.agentId,
    requestedBy: proposal.requestedBy,
    sourceMessageId: proposal.sourceMessageId,
    createdAt: proposal.createdAt,
    stale: Boolean(page && page.version > proposal.baseVersion),
    ...(page ? { current: { title: page.title, body: page.body, version: page.version } } : {}),
    needsYou: decide,
    canDecide: decide,
  };
}

// ---------------------------------------------------------------------------------------
// Changes

function changed(app: DevServer, workspaceId: string, page: PageRecord | null): void {
  const store = app.store;
  app.hub.publish(workspaceId, { type: "knowledge.changed", pageId: page ? page.id : null }, (member) => !page || canRead(store, page, member));
}

function saveVersion(store: Store, page: PageRecord, member: MemberRecord | null, via: Via, fields: { title?: string; body?: string; note?: string; restoredVersion?: number }): void {
  if (fields.title !== undefined) page.title = fields.title;
  if (fields.body !== undefined) page.body = fields.body;
  page.version += 1;
  page.updatedAt = isoNow(store);
  page.updatedBy = member?.id ?? null;
  page.revisions.push({
    version: page.version,
    via,
    ...(fields.restoredVersion ? { restoredVersion: fields.restoredVersion } : {}),
    editedBy: member?.id ?? null,
    createdAt: page.updatedAt,
    note: fields.note ?? "",
    title: page.title,
    body: page.body,
  });
}

function addPage(
  store: Store,
  fields: Partial<PageRecord> & Pick<PageRecord, "workspaceId" | "kind" | "title">,
  by: string | null,
  at = isoNow(store),
): PageRecord {
  const page: PageRecord = {
    id: store.newId("kp"),
    slug: freeSlug(store, fields.workspaceId, fields.title),
    body: "",
    version: 1,
    editPolicy: "members",
    ownerId: null,
    roomId: null,
    projectId: null,
    projectMemberIds: [],
    tags: [],
    updatedAt: at,
    updatedBy: by,
    fromMessage: false,
    memberId: null,
    revisions: [],
    ...fields,
  };
  page.revisions.push({ version: 1, via: "create", editedBy: by, createdAt: at, note: "", title: page.title, body: page.body });
  knowledgeState(store).pages.set(page.id, page);
  return page;
}

function bioBody(bio: { responsibilities: string; goals: string; more: string }): string {
  const parts: string[] = [];
  if (bio.responsibilities.trim()) parts.push(`## Responsibilities\n\n${bio.responsibilities.trim()}`);
  if (bio.goals.trim()) parts.push(`## Current goals\n\n${bio.goals.trim()}`);
  if (bio.more.trim()) parts.push(`## Anything else\n\n${bio.more.trim()}`);
  return parts.join("\n\n");
}

function readBioBody(body: string): { responsibilities: string; goals: string; more: string } {
  const out = { responsibilities: "", goals: "", more: "" };
  const keys: Record<string, keyof typeof out> = { Responsibilities: "responsibilities", "Current goals": "goals", "Anything else": "more" };
  let current: keyof typeof out | null = null;
  const lines: Record<string, string[]> = { responsibilities: [], goals: [], more: [] };
  for (const line of body.split("\n")) {
    const heading = /^## (.+)$/.exec(line);
    if (heading && keys[heading[1]!.trim()]) {
      current = keys[heading[1]!.trim()]!;
      continue;
    }
    if (current) lines[current]!.push(line);
  }
  for (const key of Object.keys(out) as (keyof typeof out)[]) out[key] = lines[key]!.join("\n").trim();
  return out;
}

function text(value: unknown, what: string, limit: number, allowEmpty = false): string {
  if (typeof value !== "string") throw new HttpError(400, `Send the ${what} as text.`);
  const trimmed = value.trim();
  if (!trimmed && !allowEmpty) throw new HttpError(400, `Write the ${what}.`);
  if (value.length > limit) throw new HttpError(400, `The ${what} has at most ${limit} characters.`);
  return allowEmpty ? value : trimmed;
}

function ownerIdFrom(store: Store, workspaceId: string, value: unknown): string | null {
  if (value === null || value === undefined || value === "") return null;
  const member = typeof value === "string" ? store.members.get(value) : undefined;
  if (!member || member.workspaceId !== workspaceId || member.kind !== "human") throw new HttpError(400, "Choose a person of this workspace.");
  return member.id;
}

function roomIdFrom(store: Store, member: MemberRecord, value: unknown): string | null {
  if (value === null || value === undefined || value === "") return null;
  const room = typeof value === "string" ? store.conversations.get(value) : undefined;
  if (!room || room.kind !== "room" || room.workspaceId !== member.workspaceId || !store.canRead(room, member)) {
    throw new HttpError(400, "Choose a room you're in.");
  }
  return room.id;
}

// ---------------------------------------------------------------------------------------
// Search

function snippetFor(source: string, words: string[]): string {
  const lower = source.toLowerCase();
  let at = -1;
  for (const word of words) {
    const found = lower.indexOf(word);
    if (found >= 0 && (at < 0 || found < at)) at = found;
  }
  if (at < 0) return "";
  const start = Math.max(0, at - 40);
  const end = Math.min(source.length, at + 80);
  let piece = source.slice(start, end).replace(/[«»]/g, "").replace(/\s+/g, " ");
  const pattern = new RegExp(`(${words.map((w) => w.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")).join("|")})`, "gi");
  piece = piece.replace(pattern, "«$1»");
  return `${start > 0 ? "…" : ""}${piece}${end < source.length ? "…" : ""}`;
}

// ---------------------------------------------------------------------------------------
// Routes

export function registerKnowledge(router: Router<Handler>): void {
  const readablePage = (ctx: Ctx, id: string) => {
    const { member, workspace } = ctx.membership();
    const page = knowledgeState(ctx.app.store).pages.get(id);
    if (!page || !canRead(ctx.app.store, page, member)) throw notFound("page");
    return { member, workspace, page };
  };
  const editablePage = (ctx: Ctx, id: string) => {
    const found = readablePage(ctx, id);
    if (!canEdit(ctx.app.store, found.page, found.member)) throw new HttpError(403, "You can't edit this page.");
    return found;
  };
  const readableEntry = (ctx: Ctx) => {
    const entry = knowledgeState(ctx.app.store).entries.get(ctx.params.entryId!);
    if (!entry || entry.removed) throw notFound("fact");
    return { entry, ...readablePage(ctx, entry.pageId) };
  };

  router.get("/api/knowledge", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const state = knowledgeState(store);
    const pages = [...state.pages.values()].filter((p) => p.workspaceId === workspace.id && canRead(store, p, member));
    const index = pages.find((p) => p.kind === "index");
    const proposals = [...state.proposals.values()].filter((p) => proposalVisible(store, p, member)).map((p) => proposalView(store, p, member));
    const dueForYou = pages.reduce(
      (sum, page) => sum + liveEntries(store, page.id).filter((e) => e.ownerId === member.id && isDue(store, e, workspace.id)).length,
      0,
    );
    return {
      index: index ? summaryView(store, index) : null,
      pages: pages
        .filter((p) => p.kind !== "index")
        .sort((a, b) => b.updatedAt.localeCompare(a.updatedAt))
        .map((p) => summaryView(store, p)),
      proposals,
      settings: settingsOf(store, workspace.id),
      needsYou: proposals.filter((p) => p.needsYou).length,
      dueForYou,
    };
  });

  router.get("/api/knowledge/search", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const q = (ctx.query.get("q") ?? "").trim().toLowerCase();
    const limit = Math.min(50, Math.max(1, Number(ctx.query.get("limit")) || 20));
    const words = q.split(/\s+/).filter(Boolean);
    if (!words.length) return { results: [] };
    const results: { page: ReturnType<typeof summaryView>; snippet: string }[] = [];
    for (const page of knowledgeState(store).pages.values()) {
      if (page.workspaceId !== workspace.id || !canRead(store, page, member)) continue;
      const facts = liveEntries(store, page.id).map((e) => e.text).join("\n");
      const haystack = `${page.title}\n${page.body}\n${facts}`.toLowerCase();
      if (!words.every((w) => haystack.includes(w))) continue;
      const snippet = snippetFor(page.body, words) || snippetFor(facts, words) || snippetFor(page.title, words);
      results.push({ page: summaryView(store, page), snippet });
      if (results.length >= limit) break;
    }
    return { results };
  });

  router.put("/api/knowledge/settings", async (ctx) => {
    const { member, workspace } = ctx.membership();
    if (!isOwner(member)) throw new HttpError(403, "Only workspace owners change these.");
    const body = await ctx.json();
    const settings = settingsOf(ctx.app.store, workspace.id);
    if ("reviewDays" in body) {
      const days = body.reviewDays;
      if (typeof days !== "number" || !Number.isInteger(days) || days < 1 || days > 3650) throw new HttpError(400, "Choose a number of days from 1 to 3650.");
      settings.reviewDays = days;
    }
    if ("trustedAgentIds" in body) {
      const ids = Array.isArray(body.trustedAgentIds) ? body.trustedAgentIds : null;
      if (!ids || ids.some((id) => typeof id !== "string" || ctx.app.store.members.get(id)?.kind !== "agent" || ctx.app.store.members.get(id)?.workspaceId !== workspace.id)) {
        throw new HttpError(400, "Choose agents of this workspace.");
      }
      settings.trustedAgentIds = [...new Set(ids as string[])];
    }
    changed(ctx.app, workspace.id, null);
    return settings;
  });

  router.get("/api/knowledge/pages/:pageId", (ctx) => {
    const { member, page } = readablePage(ctx, ctx.params.pageId!);
    const store = ctx.app.store;
    return {
      page: pageView(store, page, member),
      entries: liveEntries(store, page.id).map((e) => entryView(store, e, page.workspaceId)),
      proposals: pendingProposals(store, page.id).map((p) => proposalView(store, p, member)),
    };
  });

  router.get("/api/knowledge/slugs/:slug", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const slug = ctx.params.slug!.toLowerCase();
    const page = [...knowledgeState(store).pages.values()].find((p) => p.workspaceId === workspace.id && p.slug === slug && canRead(store, p, member));
    if (!page) throw new HttpError(404, `No page is called “${ctx.params.slug}”, or you can't see it.`);
    return { page: pageView(store, page, member) };
  });

  router.post("/api/knowledge/pages", async (ctx) => {
    const { member, workspace } = ctx.membership();
    if (member.kind !== "human") throw new HttpError(403, "Agents propose pages instead.");
    const store = ctx.app.store;
    const body = await ctx.json();
    const title = text(body.title, "title", MAX_TITLE);
    const policy = body.editPolicy === "owners" ? "owners" : "members";
    const projectId = typeof body.projectId === "string" && body.projectId ? body.projectId : null;
    const page = addPage(
      store,
      {
        workspaceId: workspace.id,
        kind: "topic",
        title,
        body: typeof body.body === "string" ? body.body.slice(0, MAX_BODY) : "",
        editPolicy: policy,
        ownerId: member.id,
        roomId: projectId ? null : roomIdFrom(store, member, body.roomId),
        projectId,
        projectMemberIds: projectId ? [member.id] : [],
        tags: normalizeTags(body.tags),
      },
      member.id,
    );
    changed(ctx.app, workspace.id, page);
    return { page: pageView(store, page, member) };
  });

  router.patch("/api/knowledge/pages/:pageId", async (ctx) => {
    const { member, page } = editablePage(ctx, ctx.params.pageId!);
    const store = ctx.app.store;
    const body = await ctx.json();
    if (typeof body.baseVersion !== "number") throw new HttpError(400, "Send the version your text started from.");
    if (body.baseVersion !== page.version) {
      const by = page.updatedBy ? store.members.get(page.updatedBy)?.displayName : null;
      throw new HttpError(409, `${by ?? "Someone"} saved version ${page.version} while you were editing. Copy your text, reload the page, and add your change again.`, { version: page.version });
    }
    const title = body.title === undefined ? undefined : text(body.title, "title", MAX_TITLE);
    if (title !== undefined && page.kind === "bio") throw new HttpError(400, "A bio's title is its person's name.");
    const nextBody = body.body === undefined ? undefined : text(body.body, "text", MAX_BODY, true);
    if (Array.isArray(body.tags)) page.tags = normalizeTags(body.tags);
    if (page.kind === "bio" && nextBody !== undefined) page.bio = readBioBody(nextBody);
    saveVersion(store, page, member, "edit", { title, body: nextBody });
    changed(ctx.app, page.workspaceId, page);
    return { version: page.version };
  });

  router.put("/api/knowledge/pages/:pageId/settings", async (ctx) => {
    const { member, page } = readablePage(ctx, ctx.params.pageId!);
    const store = ctx.app.store;
    if (!canManage(page, member)) throw new HttpError(403, "Only whoever looks after this page, and workspace owners, change its settings.");
    const body = await ctx.json();
    if ("editPolicy" in body) {
      if (body.editPolicy !== "members" && body.editPolicy !== "owners") throw new HttpError(400, "Choose who can edit it.");
      page.editPolicy = body.editPolicy;
    }
    if ("ownerId" in body) page.ownerId = ownerIdFrom(store, page.workspaceId, body.ownerId);
    if ("roomId" in body) {
      if (page.kind !== "topic" || page.projectId) throw new HttpError(400, "This page's audience can't change.");
      if (page.fromMessage) throw new HttpError(400, "It was saved from a message, so it stays with that message's room.");
      const before = page.roomId;
      page.roomId = roomIdFrom(store, member, body.roomId);
      if (before !== page.roomId) changed(ctx.app, page.workspaceId, null);
    }
    page.updatedAt = isoNow(store);
    changed(ctx.app, page.workspaceId, page);
    return {};
  });

  router.delete("/api/knowledge/pages/:pageId", (ctx) => {
    const { member, page } = readablePage(ctx, ctx.params.pageId!);
    const state = knowledgeState(ctx.app.store);
    if (page.kind !== "topic") throw new HttpError(400, "Only topic pages can be deleted.");
    if (!canManage(page, member)) throw new HttpError(403, "Only whoever looks after this page, and workspace owners, delete it.");
    state.pages.delete(page.id);
    for (const entry of state.entries.values()) if (entry.pageId === page.id) state.entries.delete(entry.id);
    for (const proposal of state.proposals.values()) if (proposal.pageId === page.id) state.proposals.delete(proposal.id);
    changed(ctx.app, page.workspaceId, null);
    return {};
  });

  router.get("/api/knowledge/pages/:pageId/history", (ctx) => {
    const { page } = readablePage(ctx, ctx.params.pageId!);
    return {
      revisions: [...page.revisions].reverse().map(({ title: _t, body: _b, ...revision }) => revision),
    };
  });

  router.get("/api/knowledge/pages/:pageId/history/:version", (ctx) => {
    const { page } = readablePage(ctx, ctx.params.pageId!);
    const revision = page.revisions.find((r) => String(r.version) === ctx.params.version);
    if (!revision) throw notFound("version");
    return { title: revision.title, body: revision.body };
  });

  router.post("/api/knowledge/pages/:pageId/restore", async (ctx) => {
    const { member, page } = editablePage(ctx, ctx.params.pageId!);
    const version = (await ctx.json()).version;
    const revision = page.revisions.find((r) => r.version === version);
    if (!revision) throw notFound("version");
    if (page.kind === "bio") page.bio = readBioBody(revision.body);
    saveVersion(ctx.app.store, page, member, "restore", { title: revision.title, body: revision.body, restoredVersion: revision.version });
    changed(ctx.app, page.workspaceId, page);
    return { version: page.version };
  });

  router.post("/api/knowledge/pages/:pageId/entries", async (ctx) => {
    const { member, page } = editablePage(ctx, ctx.params.pageId!);
    const store = ctx.app.store;
    const body = await ctx.json();
    const at = isoNow(store);
    const entry: EntryRecord = {
      id: store.newId("ke"),
      pageId: page.id,
      text: text(body.text, "fact", MAX_FACT),
      ownerId: ownerIdFrom(store, page.workspaceId, body.ownerId),
      createdAt: at,
      updatedAt: at,
      validatedAt: at,
      validatedBy: member.id,
      evidence: "Added",
      removed: false,
      reviews: [],
    };
    knowledgeState(store).entries.set(entry.id, entry);
    changed(ctx.app, page.workspaceId, page);
    return { entry: entryView(store, entry, page.workspaceId) };
  });

  router.patch("/api/knowledge/entries/:entryId", async (ctx) => {
    const { entry, member, page } = readableEntry(ctx);
    const store = ctx.app.store;
    if (!canEdit(store, page, member)) throw new HttpError(403, "You can't edit this page's facts.");
    const body = await ctx.json();
    entry.text = text(body.text, "fact", MAX_FACT);
    if ("ownerId" in body) entry.ownerId = ownerIdFrom(store, page.workspaceId, body.ownerId);
    entry.updatedAt = isoNow(store);
    changed(ctx.app, page.workspaceId, page);
    return {};
  });

  router.post("/api/knowledge/entries/:entryId/review", async (ctx) => {
    const { entry, member, page } = readableEntry(ctx);
    const store = ctx.app.store;
    if (!canEdit(store, page, member) && entry.ownerId !== member.id) throw new HttpError(403, "Only people who can edit this page, or who look after this fact, review it.");
    const body = await ctx.json();
    const action = body.action;
    if (action !== "confirm" && action !== "update" && action !== "remove") throw new HttpError(400, "Choose what you found.");
    const evidence = text(body.evidence, "evidence", MAX_FACT);
    const at = isoNow(store);
    const review: ReviewRecord = { id: store.newId("kr"), action, reviewedBy: member.id, createdAt: at, evidence, beforeText: entry.text };
    if (action === "update") {
      const next = text(body.text, "new text", MAX_FACT);
      if (next === entry.text) throw new HttpError(400, "Say what it is now: the text is the same.");
      review.afterText = next;
      entry.text = next;
    }
    entry.reviews.push(review);
    if (action === "remove") entry.removed = true;
    entry.validatedAt = at;
    entry.validatedBy = member.id;
    entry.evidence = evidence;
    entry.updatedAt = at;
    if (entry.context && action !== "remove") entry.context = { ...entry.context, status: "established" };
    changed(ctx.app, page.workspaceId, page);
    return {};
  });

  router.get("/api/knowledge/entries/:entryId/reviews", (ctx) => {
    const { entry } = readableEntry(ctx);
    return { reviews: [...entry.reviews].reverse() };
  });

  router.get("/api/knowledge/bios/:memberId", (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const person = store.members.get(ctx.params.memberId!);
    if (!person || person.workspaceId !== workspace.id || person.kind !== "human") throw notFound("person");
    const page = [...knowledgeState(store).pages.values()].find((p) => p.kind === "bio" && p.memberId === person.id);
    const bio = page?.bio ?? { responsibilities: "", goals: "", more: "" };
    return {
      ...bio,
      canEdit: person.id === member.id || isOwner(member),
      ...(page ? { page: pageView(store, page, member) } : {}),
    };
  });

  router.put("/api/knowledge/bios/:memberId", async (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const person = store.members.get(ctx.params.memberId!);
    if (!person || person.workspaceId !== workspace.id || person.kind !== "human") throw notFound("person");
    if (person.id !== member.id && !isOwner(member)) throw new HttpError(403, "Only they, and workspace owners, write their bio.");
    const body = await ctx.json();
    const bio = {
      responsibilities: text(body.responsibilities ?? "", "responsibilities", MAX_BIO_SECTION, true),
      goals: text(body.goals ?? "", "goals", MAX_BIO_SECTION, true),
      more: text(body.more ?? "", "rest", MAX_BIO_SECTION, true),
    };
    let page = [...knowledgeState(store).pages.values()].find((p) => p.kind === "bio" && p.memberId === person.id);
    if (page) {
      if (typeof body.baseVersion === "number" && body.baseVersion !== page.version) {
        throw new HttpError(409, `This bio was saved as version ${page.version} while you were editing. Copy your text and reload it.`);
      }
      page.bio = bio;
      saveVersion(store, page, member, "edit", { body: bioBody(bio) });
    } else {
      page = addPage(store, { workspaceId: workspace.id, kind: "bio", title: person.displayName, memberId: person.id, ownerId: person.id, body: bioBody(bio), bio }, member.id);
    }
    changed(ctx.app, workspace.id, page);
    return {};
  });

  router.post("/api/knowledge/proposals/:proposalId/approve", async (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const state = knowledgeState(store);
    const proposal = state.proposals.get(ctx.params.proposalId!);
    if (!proposal || !proposalVisible(store, proposal, member)) throw notFound("proposal");
    if (!canDecide(store, proposal, member)) throw new HttpError(403, "Only people who can edit this page decide.");
    const body = await ctx.json();
    const edited = typeof body.body === "string";
    const nextBody = edited ? text(body.body, "text", MAX_BODY) : proposal.body;
    const nextTitle = typeof body.title === "string" && body.title.trim() ? text(body.title, "title", MAX_TITLE) : proposal.title;
    const note = edited ? "Approved with changes" : "";
    let page: PageRecord;
    if (proposal.pageId) {
      const found = state.pages.get(proposal.pageId);
      if (!found) throw notFound("page");
      page = found;
      if (page.kind === "bio") page.bio = readBioBody(nextBody);
      saveVersion(store, page, member, "proposal", { title: page.kind === "bio" ? undefined : nextTitle, body: nextBody, note });
    } else {
      page = addPage(store, { workspaceId: workspace.id, kind: "topic", title: nextTitle, body: nextBody, roomId: proposal.roomId, fromMessage: Boolean(proposal.sourceMessageId), ownerId: member.id }, member.id);
      page.revisions[0]!.via = "proposal";
      page.revisions[0]!.note = note;
    }
    state.proposals.delete(proposal.id);
    changed(ctx.app, workspace.id, page);
    return { pageId: page.id };
  });

  router.post("/api/knowledge/proposals/:proposalId/reject", async (ctx) => {
    const { member, workspace } = ctx.membership();
    const store = ctx.app.store;
    const state = knowledgeState(store);
    const proposal = state.proposals.get(ctx.params.proposalId!);
    if (!proposal || !proposalVisible(store, proposal, member)) throw notFound("proposal");
    if (!canDecide(store, proposal, member)) throw new HttpError(403, "Only people who can edit this page decide.");
    state.proposals.delete(proposal.id);
    const page = proposal.pageId ? state.pages.get(proposal.pageId) ?? null : null;
    changed(ctx.app, workspace.id, page);
    return {};
  });
}

// ---------------------------------------------------------------------------------------
// Proposals from elsewhere: saving a message, test controls

export function addProposal(
  app: DevServer,
  fields: Omit<ProposalRecord, "id" | "createdAt" | "baseVersion" | "summary" | "sourceMessageId" | "roomId" | "requestedBy"> &
    Partial<Pick<ProposalRecord, "summary" | "sourceMessageId" | "roomId" | "requestedBy" | "baseVersion">>,
): ProposalRecord {
  const store = app.store;
  const page = fields.pageId ? knowledgeState(store).pages.get(fields.pageId) : undefined;
  const proposal: ProposalRecord = {
    id: store.newId("kq"),
    createdAt: isoNow(store),
    summary: "",
    sourceMessageId: null,
    roomId: null,
    requestedBy: null,
    baseVersion: page?.version ?? 0,
    ...fields,
  };
  knowledgeState(store).proposals.set(proposal.id, proposal);
  changed(app, proposal.workspaceId, page ?? null);
  return proposal;
}

/** A held item was shared or discarded: its notice in the chat says so. */
export function settleHeldNotice(app: DevServer, held: HeldRecord, status: "shared" | "discarded"): void {
  for (const message of app.store.messages.values()) {
    const notice = message.system?.held as { id?: string; status?: string } | undefined;
    if (message.system?.event !== "knowledge_held" || notice?.id !== held.id) continue;
    message.system = { ...message.system, held: { ...notice, status } };
    publishMessage(app, "message.updated", message);
  }
  if (status !== "shared") return;
  const page = held.pageId ? knowledgeState(app.store).pages.get(held.pageId) : undefined;
  addProposal(app, {
    workspaceId: held.workspaceId,
    pageId: page?.id ?? null,
    title: page?.title ?? held.title,
    body: page ? (held.kind === "note" ? `${page.body}\n\n${held.text}` : held.body ?? page.body) : held.body ?? held.text,
    summary: held.text,
    agentId: held.agentId,
    requestedBy: held.forMemberId,
  });
}

function memberByHandle(store: Store, workspaceId: string, handle: unknown, fallback: string): MemberRecord {
  const member = store.memberByHandle(workspaceId, typeof handle === "string" && handle ? handle : fallback);
  if (!member) throw new HttpError(400, `No member is called @${String(handle ?? fallback)}.`);
  return member;
}

export function registerKnowledgeTestControls(router: Router<Handler>): void {
  const workspaceOf = (ctx: Ctx, body: Record<string, unknown>) => {
    const store = ctx.app.store;
    const workspace =
      (typeof body.workspaceId === "string" && store.workspaces.get(body.workspaceId)) ||
      [...store.workspaces.values()].find((w) => w.name === "Harbor Lab") ||
      [...store.workspaces.values()][0];
    if (!workspace) throw new HttpError(400, "There is no workspace.");
    return workspace;
  };

  // An agent proposes an edit (slug given) or a new page (title only); stale: as if read before the last save.
  router.post("/api/_test/knowledge/propose", async (ctx) => {
    const body = await ctx.json();
    const store = ctx.app.store;
    const workspace = workspaceOf(ctx, body);
    const agent = memberByHandle(store, workspace.id, body.agent, "scout");
    const requester = memberByHandle(store, workspace.id, body.requestedBy, "maya");
    const page = typeof body.slug === "string" ? [...knowledgeState(store).pages.values()].find((p) => p.workspaceId === workspace.id && p.slug === body.slug) : undefined;
    if (typeof body.slug === "string" && !page) throw new HttpError(404, `No page is called “${body.slug}”.`);
    const proposal = addProposal(ctx.app, {
      workspaceId: workspace.id,
      pageId: page?.id ?? null,
      title: typeof body.title === "string" ? body.title : page?.title ?? "A new page",
      body: typeof body.body === "string" ? body.body : `${page?.body ?? ""}\n\nAdded by an agent.`,
      summary: typeof body.summary === "string" ? body.summary : "",
      agentId: agent.id,
      requestedBy: requester.id,
      baseVersion: page ? page.version - (body.stale === true ? 1 : 0) : 0,
    });
    return { proposalId: proposal.id };
  });

  // The clock moves on, so facts fall due.
  router.post("/api/_test/knowledge/clock", async (ctx) => {
    const body = await ctx.json();
    const days = typeof body.days === "number" ? body.days : 0;
    knowledgeState(ctx.app.store).clockOffset += days * DAY;
    const workspace = workspaceOf(ctx, body);
    changed(ctx.app, workspace.id, null);
    return { offsetDays: knowledgeState(ctx.app.store).clockOffset / DAY };
  });

  // An agent holds an item back for a person, with a notice in their chat with it.
  router.post("/api/_test/knowledge/hold", async (ctx) => {
    const body = await ctx.json();
    const store = ctx.app.store;
    const workspace = workspaceOf(ctx, body);
    const agent = memberByHandle(store, workspace.id, body.agent, "scout");
    const person = memberByHandle(store, workspace.id, body.for, "maya");
    const held: HeldRecord = {
      id: store.newId("held"),
      workspaceId: workspace.id,
      forMemberId: person.id,
      agentId: agent.id,
      kind: typeof body.kind === "string" ? body.kind : "page",
      pageId: null,
      title: typeof body.title === "string" ? body.title : "Release checklist",
      from: typeof body.from === "string" ? body.from : `your chat with ${agent.displayName}`,
      audience: typeof body.audience === "string" ? body.audience : `everyone in ${workspace.name}`,
      text: typeof body.text === "string" ? body.text : "Tag the release only after the smoke tests pass.",
      ...(typeof body.body === "string" ? { body: body.body } : {}),
    };
    store.held.set(held.id, held);
    const chat = store.conversationsOf(workspace.id).find((c) => c.kind === "agent" && c.agentId === agent.id && c.memberIds.includes(person.id));
    let messageId: string | null = null;
    if (chat) {
      const message = newMessageRecord(store, {
        workspaceId: workspace.id,
        roomId: chat.id,
        authorMemberId: null,
        kind: "system",
        createdAt: store.now(),
        system: { event: "knowledge_held", held: { id: held.id, status: "held", requesterId: person.id, agentId: agent.id, kind: held.kind, title: held.title } },
      });
      const current = store.agentChats.get(chat.id)?.current;
      if (current) message.chatConversationId = current;
      store.messages.set(message.id, message);
      publishMessage(ctx.app, "message.created", message);
      messageId = message.id;
    }
    ctx.app.hub.publishEach(workspace.id, (m) => (m.id === person.id ? { type: "knowledge.held" } : null));
    return { heldId: held.id, messageId };
  });
}

// ---------------------------------------------------------------------------------------
// Demo

export function seedKnowledge(
  store: Store,
  demo: { workspaceId: string; owner: MemberRecord; member: MemberRecord; agent: MemberRecord; privateRoomId: string },
): void {
  const ago = (days: number) => new Date(Date.now() - days * DAY).toISOString();
  const { workspaceId, owner, member, agent } = demo;
  addPage(
    store,
    {
      workspaceId,
      kind: "index",
      title: "Start here",
      slug: "start-here",
      body: "Welcome to Harbor Lab. What the team knows, kept where people and agents read it.\n\n- How we ship: [[Deploys]]\n- Who looks after what: see **People**\n- Not written yet: [[On-call rota]]",
      editPolicy: "owners",
    },
    owner.id,
    ago(30),
  );
  const deploys = addPage(
    store,
    {
      workspaceId,
      kind: "topic",
      title: "How we deploy",
      slug: "deploys",
      body: "Every merge to `main` builds a release candidate.\n\n## Steps\n\n1. Check the dashboard is green.\n2. Run `make release`.\n3. Watch the error rate for ten minutes.\n\nSee also [[Start here]].",
      ownerId: owner.id,
      tags: ["ops", "release"],
    },
    owner.id,
    ago(20),
  );
  const fact = (text: string, fields: Partial<EntryRecord>) => {
    const entry: EntryRecord = {
      id: store.newId("ke"),
      pageId: deploys.id,
      text,
      ownerId: owner.id,
      createdAt: ago(120),
      updatedAt: ago(120),
      validatedAt: ago(10),
      validatedBy: owner.id,
      evidence: "Added",
      removed: false,
      reviews: [],
      ...fields,
    };
    knowledgeState(store).entries.set(entry.id, entry);
  };
  fact("Production deploys stop at 4pm on Fridays.", { validatedAt: ago(100), evidence: "Asked the release manager" });
  fact("Release candidates are kept for 14 days.", { ownerId: member.id, validatedBy: member.id });
  fact("Deploys run from the release workflow, never from a laptop.", {
    ownerId: null,
    validatedAt: null,
    validatedBy: null,
    createdAt: ago(3),
    updatedAt: ago(3),
    context: {
      kind: "convention",
      status: "observed",
      repository: "harbor/app",
      commit: "3f9c2a17be0d4c6a9e21f0b5d7c8a4e6f1b2c3d4",
      paths: [".github/workflows/release.yml", "scripts/release.sh", "Makefile", "docs/deploy.md"],
      staleHead: "9a8b7c6d5e4f30211f0e9d8c7b6a5f4e3d2c1b0a",
    },
  });
  addPage(
    store,
    {
      workspaceId,
      kind: "topic",
      title: "Release plan",
      body: "What ships in 0.7 and who signs it off. Only #release-planning reads this.",
      roomId: demo.privateRoomId,
      ownerId: owner.id,
      tags: ["release"],
    },
    owner.id,
    ago(5),
  );
  const mayaBio = { responsibilities: "- The desktop app\n- Release sign-off\n- Design reviews", goals: "Ship 0.7 with the new sidebar.", more: "" };
  addPage(store, { workspaceId, kind: "bio", title: owner.displayName, memberId: owner.id, ownerId: owner.id, body: bioBody(mayaBio), bio: mayaBio }, owner.id, ago(12));
  const theoBio = { responsibilities: "The sync service and its storage.", goals: "", more: "Around 9 to 5, Berlin time." };
  addPage(store, { workspaceId, kind: "bio", title: member.displayName, memberId: member.id, ownerId: member.id, body: bioBody(theoBio), bio: theoBio }, member.id, ago(8));
  const proposal: ProposalRecord = {
    id: store.newId("kq"),
    workspaceId,
    pageId: deploys.id,
    title: deploys.title,
    body: `${deploys.body}\n\n## Rolling back\n\nRun \`make rollback\` with the previous tag.`,
    summary: "Maya explained rollbacks in #general; the page didn't say how.",
    agentId: agent.id,
    requestedBy: owner.id,
    sourceMessageId: null,
    createdAt: ago(1),
    baseVersion: deploys.version,
    roomId: null,
  };
  knowledgeState(store).proposals.set(proposal.id, proposal);
}
