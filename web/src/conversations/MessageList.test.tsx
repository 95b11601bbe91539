import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Message } from "../api/types";
import { clearUnreadMark, rememberUnreadMark, unreadMarkFor } from "../workspace/unreadMarks";
import { MessageList, type MessageListProps } from "./MessageList";
import { at, msg } from "./testMessages";
import { Providers, fakeWorkspace, type FakeWorkspaceOptions } from "./testWorkspace";

const shell = vi.hoisted(() => ({ openExternal: vi.fn(() => Promise.resolve()) }));
vi.mock("../lib/shell", async (original) => ({ ...(await original<typeof import("../lib/shell")>()), openExternal: shell.openExternal }));

/** Gives the scroll container a size, since the test page has no layout. */
function sizeStream(container: HTMLElement, scrollHeight: number, clientHeight: number) {
  const stream = container.querySelector<HTMLElement>("[data-stream]")!;
  let top = 0;
  Object.defineProperty(stream, "scrollHeight", { configurable: true, get: () => scrollHeight });
  Object.defineProperty(stream, "clientHeight", { configurable: true, get: () => clientHeight });
  Object.defineProperty(stream, "scrollTop", { configurable: true, get: () => top, set: (value: number) => (top = Math.max(0, Math.min(value, scrollHeight - clientHeight))) });
  return {
    stream,
    scrollTo(value: number) {
      top = value;
      fireEvent.scroll(stream);
    },
  };
}

function setup(props: Partial<MessageListProps>, options: FakeWorkspaceOptions = {}) {
  const workspace = fakeWorkspace(options);
  const base: MessageListProps = { conversationId: "r1", inRoom: true, ...props };
  const view = render(
    <Providers workspace={workspace}>
      <MessageList {...base} />
    </Providers>,
  );
  const rerender = (next: Partial<MessageListProps>) =>
    view.rerender(
      <Providers workspace={workspace}>
        <MessageList {...base} {...next} />
      </Providers>,
    );
  return { workspace, ...view, rerender };
}

const byAnn = (n: number, start = 0): Message[] => Array.from({ length: n }, (_, i) => msg(`m${start + i}`, { createdAt: at(9, start + i), body: `message ${start + i}` }));

beforeEach(() => {
  shell.openExternal.mockClear();
  clearUnreadMark("r1");
});
afterEach(() => clearUnreadMark("r1"));

