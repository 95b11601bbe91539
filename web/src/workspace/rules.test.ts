import type { Conversation, Member, Message, Run, ServerEvent } from "../api/types";
import {
  findConversation,
  indexById,
  applyServerEvent,
  canEditMessage,
  formatTimeLeft,
  initialWorkspaceState,
  isHiddenTombstone,
  joinAgentNames,
  mentionsHandle,
  RECENT_EVENT_IDS,
  upsertById,
  validMessageBody,
  workspaceReducer,
  type WorkspaceState,
} from "./rules";
import { roomRecord } from "./rules.fixture";
import { clearUnreadMark, lastReadBefore, onUnreadMarkChange, rememberUnreadMark, resetUnreadMarks, unreadMarkFor } from "./unreadMarks";
import { PersistentMap } from "../lib/persistentMap";

const ME = "m_me";
const HANDLE = "reviewer";
const OTHER = "m_other";

const member = (id: string, fields: Partial<Member> = {}): Member => ({
  id,
  kind: "human",
  handle: id,
  displayName: id,
  ...fields,
});

const room = (id: string, fields: Partial<Conversation> = {}): Conversation => roomRecord(id, [ME, OTHER], fields);

let seq = 0;
const msg = (fields: Partial<Message> = {}): Message => ({
  id: `msg${++seq}`,
  roomId: "r1",
  parentId: null,
  authorMemberId: OTHER,
  kind: "message",
  body: "hello",
  createdAt: "2025-01-01T11:00:00.000Z",
  ...fields,
});

/** A workspace with room r1 (messages loaded), r2 (never loaded) and an archived a1. */
function base(fields: Partial<WorkspaceState> = {}): WorkspaceState {
  const state = initialWorkspaceState({ id: "ws", name: "WS", capabilities: { files: false, mail: false, maxUploadBytes: 0, transcription: "off" } }, member(ME, { handle: HANDLE }));
  return {
    ...state,
    ready: true,
    members: { [ME]: member(ME, { handle: HANDLE }), [OTHER]: member(OTHER) },
    conversations: PersistentMap.from({ r1: room("r1"), r2: room("r2") }),
    archived: { a1: room("a1", { archivedAt: "2025-01-01T00:00:00Z" }) },
    messages: PersistentMap.from({ r1: [] }),
    ...fields,
  };
}

const created = (message: Message): ServerEvent => ({ type: "message.created", message });
const apply = (state: WorkspaceState, event: ServerEvent, reading = false) => applyServerEvent(state, event, ME, HANDLE, reading);

describe("mentionsHandle", () => {
  it.each([
    ["@Reviewer please look", true],
    ["thanks @reviewer.", true],
    ["(@reviewer)", true],
    ["team@reviewer", false],
    ["@@reviewer", false],
    ["@reviewers", false],
    ["@reviewer-2", false],
    ["@reviewer_x", false],
    ["", false],
  ])("%j → %s", (text, expected) => {
    expect(mentionsHandle(text, HANDLE)).toBe(expected);
  });

  it("matches a handle with a dash literally", () => {
    expect(mentionsHandle("hi @code-bot!", "code-bot")).toBe(true);
    expect(mentionsHandle("hi @codexbot", "code.bot")).toBe(false);
  });
});

