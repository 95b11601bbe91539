import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Message } from "../api/types";
import { EMOJI_USAGE_KEY } from "../emoji/emojiData";
import type { InboxClient } from "./inboxClient";
import { InboxProvider } from "./InboxProvider";
import { MessageHoverBar } from "./MessageActions";
import { ThreadFollowButtons } from "./saveAndFollow";
import { fakeWorkspace, Providers } from "./testWorkspace";

// Drawing dialogs and lazy fields in jsdom is slow on a busy machine; time is not what these check.
vi.setConfig({ testTimeout: 30_000 });

const toast = vi.hoisted(() => vi.fn());
vi.mock("../ui/toast", async (original) => ({ ...(await original<typeof import("../ui/toast")>()), useToast: () => toast }));
// The picker itself is the emoji area's; here it only has to hand back a pick.
vi.mock("../emoji/EmojiPicker", () => ({
  EmojiPicker: ({ onPick }: { onPick: (emoji: string) => void }) => (
    <button type="button" onClick={() => onPick("🎉")}>
      Pick party
    </button>
  ),
}));

const MESSAGE: Message = { id: "m1", roomId: "r1", parentId: null, authorMemberId: "ann", kind: "message", body: "hello", createdAt: "2026-03-02T12:00:00Z" };

function client(overrides: Partial<Record<keyof InboxClient, unknown>> = {}) {
  const base = {
    counts: vi.fn(() => Promise.resolve({ all: 0, me: 0, threads: 0, saved: 0, agents: 0 })),
    savedIds: vi.fn(() => Promise.resolve({ ids: [] as string[] })),
    save: vi.fn(() => Promise.resolve({})),
    unsave: vi.fn(() => Promise.resolve({})),
    followState: vi.fn(() => Promise.resolve({ following: true, muted: false })),
    follow: vi.fn((_root: string, body: { following?: boolean; muted?: boolean }) => Promise.resolve({ following: body.following ?? true, muted: body.muted ?? false })),
  };
  return { ...base, ...overrides } as typeof base;
}

function workspace(features: string[]) {
  const base = fakeWorkspace({ features });
  return {
    ...base,
    account: { server: "http://localhost", token: "t" },
    capabilities: base.state.workspace.capabilities,
    state: { ...base.state, approvals: [], interrupted: [], held: [], permissions: [] },
    api: { ...base.api, react: vi.fn(() => Promise.resolve({})), conversations: vi.fn(() => Promise.resolve([])) },
  };
}

async function mount(children: React.ReactNode, inbox = client(), features = ["inbox"]) {
  const ws = workspace(features);
  render(
    <Providers workspace={ws as never}>
      <InboxProvider client={inbox as unknown as InboxClient}>{children}</InboxProvider>
    </Providers>,
  );
  await act(async () => undefined);
  return { inbox, ws };
}

describe("save for later", () => {
  it("saves, unsaves with an Undo, and says so when the Undo fails", async () => {
    toast.mockClear();
    const inbox = client();
    await mount(<MessageHoverBar message={MESSAGE} watching={false} note={false} />, inbox);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save for later" })));
    expect(inbox.save).toHaveBeenCalledWith("m1", undefined);
    expect(toast).toHaveBeenLastCalledWith("Saved for later. Find it in Activity › Saved.");
    const saved = screen.getByRole("button", { name: "Saved for later" });
    expect(saved.getAttribute("aria-pressed")).toBe("true");
    expect(saved.className).toContain("ib-save--on");

    inbox.save.mockImplementation(() => Promise.reject(new Error("The server is busy.")));
    await act(async () => fireEvent.click(saved));
    expect(inbox.unsave).toHaveBeenCalledWith("m1");
    const [text, options] = toast.mock.lastCall as [string, { action: string; onAction: () => void }];
    expect([text, options.action]).toEqual(["Removed from Saved", "Undo"]);
    await act(async () => options.onAction());
    expect(toast).toHaveBeenLastCalledWith("Couldn't save it again: The server is busy.", { tone: "danger" });
    expect(screen.getByRole("button", { name: "Save for later" })).toBeTruthy();
  });

  it("is not offered without the inbox, nor on a system line", async () => {
    await mount(<MessageHoverBar message={MESSAGE} watching={false} note={false} />, client(), []);
    expect(screen.queryByRole("button", { name: "Save for later" })).toBeNull();
    await mount(<MessageHoverBar message={{ ...MESSAGE, id: "s1", kind: "system" }} watching={false} note={false} />);
    expect(screen.getAllByRole("toolbar")).toHaveLength(2);
    expect(screen.queryByRole("button", { name: "Save for later" })).toBeNull();
  });
});

describe("the reaction picker in the hover bar", () => {
  it("sends the picked emoji without counting a use, and closes", async () => {
    localStorage.removeItem(EMOJI_USAGE_KEY);
    const { ws } = await mount(<MessageHoverBar message={MESSAGE} watching={false} note={false} />);
    fireEvent.click(screen.getByRole("button", { name: "Add reaction" }));
    const pick = await screen.findByRole("button", { name: "Pick party" }, { timeout: 10_000 });
    await act(async () => fireEvent.click(pick));
    expect(ws.api.react).toHaveBeenCalledWith("m1", "🎉");
    expect(localStorage.getItem(EMOJI_USAGE_KEY)).toBeNull();
    expect(screen.queryByRole("button", { name: "Pick party" })).toBeNull();
  });

  it("is not offered to someone who only watches", async () => {
    await mount(<MessageHoverBar message={MESSAGE} watching note={false} />);
    expect(screen.queryByRole("button", { name: "Add reaction" })).toBeNull();
  });
});

describe("ThreadFollowButtons", () => {
  it("shows nothing until the state loads, then toggles following and muting as the server answers", async () => {
    toast.mockClear();
    let answer!: (state: { following: boolean; muted: boolean }) => void;
    const inbox = client({ followState: vi.fn(() => new Promise((resolve) => (answer = resolve))) });
    await mount(<ThreadFollowButtons rootId="t1" />, inbox);
    expect(screen.queryByRole("button", { name: /Follow/ })).toBeNull();
    await act(async () => answer({ following: true, muted: false }));

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Following" })));
    expect(inbox.follow).toHaveBeenCalledWith("t1", { following: false });
    expect(toast).toHaveBeenLastCalledWith("Unfollowed");
    expect(screen.getByRole("button", { name: "Follow" }).title).toBe("Get its replies in Activity › Threads");

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Mute: only @mentions of you come through" })));
    expect(inbox.follow).toHaveBeenLastCalledWith("t1", { muted: true });
    expect(toast).toHaveBeenLastCalledWith("Muted. Only @mentions of you come through.");
    expect(screen.getByRole("button", { name: "Muted: only @mentions of you come through. Unmute" })).toBeTruthy();
  });

  it("keeps the shown state when the server refuses", async () => {
    toast.mockClear();
    const inbox = client({ follow: vi.fn(() => Promise.reject(new Error("You can't follow that thread."))) });
    await mount(<ThreadFollowButtons rootId="t1" />, inbox);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Following" })));
    expect(toast).toHaveBeenLastCalledWith("You can't follow that thread.", { tone: "danger" });
    expect(screen.getByRole("button", { name: "Following" })).toBeTruthy();
  });
});