describe("MessageList", () => {
  it("shows a loading skeleton until the first page is there", () => {
    setup({ messages: undefined });
    expect(screen.getByLabelText("Loading messages")).toHaveAttribute("aria-busy", "true");
  });

  it("splits days, groups close messages and labels the days", () => {
    const list = [
      msg("a", { createdAt: at(9, 0, 3) }),
      msg("b", { createdAt: at(9, 4, 3) }),
      msg("c", { createdAt: at(9, 20, 3) }),
      msg("d", { createdAt: at(9, 21, 4) }),
    ];
    const { container } = setup({ messages: list });
    expect(container.querySelectorAll(".ws-day")).toHaveLength(2);
    const grouped = [...container.querySelectorAll(".qv-msg")].map((row) => row.classList.contains("qv-msg--grouped"));
    expect(grouped).toEqual([false, true, false, false]);
    expect(container.querySelector(".ws-day [role=separator]")?.getAttribute("title")).toMatch(/^\w+day, March 3, 2026$/);
  });

  it("places the New divider from the remembered mark and uses the mark once", () => {
    rememberUnreadMark({ id: "r1", kind: "room", memberIds: [], unread: 3, lastReadAt: at(8) });
    const { container } = setup({ messages: byAnn(6) });
    const divider = container.querySelector(".ws-new-divider");
    expect(divider?.getAttribute("data-new-line")).toBe("m3");
    expect(divider).toHaveAttribute("aria-label", "New messages");
    expect(unreadMarkFor("r1")).toBeUndefined();
  });

  it("opens links outside instead of navigating the page", () => {
    const { container } = setup({ messages: [msg("a", { body: "read https://example.com/doc and javascript:alert(1)" })] });
    const link = container.querySelector("a")!;
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(shell.openExternal).toHaveBeenCalledWith("https://example.com/doc");
    expect(container.querySelectorAll("a")).toHaveLength(1);
  });

  it("counts a message that arrives while scrolled up, and clears the count at the bottom", () => {
    const first = byAnn(5);
    const { container, rerender } = setup({ messages: first });
    const box = sizeStream(container, 2000, 500);
    box.scrollTo(1500);
    box.scrollTo(200);

    rerender({ messages: [...first, msg("new", { createdAt: at(10), authorMemberId: "bo" })] });
    expect(screen.getByRole("status", { name: "" })).toHaveTextContent("1 new message");
    expect(container.querySelector(".ws-new-divider")?.getAttribute("data-new-line")).toBe("new");

    box.scrollTo(1450);
    expect(screen.queryByText("1 new message")).toBeNull();
  });

  it("keeps a scroll up that a redraw meets before its scroll event", () => {
    const first = byAnn(5);
    const { container, rerender } = setup({ messages: first });
    const box = sizeStream(container, 2000, 500);
    box.scrollTo(1500);
    // The reader scrolls up; the engine sends the scroll event only with the next frame, and a
    // redraw comes first.
    box.stream.scrollTop = 700;
    rerender({ messages: [...first, msg("new", { createdAt: at(10), authorMemberId: "bo" })] });
    expect(box.stream.scrollTop).toBe(700);
    expect(screen.getByRole("status", { name: "" })).toHaveTextContent("1 new message");
  });

  it("removes the divider and returns to the bottom when the user sends a message", () => {
    const first = byAnn(3);
    const { container, rerender } = setup({ messages: first });
    const box = sizeStream(container, 2000, 500);
    box.scrollTo(100);
    const withArrival = [...first, msg("x", { createdAt: at(10), authorMemberId: "bo" })];
    rerender({ messages: withArrival });
    expect(container.querySelector(".ws-new-divider")).not.toBeNull();

    rerender({ messages: [...withArrival, msg("mine", { createdAt: at(10, 1), authorMemberId: "me" })] });
    expect(container.querySelector(".ws-new-divider")).toBeNull();
    expect(box.stream.scrollTop).toBe(1500);
  });

  it("loads older pages at the top of a main list, never in a thread", () => {
    const main = setup({ messages: byAnn(5) });
    sizeStream(main.container, 2000, 500).scrollTo(10);
    expect(main.workspace.loadOlder).toHaveBeenCalledWith("r1");
    main.unmount();

    const thread = setup({ messages: byAnn(5), inRoom: false });
    sizeStream(thread.container, 2000, 500).scrollTo(10);
    expect(thread.workspace.loadOlder).not.toHaveBeenCalled();
  });

  it("asks for the next older page only once the last one is drawn", async () => {
    let arrive = () => {};
    const page = byAnn(5, 20);
    const { container, workspace, rerender } = setup({ messages: page });
    workspace.loadOlder.mockImplementation(() => new Promise<void>((done) => (arrive = done)));
    const box = sizeStream(container, 2000, 500);
    box.scrollTo(10);
    expect(workspace.loadOlder).toHaveBeenCalledTimes(1);

    // The page is in the store, but the list has not drawn it yet: the view is still at the top.
    arrive();
    for (let i = 0; i < 3; i += 1) await Promise.resolve();
    box.scrollTo(12);
    expect(workspace.loadOlder).toHaveBeenCalledTimes(1);

    await act(async () => rerender({ messages: [...byAnn(5, 10), ...page] }));
    box.scrollTo(10);
    expect(workspace.loadOlder).toHaveBeenCalledTimes(2);
  });

  it("keeps every drawn row (and what it holds) as older pages and new messages come in around it", async () => {
    const page = byAnn(30, 10);
    const { container, rerender } = setup({ messages: page });
    const row = container.querySelector("#message-m20");
    expect(row).not.toBeNull();
    const older = byAnn(10);
    rerender({ messages: [...older, ...page, msg("m40", { createdAt: at(9, 40) })] });
    // The older page is drawn a slice a frame.
    await act(() => new Promise((done) => setTimeout(done, 100)));
    expect(container.querySelector("#message-m20")).toBe(row);
    expect([...container.querySelectorAll(".qv-msg")].map((el) => el.id)).toEqual([...older, ...page, msg("m40")].map((m) => `message-${m.id}`));
  });

  it("reports the main list's end to the workspace and withdraws it when going away", () => {
    const { workspace, unmount } = setup({ messages: byAnn(2) });
    expect(workspace.noteAtEnd).toHaveBeenLastCalledWith("r1", true);
    unmount();
    expect(workspace.noteAtEnd).toHaveBeenLastCalledWith("r1", false);
  });

  it("looks through at most 5 older pages for a message to jump to", async () => {
    const { workspace } = setup({ messages: byAnn(3), flashId: "far-away" });
    for (let i = 0; i < 8; i += 1) {
      await act(async () => {
        await Promise.resolve();
      });
    }
    expect(workspace.loadOlder).toHaveBeenCalledTimes(5);
  });

  it("says so when the message is further back than those pages, and offers to keep loading or open its thread", async () => {
    const onOpenThread = vi.fn();
    const settle = async () => {
      for (let i = 0; i < 8; i += 1) await act(async () => await Promise.resolve());
    };
    const { workspace, rerender } = setup({ messages: byAnn(3), flashId: "far-away", onOpenThread });
    await settle();
    expect(workspace.loadOlder).toHaveBeenCalledTimes(5);
    expect(screen.getByRole("status")).toHaveTextContent("That message is further back than the list has loaded.");

    // The frame's jump ends; the list keeps looking when asked, 5 pages more.
    rerender({ messages: byAnn(3), flashId: null, onOpenThread });
    fireEvent.click(screen.getByRole("button", { name: "Keep loading" }));
    await settle();
    expect(workspace.loadOlder).toHaveBeenCalledTimes(10);
    fireEvent.click(screen.getByRole("button", { name: "Open in thread" }));
    expect(onOpenThread).toHaveBeenCalledWith("far-away");
    expect(screen.queryByText("That message is further back than the list has loaded.")).toBeNull();
  });

  it("says nothing of a message missing from a list that is complete", async () => {
    const { workspace } = setup({ messages: byAnn(3), flashId: "gone" }, { complete: { r1: true } });
    for (let i = 0; i < 8; i += 1) await act(async () => await Promise.resolve());
    expect(workspace.loadOlder).not.toHaveBeenCalled();
    expect(screen.queryByText("That message is further back than the list has loaded.")).toBeNull();
  });

  it("flashes a message that is already loaded without loading more", () => {
    const { container, workspace } = setup({ messages: byAnn(3), flashId: "m1" });
    expect(container.querySelector("#message-m1")).toHaveClass("qv-msg--flash");
    expect(workspace.loadOlder).not.toHaveBeenCalled();
  });

  it("shows the empty state and the header", () => {
    setup({ messages: [], empty: <p>No messages yet</p>, header: <h2>Root</h2> });
    expect(screen.getByText("No messages yet")).toBeInTheDocument();
    expect(screen.getByText("Root")).toBeInTheDocument();
  });

  it("marks unread replies for the thread pane and calls the divider New replies", () => {
    const { container } = setup({ messages: byAnn(3), inRoom: false, unreadIds: ["m2"], unreadBoundaryId: "m2" });
    expect(container.querySelector("[data-unread-message=m2]")).toHaveClass("ws-message-new");
    expect(container.querySelector("[data-unread-message=m1]")).toBeNull();
    expect(container.querySelector(".ws-new-divider")).toHaveAttribute("aria-label", "New replies");
  });

  it("moves a divider that has been in view for 4 seconds to the next arrival, and keeps one seen for less", () => {
    vi.useFakeTimers();
    const focus = vi.spyOn(document, "hasFocus").mockReturnValue(true);
    try {
      let list = byAnn(3);
      const { container, rerender } = setup({ messages: list });
      const arrive = (id: string, minute: number) => {
        list = [...list, msg(id, { createdAt: at(11, minute), authorMemberId: "bo" })];
        rerender({ messages: list });
      };
      const dividerAt = () => container.querySelector(".ws-new-divider")?.getAttribute("data-new-line");

      arrive("x", 0);
      expect(dividerAt()).toBe("x");
      act(() => void vi.advanceTimersByTime(3500));
      arrive("y", 1);
      expect(dividerAt()).toBe("x");
      act(() => void vi.advanceTimersByTime(500));
      arrive("z", 2);
      expect(dividerAt()).toBe("z");
    } finally {
      focus.mockRestore();
      vi.useRealTimers();
    }
  });
});