describe("message.created counting", () => {
  type Case = [string, Partial<Message>, { active?: string; reading?: boolean; room?: Partial<Conversation> }, Partial<Conversation>];
  const cases: Case[] = [
    ["someone else's message counts", {}, {}, { unread: 1, mentions: 0 }],
    ["an own message does not", { authorMemberId: ME }, {}, { unread: 0 }],
    ["a system line does not", { kind: "system", authorMemberId: null }, {}, { unread: 0 }],
    ["a mention by handle counts a mention", { body: "@Reviewer look" }, {}, { unread: 1, mentions: 1 }],
    ["a room mention counts a mention", { roomMention: true }, {}, { unread: 1, mentions: 1 }],
    ["a room mention with notify off does not", { roomMention: true }, { room: { notify: "off" } }, { unread: 1, mentions: 0 }],
    ["a mention by handle with notify off still does", { body: "@reviewer" }, { room: { notify: "off" } }, { unread: 1, mentions: 1 }],
    [
      "read at the end of the active room moves the read mark",
      { createdAt: "2025-01-02T09:00:00.000Z" },
      { active: "r1", reading: true },
      { unread: 0, lastReadAt: "2025-01-02T09:00:00.000Z" },
    ],
    [
      "read at the end with unread messages changes nothing",
      {},
      { active: "r1", reading: true, room: { unread: 2 } },
      { unread: 2, lastReadAt: "2025-01-01T10:00:00.000Z" },
    ],
    ["scrolled up in the active room counts", {}, { active: "r1", reading: false }, { unread: 1 }],
    ["reading a background room counts", {}, { active: "r2", reading: true }, { unread: 1 }],
    ["a reply counts like a message", { parentId: "root" }, {}, { unread: 1 }],
  ];

  it.each(cases)("%s", (_, fields, { active, reading, room: roomFields }, expected) => {
    const state = base({
      activeConversationId: active ?? null,
      conversations: PersistentMap.from({ r1: room("r1", roomFields), r2: room("r2") }),
    });
    const next = apply(state, created(msg(fields)), reading);
    expect(next.conversations.get("r1")).toMatchObject(expected);
  });

  it("counts a message in a room whose messages were never loaded, without creating a list", () => {
    const next = apply(base(), created(msg({ roomId: "r2" })));
    expect(next.conversations.get("r2")!.unread).toBe(1);
    expect(next.messages.get("r2")).toBeUndefined();
  });

  it("never counts in archived or unknown conversations", () => {
    const state = base();
    const archived = apply(state, created(msg({ roomId: "a1" })));
    expect(archived.archived.a1).toBe(state.archived.a1);
    const unknown = apply(state, created(msg({ roomId: "nowhere" })));
    expect(unknown.conversations).toBe(state.conversations);
  });

  it("appends to the loaded list and keeps every untouched map", () => {
    const state = base();
    const message = msg();
    const next = apply(state, created(message));
    expect(next.messages.get("r1")).toEqual([message]);
    for (const key of ["members", "archived", "gateways", "replies", "runs", "pins", "complete", "approvals"] as const) {
      expect(next[key]).toBe(state[key]);
    }
    expect(next.conversations.get("r2")).toBe(state.conversations.get("r2"));
  });

  it("changes nothing for a repeated event, loaded room or not", () => {
    const message = msg({ body: "@reviewer" });
    const once = apply(base(), created(message));
    expect(apply(once, created(message))).toBe(once);
    const elsewhere = msg({ roomId: "r2" });
    const first = apply(base(), created(elsewhere));
    expect(apply(first, created(elsewhere)).conversations.get("r2")!.unread).toBe(1);
  });

  it.each([1, 31, 32, 33, 400, RECENT_EVENT_IDS - 1])("still knows a message of an unloaded room as seen %i messages later", (later) => {
    const message = msg({ id: "seen", roomId: "r2" });
    let state = apply(base(), created(message));
    for (let i = 0; i < later; i++) state = apply(state, created(msg({ id: `other${i}`, roomId: "r2" })));
    expect(apply(state, created(message))).toBe(state);
  });

  it("forgets a message of an unloaded room long after it was seen", () => {
    const message = msg({ id: "seen", roomId: "r2" });
    let state = apply(base(), created(message));
    for (let i = 0; i < 2 * RECENT_EVENT_IDS; i++) state = apply(state, created(msg({ id: `other${i}`, roomId: "r2" })));
    expect(apply(state, created(message)).conversations.get("r2")!.unread).toBe(state.conversations.get("r2")!.unread! + 1);
  });
});

