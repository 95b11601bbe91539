import { describe, expect, it } from "vitest";
import type { Gateway, Member } from "../api/types";
import {
  agentSaveErrors,
  applyTemplate,
  describeAbilities,
  formatCommandLine,
  makeHandle,
  matchTemplate,
  modelOptions,
  runtimeOptions,
  splitCommandLine,
  suggestTemplate,
  withRuntime,
  agentFormValues,
  type AgentCapabilities,
} from "./model";
import { canManageAgentConfig, canUseAgent, isAgentOwner } from "../workspace/agentRules";
import { matchComputerName, readSetupFill } from "./setupCall";

const caps: AgentCapabilities = {
  templates: [
    { id: "researcher", label: "Researcher", description: "", accessLevel: "read_only", commandGroups: ["git-read", "gh-read"], web: true },
    { id: "repo_helper", label: "Repo helper", description: "", accessLevel: "edit", commandGroups: ["git-read", "tests"], web: false },
    { id: "builder", label: "Builder", description: "", accessLevel: "full", commandGroups: [], web: true },
  ],
  groups: [
    { id: "git-read", label: "Read the Git history", description: "" },
    { id: "gh-read", label: "Look at pull requests", description: "" },
    { id: "tests", label: "Run tests", description: "" },
  ],
};

const computer = (info?: Gateway["info"], name = "box"): Gateway => ({ id: "g1", name, kind: "computer", online: true, info });

describe("makeHandle", () => {
  it.each([
    ["Zoë Bot", [], "zoe-bot"],
    ["Éric", [], "e-ric"],
    ["A", [], "member-a"],
    ["Ωμέγα", [], "member-"],
    ["Scout", ["scout", "scout-2"], "scout-3"],
    ["Research helper for the API team", [], "research-helper-for-the-"],
  ])("%s", (name, taken, handle) => {
    expect(makeHandle(name, taken)).toBe(handle);
  });
});

describe("suggestTemplate", () => {
  it.each([
    ["Review PRs and fix CI", "repo_helper"],
    ["Summarise the news", "researcher"],
    ["Fix bugs in our API", "builder"],
    ["Keep CI green", "repo_helper"],
    ["Circus", null],
    ["Say hello", null],
  ])("%s", (purpose, template) => {
    expect(suggestTemplate(purpose)).toBe(template);
  });
});

describe("templates", () => {
  it("matches groups in any order, ignores groups at full access, else custom", () => {
    expect(matchTemplate(caps, { accessLevel: "read_only", web: true, commandGroups: ["gh-read", "git-read"] })).toBe("researcher");
    expect(matchTemplate(caps, { accessLevel: "full", web: true, commandGroups: ["tests"] })).toBe("builder");
    expect(matchTemplate(caps, { accessLevel: "read_only", web: false, commandGroups: ["gh-read", "git-read"] })).toBe("custom");
    expect(matchTemplate(null, { accessLevel: "read_only", web: true, commandGroups: [] })).toBe("custom");
  });
  it("applies a template's abilities; custom keeps them", () => {
    const start = { template: "researcher", accessLevel: "read_only" as const, commandGroups: ["git-read"], web: true };
    expect(applyTemplate(caps, start, "repo_helper")).toEqual({ template: "repo_helper", accessLevel: "edit", commandGroups: ["git-read", "tests"], web: false });
    expect(applyTemplate(caps, start, "custom")).toEqual({ ...start, template: "custom" });
    expect(applyTemplate(caps, start, "nope")).toEqual({ ...start, template: "custom" });
  });
});

describe("describeAbilities", () => {
  it.each([
    [{ template: "builder", accessLevel: "full", commandGroups: [], web: true }, "deny", "Ada can do anything on its computer, as you: any command, any file."],
    [{ template: "custom", accessLevel: "read_only", commandGroups: [], web: false }, "deny", "Ada can read files in its folder. Anything else, it is told no."],
    [{ template: "custom", accessLevel: "read_only", commandGroups: [], web: true }, "ask", "Ada can read files in its folder and use the web. Anything else, it asks you in Quorvane."],
    [
      { template: "repo_helper", accessLevel: "edit", commandGroups: ["tests", "git-read"], web: true },
      "ask",
      "Ada can read and edit files in its folder, read the Git history, run tests, run its tests and builds and use the web. Anything else, it asks you in Quorvane.",
    ],
  ] as const)("%j %s", (abilities, mode, sentence) => {
    expect(describeAbilities(caps, "Ada", { ...abilities, commandGroups: [...abilities.commandGroups] }, mode)).toBe(sentence);
  });
});

