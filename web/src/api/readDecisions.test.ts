import { afterEach, describe, expect, it, vi } from "vitest";
import { readApprovals, readHeldItems, readPermissionRequests } from "./readDecisions";

/* What waits for a person's decision, read where it enters: wrong types left out, unreadable items dropped. */

const run = {
  id: "r1",
  agentMemberId: "scout",
  roomId: "general",
  requestedBy: "theo",
  triggerMessageId: "m1",
  threadRootId: null,
  replyMessageId: null,
  status: "approval",
  activity: [{ kind: "note", text: "Waiting", at: "2026-01-01" }],
  error: null,
  createdAt: "2026-01-01T00:00:00Z",
  startedAt: null,
  finishedAt: null,
  permissions: [],
};
const approval = { run, text: "Deploy **staging**", where: "#general" };
const permission = {
  id: "perm1",
  status: "pending",
  agentMemberId: "scout",
  roomId: "general",
  tool: "Bash",
  summary: "npm test",
  input: { command: "npm test" },
  cwd: "/work",
  where: "#general",
  suggestedRule: "Bash(npm test)",
  deciderIds: ["maya"],
  expiresAt: "2026-01-01T00:05:00Z",
  createdAt: "2026-01-01T00:00:00Z",
  runId: "r1",
};
const held = { id: "held1", agentId: "scout", kind: "page", pageId: null, title: "Release checklist", from: "your chat with Scout", audience: "everyone in Team", text: "Tag after the smoke tests." };

const silence = () => vi.spyOn(console, "error").mockImplementation(() => undefined);
afterEach(() => vi.restoreAllMocks());

describe("reading decisions", () => {
  it("reads the server's own answers without losing a field", () => {
    expect(readApprovals([approval])).toEqual([approval]);
    expect(readPermissionRequests([permission])).toEqual([permission]);
    expect(readHeldItems([held])).toEqual([held]);
  });

  it.each<[string, unknown]>([
    ["a number", 7],
    ["an object", { md: "x" }],
    ["a list", ["x"]],
    ["null", null],
  ])("reads an approval whose text is %s as empty text, which the card shows as a quote", (_, wrong) => {
    expect(readApprovals([{ ...approval, text: wrong, where: wrong }])).toEqual([{ run, text: "", where: "" }]);
  });

  it.each<[string, Record<string, unknown>]>([
    ["a run without an id", { ...approval, run: { ...run, id: 5 } }],
    ["a run of an unknown status", { ...approval, run: { ...run, status: "thinking" } }],
    ["a run that isn't one", { ...approval, run: "r1" }],
    ["a request without its agent", { ...permission, agentMemberId: null }],
    ["held knowledge without a title", { ...held, title: { t: 1 } }],
  ])("drops %s", (_, item) => {
    silence();
    const list = [item];
    expect([...readApprovals(list), ...readPermissionRequests(list), ...readHeldItems(list)]).toEqual([]);
  });

  it.each<[string, unknown, Record<string, unknown>]>([
    ["tool", 7, { tool: "" }],
    ["summary", ["rm"], { summary: "" }],
    ["deciderIds", "maya", { deciderIds: [] }],
    ["deciderIds", [7, "maya"], { deciderIds: ["maya"] }],
    ["input", 42, { input: undefined }],
    ["cwd", { path: "/" }, { cwd: undefined }],
  ])("reads a permission request whose %s is %j", (field, wrong, read) => {
    expect(readPermissionRequests([{ ...permission, [field]: wrong }])[0]).toEqual({ ...permission, ...read });
  });

  it.each(["__proto__", "constructor"])("takes %j as an id like any other", (word) => {
    const [read] = readApprovals([{ ...approval, run: { ...run, id: word, agentMemberId: word } }]);
    expect(read!.run).toMatchObject({ id: word, agentMemberId: word });
    expect(readPermissionRequests([{ ...permission, id: word }])[0]!.id).toBe(word);
  });

  it.each<[string, unknown]>([
    ["an object", { approvals: [approval] }],
    ["text", "<html>"],
    ["null", null],
  ])("reads an answer that is %s as an empty list", (_, answer) => {
    expect(readApprovals(answer)).toEqual([]);
    expect(readPermissionRequests(answer)).toEqual([]);
    expect(readHeldItems(answer)).toEqual([]);
  });

  it("reads 100,000 requests, and shows held titles without direction controls", () => {
    expect(readPermissionRequests(Array.from({ length: 100_000 }, (_, i) => ({ ...permission, id: `p${i}` })))).toHaveLength(100_000);
    expect(readHeldItems([{ ...held, title: "Release\u202Etsil" }])[0]!.title).toBe("Releasetsil");
  });
});