describe("replies", () => {
  const root = msg({ id: "root", replyCount: 2, replyAuthorIds: ["a", "b", "c"], createdAt: "2025-01-01T09:00:00Z" });

  it("updates the root's count, time and repliers, and the loaded thread", () => {
    const state = base({ messages: PersistentMap.from({ r1: [root] }), replies: { root: [] } });
    const reply = msg({ parentId: "root", authorMemberId: "b", createdAt: "2025-01-01T12:00:00Z" });
    const next = apply(state, created(reply));
    expect(next.messages.get("r1")![0]).toMatchObject({ replyCount: 3, lastReplyAt: "2025-01-01T12:00:00Z", replyAuthorIds: ["b", "a", "c"] });
    expect(next.replies.root).toEqual([reply]);
    // A repeat moves nothing.
    expect(apply(next, created(reply))).toBe(next);
  });

  it("keeps the repliers when the reply has no author, and leaves unopened threads alone", () => {
    const state = base({ messages: PersistentMap.from({ r1: [root] }) });
    const next = apply(state, created(msg({ parentId: "root", authorMemberId: null, kind: "system" })));
    expect(next.messages.get("r1")![0]).toMatchObject({ replyCount: 3, replyAuthorIds: ["a", "b", "c"] });
    expect(next.replies.root).toBeUndefined();
  });
});

describe("message.updated and tombstones", () => {
  const root = msg({ id: "root", replyCount: 1 });
  const lone = msg({ id: "lone" });
  const reply = msg({ id: "rep", parentId: "root" });

  it.each([
    ["a root with replies marked deleted stays as a tombstone", { ...root, deleted: true, body: "" }, "kept"],
    ["a root without replies marked deleted changes nothing", { ...lone, deleted: true }, "same"],
    ["a reply marked deleted changes nothing", { ...reply, deleted: true }, "same"],
    ["an edit replaces the body in place", { ...lone, body: "edited" }, "kept"],
    ["an edit of a message whose page isn't loaded changes nothing", msg({ id: "elsewhere", body: "edited" }), "same"],
    ["an edit of a reply in a thread that isn't loaded changes nothing", { ...reply, parentId: "other-root", body: "edited" }, "same"],
  ] as const)("%s", (_, update, outcome) => {
    const state = base({ messages: PersistentMap.from({ r1: [root, lone] }), replies: { root: [reply] } });
    const next = apply(state, { type: "message.updated", message: update });
    if (outcome === "same") {
      expect(next).toBe(state);
    } else {
      const list = next.messages.get("r1")!;
      expect(list.map((m) => m.id)).toEqual(["root", "lone"]);
      expect(list.find((m) => m.id === update.id)).toMatchObject(update);
    }
  });

  it("isHiddenTombstone", () => {
    expect(isHiddenTombstone({ ...root, deleted: true })).toBe(false);
    expect(isHiddenTombstone({ ...lone, deleted: true })).toBe(true);
    expect(isHiddenTombstone({ ...reply, deleted: true })).toBe(true);
    expect(isHiddenTombstone(lone)).toBe(false);
  });
});

describe("message.deleted", () => {
  const deleted = (m: Message): ServerEvent => ({
    type: "message.deleted",
    messageId: m.id,
    roomId: m.roomId,
    parentId: m.parentId,
    authorMemberId: m.authorMemberId,
    createdAt: m.createdAt,
  });

  it.each([
    ["after the read mark: one less unread", { createdAt: "2025-01-01T11:00:00.000Z" }, { unread: 2, mentions: 1 }, { unread: 1, mentions: 1 }],
    ["before the read mark: no change", { createdAt: "2025-01-01T09:00:00.000Z" }, { unread: 2 }, { unread: 2 }],
    ["the same instant written differently: not after", { createdAt: "2025-01-01T10:00:00Z" }, { unread: 2 }, { unread: 2 }],
    ["a mention also lowers mentions", { body: "@reviewer", createdAt: "2025-01-01T11:00:00Z" }, { unread: 2, mentions: 1 }, { unread: 1, mentions: 0 }],
    ["an own message: no change", { authorMemberId: ME }, { unread: 2, mentions: 1 }, { unread: 2, mentions: 1 }],
    ["a system line: no change", { kind: "system" as const, authorMemberId: null }, { unread: 2 }, { unread: 2 }],
    ["never below zero mentions", { body: "@reviewer" }, { unread: 1, mentions: 0 }, { unread: 0, mentions: 0 }],
    ["no read mark: counted", {}, { unread: 1, lastReadAt: null }, { unread: 0 }],
  ] as [string, Partial<Message>, Partial<Conversation>, Partial<Conversation>][])("%s", (_, fields, roomFields, expected) => {
    const message = msg(fields);
    const state = base({ conversations: PersistentMap.from({ r1: room("r1", roomFields) }), messages: PersistentMap.from({ r1: [message] }) });
    const next = apply(state, deleted(message));
    expect(next.messages.get("r1")).toEqual([]);
    expect(next.conversations.get("r1")).toMatchObject(expected);
    // Deleting it again changes nothing.
    expect(apply(next, deleted(message))).toBe(next);
  });

  it("drops a root's loaded thread, a pin, and leaves the root's count when a reply goes", () => {
    const root = msg({ id: "root", replyCount: 2 });
    const reply = msg({ id: "rep", parentId: "root" });
    const state = base({
      messages: PersistentMap.from({ r1: [root] }),
      replies: { root: [reply] },
      pins: { r1: [{ messageId: "root" }, { messageId: "other" }] },
    });
    const afterReply = apply(state, deleted(reply));
    expect(afterReply.replies.root).toEqual([]);
    expect(afterReply.messages.get("r1")![0]!.replyCount).toBe(2);
    const afterRoot = apply(afterReply, deleted(root));
    expect(afterRoot.replies.root).toBeUndefined();
    expect(afterRoot.pins.r1).toEqual([{ messageId: "other" }]);
  });
});

