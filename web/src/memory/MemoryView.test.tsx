import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Member } from "../api/types";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { editorChanges } from "./MemoryList";
import { MemoryView } from "./MemoryView";
import type { AgentMemory } from "./model";
import { PersistentMap } from "../lib/persistentMap";

const MAYA: Member = { id: "maya", kind: "human", handle: "maya", displayName: "Maya Chen" };
const THEO: Member = { id: "theo", kind: "human", handle: "theo", displayName: "Theo Park" };
const SCOUT: Member = { id: "scout", kind: "agent", handle: "scout", displayName: "Scout", agent: { ownerMemberId: "maya" } as Member["agent"] };

const mem = (id: string, fields: Partial<AgentMemory> = {}): AgentMemory => ({
  id,
  content: `Memory ${id}`,
  source: "learned",
  createdAt: "2026-03-01T10:00:00Z",
  canChange: true,
  ...fields,
});

function fakeApi() {
  return {
    agentEpisodes: vi.fn(async () => []),
    forget: vi.fn(async () => ({})),
    reviewMemory: vi.fn(async (_a: string, id: string, changes: Record<string, unknown>) => ({ id, ...changes })),
    flagMemory: vi.fn(async (_a: string, id: string) => ({ id, flaggedBy: "theo" })),
    scopeMemory: vi.fn(async () => ({})),
    testRecall: vi.fn(),
  };
}

function workspace(me: Member, api: ReturnType<typeof fakeApi>) {
  const members = { maya: MAYA, theo: THEO, scout: SCOUT };
  return {
    api,
    me,
    state: { members, conversations: PersistentMap.empty() },
    member: (id: string | null | undefined) => (id ? members[id as keyof typeof members] : undefined),
    displayName: (id: string | null | undefined) => (id ? (members[id as keyof typeof members]?.displayName ?? "Someone") : "Someone"),
    dmOthers: () => [],
    conversationTitle: () => "Chat",
  } as unknown as WorkspaceValue;
}

function Harness({ initial, canEdit }: { initial: AgentMemory[]; canEdit: boolean }) {
  const [memories, setMemories] = useState<AgentMemory[] | null>(initial);
  return <MemoryView agent={SCOUT} memories={memories} setMemories={setMemories} stats={null} canEdit={canEdit} />;
}

function show(initial: AgentMemory[], { me = MAYA, canEdit = true } = {}) {
  const api = fakeApi();
  const value = workspace(me, api);
  // The toasts belong to the window: leaving the view (another tab or page) leaves them on screen.
  const tree = (shown: boolean) => (
    <ToastProvider>
      <WorkspaceContext.Provider value={value}>{shown ? <Harness initial={initial} canEdit={canEdit} /> : null}</WorkspaceContext.Provider>
    </ToastProvider>
  );
  const view = render(tree(true));
  return { api, ...view, leave: () => view.rerender(tree(false)), comeBack: () => view.rerender(tree(true)) };
}

const row = (id: string) => document.getElementById(`mem-${id}`);

describe("forgetting with undo", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("Undo within the window sends nothing and shows the memory again", async () => {
    const { api } = show([mem("a"), mem("b")]);
    fireEvent.click(within(row("a")!).getByRole("button", { name: "Forget" }));
    expect(row("a")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(api.forget).not.toHaveBeenCalled();
    expect(row("a")).not.toBeNull();
  });

  // Forgotten memories stay hidden for the page's life, so each test forgets memories of its own.
  it("sends after the window, also when the view went away meanwhile, and keeps it hidden when the view comes back", async () => {
    const { api, leave, comeBack } = show([mem("f1"), mem("f2")]);
    fireEvent.click(within(row("f1")!).getByRole("button", { name: "Forget" }));
    await act(async () => vi.advanceTimersByTime(4499));
    expect(api.forget).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(api.forget).toHaveBeenCalledWith("scout", "f1");
    fireEvent.click(within(row("f2")!).getByRole("button", { name: "Forget" }));
    leave();
    expect(api.forget).toHaveBeenCalledTimes(1);
    comeBack();
    expect(row("f2")).toBeNull();
    await act(async () => vi.advanceTimersByTime(4500));
    expect(api.forget).toHaveBeenCalledWith("scout", "f2");
    expect(api.forget).toHaveBeenCalledTimes(2);
    expect(row("f2")).toBeNull();
  });

  it("Undo on the toast after leaving the view keeps the memory", async () => {
    const { api, leave, comeBack } = show([mem("u1")]);
    fireEvent.click(within(row("u1")!).getByRole("button", { name: "Forget" }));
    leave();
    fireEvent.click(screen.getByRole("button", { name: "Undo" }));
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(api.forget).not.toHaveBeenCalled();
    comeBack();
    expect(row("u1")).not.toBeNull();
  });
});

