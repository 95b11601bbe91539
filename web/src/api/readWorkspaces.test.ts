import { afterEach, describe, expect, it, vi } from "vitest";
import { readCapabilities, readMe, readSignInAnswer, readWorkspace, readWorkspaceSummaries, workspaceAnswer } from "./readWorkspaces";

const CAPABILITIES = {
  features: ["inbox", "room-archive"],
  files: true,
  mail: false,
  voice: true,
  huddles: true,
  publicLinks: false,
  huddleLinkGuests: false,
  maxUploadBytes: 1024,
  transcription: "server",
  messageDeleteMinutes: 15,
};
const WORKSPACE = {
  id: "w1",
  name: "Harbor Lab",
  logoUrl: "/api/files/logo",
  serverVersion: "1.4.0",
  capabilities: CAPABILITIES,
  inviteCode: "ABCD1234",
  description: "",
  inviteCreatedAt: "2025-01-01T00:00:00.000Z",
  inviteCreatedBy: null,
  inviteUses: 0,
};
const SUMMARY = { id: "w1", name: "Harbor Lab", logoUrl: null, role: "owner", memberId: "m1", agents: 2, unread: 3, mentions: 0 };
const MEMBER = { id: "m1", kind: "human", handle: "maya", displayName: "Maya Chen" };
const USER = { id: "u1", name: "Maya Chen", email: "maya@example.com" };

afterEach(() => vi.restoreAllMocks());

describe("reading workspaces", () => {
  it("keeps every field of a workspace and a summary as the server sends them", () => {
    expect(readWorkspace(WORKSPACE)).toEqual(WORKSPACE);
    expect(readWorkspaceSummaries([SUMMARY])).toEqual([SUMMARY]);
  });

  it.each([
    ["id", [42, {}, [], null, ""]],
    ["name", [42, { text: "Harbor" }, ["Harbor"], null]],
  ])("leaves out a workspace whose %s isn't what it should be", (field, values) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    for (const value of values) {
      expect(readWorkspace({ ...WORKSPACE, [field]: value })).toBeNull();
      expect(readWorkspaceSummaries([{ ...SUMMARY, [field]: value }])).toEqual([]);
    }
  });

  it.each(["logoUrl", "serverVersion", "inviteCode", "description", "inviteCreatedAt", "inviteCreatedBy", "inviteUses"])("reads a %s of another type as absent", (field) => {
    for (const value of [{}, ["x"], field === "inviteUses" ? "3" : 3]) {
      expect(readWorkspace({ ...WORKSPACE, [field]: value })![field as keyof typeof WORKSPACE]).toBeUndefined();
    }
  });

  it.each([[null], ["all"], [[]], [{ features: "inbox", files: "yes", mail: 1, maxUploadBytes: "10", transcription: 5, voice: "on" }]])(
    "reads capabilities %j as off",
    (capabilities) => {
      expect(readCapabilities(capabilities)).toEqual({ features: [], files: false, mail: false, maxUploadBytes: 0, transcription: "off" });
    },
  );

  it("keeps the features that are text", () => {
    expect(readCapabilities({ ...CAPABILITIES, features: ["inbox", 4, { id: "apps" }, "apps"] }).features).toEqual(["inbox", "apps"]);
    expect(readCapabilities(CAPABILITIES)).toEqual(CAPABILITIES);
  });

  it.each(["__proto__", "constructor"])("reads %s as an id and a name like any other", (word) => {
    const workspace = readWorkspace(JSON.parse(`{"id":"${word}","name":"${word}","capabilities":{"${word}":{"polluted":true},"features":["${word}"]}}`))!;
    expect([workspace.id, workspace.name, workspace.capabilities.features]).toEqual([word, word, [word]]);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it("shows a workspace's name without direction controls, and takes no javascript: logo", () => {
    expect(readWorkspace({ ...WORKSPACE, name: "Harbor\u202E baL", logoUrl: "javascript:alert(1)" })).toMatchObject({ name: "Harbor baL", logoUrl: undefined });
  });

  it("reads a directory of 100,000 workspaces", () => {
    expect(readWorkspaceSummaries(Array.from({ length: 100_000 }, (_, i) => ({ ...SUMMARY, id: `w${i}` })))).toHaveLength(100_000);
  });

  it("fails a call whose answer isn't a workspace with a sentence saying so", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => workspaceAnswer({ ...WORKSPACE, name: 42 })).toThrow("The server's answer couldn't be read. Try again in a moment.");
  });
});

describe("reading the signed-in person's answer", () => {
  const ME = { user: USER, member: MEMBER, workspace: WORKSPACE, workspaces: [SUMMARY] };

  it("keeps the whole answer as the server sends it, a missing workspace included", () => {
    expect(readMe(ME)).toEqual(ME);
    expect(readMe({ user: USER, member: null, workspace: null, workspaces: [] })).toEqual({ user: USER, workspace: null, workspaces: [] });
  });

  it("leaves out each part it can't read, so the person is sent where that leaves them", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const me = readMe({ user: USER, member: { ...MEMBER, handle: 42 }, workspace: { ...WORKSPACE, name: [] }, workspaces: { w1: SUMMARY } });
    expect(me).toEqual({ user: USER });
    expect(readMe("maya")).toEqual({});
  });

  it("reads a sign-in's token and person, and fails one without either with a sentence saying so", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(readSignInAnswer({ token: "t1", me: ME })).toEqual({ token: "t1", me: ME });
    for (const answer of [{ token: 42, me: ME }, { token: "t1", me: { user: { name: "Maya" } } }, { token: "t1" }, []]) {
      expect(() => readSignInAnswer(answer)).toThrow("The server's answer couldn't be read. Try again in a moment.");
    }
  });
});
