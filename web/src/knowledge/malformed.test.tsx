import { fireEvent, render, screen, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Member } from "../api/types";
import { PersistentMap } from "../lib/persistentMap";
import { SHOWN_STEP } from "../lib/useShownCount";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { KnowledgeView } from "./KnowledgeView";

/*
 * What the server answers goes through the knowledge client's readers before the views see it: the
 * Knowledge page draws the pages and facts it can read, and a page with very many facts draws a step
 * at a time.
 */

const answers = vi.hoisted(() => new Map<string, unknown>());
vi.mock("../api/request", async (original) => ({
  ...(await original<typeof import("../api/request")>()),
  apiRequest: vi.fn((_server: string, _token: unknown, _workspace: unknown, _method: string, path: string) =>
    answers.has(path) ? Promise.resolve(answers.get(path)) : Promise.reject(new Error(`Nothing at ${path}`)),
  ),
}));

const maya: Member = { id: "maya", kind: "human", handle: "maya", displayName: "Maya Chen", role: "owner" };
let workspaceCount = 0;

function Providers({ children }: { children: ReactNode }) {
  const value = {
    account: { server: "http://kb.test", token: "t" },
    me: maya,
    people: [maya],
    agents: [],
    state: { workspace: { id: `bad${workspaceCount}`, name: "Team", capabilities: { features: ["knowledge"] } }, conversations: PersistentMap.empty(), archived: {}, held: [] },
    member: (id: string | null | undefined) => (id === "maya" ? maya : undefined),
    displayName: (id: string | null | undefined) => (id === "maya" ? maya.displayName : "Someone"),
  };
  return (
    <ToastProvider>
      <WorkspaceContext.Provider value={value as unknown as WorkspaceValue}>{children}</WorkspaceContext.Provider>
    </ToastProvider>
  );
}

const summary = (id: string, title: unknown, fields: Record<string, unknown> = {}) => ({ id, kind: "topic", title, slug: id, excerpt: "", roomId: null, tags: [], dueEntries: 0, pendingProposals: 0, updatedAt: "2026-01-01T00:00:00Z", ...fields });
const page = { id: "p1", kind: "topic", title: "How we deploy", slug: "p1", roomId: null, tags: [], body: "Every merge builds.", version: 3, editPolicy: "members", ownerId: null, updatedAt: "2026-01-01T00:00:00Z", updatedBy: null, canEdit: true, canManage: true };
const fact = (i: number, text: unknown = `Fact ${i}`) => ({ id: `e${i}`, text, ownerId: null, createdAt: "2026-01-01", updatedAt: "2026-01-01", validatedAt: null, validatedBy: null, dueAt: "2099-01-01", review: "ok", evidence: "Added" });

afterEach(() => {
  answers.clear();
  workspaceCount += 1;
  vi.restoreAllMocks();
});

describe("the Knowledge page with what the server sent", () => {
  it("draws the pages it can read when titles, tags and counts are of the wrong type", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    answers.set("/api/knowledge", {
      index: summary("idx", null, { kind: "index" }),
      pages: [summary("p1", "How we deploy", { tags: { ops: true }, dueEntries: "3" }), summary("p2", 42), summary("p3", ["Budget"]), summary("__proto__", "On call\u202E")],
      proposals: [{ id: "q1", title: { text: "x" } }],
      settings: [],
      needsYou: "1",
    });
    answers.set("/api/knowledge/pages/p1", { page, entries: [fact(1), fact(2, { text: "x" })], proposals: "none" });
    render(
      <Providers>
        <KnowledgeView target={{ pageId: "p1", at: 1 }} compact={false} openSettings={() => undefined} />
      </Providers>,
    );
    const list = await screen.findByRole("navigation", { name: "Knowledge pages" });
    const titles = [...list.querySelectorAll(".qv-kbrow:not(.qv-kbrow--person) .qv-kbrow__title")].map((title) => title.textContent);
    expect(titles).toEqual(["How we deploy", "On call"]);
    expect(await screen.findByRole("heading", { name: "How we deploy", level: 1 })).toBeInTheDocument();
    expect(await screen.findByText("Fact 1")).toBeInTheDocument();
    expect(screen.getByRole("region", { name: "Facts" }).querySelectorAll(".qv-kbfact")).toHaveLength(1);
  });

  it("draws a page of 100,000 facts a step at a time", async () => {
    answers.set("/api/knowledge", { index: null, pages: [summary("p1", "How we deploy")], proposals: [], settings: { reviewDays: 90, trustedAgentIds: [] }, needsYou: 0, dueForYou: 0 });
    answers.set("/api/knowledge/pages/p1", { page, entries: Array.from({ length: 100_000 }, (_, i) => fact(i)), proposals: [] });
    render(
      <Providers>
        <KnowledgeView target={{ pageId: "p1", at: 1 }} compact={false} openSettings={() => undefined} />
      </Providers>,
    );
    const facts = await screen.findByRole("region", { name: "Facts" });
    expect(within(facts).getByText("100000 kept checked")).toBeInTheDocument();
    expect(facts.querySelectorAll(".qv-kbfact")).toHaveLength(SHOWN_STEP);
    fireEvent.click(within(facts).getByRole("button", { name: "Show more" }));
    expect(facts.querySelectorAll(".qv-kbfact")).toHaveLength(2 * SHOWN_STEP);
  });
});
