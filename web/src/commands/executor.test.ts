import "./pinnedClock";
import { describe, expect, it, vi } from "vitest";
import { ApiError } from "../api/request";
import type { Conversation, Member, Message, Run } from "../api/types";
import { BUILTIN_COMMANDS, RESERVED_COMMAND_NAMES } from "./builtins";
import { runCommandLine, type CommandDeps } from "./executor";
import { buildCommandRegistry, type CommandEnv } from "./language";

const maya: Member = { id: "p1", kind: "human", handle: "maya", displayName: "Maya Chen", role: "owner", status: null };
const theo: Member = { id: "p2", kind: "human", handle: "theo", displayName: "Theo Park" };
const scout: Member = { id: "a1", kind: "agent", handle: "scout", displayName: "Scout", agent: { ownerMemberId: "p1", runtime: "claude-code", gatewayId: null } };
const quill: Member = { id: "a2", kind: "agent", handle: "quill", displayName: "Quill", agent: { ownerMemberId: "p2", runtime: "codex", gatewayId: null } };
const members = [maya, theo, scout, quill];
const room: Conversation = { id: "r1", kind: "room", name: "general", topic: "Old", memberIds: ["p1", "p2"], notify: "mentions" };
const commands = buildCommandRegistry({ builtins: BUILTIN_COMMANDS, reserved: RESERVED_COMMAND_NAMES, custom: [], relays: [], skills: [] });
const run = (id: string, agent: string): Run => ({ id, agentMemberId: agent, roomId: "r1", status: "running", createdAt: "" });

