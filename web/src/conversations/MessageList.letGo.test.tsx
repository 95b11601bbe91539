import { render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Message } from "../api/types";
import { MessageList, type MessageListProps } from "./MessageList";
import { FakeGroupObserver } from "./testGroupObserver";
import { at, msg } from "./testMessages";
import { Providers, fakeWorkspace } from "./testWorkspace";

// A list of a few dozen rows stands for a long one here: drawing thousands of rows would only slow the test.
vi.mock("./farRows", async (original) => ({ ...(await original<typeof import("./farRows")>()), LET_GO_FROM: 30 }));

const messages: Message[] = Array.from({ length: 40 }, (_, i) => msg(`m${i}`, { createdAt: at(9, i), body: `message ${i}` }));

function setup(props: Partial<MessageListProps> = {}) {
  const workspace = fakeWorkspace();
  const list = (next: Partial<MessageListProps>) => (
    <Providers workspace={workspace}>
      <MessageList conversationId="r1" inRoom messages={messages} {...next} />
    </Providers>
  );
  const view = render(list(props));
  const firstGroup = view.container.querySelector<HTMLElement>(".ws-rows")!;
  return { container: view.container, firstGroup, observer: FakeGroupObserver.groups!, rerender: (next: Partial<MessageListProps>) => view.rerender(list(next)) };
}

describe("a long list's far groups", () => {
  beforeEach(() => vi.stubGlobal("IntersectionObserver", FakeGroupObserver));
  afterEach(() => vi.unstubAllGlobals());

  it("stand in with their height while far and draw their rows again when near", () => {
    const { firstGroup, observer } = setup();
    const rows = firstGroup.querySelectorAll(".qv-msg").length;
    expect(rows).toBeGreaterThan(0);
    observer.send(firstGroup, true, performance.now() + 1, 312);
    expect(firstGroup.querySelectorAll(".qv-msg")).toHaveLength(0);
    expect(firstGroup.style.height).toBe("312px");
    expect(firstGroup.dataset.rows).toBe(String(rows));
    observer.send(firstGroup, false, performance.now() + 1, 300);
    expect(firstGroup.querySelectorAll(".qv-msg")).toHaveLength(rows);
    expect(firstGroup.style.height).toBe("");
  });

  it("keep the rows of the message a jump goes to", () => {
    const { firstGroup, observer } = setup({ flashId: "m1" });
    observer.send(firstGroup, true, performance.now() + 1, 300);
    expect(firstGroup.querySelector("#message-m1")).not.toBeNull();
  });

  it("keep unread rows until they have been seen", () => {
    // The new-messages line goes before m0; m20 is unread in a later group.
    const { container, observer } = setup({ unreadIds: ["m0", "m20"], onSeen: () => {} });
    const group = container.querySelector("#message-m20")!.closest<HTMLElement>(".ws-rows")!;
    expect(group.querySelector(".ws-new-divider")).toBeNull();
    observer.send(group, true, performance.now() + 1, 300);
    expect(group.querySelector("[data-unread-message=m20]")).not.toBeNull();
  });

  it("let their rows go once the list grows long, though set aside before and not reported again", async () => {
    // A short list (two groups: the 4 oldest rows, then 24): the far group keeps its rows.
    const { firstGroup, observer, rerender } = setup({ messages: messages.slice(12) });
    const rows = firstGroup.querySelectorAll(".qv-msg").length;
    observer.send(firstGroup, true, performance.now() + 1, 280);
    expect(firstGroup.querySelectorAll(".qv-msg")).toHaveLength(rows);
    // Newer messages make it long; the group stays far, and nothing reports it again.
    rerender({ messages: [...messages.slice(12), ...Array.from({ length: 30 }, (_, i) => msg(`n${i}`, { createdAt: at(10, i) }))] });
    await waitFor(() => expect(firstGroup.querySelectorAll(".qv-msg")).toHaveLength(0));
    expect(firstGroup.style.height).toBe("280px");
  });

  it.each<[string, Partial<MessageListProps>]>([
    ["a new message", { messages: [...messages, msg("late", { createdAt: at(11, 0) })] }],
    ["another group's row marked unread", { unreadIds: ["m39"], onSeen: () => {} }],
    ["a thread opened from another group", { openThreadId: "m39" }],
  ])("stay stood in through %s", (_, next) => {
    const { firstGroup, observer, rerender } = setup();
    observer.send(firstGroup, true, performance.now() + 1, 300);
    expect(firstGroup.querySelectorAll(".qv-msg")).toHaveLength(0);
    rerender(next);
    expect(firstGroup.querySelectorAll(".qv-msg")).toHaveLength(0);
    expect(firstGroup.style.height).toBe("300px");
  });

  it("draw a stood-in group's rows again when the jump goes into it", () => {
    const { firstGroup, observer, rerender } = setup();
    observer.send(firstGroup, true, performance.now() + 1, 300);
    rerender({ flashId: "m2" });
    expect(firstGroup.querySelector("#message-m2")).not.toBeNull();
  });
});
