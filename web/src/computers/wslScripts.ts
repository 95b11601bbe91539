import { RELEASE_BASE } from "../updates/server";

/*
 * The scripts run inside a WSL distro to set up, restart, update or remove its gateway. Each
 * reports progress on lines starting "QV:"; every other line is log text. The checks are the
 * host's own rules, so a script is refused here before it is run.
 */

export { RELEASE_BASE };

/** With "#!/bin/sh\n" the header the host requires of a script. */
const WSL_SCRIPT_TAG = "# quorvane-wsl-script v1";
const COMPUTER_TOKEN_PREFIX = "qc_";

export type KeepAlive = "systemd" | "windows-task";

export const isDistroName = (value: unknown): value is string => typeof value === "string" && /^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$/.test(value);

export const isComputerToken = (value: unknown): value is string =>
  typeof value === "string" && value.startsWith(COMPUTER_TOKEN_PREFIX) && /^[A-Za-z0-9_-]{20,200}$/.test(value.slice(COMPUTER_TOKEN_PREFIX.length));

export const isServerAddress = (value: unknown): value is string =>
  typeof value === "string" && value.length <= 2048 && /^https?:\/\//.test(value) && !/[\s'"`\\$;|&<>()]/.test(value);

export function shellQuote(value: string): string {
  return `'${value.replace(/'/g, "'\\''")}'`;
}

export function gatewayInstallerUrl(releases: string): string {
  return `${releases.replace(/\/+$/, "")}/gateway/install.sh`;
}

const PRELUDE = [
  "#!/bin/sh",
  WSL_SCRIPT_TAG,
  "set -u",
  'PATH="$HOME/.local/bin:$PATH"; export PATH',
  "step() { printf 'QV:step %s\\n' \"$1\"; }",
  "warn() { printf 'QV:warn %s\\n' \"$1\"; }",
  "die() { printf 'QV:error %s\\n' \"$1\"; exit 1; }",
];

const HAS = (command: string) => `command -v ${command} >/dev/null 2>&1`;
const CLAUDE_FOUND = `{ ${HAS("claude")} || bash -lc 'command -v claude' >/dev/null 2>&1; }`;

function keepaliveScript(variant: "idle" | "gateway"): string[] {
  const why =
    variant === "idle" ? ": WSL stops a distro nobody is using, even one running systemd services." : ": keeps the gateway running while the distro is up.";
  const body =
    variant === "idle"
      ? ["exec sleep infinity"]
      : ["while :; do", '  "$HOME/.local/bin/quorvane-gateway" start >>"$HOME/.quorvane/gateway.log" 2>&1', "  sleep 30", "done"];
  return ["#!/bin/sh", `# Run by the Windows task "Quorvane WSL <distro>"${why}`, ...body];
}

const HELPERS = [
  "start_detached() {",
  '  mkdir -p "$HOME/.quorvane"',
  "  if command -v setsid >/dev/null 2>&1; then",
  '    nohup setsid quorvane-gateway start </dev/null >>"$HOME/.quorvane/gateway.log" 2>&1 &',
  "  else",
  '    nohup quorvane-gateway start </dev/null >>"$HOME/.quorvane/gateway.log" 2>&1 &',
  "  fi",
  "}",
  "write_keepalive() {",
  '  mkdir -p "$HOME/.local/bin" "$HOME/.quorvane"',
  '  if [ "$1" = idle ]; then',
  "    cat >\"$HOME/.local/bin/quorvane-keepalive\" <<'QUORVANE_KEEPALIVE'",
  ...keepaliveScript("idle"),
  "QUORVANE_KEEPALIVE",
  "  else",
  "    cat >\"$HOME/.local/bin/quorvane-keepalive\" <<'QUORVANE_KEEPALIVE'",
  ...keepaliveScript("gateway"),
  "QUORVANE_KEEPALIVE",
  "  fi",
  '  chmod 755 "$HOME/.local/bin/quorvane-keepalive"',
  "}",
  "gateway_pid() {",
  `  quorvane-gateway status --json 2>/dev/null </dev/null | python3 -c 'import json,sys; p=json.load(sys.stdin).get("pid"); print(p) if isinstance(p, int) and p > 0 else None' 2>/dev/null || true`,
  "}",
  "stop_detached() {",
  "  pid=$(gateway_pid)",
  '  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; sleep 2; fi',
  "}",
];

