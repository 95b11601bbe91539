import { describe, expect, it } from "vitest";
import type { Conversation, Member } from "../api/types";
import { describeFileAccess, maySharefile } from "./access";
import { readCsv } from "./csv";
import { fileNameFor } from "../api/fileName";
import { withoutFile } from "./FileViewerProvider";
import { listingLines, looksBinary, statusMessage } from "./FileViewer";
import { lockedDocument } from "./HtmlFrame";
import { downloadUrl, fileKind, pageKind, previewKind, viewerKind } from "./kinds";
import { uploadStages, uploadStageText } from "./uploads";

describe("kinds", () => {
  it.each([
    ["diagram.svg", "application/octet-stream", "svg", "image"],
    ["photo.png", "text/plain", "text", "code"],
    ["notes.txt", "", "text", "doc"],
    ["data.json", "", "text", "code"],
    ["report.csv", "", "csv", "sheet"],
    ["Dockerfile", "", "text", "code"],
    ["archive.tar.gz", "", "none", "zip"],
    ["clip.mp4", "application/octet-stream", "video", "video"],
    ["book.pdf", "application/pdf; charset=binary", "pdf", "pdf"],
    ["deck.pptx", "", "none", "slides"],
    ["readme.md", "", "markdown", "doc"],
  ])("%s (%s) is viewer %s, file kind %s", (name, contentType, viewer, kind) => {
    expect(viewerKind({ name, contentType })).toBe(viewer);
    expect(fileKind({ name, contentType })).toBe(kind);
  });

  it("previews by name first, pages for HTML and Markdown, and never for clips", () => {
    expect(previewKind({ name: "a.ts", contentType: "application/octet-stream" })).toBe("text");
    expect(previewKind({ name: "a.pdf", contentType: "application/pdf" })).toBe("pdf");
    expect(previewKind({ name: "a.mp3", contentType: "audio/mpeg", clip: { kind: "audio_clip" } })).toBeNull();
    expect(pageKind({ name: "page.htm" })).toBe("html");
    expect(pageKind({ name: "x", contentType: "text/markdown" })).toBe("markdown");
  });

  it("names unnamed blobs and adds the download mark", () => {
    expect(fileNameFor(new Blob([""], { type: "image/png; charset=x" }))).toBe("image.png");
    expect(fileNameFor(new Blob([""], { type: "application/vnd.ms-excel" }))).toBe("file.vndmsexc");
    expect(downloadUrl("/api/files/f?sig=a#p")).toBe("/api/files/f?sig=a&download=1#p");
    expect(downloadUrl("https://x/f")).toBe("https://x/f?download=1");
  });
});

describe("the CSV reader", () => {
  it("reads quotes, line breaks in quotes and a byte-order mark", () => {
    expect(readCsv('\ufeffa,"b ""q"""\n"line\nbreak",c\n')).toEqual({ rows: [["a", 'b "q"'], ["line\nbreak", "c"]], truncated: false });
    expect(readCsv("a\tb\r\nc\td", "\t").rows).toEqual([["a", "b"], ["c", "d"]]);
  });
  it("stops at the row limit and says so only when rows remain", () => {
    expect(readCsv("1\n2\n3\n", ",", 3)).toEqual({ rows: [["1"], ["2"], ["3"]], truncated: false });
    expect(readCsv("1\n2\n3\n4", ",", 3)).toEqual({ rows: [["1"], ["2"], ["3"]], truncated: true });
  });
});

describe("upload stages", () => {
  it("spreads the bytes sent over the files in order", () => {
    expect(uploadStages([100, 300, 600], 0.25).map(uploadStageText)).toEqual(["Done", "50%", "Waiting"]);
    expect(uploadStages([100, 300], 1).map(uploadStageText)).toEqual(["Saving", "Saving"]);
  });
});

