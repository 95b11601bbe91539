import { describe, expect, it } from "vitest";
import { bioSaveBody, bioSummary } from "./bios";
import { approveBody, contextChips, factMeta, factRights, proposalAuthor, reviewBody, reviewReady } from "./factRules";
import { heldNoticeText, heldToast, heldVerb } from "./HeldKnowledge";
import { knowledgeNavTitle } from "./KnowledgeNavItem";
import { reviewPeriodOptions } from "./KnowledgeSettings";
import { overviewSubtitle } from "./KnowledgeView";
import { canSave, draftFrom, knowledgeAudienceOptions, revisionWord, settingsChanges, updateBody } from "./pageRules";
import type { Conversation } from "../api/types";
import type { KnowledgeEntry, KnowledgePage } from "./types";

const page = (fields: Partial<KnowledgePage> = {}): KnowledgePage => ({
  id: "p1",
  kind: "topic",
  title: "How we deploy",
  slug: "deploys",
  roomId: null,
  tags: ["ops"],
  body: "text",
  version: 7,
  editPolicy: "members",
  ownerId: null,
  updatedAt: "2026-01-01T00:00:00Z",
  updatedBy: null,
  canEdit: true,
  canManage: true,
  ...fields,
});

const NOW = Date.UTC(2026, 0, 10, 12);
const entry = (fields: Partial<KnowledgeEntry> = {}): KnowledgeEntry => ({
  id: "e1",
  text: "Deploys stop at 4pm",
  ownerId: "maya",
  createdAt: "2025-09-01T12:00:00Z",
  updatedAt: "2025-09-01T12:00:00Z",
  validatedAt: "2025-10-01T12:00:00Z",
  validatedBy: "maya",
  dueAt: new Date(NOW + 3 * 86_400_000).toISOString(),
  review: "ok",
  evidence: "Added",
  ...fields,
});

describe("saving a page", () => {
  it.each([
    ["an unchanged title is left out", page(), { title: "How we deploy", tags: "Ops, #On Call", body: "new" }, { tags: ["ops", "on-call"], body: "new", baseVersion: 7 }],
    ["a changed title is sent trimmed", page(), { title: "  Deploys  ", tags: "", body: "b" }, { title: "Deploys", tags: [], body: "b", baseVersion: 7 }],
    ["a bio never sends a title", page({ kind: "bio", title: "Maya" }), { title: "Someone else", tags: "", body: "b" }, { tags: [], body: "b", baseVersion: 7 }],
  ])("%s", (_name, start, typed, sent) => {
    const draft = { ...draftFrom(start), ...typed, dirty: true };
    expect(updateBody(start, draft)).toEqual(sent);
  });

  it("saves only something changed with a title, and offers the next version", () => {
    const draft = draftFrom(page());
    expect(draft.base + 1).toBe(8);
    expect(canSave(draft, false)).toBe(false);
    expect(canSave({ ...draft, dirty: true }, false)).toBe(true);
    expect(canSave({ ...draft, dirty: true, title: "  " }, false)).toBe(false);
    expect(canSave({ ...draft, dirty: true }, true)).toBe(false);
  });

  it.each([
    ["nothing changed", page(), {}, {}],
    ["another room", page({ roomId: "r1" }), { roomId: "" }, { roomId: null }],
    ["no owner any more, and owners only", page({ ownerId: "maya" }), { ownerId: "", editPolicy: "owners" as const }, { ownerId: null, editPolicy: "owners" }],
    ["a bio keeps its audience", page({ kind: "bio" }), { roomId: "r1" }, {}],
  ])("settings: %s", (_name, start, change, sent) => {
    const draft = { editPolicy: start.editPolicy, ownerId: start.ownerId ?? "", roomId: start.roomId ?? "", ...change };
    expect(settingsChanges(start, draft)).toEqual(sent);
  });

  it("lists rooms by name for the audience, marking private ones", () => {
    const rooms = [
      { id: "b", kind: "room", name: "zeta", memberIds: [] },
      { id: "a", kind: "room", name: "alpha", private: true, memberIds: [] },
      { id: "d", kind: "dm", memberIds: [] },
    ] as Conversation[];
    expect(knowledgeAudienceOptions(rooms).map((o) => o.label)).toEqual(["Everyone in the workspace", "Only #alpha (private)", "Only #zeta"]);
  });

  it.each([
    ["restore", 3, "Restored v3"],
    ["restore", undefined, "Restored"],
    ["proposal", undefined, "Approved a proposal"],
  ] as const)("revision word of %s", (via, version, word) => {
    expect(revisionWord(via, version)).toBe(word);
  });
});

