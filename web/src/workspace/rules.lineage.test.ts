import type { Conversation, Message, Run, ServerEvent } from "../api/types";
import { applyServerEvent, initialWorkspaceState, isRepeatedEvent, RECENT_EVENT_IDS, workspaceReducer, type WorkspaceState } from "./rules";
import { roomRecord } from "./rules.fixture";
import { PersistentMap } from "../lib/persistentMap";

// Several states made from one state: each keeps its own lists, lookups and remembered ids, so a
// faster store that shares work between them must still answer for each alone.

const ME = "me";

const room = (id: string): Conversation => roomRecord(id, [ME, "other"]);

const msg = (id: string, fields: Partial<Message> = {}): Message => ({
  id,
  roomId: "r1",
  parentId: null,
  authorMemberId: "other",
  kind: "message",
  body: id,
  createdAt: "2025-01-01T11:00:00.000Z",
  ...fields,
});

/** Room r1 with `ids` loaded, and r2 never loaded. */
function base(ids: readonly string[] = ["m1", "m2", "m3"]): WorkspaceState {
  return {
    ...initialWorkspaceState({ id: "ws", name: "WS", capabilities: { files: false, mail: false, maxUploadBytes: 0, transcription: "off" } }, null),
    ready: true,
    conversations: PersistentMap.from({ r1: room("r1"), r2: room("r2") }),
    messages: PersistentMap.from({ r1: ids.map((id) => msg(id)) }),
  };
}

const created = (message: Message): ServerEvent => ({ type: "message.created", message });
const apply = (state: WorkspaceState, event: ServerEvent) => applyServerEvent(state, event, ME, "me", false);
const ids = (state: WorkspaceState) => (state.messages.get("r1") ?? []).map((m) => m.id);

