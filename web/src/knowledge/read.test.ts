import { afterEach, describe, expect, it, vi } from "vitest";
import { readBio, readOverview, readPageAnswer, readPageDetail, readReviews, readRevisions, readSearch } from "./read";

/* The knowledge records read where they enter: wrong types are left out, unreadable items dropped. */

const summary = { id: "p1", kind: "topic", title: "How we deploy", slug: "deploys", excerpt: "Every merge", roomId: null, tags: ["ops"], dueEntries: 1, pendingProposals: 0, updatedAt: "2026-01-01T00:00:00Z" };
const page = { id: "p1", kind: "topic", title: "How we deploy", slug: "deploys", roomId: null, tags: [], body: "Every merge builds.", version: 7, editPolicy: "members", ownerId: null, updatedAt: "2026-01-01T00:00:00Z", updatedBy: "maya", canEdit: true, canManage: false };
const entry = { id: "e1", text: "Deploys stop at 4pm", ownerId: "maya", createdAt: "2026-01-01", updatedAt: "2026-01-02", validatedAt: null, validatedBy: null, dueAt: "2026-04-01", review: "ok", evidence: "Added" };
const proposal = { id: "q1", pageId: "p1", title: "How we deploy", body: "New text", agentId: "scout", requestedBy: null, createdAt: "2026-01-01", stale: false, needsYou: true, canDecide: true };

const silence = () => vi.spyOn(console, "error").mockImplementation(() => undefined);
afterEach(() => vi.restoreAllMocks());

const WRONG: unknown[] = [7, { text: "x" }, ["x"], null, true];

describe("reading knowledge pages", () => {
  it("reads the server's own answers without losing a field", () => {
    expect(readPageDetail({ page, entries: [{ ...entry, context: { kind: "decision", status: "proposed", paths: ["a.ts"], branch: "b" } }], proposals: [{ ...proposal, summary: "Why", current: { title: "How we deploy", body: "Old", version: 6 } }] })).toEqual({
      page,
      entries: [{ ...entry, context: { kind: "decision", status: "proposed", paths: ["a.ts"], branch: "b" } }],
      proposals: [{ ...proposal, summary: "Why", current: { title: "How we deploy", body: "Old", version: 6 } }],
    });
    expect(readOverview({ index: null, pages: [summary], proposals: [], settings: { reviewDays: 30, trustedAgentIds: ["scout"] }, needsYou: 2, dueForYou: 1 })).toEqual({
      index: null,
      pages: [summary],
      proposals: [],
      settings: { reviewDays: 30, trustedAgentIds: ["scout"] },
      needsYou: 2,
      dueForYou: 1,
    });
  });

  it.each(WRONG)("drops a page whose title is %j, and a fact whose text is", (wrong) => {
    silence();
    expect(readOverview({ pages: [{ ...summary, title: wrong }, summary] }).pages).toEqual([summary]);
    expect(readPageDetail({ page, entries: [{ ...entry, text: wrong }, entry] }).entries).toEqual([entry]);
    expect(() => readPageDetail({ page: { ...page, title: wrong } })).toThrow("couldn't be read");
  });

  it.each<[string, unknown, unknown]>([
    ["body", 7, ""],
    ["body", { html: "<b>" }, ""],
    ["slug", ["deploys"], ""],
    ["tags", "ops", []],
    ["tags", [7, "ops", null], ["ops"]],
    ["version", "7", 0],
    ["version", null, 0],
    ["updatedBy", { id: "maya" }, null],
    ["roomId", 7, null],
    ["canEdit", "yes", false],
    ["editPolicy", "everyone", "members"],
  ])("reads a page whose %s is %j with %j there", (field, wrong, read) => {
    expect(readPageDetail({ page: { ...page, [field]: wrong } }).page[field as keyof typeof page]).toEqual(read);
  });

  it.each<[string, unknown]>([
    ["evidence", 7],
    ["dueAt", null],
    ["ownerId", []],
    ["context", "a decision"],
  ])("reads a fact whose %s is %j without it", (field, wrong) => {
    const fact = readPageDetail({ page, entries: [{ ...entry, [field]: wrong }] }).entries[0]!;
    expect(fact).toEqual(field === "context" ? entry : { ...entry, [field]: field === "ownerId" ? null : "" });
  });

  it.each(["__proto__", "constructor", "toString"])("takes %j as an id or text like any other", (word) => {
    const read = readPageDetail({ page: { ...page, id: word, title: word, slug: word }, entries: [{ ...entry, id: word, text: word }] });
    expect(read.page).toMatchObject({ id: word, title: word, slug: word });
    expect(read.entries[0]).toMatchObject({ id: word, text: word });
    expect(Object.getPrototypeOf(read.page)).toBe(Object.prototype);
  });

  it("shows titles without direction controls", () => {
    expect(readPageAnswer({ page: { ...page, title: "Budget\u202Etxt.exe" } }).page.title).toBe("Budgettxt.exe");
    expect(readOverview({ pages: [{ ...summary, title: "\u2067Plan\u2069" }] }).pages[0]!.title).toBe("Plan");
  });

  it.each<[string, unknown]>([
    ["a list", [page]],
    ["text", "<html>"],
    ["null", null],
  ])("fails the load of an answer that is %s", (_, answer) => {
    expect(() => readOverview(answer)).toThrow(Error);
    expect(() => readPageDetail(answer)).toThrow(Error);
    expect(() => readBio(answer)).toThrow(Error);
  });

  it("reads 100,000 facts", () => {
    const entries = Array.from({ length: 100_000 }, (_, i) => ({ ...entry, id: `e${i}` }));
    expect(readPageDetail({ page, entries }).entries).toHaveLength(100_000);
  });

  it("drops unreadable search results, versions and reviews, and tells once per kind", () => {
    const errors = silence();
    expect(readSearch({ results: [{ page: summary, snippet: 5 }, { page: { ...summary, kind: "wiki" } }, "x"] }).results).toEqual([{ page: summary, snippet: "" }]);
    expect(readRevisions({ revisions: [{ version: "3" }, { version: 2, via: "magic", editedBy: 9, createdAt: "t" }] }).revisions).toEqual([{ version: 2, via: "edit", editedBy: null, createdAt: "t" }]);
    expect(readReviews({ reviews: [{ id: "r1", action: "delete" }, { id: "r2", action: "confirm", evidence: {} }] }).reviews).toEqual([
      { id: "r2", action: "confirm", reviewedBy: null, createdAt: "", evidence: "", beforeText: "" },
    ]);
    expect(readSearch({ results: { page: summary } }).results).toEqual([]);
    expect(errors).toHaveBeenCalledTimes(3);
  });

  it("reads a bio without a page, and its texts as text", () => {
    expect(readBio({ responsibilities: ["x"], goals: "Ship", more: null, canEdit: "yes", page: { title: 3 } })).toEqual({ responsibilities: "", goals: "Ship", more: "", canEdit: false });
  });
});
