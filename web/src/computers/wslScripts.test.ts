// @vitest-environment node
import { spawnSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  gatewayInstallerUrl,
  isComputerToken,
  isDistroName,
  isServerAddress,
  parseWslLine,
  parseWslProbe,
  shellQuote,
  wslErrorText,
  wslInstallScript,
  wslProbeScript,
  wslRemoveScript,
  wslRestartScript,
  wslUpdateScript,
  wslWarningText,
} from "./wslScripts";

// Each case starts several shells; a busy machine makes that slow.
vi.setConfig({ testTimeout: 30_000 });

const TOKEN = `qc_${"A1b2_-".repeat(5)}`;
const SERVER = "https://q.example";
const RELEASES = "https://releases.example/quorvane/";

describe("the checks at their limits", () => {
  it.each([
    [isDistroName, "a", true],
    [isDistroName, "x".repeat(64), true],
    [isDistroName, "x".repeat(65), false],
    [isDistroName, "Ubuntu-22.04_x", true],
    [isDistroName, "-Ubuntu", false],
    [isDistroName, "Ubuntu 22", false],
    [isComputerToken, `qc_${"a".repeat(20)}`, true],
    [isComputerToken, `qc_${"a".repeat(19)}`, false],
    [isComputerToken, `qc_${"a".repeat(200)}`, true],
    [isComputerToken, `qc_${"a".repeat(201)}`, false],
    [isComputerToken, `qx_${"a".repeat(20)}`, false],
    [isComputerToken, `qc_${"a".repeat(19)}$`, false],
    [isServerAddress, "http://a", true],
    [isServerAddress, `https://${"a".repeat(2040)}`, true],
    [isServerAddress, `https://${"a".repeat(2041)}`, false],
    [isServerAddress, "ftp://a", false],
    ...["https://a b", "https://a'b", "https://a;b", "https://a$(id)", "https://a|b", "https://a`b`"].map((v) => [isServerAddress, v, false] as const),
  ] as const)("%o(%j) is %s", (check, value, expected) => {
    expect(check(value)).toBe(expected);
  });

  it("quotes for the shell and builds the installer address with or without slashes", () => {
    expect(shellQuote("it's")).toBe(`'it'\\''s'`);
    expect(gatewayInstallerUrl("https://r.example/q")).toBe(gatewayInstallerUrl("https://r.example/q///"));
    expect(gatewayInstallerUrl("https://r.example/q/")).toBe("https://r.example/q/gateway/install.sh");
  });

  it("refuses to build an install script for a bad address or token", () => {
    expect(() => wslInstallScript({ systemd: true, server: "https://a;b", token: TOKEN, releases: RELEASES })).toThrow("That isn't a Quorvane server address.");
    expect(() => wslInstallScript({ systemd: true, server: SERVER, token: "qc_short", releases: RELEASES })).toThrow("That isn't a computer token.");
  });
});

describe("status lines", () => {
  it.each([
    ["QV:step Downloading the gateway", { kind: "step", text: "Downloading the gateway" }],
    ["QV:keepalive systemd\r", { kind: "keepalive", method: "systemd" }],
    ["QV:keepalive upstart", { kind: "keepalive", method: "windows-task" }],
    ["QV:done later", { kind: "done" }],
    ["QV:connected", { kind: "connected" }],
    ["QV:error ", { kind: "error", code: "" }],
    ["QV:warn linger", { kind: "warn", code: "linger" }],
    ["QV:steps", { kind: "log", text: "QV:steps" }],
    ["QV:stepX", { kind: "log", text: "QV:stepX" }],
    ["hello\r", { kind: "log", text: "hello" }],
  ])("%j", (line, expected) => {
    expect(parseWslLine(line)).toEqual(expected);
  });

  it("reads the probe, later lines winning and an empty user as none", () => {
    expect(parseWslProbe(["  QV:user maya ", "QV:systemd yes", "QV:curl yes", "QV:curl no", "QV:python3 yes", "noise", "QV:claude maybe"])).toEqual({
      user: "maya",
      systemd: true,
      curl: false,
      python3: true,
      claude: false,
    });
    expect(parseWslProbe(["QV:user "]).user).toBeNull();
  });

  it("names every code, and an unknown one with the distro", () => {
    expect(wslErrorText("no-tmp", "Ubuntu")).toBe("Something went wrong in Ubuntu (no-tmp).");
    expect(wslErrorText("rejected", "Ubuntu")).toBe("Quorvane didn't accept the computer's token. Remove this computer and add it again.");
    expect(wslWarningText("linger", "Ubuntu")).toContain("systemd in Ubuntu wouldn't stay on");
    expect(wslWarningText("odd", "Ubuntu")).toBe("odd");
  });
});

