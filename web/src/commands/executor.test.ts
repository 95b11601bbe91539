import "./pinnedClock";
import { describe, expect, it, vi } from "vitest";
import { ApiError } from "../api/request";
import type { CreateTodoBody, TodoPatch } from "../work/types";
import type { Conversation, Member, Message, Run, Todo } from "../api/types";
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
    } as never,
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
    openUrl: vi.fn(async () => true),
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
    expect(toasts[0]!.message).toBe("Scheduled for tomorrow 9:00 AM.");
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

describe("/resume in an agent chat", () => {
  const past = [
    { id: "k0", title: "Now", current: true },
    { id: "k1", title: "Upload limits", lastMessageAt: "2026-06-01T10:00:00Z" },
    { id: "k2", title: "Sync retries", lastMessageAt: "2026-06-02T10:00:00Z" },
  ];
  const chat = (onResume?: () => void) => {
    const continueChatConversation = vi.fn(async () => ({}));
    return {
      continueChatConversation,
      ...setup(
      {
        conversation: { id: "c1", kind: "agent", agentId: "a1", memberIds: ["p1", "a1"] },
        context: { place: "agent", inThread: false, roomId: "c1", decisions: 0, running: 0, canAttach: true, managesChatAgent: true, chatRuntime: "claude-code" },
        onResume,
      },
        { chatConversations: vi.fn(async () => past), continueChatConversation },
      ),
    };
  };

  it.each([
    ["no words", "/resume", true],
    ["words nothing matches", "/resume deploys", true],
    ["words two titles match", "/resume s", false],
  ] as const)("with %s opens the past conversations when the chat offers them", async (_name, line, opens) => {
    const onResume = vi.fn();
    const outcome = await chat(onResume).exec(line);
    if (opens) {
      expect(outcome).toEqual({ kind: "done" });
      expect(onResume).toHaveBeenCalledOnce();
    } else {
      expect(outcome).toMatchObject({ kind: "pick", title: "Go back to which conversation?", options: [{ id: "k1" }, { id: "k2" }] });
      expect(onResume).not.toHaveBeenCalled();
    }
  });

  it("goes straight back to the one match, and asks with a pick where the chat offers no list", async () => {
    const onResume = vi.fn();
    const one = chat(onResume);
    expect(await one.exec("/resume upload")).toEqual({ kind: "done" });
    expect(one.continueChatConversation).toHaveBeenCalledWith("c1", "k1");
    expect(one.toasts[0]!.message).toBe("Back in “Upload limits”.");
    expect(onResume).not.toHaveBeenCalled();
    expect(await chat().exec("/resume")).toMatchObject({ kind: "pick", options: [{ label: "Upload limits" }, { label: "Sync retries" }] });
  });
});

describe("what a command says it did", () => {
  const link = { url: "https://harbor.example/exports/e1.md", messages: 12, filename: "general.md" };
  it.each<[string, () => Promise<boolean>, { kind: string; message?: string }, string[]]>([
    ["opened", async () => true, { kind: "done" }, ["Exporting 12 messages: your browser downloads general.md."]],
    ["refused", async () => false, { kind: "error", message: "The export of 12 messages is ready, but its address isn't one the app opens." }, []],
    [
      "failed",
      () => Promise.reject(new Error("No program opens web pages here.")),
      { kind: "error", message: "The export of 12 messages is ready, but it couldn't be opened: No program opens web pages here." },
      [],
    ],
  ])("/export tells a download only when its address %s", async (_case, openUrl, outcome, said) => {
    const { exec, client, toasts } = setup({ openUrl: vi.fn(openUrl) });
    client.exportLink.mockResolvedValue(link);
    expect(await exec("/export room")).toEqual(outcome);
    expect(toasts.map((t) => t.message)).toEqual(said);
  });

  it.each([
    ["/schedule tomorrow 9am Standup", "Scheduled for tomorrow 9:00 AM."],
    ["/remember @scout Deploys happen on Tuesdays", "Scout will remember that."],
  ])("%s offers Undo only when the answer names what to undo", async (line, message) => {
    const { exec, toasts } = setup({}, { scheduleMessage: vi.fn(async () => ({})), remember: vi.fn(async () => ({})), forget: vi.fn() });
    expect(await exec(line)).toEqual({ kind: "done" });
    expect(toasts).toEqual([{ message, options: undefined }]);
  });

  it("/remember's Undo forgets what it added", async () => {
    const forget = vi.fn(async () => ({}));
    const { exec, toasts } = setup({}, { remember: vi.fn(async () => ({ id: "mem1" })), forget });
    await exec("/remember @scout Deploys happen on Tuesdays");
    toasts[0]!.options!.onAction!();
    expect(forget).toHaveBeenCalledWith("a1", "mem1");
  });
});