describe("who can open a file", () => {
  const person = (id: string, name: string, kind: "human" | "agent" = "human", owner?: string): Member =>
    ({ id, kind, handle: id, displayName: name, ...(owner ? { agent: { ownerMemberId: owner } } : {}) }) as Member;
  const me = person("me", "Maya Chen");
  const ann = person("ann", "Ann Lee");
  const bo = person("bo", "Bo Park");
  const scout = person("scout", "Scout", "agent", "me");
  const everyone = [me, ann, bo, scout];
  const member = (id: string) => everyone.find((m) => m.id === id);
  const inputs = (conversation: Conversation | undefined, createdAt = "2026-01-02T00:00:00Z") => ({
    conversation,
    createdAt,
    me,
    member,
    workspaceName: "Harbor Lab",
    workspaceAgents: [scout],
    workspacePeople: [me, ann, bo],
  });
  const room = (fields: Partial<Conversation>): Conversation => ({ id: "c", kind: "room", name: "ops", memberIds: ["me", "ann", "bo"], ...fields }) as Conversation;

  it.each<[string, Conversation | undefined, string, string, string, string]>([
    ["unknown", undefined, "Only the people in it", "Private", "a conversation", "Agents never browse Files on their own."],
    ["private room", room({ private: true, agents: [{ memberId: "scout", visibleFrom: "2026-03-01T00:00:00Z" }] }), "Only the people in #ops", "#ops", "#ops, a private room", "No agent can read it. Agents never browse Files on their own."],
    ["public room with everyone", room({}), "Everyone in Harbor Lab", "#ops", "#ops", "Agents can read it when someone asks them to, in any room or chat. Agents never browse Files on their own."],
    ["agent chat", { id: "c", kind: "agent", agentId: "scout", memberIds: ["me", "scout"] } as Conversation, "Only you", "Only you", "Your chat with Scout", "Scout can read it, only when you ask in your chat. Agents never browse Files on their own."],
    ["DM with two", { id: "c", kind: "dm", memberIds: ["me", "ann", "bo"], agents: [{ memberId: "scout" }] } as Conversation, "Only you and Ann & Bo", "You & Ann, Bo", "DM with Ann, Bo", "Scout can read it, only when asked in this DM. Agents never browse Files on their own."],
  ])("%s", (_name, conversation, label, short, where, agents) => {
    const access = describeFileAccess(inputs(conversation));
    expect([access.label, access.short, access.where, access.agentsLine]).toEqual([label, short, where, agents]);
  });

  it("lets the owner of the agent that made it share a file from a private room", () => {
    const secret = room({ private: true });
    expect(maySharefile({ uploadedBy: "scout" }, secret, me, member)).toBe(true);
    expect(maySharefile({ uploadedBy: "ann" }, secret, me, member)).toBe(false);
    expect(maySharefile({ uploadedBy: "ann", canShare: true }, secret, me, member)).toBe(true);
  });
});

describe("the viewer", () => {
  const source = (id: string) => ({ file: { id, name: id, contentType: "", size: 1, url: "" }, roomId: null, messageId: null, parentId: null });
  it("keeps the same file on screen when an earlier one goes, and closes when none is left", () => {
    const state = { sources: [source("a"), source("b"), source("c")], index: 1 };
    expect(withoutFile(state, "a")).toEqual({ sources: [source("b"), source("c")], index: 0 });
    expect(withoutFile(state, "c")?.index).toBe(1);
    expect(withoutFile({ sources: [source("a")], index: 0 }, "a")).toBeNull();
  });
  it("reads statuses, binary text and long listings", () => {
    expect([403, 404, 500, null].map(statusMessage)).toEqual([
      "This link has expired.",
      "This file was removed, or it's gone from storage.",
      "Couldn't load this file.",
      "Couldn't load this file.",
    ]);
    expect(looksBinary("abc\u0000")).toBe(true);
    expect(listingLines("a\nb\n")).toEqual({ lines: ["a", "b"], cut: false });
    expect(listingLines("x\n".repeat(20_001)).cut).toBe(true);
  });
  it("locks an HTML page: its own policy first, after a doctype, and links that can't leave", () => {
    const locked = lockedDocument("<!DOCTYPE html><html><script>x()</script></html>");
    expect(locked.startsWith('<!DOCTYPE html><head><meta http-equiv="Content-Security-Policy" content="default-src \'none\';')).toBe(true);
    expect(locked).toContain('<base target="_blank">');
  });
});
