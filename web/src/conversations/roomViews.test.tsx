import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Conversation, Member } from "../api/types";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { HighlightedExcerpt } from "./ActivityPage";
import { useListKeys } from "./activityRows";
import { ArchiveRoomDialog } from "./RoomLifecycle";
import { CreateRoomDialog, EditRoomDialog } from "./RoomDialogs";
import type { OwnerAsk } from "../agents/ownerAccessApi";
import { allowedAccess, OwnerAskCard } from "./NeedsSection";
import { PersistentMap } from "../lib/persistentMap";

const ME: Member = { id: "me", kind: "human", handle: "maya", displayName: "Maya Chen", role: "owner" };
const THEO: Member = { id: "theo", kind: "human", handle: "theo", displayName: "Theo Park" };
const SCOUT: Member = { id: "scout", kind: "agent", handle: "scout", displayName: "Scout", agent: { ownerMemberId: "me", runtime: "codex", gatewayId: null } };
const ROOM: Conversation = { id: "r1", kind: "room", name: "ops", topic: "", memberIds: ["me"], icon: "hash", color: "slate", createdBy: "me" };

function workspace(features: string[], api: Record<string, unknown> = {}) {
  const members: Record<string, Member> = { me: ME, theo: THEO, scout: SCOUT };
  return {
    me: ME,
    account: { server: "https://harbor.example", token: "t" },
    state: { workspace: { id: "w", name: "Harbor Lab", capabilities: { features } }, conversations: PersistentMap.from({ r1: ROOM }), archived: {}, members },
    people: [ME, THEO],
    agents: [SCOUT],
    canUseAgent: () => true,
    member: (id: string) => members[id],
    displayName: (id: string) => members[id]?.displayName ?? "Removed member",
    upsertConversation: vi.fn(),
    api: { browseRooms: vi.fn(() => Promise.resolve([{ id: "x", name: "taken", joined: false }])), ...api },
  } as unknown as WorkspaceValue;
}

function mount(ws: WorkspaceValue, ui: React.ReactNode) {
  return render(
    <ToastProvider>
      <WorkspaceContext.Provider value={ws}>
        {ui}
      </WorkspaceContext.Provider>
    </ToastProvider>,
  );
}

describe("what the room dialogs send", () => {
  it.each<[string, string[], Record<string, unknown>]>([
    ["without room icons", [], { name: "ops-2", topic: "" }],
    ["with room icons only", ["room-icons"], { name: "ops-2", topic: "", icon: "rocket" }],
    ["with icons and colours", ["room-icons", "room-appearance"], { name: "ops-2", topic: "", icon: "rocket", color: "coral" }],
  ])("edit %s", async (_, features, sent) => {
    const updateRoom = vi.fn(() => Promise.resolve(ROOM));
    const ws = workspace(features, { updateRoom });
    mount(ws, <EditRoomDialog room={ROOM} onClose={() => undefined} />);
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "ops-2" } });
    if (features.includes("room-icons")) fireEvent.click(screen.getByRole("radio", { name: "Launch" }));
    if (features.includes("room-appearance")) fireEvent.click(screen.getByRole("radio", { name: "coral" }));
    if (!features.includes("room-icons")) expect(screen.getByText(/Icons can't be changed yet: harbor.example needs a server update./)).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(updateRoom).toHaveBeenCalledWith("r1", sent));
  }, 20_000);

  it("create refuses a name taken by an unjoined public room, and a public room sends no agents", async () => {
    const createRoom = vi.fn(() => Promise.resolve({ ...ROOM, id: "r2", name: "launch-plan" }));
    const ws = workspace([], { createRoom });
    mount(ws, <CreateRoomDialog onClose={() => undefined} onCreated={() => undefined} />);
    await waitFor(() => expect(ws.api.browseRooms).toHaveBeenCalled());
    fireEvent.change(screen.getByLabelText("Room name"), { target: { value: "#Taken" } });
    expect(await screen.findByText("#taken is taken. Try another.")).toBeInTheDocument();

    fireEvent.click(screen.getByRole("radio", { name: /Private/ }));
    fireEvent.click(screen.getByRole("checkbox", { name: /Scout/ }));
    fireEvent.click(screen.getByRole("radio", { name: /Public/ }));
    fireEvent.change(screen.getByLabelText("Room name"), { target: { value: "Launch Plan" } });
    fireEvent.click(screen.getByRole("button", { name: "Create room" }));
    await waitFor(() => expect(createRoom).toHaveBeenCalledWith({ name: "launch-plan", topic: "", private: false, memberIds: [], agentIds: [] }));
  });
});