describe("pin.changed", () => {
  const pin = (messageId: string, pinned: boolean): ServerEvent => ({ type: "pin.changed", roomId: "r1", messageId, pinned });

  it.each([
    ["pinning an unpinned message", false, true, 2, 3],
    ["unpinning a pinned one", true, false, 2, 1],
    ["pinning one already pinned", true, true, 2, 2],
    ["unpinning with a count of 0", true, false, 0, 0],
  ] as const)("%s", (_, was, now, count, expected) => {
    const message = msg({ id: "p", pinned: was });
    const state = base({
      conversations: PersistentMap.from({ r1: room("r1", { pinCount: count }) }),
      messages: PersistentMap.from({ r1: [message] }),
      replies: { t: [msg({ id: "p", pinned: was, parentId: "t" })] },
      pins: { r1: [] },
    });
    const next = apply(state, pin("p", now));
    expect(next.conversations.get("r1")!.pinCount).toBe(expected);
    expect(next.messages.get("r1")![0]!.pinned).toBe(now);
    expect(next.replies.t![0]!.pinned).toBe(now);
    expect(next.pins.r1).toBeUndefined();
  });

  it("moves the count for a message the store never loaded", () => {
    const next = apply(base({ conversations: PersistentMap.from({ r1: room("r1", { pinCount: 1 }) }) }), pin("x", true));
    expect(next.conversations.get("r1")!.pinCount).toBe(2);
  });
});

