import { afterEach, describe, expect, it, vi } from "vitest";
import { readAttachment } from "../api/readFiles";
import { fileSharingApi, filesApi } from "./filesApi";

/* Files read where they enter: in messages, and through the files client. */

const file = {
  id: "f1",
  name: "plan.pdf",
  contentType: "application/pdf",
  size: 2048,
  url: "http://q.test/api/files/f1?sig=abc",
  thumbnailUrl: null,
  comments: 2,
  version: 3,
  publicLinks: 1,
  uploadedBy: "maya",
  createdAt: "2026-01-01T00:00:00Z",
  viewedAt: null,
  roomId: "general",
  messageId: "m1",
  threadRootId: null,
  canShare: true,
  canDelete: false,
};

// The client's calls answer what the server would have sent, already parsed.
const answer = vi.hoisted(() => ({ current: undefined as unknown }));
vi.mock("../api/request", async (original) => ({
  ...(await original<typeof import("../api/request")>()),
  apiRequest: vi.fn(() => Promise.resolve(answer.current)),
}));

function answering(body: unknown) {
  answer.current = body;
  return filesApi({ server: "http://q.test", token: "t", workspaceId: "w1" });
}

const silence = () => vi.spyOn(console, "error").mockImplementation(() => undefined);

afterEach(() => {
  vi.restoreAllMocks();
});

describe("reading a message's file", () => {
  it("reads the server's attachment and clip without losing a field", () => {
    const clip = { kind: "video_clip", durationMs: 4200, waveform: [0.1, 0.5], transcript: null, posterUrl: "/api/files/poster", transcriptStatus: "done" };
    const attachment = { id: "f1", name: "clip.webm", contentType: "video/webm", size: 9, url: "/api/files/f1", version: 1, comments: 0, clip };
    expect(readAttachment(attachment)).toEqual(attachment);
  });

  it.each<[string, Record<string, unknown>]>([
    ["no id", { id: 5 }],
    ["a name that is a number", { name: 42 }],
    ["a name that is a list", { name: ["plan.pdf"] }],
    ["a javascript: address", { url: "javascript:alert(1)" }],
    ["an address that is an object", { url: { href: "/api/files/f1" } }],
  ])("has none with %s", (_, fields) => {
    expect(readAttachment({ ...file, ...fields })).toBeNull();
  });

  it.each<[string, unknown, unknown]>([
    ["contentType", 7, ""],
    ["size", "2048", 0],
    ["version", null, undefined],
    ["clip", { kind: "hologram" }, undefined],
  ])("reads a %s of %j as %j", (field, wrong, read) => {
    expect(readAttachment({ ...file, [field]: wrong })?.[field as "size"]).toEqual(read);
  });

  it("keeps a poster only at a picture's address", () => {
    expect(readAttachment({ ...file, clip: { kind: "audio_clip", posterUrl: "data:image/png;base64,AA", durationMs: "long" } })?.clip).toEqual({ kind: "audio_clip", durationMs: 0, posterUrl: null, transcript: null });
  });

  it.each(["__proto__", "constructor"])("takes %j as an id and a name like any other", (word) => {
    expect(readAttachment({ ...file, id: word, name: word })).toMatchObject({ id: word, name: word });
  });
});

