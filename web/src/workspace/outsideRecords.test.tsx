import { act, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createApiClient } from "../api/client";
import { onWorkspaceEvent } from "../api/events";
import type { ServerEvent } from "../api/types";
import { SidebarNav, type SidebarNavProps } from "./SidebarNav";
import { WorkspaceHeader } from "./WorkspaceSwitcher";
import { ME, THEO, renderWorkspace, room } from "./testHarness";

// The workspace's first answers and its events as the server may send them, read where they enter:
// a record that can't be read costs only itself, and the window around it carries on.

const noop = () => {};
const sidebar: SidebarNavProps = {
  activeId: null,
  activePage: null,
  openConversation: noop,
  openAgentChat: noop,
  openSearch: noop,
  newMessage: noop,
  createRoom: noop,
  browseRooms: noop,
  openNotes: noop,
  openSettings: noop,
  onAddServer: noop,
  openPage: noop,
};

/** A client of the real kind whose server answers `answers` by path. */
function serverAnswering(answers: Record<string, unknown>) {
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string) => new Response(JSON.stringify(answers[new URL(url).pathname] ?? []), { status: 200 })),
  );
  return createApiClient("https://harbor.example", "tok", "w1");
}

function renderWindow(answers: Record<string, unknown>) {
  const server = serverAnswering(answers);
  return renderWorkspace({
    prepare: (api) => {
      api.members.mockImplementation(() => server.members());
      api.conversations.mockImplementation(() => server.conversations());
    },
    children: (
      <>
        <WorkspaceHeader rail={false} openSettings={noop} onAddServer={noop} />
        <SidebarNav {...sidebar} />
      </>
    ),
  });
}

describe("a workspace whose answers and events hold records that can't be read", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("draws its rooms, leaving out only what can't be read", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const harness = renderWindow({
      "/api/members": [ME, THEO, { ...THEO, id: "odd", handle: 42 }, { id: "x", kind: "robot", handle: "r", displayName: "R" }],
      "/api/conversations": [
        room("general", { agents: {} as never }),
        room("design", { observerIds: "theo" as never, unread: "2" as never }),
        { ...room("n42"), name: 42 },
        { id: "d1", kind: "dm", name: "", memberIds: [ME.id, THEO.id], agents: {} },
      ],
    });
    await waitFor(() => expect(screen.getByText("design")).toBeInTheDocument());
    expect(screen.getByText("general")).toBeInTheDocument();
    const { state } = harness.workspace();
    expect(state.conversations.keys().sort()).toEqual(["d1", "design", "general"]);
    expect(state.conversations.get("general")!.agents).toBeUndefined();
    expect(state.conversations.get("design")).toMatchObject({ observerIds: [], unread: undefined });
    expect(Object.keys(state.members).sort()).toEqual(["me", "theo"]);
  });

  it.each<[string, ServerEvent]>([
    ["a workspace whose name is a number", { type: "workspace.updated", workspace: { id: "w1", name: 42, capabilities: {} } }],
    ["a workspace that isn't one", { type: "workspace.updated", workspace: "Harbor" }],
    ["a member whose handle is a number", { type: "member.updated", member: { ...THEO, handle: 42 } }],
    ["a conversation whose name is an object", { type: "conversation.updated", conversation: { ...room("general"), name: { en: "general" } } }],
    ["a message without a room", { type: "message.created", message: { id: "x1", roomId: 7, kind: "message", body: "hi", createdAt: "2025-01-02T10:00:00.000Z" } }],
  ])("leaves the window as it was after an event carrying %s, and no listener hears it", async (_, event) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const harness = renderWindow({ "/api/members": [ME, THEO], "/api/conversations": [room("general")] });
    await waitFor(() => expect(screen.getByText("general")).toBeInTheDocument());
    const before = harness.workspace().state;
    const heard: ServerEvent[] = [];
    const stop = onWorkspaceEvent((e) => heard.push(e));
    try {
      await act(async () => harness.stream.event(event));
    } finally {
      stop();
    }
    expect(heard).toEqual([]);
    expect(harness.workspace().state).toBe(before);
    expect(screen.getAllByText("Harbor Lab").length).toBeGreaterThan(0);
    expect(screen.getByText("general")).toBeInTheDocument();
  });

  it("takes in what it can read of an event's record, without the fields of other types", async () => {
    const harness = renderWindow({ "/api/members": [ME, THEO], "/api/conversations": [room("general")] });
    await waitFor(() => expect(screen.getByText("general")).toBeInTheDocument());
    const heard: ServerEvent[] = [];
    const stop = onWorkspaceEvent((e) => heard.push(e));
    try {
      await act(async () => harness.stream.event({ type: "workspace.updated", workspace: { id: "w1", name: "Harbor Lab 2", logoUrl: "javascript:alert(1)", capabilities: { files: "yes" } } }));
      await act(async () => harness.stream.event({ type: "member.updated", member: { ...THEO, displayName: "Theo P.", title: 7 } }));
    } finally {
      stop();
    }
    const { state } = harness.workspace();
    expect(state.workspace).toMatchObject({ name: "Harbor Lab 2", logoUrl: undefined, capabilities: { files: false } });
    expect(state.members.theo).toEqual({ ...THEO, displayName: "Theo P." });
    expect(heard.map((e) => e.type)).toEqual(["workspace.updated", "member.updated"]);
    expect((heard[1]!.member as { title?: unknown }).title).toBeUndefined();
    expect(screen.getAllByText("Harbor Lab 2").length).toBeGreaterThan(0);
  });

  it("takes what an area hands over as the server answered it, read", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const harness = renderWindow({ "/api/members": [ME, THEO], "/api/conversations": [room("general")] });
    await waitFor(() => expect(screen.getByText("general")).toBeInTheDocument());
    act(() => harness.workspace().upsertConversation({ ...room("ops"), agents: {} as never }));
    act(() => harness.workspace().upsertConversation({ ...room("bad"), kind: "channel" as never }));
    act(() => harness.workspace().upsertMember({ ...THEO, handle: 42 as never }));
    await waitFor(() => expect(screen.getByText("ops")).toBeInTheDocument());
    const { state } = harness.workspace();
    expect(state.conversations.get("ops")!.agents).toBeUndefined();
    expect(state.conversations.has("bad")).toBe(false);
    expect(state.members.theo).toEqual(THEO);
  });
});
