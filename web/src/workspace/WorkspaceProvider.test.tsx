import { act, waitFor } from "@testing-library/react";
import type { Message } from "../api/types";
import { SECOND_RELOAD_MS } from "./WorkspaceProvider";
import { ME, THEO, renderWorkspace, room } from "./testHarness";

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
    act(() => {
      harness.workspace().setActiveConversation("r1");
      harness.workspace().noteAtEnd("r1", true);
    });
    await act(async () => harness.stream.event({ type: "message.created", message: message() }));
    expect(harness.api.markRead).toHaveBeenCalledWith("r1");
    expect(harness.workspace().state.conversations.r1!.unread).toBe(0);
    expect(harness.notices).toEqual([]);
  });

  it("counts a message in the active room while scrolled up, still without a notice", async () => {
    const harness = renderWorkspace({ conversations: [room("r1", { notify: "all" })] });
    await ready(harness);
    act(() => harness.workspace().setActiveConversation("r1"));
    await act(async () => harness.stream.event({ type: "message.created", message: message() }));
    expect(harness.workspace().state.conversations.r1!.unread).toBe(1);
    expect(harness.api.markRead).not.toHaveBeenCalled();
    expect(harness.notices).toEqual([]);
  });

  it("fetches the conversations for a message in an unknown room, adds it and still notifies", async () => {
    const fresh = room("new", { kind: "dm", name: undefined, unread: 1 });
    const harness = renderWorkspace({ conversations: [room("r1")], laterConversations: [room("r1"), fresh] });
    await ready(harness);
    await act(async () => harness.stream.event({ type: "message.created", message: message({ roomId: "new", body: "welcome aboard" }) }));
    await waitFor(() => expect(harness.workspace().state.conversations.new).toBeDefined());
    expect(harness.api.conversations).toHaveBeenCalledTimes(2);
    expect(harness.notices).toMatchObject([{ kind: "mention", title: "Theo Park in a direct message", body: "welcome aboard", key: "room:new" }]);
  });

  it("raises a mention notice in a background room and nothing for a plain message there", async () => {
    const harness = renderWorkspace({ conversations: [room("r1"), room("r2")] });
    await ready(harness);
    act(() => harness.workspace().setActiveConversation("r2"));
    await act(async () => harness.stream.event({ type: "message.created", message: message({ body: "just chatting" }) }));
    await act(async () => harness.stream.event({ type: "message.created", message: message({ body: "@maya look" }) }));
    expect(harness.workspace().state.conversations.r1).toMatchObject({ unread: 2, mentions: 1 });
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
    expect(harness.api.messages).toHaveBeenCalledTimes(1);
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