describe("runtimeOptions", () => {
  const labels = (options: ReturnType<typeof runtimeOptions>) => options.map((o) => `${o.label}${o.disabled ? " [off]" : ""}`);
  it.each([
    ["no computer", null, "claude-code", false, ["Claude Code", "Codex"]],
    ["older gateway", computer({}), "claude-code", true, ["Claude Code", "Codex", "Other agent (ACP): update box's gateway [off]"]],
    [
      "signed out and missing",
      computer({ runtimes: [{ runtime: "claude-code", version: "2.1.0", signedIn: false }, { runtime: "codex" }] }),
      "claude-code",
      false,
      ["Claude Code 2.1.0 (not signed in)", "Codex (not on box) [off]"],
    ],
    ["missing but current", computer({ runtimes: [{ runtime: "claude-code", version: "2.1.0" }] }), "codex", false, ["Claude Code 2.1.0", "Codex (not on box)"]],
    ["ACP reported", computer({ runtimes: [{ runtime: "acp", version: "1" }] }), "acp", false, ["Claude Code (not on box) [off]", "Codex (not on box) [off]", "Other agent (ACP)"]],
  ])("%s", (_name, gw, current, acp, expected) => {
    expect(labels(runtimeOptions(gw, current, acp))).toEqual(expected);
  });
});

describe("withRuntime and modelOptions", () => {
  const values = { runtime: "claude-code" as const, model: "opus", sessionMode: "visible" as const, acp: null };
  const acpBox = computer({ runtimes: [{ runtime: "acp", version: "1", acpAgents: [{ preset: "gemini", name: "Gemini", command: "gemini", args: ["--acp"], capabilities: { models: ["g-pro"] } }] }] });
  it("keeps the model only for the same runtime; ACP runs headless with the first adapter", () => {
    expect(withRuntime(values, "claude-code", null).model).toBe("opus");
    expect(withRuntime(values, "codex", null)).toMatchObject({ runtime: "codex", model: "" });
    expect(withRuntime(withRuntime(values, "codex", null), "claude-code", null).model).toBe("");
    expect(withRuntime(values, "acp", acpBox)).toMatchObject({ sessionMode: "headless", acp: { preset: "gemini", command: "gemini", args: ["--acp"] } });
    expect(withRuntime(values, "acp", null).acp).toEqual({ preset: null, command: "", args: [] });
  });
  it("lists the runtime's models and keeps an unlisted current one", () => {
    expect(modelOptions("claude-code", null, "", null).map((o) => o.id)).toEqual(["", "opus", "sonnet", "haiku"]);
    expect(modelOptions("claude-code", null, "claude-old", null).at(-1)).toEqual({ id: "claude-old", label: "claude-old" });
    expect(modelOptions("codex", computer({ runtimes: [{ runtime: "codex", version: "1", models: ["gpt-5"] }] }), "", null).map((o) => o.label)).toEqual(["Default (Codex's choice)", "gpt-5"]);
    expect(modelOptions("acp", acpBox, "", { preset: "gemini", command: "gemini", args: [] }).map((o) => o.id)).toEqual(["", "g-pro"]);
  });
});

describe("command lines", () => {
  it.each([
    [{ command: "my-agent", args: ["--acp"] }, "my-agent --acp"],
    [{ command: "/opt/My Agent/run", args: ["", 'say "hi"', "C:\\x"] }, '"/opt/My Agent/run" "" "say \\"hi\\"" "C:\\\\x"'],
    [{ command: "a", args: ["it's"] }, 'a "it\'s"'],
  ])("%j round-trips", (acp, line) => {
    expect(formatCommandLine(acp)).toBe(line);
    expect(splitCommandLine(line)).toEqual(acp);
  });
  it("reads apostrophes, empty quotes and runs of blanks", () => {
    expect(splitCommandLine("  run  'a b'  \"\"x ''")).toEqual({ command: "run", args: ["a b", "x", ""] });
    expect(splitCommandLine("")).toEqual({ command: "", args: [] });
    expect(formatCommandLine({ command: "", args: ["x"] })).toBe("");
  });
});

describe("agentSaveErrors", () => {
  const failure = (message: string, status = 400) => Object.assign(new Error(message), { status });
  it.each([
    [failure("taken", 409), { handle: "Another member already uses that handle." }],
    [failure("Handle: use only letters, digits and dashes."), { handle: "Use only letters, digits and dashes." }],
    [failure("handle: at least 2 characters"), { handle: "Use at least 2 characters" }],
    [failure("name: required"), { name: "Give it a name." }],
    [failure("That computer isn't yours."), { computer: "That computer isn't yours." }],
    [failure("Server trouble."), { general: "Server trouble." }],
    [{}, { general: "Something went wrong." }],
  ])("%s", (error, errors) => {
    expect(agentSaveErrors(error)).toEqual(errors);
  });
});