describe("the files client", () => {
  it("reads a page of files as the server sends it", async () => {
    const page = await answering({ files: [file], next: "50", counts: { all: 3, private: 1 }, categories: { document: 1 } }).list({});
    expect(page).toEqual({ files: [file], next: "50", counts: { all: 3, private: 1 }, categories: { document: 1 } });
  });

  it("drops the files it can't read, keeps the others and tells once", async () => {
    const errors = silence();
    const page = await answering({ files: [{ ...file, id: null }, "f2", { ...file, id: "f3", thumbnailUrl: "javascript:x", uploadedBy: 7, canShare: "yes" }], next: 50, counts: [], categories: JSON.parse('{"__proto__": 3, "code": "2"}') }).list({});
    expect(page.files).toEqual([{ ...file, id: "f3", thumbnailUrl: undefined, uploadedBy: undefined, canShare: undefined }]);
    expect(page.next).toBeNull();
    expect(page.counts).toBeUndefined();
    expect(Object.keys(page.categories ?? {})).toEqual(["__proto__"]);
    expect(Object.getPrototypeOf(page.categories)).toBe(Object.prototype);
    expect(errors).toHaveBeenCalledTimes(1);
  });

  it.each<[string, unknown]>([
    ["a list", [file]],
    ["text", "<html>"],
    ["null", null],
  ])("reads a list answer that is %s as an empty page", async (_, answer) => {
    expect(await answering(answer).list({})).toEqual({ files: [], next: null });
  });

  it("reads 100,000 files", async () => {
    const files = Array.from({ length: 100_000 }, (_, i) => ({ ...file, id: `f${i}` }));
    expect((await answering({ files, next: null }).list({})).files).toHaveLength(100_000);
  });

  it("fails to show a file whose answer can't be read", async () => {
    silence();
    await expect(answering({ file: { ...file, name: null } }).info("f1")).rejects.toThrow(Error);
  });

  it.each<[string, unknown, Record<string, unknown>]>([
    ["text that is a number", { kind: "code", text: 42 }, { kind: "code", text: null }],
    ["a kind nobody knows", { kind: "hologram", text: "hi" }, { kind: "text", text: "hi" }],
    ["a reason nobody knows", { kind: "text", text: null, reason: "<b>" }, { kind: "text", text: null }],
    ["no record at all", ["x"], { kind: "text", text: null }],
  ])("reads a preview with %s", async (_, answer, read) => {
    expect(await answering(answer).preview("f1")).toEqual({ language: null, truncated: false, ...read });
  });
});

describe("a file's versions and discussion", () => {
  const sharing = (body: unknown) => {
    answer.current = body;
    return fileSharingApi({ server: "http://q.test", token: "t", workspaceId: "w1" });
  };
  const version = { number: 2, name: "plan.pdf", size: 10, createdAt: "2026-01-02", createdBy: "maya", source: "upload", restoredFrom: null, note: null, current: true, url: "http://q.test/api/files/f1/versions/2/content", deleted: null, purged: null, canRestore: false, canDelete: false, canUndelete: false, canPurge: true };
  const event = { id: "ev1", kind: "version_deleted", actorId: "maya", version: 1, at: "2026-01-03", reason: null };
  const comment = { id: "c1", authorId: "theo", createdAt: "2026-01-02", body: "Looks right", version: 2, canDelete: false };

  it("reads the server's own answers without losing a field", async () => {
    expect(await sharing({ current: 2, canAddVersion: true, versions: [version], events: [event] }).versions("f1")).toEqual({ current: 2, canAddVersion: true, versions: [version], events: [event] });
    expect(await sharing({ comments: [comment] }).comments("f1")).toEqual({ comments: [comment] });
    expect(await sharing(comment).comment("f1", "Looks right")).toEqual(comment);
  });

  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ["a name with direction controls", { name: "plan\u202Efdp.exe" }, { name: "planfdp.exe" }],
    ["a name that is a number", { name: 42 }, { name: "" }],
    ["a javascript: address", { url: "javascript:alert(1)" }, { url: null }],
    ["a deletion that isn't one", { deleted: "yes" }, { deleted: null }],
    ["a size that is text", { size: "10" }, { size: 0 }],
  ])("reads a version with %s", async (_, fields, read) => {
    const record = await sharing({ current: 2, canAddVersion: true, versions: [{ ...version, ...fields }], events: [] }).versions("f1");
    expect(record.versions[0]).toEqual({ ...version, ...read });
  });

  it("drops versions and comments it can't read, and fails an answer that isn't one", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect((await sharing({ versions: [{ ...version, number: "2" }, "v1"], events: { 0: event } }).versions("f1")).versions).toEqual([]);
    expect((await sharing({ comments: [{ ...comment, body: { html: "<b>" } }, { ...comment, id: "c2" }] }).comments("f1")).comments.map((c) => c.id)).toEqual(["c2"]);
    await expect(sharing([version]).versions("f1")).rejects.toThrow(Error);
    await expect(sharing({ id: 7 }).comment("f1", "x")).rejects.toThrow(Error);
  });
});
