import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Message } from "../api/types";
import type { HoverBarProps, MessageParts } from "./host";
import { MessageRow, requestEditMessage, type MessageRowProps } from "./MessageRow";
import { msg } from "./testMessages";
import { Providers, fakeWorkspace, type FakeWorkspaceOptions } from "./testWorkspace";

function renderRow(message: Message, props: Partial<MessageRowProps> = {}, parts: MessageParts = {}, options: FakeWorkspaceOptions = {}) {
  const workspace = fakeWorkspace(options);
  const view = render(
    <Providers workspace={workspace} services={{ parts }}>
      <MessageRow message={message} inRoom {...props} />
    </Providers>,
  );
  return { workspace, ...view };
}

const reactions = [{ emoji: "👍", memberIds: ["ann", "bo"] }];
const file = { id: "f1", name: "notes.txt", contentType: "text/plain", size: 2048, url: "https://files.example/notes.txt" };

describe("MessageRow", () => {
  it("shows a deleted message without attachments, reactions or footer", () => {
    const footer = vi.fn(() => <span>marker</span>);
    const { container } = renderRow(msg("a", { deleted: true, replyCount: 1, reactions, attachments: [file] }), {}, { todoMarker: footer });
    expect(screen.getByText("Message deleted")).toBeInTheDocument();
    expect(container.querySelector(".qv-reactions, .qv-attachments")).toBeNull();
    expect(footer).not.toHaveBeenCalled();
  });

  it("draws a relay's blocks instead of its text, and never asks for link previews", () => {
    const linkPreviews = vi.fn(() => null);
    const message = msg("a", { authorMemberId: null, bot: { id: "rl", name: "Deploys", kind: "custom" }, body: "see example.com", blocks: [{ type: "section" }] });
    renderRow(message, {}, { blocks: () => <div>the blocks</div>, linkPreviews });
    expect(screen.getByText("the blocks")).toBeInTheDocument();
    expect(screen.queryByText("see example.com")).toBeNull();
    expect(linkPreviews).not.toHaveBeenCalled();
  });

  it("shows a card's text body while the area that draws the card is missing", () => {
    renderRow(msg("a", { poll: { question: "Lunch?" }, body: "Poll: Lunch?" }));
    expect(screen.getByText("Poll: Lunch?")).toBeInTheDocument();
  });

  it("asks for link previews of a plain message and lets only the author remove one", () => {
    const linkPreviews = vi.fn((props: { urls: string[]; onRemove?: (url: string) => void }) => (
      <button type="button" onClick={() => props.onRemove?.(props.urls[0])}>
        preview
      </button>
    ));
    const own = renderRow(msg("a", { authorMemberId: "me", body: "see example.com." }), {}, { linkPreviews });
    expect(linkPreviews.mock.calls[0][0].urls).toEqual(["https://example.com/"]);
    fireEvent.click(screen.getByText("preview"));
    expect(own.workspace.api.editMessage).toHaveBeenCalledWith("a", "see <https://example.com>.");
    own.unmount();

    renderRow(msg("b", { body: "see example.com." }), {}, { linkPreviews });
    expect(linkPreviews.mock.calls.at(-1)?.[0].onRemove).toBeUndefined();
  });

  it("has no replies bar and no reply action in a thread pane", () => {
    const hoverBar = vi.fn((_props: HoverBarProps) => <span>bar</span>);
    renderRow(msg("a", { replyCount: 3, replyAuthorIds: ["ann"] }), { inRoom: false, onOpenThread: vi.fn() }, { hoverBar });
    expect(screen.queryByRole("button", { name: /Open thread/ })).toBeNull();
    expect(hoverBar.mock.calls[0][0]).toMatchObject({ onReply: undefined });
  });

  it("opens the thread of the root from the replies bar", () => {
    const onOpenThread = vi.fn();
    renderRow(msg("a", { replyCount: 2, replyAuthorIds: ["ann", "bo"] }), { onOpenThread });
    fireEvent.click(screen.getByRole("button", { name: /^Open thread, 2 replies/ }));
    expect(onOpenThread).toHaveBeenCalledWith("a");
  });

  it("sends an edit only when the text changed", async () => {
    const editor = vi.fn((props: { onSend: (text: string) => void; initial: string; placeholder: string }) => (
      <div>
        <span>{props.placeholder}</span>
        <button type="button" onClick={() => props.onSend(`  ${props.initial}  `)}>
          same
        </button>
        <button type="button" onClick={() => props.onSend("changed")}>
          changed
        </button>
      </div>
    ));
    const { workspace } = renderRow(msg("a", { authorMemberId: "me", body: "hello" }), {}, { editor }, { features: ["message-edit"] });

    act(() => requestEditMessage("a"));
    expect(screen.getByText("Edit message")).toBeInTheDocument();
    fireEvent.click(screen.getByText("same"));
    expect(workspace.api.editMessage).not.toHaveBeenCalled();
    expect(screen.queryByText("Edit message")).toBeNull();

    act(() => requestEditMessage("a"));
    await act(async () => {
      fireEvent.click(screen.getByText("changed"));
    });
    expect(workspace.api.editMessage).toHaveBeenCalledWith("a", "changed");
    expect(screen.queryByText("Edit message")).toBeNull();
  });

  it("keeps the editor open and says why when the edit fails", async () => {
    const editor = (props: { onSend: (text: string) => void }) => (
      <button type="button" onClick={() => props.onSend("changed")}>
        send edit
      </button>
    );
    const { workspace } = renderRow(msg("a", { authorMemberId: "me", body: "hello" }), {}, { editor }, { features: ["message-edit"] });
    workspace.api.editMessage.mockRejectedValueOnce(new Error("You can't edit this message any more."));
    act(() => requestEditMessage("a"));
    await act(async () => {
      fireEvent.click(screen.getByText("send edit"));
    });
    expect(screen.getByText("You can't edit this message any more.")).toBeInTheDocument();
    expect(screen.getByText("send edit")).toBeInTheDocument();
  });

  it("offers no edit for an own message in an archived room", () => {
    const editor = vi.fn(() => <span>editing</span>);
    const hoverBar = vi.fn((_props: HoverBarProps) => null);
    const archivedRoom = { id: "r1", kind: "room" as const, name: "old", memberIds: ["me"], archivedAt: "2026-01-01T00:00:00Z" };
    renderRow(msg("a", { authorMemberId: "me" }), {}, { editor, hoverBar }, { features: ["message-edit"], conversations: {}, archived: { r1: archivedRoom } });
    act(() => requestEditMessage("a"));
    expect(editor).not.toHaveBeenCalled();
    expect(hoverBar.mock.calls[0][0]).toMatchObject({ onEdit: undefined });
  });

  it("makes a watcher's reactions read-only", () => {
    const reactionChip = vi.fn(() => <span>chip</span>);
    const watched = { id: "r1", kind: "room" as const, name: "agents", memberIds: ["me"], canPost: false };
    renderRow(msg("a", { reactions }), {}, { reactionChip }, { conversations: { r1: watched } });
    expect(reactionChip).toHaveBeenCalledWith(reactions[0], expect.anything(), true);
  });

  it("shows only the run requests that have not succeeded, in a main list", () => {
    const run = (id: string, status: "running" | "succeeded") => ({ id, status, agentMemberId: "rev", roomId: "r1", createdAt: "2026-01-01T00:00:00Z" });
    const runCard = vi.fn((r: { id: string }) => <span>run {r.id}</span>);
    const { container } = renderRow(msg("a"), {}, { runCard }, { runs: { a: [run("1", "succeeded"), run("2", "running")] } });
    expect(container.querySelector(".qv-runs")?.textContent).toBe("run 2");
  });

  it("shows the text of a message whose parts fail to draw, escaped, instead of breaking", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { container } = renderRow(msg("a", { body: "<b>plain</b> text", reactions }), {}, {
      reactionChip: () => {
        throw new Error("broken chip");
      },
    });
    expect(container.querySelector(".qv-msg--broken")?.textContent).toBe("<b>plain</b> text");
    expect(container.querySelector("b")).toBeNull();
    error.mockRestore();
  });

  it("names the author of an observer's note and marks commands, tools and requests", () => {
    renderRow(msg("a", { observerNote: true, via: "CLI", command: { name: "remind" }, postedFor: { requesterId: "bo", fromLabel: "standup" } }));
    expect(screen.getByText("Ann's note")).toBeInTheDocument();
    expect(screen.getByTitle("Posted with /remind")).toHaveTextContent("/remind");
    expect(screen.getByTitle("Sent from CLI, through the Quorvane API")).toHaveTextContent("via CLI");
    expect(screen.getByTitle("Posted for Bo · from standup, when they asked")).toBeInTheDocument();
  });
});