describe("facts", () => {
  const names = (id: string) => ({ maya: "Maya Chen", theo: "Theo Park" })[id] ?? id;

  it.each([
    ["checked", entry(), { tone: "quiet", text: expect.stringMatching(/^Checked .* by Maya Chen$/), title: "Next check in 3 days" }],
    ["due", entry({ review: "due", dueAt: new Date(NOW - 2 * 86_400_000).toISOString() }), { tone: "gold", title: "Check it again: it may still be right", text: "Review due 2 days ago" }],
    ["observed by an agent", entry({ validatedBy: null, context: { kind: "fact", status: "observed" } }), { tone: "quiet", text: expect.stringMatching(/^Added .* by an agent$/) }],
  ])("meta of a %s fact", (_name, fact, meta) => {
    expect(factMeta(fact, names, NOW)).toEqual(meta);
  });

  it.each([
    ["an editor", "theo", true, { review: true, edit: true }],
    ["its owner on a page they can't edit", "maya", false, { review: true, edit: false }],
    ["another reader", "theo", false, { review: false, edit: false }],
  ])("%s", (_name, me, canEdit, rights) => {
    expect(factRights(entry(), canEdit, me)).toEqual(rights);
  });

  it.each([
    [{ action: "confirm", evidence: "  ", text: "x" }, false],
    [{ action: "confirm", evidence: "Asked", text: "x" }, true],
    [{ action: "update", evidence: "Asked", text: " Deploys stop at 4pm " }, false],
    [{ action: "update", evidence: "Asked", text: "" }, false],
    [{ action: "update", evidence: "Asked", text: "Deploys stop at 3pm" }, true],
    [{ action: "remove", evidence: "Gone", text: "" }, true],
  ] as const)("review %j ready: %s", (draft, ready) => {
    expect(reviewReady(draft, "Deploys stop at 4pm")).toBe(ready);
  });

  it("sends the new text only with an update", () => {
    expect(reviewBody({ action: "update", evidence: " doc ", text: " new " })).toEqual({ action: "update", evidence: "doc", text: "new" });
    expect(reviewBody({ action: "remove", evidence: "gone", text: "new" })).toEqual({ action: "remove", evidence: "gone" });
  });

  it("shows a repository's first two paths, the rest as a count, and an older commit", () => {
    const { chips, unestablished } = contextChips({
      kind: "convention",
      status: "observed",
      repository: "harbor/app",
      commit: "3f9c2a17be0d",
      paths: ["a.yml", "b.sh", "Makefile", "docs.md"],
      staleHead: "9a8b7c6d5e4f",
    });
    expect(chips).toEqual([
      { kind: "word", text: "Convention" },
      expect.objectContaining({ kind: "observed", text: "Observation, not checked" }),
      { kind: "repository", name: "harbor/app", at: "@3f9c2a1", paths: " · a.yml, b.sh +2", title: "a.yml\nb.sh\nMakefile\ndocs.md" },
      expect.objectContaining({ kind: "stale", text: "Older commit · now 9a8b7c6" }),
    ]);
    expect(unestablished).toBe(true);
    expect(contextChips({ kind: "fact", status: "established" })).toEqual({ chips: [], source: null, unestablished: false });
    expect(contextChips({ kind: "fact", status: "proposed", branch: "feat/x" }).chips[0]).toMatchObject({ text: "Unmerged proposal · feat/x" });
  });
});

