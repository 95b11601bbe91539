import { describe, expect, it } from "vitest";
import { activePolicies, DEFAULT_ALLOWS, describeOwnerAskAccess, policyDetail, takenBackText, type AccessPolicy } from "./approvalRules";

const NOW = Date.parse("2026-03-01T12:00:00Z");
const policy = (fields: Partial<AccessPolicy>): AccessPolicy => ({
  id: "p",
  requesterId: "ann",
  expiresAt: new Date(NOW + 3_600_000).toISOString(),
  revokedAt: null,
  maxRunsPerDay: null,
  runsToday: 0,
  roomIds: null,
  allowDelegation: false,
  allows: DEFAULT_ALLOWS,
  ...fields,
});

describe("approvals in advance", () => {
  it("hides policies past their end or taken back, though the server still lists them", () => {
    const kept = policy({ id: "kept" });
    const listed = [kept, policy({ id: "ended", expiresAt: new Date(NOW - 1000).toISOString() }), policy({ id: "revoked", revokedAt: new Date(NOW - 5000).toISOString() })];
    expect(activePolicies(listed, NOW).map((p) => p.id)).toEqual(["kept"]);
  });

  it.each<[Partial<AccessPolicy>, string]>([
    [{}, "anywhere it's asked · until then"],
    [{ roomIds: ["r1", "gone"], maxRunsPerDay: 5, runsToday: 2 }, "#general, a room · until then · 2 of 5 today"],
    [{ allowDelegation: true, allows: { ...DEFAULT_ALLOWS, edits: false, web: false, draftPr: true, repositories: ["app", "docs"] } }, "anywhere it's asked · until then · also when an agent asks for them · reads only · no web · may open draft pull requests · only app, docs"],
  ])("%j reads %s", (fields, text) => {
    expect(policyDetail(policy(fields), (id) => (id === "r1" ? "general" : undefined), () => "then")).toBe(text);
  });

  it.each([
    [0, "Taken back"],
    [1, "Taken back. 1 waiting request comes to you."],
    [2, "Taken back. 2 waiting requests come to you."],
  ])("taking back with %i sent back reads %s", (count, text) => {
    expect(takenBackText(count)).toBe(text);
  });
});

describe("describeOwnerAskAccess", () => {
  it.each([
    [{ folders: [], commands: [], web: [] }, ""],
    [{ folders: [{ path: "~/docs", edit: true }], commands: [], web: [] }, "edit access to ~/docs"],
    [{ folders: [{ path: "~/a", edit: false }], commands: ["Bash(npm test)", "Bash(git push:*)", "Read(*)"], web: ["example.com"] }, "read access to ~/a, npm test, git push, Read(*) and example.com"],
  ])("%j reads %s", (access, text) => {
    expect(describeOwnerAskAccess({ access })).toBe(text);
  });
});
