const host = vi.hoisted(() => ({
  inShell: false,
  invoke: vi.fn<(command: string, args?: Record<string, unknown>) => Promise<unknown>>(),
  handlers: new Map<string, (payload: unknown) => void>(),
  copy: vi.fn<(text: string) => Promise<boolean>>(),
}));

vi.mock("../lib/bridge", () => ({
  inShell: () => host.inShell,
  invoke: host.invoke,
  listen: vi.fn(async (event: string, handler: (payload: unknown) => void) => {
    host.handlers.set(event, handler);
    return () => host.handlers.delete(event);
  }),
}));
vi.mock("../lib/shell", () => ({ isWindows: true, copyText: host.copy }));

import { claudeChoices, claudeWhere, parseClaudeWhere, parsePlaceKey, placeKey, type ClaudeWhere } from "./claude";
import { gatewayConnect, gatewayStatus, readGatewayStatus, UNSUPPORTED_GATEWAY } from "./gateway";
import { openAgentSession, resumeCommand } from "./sessions";
import { runWslScript } from "./wslHost";

beforeEach(() => {
  host.inShell = true;
  host.invoke.mockReset();
  host.copy.mockReset();
  host.handlers.clear();
});

describe("reading the gateway status", () => {
  it.each([
    ["older sidecar: the status is the one connection", { available: true, status: { server: "https://q.example/", gatewayId: "gw1" } }, [{ server: "https://q.example", gatewayId: "gw1" }]],
    ["neither connections nor an address", { available: true, status: { running: true } }, []],
    ["serverUrl only, name for the gateway's name", { status: { connections: [{ serverUrl: "https://a", name: "Desk" }] } }, [{ server: "https://a", gatewayName: "Desk" }]],
    ["nested gateway and workspace objects", { status: { connections: [{ url: " https://b ", gateway: { id: "g", name: "N" }, workspace: { name: "W" } }] } }, [{ server: "https://b", gatewayId: "g", gatewayName: "N", workspaceName: "W" }]],
    ["arrays and wrong types count as missing", { status: { connections: [{ server: "https://c", gateway: ["x"], gatewayId: 4, tokenSuffix: "", connected: "yes" }, { server: 3 }, null] } }, [{ server: "https://c", gatewayId: null, tokenSuffix: null, connected: false }]],
    ["the host's token suffix is read, never a token", { status: { connections: [{ server: "https://d", tokenSuffix: "abc123", token: "qc_whole" }] } }, [{ server: "https://d", tokenSuffix: "abc123" }]],
  ])("%s", (_, answer, expected) => {
    const status = readGatewayStatus(answer);
    expect(status.connections).toHaveLength(expected.length);
    expected.forEach((fields, i) => expect(status.connections[i]).toMatchObject(fields));
  });

  it("takes the service's running flag where the sidecar says nothing", () => {
    const status = readGatewayStatus({ available: true, status: { connections: [{ server: "https://a" }], claudeCode: { version: "2.1.0" } }, service: { running: true } });
    expect(status).toMatchObject({ available: true, running: true, service: { installed: false, running: true }, claudeCodeVersion: "2.1.0" });
    expect(status.connections[0]!.connected).toBe(true);
  });

  it("reads a missing or wrongly typed answer as nothing available", () => {
    for (const answer of [null, "x", [], { available: "true", status: [], service: "on", error: "" }]) {
      expect(readGatewayStatus(answer)).toEqual({ ...UNSUPPORTED_GATEWAY, supported: true });
    }
  });
});

describe("gatewayStatus and gatewayConnect", () => {
  it("answers unsupported in a browser without calling anything", async () => {
    host.inShell = false;
    expect(await gatewayStatus()).toEqual(UNSUPPORTED_GATEWAY);
    await expect(gatewayConnect("https://a", "qc_x")).rejects.toThrow("Only the Quorvane app can run agents on this computer.");
    expect(host.invoke).not.toHaveBeenCalled();
  });

  it("carries a failing command's text in error", async () => {
    host.invoke.mockRejectedValue("The gateway didn't answer.");
    expect(await gatewayStatus()).toEqual({ ...UNSUPPORTED_GATEWAY, supported: true, error: "The gateway didn't answer." });
  });

  it("hands the gateway the address with its scheme lower-cased and the host's refusal unchanged", async () => {
    host.invoke.mockRejectedValue("The gateway refused the token.");
    await expect(gatewayConnect(" HTTPS://Q.example/// ", "qc_t")).rejects.toThrow("The gateway refused the token.");
    expect(host.invoke).toHaveBeenCalledWith("gateway_connect", { server: "https://Q.example", token: "qc_t" });
  });
});