describe("proposals", () => {
  const members: Record<string, { id: string; displayName: string; handle: string }> = {
    scout: { id: "scout", displayName: "Scout", handle: "scout" },
    maya: { id: "maya", displayName: "Maya Chen", handle: "maya" },
  };
  const member = (id: string | null | undefined) => (id ? members[id] : undefined);

  it.each([
    ["an agent's", { agentId: "scout", requestedBy: "maya", sourceMessageId: null }, { name: "Scout", kind: "agent" }],
    ["a saved message's", { agentId: "scout", requestedBy: "maya", sourceMessageId: "m1" }, { name: "Maya Chen", kind: "human" }],
    ["an unknown agent's", { agentId: "gone", requestedBy: null }, { name: "An agent", kind: "agent" }],
    ["an unknown person's", { agentId: "scout", requestedBy: "gone", sourceMessageId: "m1" }, { name: "Someone", kind: "human" }],
  ])("author of %s proposal", (_name, proposal, author) => {
    expect(proposalAuthor(proposal, member)).toMatchObject(author);
  });

  it.each([
    ["as it is", false, { title: "", body: "x" }, {}],
    ["with changes", true, { title: " Renamed ", body: "x" }, { body: "x", title: "Renamed" }],
    ["with changes and a blank title", true, { title: "  ", body: "x" }, { body: "x", title: "Proposed" }],
  ])("approving %s", (_name, editing, draft, sent) => {
    expect(approveBody(editing, draft, { title: "Proposed" })).toEqual(sent);
  });
});

describe("bios and settings", () => {
  it("summarises a list on one line, cut at 140 characters", () => {
    expect(bioSummary("- The desktop app\n- Release sign-off\n\n* Design reviews")).toBe("The desktop app · Release sign-off · Design reviews");
    expect(bioSummary(`- ${"a".repeat(100)}\n- ${"b".repeat(100)}`)).toHaveLength(140);
  });

  it("saves a bio without a title, with the base version once it has a page", () => {
    const draft = { responsibilities: "r", goals: "g", more: "" };
    expect(bioSaveBody(draft, {})).toEqual(draft);
    expect(bioSaveBody(draft, { page: page({ kind: "bio", version: 4 }) })).toEqual({ ...draft, baseVersion: 4 });
  });

  it.each([
    [90, ["30", "60", "90", "180", "365"], "90"],
    [45, ["30", "45", "60", "90", "180", "365"], "45"],
  ])("offers review periods around %s", (current, ids) => {
    const options = reviewPeriodOptions(current);
    expect(options.map((o) => o.id)).toEqual(ids);
    expect(options.find((o) => o.id === "365")?.label).toBe("After a year");
    expect(options.find((o) => o.id === "90")?.detail).toBe("The default");
  });

  it.each([
    [0, 0, "Knowledge: what the team knows"],
    [1, 0, "Knowledge: 1 edit waiting for you"],
    [2, 1, "Knowledge: 2 edits waiting for you · 1 fact due for review"],
  ])("sidebar title with %s edits and %s facts", (edits, facts, title) => {
    expect(knowledgeNavTitle(edits, facts)).toBe(title);
  });

  it("joins the view's subtitle", () => {
    expect(overviewSubtitle(1, 2, 0, 0)).toBe("1 page · 2 bios");
    expect(overviewSubtitle(3, 1, 1, 2)).toBe("3 pages · 1 bio · 1 waiting for you · 2 of your facts due for review");
  });
});

describe("held knowledge", () => {
  const nameOf = (id: string) => ({ scout: "Scout", maya: "Maya Chen" })[id];
  const notice = { id: "h1", status: "held", requesterId: "maya", agentId: "scout", kind: "note", title: "Upload limits" };

  it.each([
    ["the requester", notice, "maya", "Scout wants to add to “Upload limits”"],
    ["someone else", notice, "theo", "Scout wants to add to “Upload limits”: it waits for Maya Chen to share it"],
    ["someone else, requester unknown", { ...notice, requesterId: "gone", kind: "page" }, "theo", "Scout wants to create or change “Upload limits”: it waits for the person it works for to share it"],
    ["anyone, once shared", { ...notice, status: "shared" }, "theo", "Scout's proposal for “Upload limits” was shared"],
    ["anyone, once discarded", { ...notice, status: "discarded", agentId: "gone" }, "maya", "An agent's proposal for “Upload limits” was discarded"],
  ])("reads for %s", (_name, held, me, text) => {
    expect(heldNoticeText(held, me, nameOf)).toBe(text);
  });

  it.each([
    [{ kind: "note", pageId: "p1", title: "T" }, "add to", true, "Added to “T”, for a person to check"],
    [{ kind: "page", pageId: "p1", title: "T" }, "change", true, "Sent to “T”'s reviewers"],
    [{ kind: "page", pageId: null, title: "T" }, "create", false, "Discarded"],
  ])("verb and toast of %j", (item, verb, share, toast) => {
    expect(heldVerb(item)).toBe(verb);
    expect(heldToast(item, share)).toBe(toast);
  });
});
