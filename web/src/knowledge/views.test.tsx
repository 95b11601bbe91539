import type { Editor } from "@tiptap/core";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../api/request";
import type { Member } from "../api/types";
import { polyfillLayout, typeText } from "../composer/testEditor";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { KnowledgeDoc } from "./KnowledgeDoc";
import { KnowledgePageEditor } from "./KnowledgePageEditor";
import { KnowledgeView } from "./KnowledgeView";
import type { KnowledgeOverview, KnowledgePage, KnowledgeProposal, PageDetail } from "./types";
import { PersistentMap } from "../lib/persistentMap";

const api = vi.hoisted(() => ({
  overview: vi.fn(),
  page: vi.fn(),
  update: vi.fn(),
  search: vi.fn(),
  bio: vi.fn(),
  bySlug: vi.fn(),
  approve: vi.fn(),
  reject: vi.fn(),
}));
const shell = vi.hoisted(() => ({ copyText: vi.fn(() => Promise.resolve(true)) }));

vi.mock("./api", async (original) => ({ ...(await original<typeof import("./api")>()), useKnowledgeApi: () => api }));
vi.mock("../lib/shell", async (original) => ({ ...(await original<typeof import("../lib/shell")>()), copyText: shell.copyText }));

const maya: Member = { id: "maya", kind: "human", handle: "maya", displayName: "Maya Chen", role: "owner" };
const scout: Member = { id: "scout", kind: "agent", handle: "scout", displayName: "Scout" };

let workspaceCount = 0;
function Providers({ children }: { children: ReactNode }) {
  const members: Record<string, Member> = { maya, scout };
  const value = {
    account: { server: "http://kb.test", token: "t" },
    me: maya,
    people: [maya],
    agents: [scout],
    state: {
      workspace: { id: `w${workspaceCount}`, name: "Team", capabilities: { features: ["knowledge"] } },
      conversations: PersistentMap.empty(),
      archived: {},
      held: [],
    },
    member: (id: string | null | undefined) => (id ? members[id] : undefined),
    displayName: (id: string | null | undefined) => (id ? (members[id]?.displayName ?? "Someone") : "Someone"),
  };
  return (
    <ToastProvider>
      <WorkspaceContext.Provider value={value as unknown as WorkspaceValue}>{children}</WorkspaceContext.Provider>
    </ToastProvider>
  );
}

const page = (fields: Partial<KnowledgePage> = {}): KnowledgePage => ({
  id: "p1",
  kind: "topic",
  title: "How we deploy",
  slug: "deploys",
  roomId: null,
  tags: [],
  body: "Every merge builds.",
  version: 7,
  editPolicy: "members",
  ownerId: null,
  updatedAt: "2026-01-01T00:00:00Z",
  updatedBy: null,
  canEdit: true,
  canManage: true,
  ...fields,
});

const detail = (fields: Partial<KnowledgePage> = {}): PageDetail => ({ page: page(fields), entries: [], proposals: [] });

const editorOf = (container: HTMLElement) => (container.querySelector(".kb-editor__doc") as HTMLElement & { editor: Editor }).editor;

beforeEach(() => {
  polyfillLayout();
  workspaceCount++;
  for (const fn of Object.values(api)) fn.mockReset();
  shell.copyText.mockClear();
});

