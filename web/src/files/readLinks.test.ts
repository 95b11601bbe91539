import { describe, expect, it, vi } from "vitest";
import { UNREADABLE_ANSWER } from "../api/errors";
import { publicLinkAnswer, readLinksOverview, readPublicLinks } from "./readLinks";
import { wrongTypes } from "../lib/testWrongTypes";

// As the server's link view sends it.
const link = {
  id: "l1",
  kind: "file",
  status: "active",
  paused: false,
  url: "https://example.test/p/abc",
  expiresAt: "2025-03-08T23:59:00.000Z",
  allowDownload: true,
  version: 2,
  fileId: "f1",
  threadRootId: null,
  name: "plan.pdf",
  messageCount: 0,
  fileCount: 0,
  views: 3,
  createdBy: "maya",
  requestedByAgent: null,
  requestedDays: null,
  requestReason: null,
  revokedAt: null,
  decidedBy: null,
  sourceDeleted: false,
  canDecide: false,
  canManage: true,
};

const odd = wrongTypes;

describe("readPublicLinks", () => {
  it("keeps every field of a link as the server sends it", () => {
    expect(readPublicLinks([link])).toEqual([link]);
  });

  it.each<[string, Record<string, unknown>]>([
    ...odd.map(([what, value]): [string, Record<string, unknown>] => [`an id of ${what}`, { id: value }]),
    ["an unknown kind", { kind: "folder" }],
    ["a status of constructor", { status: "constructor" }],
    ["no status", { status: undefined }],
  ])("leaves out a link with %s", (_, fields) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(readPublicLinks([{ ...link, ...fields }])).toEqual([]);
    vi.restoreAllMocks();
  });

  it.each(odd.filter(([, value]) => value !== null && typeof value !== "number"))("reads its other fields of %s as absent", (_, wrong) => {
    const fields = Object.fromEntries(Object.keys(link).filter((key) => !["id", "kind", "status"].includes(key)).map((key) => [key, typeof link[key as keyof typeof link] === "number" ? "2" : wrong]));
    expect(readPublicLinks([{ ...link, ...fields }])).toEqual([{ id: "l1", kind: "file", status: "active" }]);
  });

  it("shows its name without direction controls, and takes __proto__ as a plain id", () => {
    const [read] = readPublicLinks([JSON.parse(JSON.stringify({ ...link, id: "__proto__", name: "invoice\u202Efdp.exe" }))]);
    expect(read).toMatchObject({ id: "__proto__", name: "invoicefdp.exe" });
    expect(Object.getPrototypeOf(read)).toBe(Object.prototype);
  });

  it("reads a list of 100,000 links, and anything but a list as none", () => {
    expect(readPublicLinks(Array.from({ length: 100_000 }, (_, i) => ({ ...link, id: `l${i}` })))).toHaveLength(100_000);
    expect(readPublicLinks({ links: [link] })).toEqual([]);
  });

  it("fails a call whose link can't be read with the interface's sentence", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(publicLinkAnswer(link)).toEqual(link);
    expect(() => publicLinkAnswer({ ...link, id: 5 })).toThrow(UNREADABLE_ANSWER);
    vi.restoreAllMocks();
  });
});

describe("readLinksOverview", () => {
  const event = { id: "e1", kind: "link_created", actorId: "maya", fileName: "plan.pdf", at: "2025-03-01T10:00:00.000Z", reason: null };

  it("keeps the settings, links and events as the server sends them", () => {
    const answer = { settings: { enabled: true, defaultDays: 14, canSign: true }, links: [link], events: [event], revoked: 2 };
    expect(readLinksOverview(answer)).toEqual(answer);
  });

  it.each(odd.filter(([, value]) => typeof value !== "number"))("reads settings and events of %s as off, a week and left out", (_, wrong) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const read = readLinksOverview({ settings: { enabled: wrong, defaultDays: wrong, canSign: wrong }, links: [link, wrong], events: [{ ...event, id: wrong }, { ...event, kind: "constructor", fileName: wrong }] });
    expect(read).toEqual({ settings: { enabled: false, defaultDays: 7, canSign: false }, links: [link], events: [{ ...event, kind: "constructor", fileName: "" }] });
    vi.restoreAllMocks();
  });

  it.each([null, [], "links"])("reads an answer of another shape (%j) as none", (answer) => {
    expect(readLinksOverview(answer)).toEqual({ settings: { enabled: false, defaultDays: 7, canSign: false }, links: [], events: [] });
  });
});
