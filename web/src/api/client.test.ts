// @vitest-environment jsdom
import { avatarScope, readAvatarChoice, storeAvatarChoice } from "./agentAvatars";
import { createApiClient, query, type ApiClient } from "./client";
import { hasFeature, SERVER_FEATURES } from "./features";

const SERVER = "https://chat.example.com";

type Call = { method: string; url: string; body: unknown };

function recordingClient(reply: unknown = {}, workspaceId: string | null = "w1") {
  const calls: Call[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      calls.push({ method: init.method!, url: url.slice(SERVER.length), body: init.body ? JSON.parse(init.body as string) : undefined });
      return new Response(JSON.stringify(reply), { status: 200 });
    }),
  );
  return { api: createApiClient(SERVER, "tok", workspaceId), calls };
}

afterEach(() => vi.unstubAllGlobals());

describe("query strings", () => {
  it("leaves out empty, 0, false, null and undefined values, and the ? when nothing remains", () => {
    expect(query([["a", ""], ["b", 0], ["c", false], ["d", null], ["e", undefined]])).toBe("");
    expect(query([["q", "a b&c"], ["n", 2], ["on", true]])).toBe("?q=a+b%26c&n=2&on=true");
  });
});

describe("createApiClient", () => {
  const cases: [string, (api: ApiClient) => Promise<unknown>, string, string, unknown][] = [
    ["a GET with every parameter empty", (api) => api.search("", null), "GET", "/api/search", undefined],
    ["ids URL-encoded in paths", (api) => api.removeRoomMember("room/1", "m?2"), "DELETE", "/api/rooms/room%2F1/members/m%3F2", undefined],
    ["a POST without a listed body", (api) => api.markRead("r1"), "POST", "/api/rooms/r1/read", {}],
    ["postMessage outside a thread", (api) => api.postMessage("r1", "Hello"), "POST", "/api/rooms/r1/messages", { body: "Hello", parentId: null }],
    [
      "postMessage with extra fields",
      (api) => api.postMessage("r1", "Hi", "m0", { silent: true }),
      "POST",
      "/api/rooms/r1/messages",
      { body: "Hi", parentId: "m0", silent: true },
    ],
    ["messages before a time", (api) => api.messages("r1", "2024-03-05T10:00:00.000Z"), "GET", "/api/rooms/r1/messages?before=2024-03-05T10%3A00%3A00.000Z", undefined],
    ["the archived list", (api) => api.archivedConversations(), "GET", "/api/conversations?archived=1", undefined],
    ["testMail without an address", (api) => api.testMail(), "POST", "/api/workspace/settings/mail/test", {}],
    ["a permission decision without a rule", (api) => api.decidePermission("p1", "allow"), "POST", "/api/permissions/p1/decide", { decision: "allow" }],
    ["a permission decision with a rule", (api) => api.decidePermission("p1", "allow_always", "Bash(ls)"), "POST", "/api/permissions/p1/decide", { decision: "allow_always", rule: "Bash(ls)" }],
    ["recovery acknowledges false by default", (api) => api.recoverRun("r1", "retry"), "POST", "/api/runs/r1/recover", { action: "retry", acknowledge: false }],
    ["the audit limit as text", (api) => api.audit({ before: "c1", limit: 50 }), "GET", "/api/audit?before=c1&limit=50", undefined],
    ["work attention as 1", (api) => api.work({ attention: true, projectId: "p1" }), "GET", "/api/work?attention=1&projectId=p1", undefined],
    ["work without attention", (api) => api.work({ attention: false }), "GET", "/api/work", undefined],
    ["memories with history", (api) => api.memories("a1", { history: true }), "GET", "/api/agents/a1/memories?history=1", undefined],
    [
      "remember leaves out the project scope",
      (api) => api.remember("a1", "Uses pnpm", { scope: "project", roomId: "r1" }),
      "POST",
      "/api/agents/a1/memories",
      { content: "Uses pnpm", roomId: "r1" },
    ],
    ["held knowledge discarded", (api) => api.decideHeld("h1", false), "POST", "/api/knowledge/held/h1/discard", {}],
    // The reply here is no computer, so the call fails after asking.
    ["a new computer by default", (api) => api.addGateway("Laptop").catch(() => null), "POST", "/api/gateways", { name: "Laptop", kind: "computer" }],
    ["a link preview's address", (api) => api.linkPreview("https://x.io/a?b=1"), "GET", "/api/link-preview?url=https%3A%2F%2Fx.io%2Fa%3Fb%3D1", undefined],
  ];

  it.each(cases)("%s", async (_, call, method, url, body) => {
    const { api, calls } = recordingClient();
    await call(api);
    expect(calls).toEqual([{ method, url, body }]);
  });

  it("answers the to-do list from the reply's todos field, without the to-dos it can't read", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(await recordingClient({ todos: [{ id: "t1", title: "Ship it" }, { id: "t2" }] }).api.todos()).toEqual([{ id: "t1", title: "Ship it", status: "open", createdAt: "" }]);
    expect(await recordingClient({}).api.todos()).toEqual([]);
  });
});