describe("undo that fails", () => {
  it("says so in a danger toast", async () => {
    const archiveRoom = vi.fn(() => Promise.resolve({ ...ROOM, archivedAt: "2026-01-01T00:00:00Z" }));
    const restoreRoom = vi.fn(() => Promise.reject(new Error("That room doesn't exist any more.")));
    mount(workspace(["room-archive"], { archiveRoom, restoreRoom }), <ArchiveRoomDialog room={ROOM} onClose={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: "Archive room" }));
    fireEvent.click(await screen.findByRole("button", { name: "Undo" }));
    expect(await screen.findByText("Couldn't undo the archive: That room doesn't exist any more.")).toBeInTheDocument();
  });
});

describe("HighlightedExcerpt", () => {
  it("marks from text and never reads HTML", () => {
    const { container } = render(<HighlightedExcerpt text={"see «<img src=x onerror=alert(1)>» here"} />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("mark")?.textContent).toBe("<img src=x onerror=alert(1)>");
  });
});

describe("useListKeys", () => {
  function List({ toggleSave }: { toggleSave: (i: number) => void }) {
    useListKeys({ count: 2, selected: 0, select: () => undefined, rowId: (i) => `row-${i}`, open: () => undefined, toggleRead: () => undefined, toggleSave });
    return (
      <>
        <input aria-label="Note" />
        <div contentEditable suppressContentEditableWarning aria-label="Editor" />
      </>
    );
  }
  it("ignores keys typed into a text field or editable text", () => {
    const toggleSave = vi.fn();
    render(<List toggleSave={toggleSave} />);
    fireEvent.keyDown(screen.getByLabelText("Note"), { key: "s" });
    fireEvent.keyDown(screen.getByLabelText("Editor"), { key: "s" });
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    expect(toggleSave).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "s" });
    expect(toggleSave).toHaveBeenCalledWith(0);
  });
});

describe("OwnerAskCard", () => {
  const ask = (fields: Partial<OwnerAsk> = {}): OwnerAsk => ({
    id: "a1",
    kind: "owner",
    agentId: "scout",
    requesterId: "theo",
    status: "open",
    canDecide: true,
    access: { folders: [{ path: "~/docs", edit: true }], commands: [], web: [] },
    question: "Can Scout update the docs?",
    why: "",
    triggerExcerpt: "",
    createdAt: "2026-01-01T00:00:00Z",
    decidedBy: null,
    decidedAt: null,
    granted: null,
    reason: null,
    ...fields,
  });

  it("a question alone starts in reply mode without Back", () => {
    mount(workspace([]), <OwnerAskCard ask={ask({ access: { folders: [], commands: [], web: [] } })} />);
    expect(screen.getByLabelText("Your answer")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Back" })).toBeNull();
    expect(screen.getByRole("button", { name: "Send answer" })).toBeDisabled();
  });

  it("unticking a folder turns off its edit box; nothing ticked cannot be allowed; edit alone unticked allows read-only", async () => {
    mount(workspace([]), <OwnerAskCard ask={ask()} />);
    const [folder, edit] = screen.getAllByRole("checkbox");
    fireEvent.click(folder!);
    expect(edit).toBeDisabled();
    expect(screen.getByRole("button", { name: "Pick something to allow" })).toBeDisabled();
    fireEvent.click(folder!);
    fireEvent.click(edit!);
    expect(screen.getByRole("button", { name: "Allow" })).toBeEnabled();
    expect(edit).not.toBeChecked();
    const access = { folders: [{ path: "~/docs", edit: true }], commands: ["Bash(npm test)"], web: [] };
    expect(allowedAccess(access, new Set(["folder:~/docs", "command:Bash(npm test)"]))).toEqual({ folders: [{ path: "~/docs", edit: false }], commands: ["Bash(npm test)"], web: [] });
    expect(allowedAccess(access, new Set(["edit:~/docs"]))).toEqual({ folders: [], commands: [], web: [] });
    expect(allowedAccess(access, new Set(["folder:~/docs", "edit:~/docs"])).folders).toEqual([{ path: "~/docs", edit: true }]);
  });

  it("a settled ask shows who decided", () => {
    mount(workspace([]), <OwnerAskCard ask={ask({ status: "declined", canDecide: false, decidedBy: "me", reason: "Not now" })} />);
    expect(screen.getByText("Maya declined: Not now")).toBeInTheDocument();
  });
});