describe("where Claude Code runs", () => {
  const where = (fields: Partial<ClaudeWhere>): ClaudeWhere => ({ supported: true, selected: { where: "windows" }, saved: null, windows: null, distros: [], agentFolder: "", ...fields });
  const distro = (name: string, fields: Partial<ClaudeWhere["distros"][number]> = {}) => ({ name, state: "running", wslVersion: 2, isDefault: false, probed: true, claudeVersion: null, signedIn: null, home: null, ...fields });

  it("round-trips place keys", () => {
    expect(parsePlaceKey("windows")).toEqual({ where: "windows" });
    expect(parsePlaceKey("wsl:Ubuntu")).toEqual({ where: "wsl", distro: "Ubuntu" });
    expect(parsePlaceKey("wsl:")).toEqual({ where: "wsl" });
    expect(placeKey({ where: "wsl" })).toBe("wsl:");
  });

  it("reads the answer with its defaults, and refuses a failed or shapeless one", () => {
    expect(parseClaudeWhere({ supported: true, wsl: { distros: [{ name: "Ubuntu", probed: false }, { name: "" }, "x"] }, selected: { where: "mars" } })).toEqual(
      where({ distros: [distro("Ubuntu", { state: "", probed: false })] }),
    );
    for (const answer of [null, [], { ok: false, supported: true }, { supported: "yes" }]) expect(parseClaudeWhere(answer)).toBeNull();
  });

  it("throws the host's sentence for a choice, answers null for a quick look", async () => {
    host.invoke.mockRejectedValue("WSL isn't installed.");
    await expect(claudeWhere({ choose: { where: "wsl", distro: "Ubuntu" } })).rejects.toThrow("WSL isn't installed.");
    expect(host.invoke).toHaveBeenCalledWith("gateway_claude_where", { choice: "wsl", distro: "Ubuntu", quick: false });
    expect(await claudeWhere({ quick: true })).toBeNull();
  });

  it.each([
    ["hidden without an answer", null, { mode: "hidden", selected: null, hint: "" }],
    ["missing without any Claude Code", where({ distros: [distro("Debian", { probed: false })] }), { mode: "missing", unchecked: ["Debian"] }],
    ["single on Windows", where({ windows: { version: "2.0", signedIn: true } }), { mode: "single", selected: "windows", hint: "Agents use the Claude Code on this PC." }],
    [
      "single in a distro, not signed in",
      where({ distros: [distro("Ubuntu", { claudeVersion: "2.1", signedIn: false })] }),
      { mode: "single", selected: "wsl:Ubuntu", hint: "Agents use the Claude Code inside Ubuntu, with its own sign-in. New agents get their folders inside WSL, in ~/.quorvane/agents. It isn't signed in: run claude once in WSL." },
    ],
    [
      "choice: an unlisted selection falls to the signed-in distro",
      where({ selected: { where: "wsl", distro: "Gone" }, windows: { version: "2.0", signedIn: false }, distros: [distro("Ubuntu", { claudeVersion: "2.1", signedIn: true })] }),
      { mode: "choice", selected: "wsl:Ubuntu", hint: "Agents use the Claude Code you pick, with its own sign-in and settings. New agents get their folders inside WSL, in ~/.quorvane/agents." },
    ],
    [
      "choice: the selected place wins, its missing sign-in named",
      where({ windows: { version: "2.0", signedIn: false }, distros: [distro("Ubuntu", { claudeVersion: "2.1", signedIn: true })] }),
      { mode: "choice", selected: "windows", hint: "Agents use the Claude Code you pick, with its own sign-in and settings. It isn't signed in: run claude once on this PC." },
    ],
    ["choice: nothing signed in takes the first", where({ selected: { where: "wsl" }, windows: { version: "2.0", signedIn: null }, distros: [distro("U", { claudeVersion: "1" })] }), { selected: "windows" }],
  ])("claudeChoices: %s", (_, answer, expected) => {
    expect(claudeChoices(answer)).toMatchObject(expected);
  });

  it("labels each option with its version and sign-in", () => {
    const choices = claudeChoices(where({ windows: { version: "2.0", signedIn: true }, distros: [distro("Ubuntu", { claudeVersion: "2.1", signedIn: false }), distro("Arch", { claudeVersion: "2.2" })] }));
    expect(choices.options).toEqual([
      { key: "windows", label: "Windows", detail: "Claude Code 2.0 · signed in", signedIn: true },
      { key: "wsl:Ubuntu", label: "WSL (Ubuntu)", detail: "Claude Code 2.1 · not signed in", signedIn: false },
      { key: "wsl:Arch", label: "WSL (Arch)", detail: "Claude Code 2.2", signedIn: null },
    ]);
  });
});

