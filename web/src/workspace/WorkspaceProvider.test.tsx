import { act, waitFor } from "@testing-library/react";
import { useEffect } from "react";
import { onWorkspaceEvent, type StreamSocket } from "../api/events";
import type { Message, ServerEvent } from "../api/types";
import { loadFailureText, SECOND_RELOAD_MS } from "./WorkspaceProvider";
import { useWorkspace } from "./context";
import { renderMarkdown } from "../markdown";
import type { ApiClient } from "../api/client";
import { AHEAD_FRESH_MS, askStreamAhead, askWorkspaceAhead, takeStreamAhead } from "./firstLoad";
import { writeWorkspaceMemory } from "./frameRules";
import { ME, THEO, fakeApi, renderWorkspace, room } from "./testHarness";

const message = (fields: Partial<Message> = {}): Message => ({
  id: `m${Math.random()}`,
  roomId: "r1",
  parentId: null,
  authorMemberId: THEO.id,
  kind: "message",
  body: "hello",
  createdAt: "2025-01-02T10:00:00.000Z",
  ...fields,
});

async function ready(harness: ReturnType<typeof renderWorkspace>) {
  await waitFor(() => expect(harness.workspace().state.ready).toBe(true));
}

describe("the store around events", () => {
  it("marks a message read on the server when the active room is read at its end, with no notice", async () => {
    const harness = renderWorkspace({ conversations: [room("r1", { notify: "all" })] });
    await ready(harness);
    await act(() => harness.workspace().loadConversation("r1"));
    act(() => {
      harness.workspace().setActiveConversation("r1");
      harness.workspace().noteAtEnd("r1", true);
    });
    await act(async () => harness.stream.event({ type: "message.created", message: message() }));
    expect(harness.api.markRead).toHaveBeenCalledWith("r1");
    expect(harness.workspace().state.conversations.get("r1")!.unread).toBe(0);
    expect(harness.notices).toEqual([]);
  });

  it("counts a message in the active room while scrolled up, still without a notice", async () => {
    const harness = renderWorkspace({ conversations: [room("r1", { notify: "all" })] });
    await ready(harness);
    act(() => harness.workspace().setActiveConversation("r1"));
    await act(async () => harness.stream.event({ type: "message.created", message: message() }));
    expect(harness.workspace().state.conversations.get("r1")!.unread).toBe(1);
    expect(harness.api.markRead).not.toHaveBeenCalled();
    expect(harness.notices).toEqual([]);
  });

  it("fetches the conversations for a message in an unknown room, adds it and still notifies", async () => {
    const fresh = room("new", { kind: "dm", name: undefined, unread: 1 });
    const harness = renderWorkspace({ conversations: [room("r1")], laterConversations: [room("r1"), fresh] });
    await ready(harness);
    await act(async () => harness.stream.event({ type: "message.created", message: message({ roomId: "new", body: "welcome aboard" }) }));
    await waitFor(() => expect(harness.workspace().state.conversations.get("new")).toBeDefined());
    expect(harness.api.conversations).toHaveBeenCalledTimes(2);
    expect(harness.notices).toMatchObject([{ kind: "mention", title: "Theo Park in a direct message", body: "welcome aboard", key: "room:new" }]);
  });

  it("raises a mention notice in a background room and nothing for a plain message there", async () => {
    const harness = renderWorkspace({ conversations: [room("r1"), room("r2")] });
    await ready(harness);
    act(() => harness.workspace().setActiveConversation("r2"));
    await act(async () => harness.stream.event({ type: "message.created", message: message({ body: "just chatting" }) }));
    await act(async () => harness.stream.event({ type: "message.created", message: message({ body: "@maya look" }) }));
    expect(harness.workspace().state.conversations.get("r1")).toMatchObject({ unread: 2, mentions: 1 });
    expect(harness.notices.map((n) => n.title)).toEqual(["Theo Park in #r1"]);
  });

  it("quietens notices while the person's status is do-not-disturb without an end", async () => {
    const { isQuiet } = await import("../lib/shell");
    const harness = renderWorkspace({ members: [{ ...ME, status: { emoji: "🔕", text: "Focus", expiresAt: null } }, THEO] });
    await ready(harness);
    expect(isQuiet(Date.parse("3000-01-01T00:00:00Z"))).toBe(true);
    await act(async () => harness.stream.event({ type: "member.updated", member: { ...ME, status: null } }));
    expect(isQuiet()).toBe(false);
  });

  it("raises no second notice for an approval already listed", async () => {
    const run = { id: "run1", agentMemberId: "ag", roomId: "r1", status: "approval" as const, createdAt: "2025-01-01T00:00:00Z", requestedBy: THEO.id, triggerMessageId: "t" };
    const harness = renderWorkspace({ conversations: [room("r1")] });
    harness.api.approvals.mockImplementation(() => Promise.resolve([{ run, text: "Deploy **now**", where: "#r1" }]));
    await ready(harness);
    await waitFor(() => expect(harness.workspace().state.approvals).toHaveLength(1));
    await act(async () => harness.stream.event({ type: "approvals.changed" }));
    expect(harness.notices).toEqual([]);
    harness.api.approvals.mockImplementation(() =>
      Promise.resolve([
        { run, text: "Deploy", where: "#r1" },
        { run: { ...run, id: "run2" }, text: "Deploy **again**", where: "#r1" },
      ]),
    );
    await act(async () => harness.stream.event({ type: "approvals.changed" }));
    await waitFor(() => expect(harness.notices).toHaveLength(1));
    expect(harness.notices[0]).toMatchObject({ kind: "needsYou", title: "Theo Park asks your agent in #r1", body: "Deploy again · Approve or decline in Quorvane." });
  });
});