describe("conversations", () => {
  it("leaves both maps when the user is no longer a member", () => {
    const state = base();
    const next = apply(state, { type: "conversation.updated", conversation: room("a1", { memberIds: [OTHER] }) });
    expect(next.archived.a1).toBeUndefined();
    const open = apply(state, { type: "conversation.updated", conversation: room("r1", { memberIds: [OTHER] }) });
    expect(open.conversations.get("r1")).toBeUndefined();
    expect(open.messages.get("r1")).toBe(state.messages.get("r1"));
  });

  it("a conversation between agents the user only watches stays, read-only", () => {
    const next = apply(base(), {
      type: "conversation.updated",
      conversation: { id: "talk", kind: "dm", purpose: "agent_chat", memberIds: ["scout", "quill"], observerIds: [ME], canPost: false },
    });
    expect(next.conversations.get("talk")).toMatchObject({ canPost: false, observerIds: [ME] });
  });

  it("an observer cannot post whatever the server says", () => {
    const next = apply(base(), {
      type: "conversation.updated",
      conversation: { id: "r1", kind: "room", memberIds: [ME], observerIds: [ME], canPost: true },
    });
    expect(next.conversations.get("r1")).toMatchObject({ canPost: false, unread: 0, notify: "mentions" });
  });

  it("merges over the held record and moves between open and archived", () => {
    const state = base({ conversations: PersistentMap.from({ r1: room("r1", { unread: 4, topic: "old" }) }) });
    const archived = apply(state, {
      type: "conversation.updated",
      conversation: { id: "r1", kind: "room", memberIds: [ME], topic: "new", archivedAt: "2025-02-01T00:00:00Z" },
    });
    expect(archived.conversations.get("r1")).toBeUndefined();
    expect(archived.archived.r1).toMatchObject({ unread: 4, topic: "new", canPost: true, observerIds: [] });
    const fresh = apply(state, { type: "conversation.updated", conversation: { id: "n", kind: "dm", memberIds: [ME, OTHER] } });
    expect(fresh.conversations.get("n")).toMatchObject({ unread: 0, mentions: 0, notify: "mentions", notifyChosen: false, lastReadAt: null });
  });

  it("removal clears every trace of the room", () => {
    const run: Run = { id: "run1", agentMemberId: "ag", roomId: "r1", status: "running", createdAt: "2025-01-01T00:00:00Z" };
    const keep: Run = { ...run, id: "run2", roomId: "r2" };
    const state = base({
      activeConversationId: "r1",
      messages: PersistentMap.from({ r1: [msg()] }),
      complete: { r1: true },
      pins: { r1: [] },
      replies: { t1: [msg({ parentId: "t1" })], t2: [], t3: [msg({ roomId: "r2", parentId: "t3" })] },
      runs: { run1: run, run2: keep },
    });
    const next = apply(state, { type: "conversation.removed", conversationId: "r1" });
    expect(next.conversations.get("r1")).toBeUndefined();
    expect(next.messages.get("r1")).toBeUndefined();
    expect(next.complete.r1).toBeUndefined();
    expect(next.pins.r1).toBeUndefined();
    expect(Object.keys(next.replies).sort()).toEqual(["t2", "t3"]);
    expect(Object.keys(next.runs)).toEqual(["run2"]);
    expect(next.activeConversationId).toBeNull();
  });
});

describe("members, gateways, runs and the workspace", () => {
  const agent = member("ag", { kind: "agent", agent: { ownerMemberId: ME, runtime: "claude-code", gatewayId: "gw1" } });
  const other = member("ag2", { kind: "agent", agent: { ownerMemberId: ME, runtime: "codex", gatewayId: "gw2" } });

  it("gateway.removed leaves its agents without a computer", () => {
    const state = base({
      members: { ag: agent, ag2: other },
      gateways: { gw1: { id: "gw1", name: "a", kind: "computer", online: true }, gw2: { id: "gw2", name: "b", kind: "computer", online: false } },
    });
    const next = apply(state, { type: "gateway.removed", gatewayId: "gw1" });
    expect(Object.keys(next.gateways)).toEqual(["gw2"]);
    expect(next.members.ag!.agent!.gatewayId).toBeNull();
    expect(next.members.ag2).toBe(other);
  });

  it("replaces whole records and removes members", () => {
    const state = base();
    const updated = apply(state, { type: "member.updated", member: member(OTHER, { displayName: "New" }) });
    expect(updated.members[OTHER]!.displayName).toBe("New");
    expect(apply(updated, { type: "member.removed", memberId: OTHER }).members[OTHER]).toBeUndefined();
    const run: Run = { id: "r", agentMemberId: "ag", roomId: "r1", status: "queued", createdAt: "2025-01-01T00:00:00Z" };
    expect(apply(state, { type: "run.updated", run }).runs.r).toBe(run);
    const workspace = { id: "ws", name: "Renamed", capabilities: state.workspace.capabilities };
    expect(apply(state, { type: "workspace.updated", workspace }).workspace).toBe(workspace);
  });

  it("ignores signals and unknown types", () => {
    const state = base();
    for (const type of ["approvals.changed", "usage.notice", "todo.updated", "something.else"]) {
      expect(apply(state, { type })).toBe(state);
    }
  });
});

