import { afterEach, describe, expect, it, vi } from "vitest";
import { ownerAccessApi } from "./ownerAccessApi";

/* Asks to an agent's owner, read where they enter: wrong types left out or empty, unreadable asks dropped. */

const ask = {
  id: "ask1",
  kind: "owner",
  agentId: "scout",
  requesterId: "theo",
  status: "open",
  access: { folders: [{ path: "/srv/app", edit: true }], commands: ["Bash(npm test)"], web: ["docs.example"] },
  question: "May I run the tests?",
  why: "To check the fix",
  triggerExcerpt: "@scout run the tests",
  createdAt: "2026-01-01T00:00:00Z",
  decidedBy: null,
  decidedAt: null,
  granted: null,
  reason: null,
  canDecide: true,
};

// The client's calls answer what the server would have sent, already parsed.
const answer = vi.hoisted(() => ({ current: undefined as unknown }));
vi.mock("../api/request", async (original) => ({
  ...(await original<typeof import("../api/request")>()),
  apiRequest: vi.fn(() => Promise.resolve(answer.current)),
}));

function answering(body: unknown) {
  answer.current = body;
  return ownerAccessApi("http://q.test", "t", "w1");
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("asks to an agent's owner", () => {
  it("reads the server's own asks without losing a field", async () => {
    expect(await answering({ asks: [ask] }).list()).toEqual({ asks: [ask] });
    expect(await answering(ask).decide("ask1", { action: "reply", text: "Yes" })).toEqual(ask);
  });

  it.each<[string, Record<string, unknown>]>([
    ["no id", { id: 4 }],
    ["no agent", { agentId: null }],
    ["no requester", { requesterId: ["theo"] }],
    ["no status", { status: { open: true } }],
  ])("drops an ask with %s", async (_, fields) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect((await answering({ asks: [{ ...ask, ...fields }] }).list()).asks).toEqual([]);
  });

  it.each<[string, unknown, Record<string, unknown>]>([
    ["question", 42, { question: "" }],
    ["why", { text: "x" }, { why: "" }],
    ["canDecide", "yes", { canDecide: false }],
    ["access", "everything", { access: { folders: [], commands: [], web: [] } }],
    ["access", { folders: [{ path: 7 }, { path: "/tmp", edit: "yes" }], commands: "rm", web: [1, "a.example"] }, { access: { folders: [{ path: "/tmp", edit: false }], commands: [], web: ["a.example"] } }],
    ["decidedBy", 9, { decidedBy: null }],
  ])("reads an ask whose %s is %j", async (field, wrong, read) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect((await answering({ asks: [{ ...ask, [field]: wrong }] }).list()).asks).toEqual([{ ...ask, ...read }]);
  });

  it.each<[string, unknown]>([
    ["a list", [ask]],
    ["text", "<html>"],
    ["null", null],
  ])("reads a list answer that is %s as no asks, and fails a decision whose answer can't be read", async (_, answer) => {
    expect((await answering(answer).list()).asks).toEqual([]);
    await expect(answering(answer).cancel("ask1")).rejects.toThrow(Error);
  });

  it("reads 100,000 asks, with __proto__ as an id like any other", async () => {
    const asks = Array.from({ length: 100_000 }, (_, i) => ({ ...ask, id: i === 0 ? "__proto__" : `a${i}` }));
    const read = (await answering({ asks }).list()).asks;
    expect(read).toHaveLength(100_000);
    expect(read[0]!.id).toBe("__proto__");
  });
});