describe("reconnecting", () => {
  afterEach(() => vi.useRealTimers());

  it("reloads twice, 3 seconds apart, and reloads the open conversation once; the first online reloads nothing", async () => {
    const harness = renderWorkspace({ conversations: [room("r1")] });
    await ready(harness);
    // the first load's own ask for the room it opens in
    await waitFor(() => expect(harness.api.messages).toHaveBeenCalledTimes(1));
    vi.useFakeTimers();
    act(() => harness.workspace().setActiveConversation("r1"));
    expect(harness.api.workspace).toHaveBeenCalledTimes(1);

    act(() => harness.stream.status("online"));
    expect(harness.api.workspace).toHaveBeenCalledTimes(1);

    act(() => harness.stream.status("offline", 4));
    expect(harness.workspace().connection).toBe("offline");
    expect(harness.workspace().retryIn).toBe(4);
    act(() => harness.stream.status("connecting"));
    expect(harness.workspace().retryIn).toBeNull();
    await act(async () => harness.stream.status("online"));
    expect(harness.api.workspace).toHaveBeenCalledTimes(2);
    expect(harness.api.messages).toHaveBeenCalledWith("r1");
    await act(async () => void vi.advanceTimersByTime(SECOND_RELOAD_MS - 10));
    expect(harness.api.workspace).toHaveBeenCalledTimes(2);
    await act(async () => void vi.advanceTimersByTime(10));
    expect(harness.api.workspace).toHaveBeenCalledTimes(3);
    expect(harness.api.messages).toHaveBeenCalledTimes(2);
  });

  it("leaves the store not ready after a failing first load, and the next reconnection loads it", async () => {
    const harness = renderWorkspace({
      conversations: [room("r1")],
      prepare: (api) => api.workspace.mockImplementationOnce(() => Promise.reject(new Error("down"))),
    });
    await waitFor(() => expect(harness.api.workspace).toHaveBeenCalledTimes(1));
    await act(async () => {});
    expect(harness.workspace().state.ready).toBe(false);
    act(() => harness.stream.status("offline", 1));
    await act(async () => harness.stream.status("online"));
    expect(harness.workspace().state.ready).toBe(true);
  });
});

