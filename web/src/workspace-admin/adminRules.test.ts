import { describe, expect, it } from "vitest";
import type { Member } from "../api/types";
import { auditLine, memberMatches, splitInvites, workspaceBadge } from "./adminRules";

describe("workspace badge", () => {
  it.each([
    ["", "", "#FCFBF8", "#131210", "?"],
    ["a", "harbor lab team", "#76598F", "#FFFFFF", "HL"],
    ["ws_1", "  élan  ", "#86405B", "#FFFFFF", "É"],
  ])("%j %j", (id, name, color, ink, monogram) => {
    expect(workspaceBadge(id, name)).toEqual({ color, ink, monogram });
  });
});

const THEO: Member = { id: "t", kind: "human", handle: "theo", displayName: "Theo Park", title: "Designer", pronouns: "xe/xem", email: "theo@harbor.dev" };

describe("member search", () => {
  it.each([
    ["theo", false, true],
    ["park design", false, true],
    ["XE/XEM", false, true],
    ["harbor.dev", false, false],
    ["harbor.dev", true, true],
    ["theo engineer", false, false],
    ["   ", false, true],
  ])("%j (e-mail searched: %s) → %s", (query, withEmail, expected) => {
    expect(memberMatches(THEO, query, withEmail)).toBe(expected);
  });
});

describe("invites", () => {
  it("splits on white space, commas and semicolons, dropping empty pieces", () => {
    expect(splitInvites("a@x.io; b@x.io,,c@x.io\n")).toEqual(["a@x.io", "b@x.io", "c@x.io"]);
  });
});

describe("audit lines", () => {
  const people: Record<string, Member> = {
    m: { id: "m", kind: "human", handle: "maya", displayName: "Maya Chen" },
    p: { id: "p", kind: "human", handle: "priya", displayName: "Priya Nair" },
    s: { id: "s", kind: "agent", handle: "scout", displayName: "Scout" },
  };
  const member = (id: string) => people[id];
  const event = (fields: Partial<Parameters<typeof auditLine>[0]>) => ({ id: "e", action: "todo.paused", at: "", actorKind: "person", actorId: "m", agentId: null, requesterId: null, ...fields });
  it.each([
    ["a person for someone else", event({ requesterId: "p", agentId: "s" }), "Maya Chen paused a to-do's agent work", " · Scout · for Priya Nair"],
    ["the system", event({ actorKind: "system", actorId: null, action: "run.refused_at_start" }), "Quorvane refused a run as it was about to start", ""],
    ["someone who left", event({ actorId: "gone" }), "Someone who left paused a to-do's agent work", ""],
    ["no actor", event({ actorId: null }), "Someone paused a to-do's agent work", ""],
    ["an unknown code", event({ action: "robot.danced", requesterId: "m" }), "Maya Chen robot.danced", ""],
  ])("%s", (_name, e, title, suffix) => {
    expect(auditLine(e, member)).toEqual({ title, suffix });
  });
});