describe("store actions", () => {
  const page = (count: number) => Array.from({ length: count }, (_, i) => msg({ id: `p${i}` }));

  it.each([
    [59, true],
    [60, false],
  ])("a page of %i marks the room complete: %s", (count, complete) => {
    const loaded = workspaceReducer(base(), { type: "conversation-loaded", id: "r2", messages: page(count), runs: [] });
    expect(loaded.complete.r2).toBe(complete);
    const older = workspaceReducer(loaded, { type: "older-loaded", id: "r2", messages: page(count).map((m) => ({ ...m, id: `o${m.id}` })) });
    expect(older.complete.r2).toBe(complete);
    expect(older.messages.get("r2")![0]!.id).toBe("op0");
    expect(older.messages.get("r2")).toHaveLength(count * 2);
  });

  it("an older page drops what is held, and a full page of nothing new ends the paging", () => {
    const held = [msg({ id: "h1" }), msg({ id: "h2" })];
    const state = base({ messages: PersistentMap.from({ r1: held }) });
    const next = workspaceReducer(state, { type: "older-loaded", id: "r1", messages: [msg({ id: "o1" }), msg({ id: "h1" }), msg({ id: "o1" })] });
    expect(next.messages.get("r1")!.map((m) => m.id)).toEqual(["o1", "h1", "h2"]);
    expect(next.complete.r1).toBe(true);
    const repeats = Array.from({ length: 60 }, () => held[0]!);
    expect(workspaceReducer(state, { type: "older-loaded", id: "r1", messages: repeats }).complete.r1).toBe(true);
  });

  it("reconnected marks every held list stale until it is fetched again", () => {
    const root = msg({ id: "root" });
    const state = base({ messages: PersistentMap.from({ r1: [root] }), replies: { root: [] } });
    const next = workspaceReducer(state, { type: "reconnected" });
    expect(next.staleRooms).toEqual({ r1: true });
    expect(next.staleThreads).toEqual({ root: true });
    expect(workspaceReducer(next, { type: "reconnected" })).toBe(next);
    const fetched = workspaceReducer(next, { type: "conversation-loaded", id: "r1", messages: [root], runs: [] });
    expect(fetched.staleRooms).toEqual({});
    expect(workspaceReducer(fetched, { type: "thread-loaded", root, replies: [] }).staleThreads).toEqual({});
    // A fetch begun before the stream came back leaves its list stale.
    expect(workspaceReducer(fetched, { type: "reconnected", only: { rooms: ["r1", "r2"] } }).staleRooms).toEqual({ r1: true });
  });

  it("loaded replaces the maps, normalises conversations and keeps messages", () => {
    const state = base();
    const next = workspaceReducer(state, {
      type: "loaded",
      workspace: state.workspace,
      members: [member(ME)],
      conversations: [{ id: "x", kind: "room", memberIds: [ME] }],
      archived: [],
      gateways: [],
    });
    expect(next.conversations.toObject()).toEqual({ x: { id: "x", kind: "room", memberIds: [ME], canPost: true, observerIds: [] } });
    expect(next.messages).toBe(state.messages);
    expect(next.ready).toBe(true);
  });

  it("loaded keeps a conversation whatever its id, and skips one without an id", () => {
    const state = base();
    const next = workspaceReducer(state, {
      type: "loaded",
      workspace: state.workspace,
      members: [],
      conversations: [{ id: "__proto__", kind: "room", memberIds: [ME] }, { kind: "room", memberIds: [ME] } as unknown as Conversation],
      archived: [],
      gateways: [],
    });
    expect(next.conversations.keys()).toEqual(["__proto__"]);
    expect(findConversation(next, "__proto__")?.kind).toBe("room");
  });

  it("indexById keeps an id like __proto__ as an entry, and skips items without an id", () => {
    const map = indexById([{ id: "__proto__", n: 1 }, { id: "a", n: 2 }, null as unknown as { id: string; n: number }]);
    expect(Object.keys(map)).toEqual(["__proto__", "a"]);
    expect(Object.getPrototypeOf(map)).toBe(Object.prototype);
  });

  it("thread-loaded stores replies and refreshes the root in its loaded room", () => {
    const root = msg({ id: "root", replyCount: 0 });
    const state = base({ messages: PersistentMap.from({ r1: [root] }) });
    const replies = [msg({ parentId: "root" })];
    const next = workspaceReducer(state, { type: "thread-loaded", root: { ...root, replyCount: 1 }, replies });
    expect(next.replies.root).toEqual(replies);
    expect(next.messages.get("r1")![0]!.replyCount).toBe(1);
  });

  it("read zeroes counts of an open conversation only when there is something to read", () => {
    const state = base({ conversations: PersistentMap.from({ r1: room("r1", { unread: 3, mentions: 1 }), r2: room("r2") }) });
    const next = workspaceReducer(state, { type: "read", id: "r1", at: "2025-03-01T00:00:00.000Z" });
    expect(next.conversations.get("r1")).toMatchObject({ unread: 0, mentions: 0, lastReadAt: "2025-03-01T00:00:00.000Z" });
    expect(workspaceReducer(state, { type: "read", id: "r2" })).toBe(state);
    expect(workspaceReducer(state, { type: "read", id: "a1" })).toBe(state);
  });

  it("conversation places a record as given", () => {
    const next = workspaceReducer(base(), { type: "conversation", conversation: { id: "r1", kind: "room", memberIds: [ME], archivedAt: "x" } });
    expect(next.conversations.get("r1")).toBeUndefined();
    expect(next.archived.r1).toEqual({ id: "r1", kind: "room", memberIds: [ME], archivedAt: "x", canPost: true, observerIds: [] });
  });
});