describe("who may use and manage an agent", () => {
  const person = (id: string, role: "owner" | "member" = "member"): Member => ({ id, kind: "human", handle: id, displayName: id, role });
  const agent = (fields: Record<string, unknown>): Member => ({
    id: "a",
    kind: "agent",
    handle: "a",
    displayName: "A",
    agent: { ownerMemberId: "own", runtime: "claude-code", gatewayId: null, shareMode: "private", ...fields },
  });
  const roles = {
    owner: person("own"),
    maintainer: person("mnt"),
    manager: person("mgr"),
    user: person("usr"),
    wsOwner: person("boss", "owner"),
    stranger: person("x"),
  };
  const shared = { shareMode: "people", maintainers: ["mnt"], shares: [{ memberId: "mgr", permission: "manage" }, { memberId: "usr", permission: "use" }] };
  it.each([
    ["personal", shared, { owner: [true, true, true], maintainer: [false, true, false], manager: [false, true, true], user: [false, false, true], wsOwner: [false, false, false], stranger: [false, false, false] }],
    ["workspace", { ...shared, ownership: "workspace" }, { owner: [true, true, true], wsOwner: [true, true, false], stranger: [false, false, false] }],
    ["needs an owner", { ...shared, needsOwnerSince: "2026-01-01" }, { owner: [false, true, true], wsOwner: [true, true, false] }],
    ["everyone", { shareMode: "everyone" }, { stranger: [false, false, true], owner: [true, true, true] }],
  ])("%s", (_name, fields, expected) => {
    const member = agent(fields);
    for (const [role, [owns, manages, uses]] of Object.entries(expected)) {
      const me = roles[role as keyof typeof roles];
      expect([role, isAgentOwner(member, me), canManageAgentConfig(member, me), canUseAgent(member, me.id)]).toEqual([role, owns, manages, uses]);
    }
  });
  it("a hidden agent can't be used", () => {
    expect(canUseAgent({ ...agent({ shareMode: "everyone" }), hidden: true }, "own")).toBe(false);
  });
});

describe("agentFormValues", () => {
  it("fills the defaults of a new agent", () => {
    expect(agentFormValues(null, "g1")).toMatchObject({
      gatewayId: "g1",
      runtime: "claude-code",
      template: "researcher",
      accessLevel: "read_only",
      commandGroups: ["git-read", "gh-read"],
      web: true,
      permissionMode: "deny",
      sessionMode: "headless",
      inherit: { instructions: true, skills: "all", mcpServers: [] },
    });
  });
});

describe("set-up call", () => {
  const boxes = [
    { id: "1", name: "Maya's Laptop" },
    { id: "2", name: "build-server" },
  ];
  it.each([
    ["my laptop", "1"],
    ["the laptop upstairs", "1"],
    ["BUILD-SERVER", "2"],
    ["build", "2"],
    ["the ", undefined],
    ["toaster", undefined],
  ])("%s", (spoken, id) => {
    expect(matchComputerName(spoken, boxes)?.id).toBe(id);
  });

  it("reads the call's values and says what it couldn't take", () => {
    const { patch, problems } = readSetupFill(
      { name: `  ${"n".repeat(60)} `, purpose: "p".repeat(45), template: "wizard", computer: "toaster", runtime: "gemini", folder: "code/api", instructions: "i".repeat(4100) },
      boxes,
      ["researcher", "builder"],
    );
    expect(patch).toEqual({ name: "n".repeat(48), purpose: "p".repeat(40), instructions: "i".repeat(4000) });
    expect(problems).toEqual([
      "The purpose was cut to 40 characters: keep it to a few words.",
      "There's no template called wizard. Use one of: researcher, builder.",
      "They have no computer called toaster. Theirs: Maya's Laptop, build-server.",
      "Runtime is claude-code or codex.",
      'A folder is a path like ~/code/api; "code/api" isn\'t one.',
    ]);
  });
  it.each(["~/code/api", "/srv/x", "C:\\code", "D:/x", ""])("takes the folder %j", (folder) => {
    expect(readSetupFill({ folder }, [], []).patch.folder).toBe(folder);
  });
  it("says so when there are no computers", () => {
    expect(readSetupFill({ computer: "laptop", runtime: "codex", template: "builder" }, [], ["builder"])).toEqual({
      patch: { runtime: "codex", template: "builder" },
      problems: ["They have no computers yet: the agent can get one later."],
    });
  });
});

import { inheritSummary } from "./inherit";
import { DEFAULT_INHERIT } from "./model";

describe("inheritSummary", () => {
  const all = { ...DEFAULT_INHERIT, mcpServers: [] as string[] };
  it.each([
    [all, "claude-code", "your", "Everything from your Claude Code setup."],
    [{ ...all, mcpServers: ["a", "b"] }, "claude-code", "your", "Everything from your Claude Code setup, and 2 MCP servers."],
    [{ ...all, skills: ["one"] }, "codex", "Maya's", "Part of Maya's Codex setup: instructions, permission rules, 1 skill, plugins, slash commands, subagents."],
    [{ ...all, skills: ["a", "b", "c"], plugins: "none", commands: false, subagents: false }, "claude-code", "your", "Part of your Claude Code setup: instructions, permission rules, 3 skills."],
    [{ ...all, instructions: false, settingsRules: false, commands: false, subagents: false, skills: "none", plugins: [], mcpServers: ["x"] }, "claude-code", "your", "Nothing from your setup, and 1 MCP server."],
    [all, "acp", "Theo's", "Its own setup on Theo's computer: its config, instructions and MCP servers, as it loads them."],
  ] as const)("%j %s", (inherit, runtime, whose, sentence) => {
    expect(inheritSummary(inherit as never, runtime, whose)).toBe(sentence);
  });
});