function setup(overrides: Partial<CommandDeps> = {}, apiOverrides: Record<string, unknown> = {}) {
  const toasts: { message: string; options?: { tone?: string; action?: string; onAction?: () => void } }[] = [];
  const api = {
    updateRoom: vi.fn(async (_id: string, fields: Record<string, unknown>) => ({ ...room, ...fields })),
    setNotify: vi.fn(async (_id: string, notify: string) => ({ ...room, notify })),
    updateMe: vi.fn(async (fields: Record<string, unknown>) => ({ member: { ...maya, ...fields } })),
    cancelRun: vi.fn(async () => ({})),
    retryRun: vi.fn(async () => ({})),
    approveRun: vi.fn(async () => ({})),
    declineRun: vi.fn(async () => ({})),
    postMessage: vi.fn(async () => ({})),
    pin: vi.fn(async () => ({})),
    scheduleMessage: vi.fn(async () => ({ id: "s1" })),
    cancelScheduled: vi.fn(async () => ({})),
    ...apiOverrides,
  };
  const client = {
    catchup: vi.fn(async () => {
      throw new ApiError("Choose an agent.", 409);
    }),
    chatModel: vi.fn(async () => ({ model: "opus", agentModel: "sonnet" })),
    setChatModel: vi.fn(async (_id: string, model: string | null) => ({ model })),
    exportLink: vi.fn(),
  };
  const deps: CommandDeps = {
    api: api as never,
    commands: client as never,
    github: {} as never,
    feeds: {} as never,
    agentTools: {} as never,
    statusReporters: {} as never,
    standIns: {
      away: vi.fn(async () => {
        throw new ApiError("Not found.", 404);
      }),
      mine: vi.fn(async () => null),
      endPeriod: vi.fn(),
    },
    conversation: room,
    threadRootId: null,
    context: { place: "room", inThread: false, roomId: "r1", decisions: 0, running: 0, canAttach: true },
    me: maya,
    member: (id) => members.find((m) => m.id === id),
    where: "#general",
    messages: () => [],
    replies: () => [],
    findMessage: () => undefined,
    activeRuns: () => [],
    approvals: () => [],
    permissions: () => [],
    usableAgents: () => [],
    canUse: () => true,
    canManage: () => true,
    hasFeature: () => false,
    lastRead: () => null,
    upsertConversation: vi.fn(),
    upsertMember: vi.fn(),
    toast: (message, options) => toasts.push({ message, options }),
    actions: { attach: () => undefined, clip: () => undefined, poll: () => undefined },
    reloadCatalog: vi.fn(),
    openConversation: vi.fn(),
    search: vi.fn(),
    openSettings: vi.fn(),
    openUrl: vi.fn(),
    dispatch: vi.fn(),
    customCommand: () => undefined,
    ...overrides,
  };
  const env: CommandEnv = {
    now: new Date(2026, 5, 10, 14),
    members: members.map((m) => ({ id: m.id, handle: m.handle, name: m.displayName, kind: m.kind })),
    meId: "p1",
    dayFirst: false,
  };
  const exec = (line: string) => runCommandLine(line, commands, env, deps);
  return { exec, api, client, deps, toasts };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("running commands", () => {
  it("sets a topic, and a failing Undo shows a danger toast", async () => {
    const { exec, api, toasts } = setup();
    expect(await exec("/topic Launch week")).toEqual({ kind: "done" });
    expect(api.updateRoom).toHaveBeenCalledWith("r1", { topic: "Launch week" });
    expect(toasts[0]).toMatchObject({ message: "Topic set.", options: { action: "Undo" } });
    api.updateRoom.mockRejectedValueOnce(new Error("You can't change this room."));
    toasts[0]!.options!.onAction!();
    await flush();
    expect(api.updateRoom).toHaveBeenLastCalledWith("r1", { topic: "Old" });
    expect(toasts[1]).toEqual({ message: "You can't change this room.", options: { tone: "danger" } });
  });

  it("offers to send an unknown command as text, and says what isn't available", async () => {
    const { exec } = setup();
    expect(await exec("/nope x")).toMatchObject({ kind: "error", sendAsText: "/nope x" });
    expect(await exec("/todo Buy milk")).toEqual({ kind: "error", message: "To-dos aren't available here." });
    expect(await exec("/github list")).toEqual({ kind: "error", message: "This server can't follow GitHub repositories yet. It needs updating." });
    expect(await exec("/github help")).toMatchObject({ kind: "result", title: "GitHub in this room", insertable: false });
    expect(await exec("/export thread")).toEqual({ kind: "error", message: "Open a thread to export it, or use /export room." });
    expect(await exec("/dnd off")).toEqual({ kind: "error", message: "Do not disturb isn't on." });
    expect(await exec("/invite @theo")).toEqual({ kind: "error", message: "Theo Park is already here." });
  });

  it("stops what it can and reports the rest", async () => {
    const { exec, api, toasts } = setup(
      { context: { place: "room", inThread: false, roomId: "r1", decisions: 0, running: 2, canAttach: true }, activeRuns: () => [run("x1", "a1"), run("x2", "a2")] },
      { cancelRun: vi.fn(async (id: string) => (id === "x2" ? Promise.reject(new Error("Quill's computer is offline.")) : {})) },
    );
    expect(await exec("/stop")).toEqual({ kind: "error", message: "Quill's computer is offline." });
    expect(toasts).toEqual([{ message: "Stopped Scout.", options: expect.objectContaining({ action: "Retry" }) }]);
    toasts[0]!.options!.onAction!();
    expect(api.retryRun).toHaveBeenCalledWith("x1");
    expect(api.retryRun).not.toHaveBeenCalledWith("x2");
    expect(await exec("/stop @quill")).toEqual({ kind: "error", message: expect.any(String) });
  });

  it("decides one waiting approval at once and asks which of two, posting a decline's reason", async () => {
    const approval = (id: string) => ({ run: { ...run(id, "a1"), status: "approval" as const, requestedBy: "p2", threadRootId: "root" }, text: "Deploy", where: "" });
    const context = { place: "room" as const, inThread: false, roomId: "r1", decisions: 1, running: 0, canAttach: true as const };
    const one = setup({ context, approvals: () => [approval("x1")] });
    expect(await one.exec("/decline Too risky")).toEqual({ kind: "done" });
    expect(one.api.declineRun).toHaveBeenCalledWith("x1");
    expect(one.api.postMessage).toHaveBeenCalledWith("r1", "Declined: Too risky", "root");
    expect(one.toasts[0]!.message).toBe("Declined Scout's request.");
    const two = setup({ context: { ...context, decisions: 2 }, approvals: () => [approval("x1"), approval("x2")] });
    const pick = await two.exec("/approve");
    expect(pick).toMatchObject({ kind: "pick", title: "Approve which?", options: [{ id: "run:x1" }, { id: "run:x2" }] });
    if (pick.kind === "pick") expect(await pick.choose("run:x2")).toEqual({ kind: "done" });
    expect(two.api.approveRun).toHaveBeenCalledWith("x2");
  });

  it("asks for a catch-up agent, or says there is none", async () => {
    const none = setup();
    expect(await none.exec("/catchup")).toEqual({ kind: "error", message: "You have no agent to catch you up. Set one up, or ask someone to share theirs." });
    const some = setup({ usableAgents: () => [scout] });
    expect(await some.exec("/catchup")).toMatchObject({ kind: "pick", title: "Which agent catches you up?", options: [{ id: "a1", label: "Scout", detail: "@scout" }] });
  });

  it("falls back to a palm-tree status when away isn't supported, and pins once", async () => {
    const { exec, api, toasts } = setup({ messages: () => [{ id: "m1", pinned: true, kind: "message" } as Message] });
    expect(await exec("/away until Mon")).toEqual({ kind: "done" });
    expect(api.updateMe).toHaveBeenCalledWith({ status: { emoji: "🌴", text: "Away until Mon", expiresAt: new Date(2026, 5, 15).toISOString() } });
    expect(toasts[0]).toMatchObject({ message: "Away until Mon. A stand-in can reply for you while you're away.", options: { action: "Set one up" } });
    expect(await exec("/pin")).toEqual({ kind: "error", message: "That one's already pinned." });
  });

  it("schedules with Undo, and sets a chat's model back to its default", async () => {
    const { exec, api, toasts } = setup();
    expect(await exec("/schedule tomorrow 9am Standup")).toEqual({ kind: "done" });
    expect(api.scheduleMessage).toHaveBeenCalledWith({ roomId: "r1", parentId: null, body: "Standup", sendAt: new Date(2026, 5, 11, 9).toISOString() });
    expect(toasts[0]!.message).toBe("Scheduled for tomorrow 09:00.");
    toasts[0]!.options!.onAction!();
    expect(api.cancelScheduled).toHaveBeenCalledWith("s1");

    const chat = setup({
      conversation: { id: "c1", kind: "agent", agentId: "a1", memberIds: ["p1", "a1"] },
      context: { place: "agent", inThread: false, roomId: "c1", decisions: 0, running: 0, canAttach: true, managesChatAgent: true, chatRuntime: "claude-code" },
    });
    expect(await chat.exec("/model default")).toEqual({ kind: "done" });
    expect(chat.client.setChatModel).toHaveBeenCalledWith("c1", null);
    expect(chat.toasts[0]!.message).toBe("This chat is back on Scout's own model.");
  });
});