describe("agent pictures", () => {
  beforeEach(() => localStorage.clear());
  const scope = avatarScope(`${SERVER}/`, "w1");

  it("remembers the chosen portrait of a new agent until the server has a picture", async () => {
    const { api, calls } = recordingClient({ id: "a1", kind: "agent", handle: "scout", displayName: "Scout", portraitId: "lynx", photoUrl: null });
    await api.createAgent({ name: "Scout" }, { portraitId: "lynx" });
    expect(calls[0]!.body).toEqual({ name: "Scout", portraitId: "lynx" });
    expect(readAvatarChoice(scope, "a1")).toEqual({ portraitId: "lynx", pending: true, explicit: true });
  });

  it("keeps a choice pending when sending the portrait fails, and ignores broken stored values", async () => {
    vi.stubGlobal("fetch", vi.fn().mockRejectedValue(new TypeError("offline")));
    const api = createApiClient(SERVER, "tok", "w1");
    const agent = { id: "a2", kind: "agent" as const, handle: "quill", displayName: "Quill" };
    expect(await api.applyAgentAppearance(agent, { portraitId: "seal" })).toBe(agent);
    expect(readAvatarChoice(scope, "a2")).toMatchObject({ portraitId: "seal", pending: true });

    localStorage.setItem(`quorvane:agent-avatar:v1:${scope}:a3`, JSON.stringify({ portraitId: "dragon", pending: true }));
    expect(readAvatarChoice(scope, "a3")).toBeNull();
    storeAvatarChoice(scope, "a4", { portraitId: "hare", pending: true, customPhoto: "javascript:alert(1)" });
    expect(readAvatarChoice(scope, "a4")).toBeNull();
  });
});

describe("server features", () => {
  it("lists the 69 known features and tests a holder's list", () => {
    expect(Object.keys(SERVER_FEATURES)).toHaveLength(69);
    expect(Object.keys(SERVER_FEATURES).slice(0, 2)).toEqual(["inbox", "knowledge"]);
    expect(hasFeature({ capabilities: { features: ["inbox"] } }, "inbox")).toBe(true);
    expect(hasFeature({ capabilities: { features: ["inbox"] } }, "apps")).toBe(false);
    expect(hasFeature({ capabilities: {} }, "inbox")).toBe(false);
    expect(hasFeature(null, "inbox")).toBe(false);
  });
});

describe("answers read where they enter", () => {
  const THEO = { id: "m2", kind: "human", handle: "theo", displayName: "Theo Park" };
  const ROOM = { id: "r1", kind: "room", name: "general", memberIds: ["m2"] };
  const MESSAGE = { id: "x1", roomId: "r1", parentId: null, authorMemberId: "m2", kind: "message", body: "hi", createdAt: "2025-01-01T00:00:00.000Z" };
  const UNREADABLE = "The server's answer couldn't be read. Try again in a moment.";
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => undefined));
  afterEach(() => vi.restoreAllMocks());

  it.each<[string, unknown, (api: ApiClient) => Promise<unknown>, unknown]>([
    ["members", [THEO, { ...THEO, id: "m3", handle: 42 }], (api) => api.members(), [THEO]],
    ["presence", { onlineMemberIds: "m2", awayMemberIds: ["m3", 4] }, (api) => api.memberPresence(), { onlineMemberIds: [], awayMemberIds: ["m3"], huddleMemberIds: [] }],
    ["conversations", [ROOM, { ...ROOM, id: "r2", name: 7 }], (api) => api.conversations(), [ROOM]],
    ["archived rooms", { rooms: [ROOM] }, (api) => api.archivedConversations(), []],
    ["archived direct messages", [ROOM, null], (api) => api.archivedDms(), [ROOM]],
    ["rooms to browse", [{ id: "r3", name: ["x"], joined: true }], (api) => api.browseRooms(), []],
    ["a room's messages", [MESSAGE, { ...MESSAGE, id: "x2", roomId: {} }], (api) => api.messages("r1"), [MESSAGE]],
    ["the workspaces", [{ id: "w1", name: "Harbor" }, { id: "w2", name: null }], (api) => api.workspaces(), [{ id: "w1", name: "Harbor" }]],
    ["the signed-in person", { user: { id: "u1", name: "Maya", email: "m@x.io" }, member: { ...THEO, kind: 3 } }, (api) => api.me(), { user: { id: "u1", name: "Maya", email: "m@x.io" } }],
  ])("%s", async (_, reply, call, read) => {
    expect(await call(recordingClient(reply).api)).toEqual(read);
  });

  it.each<[string, unknown, (api: ApiClient) => Promise<unknown>]>([
    ["the workspace", { id: "w1", name: 42 }, (api) => api.workspace()],
    ["a sign-in", { token: "t", me: { user: { name: "Maya" } } }, (api) => api.login("m@x.io", "pw")],
    ["a direct message opened", { id: "d1" }, (api) => api.openDm(["m2"])],
    ["an agent changed", { ...THEO, displayName: {} }, (api) => api.updateAgent("m2", { name: "x" })],
    ["a thread", { root: { ...MESSAGE, createdAt: 5 }, replies: [] }, (api) => api.thread("x1")],
  ])("fails %s it can't read with a sentence saying so", async (_, reply, call) => {
    await expect(call(recordingClient(reply).api)).rejects.toThrow(UNREADABLE);
  });
});