describe("to-do commands", () => {
  function todoStore(list: Todo[] = []) {
    let n = 0;
    return {
      list,
      create: vi.fn(async (body: CreateTodoBody) => ({ id: `t${++n}`, status: "open", ownerId: "p1", createdAt: "", ...body }) as Todo),
      update: vi.fn(async (id: string, patch: TodoPatch) => ({ ...list.find((t) => t.id === id)!, ...patch }) as Todo),
      reload: vi.fn(async () => undefined),
      open: vi.fn(),
      api: { handOff: vi.fn(async () => ({}) as never) },
    };
  }
  const thread = (todos: ReturnType<typeof todoStore>, body = "  Check the **export** button\non Safari ") =>
    setup({ todos, threadRootId: "m1", findMessage: (id) => (id === "m1" ? ({ id: "m1", kind: "message", body, authorMemberId: "p2" } as Message) : undefined) });

  it("makes a to-do from a thread's first message, for a person, due on a day", async () => {
    const todos = todoStore();
    const { exec, toasts } = thread(todos);
    expect(await exec("/todo @theo by Fri")).toEqual({ kind: "done" });
    expect(todos.create).toHaveBeenCalledWith({
      title: "Check the export button on Safari",
      sourceMessageId: "m1",
      roomId: "r1",
      dueAt: new Date(2026, 5, 12, 23).toISOString(),
      allDay: true,
      assigneeId: "p2",
    });
    expect(toasts[0]!.message).toBe("Added “Check the export button on Safari” for Theo Park, due Fri.");
    toasts[0]!.options!.onAction!();
    expect(todos.open).toHaveBeenCalledWith("t1");
    const none = setup({ todos: todoStore() });
    expect(await none.exec("/todo")).toEqual({ kind: "error", message: "Write the to-do: /todo Send the invoice Fri" });
  });

  it("hands a to-do for an agent over in the thread, and says so with the time it was given", async () => {
    const todos = todoStore();
    const { exec, toasts } = thread(todos);
    expect(await exec("/todo Rename the flag @scout by tomorrow 5pm")).toEqual({ kind: "done" });
    expect(todos.create.mock.calls[0]![0]).toMatchObject({ title: "Rename the flag", dueAt: new Date(2026, 5, 11, 17).toISOString(), allDay: false });
    expect(todos.create.mock.calls[0]![0]).not.toHaveProperty("assigneeId");
    expect(todos.api.handOff).toHaveBeenCalledWith("t1", { agentId: "a1", report: "thread", finish: "review" });
    expect(todos.reload).toHaveBeenCalled();
    expect(toasts[0]!.message).toBe("Added “Rename the flag” and handed to Scout, due tomorrow 5:00 PM.");
    // An agent that isn't shared is refused before anything is made.
    const refused = setup({ todos: todoStore(), canUse: () => false });
    expect(await refused.exec("/todo Rename it @quill")).toEqual({ kind: "error", message: "Quill isn't shared with you." });
  });

  it("reminds you or a teammate, never an agent", async () => {
    const todos = todoStore();
    const { exec, toasts } = setup({ todos });
    expect(await exec("/remind me to stretch in 2h")).toEqual({ kind: "done" });
    expect(todos.create).toHaveBeenLastCalledWith({ title: "stretch", remindAt: new Date(2026, 5, 10, 16).toISOString() });
    expect(toasts[0]!.message).toBe("I'll remind you today 4:00 PM: “stretch”.");
    expect(await exec("/remind @theo Fri to send the slides")).toEqual({ kind: "done" });
    expect(todos.create).toHaveBeenLastCalledWith({ title: "send the slides", remindAt: new Date(2026, 5, 12, 9).toISOString(), assigneeId: "p2" });
    expect(toasts[1]!.message).toBe("Theo Park gets a reminder Fri 9:00 AM: “send the slides”.");
    expect(await exec("/remind @scout Fri to check")).toEqual({ kind: "error", message: "Agents don't get reminders. To give Scout work, use /todo … @scout." });
  });

  it("hands this thread to an agent, and plans first when asked", async () => {
    const todos = todoStore();
    const { exec, toasts } = thread(todos);
    expect(await exec("/handoff @scout")).toEqual({ kind: "done" });
    expect(todos.create).toHaveBeenLastCalledWith({ title: "Check the export button on Safari", sourceMessageId: "m1" });
    expect(todos.api.handOff).toHaveBeenLastCalledWith("t1", { agentId: "a1", report: "thread", finish: "review" });
    expect(toasts[0]!.message).toBe("Handed to Scout as a to-do. It reports back in the thread.");
    const long = "x".repeat(250);
    expect(await exec(`/plan @scout ${long}`)).toEqual({ kind: "done" });
    expect(todos.create).toHaveBeenLastCalledWith({ title: "x".repeat(200), notes: long, sourceMessageId: "m1" });
    expect(todos.api.handOff).toHaveBeenLastCalledWith("t2", { agentId: "a1", instructions: expect.stringMatching(/^Plan first:/), report: "thread", finish: "review" });
    expect(toasts[1]!.message).toBe("Scout is drafting a plan. You approve it in To-dos before anything starts.");
    // Nothing here yet: it picks up the room, reporting in the private chat.
    const empty = setup({ todos: todoStore() });
    expect(await empty.exec("/handoff @scout")).toEqual({ kind: "done" });
    expect(empty.deps.todos!.create).toHaveBeenCalledWith({ title: "Pick up #general", sourceMessageId: null });
    expect(empty.toasts[0]!.message).toBe("Handed to Scout as a to-do. It reports back in your private chat.");
    const dm = setup({ todos: todoStore(), conversation: { id: "d1", kind: "dm", memberIds: ["p1", "p2"] } });
    expect(await dm.exec("/plan @scout tidy it")).toEqual({ kind: "error", message: "Scout isn't in this conversation. Bring it in first, so it can read it." });
  });

  it("sets up, lists and stops recurring jobs", async () => {
    const job = { id: "job1", title: "Sum up last week's PRs", status: "open", ownerId: "p1", createdAt: "", recurrence: { freq: "weekly", weekdays: [1] }, autoStart: true, agent: { memberId: "a1", state: "none" } } as Todo;
    const todos = todoStore([job, { ...job, id: "other", autoStart: false }]);
    const { exec, toasts } = setup({ todos });
    expect(await exec("/every monday 9am @scout sum up last week's PRs")).toEqual({ kind: "done" });
    expect(todos.create).toHaveBeenCalledWith({
      title: "sum up last week's PRs",
      dueAt: new Date(2026, 5, 15, 9).toISOString(),
      allDay: false,
      recurrence: { freq: "weekly", weekdays: [1] },
      autoStart: true,
    });
    expect(todos.api.handOff).toHaveBeenCalledWith("t1", { agentId: "a1", report: "chat", finish: "close", start: "due" });
    expect(toasts[0]!.message).toBe("Scout will do it every Monday at 9:00 AM, starting Mon. It reports in your private chat.");
    const list = await exec("/every list");
    expect(list).toMatchObject({ kind: "pick", title: "Your recurring jobs", options: [{ id: "job1", label: "Scout: Sum up last week's PRs", detail: "every Monday" }] });
    expect(await exec("/every stop nothing like it")).toEqual({ kind: "error", message: "No recurring job matches “nothing like it”. /every list shows them." });
    expect(await exec("/every stop sum up")).toEqual({ kind: "done" });
    expect(todos.update).toHaveBeenCalledWith("job1", { recurrence: null, autoStart: false });
    toasts[1]!.options!.onAction!();
    expect(todos.update).toHaveBeenLastCalledWith("job1", { recurrence: { freq: "weekly", weekdays: [1] }, autoStart: true });
    expect(await setup({ todos: todoStore() }).exec("/every")).toEqual({ kind: "error", message: "No recurring jobs yet. /every monday 9am @scout sum up last week's PRs" });
  });
});
