import { render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { readApprovals, readPermissionRequests } from "../api/readDecisions";
import type { Approval, PermissionRequest } from "../api/types";
import { ActivityPage } from "./ActivityPage";
import { InboxProvider } from "./InboxProvider";
import { INBOX_TAB_KEY } from "./inboxRules";
import { fakeWorkspace, Providers } from "./testWorkspace";

/*
 * The Activity page with what the server sent, read where it entered: items with fields of the wrong
 * type are drawn with what could be read, items without a message are left out, and a decision
 * whose text isn't text is still a card.
 */

const message = { id: "m1", roomId: "r1", parentId: null, authorMemberId: "ann", kind: "message", body: "Can you look at the deploy?", createdAt: new Date().toISOString() };

function serve(answers: Record<string, unknown>) {
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string) => {
      const path = new URL(url).pathname;
      return new Response(JSON.stringify(answers[path] ?? {}), { status: 200, headers: { "Content-Type": "application/json" } });
    }),
  );
}

function mount(tab: string, decisions: { approvals?: Approval[]; permissions?: PermissionRequest[] } = {}) {
  localStorage.setItem(INBOX_TAB_KEY, JSON.stringify({ tab }));
  const workspace = fakeWorkspace({ features: ["inbox"] });
  const value = {
    ...workspace,
    account: { server: "http://q.test", token: "t" },
    displayName: (id: string | null | undefined) => (id ? (workspace.member(id)?.displayName ?? "Someone") : "Someone"),
    state: { ...workspace.state, approvals: decisions.approvals ?? [], interrupted: [], held: [], permissions: decisions.permissions ?? [] },
  };
  return render(
    <Providers workspace={value}>
      <InboxProvider>
        <ActivityPage onJump={() => undefined} />
      </InboxProvider>
    </Providers>,
  );
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("the Activity page with what the server sent", () => {
  it("draws the items it can read, with their wrong fields left out", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    serve({
      "/api/inbox/counts": { all: "2", me: null, threads: [], saved: {}, agents: 0 },
      "/api/inbox/saved/ids": { ids: "m1" },
      "/api/inbox": {
        items: [
          { message, unread: "yes", reasons: "mention", where: { html: "<b>x</b>" }, threadRoot: 7 },
          { message: { ...message, id: "m2", body: { text: "hi" }, attachments: [{ id: "f1", name: 42, url: "/api/files/f1" }, { id: "f2", name: "notes\u202Etxt.md", url: "/api/files/f2" }] } },
          { message: "m3" },
          null,
        ],
        next: 5,
      },
    });
    mount("all");
    const list = await screen.findByRole("listbox", { name: "Activity" });
    const rows = within(list).getAllByRole("option");
    expect(rows.map((row) => row.id)).toEqual(["ib-row-m1", "ib-row-m2"]);
    expect(within(rows[0]!).getByText("Can you look at the deploy?")).toBeInTheDocument();
    expect(within(rows[1]!).getByText("notestxt.md")).toBeInTheDocument();
  });

  it("shows a decision whose text and place aren't text as a card", async () => {
    serve({ "/api/inbox/counts": { all: 0, me: 0, threads: 0, saved: 0, agents: 0 }, "/api/inbox": { items: [], next: null } });
    const run = { id: "run1", agentMemberId: "rev", roomId: "r1", requestedBy: "ann", status: "approval", createdAt: "2026-01-01T00:00:00Z" };
    const approvals = readApprovals([{ run, text: { markdown: "Deploy" }, where: ["#general"] }]);
    const permissions = readPermissionRequests([{ id: "p1", status: "pending", agentMemberId: "rev", roomId: "r1", tool: 7, summary: null, input: 5, createdAt: "2026-01-01T00:00:00Z" }]);
    mount("agents", { approvals, permissions });
    const needs = await screen.findByRole("region", { name: "Needs your decision" });
    expect(within(needs).getByRole("group", { name: "Approval request" })).toBeInTheDocument();
    expect(within(needs).getAllByRole("button", { name: "Approve" })).toHaveLength(1);
  });
});
