import { act, fireEvent, screen } from "@testing-library/react";
import { renderWorkspace, room } from "../workspace/testHarness";
import { FileViewerProvider } from "./FileViewerProvider";

const NOTES = { id: "f1", name: "notes.txt", contentType: "text/plain", size: 5, url: "https://harbor.example/f/notes.txt", version: 1, comments: 1, roomId: "ops", messageId: "m1", threadRootId: null };

/** The server: the file's record (or a refusal) and its text; anything else answers empty. */
function serve(info: { status: number; body: unknown }) {
  const asked: string[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL) => {
      const url = new URL(String(input));
      asked.push(url.pathname);
      if (url.pathname === "/f/notes.txt") return new Response("hello", { status: 200, headers: { "Content-Type": "text/plain" } });
      const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
      if (url.pathname === "/api/files/f1/info") return json(info.status, info.body);
      return json(200, url.pathname.endsWith("/comments") ? { comments: [] } : {});
    }),
  );
  return asked;
}

async function mentionedOnNotes(conversation = room("ops")) {
  const harness = renderWorkspace({ conversations: [conversation], features: ["files-share"], children: <FileViewerProvider>ready</FileViewerProvider> });
  await screen.findByText("ready");
  act(() => harness.stream.event({ type: "file.mentioned", fileId: "f1", fileName: "notes.txt", byId: "theo" }));
  return harness;
}

afterEach(() => vi.unstubAllGlobals());

describe("a mention in a file's discussion", () => {
  it("says who mentioned the viewer, and Open shows that file with its discussion beside it", async () => {
    const asked = serve({ status: 200, body: { file: NOTES } });
    await mentionedOnNotes();
    expect(await screen.findByText("Theo Park mentioned you on notes.txt")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Open" }));
    const viewer = await screen.findByRole("dialog", { name: "notes.txt" }, { timeout: 10_000 });
    expect(viewer).toBeInTheDocument();
    expect(screen.getByTitle("Discussion, versions and public links")).toHaveAttribute("aria-pressed", "true");
    expect(asked).toContain("/api/files/f1/info");
  });

  it("says so when the file can't be opened any more", async () => {
    serve({ status: 404, body: { error: "That file is gone." } });
    await mentionedOnNotes();
    fireEvent.click(await screen.findByRole("button", { name: "Open" }));
    expect(await screen.findByText("That file is gone.")).toBeInTheDocument();
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("where the viewer says a file was shared", () => {
  it.each([
    ["a room, by its name", room("ops", { name: "ops" }), "in #ops"],
    ["a direct message, by who is in it", room("ops", { kind: "dm", name: undefined }), "in DM with Theo"],
  ])("names %s", async (_what, conversation, where) => {
    serve({ status: 200, body: { file: NOTES } });
    await mentionedOnNotes(conversation);
    fireEvent.click(await screen.findByRole("button", { name: "Open" }));
    const viewer = await screen.findByRole("dialog", { name: "notes.txt" }, { timeout: 10_000 });
    expect(viewer.textContent).toContain(where);
  });
});