describe("states made from one state", () => {
  it("each holds and recognises only its own new messages", () => {
    const start = base();
    const a = apply(start, created(msg("a")));
    const b = apply(start, created(msg("b")));
    const ab = apply(a, created(msg("b")));
    expect([ids(a), ids(b), ids(ab)]).toEqual([
      ["m1", "m2", "m3", "a"],
      ["m1", "m2", "m3", "b"],
      ["m1", "m2", "m3", "a", "b"],
    ]);
    expect(apply(a, created(msg("a")))).toBe(a);
    expect(apply(b, created(msg("b")))).toBe(b);
    expect(apply(ab, created(msg("a")))).toBe(ab);
    // Each takes the other's message as new, and the first state still takes both.
    expect(ids(apply(b, created(msg("a"))))).toEqual(["m1", "m2", "m3", "b", "a"]);
    expect(apply(b, created(msg("a"))).conversations.get("r1")!.unread).toBe(2);
    for (const id of ["a", "b"]) expect(isRepeatedEvent(start, created(msg(id)))).toBe(false);
    expect(ids(start)).toEqual(["m1", "m2", "m3"]);
  });

  it("a message stands at different places in two of them", () => {
    const start = base();
    const long = [msg("a"), msg("b"), msg("x")].reduce((state, m) => apply(state, created(m)), start);
    const short = apply(start, created(msg("x")));
    const edit: ServerEvent = { type: "message.updated", message: msg("x", { body: "edited" }) };
    expect(apply(short, edit).messages.get("r1")!.map((m) => m.body)).toEqual(["m1", "m2", "m3", "edited"]);
    expect(apply(long, edit).messages.get("r1")!.map((m) => m.body)).toEqual(["m1", "m2", "m3", "a", "b", "edited"]);
    expect(apply(short, { type: "pin.changed", roomId: "r1", messageId: "x", pinned: true }).messages.get("r1")![3]!.pinned).toBe(true);
  });

  it("an unloaded room's messages are remembered apart as well", () => {
    const start = base();
    const x = apply(start, created(msg("x", { roomId: "r2" })));
    const y = apply(start, created(msg("y", { roomId: "r2" })));
    expect(apply(x, created(msg("x", { roomId: "r2" })))).toBe(x);
    expect(apply(y, created(msg("x", { roomId: "r2" }))).conversations.get("r2")!.unread).toBe(2);
    expect(isRepeatedEvent(start, created(msg("x", { roomId: "r2" })))).toBe(false);
  });

  it("edits, pins, replies, deletions and older pages keep every lookup right", () => {
    let state = apply(base(["m3", "m4"]), created(msg("a")));
    state = apply(state, { type: "message.updated", message: msg("m4", { body: "edited" }) });
    state = apply(state, { type: "pin.changed", roomId: "r1", messageId: "a", pinned: true });
    state = workspaceReducer(state, { type: "older-loaded", id: "r1", messages: [msg("m1"), msg("m2"), msg("m3")] });
    state = apply(state, created(msg("reply", { parentId: "m4" })));
    expect(ids(state)).toEqual(["m1", "m2", "m3", "m4", "a"]);
    expect(state.messages.get("r1")!.map((m) => [m.body, m.pinned ?? false, m.replyCount ?? 0])).toEqual([
      ["m1", false, 0],
      ["m2", false, 0],
      ["m3", false, 0],
      ["edited", false, 1],
      ["a", true, 0],
    ]);
    for (const id of ["m1", "m3", "a"]) expect(apply(state, created(msg(id)))).toBe(state);

    const deleted = apply(state, { type: "message.deleted", roomId: "r1", messageId: "m3" });
    expect(ids(deleted)).toEqual(["m1", "m2", "m4", "a"]);
    // Gone from the list and never seen created: a new copy of it is taken in, as before.
    expect(ids(apply(deleted, created(msg("m3"))))).toEqual(["m1", "m2", "m4", "a", "m3"]);
    expect(ids(apply(deleted, created(msg("b"))))).toEqual(["m1", "m2", "m4", "a", "b"]);
    expect(apply(state, { type: "message.deleted", roomId: "r1", messageId: "m3" })).not.toBe(state);
    expect(apply(deleted, { type: "message.deleted", roomId: "r1", messageId: "m3" })).toBe(deleted);
  });

  it("an old state keeps what it remembered while later ones forget it", () => {
    const start = base();
    const seen = apply(start, created(msg("seen", { roomId: "r2" })));
    let later = seen;
    for (let i = 0; i < 2 * RECENT_EVENT_IDS; i++) later = apply(later, created(msg(`o${i}`, { roomId: "r2" })));
    expect(apply(later, created(msg("seen", { roomId: "r2" })))).not.toBe(later);
    expect(apply(seen, created(msg("seen", { roomId: "r2" })))).toBe(seen);
    // Seen again after it was forgotten: the later state knows it, the old one still does.
    const again = apply(later, created(msg("seen", { roomId: "r2" })));
    expect(apply(again, created(msg("seen", { roomId: "r2" })))).toBe(again);
    expect(apply(seen, created(msg("seen", { roomId: "r2" })))).toBe(seen);
    // A state made from the old one knows both its own and the old one's.
    const branch = apply(seen, created(msg("new", { roomId: "r2" })));
    for (const id of ["seen", "new"]) expect(apply(branch, created(msg(id, { roomId: "r2" })))).toBe(branch);
    expect(isRepeatedEvent(branch, created(msg("o0", { roomId: "r2" })))).toBe(false);
  });

  it.each([
    ["created", (id: string): ServerEvent => created(msg(id, { roomId: "r2" }))],
    ["deleted", (id: string): ServerEvent => ({ type: "message.deleted", roomId: "r2", messageId: id })],
  ] as const)("forgets a %s id exactly when the older list of ids did", (_kind, event) => {
    // Chunks of 32 ids, at most 16 of them, plus the chunk being filled.
    const remembered = (count: number) => 32 * Math.min(16, Math.floor(count / 32)) + (count % 32);
    let state = apply(base(), event("first"));
    for (let count = 1; count <= 700; count++) {
      expect([count, isRepeatedEvent(state, event("first"))]).toEqual([count, remembered(count) >= count]);
      state = apply(state, event(`o${count}`));
    }
  });
});

describe("maps keyed by outside ids", () => {
  it("an id named like the prototype is an entry like any other", () => {
    const run = (id: string): Run => ({ id, agentMemberId: "ag", roomId: "r1", status: "running", createdAt: "2025-01-01T11:00:00Z" });
    const start = base();
    const first = apply(start, { type: "run.updated", run: run("__proto__") });
    const second = apply(first, { type: "run.updated", run: run("r-1") });
    for (const state of [first, second]) {
      expect(Object.getPrototypeOf(state.runs)).toBe(Object.prototype);
      expect(Object.prototype.hasOwnProperty.call(state.runs, "__proto__")).toBe(true);
    }
    expect(Object.keys(second.runs)).toEqual(["__proto__", "r-1"]);
    expect(start.runs).toEqual({});
  });
});