describe("the page editor", () => {
  it("starts in Markdown for a table, with rich text offered only as the table allows", () => {
    render(<KnowledgePageEditor initial={"| a | b |\n| --- | --- |"} onChange={() => undefined} />);
    expect(screen.getByRole("button", { name: "Rich text" })).toBeDisabled();
    expect(screen.getByText("Tables, images and HTML are kept as Markdown.")).toBeInTheDocument();
    expect(screen.getByLabelText("Page text, in Markdown")).toBeInTheDocument();
  });

  it("switches to Markdown by itself when HTML is typed in rich mode", async () => {
    const changes: string[] = [];
    const { container } = render(<KnowledgePageEditor initial="Hello" onChange={(text) => changes.push(text)} />);
    expect(screen.getByRole("button", { name: "Rich text" })).toHaveAttribute("aria-pressed", "true");
    act(() => typeText(editorOf(container), " <span>x</span>"));
    await waitFor(() => expect(screen.getByLabelText("Page text, in Markdown")).toBeInTheDocument());
    expect((screen.getByLabelText("Page text, in Markdown") as HTMLTextAreaElement).value).toContain("<span>");
    expect(screen.getByRole("button", { name: "Rich text" })).toBeDisabled();
  });

  it("puts the caret at the end of the page when it opens, unless the person already went into another field", async () => {
    const first = render(<KnowledgePageEditor initial="Hello there" onChange={() => undefined} />);
    const opened = editorOf(first.container);
    await waitFor(() => expect(opened.view.hasFocus()).toBe(true));
    expect(opened.state.selection.from).toBe(opened.state.doc.content.size - 1);
    first.unmount();

    // The title beside it, gone into before the editor had finished opening.
    const second = render(
      <>
        <input aria-label="Title" />
        <KnowledgePageEditor initial="Hello there" onChange={() => undefined} />
      </>,
    );
    const title = screen.getByLabelText("Title");
    title.focus();
    await act(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(document.activeElement).toBe(title);
    expect(editorOf(second.container).view.hasFocus()).toBe(false);
  });

  it.each([
    ["# Title", { type: "heading", attrs: { level: 1 } }],
    ["plain words", { type: "paragraph" }],
  ])("pastes %j as the right block", (text, block) => {
    const { container } = render(<KnowledgePageEditor initial="" onChange={() => undefined} />);
    const editor = editorOf(container);
    const paste = new Event("paste", { bubbles: true, cancelable: true });
    Object.defineProperty(paste, "clipboardData", { value: { types: ["text/plain"], getData: (type: string) => (type === "text/plain" ? text : "") } });
    act(() => {
      editor.view.dom.dispatchEvent(paste);
    });
    expect(editor.getJSON().content?.[0]).toMatchObject(block);
    expect(editor.getText()).toContain(text.replace("# ", ""));
  });
});

describe("a page being edited", () => {
  it("keeps the draft through a conflict, and copies it", async () => {
    api.page.mockResolvedValue(detail());
    api.update.mockRejectedValue(new ApiError("Theo Park saved version 8 while you were editing.", 409));
    render(
      <Providers>
        <KnowledgeDoc pageId="p1" pages={[]} onOpenSlug={() => undefined} onNewPage={() => undefined} onOpenProposal={() => undefined} onDeleted={() => undefined} />
      </Providers>,
    );
    fireEvent.click(await screen.findByRole("button", { name: "Edit" }));
    expect(screen.getByText("Saving makes version 8. Earlier ones stay in History.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Save" })).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: "Markdown" }));
    fireEvent.change(screen.getByLabelText("Page text, in Markdown"), { target: { value: "My careful text" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("Theo Park saved version 8");
    expect(api.update).toHaveBeenCalledWith("p1", { tags: [], body: "My careful text", baseVersion: 7 });
    expect(screen.getByLabelText("Page text, in Markdown")).toHaveValue("My careful text");
    fireEvent.click(within(alert).getByRole("button", { name: "Copy my text" }));
    await waitFor(() => expect(shell.copyText).toHaveBeenCalledWith("My careful text"));
  });

  it("after a reload shows the newer page, keeps the person's text aside and saves only on the newer version", async () => {
    api.page.mockResolvedValueOnce(detail());
    api.update.mockRejectedValueOnce(new ApiError("Theo Park saved version 8 while you were editing.", 409));
    const { container } = render(
      <Providers>
        <KnowledgeDoc pageId="p1" pages={[]} onOpenSlug={() => undefined} onNewPage={() => undefined} onOpenProposal={() => undefined} onDeleted={() => undefined} />
      </Providers>,
    );
    fireEvent.click(await screen.findByRole("button", { name: "Edit" }));
    fireEvent.click(screen.getByRole("button", { name: "Markdown" }));
    fireEvent.change(screen.getByLabelText("Page text, in Markdown"), { target: { value: "My careful text" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    const alert = await screen.findByRole("alert");

    let answer: (value: PageDetail) => void = () => undefined;
    api.page.mockReturnValueOnce(new Promise<PageDetail>((resolve) => (answer = resolve)));
    fireEvent.click(within(alert).getByRole("button", { name: "Reload the page" }));
    // Until the newer version is in, nothing can be saved over it.
    expect(screen.getByRole("button", { name: "Save" })).toBeDisabled();
    await act(async () => answer(detail({ body: "Every merge builds. Theo's rollback notes.", version: 8 })));

    expect(screen.getByText("Saving makes version 9. Earlier ones stay in History.")).toBeInTheDocument();
    await waitFor(() => expect(editorOf(container).getText()).toContain("Theo's rollback notes."));
    expect(screen.getByRole("textbox", { name: "Your earlier text" })).toHaveValue("My careful text");
    expect(screen.getByRole("button", { name: "Save" })).toBeDisabled();
    fireEvent.click(within(screen.getByRole("region", { name: "Your earlier text" })).getByRole("button", { name: "Copy my text" }));
    await waitFor(() => expect(shell.copyText).toHaveBeenCalledWith("My careful text"));

    api.update.mockResolvedValueOnce(undefined);
    api.page.mockResolvedValue(detail({ body: "x", version: 9 }));
    act(() => {
      editorOf(container).commands.insertContent(" And mine.");
    });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(api.update).toHaveBeenCalledTimes(2));
    const [, sent] = api.update.mock.calls[1] as [string, { body: string; baseVersion: number }];
    expect(sent.baseVersion).toBe(8);
    expect(sent.body).toContain("Theo's rollback notes.");
  });
});

describe("the knowledge view", () => {
  const proposal: KnowledgeProposal = {
    id: "q1",
    pageId: "p1",
    title: "How we deploy",
    body: "new",
    agentId: "scout",
    requestedBy: "maya",
    createdAt: "2026-01-01T00:00:00Z",
    stale: false,
    current: { title: "How we deploy", body: "old", version: 7 },
    needsYou: true,
    canDecide: true,
  };
  const overview: KnowledgeOverview = {
    index: { id: "idx", kind: "index", title: "Start here", slug: "start-here", excerpt: "", roomId: null, tags: [], dueEntries: 0, pendingProposals: 0, updatedAt: "2026-01-01T00:00:00Z" },
    pages: [{ id: "p1", kind: "topic", title: "How we deploy", slug: "deploys", excerpt: "Every merge", roomId: null, tags: [], dueEntries: 0, pendingProposals: 1, updatedAt: "2026-01-01T00:00:00Z" }],
    proposals: [proposal],
    settings: { reviewDays: 90, trustedAgentIds: [] },
    needsYou: 1,
    dueForYou: 0,
  };

  it("shows the list or the reader in a compact window, one at a time", async () => {
    api.overview.mockResolvedValue(overview);
    api.page.mockImplementation((id: string) => Promise.resolve(detail(id === "idx" ? { id: "idx", kind: "index", title: "Start here" } : {})));
    render(
      <Providers>
        <KnowledgeView target={null} compact openSettings={() => undefined} />
      </Providers>,
    );
    const list = await screen.findByRole("navigation", { name: "Knowledge pages" });
    fireEvent.click(within(list).getByText("How we deploy", { selector: ".qv-kbrow__title" }));
    expect(screen.queryByRole("navigation", { name: "Knowledge pages" })).toBeNull();
    expect(await screen.findByRole("heading", { name: "How we deploy", level: 1 })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "All pages" }));
    expect(screen.getByRole("navigation", { name: "Knowledge pages" })).toBeInTheDocument();
    expect(screen.queryByRole("heading", { level: 1 })).toBeNull();
  });

  it("opens a requested proposal once, even when the overview reloads", async () => {
    api.overview.mockResolvedValue(overview);
    api.page.mockResolvedValue(detail({ id: "idx", kind: "index", title: "Start here" }));
    const target = { proposalId: "q1", at: 1 };
    const { rerender } = render(
      <Providers>
        <KnowledgeView target={target} compact={false} openSettings={() => undefined} />
      </Providers>,
    );
    const dialog = await screen.findByRole("dialog", { name: "Edit to How we deploy" });
    fireEvent.click(within(dialog).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    rerender(
      <Providers>
        <KnowledgeView target={{ ...target }} compact={false} openSettings={() => undefined} />
      </Providers>,
    );
    await act(async () => {
      await new Promise((done) => setTimeout(done, 50));
    });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
