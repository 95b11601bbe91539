import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Gateway, Member } from "../../api/types";
import { ToastProvider } from "../../ui";
import { WorkspaceContext, type WorkspaceValue } from "../../workspace/context";
import { HistoryImportDialog } from "./HistoryImportDialog";

const agent: Member = { id: "scout", kind: "agent", handle: "scout", displayName: "Scout", agent: { ownerMemberId: "me", runtime: "claude-code", gatewayId: "desk", workdir: "~/code/harbor" } };

function setup(gateways: Gateway[]) {
  const api = {
    historyFolders: vi.fn(() => Promise.resolve({ folders: [{ path: "/home/me/code/harbor", claudeCode: 2, codex: 0, lastActiveAt: new Date().toISOString() }] })),
    historySessions: vi.fn(() =>
      Promise.resolve({
        sessions: [
          { runtime: "claude-code", sessionId: "a", title: "Fix the cancel", messages: 4, startedAt: "2026-03-01T10:00:00Z", updatedAt: "2026-03-01T11:00:00Z" },
          { runtime: "claude-code", sessionId: "b", title: "Back off retries", messages: 9, startedAt: "2026-03-01T10:00:00Z", updatedAt: "2026-03-01T11:00:00Z", imported: true, newTurns: 3 },
        ],
      }),
    ),
  };
  const workspace = {
    me: { id: "me", kind: "human", handle: "me", displayName: "Mia Park" },
    state: { gateways: Object.fromEntries(gateways.map((g) => [g.id, g])) },
    api,
  };
  render(
    <ToastProvider>
      <WorkspaceContext.Provider value={workspace as unknown as WorkspaceValue}>
        <HistoryImportDialog chatId="chat" agent={agent} onClose={() => undefined} onImported={() => undefined} />
      </WorkspaceContext.Provider>
    </ToastProvider>,
  );
  return api;
}

const computer = (id: string, name: string, online: boolean): Gateway => ({ id, name, kind: "computer", online, ownerMemberId: "me", info: { historyImport: true } as Gateway["info"] });

// Drawing dialogs in jsdom is slow on a busy machine.
const COMPONENT_MS = 20_000;

describe("the history import dialog", () => {
  it("shows an offline computer's reason instead of folders, with no Try again", () => {
    const api = setup([computer("desk", "desk", false)]);
    expect(screen.getByText("desk is offline. Start Quorvane's gateway there to see its history.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Try again" })).toBeNull();
    expect(api.historyFolders).not.toHaveBeenCalled();
  }, COMPONENT_MS);

  it("tags a session with new turns, lets it be picked, and clears the picks when the computer changes", async () => {
    setup([computer("desk", "desk", true), computer("laptop", "laptop", true)]);
    const tagged = await screen.findByText("3 new turns");
    fireEvent.click(tagged.closest("li")!);
    fireEvent.click(screen.getByText("Fix the cancel").closest("li")!);
    expect(screen.getByRole("button", { name: "Review (2)" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Review (2)" }));
    expect(screen.getByText("Appends 3 new turns")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    fireEvent.mouseDown(screen.getByRole("button", { name: "Computer" }), { button: 0 });
    fireEvent.click(screen.getByRole("option", { name: "laptop" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Review" })).toHaveProperty("disabled", true));
  }, COMPONENT_MS);
});