function download(releases: string): string[] {
  return [
    `${HAS("curl")} || die no-curl`,
    `${HAS("python3")} || die no-python`,
    'tmp=$(mktemp -d) || die no-tmp',
    "trap 'rm -rf \"$tmp\"' EXIT",
    'step "Downloading the gateway"',
    // https only, redirects too: the installer is run as it arrives.
    `code=$(curl -sSL --proto '=https' --proto-redir '=https' -o "$tmp/install.sh" -w '%{http_code}' ${shellQuote(gatewayInstallerUrl(releases))} </dev/null) || die network`,
    'if [ "$code" != 200 ]; then echo "The installer address answered HTTP $code." >&2; die notfound; fi',
    'sh "$tmp/install.sh" </dev/null || die installer',
    `${HAS("quorvane-gateway")} || die installer`,
  ];
}

function restartStep(keepAlive: KeepAlive): string[] {
  return [
    'step "Restarting the gateway"',
    ...(keepAlive === "systemd" ? ["quorvane-gateway service install </dev/null >/dev/null 2>&1 || die systemd-failed"] : ["stop_detached", "start_detached"]),
  ];
}

const join = (lines: string[]) => `${lines.join("\n")}\n`;

export function wslProbeScript(): string {
  return join([
    ...PRELUDE,
    "",
    'printf "QV:user %s\\n" "$(id -un 2>/dev/null)"',
    'if [ -d /run/systemd/system ]; then echo "QV:systemd yes"; else echo "QV:systemd no"; fi',
    `if ${HAS("curl")}; then echo "QV:curl yes"; else echo "QV:curl no"; fi`,
    `if ${HAS("python3")}; then echo "QV:python3 yes"; else echo "QV:python3 no"; fi`,
    `if ${CLAUDE_FOUND}; then echo "QV:claude yes"; else echo "QV:claude no"; fi`,
  ]);
}

export interface InstallOptions {
  systemd: boolean;
  server: string;
  token: string;
  releases: string;
  systemdDir?: string;
}

export function wslInstallScript({ systemd, server, token, releases, systemdDir = "/run/systemd/system" }: InstallOptions): string {
  if (!isServerAddress(server)) throw new Error("That isn't a Quorvane server address.");
  if (!isComputerToken(token)) throw new Error("That isn't a computer token.");
  const keep = systemd
    ? [
        "method=windows-task",
        `if [ -d ${shellQuote(systemdDir)} ]; then`,
        "  if quorvane-gateway service install </dev/null >/dev/null 2>&1; then",
        '    user=$(id -un)',
        '    if loginctl enable-linger "$user" </dev/null >/dev/null 2>&1 || loginctl show-user "$user" --property=Linger 2>/dev/null </dev/null | grep -q "Linger=yes"; then',
        "      method=systemd",
        "      write_keepalive idle",
        "    else",
        "      quorvane-gateway service uninstall </dev/null >/dev/null 2>&1",
        "      warn linger",
        "    fi",
        "  else",
        "    warn systemd-failed",
        "  fi",
        "fi",
        'if [ "$method" = windows-task ]; then',
        "  write_keepalive gateway",
        "  start_detached",
        "fi",
        'printf "QV:keepalive %s\\n" "$method"',
      ]
    : ["write_keepalive gateway", "start_detached", 'echo "QV:keepalive windows-task"'];
  return join([
    ...PRELUDE,
    ...HELPERS,
    ...download(releases),
    `${CLAUDE_FOUND} || warn no-claude`,
    'step "Connecting to Quorvane"',
    // The token travels only on standard input, never on a command line.
    `quorvane-gateway connect --server ${shellQuote(server)} --token-stdin >/dev/null <<'QUORVANE_TOKEN' || die connect`,
    token,
    "QUORVANE_TOKEN",
    'step "Keeping it running"',
    ...keep,
    'step "Waiting for Quorvane to answer"',
    "out=",
    "i=0",
    "while [ $i -lt 12 ]; do",
    "  i=$((i + 1))",
    "  out=$(quorvane-gateway status 2>&1 </dev/null)",
    '  case "$out" in *" connected to "*) echo "QV:connected"; exit 0 ;; esac',
    "  sleep 2",
    "done",
    'case "$out" in *oken*|*nauthor*|*nvalid*|*401*|*403*) die rejected ;; esac',
    "die offline",
  ]);
}

export function wslUpdateScript({ keepAlive, releases }: { keepAlive: KeepAlive; releases: string }): string {
  return join([...PRELUDE, ...HELPERS, ...download(releases), ...restartStep(keepAlive), 'echo "QV:done"']);
}

