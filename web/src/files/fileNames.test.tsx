import { render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Attachment } from "../api/types";
import { AttachChip, MessageAttachments } from "../conversations/attachments";
import { filesApi } from "./filesApi";

/*
 * File names come from whoever uploaded the file: a direction control in one could make
 * "invoice\u202Efdp.exe" read as "invoiceexe.pdf". Where names are shown they have none.
 */

const NAMES: [string, string][] = [
  ["invoice\u202Efdp.exe", "invoicefdp.exe"],
  ["\u202Dleft\u202Cto right.txt", "leftto right.txt"],
  ["\u202Bembedded\u202A.pdf", "embedded.pdf"],
  ["iso\u2066late\u2067d\u2068\u2069.md", "isolated.md"],
  ["marks\u200E\u200F\u061C.csv", "marks.csv"],
  ["plain name.txt", "plain name.txt"],
];

const attachment = (name: string): Attachment => ({ id: "f1", name, contentType: "application/pdf", size: 10, url: "/api/files/f1" });

afterEach(() => vi.unstubAllGlobals());

describe("file names with direction controls", () => {
  it.each(NAMES)("%j shows in a message as %j", (name, shown) => {
    render(<MessageAttachments items={[attachment(name)]} />);
    expect(document.querySelector(".qv-file__name")?.textContent).toBe(shown);
    expect(screen.getByRole("button", { name: `Download ${shown}` })).toBeInTheDocument();
  });

  it.each(NAMES)("%j shows in the message box, before it is sent, as %j", (name, shown) => {
    render(<AttachChip file={new File(["x"], name, { type: "application/pdf" })} onRemove={() => undefined} />);
    expect(document.querySelector(".qv-attach-chip__name")?.textContent).toBe(shown);
    expect(screen.getByRole("button", { name: `Remove ${shown}` })).toBeInTheDocument();
  });

  it.each(NAMES)("%j shows on the Files page as %j", async (name, shown) => {
    const answer = { files: [{ ...attachment(name) }], next: null };
    vi.stubGlobal("fetch", vi.fn(async () => new Response(JSON.stringify(answer), { status: 200, headers: { "Content-Type": "application/json" } })));
    const api = filesApi({ server: "http://q.test", token: "t", workspaceId: "w1" });
    expect((await api.list({})).files.map((f) => f.name)).toEqual([shown]);
    vi.stubGlobal("fetch", vi.fn(async () => new Response(JSON.stringify({ file: attachment(name) }), { status: 200, headers: { "Content-Type": "application/json" } })));
    expect((await api.info("f1")).file.name).toBe(shown);
  });
});