/*
 * The scripts run under /bin/sh with stand-ins for curl, python3, quorvane-gateway, loginctl and
 * sleep, each logging its argv (and the gateway its standard input) so the token's path is visible.
 */
describe("the scripts under /bin/sh", () => {
  let root: string;
  let bin: string;
  let home: string;
  let log: string;

  const standIn = (dir: string, name: string, body: string) => {
    // The line is written in one piece: the two ends of a pipe run at once and share the log.
    writeFileSync(join(dir, name), `#!/bin/sh\nline="${name}"; for a in "$@"; do line="$line [$a]"; done; printf '%s\\n' "$line" >>"$LOG"\n${body}\n`);
    chmodSync(join(dir, name), 0o755);
  };

  beforeEach(() => {
    root = mkdtempSync(join(tmpdir(), "qv-wsl-"));
    bin = join(root, "bin");
    home = join(root, "home");
    log = join(root, "argv.log");
    mkdirSync(bin);
    mkdirSync(home);
    mkdirSync(join(root, "systemd"));
    writeFileSync(log, "");
    const gateway = [
      'case "$1 ${2:-}" in',
      `  "connect "*) printf 'stdin:' >>"$LOG"; cat >>"$LOG"; exit "\${GW_CONNECT:-0}" ;;`,
      '  "service install") exit "${GW_SERVICE:-0}" ;;',
      '  "status --json") echo \'{"pid": 0}\' ;;',
      '  "status ") printf "%s\\n" "${GW_STATUS:-quorvane-gateway: connected to https://q.example}" ;;',
      "esac",
    ].join("\n");
    // In one piece too: a restart leaves the gateway starting in the background while the next script runs.
    writeFileSync(join(root, "gateway"), `#!/bin/sh\nline=quorvane-gateway; for a in "$@"; do line="$line [$a]"; done; printf '%s\\n' "$line" >>"$LOG"\n${gateway}\n`);
    standIn(
      bin,
      "curl",
      [
        '[ "${CURL_EXIT:-0}" = 0 ] || exit "$CURL_EXIT"',
        'while [ $# -gt 0 ]; do [ "$1" = -o ] && out=$2; shift; done',
        `printf '#!/bin/sh\\nmkdir -p "$HOME/.local/bin" && cp "%s/gateway" "$HOME/.local/bin/quorvane-gateway" && chmod 755 "$HOME/.local/bin/quorvane-gateway"\\nexit \${INSTALL_EXIT:-0}\\n' "$ROOT" >"$out"`,
        'printf %s "${CURL_CODE:-200}"',
      ].join("\n"),
    );
    standIn(bin, "python3", "exit 0");
    standIn(bin, "loginctl", 'exit "${LINGER:-0}"');
    standIn(bin, "sleep", "exit 0");
  });
  afterEach(() => rmSync(root, { recursive: true, force: true }));

  const run = (script: string, env: Record<string, string> = {}) => {
    const result = spawnSync("/bin/sh", ["-c", script], {
      env: { PATH: `${bin}:/usr/bin:/bin`, HOME: home, LOG: log, ROOT: root, ...env },
      encoding: "utf8",
    });
    const lines = result.stdout.split("\n").filter(Boolean);
    return { code: result.status, lines, status: lines.filter((l) => l.startsWith("QV:")), argv: readFileSync(log, "utf8") };
  };
  const install = (systemd: boolean, env: Record<string, string> = {}, systemdDir = join(root, "systemd")) =>
    run(wslInstallScript({ systemd, server: SERVER, token: TOKEN, releases: RELEASES, systemdDir }), env);
  const argvLines = (argv: string) => argv.split("\n").filter((l) => !l.startsWith("stdin:") && l !== TOKEN);

  it("probes the distro", () => {
    const { status } = run(wslProbeScript());
    expect(parseWslProbe(status)).toMatchObject({ user: expect.any(String), curl: true, python3: true, claude: false });
  });

  it("installs with systemd: the token only on the gateway's standard input", () => {
    const { code, status, argv } = install(true);
    expect(code).toBe(0);
    expect(status).toEqual([
      "QV:step Downloading the gateway",
      "QV:warn no-claude",
      "QV:step Connecting to Quorvane",
      "QV:step Keeping it running",
      "QV:keepalive systemd",
      "QV:step Waiting for Quorvane to answer",
      "QV:connected",
    ]);
    expect(argv).toContain(`stdin:${TOKEN}\n`);
    expect(argvLines(argv).join("\n")).not.toContain(TOKEN);
    expect(argv).toMatch(/curl .*\[--proto\] \[=https\] \[--proto-redir\] \[=https\]/);
    expect(argv).toContain("quorvane-gateway [service] [install]");
    expect(readFileSync(join(home, ".local/bin/quorvane-keepalive"), "utf8")).toContain("exec sleep infinity");
    const script = wslInstallScript({ systemd: true, server: SERVER, token: TOKEN, releases: RELEASES });
    expect(script.split("\n").filter((line) => line.includes(TOKEN))).toEqual([TOKEN]);
  });

  it.each([
    ["without systemd", false, {} as Record<string, string>, undefined, "QV:keepalive windows-task", null],
    ["with no systemd folder", true, {}, "/nonexistent-qv", "QV:keepalive windows-task", null],
    ["linger refused", true, { LINGER: "1" }, undefined, "QV:keepalive windows-task", "QV:warn linger"],
    ["service refused", true, { GW_SERVICE: "1" }, undefined, "QV:keepalive windows-task", "QV:warn systemd-failed"],
  ])("installs %s with the Windows keep-alive", async (_, systemd, env, dir, keep, warning) => {
    const { code, status, argv } = install(systemd, env, dir);
    expect(code).toBe(0);
    expect(status).toContain(keep);
    if (warning) expect(status).toContain(warning);
    if ("LINGER" in env) expect(argv).toContain("quorvane-gateway [service] [uninstall]");
    // The gateway starts detached, so its line may land just after the script ends.
    await vi.waitFor(() => expect(readFileSync(log, "utf8")).toContain("quorvane-gateway [start]"));
    expect(readFileSync(join(home, ".local/bin/quorvane-keepalive"), "utf8")).toContain("sleep 30");
  });

  it.each([
    ["network", { CURL_EXIT: "6" }],
    ["notfound", { CURL_CODE: "404" }],
    ["installer", { INSTALL_EXIT: "1" }],
    ["connect", { GW_CONNECT: "1" }],
    ["rejected", { GW_STATUS: "error: 401 Unauthorized" }],
    ["offline", { GW_STATUS: "not running" }],
  ])("fails with %s", (code, env) => {
    const result = install(true, env);
    expect(result.code).toBe(1);
    expect(result.status.at(-1)).toBe(`QV:error ${code}`);
  });

  it("fails without curl or python3", () => {
    rmSync(join(bin, "curl"));
    expect(install(true, { PATH: `${bin}:/nonexistent` }).status.at(-1)).toBe("QV:error no-curl");
  });

  it("updates, restarts and removes", () => {
    const update = run(wslUpdateScript({ keepAlive: "systemd", releases: RELEASES }));
    expect(update.code).toBe(0);
    expect(update.status).toEqual(["QV:step Downloading the gateway", "QV:step Restarting the gateway", "QV:done"]);
    const restart = run(wslRestartScript("windows-task"));
    expect(restart.status).toEqual(["QV:step Restarting the gateway", "QV:done"]);
    expect(restart.argv).toContain("quorvane-gateway [status] [--json]");
    const remove = run(wslRemoveScript("systemd"));
    expect(remove.status).toEqual(["QV:step Stopping the gateway", "QV:step Removing the gateway", "QV:done"]);
    expect(remove.argv).toContain("quorvane-gateway [service] [uninstall]");
    expect(() => readFileSync(join(home, ".local/bin/quorvane-gateway"))).toThrow();
    rmSync(join(home, ".local"), { recursive: true, force: true });
    expect(run(wslRestartScript("systemd")).status.at(-1)).toBe("QV:error no-binary");
  });
});
