import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emitWorkspaceEvent } from "../api/events";
import type { Conversation, Message } from "../api/types";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import type { InboxClient } from "./inboxClient";
import { AppBadgeSync, InboxProvider, useOptionalInbox, type InboxValue } from "./InboxProvider";
import { PersistentMap } from "../lib/persistentMap";

const badge = vi.hoisted(() => vi.fn());
vi.mock("../lib/shell", async (original) => ({ ...(await original<typeof import("../lib/shell")>()), setBadgeCount: badge }));

const COUNTS = { all: 3, me: 1, threads: 1, saved: 0, agents: 0 };

function fakeClient() {
  return {
    counts: vi.fn(() => Promise.resolve(COUNTS)),
    savedIds: vi.fn(() => Promise.resolve({ ids: [] as string[] })),
    save: vi.fn((): Promise<never> => Promise.reject(new Error("You can't save that."))),
  };
}

function workspace(features: string[], conversations: Record<string, Conversation> = {}) {
  return {
    me: { id: "me", handle: "me" },
    account: { server: "https://x", token: "t" },
    api: { conversations: vi.fn(() => Promise.resolve([])) },
    state: {
      workspace: { id: "w", name: "W", capabilities: { features } },
      conversations: PersistentMap.from(conversations),
      approvals: [{ run: { id: "run" } }],
      interrupted: [],
      held: [],
      permissions: [{ id: "p", status: "pending" }],
    },
  } as unknown as WorkspaceValue;
}

let seen: InboxValue | null = null;
function Peek() {
  seen = useOptionalInbox();
  return null;
}

function mount(features: string[], client = fakeClient(), conversations?: Record<string, Conversation>) {
  const view = render(
    <WorkspaceContext.Provider value={workspace(features, conversations)}>
      <InboxProvider client={client as unknown as InboxClient}>
        <Peek />
        <AppBadgeSync />
      </InboxProvider>
    </WorkspaceContext.Provider>,
  );
  return { client, view };
}

const created = (fields: Partial<Message>) => ({ type: "message.created", message: { id: "m", roomId: "r", parentId: null, authorMemberId: "ann", kind: "message", body: "", createdAt: "", ...fields } });

describe("InboxProvider", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    badge.mockClear();
    seen = null;
  });
  afterEach(() => vi.useRealTimers());

  it("turns a burst of events into one counts request 700 ms after the last", async () => {
    const { client } = mount(["inbox"]);
    await act(async () => undefined);
    client.counts.mockClear();
    for (let i = 0; i < 10; i += 1) {
      if (i > 0) act(() => void vi.advanceTimersByTime(50));
      act(() => emitWorkspaceEvent(created({ id: `m${i}` })));
    }
    act(() => void vi.advanceTimersByTime(699));
    expect(client.counts).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(client.counts).toHaveBeenCalledTimes(1);
  });

  it("ignores the user's own top-level message but not their own reply", async () => {
    const { client } = mount(["inbox"]);
    await act(async () => undefined);
    client.counts.mockClear();
    act(() => emitWorkspaceEvent(created({ authorMemberId: "me" })));
    await act(async () => vi.advanceTimersByTime(1000));
    expect(client.counts).not.toHaveBeenCalled();
    act(() => emitWorkspaceEvent(created({ authorMemberId: "me", parentId: "root" })));
    await act(async () => vi.advanceTimersByTime(1000));
    expect(client.counts).toHaveBeenCalledTimes(1);
  });

  it("takes back the saved mark of a save the server refuses", async () => {
    const client = fakeClient();
    let refuse: (error: Error) => void = () => undefined;
    client.save.mockImplementation(() => new Promise((_, reject) => (refuse = reject)));
    mount(["inbox"], client);
    await act(async () => undefined);
    let failure: unknown;
    let pending: Promise<unknown> = Promise.resolve();
    act(() => {
      pending = seen!.save("m1").catch((error: unknown) => (failure = error));
    });
    expect(seen!.savedIds.has("m1")).toBe(true);
    await act(async () => {
      refuse(new Error("You can't save that."));
      await pending;
    });
    expect((failure as Error).message).toBe("You can't save that.");
    expect(seen!.savedIds.has("m1")).toBe(false);
  });

  it("badges unread items and decisions with the inbox, and room mentions and other unread without it", async () => {
    mount(["inbox"]);
    await act(async () => undefined);
    expect(badge).toHaveBeenLastCalledWith(3 + 1 + 1);
    badge.mockClear();
    const conversations = {
      r: { id: "r", kind: "room", memberIds: [], unread: 9, mentions: 2 },
      d: { id: "d", kind: "dm", memberIds: [], unread: 4, mentions: 0 },
    } as Record<string, Conversation>;
    const { view } = mount([], fakeClient(), conversations);
    expect(seen).toBeNull();
    expect(badge).toHaveBeenLastCalledWith(2 + 4 + 1 + 1);
    view.unmount();
    expect(badge).toHaveBeenLastCalledWith(0);
  });
});