describe("agent sessions", () => {
  const id = "9b7e40aa-11";
  it.each([
    [{ mode: "resume", workdir: "C:\\Users\\me\\it's", runtime: "claude-code" }, `cd 'C:\\Users\\me\\it''s'; claude --resume ${id}`],
    [{ mode: "resume", workdir: "/home/me/it's", runtime: "claude-code" }, `cd '/home/me/it'\\''s' && claude --resume ${id}`],
    [{ mode: "resume", workdir: "\\\\srv\\share", runtime: "codex" }, `cd '\\\\srv\\share'; codex resume ${id}`],
    [{ mode: "attach", workdir: "/x", runtime: "codex" }, `codex resume --remote unix:// ${id}`],
    [{ mode: "attach", workdir: "/x", runtime: null }, `claude attach ${id}`],
  ] as const)("resumeCommand %j", (target, expected) => {
    expect(resumeCommand({ ...target, id })).toBe(expected);
  });

  it.each(["$(id)", "--face", "-abcdef", "abc", "9b7e40;rm"])("gives no command for the id %s, and copies nothing", async (bad) => {
    expect(resumeCommand({ mode: "resume", id: bad, workdir: "/x" })).toBeNull();
    expect(await openAgentSession({ mode: "resume", id: bad, workdir: "/x" })).toBe("failed");
    expect(host.invoke).not.toHaveBeenCalled();
    expect(host.copy).not.toHaveBeenCalled();
  });

  it.each([
    ["opened", true, () => host.invoke.mockResolvedValue(null), true],
    ["copied", true, () => host.invoke.mockRejectedValue("No terminal."), true],
    ["copied", false, () => {}, true],
    ["failed", false, () => {}, false],
  ] as const)("openAgentSession answers %s (in the app: %s)", async (expected, inShell, setUp, copies) => {
    host.inShell = inShell;
    setUp();
    host.copy.mockResolvedValue(copies);
    expect(await openAgentSession({ mode: "resume", id, workdir: "/w", runtime: "codex" })).toBe(expected);
    if (inShell) expect(host.invoke).toHaveBeenCalledWith("open_in_claude_code", { mode: "resume", session: id, cwd: "/w", runtime: "codex" });
    if (expected !== "opened") expect(host.copy).toHaveBeenCalledWith(`cd '/w' && codex resume ${id}`);
  });
});

describe("runWslScript", () => {
  it("passes on only its own run's lines and stops listening after a failure", async () => {
    let finish!: (value: unknown) => void;
    host.invoke.mockImplementation(() => new Promise((resolve, reject) => (finish = (v) => (v instanceof Error ? reject(v) : resolve(v)))));
    const lines: string[] = [];
    const run = runWslScript("Ubuntu", "#!/bin/sh", (line, stream) => lines.push(`${stream}:${line}`));
    await vi.waitFor(() => expect(host.invoke).toHaveBeenCalled());
    const { runId } = host.invoke.mock.calls[0]![1] as { runId: string };
    expect(runId).toMatch(/^wsl-[0-9a-z]+-[0-9a-z]{6}$/);
    const emit = host.handlers.get("wsl-script:line")!;
    emit({ runId: "wsl-other-abcdef", stream: "stdout", line: "not mine" });
    emit({ runId, stream: "stderr", line: "mine" });
    emit({ runId, stream: "stdout", line: "QV:done" });
    finish(0);
    expect(await run).toBe(0);
    expect(lines).toEqual(["stderr:mine", "stdout:QV:done"]);
    expect(host.handlers.size).toBe(0);

    const failing = runWslScript("Ubuntu", "#!/bin/sh", () => {});
    await vi.waitFor(() => expect(host.invoke).toHaveBeenCalledTimes(2));
    finish(new Error("WSL isn't installed."));
    await expect(failing).rejects.toThrow("WSL isn't installed.");
    expect(host.handlers.size).toBe(0);
  });

  it("refuses outside the app", async () => {
    host.inShell = false;
    await expect(runWslScript("Ubuntu", "x", () => {})).rejects.toThrow("Only the Quorvane app on Windows can set up a WSL distro.");
  });
});
