import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { renderWorkspace, room, ME, THEO } from "../workspace/testHarness";
import { FilePanel } from "./FilePanel";
import { Versions } from "./FileVersions";
import { ShareFileDialog } from "./ShareFileDialog";
import type { FileRecord, VersionsRecord } from "./filesApi";
import { lastDayText } from "./linkWords";

const FILE: FileRecord = { id: "f 1", name: "roadmap.pdf", contentType: "application/pdf", size: 2048, url: "https://files.example/f1", version: 2, roomId: "dm1", messageId: "m1", uploadedBy: ME.id };

const record = (current: number): VersionsRecord => ({
  current,
  canAddVersion: true,
  events: [],
  versions: Array.from({ length: current }, (_, i) => current - i).map((n) => ({
    number: n,
    name: "roadmap.pdf",
    size: 2048,
    createdAt: "2025-01-02T10:00:00.000Z",
    createdBy: ME.id,
    source: n === 1 ? "original" : "upload",
    current: n === current,
    url: `https://files.example/f1?v=${n}`,
    canRestore: n !== current,
    canPurge: n !== current,
  })),
});

type Route = (path: string, init?: RequestInit) => { status: number; body: unknown } | undefined;

function serve(route: Route) {
  const calls: { method: string; path: string; body?: unknown }[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
      const path = new URL(String(input)).pathname;
      calls.push({ method: init?.method ?? "GET", path, body: init?.body ? JSON.parse(String(init.body)) : undefined });
      const answer = route(path, init) ?? { status: 200, body: {} };
      return new Response(JSON.stringify(answer.body), { status: answer.status, headers: { "Content-Type": "application/json" } });
    }),
  );
  return calls;
}

const dm = room("dm1", { kind: "dm", name: undefined, memberIds: [ME.id, THEO.id] });

function render(children: React.ReactNode) {
  return renderWorkspace({
    conversations: [dm],
    members: [ME, THEO],
    prepare: (api) =>
      api.workspace.mockResolvedValue({ id: "w1", name: "Harbor Lab", capabilities: { files: true, mail: false, maxUploadBytes: 0, transcription: "off", publicLinks: true, features: ["files-share"] } } as never),
    children,
  });
}

afterEach(() => vi.unstubAllGlobals());

describe("the versions tab", () => {
  it("reloads the record when a restore meets a newer version (409)", async () => {
    let reads = 0;
    const calls = serve((path, init) => {
      if (path.endsWith("/versions") && (init?.method ?? "GET") === "GET") return { status: 200, body: record(++reads === 1 ? 2 : 3) };
      if (path.endsWith("/restore")) return { status: 409, body: { error: "This file changed meanwhile: it's at version 3 now." } };
      return undefined;
    });
    render(<Versions file={FILE} />);
    const v1 = await screen.findByRole("listitem", { name: "Version 1" }, { timeout: 10_000 });
    fireEvent.click(within(v1).getByRole("button", { name: "Restore" }));
    fireEvent.click(within(v1).getByRole("button", { name: "Make it version 3" }));
    expect(await screen.findByText("This file changed meanwhile: it's at version 3 now.")).toBeInTheDocument();
    await waitFor(() => expect(screen.getByText("Version 3")).toBeInTheDocument());
    expect(calls.find((c) => c.path.endsWith("/restore"))).toMatchObject({ path: "/api/files/f%201/versions/1/restore", body: { baseVersion: 2 } });
  });

  it("enables Purge for good only once the trimmed reason has 4 characters", async () => {
    serve((path) => (path.endsWith("/versions") ? { status: 200, body: record(2) } : undefined));
    render(<Versions file={FILE} />);
    const v1 = await screen.findByRole("listitem", { name: "Version 1" }, { timeout: 10_000 });
    fireEvent.click(within(v1).getByRole("button", { name: "Purge" }));
    const reason = screen.getByRole("textbox", { name: "Why it's being purged" });
    const purge = screen.getByRole("button", { name: "Purge for good" });
    for (const [text, enabled] of [["", false], ["  abc  ", false], ["typo", true]] as const) {
      fireEvent.change(reason, { target: { value: text } });
      expect(purge.hasAttribute("disabled")).toBe(!enabled);
    }
  });
});

