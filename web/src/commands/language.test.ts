import "./pinnedClock";
import { describe, expect, it } from "vitest";
import { BUILTIN_COMMANDS, RESERVED_COMMAND_NAMES } from "./builtins";
import {
  buildCommandRegistry,
  commandUsage,
  findCommand,
  parseCommandLine,
  parseSlashInput,
  rankCommands,
  readCommand,
  tokenizeArgs,
  type CommandContext,
  type CommandEnv,
  type MemberRef,
} from "./language";

const scout: MemberRef = { id: "a1", handle: "scout", name: "Scout", kind: "agent" };
const roven: MemberRef = { id: "p2", handle: "roven", name: "Roven Hale", kind: "human" };
const env: CommandEnv = { now: new Date(2026, 5, 10, 14), members: [scout, roven], meId: "p1", dayFirst: false };
const room: CommandContext = { place: "room", inThread: false, roomId: "r1", decisions: 0, running: 0, canAttach: true };

const registry = (catalog: Partial<Parameters<typeof buildCommandRegistry>[0]> = {}) =>
  buildCommandRegistry({ builtins: BUILTIN_COMMANDS, reserved: RESERVED_COMMAND_NAMES, custom: [], relays: [], skills: [], ...catalog });

describe("reading a line", () => {
  it.each([
    ["/Todo buy milk", { kind: "command", name: "todo", rest: "buy milk" }],
    ["   /Todo buy milk", { kind: "command", name: "todo", rest: "buy milk" }],
    ["/todo: buy", { kind: "text", text: "/todo: buy" }],
    ["//", { kind: "escaped", text: "/" }],
    ["  //etc/hosts", { kind: "escaped", text: "/etc/hosts" }],
    ["hello /todo", { kind: "text", text: "hello /todo" }],
  ])("%s", (line, answer) => expect(parseCommandLine(line)).toEqual(answer));

  it.each([
    ["/", { name: "", args: null }],
    ["/Re", { name: "re", args: null }],
    ["/remind me", { name: "remind", args: "me" }],
    ["//x", null],
    ["/a\nb", null],
    ["/todo:", null],
  ])("typed %j", (text, answer) => expect(parseSlashInput(text)).toEqual(answer));

  it("splits tokens with straight and curly quotes", () => {
    expect(tokenizeArgs('until Mon “Back Tuesday” "open')).toEqual([
      { text: "until", quoted: false },
      { text: "Mon", quoted: false },
      { text: "Back Tuesday", quoted: true },
      { text: "open", quoted: true },
    ]);
  });

  it("answers unknown, misplaced and unavailable commands", () => {
    const commands = registry();
    expect(readCommand(commands, "/nope", room, env)).toMatchObject({ ok: false, error: expect.stringMatching(/^There's no \/nope command/) });
    expect(readCommand(commands, "/new", room, env)).toMatchObject({ error: "/new doesn't work here." });
    expect(readCommand(commands, "/approve", room, env)).toMatchObject({ error: "/approve doesn't work here." });
    expect(readCommand(commands, "/reminder me in 2h stretch", room, env)).toMatchObject({ ok: true, value: { name: "remind" } });
    expect(readCommand(commands, "hello", room, env)).toBeNull();
  });

  it("writes usage lines", () => {
    expect(commandUsage(findCommand(BUILTIN_COMMANDS, "remind")!)).toBe("/remind <me|@who> <when> <what>");
    expect(commandUsage(findCommand(BUILTIN_COMMANDS, "search")!)).toBe("/search [words]");
  });
});

describe("registry", () => {
  const relay = (id: string, name: string, relayName: string, roomIds: string[]) => ({ id, name, description: "", relayName, usage: "[ticket]", roomIds });

  it("keeps built-in names, renames clashing skills and keeps the first relay of a name", () => {
    const commands = registry({
      custom: [
        { id: "c1", name: "poll", description: "", agentName: "Ops", requiresApproval: false },
        { id: "c2", name: "deploy", description: "", agentName: "Ops", requiresApproval: true },
        { id: "c3", name: "Bad Name", description: "", agentName: "Ops", requiresApproval: false },
      ],
      relays: [relay("r1", "ticket", "Desk", ["r1"]), relay("r2", "ticket", "Other", []), relay("r3", "deploy", "Third", [])],
      skills: [{ name: "todo", description: "Tidy   up", agents: [scout] }],
    });
    const names = commands.map((c) => c.name);
    expect(names.filter((n) => n === "poll")).toHaveLength(1);
    expect(findCommand(commands, "poll")!.source).toBe("builtin");
    expect(findCommand(commands, "deploy")).toMatchObject({ source: "custom", description: "Runs Ops · needs approval" });
    expect(names).not.toContain("Bad Name");
    expect(commands.filter((c) => c.name === "ticket")).toHaveLength(1);
    expect(findCommand(commands, "ticket")).toMatchObject({ description: "Asks Desk · Desk", args: [{ name: "ticket", optional: true }] });
    expect(findCommand(commands, "todo-skill")).toMatchObject({ source: "skill", description: "Tidy up" });
  });

  it("offers a relay command only in rooms the relay is in", () => {
    const commands = registry({ relays: [relay("x", "ticket", "Desk", ["r1"])] });
    const ticket = findCommand(commands, "ticket")!;
    expect(ticket.available(room)).toBe(true);
    expect(ticket.available({ ...room, roomId: "r9" })).toBe("Desk isn't in this room. A workspace owner adds it in Settings › Workspace › Relays.");
    expect(ticket.available({ ...room, roomId: null })).toBe(true);
  });

  it("reads a skill's agent", () => {
    const commands = registry({ skills: [{ name: "triage", description: "", agents: [scout] }] });
    expect(readCommand(commands, "/triage the inbox", room, env)).toMatchObject({
      ok: true,
      value: { kind: "skill", skill: "triage", args: { agent: scout, text: "the inbox" } },
    });
    expect(readCommand(commands, "/triage @roven x", room, env)).toMatchObject({ error: "@roven doesn't have the triage skill. Agents that do: @scout." });
  });
});

describe("ranking", () => {
  it("lists re in a room in order", () => {
    const names = rankCommands(registry(), "re", room).map((e) => e.command.name);
    expect(names).toEqual(["remember", "remind", "rename", "review", "bitbucket", "clip", "draft", "github", "pin", "status-of"]);
  });

  it("hides /stop with nothing running and greys /compact in a Codex chat", () => {
    expect(rankCommands(registry(), "", room).map((e) => e.command.name)).not.toContain("stop");
    const chat: CommandContext = { ...room, place: "agent", roomId: "c1", chatRuntime: "codex", chatAgentName: "Quill", managesChatAgent: true };
    const compact = rankCommands(registry(), "", chat).find((e) => e.command.name === "compact");
    expect(compact?.state).toBe("Codex agents can't compact from Quorvane yet. Start a new conversation with /new instead.");
    const ranked = rankCommands(registry(), "comp", chat);
    expect(ranked[ranked.length - 1]!.command.name).toBe("compact");
  });
});
