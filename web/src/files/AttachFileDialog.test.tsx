import { fireEvent, screen, waitFor } from "@testing-library/react";
import { renderWorkspace, room, ME } from "../workspace/testHarness";
import { AttachFileDialog, attachDay, attachEmptyText } from "./AttachFileDialog";
import type { FileRecord, FilesApi } from "./filesApi";

const file = (i: number, fields: Partial<FileRecord> = {}): FileRecord => ({
  id: `f${i}`,
  name: `report-${i}.pdf`,
  contentType: "application/pdf",
  size: 100,
  url: `https://files.example/f${i}`,
  roomId: "r1",
  messageId: `m${i}`,
  uploadedBy: ME.id,
  createdAt: "2025-03-12T10:00:00.000Z",
  ...fields,
});

describe("the attach dialog's words", () => {
  it.each([
    ["plan", "", "", "No files match “plan”."],
    ["", "pdf", "me", "No pdfs from you."],
    ["", "image", "others", "No images shared with you."],
    ["", "code", "", "No code yet."],
    ["", "", "me", "You haven't shared any files yet."],
    ["", "", "others", "Nobody has shared files with you yet."],
    ["", "", "", "No files yet. Upload one from your computer."],
  ])("q %j, kind %j, owner %j: %s", (q, category, owner, text) => expect(attachEmptyText(q, category, owner)).toBe(text));

  it("writes the day as the interface writes dates, with the year only when it isn't this one", () => {
    const now = new Date("2025-06-01T12:00:00Z");
    expect(attachDay("2025-03-12T10:00:00.000Z", now)).toBe("Mar 12");
    expect(attachDay("2024-03-12T10:00:00.000Z", now)).toBe("Mar 12, 2024");
  });
});

describe("choosing files to attach", () => {
  it("takes at most max files, says so, and inserts the chosen ones; a file still uploading can't be chosen", async () => {
    const files = [...Array.from({ length: 11 }, (_, i) => file(i)), file(99, { name: "draft.pdf", messageId: null })];
    const list = vi.fn(() => Promise.resolve({ files, next: null, categories: { pdf: 12 } }));
    const done = vi.fn();
    renderWorkspace({
      conversations: [room("r1", { name: "general" })],
      children: <AttachFileDialog api={{ list } as unknown as FilesApi} max={10} onPreview={() => {}} onDone={done} />,
    });
    const options = await screen.findAllByRole("option");
    expect(list).toHaveBeenCalledWith(expect.objectContaining({ sort: "viewed", limit: 40 }));
    for (const option of options.slice(0, 11)) fireEvent.click(option);
    expect(options.filter((o) => o.getAttribute("aria-selected") === "true")).toHaveLength(10);
    expect(options[10]).toHaveAttribute("aria-selected", "false");
    expect(screen.getByText("That's the most one message can take (10).")).toBeInTheDocument();
    fireEvent.click(options[11]!);
    expect(options[11]).toHaveAttribute("aria-selected", "false");
    fireEvent.click(screen.getByRole("button", { name: "Insert (10)" }));
    expect(done).toHaveBeenCalledWith({ files: files.slice(0, 10), uploads: [] });
  });

  it("drops the answer of an older search when a newer one was asked", async () => {
    let answer!: (v: unknown) => void;
    const list = vi
      .fn()
      .mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)))
      .mockImplementation(() => Promise.resolve({ files: [file(2, { name: "newer.pdf" })], next: null }));
    renderWorkspace({ children: <AttachFileDialog api={{ list } as unknown as FilesApi} max={10} onPreview={() => {}} onDone={() => {}} /> });
    fireEvent.change(screen.getByRole("searchbox", { name: "Search files" }), { target: { value: "newer" } });
    await screen.findByText("newer.pdf", undefined, { timeout: 3000 });
    answer({ files: [file(1, { name: "older.pdf" })], next: null });
    await waitFor(() => expect(list).toHaveBeenCalledTimes(2));
    expect(screen.queryByText("older.pdf")).toBeNull();
  });
});