describe("the file share dialog", () => {
  it("keeps Make the link disabled for a file from a private DM until the box is ticked", async () => {
    const calls = serve((path) => (path.endsWith("/public-links") ? { status: 200, body: { id: "pl1", kind: "file", status: "active", url: "https://x/p/1", expiresAt: null } } : undefined));
    render(<ShareFileDialog file={FILE} roomId="dm1" version={2} onClose={() => {}} onMade={() => {}} />);
    const make = await screen.findByRole("button", { name: "Make the link" }, { timeout: 10_000 });
    await screen.findByText(/This file is from a direct message with Theo/);
    expect(make).toBeDisabled();
    fireEvent.click(screen.getByRole("checkbox", { name: "I understand: make it public anyway." }));
    fireEvent.click(make);
    await screen.findByText(/Anyone with this link can see it until/);
    expect(calls.at(-1)).toMatchObject({ method: "POST", path: "/api/files/f%201/public-links", body: { version: 2, allowDownload: false, confirmPrivate: true } });
  });

  it("starts an agent's 14-day request on Pick a day, 14 days ahead, and approves it", async () => {
    const calls = serve(() => ({ status: 200, body: { id: "pl2", kind: "file", status: "active", url: "https://x/p/2", expiresAt: null } }));
    const request = { id: "pl2", kind: "file" as const, status: "pending" as const, requestedDays: 14, requestedByAgent: null, requestReason: "For the partners", version: 2 };
    render(<ShareFileDialog file={FILE} roomId="dm1" version={2} request={request} onClose={() => {}} onMade={() => {}} />);
    expect(await screen.findByRole("button", { name: "Pick a day" })).toHaveAttribute("aria-pressed", "true");
    const ahead = new Date();
    ahead.setDate(ahead.getDate() + 14);
    expect(screen.getByText(lastDayText(ahead))).toBeInTheDocument();
    fireEvent.click(screen.getByRole("checkbox", { name: "I understand: make it public anyway." }));
    fireEvent.click(screen.getByRole("button", { name: "Approve and make the link" }));
    await waitFor(() => expect(calls.some((c) => c.path === "/api/public-links/pl2/approve")).toBe(true));
  });
});

describe("mentions in the discussion", () => {
  it("offers the conversation's people after @, inserts the handle on Enter, and Escape only closes the menu", async () => {
    const calls = serve((path, init) =>
      path.endsWith("/comments") && (init?.method ?? "GET") === "GET"
        ? { status: 200, body: { comments: [] } }
        : path.endsWith("/comments")
          ? { status: 200, body: { id: "c1", authorId: ME.id, createdAt: "2025-01-02T10:00:00.000Z", body: "hi @theo now", version: 2 } }
          : undefined,
    );
    const escapes = vi.fn();
    render(
      <div onKeyDown={(event) => event.key === "Escape" && escapes()}>
        <FilePanel file={FILE} roomId="dm1" />
      </div>,
    );
    await screen.findByText(/No comments yet/, undefined, { timeout: 10_000 });
    screen.getByText("@ to mention someone here · Shift+Enter for a new line");
    const field = screen.getByRole("textbox", { name: "Comment on this file" }) as HTMLTextAreaElement;
    const type = (value: string) => {
      fireEvent.change(field, { target: { value, selectionStart: value.length, selectionEnd: value.length } });
    };
    type("hi @ma");
    expect(screen.queryByRole("listbox", { name: "Mention someone" })).toBeNull(); // the viewer is never offered
    type("hi @th");
    const menu = await screen.findByRole("listbox", { name: "Mention someone" });
    expect(within(menu).getAllByRole("option").map((o) => o.textContent)).toEqual([expect.stringContaining("Theo Park@theo")]);
    fireEvent.keyDown(field, { key: "Escape" });
    expect(screen.queryByRole("listbox", { name: "Mention someone" })).toBeNull();
    expect(escapes).not.toHaveBeenCalled();
    type("hi @t");
    await screen.findByRole("listbox", { name: "Mention someone" });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(field.value).toBe("hi @theo ");
    expect(calls.some((c) => c.method === "POST")).toBe(false); // Enter picked, it didn't send
    type("hi @theo now");
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(calls.find((c) => c.method === "POST")).toMatchObject({ path: "/api/files/f%201/comments", body: { body: "hi @theo now" } }));
  });
});