/** A promise the test settles when it wants. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

const ids = (list: readonly Message[] | undefined) => (list ?? []).map((m) => m.id);

describe("an event the store has taken in already", () => {
  it("has no effect the second time: no notice, no count, no listener", async () => {
    const harness = renderWorkspace({ conversations: [room("r1", { notify: "all" }), room("r2")] });
    await ready(harness);
    const heard: ServerEvent[] = [];
    const stop = onWorkspaceEvent((event) => heard.push(event));
    try {
      await act(() => harness.workspace().loadConversation("r1"));
      act(() => harness.workspace().setActiveConversation("r2"));
      const event = { type: "message.created", message: message({ id: "dup", body: "once" }) };
      await act(async () => harness.stream.event(event));
      await act(async () => harness.stream.event(event));
      const deleted = { type: "message.deleted", messageId: "dup", roomId: "r1", parentId: null, authorMemberId: THEO.id, createdAt: "2025-01-02T10:00:00.000Z" };
      await act(async () => harness.stream.event(deleted));
      await act(async () => harness.stream.event(deleted));
      expect(harness.notices).toHaveLength(1);
      expect(harness.workspace().state.conversations.get("r1")!.unread).toBe(0);
      expect(heard.map((e) => e.type)).toEqual(["message.created", "message.deleted"]);
    } finally {
      stop();
    }
  });

  it("raises no notice or count for a message the loaded page already holds", async () => {
    const held = message({ id: "held" });
    const harness = renderWorkspace({ conversations: [room("r1", { notify: "all" }), room("r2")] });
    harness.api.messages.mockImplementation(() => Promise.resolve([held]));
    await ready(harness);
    await act(() => harness.workspace().loadConversation("r1"));
    await act(async () => harness.stream.event({ type: "message.created", message: held }));
    expect(harness.notices).toEqual([]);
    expect(harness.workspace().state.conversations.get("r1")!.unread).toBe(0);
  });
});

describe("messages whose page isn't loaded", () => {
  it("an edit or reaction to one changes nothing in the list; its page brings it, once", async () => {
    const harness = renderWorkspace({ conversations: [room("r1")] });
    const newest = [message({ id: "m3", createdAt: "2025-01-02T10:00:03.000Z" }), message({ id: "m4", createdAt: "2025-01-02T10:00:04.000Z" })];
    harness.api.messages.mockImplementation(() => Promise.resolve(newest));
    await ready(harness);
    await act(() => harness.workspace().loadConversation("r1"));
    const list = harness.workspace().state.messages.get("r1");

    const old = message({ id: "m1", createdAt: "2025-01-02T09:00:00.000Z" });
    await act(async () => harness.stream.event({ type: "message.updated", message: { ...old, body: "edited", reactions: [{ emoji: "👍", memberIds: [THEO.id] }] } }));
    await act(async () => harness.stream.event({ type: "message.updated", message: { ...message({ id: "r9", parentId: "nowhere" }), body: "x" } }));
    expect(harness.workspace().state.messages.get("r1")).toBe(list);

    // A server that answers messages at the cut's own time too repeats m3, which is held.
    const shared = message({ id: "m2", createdAt: "2025-01-02T10:00:03.000Z" });
    harness.api.messages.mockImplementation(() => Promise.resolve([{ ...old, body: "edited" }, shared, newest[0]!]));
    await act(() => harness.workspace().loadOlder("r1"));
    expect(harness.api.messages).toHaveBeenLastCalledWith("r1", "2025-01-02T10:00:03.000Z");
    expect(ids(harness.workspace().state.messages.get("r1"))).toEqual(["m1", "m2", "m3", "m4"]);
    expect(harness.workspace().state.messages.get("r1")![0]!.body).toBe("edited");
  });

  it("a thread's root outside the loaded page stays out of the room's list", async () => {
    const harness = renderWorkspace({ conversations: [room("r1")] });
    harness.api.messages.mockImplementation(() => Promise.resolve([message({ id: "m5" })]));
    harness.api.thread.mockImplementation(() => Promise.resolve({ root: message({ id: "old-root", replyCount: 1 }), replies: [message({ id: "rep", parentId: "old-root" })] }));
    await ready(harness);
    await act(() => harness.workspace().loadConversation("r1"));
    await act(() => harness.workspace().loadThread("old-root"));
    expect(ids(harness.workspace().state.messages.get("r1"))).toEqual(["m5"]);
    expect(ids(harness.workspace().state.replies["old-root"])).toEqual(["rep"]);
  });
});

describe("catching up after the stream comes back", () => {
  it("refetches the open room and reads it only once its newest messages are in; other lists wait until opened", async () => {
    const harness = renderWorkspace({ conversations: [room("r1"), room("r2")] });
    await ready(harness);
    harness.api.messages.mockImplementation(() => Promise.resolve([message({ id: "a" })]));
    await act(() => harness.workspace().loadConversation("r1"));
    await act(() => harness.workspace().loadConversation("r2"));
    act(() => {
      harness.workspace().setActiveConversation("r1");
      harness.workspace().noteAtEnd("r1", true);
    });
    harness.api.markRead.mockClear();
    harness.api.messages.mockClear();

    // While away, two messages were posted in each room; the server counts them.
    const page = deferred<Message[]>();
    harness.api.messages.mockImplementation(() => page.promise);
    harness.api.conversations.mockImplementation(() => Promise.resolve([room("r1", { unread: 2 }), room("r2", { unread: 2 })]));
    act(() => harness.stream.status("offline", 1));
    await act(async () => harness.stream.status("online"));
    expect(harness.workspace().state.staleRooms).toEqual({ r1: true, r2: true });
    expect(harness.api.messages).toHaveBeenCalledTimes(1);
    expect(harness.api.messages).toHaveBeenCalledWith("r1");
    await waitFor(() => expect(harness.workspace().state.conversations.get("r1")!.unread).toBe(2));
    // Not read while the list doesn't show what was missed, even when a new message arrives at the end.
    await act(async () => harness.stream.event({ type: "message.created", message: message({ id: "live" }) }));
    expect(harness.api.markRead).not.toHaveBeenCalled();

    await act(async () => page.resolve([message({ id: "a" }), message({ id: "b" }), message({ id: "c" })]));
    expect(ids(harness.workspace().state.messages.get("r1"))).toEqual(["a", "b", "c", "live"]);
    expect(harness.api.markRead).toHaveBeenCalledWith("r1");
    expect(harness.workspace().state.conversations.get("r1")).toMatchObject({ unread: 0, mentions: 0 });

    // r2 keeps its old list, marked stale, until it is opened again.
    expect(harness.workspace().state.staleRooms).toEqual({ r2: true });
    expect(harness.api.markRead).not.toHaveBeenCalledWith("r2");
  });

  it("a page answered after the stream came back keeps what arrived and drops what was deleted meanwhile", async () => {
    const harness = renderWorkspace({ conversations: [room("r1")] });
    await ready(harness);
    await waitFor(() => expect(harness.workspace().state.messages.get("r1")).toBeDefined());
    harness.api.messages.mockClear();
    const page = deferred<Message[]>();
    harness.api.messages.mockImplementation(() => page.promise);
    let loading!: Promise<void>;
    act(() => {
      loading = harness.workspace().loadConversation("r1");
    });
    // A second load of the same list joins the first.
    act(() => void harness.workspace().loadConversation("r1"));
    expect(harness.api.messages).toHaveBeenCalledTimes(1);
    await act(async () => harness.stream.event({ type: "message.created", message: message({ id: "new" }) }));
    await act(async () => harness.stream.event({ type: "message.deleted", messageId: "gone", roomId: "r1", parentId: null }));
    await act(async () => harness.stream.event({ type: "message.updated", message: message({ id: "kept", body: "edited" }) }));
    await act(async () => {
      page.resolve([message({ id: "gone" }), message({ id: "kept" })]);
      await loading;
    });
    const list = harness.workspace().state.messages.get("r1")!;
    expect(ids(list)).toEqual(["kept", "new"]);
    expect(list[0]!.body).toBe("edited");
  });

  it("reloads an open thread at once", async () => {
    const harness = renderWorkspace({ conversations: [room("r1")] });
    await ready(harness);
    harness.api.thread.mockImplementation(() => Promise.resolve({ root: message({ id: "root" }), replies: [] }));
    await act(() => harness.workspace().loadThread("root"));
    harness.api.thread.mockImplementation(() => Promise.resolve({ root: message({ id: "root" }), replies: [message({ id: "missed", parentId: "root" })] }));
    act(() => harness.stream.status("offline", 1));
    await act(async () => harness.stream.status("online"));
    expect(harness.workspace().state.staleThreads).toEqual({ root: true });
    await act(() => harness.workspace().loadThread("root"));
    expect(ids(harness.workspace().state.replies.root)).toEqual(["missed"]);
    expect(harness.workspace().state.staleThreads).toEqual({});
  });
});

describe("the first load", () => {
  it.each([
    ["keeps archived rooms: asked along with the rest", ["room-archive"], 1],
    ["keeps none: not asked", [], 0],
  ])("of a workspace that %s", async (_, features, asked) => {
    let answerWorkspace = () => {};
    const harness = renderWorkspace({
      features,
      prepare: (api) => {
        const answer = api.workspace.getMockImplementation()!;
        api.workspace.mockImplementationOnce(() => new Promise((done) => (answerWorkspace = () => done(answer()))));
      },
    });
    // The workspace hasn't answered yet.
    await waitFor(() => expect(harness.api.members).toHaveBeenCalled());
    expect(harness.api.archivedConversations).toHaveBeenCalledTimes(asked);
    answerWorkspace();
    await waitFor(() => expect(harness.workspace().state.ready).toBe(true));
    expect(harness.api.archivedConversations).toHaveBeenCalledTimes(asked);
  });

  it.each([
    ["#general when nothing is remembered", null, ["general"]],
    ["the room last open here, asked with the lists", "r1", ["r1"]],
    ["the remembered room, then #general once the lists show it is gone", "gone", ["gone", "general"]],
  ])("asks along for the messages of the room it opens in: %s", async (_, last, asked) => {
    window.localStorage.clear();
    if (last) writeWorkspaceMemory("https://harbor.example", "w1", { last, recent: [last] });
    let answerLists = () => {};
    const harness = renderWorkspace({
      conversations: [room("r1"), room("general")],
      prepare: (api) => {
        const answer = api.conversations.getMockImplementation()!;
        api.conversations.mockImplementationOnce(() => new Promise((done) => (answerLists = () => done(answer()))));
      },
    });
    // A remembered room is asked before the lists answer.
    await waitFor(() => expect(harness.api.members).toHaveBeenCalled());
    expect(harness.api.messages.mock.calls.map(([id]) => id)).toEqual(last ? [last] : []);
    answerLists();
    await ready(harness);
    // no frame is drawn here: the store asks on its own, once per room
    await waitFor(() => expect(harness.api.messages.mock.calls.map(([id]) => id)).toEqual(asked));
    await waitFor(() => expect(harness.workspace().state.messages.get(asked.at(-1)!)).toBeDefined());
    window.localStorage.clear();
  });

  describe("with what was asked ahead", () => {
    const HERE = { server: "https://harbor.example", token: "tok", workspaceId: "w1" };
    beforeEach(() => {
      window.localStorage.clear();
      writeWorkspaceMemory(HERE.server, "w1", { last: "r1", recent: ["r1"] });
    });
    afterEach(() => window.localStorage.clear());

    it.each([
      // (another workspace remembers no room here: its start room, #general, was asked ahead for it)
      ["for this workspace: taken, not asked again", HERE, 0, 1, 1],
      ["for another workspace: asked again", { ...HERE, workspaceId: "w2" }, 0, 2, 2],
      ["for another token: asked again", { ...HERE, token: "old" }, 0, 2, 2],
      ["too long ago: asked again", HERE, AHEAD_FRESH_MS + 1, 2, 2],
    ])("%s", async (_, target, ago, asked, roomAsked) => {
      const harness = renderWorkspace({
        conversations: [room("r1"), room("general")],
        prepare: (api) => askWorkspaceAhead(api as unknown as ApiClient, target, null, Date.now() - ago),
      });
      await ready(harness);
      await waitFor(() => expect(harness.workspace().state.messages.get("r1")).toBeDefined());
      expect(harness.api.workspace).toHaveBeenCalledTimes(asked);
      expect(harness.api.messages).toHaveBeenCalledTimes(roomAsked);
    });

    it.each([
      ["the lists and the room", true],
      ["the lists, the room not yet", false],
    ])("draws the workspace from its first drawing with what is in already: %s", async (_, roomIn) => {
      const ahead = fakeApi({ conversations: [room("r1"), room("general")], features: ["room-archive"] });
      const page = [message({ id: "m-ahead", body: "asked ahead" })];
      let answerRoom = () => {};
      ahead.messages.mockImplementation(() => (roomIn ? Promise.resolve(page) : new Promise((done) => (answerRoom = () => done(page)))));
      ahead.archivedConversations.mockImplementation(() => Promise.resolve([room("old", { archivedAt: "2025-01-01T09:00:00.000Z" })]));
      askWorkspaceAhead(ahead as unknown as ApiClient, HERE);
      await act(() => new Promise((done) => setTimeout(done, 0)));

      const harness = renderWorkspace({ conversations: [room("r1"), room("general")], features: ["room-archive"] });
      const first = harness.workspace().state;
      expect(first.ready).toBe(true);
      expect(Object.keys(first.archived)).toEqual(["old"]);
      expect(first.messages.get("r1")?.map((m) => m.id)).toEqual(roomIn ? ["m-ahead"] : undefined);
      answerRoom();
      await waitFor(() => expect(harness.workspace().state.messages.get("r1")?.map((m) => m.id)).toEqual(["m-ahead"]));
      await act(() => new Promise((done) => setTimeout(done, 20)));
      // taken by the first load, neither asked nor put in again
      expect(harness.api.workspace).not.toHaveBeenCalled();
      expect(harness.api.messages).not.toHaveBeenCalled();
      expect(ahead.messages).toHaveBeenCalledTimes(1);
      expect(harness.workspace().state.conversations).toBe(first.conversations);
      if (roomIn) expect(harness.workspace().state.messages).toBe(first.messages);
    });

    it("on a device that remembers no room there, asks the start room's page as the lists answer and draws it from the first drawing", async () => {
      window.localStorage.clear();
      const ahead = fakeApi({ conversations: [room("r1"), room("general")] });
      ahead.messages.mockImplementation(() => Promise.resolve([message({ id: "m-start", body: "asked ahead" })]));
      let answerLists = () => {};
      const answer = ahead.conversations.getMockImplementation()!;
      ahead.conversations.mockImplementationOnce(() => new Promise((done) => (answerLists = () => done(answer()))));
      askWorkspaceAhead(ahead as unknown as ApiClient, HERE);
      await act(() => new Promise((done) => setTimeout(done, 0)));
      expect(ahead.messages).not.toHaveBeenCalled();
      answerLists();
      await act(() => new Promise((done) => setTimeout(done, 0)));
      expect(ahead.messages.mock.calls.map(([id]) => id)).toEqual(["general"]);

      const harness = renderWorkspace({ conversations: [room("r1"), room("general")] });
      const first = harness.workspace().state;
      expect(first.ready).toBe(true);
      expect(first.messages.get("general")?.map((m) => m.id)).toEqual(["m-start"]);
      await act(() => new Promise((done) => setTimeout(done, 20)));
      expect(harness.api.messages).not.toHaveBeenCalled();
      expect(harness.workspace().state.messages).toBe(first.messages);
    });

    it("renders a room reference drawn in the first drawing as a link to that room", async () => {
      askWorkspaceAhead(fakeApi({ conversations: [room("r1"), room("general")] }) as unknown as ApiClient, HERE);
      await act(() => new Promise((done) => setTimeout(done, 0)));
      const drawn: string[] = [];
      function Row() {
        drawn.push(renderMarkdown("The screens are up in #general."));
        return null;
      }
      const harness = renderWorkspace({ conversations: [room("r1"), room("general")], children: <Row /> });
      expect(harness.workspace().state.ready).toBe(true);
      expect(drawn[0]).toContain('data-room-id="general"');
    });

    it("gives the page asked ahead to whoever asks for that room first, once: the frame drawn before the first load", async () => {
      const ahead = fakeApi({ conversations: [room("r1"), room("general")] });
      let answerRoom = () => {};
      const page = [message({ id: "m-ahead", body: "asked ahead" })];
      ahead.messages.mockImplementation(() => new Promise((done) => (answerRoom = () => done(page))));
      askWorkspaceAhead(ahead as unknown as ApiClient, HERE);
      await act(() => new Promise((done) => setTimeout(done, 0)));

      // drawn with the lists and not the room: its effects run before the store's own first load
      function Frame() {
        const { loadConversation } = useWorkspace();
        useEffect(() => void loadConversation("r1").catch(() => {}), [loadConversation]);
        return null;
      }
      const harness = renderWorkspace({ conversations: [room("r1"), room("general")], children: <Frame /> });
      answerRoom();
      await waitFor(() => expect(harness.workspace().state.messages.get("r1")?.map((m) => m.id)).toEqual(["m-ahead"]));
      expect(harness.api.messages).not.toHaveBeenCalled();
      expect(ahead.messages).toHaveBeenCalledTimes(1);
      // a later load of the room asks the server
      await act(() => harness.workspace().loadConversation("r1"));
      expect(harness.api.messages).toHaveBeenCalledTimes(1);
    });

    it.each([
      ["for this workspace: its stream's first socket", HERE, true],
      ["for another workspace: not taken", { ...HERE, workspaceId: "w2" }, false],
    ])("the event stream opened ahead %s", async (_, target, taken) => {
      const opened: StreamSocket[] = [];
      askStreamAhead(target, () => {
        const socket: StreamSocket = { readyState: 0, onopen: null, onmessage: null, onclose: null, onerror: null, send: () => {}, close: () => {} };
        opened.push(socket);
        return socket;
      });
      const harness = renderWorkspace({ conversations: [room("r1"), room("general")] });
      await ready(harness);
      expect(opened).toHaveLength(1);
      expect(harness.stream.ahead != null).toBe(taken);
      takeStreamAhead(target);
    });

    it("tells a failure of what was asked ahead as its own, and a retry asks anew", async () => {
      const harness = renderWorkspace({
        conversations: [room("r1"), room("general")],
        prepare: (api) => {
          api.members.mockImplementationOnce(() => Promise.reject(new Error("The server answered 502.")));
          askWorkspaceAhead(api as unknown as ApiClient, HERE);
        },
      });
      await waitFor(() => expect(harness.workspace().loadError).toBe("Harbor Lab didn't load: the server answered 502."));
      expect(harness.api.members).toHaveBeenCalledTimes(1);
      // the stream coming up doesn't load it behind the failure's back
      await act(async () => harness.stream.status("online"));
      await act(() => new Promise((done) => setTimeout(done, 20)));
      expect(harness.api.members).toHaveBeenCalledTimes(1);
      await act(() => harness.workspace().reload());
      expect(harness.api.members).toHaveBeenCalledTimes(2);
      expect(harness.workspace().state.ready).toBe(true);
    });

    it("loads the lists and the room taken again once the stream is up, and only once", async () => {
      const harness = renderWorkspace({
        conversations: [room("r1"), room("general")],
        prepare: (api) => askWorkspaceAhead(api as unknown as ApiClient, HERE),
      });
      await ready(harness);
      await waitFor(() => expect(harness.workspace().state.messages.get("r1")).toBeDefined());
      expect(harness.api.workspace).toHaveBeenCalledTimes(1);
      // (the frame opens the room it remembers)
      act(() => harness.workspace().setActiveConversation("r1"));
      await act(async () => harness.stream.status("online"));
      await waitFor(() => expect(harness.api.workspace).toHaveBeenCalledTimes(2));
      await waitFor(() => expect(harness.api.messages.mock.calls.map(([id]) => id)).toEqual(["r1", "r1"]));
      await act(async () => harness.stream.status("online"));
      await act(() => new Promise((done) => setTimeout(done, 20)));
      expect(harness.api.workspace).toHaveBeenCalledTimes(2);
    });
  });

  it("fails with the workspace's own sentence, and a retry clears it", async () => {
    const harness = renderWorkspace({
      conversations: [room("r1")],
      prepare: (api) => api.members.mockImplementationOnce(() => Promise.reject(new Error("The server answered 500."))),
    });
    await waitFor(() => expect(harness.workspace().loadError).toBe("Harbor Lab didn't load: the server answered 500."));
    expect(harness.workspace().state.ready).toBe(false);
    await act(() => harness.workspace().reload());
    expect(harness.workspace().loadError).toBeNull();
    expect(harness.workspace().state.ready).toBe(true);
  });

  it.each([
    ["Can't reach harbor.example. Check the address.", "W didn't load: can't reach harbor.example. Check the address."],
    ["HTTP proxy refused", "W didn't load: HTTP proxy refused"],
    ["", "W didn't load: the server didn't answer."],
  ])("words the cause %j", (cause, text) => {
    expect(loadFailureText("W", new Error(cause))).toBe(text);
  });
});
