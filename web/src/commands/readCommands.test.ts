import { describe, expect, it, vi } from "vitest";
import { BUILTIN_COMMANDS, RESERVED_COMMAND_NAMES } from "./builtins";
import { buildCommandRegistry } from "./language";
import { readCatalog, readCommandUses, readWorkspaceCommands, workspaceCommandAnswer } from "./readCommands";

const catalog = {
  catchup: { defaultAgentId: "scout", yourAgentId: null },
  skills: [{ name: "triage", description: "Sorts new issues", agentIds: ["scout"] }],
  custom: [{ id: "cmd1", name: "standup", description: "Posts the standup", agentId: "scout", requiresApproval: true }],
  relays: [{ id: "relay-cmd-ticket", name: "ticket", description: "Open a support ticket", relayName: "Helpdesk", usage: "[summary]", roomIds: ["c1"] }],
};

const command = {
  id: "cmd1",
  name: "standup",
  description: "Posts the standup",
  template: "Write the standup for {text}",
  agentId: "scout",
  folder: "",
  requiresApproval: false,
  audience: "people",
  audienceMembers: ["maya"],
  audienceRooms: [],
  enabled: true,
  uses: 3,
  lastUsedAt: null,
};

describe("the catalogue of commands", () => {
  it("keeps every command as the server sends it", () => {
    expect(readCatalog(catalog)).toEqual(catalog);
  });

  it.each([
    ["null", null],
    ["a number", 7],
    ["an object", { name: "x" }],
    ["a list", ["standup"]],
    ["an empty text", ""],
  ])("leaves out commands whose name is %s, and the registry built from it draws", (_, name) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const read = readCatalog({
      ...catalog,
      skills: [{ ...catalog.skills[0], name }],
      custom: [{ ...catalog.custom[0], name }, { ...catalog.custom[0], id: "cmd2", name: "deploy" }],
      relays: [{ ...catalog.relays[0], name }],
    });
    expect(read.custom.map((c) => c.name)).toEqual(["deploy"]);
    expect(read.skills).toEqual([]);
    expect(read.relays).toEqual([]);
    const registry = buildCommandRegistry({ builtins: BUILTIN_COMMANDS, reserved: RESERVED_COMMAND_NAMES, custom: read.custom.map((c) => ({ ...c, agentName: "Scout" })), relays: read.relays ?? [], skills: [] });
    expect(registry.some((c) => c.name === "deploy")).toBe(true);
  });

  it("reads fields of the wrong type as their defaults, and an answer of another shape as empty", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(
      readCatalog({ catchup: { defaultAgentId: 3 }, skills: "all", custom: [{ id: "c", name: "go", description: ["x"], agentId: {}, requiresApproval: "yes" }], relays: [{ id: "r", name: "t", usage: 5, roomIds: "c1" }] }),
    ).toEqual({
      catchup: { defaultAgentId: null, yourAgentId: null },
      skills: [],
      custom: [{ id: "c", name: "go", description: "", agentId: "", requiresApproval: false }],
      relays: [{ id: "r", name: "t", description: "", relayName: "", usage: "", roomIds: [] }],
    });
    expect(readCatalog([catalog])).toEqual({ catchup: { defaultAgentId: null, yourAgentId: null }, skills: [], custom: [] });
  });

  it("takes __proto__ and constructor as plain names, and reads 100,000 commands", () => {
    const read = readCatalog(JSON.parse('{"custom":[{"id":"__proto__","name":"constructor"}],"__proto__":{"skills":[{"name":"x"}]}}'));
    expect(read.custom).toEqual([{ id: "__proto__", name: "constructor", description: "", agentId: "", requiresApproval: false }]);
    expect(read.skills).toEqual([]);
    const many = Array.from({ length: 100_000 }, (_, i) => ({ id: `c${i}`, name: `cmd${i}` }));
    expect(readCatalog({ custom: many }).custom).toHaveLength(100_000);
  });
});

describe("the workspace's commands", () => {
  it("keep each command's fields, and leave out those without an id or a name", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(readWorkspaceCommands({ commands: [command, { ...command, id: "cmd2", name: null }, { id: "cmd3", name: "x", audience: "moon", enabled: "no", uses: "3" }], catchupAgentId: 4 })).toEqual({
      commands: [
        command,
        { id: "cmd3", name: "x", description: "", template: "", agentId: "", folder: "", requiresApproval: false, audience: "everyone", audienceMembers: [], audienceRooms: [], enabled: true, uses: 0, lastUsedAt: null },
      ],
      catchupAgentId: null,
    });
    expect(() => workspaceCommandAnswer({ name: "x" })).toThrow("The server's answer couldn't be read.");
  });

  it("keep the uses that can be read", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(readCommandUses([{ id: "u1", memberId: "maya", roomId: "c1", createdAt: "t", input: "today", run: { status: "succeeded" } }, { input: "x" }, { id: "u2", input: 5, run: { status: 1 } }])).toEqual([
      { id: "u1", memberId: "maya", roomId: "c1", createdAt: "t", input: "today", run: { status: "succeeded" } },
      { id: "u2", memberId: "", roomId: "", createdAt: "", input: "" },
    ]);
  });
});