describe("remembered marks", () => {
  beforeEach(() => resetUnreadMarks());

  it("records the previous read time and the mark, telling listeners", () => {
    const heard = vi.fn();
    onUnreadMarkChange(heard);
    rememberUnreadMark(room("r1", { unread: 3, lastReadAt: "2025-01-01T00:00:00Z" }));
    expect(unreadMarkFor("r1")).toEqual({ since: "2025-01-01T00:00:00Z", unread: 3 });
    expect(lastReadBefore("r1")).toBe("2025-01-01T00:00:00Z");
    expect(heard).toHaveBeenCalledTimes(1);
    clearUnreadMark("r1");
    clearUnreadMark("r1");
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it("with mentions but no unread messages: the read time only, no listener", () => {
    const heard = vi.fn();
    onUnreadMarkChange(heard);
    rememberUnreadMark(room("r1", { unread: 0, mentions: 1, lastReadAt: "2025-01-01T00:00:00Z" }));
    expect(lastReadBefore("r1")).toBe("2025-01-01T00:00:00Z");
    expect(unreadMarkFor("r1")).toBeUndefined();
    expect(heard).not.toHaveBeenCalled();
  });
});

describe("small helpers", () => {
  it("upsertById keeps a missing list missing and merges by id", () => {
    expect(upsertById(undefined, { id: "a" })).toBeUndefined();
    expect(upsertById([{ id: "a", x: 1 }], { id: "a", y: 2 } as { id: string; x?: number; y?: number })).toEqual([{ id: "a", x: 1, y: 2 }]);
  });

  it("joinAgentNames and validMessageBody", () => {
    expect(joinAgentNames([" ", ""])).toBe("Agents");
    expect(joinAgentNames(["Scout", " Quill ", "Ada"])).toBe("Scout, Quill and Ada");
    expect(validMessageBody("  hi ")).toBe("hi");
    expect(validMessageBody("   ")).toBeUndefined();
    expect(validMessageBody("x".repeat(4001))).toBeUndefined();
  });

  it("canEditMessage and formatTimeLeft", () => {
    const now = Date.parse("2025-01-01T11:10:00Z");
    const own = msg({ authorMemberId: ME, createdAt: "2025-01-01T11:00:00Z" });
    expect(canEditMessage(own, ME, 15, now)).toBe(true);
    expect(canEditMessage(own, ME, 10, now)).toBe(false);
    expect(canEditMessage(own, ME, 0, now)).toBe(false);
    expect(canEditMessage({ ...own, poll: {} }, ME, 15, now)).toBe(false);
    expect(canEditMessage(own, OTHER, 15, now)).toBe(false);
    expect(formatTimeLeft(59_000)).toBe("under a minute left");
    expect(formatTimeLeft(150_000)).toBe("2 min left");
  });
});
