import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Conversation } from "../api/types";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { NewMessageDialog } from "./NewMessageDialog";
import { MEMBERS } from "./testWorkspace";
import { PersistentMap } from "../lib/persistentMap";

function setup(conversations: Record<string, Conversation> = {}) {
  const notes: Conversation = { id: "notes", kind: "dm", purpose: "notes", memberIds: ["me"] };
  const group: Conversation = { id: "g", kind: "dm", memberIds: ["me", "ann", "bo"] };
  const api = {
    openDm: vi.fn(() => Promise.resolve(group)),
    openNotes: vi.fn(() => Promise.resolve(notes)),
    relays: vi.fn(() => Promise.resolve([])),
  };
  const workspace = {
    me: MEMBERS.me,
    people: Object.values(MEMBERS).filter((m) => m.kind === "human"),
    state: { workspace: { capabilities: { features: ["notes"] } }, conversations: PersistentMap.from(conversations) },
    api,
    upsertConversation: vi.fn(),
  };
  const onStarted = vi.fn();
  render(
    <ToastProvider>
      <WorkspaceContext.Provider value={workspace as unknown as WorkspaceValue}>
        <NewMessageDialog onClose={() => undefined} onStarted={onStarted} />
      </WorkspaceContext.Provider>
    </ToastProvider>,
  );
  return { api, onStarted, search: screen.getByLabelText("Search people") };
}

// Drawing dialogs in jsdom is slow on a busy machine.
const COMPONENT_MS = 20_000;

describe("the new message dialog", () => {
  it("picks with Enter, unpicks with Backspace, and starts a group with Enter on an empty search", async () => {
    const { api, onStarted, search } = setup();
    fireEvent.change(search, { target: { value: "ann" } });
    fireEvent.keyDown(search, { key: "Enter" });
    fireEvent.change(search, { target: { value: "bo" } });
    fireEvent.keyDown(search, { key: "Enter" });
    expect(screen.getByRole("button", { name: "Start a group of 3" })).toBeTruthy();
    expect(screen.getByText("A group conversation. You can bring agents in once it's started.")).toBeTruthy();
    fireEvent.keyDown(search, { key: "Backspace" });
    expect(screen.getByRole("button", { name: "Message Ann" })).toBeTruthy();
    fireEvent.change(search, { target: { value: "bo" } });
    fireEvent.keyDown(search, { key: "Enter" });
    await act(async () => {
      fireEvent.keyDown(search, { key: "Enter" });
    });
    expect(api.openDm).toHaveBeenCalledWith(["ann", "bo"]);
    expect(onStarted).toHaveBeenCalledWith(expect.objectContaining({ id: "g" }));
  }, COMPONENT_MS);

  it("finds the user by \"yo\" and opens the notes conversation with Message yourself", async () => {
    const { api, onStarted, search } = setup();
    fireEvent.change(search, { target: { value: "yo" } });
    fireEvent.click(screen.getByRole("button", { name: /Mia Park \(you\)/ }));
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Message yourself" }));
    });
    expect(api.openNotes).toHaveBeenCalled();
    expect(onStarted).toHaveBeenCalledWith(expect.objectContaining({ id: "notes" }));
  }, COMPONENT_MS);

  it("says when nobody matches", () => {
    const { search } = setup();
    fireEvent.change(search, { target: { value: "zed" } });
    expect(screen.getByText("Nobody called “zed” here.")).toBeTruthy();
  }, COMPONENT_MS);
});