describe("the review banner", () => {
  it.each([
    {
      name: "a migrated memory and one flagged by someone else",
      memories: [mem("m", { needsReview: true, source: "migration" }), mem("f", { flaggedBy: "theo" })],
      text: "One memory is from before memory was kept per person and conversation, so it's Maya Chen's alone until checked. Someone asked you to check one memory. Keep, fix or forget each.",
    },
    { name: "flagged by the viewer counts nothing", memories: [mem("f", { flaggedBy: "maya" })], text: null },
    { name: "nothing changeable shows no banner", memories: [mem("m", { needsReview: true, canChange: false })], text: null },
  ])("$name", ({ memories, text }) => {
    show(memories);
    const banner = screen.queryByRole("note");
    if (text === null) expect(banner).toBeNull();
    else expect(banner!.textContent).toContain(text);
  });

  it("Show them switches the list to what needs a check, and Keep checks one", async () => {
    const { api } = show([mem("m", { needsReview: true }), mem("f", { flaggedBy: "theo" }), mem("plain")]);
    fireEvent.click(screen.getByRole("button", { name: "Show them" }));
    expect(row("plain")).toBeNull();
    await act(async () => fireEvent.click(within(row("m")!).getByRole("button", { name: "Keep" })));
    expect(api.reviewMemory).toHaveBeenCalledWith("scout", "m", { reviewed: true });
  });

  it("a viewer who may change nothing never sees Needs a check, and can flag", async () => {
    const { api } = show([mem("a", { canChange: false, scope: "workspace" })], { me: THEO, canEdit: false });
    expect(screen.queryByRole("option", { name: "Needs a check" })).toBeNull();
    expect(within(row("a")!).queryByRole("button", { name: "Forget" })).toBeNull();
    await act(async () => fireEvent.click(within(row("a")!).getByRole("button", { name: "Flag it" })));
    expect(api.flagMemory).toHaveBeenCalledWith("scout", "a");
    expect(screen.getByText("Flagged. Maya Chen will see it needs a check.")).toBeTruthy();
  });
});

describe("the editor", () => {
  const now = Date.parse("2026-03-10T12:00:00Z");
  const base = mem("a", { content: "Deploys on Friday", kind: "decision", expiresAt: "2026-04-01T00:00:00Z" });
  it.each([
    ["nothing changed", { text: " Deploys on Friday ", kind: "decision", expiry: "keep" }, null],
    ["text only, trimmed", { text: " Deploys on Monday ", kind: "decision", expiry: "keep" }, { content: "Deploys on Monday" }],
    ["kind only", { text: "Deploys on Friday", kind: "fact", expiry: "keep" }, { kind: "fact" }],
    ["never expires", { text: "Deploys on Friday", kind: "decision", expiry: "never" }, { expiresAt: null }],
    ["in 30 days", { text: "Deploys on Friday", kind: "decision", expiry: "30" }, { expiresAt: "2026-04-09T12:00:00.000Z" }],
  ])("%s", (_n, draft, changes) => {
    expect(editorChanges(base, draft, now)).toEqual(changes);
  });

  it("saves with Ctrl+Enter, sends only the change, and gives focus back to Fix", async () => {
    const { api } = show([base]);
    fireEvent.click(within(row("a")!).getByRole("button", { name: "Fix" }));
    const box = screen.getByRole("textbox", { name: "The memory" });
    expect(document.activeElement).toBe(box);
    fireEvent.change(box, { target: { value: "Deploys on Monday" } });
    await act(async () => fireEvent.keyDown(box, { key: "Enter", ctrlKey: true }));
    expect(api.reviewMemory).toHaveBeenCalledWith("scout", "a", { content: "Deploys on Monday" });
    expect(screen.getByText("Fixed. Sessions that saw the old version start fresh.")).toBeTruthy();
    expect(document.activeElement).toBe(within(row("a")!).getByRole("button", { name: "Fix" }));
  });

  it("offers keeping the running expiry first, then never, 30 days, 90 days and a year", () => {
    // The list reads the clock, so the running expiry is set ahead of it.
    show([{ ...base, expiresAt: new Date(Date.now() + 40 * 86_400_000).toISOString() }]);
    fireEvent.click(within(row("a")!).getByRole("button", { name: "Fix" }));
    const choices = within(screen.getByRole("combobox", { name: "When it expires" })).getAllByRole("option");
    expect(choices.map((o) => [o.getAttribute("value"), o.textContent])).toEqual([
      ["keep", expect.stringMatching(/^Expires: keep /)],
      ["never", "Expires: never"],
      ["30", "Expires: in 30 days"],
      ["90", "Expires: in 90 days"],
      ["365", "Expires: in a year"],
    ]);
  });

  it("saving without a change sends nothing and closes", () => {
    const { api } = show([base]);
    fireEvent.click(within(row("a")!).getByRole("button", { name: "Fix" }));
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(api.reviewMemory).not.toHaveBeenCalled();
    expect(screen.queryByRole("textbox", { name: "The memory" })).toBeNull();
  });
});

describe("the list", () => {
  it("shows a memory's older versions and no Fixed-by line when updated in the same second", () => {
    show([
      mem("new", { content: "Standup at 10", updatedBy: "maya", updatedAt: "2026-03-01T10:00:00.900Z" }),
      mem("old", { content: "Standup at 9", supersededBy: "new", supersededAt: "2026-03-01T10:00:00Z" }),
    ]);
    expect(row("old")).toBeNull();
    expect(within(row("new")!).queryByText(/Fixed by/)).toBeNull();
    fireEvent.click(within(row("new")!).getByRole("button", { name: "Replaces 1 older memory" }));
    expect(within(row("new")!).getByText("Standup at 9")).toBeTruthy();
  });

  it("offers the owner no share entries for a project memory", () => {
    show([mem("p", { scope: "project", canChange: false })]);
    expect(within(row("p")!).queryByRole("button", { name: "More for this memory" })).toBeNull();
  });

  it("tabs move with the arrow keys", () => {
    show([mem("a")]);
    const first = screen.getByRole("tab", { name: /Memories/ });
    fireEvent.keyDown(first, { key: "ArrowLeft" });
    expect(screen.getByRole("tab", { name: /Test recall/ }).getAttribute("aria-selected")).toBe("true");
  });
});
