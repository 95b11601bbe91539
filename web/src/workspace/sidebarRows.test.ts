import type { Conversation, Member, Run } from "../api/types";
import { initialWorkspaceState, type WorkspaceState } from "./rules";
import { agentRows, agentRowTitle, agentRowTrail, rowCount, rowUnread, sortedRooms } from "./sidebarRows";
import { PersistentMap } from "../lib/persistentMap";

describe("row counts", () => {
  it.each([
    ["unread messages", { unread: 3, notify: "mentions" }, 3, true],
    ["nothing unread", { unread: 0, notify: "all" }, 0, false],
    ["silenced without mentions", { unread: 3, mentions: 0, notify: "off" }, 0, false],
    ["silenced with a mention", { unread: 3, mentions: 1, notify: "off" }, 3, false],
  ] as const)("%s", (_, fields, count, unread) => {
    const conversation: Conversation = { id: "r", kind: "room", memberIds: [], ...fields };
    expect(rowCount(conversation)).toBe(count);
    expect(rowUnread(conversation)).toBe(unread);
  });

  it("sorts rooms by name in locale order", () => {
    const rooms = { b: { id: "b", kind: "room", name: "beta", memberIds: [] }, a: { id: "a", kind: "room", name: "Alpha", memberIds: [] } } as const;
    expect(sortedRooms(Object.values(rooms) as unknown as Conversation[]).map((r) => r.name)).toEqual(["Alpha", "beta"]);
  });
});

describe("agent rows", () => {
  const ME = "me";
  const agent = (id: string, fields: Partial<Member["agent"]> = {}): Member => ({
    id,
    kind: "agent",
    handle: id,
    displayName: id.toUpperCase(),
    agent: { ownerMemberId: ME, runtime: "claude-code", gatewayId: "gw", shareMode: "private", ...fields },
  });
  const run = (id: string, agentMemberId: string, status: Run["status"]): Run => ({ id, agentMemberId, roomId: "elsewhere", status, createdAt: "2025-01-01T00:00:00Z" });

  function workspace(fields: Partial<WorkspaceState>): WorkspaceState {
    return { ...initialWorkspaceState({ id: "w", name: "W", capabilities: { files: false, mail: false, maxUploadBytes: 0, transcription: "off" } }, null), ...fields };
  }

  it("counts approvals and permission requests even while the agent works", () => {
    const state = workspace({
      members: { a: agent("a"), theo: { id: "theo", kind: "human", handle: "theo", displayName: "Theo Park" } },
      gateways: { gw: { id: "gw", name: "pc", kind: "computer", online: true } },
      runs: { r1: run("r1", "a", "running") },
      approvals: [
        { run: run("x1", "a", "approval"), text: "", where: "#ops" },
        { run: run("x2", "a", "approval"), text: "", where: "#ops" },
      ],
    });
    const [row] = agentRows(state, ME).rows;
    expect(row).toMatchObject({ working: true, online: true, waiting: 2 });
    expect(agentRowTrail(row!)).toEqual({ text: "2 waiting", tone: "ask" });
    expect(agentRowTitle(row!, ME, "Maya Chen")).toBe("A · Claude Code · working · 2 waiting for your approval");
  });

  it("lists an agent no longer shared only when a chat with it exists, and orphaned chats", () => {
    const chat: Conversation = { id: "c", kind: "agent", agentId: "b", memberIds: [ME, "b"] };
    const lost: Conversation = { id: "l", kind: "agent", agentId: "gone", memberIds: [ME] };
    const state = workspace({
      members: {
        b: agent("b", { ownerMemberId: "theo", runtime: "codex", gatewayId: null }),
        c: agent("c", { ownerMemberId: "theo" }),
        theo: { id: "theo", kind: "human", handle: "theo", displayName: "Theo Park" },
      },
      conversations: PersistentMap.from({ c: chat, l: lost }),
    });
    const { rows, orphans } = agentRows(state, ME);
    expect(rows.map((r) => r.agent.id)).toEqual(["b"]);
    expect(rows[0]).toMatchObject({ usable: false, online: false });
    expect(agentRowTrail(rows[0]!)).toEqual({ text: "Offline", tone: "off" });
    expect(agentRowTitle(rows[0]!, ME, "Theo Park")).toBe("B · Theo's · Codex · computer offline · no longer shared with you");
    expect(orphans.map((c) => c.id)).toEqual(["l"]);
  });
});
