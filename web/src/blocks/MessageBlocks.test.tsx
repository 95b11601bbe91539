import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Message } from "../api/types";
import { ToastOutlet } from "../ui";
import { fakeWorkspace, Providers } from "../conversations/testWorkspace";
import { BLOCK_ANSWER_EVENT, MessageBlocks } from "./MessageBlocks";

function setup(blocks: unknown[], api: Record<string, unknown> = {}, blockState: Record<string, unknown> = {}) {
  const workspace = Object.assign(fakeWorkspace(), { people: [], displayName: (id: string) => id });
  Object.assign(workspace.api, api);
  const message = { id: "m1", roomId: "r1", parentId: null, authorMemberId: "ann", kind: "message", body: "", createdAt: "2026-01-01T00:00:00Z", blocks, blockState } as Message;
  render(
    <Providers workspace={workspace}>
      <MessageBlocks message={message} />
      <ToastOutlet />
    </Providers>,
  );
  return workspace;
}

const answer = (messageId: string, result: unknown) => act(() => void window.dispatchEvent(new CustomEvent(BLOCK_ANSWER_EVENT, { detail: { messageId, result } })));

describe("MessageBlocks", () => {
  it("shows a later answer for this message only, and opens a modal nobody asked for", async () => {
    setup([{ type: "section", text: "Hello" }]);
    answer("other", { private: { text: "Not for you" } });
    expect(screen.queryByText("Not for you")).toBeNull();
    answer("m1", { private: { text: "Only **here**" } });
    expect(screen.getByRole("status")).toHaveTextContent("Only you can see this");
    expect(screen.getByText("here")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByText("Only you can see this")).toBeNull();
    answer("m1", { open: { title: "Tell us more", callback_id: "cb", blocks: [{ type: "form", fields: [{ type: "input", action_id: "why", label: "Why?" }] }] } });
    expect(await screen.findByRole("dialog")).toHaveTextContent("Tell us more");
  });

  it("keeps the modal and its entry on field errors, and closes it once the answer is clean", async () => {
    const blockSubmit = vi
      .fn()
      .mockResolvedValueOnce({ errors: { why: "Say a little more." } })
      .mockResolvedValueOnce({ toast: "Sent" });
    setup([{ type: "section", text: "x" }], { blockSubmit });
    answer("m1", { open: { title: "Why", callback_id: "cb", submit: "Send", blocks: [{ type: "form", fields: [{ type: "input", action_id: "why", label: "Why?" }] }] } });
    const field = await screen.findByLabelText("Why?");
    fireEvent.change(field, { target: { value: "because" } });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Say a little more.");
    expect(screen.getByLabelText("Why?")).toHaveValue("because");
    expect(blockSubmit).toHaveBeenLastCalledWith("m1", { callbackId: "cb", values: { why: "because" } });
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("ignores a second click while the first action runs", async () => {
    let finish: (value: unknown) => void = () => undefined;
    const blockAction = vi.fn(() => new Promise((resolve) => (finish = resolve)));
    setup([{ type: "actions", elements: [{ type: "button", text: "Go", action_id: "go", value: "1" }] }], { blockAction });
    const button = screen.getByRole("button", { name: "Go" });
    fireEvent.click(button);
    fireEvent.click(button);
    expect(blockAction).toHaveBeenCalledTimes(1);
    expect(blockAction.mock.calls[0]).toMatchObject(["m1", { blockId: "b0", actionId: "go", value: "1" }]);
    await act(async () => finish({ toast: "Done" }));
    fireEvent.click(button);
    expect(blockAction).toHaveBeenCalledTimes(2);
  });

  it("sends a vote and withdraws it on a second pick", () => {
    const blockChange = vi.fn(() => Promise.resolve({}));
    setup([{ type: "poll", question: "Lunch?", options: ["A", "B"] }], { blockChange });
    fireEvent.click(screen.getByRole("button", { name: /B/ }));
    fireEvent.click(screen.getByRole("button", { name: /B/ }));
    expect(blockChange.mock.calls).toEqual([
      ["m1", "b0", { op: "vote", options: [1] }],
      ["m1", "b0", { op: "vote", options: [] }],
    ]);
  });
});
