import { fireEvent, screen, waitFor } from "@testing-library/react";
import type { Conversation } from "../api/types";
import { renderWorkspace, room, ME, THEO } from "../workspace/testHarness";
import { includedFilesText, ShareThreadDialog, type ThreadPreview } from "./ShareThreadDialog";

const PREVIEW = (isPrivate: boolean): ThreadPreview => ({
  title: "Release notes",
  lastMessageId: "m3",
  omitted: 1,
  private: isPrivate,
  messages: [
    { author: "Maya Chen", at: "2025-01-02T10:00:00.000Z", body: "Draft attached", files: [{ id: "f1", name: "notes.md", size: 120 }, { id: "f2", name: "chart.png", size: 2048 }] },
    { author: "Scout", agent: true, at: "2025-01-02T10:05:00.000Z", body: "Added the numbers", files: [{ id: "f3", name: "numbers.csv", size: 300 }] },
  ],
});

function serve(preview: ThreadPreview) {
  const posts: { path: string; body: Record<string, unknown> }[] = [];
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const path = new URL(String(input)).pathname;
    const json = (value: unknown) => new Response(JSON.stringify(value), { status: 200, headers: { "Content-Type": "application/json" } });
    if (path.endsWith("/share/preview")) return json(preview);
    if (path.endsWith("/public-links") && init?.method === "POST") {
      posts.push({ path, body: JSON.parse(String(init.body)) });
      return json({ id: "pl1", kind: "thread", status: "active", url: "https://harbor.example/p/abc", expiresAt: null });
    }
    if (path.endsWith("/public-links")) return json([]);
    return json({});
  });
  vi.stubGlobal("fetch", fetchMock);
  return posts;
}

function open(conversation: Conversation, publicLinks = true) {
  return renderWorkspace({
    conversations: [conversation],
    members: [ME, THEO],
    prepare: (api) =>
      api.workspace.mockResolvedValue({ id: "w1", name: "Harbor Lab", capabilities: { files: true, mail: false, maxUploadBytes: 0, transcription: "off", publicLinks, features: [] } } as never),
    children: <ShareThreadDialog rootId="root 1" roomId={conversation.id} onClose={() => {}} />,
  });
}

afterEach(() => vi.unstubAllGlobals());

describe("the thread share dialog", () => {
  it.each([
    [0, 3, "Files aren't included unless you tick them."],
    [1, 3, "1 of 3 files included. People can open and save them."],
    [1, 1, "1 of 1 file included. People can open and save them."],
  ])("says %i ticked of %i files as “%s”", (ticked, all, text) => {
    expect(includedFilesText(ticked, all)).toBe(text);
  });

  it("sends only the ticked file of three, with the preview's last message, to the thread's encoded path", async () => {
    const posts = serve(PREVIEW(false));
    open(room("r1", { name: "general" }));
    const box = await screen.findByRole("checkbox", { name: /chart\.png/ }, { timeout: 10_000 });
    expect(screen.getByText("Files aren't included unless you tick them.")).toBeInTheDocument();
    fireEvent.click(box);
    expect(screen.getByText("1 of 3 files included. People can open and save them.")).toBeInTheDocument();
    expect(screen.getByText("1 system line left out.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Make the link" }));
    await screen.findByText(/Anyone with this link can see it until/, undefined, { timeout: 10_000 });
    expect(posts).toHaveLength(1);
    expect(posts[0]!.path).toBe("/api/messages/root%201/public-links");
    expect(posts[0]!.body).toMatchObject({ fileIds: ["f2"], lastMessageId: "m3" });
    expect(posts[0]!.body).not.toHaveProperty("confirmPrivate");
    expect(Date.parse(String(posts[0]!.body.expiresAt))).toBeGreaterThan(Date.now());
  });

  it("keeps Make the link disabled for a private thread until the box is ticked, and says so to the server", async () => {
    const posts = serve(PREVIEW(true));
    open(room("r2", { name: "release", private: true }));
    await screen.findByRole("checkbox", { name: /notes\.md/ }, { timeout: 10_000 });
    const make = screen.getByRole("button", { name: "Make the link" });
    expect(make).toBeDisabled();
    expect(screen.getByText("This thread is from #release")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("checkbox", { name: "I understand: make it public anyway." }));
    expect(make).toBeEnabled();
    fireEvent.click(make);
    await waitFor(() => expect(posts).toHaveLength(1));
    expect(posts[0]!.body.confirmPrivate).toBe(true);
  });

  it("offers nothing but the note when the workspace has public links off", async () => {
    serve(PREVIEW(false));
    open(room("r1", { name: "general" }), false);
    expect(await screen.findByText("Public links are off in this workspace.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Make the link" })).toBeNull();
  });
});