export function wslRestartScript(keepAlive: KeepAlive): string {
  return join([...PRELUDE, ...HELPERS, `${HAS("quorvane-gateway")} || die no-binary`, ...restartStep(keepAlive), 'echo "QV:done"']);
}

export function wslRemoveScript(keepAlive: KeepAlive): string {
  return join([
    ...PRELUDE,
    ...HELPERS,
    'step "Stopping the gateway"',
    `if ${HAS("quorvane-gateway")}; then`,
    keepAlive === "systemd" ? "  quorvane-gateway service uninstall </dev/null >/dev/null 2>&1 || true" : "  stop_detached",
    "fi",
    'step "Removing the gateway"',
    'rm -f "$HOME/.local/bin/quorvane-gateway" "$HOME/.local/bin/quorvane-keepalive" "$HOME/.quorvane/gateway.json" "$HOME/.quorvane/gateway.log" "$HOME/.quorvane/status.json"',
    'echo "QV:done"',
  ]);
}

export type WslLine =
  | { kind: "step"; text: string }
  | { kind: "warn"; code: string }
  | { kind: "error"; code: string }
  | { kind: "keepalive"; method: KeepAlive }
  | { kind: "connected" }
  | { kind: "done" }
  | { kind: "log"; text: string };

export function parseWslLine(raw: string): WslLine {
  const line = raw.endsWith("\r") ? raw.slice(0, -1) : raw;
  const match = /^QV:(step|warn|error|keepalive|connected|done)(?: (.*))?$/.exec(line);
  if (!match) return { kind: "log", text: line };
  const value = match[2] ?? "";
  switch (match[1]) {
    case "step":
      return { kind: "step", text: value };
    case "warn":
      return { kind: "warn", code: value };
    case "error":
      return { kind: "error", code: value };
    case "keepalive":
      return { kind: "keepalive", method: value === "systemd" ? "systemd" : "windows-task" };
    case "connected":
      return { kind: "connected" };
    default:
      return { kind: "done" };
  }
}

export interface WslProbe {
  user: string | null;
  systemd: boolean;
  curl: boolean;
  python3: boolean;
  claude: boolean;
}

export function parseWslProbe(lines: readonly string[]): WslProbe {
  const probe: WslProbe = { user: null, systemd: false, curl: false, python3: false, claude: false };
  for (const raw of lines) {
    const line = raw.trim();
    const match = /^QV:(user|systemd|curl|python3|claude)(?: (.*))?$/.exec(line);
    if (!match) continue;
    const value = match[2] ?? "";
    if (match[1] === "user") probe.user = value || null;
    else probe[match[1] as "systemd" | "curl" | "python3" | "claude"] = value === "yes";
  }
  return probe;
}

const PUBLIC_SITE = "https://example.org";

export function wslErrorText(code: string, d: string): string {
  switch (code) {
    case "no-curl":
      return `${d} doesn't have curl. Install it there (sudo apt install curl), then try again.`;
    case "no-python":
      return `${d} doesn't have python3. Install it there (sudo apt install python3), then try again.`;
    case "notfound":
      return "The gateway installer isn't published at the address this app uses. Update Quorvane to the latest version, then try again.";
    case "network":
      return `${d} couldn't download the gateway. Check that it has internet access (try: curl -I ${PUBLIC_SITE} inside it), then try again.`;
    case "installer":
      return `The gateway didn't install in ${d}. The lines above say why; a checksum mismatch means nothing was installed.`;
    case "connect":
      return `The gateway couldn't reach Quorvane from ${d}. Check that the server's address works from inside WSL.`;
    case "rejected":
      return "Quorvane didn't accept the computer's token. Remove this computer and add it again.";
    case "offline":
      return `The gateway started in ${d} but Quorvane hasn't heard from it yet. It may still be starting: wait a moment, or look at ~/.quorvane/gateway.log in the distro.`;
    case "systemd-failed":
      return `systemd in ${d} wouldn't restart the gateway.`;
    case "no-binary":
      return `The gateway isn't installed in ${d} any more. Remove this computer and add it again.`;
    default:
      return `Something went wrong in ${d} (${code}).`;
  }
}

export function wslWarningText(code: string, d: string): string {
  switch (code) {
    case "no-claude":
      return `Claude Code wasn't found in ${d}. The computer still works for Codex; install Claude Code there to run Claude agents.`;
    case "linger":
      return `systemd in ${d} wouldn't stay on after you close terminals, so the Windows keep-alive is used instead.`;
    case "systemd-failed":
      return `systemd in ${d} wouldn't take the gateway, so the Windows keep-alive is used instead.`;
    default:
      return code;
  }
}
