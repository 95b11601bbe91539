import { afterEach, describe, expect, it, vi } from "vitest";
import { readMember, readMemberPresence, readMembers, readUser } from "./readMembers";

const SCOUT = {
  id: "m2",
  kind: "agent",
  handle: "scout",
  displayName: "Scout",
  photoUrl: "https://cdn.example/scout.png",
  portraitId: "lynx",
  email: "",
  role: "member",
  title: "Researcher",
  pronouns: "it",
  about: "Reads papers",
  timeZone: "Europe/Paris",
  status: { emoji: "🔕", text: "Focus", expiresAt: null },
  hidden: false,
  removedAt: null,
  joinedAt: "2025-01-01T00:00:00.000Z",
  agent: {
    ownerMemberId: "m1",
    runtime: "codex",
    gatewayId: "g1",
    shareMode: "people",
    shares: [{ memberId: "m3", permission: "manage" }],
    maintainers: ["m4"],
    model: "fast",
    requireApproval: true,
    accessLevel: "edit",
    pausedAt: null,
    starters: ["Summarise"],
  },
};

const WRONG = [42, { html: "<b>x</b>" }, ["a"], true];

afterEach(() => vi.restoreAllMocks());

describe("reading members", () => {
  it("keeps every field of a member as the server sends it", () => {
    expect(readMember(SCOUT)).toEqual(SCOUT);
  });

  it.each([
    ["id", [...WRONG, null, ""]],
    ["kind", [...WRONG, null, "robot"]],
    ["handle", [...WRONG, null]],
    ["displayName", [...WRONG, null]],
  ])("leaves out a member whose %s is not what it should be", (field, values) => {
    for (const value of values) expect(readMember({ ...SCOUT, [field]: value })).toBeNull();
  });

  it.each(["photoUrl", "portraitId", "email", "role", "title", "pronouns", "about", "timeZone", "hidden", "removedAt", "joinedAt", "status", "agent"])(
    "reads a %s of another type as absent",
    (field) => {
      for (const value of [42, ["a"], field === "hidden" ? "yes" : false]) {
        const member = readMember({ ...SCOUT, [field]: value });
        expect(member).not.toBeNull();
        expect(member![field as keyof typeof member]).toBeUndefined();
      }
    },
  );

  it("reads the wrong parts of an agent's settings as unset, and keeps the fields it doesn't know", () => {
    const agent = readMember({
      ...SCOUT,
      agent: { ownerMemberId: 7, runtime: "lisp", gatewayId: {}, shares: { m3: "use" }, maintainers: ["m4", 5], requireApproval: "yes", starters: 3 },
    })!.agent!;
    expect(agent).toEqual({ ownerMemberId: "", runtime: "claude-code", gatewayId: null, maintainers: ["m4"], starters: 3 });
  });

  it("drops a status that isn't one, and reads a cleared one as null", () => {
    expect(readMember({ ...SCOUT, status: "busy" })!.status).toBeUndefined();
    expect(readMember({ ...SCOUT, status: null })!.status).toBeNull();
    expect(readMember({ ...SCOUT, status: { emoji: 1, text: ["x"], expiresAt: 5 } })!.status).toEqual({ emoji: "", text: "", expiresAt: null });
  });

  it.each(["javascript:alert(1)", "data:text/html,x", "//evil.example/x.png"])("takes no picture from %s", (photoUrl) => {
    expect(readMember({ ...SCOUT, photoUrl })!.photoUrl).toBeUndefined();
  });

  it("shows names and handles without direction controls", () => {
    const member = readMember({ ...SCOUT, handle: "sc\u202Eout", displayName: "Sc\u2066out\u2069" })!;
    expect([member.handle, member.displayName]).toEqual(["scout", "Scout"]);
  });

  it.each(["__proto__", "constructor", "toString"])("reads %s as an id or a name like any other text, leaving prototypes alone", (word) => {
    const member = readMember(JSON.parse(JSON.stringify({ ...SCOUT, id: word, handle: word, displayName: word, agent: { ownerMemberId: word } }).replace('"agent":{', `"agent":{"${word}":{"polluted":true},`)))!;
    expect([member.id, member.handle, member.displayName, member.agent!.ownerMemberId]).toEqual([word, word, word, word]);
    expect(Object.getPrototypeOf(member.agent)).toBe(Object.prototype);
    expect(Object.hasOwn(member.agent!, word)).toBe(true);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it("drops the members it can't read from a list, telling it once, and reads a list that isn't one as empty", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(readMembers([SCOUT, { ...SCOUT, handle: 42 }, null, "m9", { ...SCOUT, id: "m5" }]).map((m) => m.id)).toEqual(["m2", "m5"]);
    expect(errors.mock.calls).toEqual([["Quorvane left out a member it couldn't read."]]);
    expect(readMembers({ 0: SCOUT, length: 1 })).toEqual([]);
  });

  it("reads a list of 100,000 members", () => {
    const many = Array.from({ length: 100_000 }, (_, i) => ({ ...SCOUT, id: `m${i}`, agent: undefined }));
    expect(readMembers(many)).toHaveLength(100_000);
  });
});

describe("reading the signed-in user and presence", () => {
  it("keeps a user whose name or address isn't text, as empty, and drops one without an id", () => {
    expect(readUser({ id: "u1", name: 42, email: { a: 1 }, title: 3 })).toEqual({ id: "u1", name: "", email: "" });
    expect(readUser({ id: 5, name: "Maya", email: "m@x.io" })).toBeNull();
  });

  it.each([[{ onlineMemberIds: "m1", awayMemberIds: { m2: true }, huddleMemberIds: [1, "m3"] }], [null], [[]], ["online"]])("reads presence %j as ids only", (answer) => {
    const presence = readMemberPresence(answer);
    expect(presence.onlineMemberIds).toEqual([]);
    expect(presence.awayMemberIds).toEqual([]);
    expect(presence.huddleMemberIds.every((id) => typeof id === "string")).toBe(true);
  });
});
