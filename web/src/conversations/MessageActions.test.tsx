import { act, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Message } from "../api/types";
import { MessageHoverBar, MessageMoreMenu } from "./MessageActions";
import { fakeWorkspace, Providers } from "./testWorkspace";

const NOW = Date.parse("2026-03-02T12:00:00Z");

function setup(ageMs: number) {
  const base = fakeWorkspace({ features: ["message-delete"] });
  const deleteMessage = vi.fn(() => Promise.resolve({}));
  const workspace = {
    ...base,
    account: { server: "http://localhost", token: "t" },
    capabilities: { ...base.state.workspace.capabilities, messageDeleteMinutes: 15 },
    api: { ...base.api, deleteMessage, pin: vi.fn(() => Promise.resolve({})) },
  };
  const message: Message = { id: "m1", roomId: "r1", parentId: null, authorMemberId: "me", kind: "message", body: "typo", createdAt: new Date(NOW - ageMs).toISOString() };
  const onClose = vi.fn();
  render(
    <Providers workspace={workspace as never}>
      <MessageMoreMenu message={message} watching={false} placement={{ upward: false, height: 400 }} onClose={onClose} anchor={createRef()} />
    </Providers>,
  );
  return { deleteMessage, onClose };
}

// Drawing dialogs in jsdom is slow on a busy machine.
const COMPONENT_MS = 20_000;

describe("deleting for everyone from the menu", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  it("arms on the first press, disarms by itself after 4 seconds, and deletes on a second press", async () => {
    const { deleteMessage } = setup(150_000);
    const entry = screen.getByRole("menuitem", { name: /Delete message/ });
    expect(entry.textContent).toContain("For everyone · 12 min left");
    fireEvent.click(entry);
    expect(screen.getByRole("menuitem", { name: /Click again to delete/ }).textContent).toContain("For everyone, with its files. It can't be undone.");
    act(() => {
      vi.advanceTimersByTime(4000);
    });
    expect(screen.getByRole("menuitem", { name: /Delete message/ })).toBeTruthy();
    expect(deleteMessage).not.toHaveBeenCalled();

    fireEvent.click(screen.getByRole("menuitem", { name: /Delete message/ }));
    await act(async () => {
      fireEvent.click(screen.getByRole("menuitem", { name: /Click again to delete/ }));
      await Promise.resolve();
    });
    expect(deleteMessage).toHaveBeenCalledWith("m1");
  }, COMPONENT_MS);

  it("says under a minute is left near the end of the window", () => {
    setup(870_000);
    expect(screen.getByRole("menuitem", { name: /Delete message/ }).textContent).toContain("under a minute left");
  }, COMPONENT_MS);
});

describe("the hover bar's focus", () => {
  afterEach(() => vi.restoreAllMocks());

  // A clicked button keeps the focus while the pointer moves to another row; that row's bar shows
  // and this one must not, unless the keyboard brought the focus, which it shows.
  it.each([
    ["a click", false, false],
    ["the keyboard", true, true],
  ])("a focus brought by %s", (_, visible, kept) => {
    const matches = Element.prototype.matches;
    vi.spyOn(Element.prototype, "matches").mockImplementation(function (this: Element, selector: string) {
      return selector === ":focus-visible" ? visible : matches.call(this, selector);
    });
    const message: Message = { id: "m1", roomId: "r1", parentId: null, authorMemberId: "me", kind: "message", body: "hi", createdAt: new Date(NOW).toISOString() };
    render(
      <Providers workspace={fakeWorkspace({}) as never}>
        <MessageHoverBar message={message} onReply={() => {}} watching={false} note={false} />
      </Providers>,
    );
    const bar = screen.getByRole("toolbar", { name: "Message actions" });
    act(() => screen.getByRole("button", { name: "Reply in thread" }).focus());
    expect(bar.classList.contains("qv-hoverbar--keys")).toBe(kept);
    act(() => screen.getByRole("button", { name: "Reply in thread" }).blur());
    expect(bar.classList.contains("qv-hoverbar--keys")).toBe(false);
  }, COMPONENT_MS);
});
