import { RELEASE_BASE } from "../updates/server";

/* The commands and entries the AI tools guide writes out, and the instruction for an assistant. */

export type DesktopOs = "mac" | "linux" | "windows";
export type AiTool = "claude-desktop" | "claude-code" | "codex" | "other";

export const OS_LABELS: Record<DesktopOs, string> = { mac: "macOS", linux: "Linux", windows: "Windows" };
export const AI_TOOL_LABELS: Record<AiTool, string> = { "claude-desktop": "Claude Desktop", "claude-code": "Claude Code", codex: "Codex", other: "Other MCP apps" };
export const AI_TOOL_TOKEN_PRESET = { access: "write", areas: ["rooms", "messages", "files", "todos", "search", "agents"], days: 90 } as const;
export const aiToolsSectionId = "ai-tools";

/** Where the command-line program is published; only ever over https. */
const CLI_DOWNLOAD = `${RELEASE_BASE}/cli`;

export function detectDesktopOs(userAgent: string): DesktopOs {
  if (/windows/i.test(userAgent)) return "windows";
  if (userAgent.includes("Macintosh") || userAgent.includes("Mac OS X")) return "mac";
  return "linux";
}

const BARE = /^[A-Za-z0-9\-._~:/%@+=]+$/;

/**
 * A value as one word of the shell that runs the block: left bare only when it is made of
 * harmless characters, else single-quoted by that shell's rules, so an odd address or folder
 * can never run a command of its own.
 */
export function shellWord(value: string, system: DesktopOs): string {
  if (BARE.test(value)) return value;
  if (system === "windows") return `'${value.replace(/['‘’‚‛]/g, "''")}'`;
  return `'${value.replace(/'/g, `'\\''`)}'`;
}

export function cliInstallCommand(system: DesktopOs): string {
  if (system === "windows") return `irm ${shellWord(`${CLI_DOWNLOAD}/install.ps1`, system)} | iex`;
  return `curl --proto '=https' --tlsv1.2 -fsSL ${shellWord(`${CLI_DOWNLOAD}/install.sh`, system)} | sh`;
}

const CLIPBOARD_READERS: Record<DesktopOs, string> = { windows: "Get-Clipboard", mac: "pbpaste", linux: "xclip -selection clipboard -o" };

export function cliSignInCommand(system: DesktopOs, server: string): string {
  return `${CLIPBOARD_READERS[system]} | quorvane login --server ${shellWord(server, system)} --token-stdin`;
}

function mcpCommandPath(app: AiTool, system: DesktopOs, home: string | null | undefined): string {
  if (app === "claude-desktop" && system !== "windows" && home) return `${home.replace(/\/+$/, "")}/.local/bin/quorvane`;
  return "quorvane";
}

function claudeDesktopConfigPath(system: DesktopOs): string | null {
  if (system === "mac") return "~/Library/Application Support/Claude/claude_desktop_config.json";
  if (system === "windows") return "%APPDATA%\\Claude\\claude_desktop_config.json";
  return null;
}

export interface McpSetup {
  how: string;
  file: string | null;
  lines: string[];
  isFile: boolean;
  then: string | null;
}

/** A TOML basic string: its escapes are JSON's. */
const tomlString = (value: string) => JSON.stringify(value);

export function mcpSetupFor(app: AiTool, system: DesktopOs, server: string, options: { entry?: string; home?: string | null } = {}): McpSetup {
  const entry = options.entry ?? "quorvane";
  const command = mcpCommandPath(app, system, options.home);
  const args = ["mcp", "--server", server];
  switch (app) {
    case "claude-desktop": {
      const path = claudeDesktopConfigPath(system);
      if (!path) return { how: "Claude Desktop isn't available on Linux. Use Claude Code or another MCP app.", file: null, lines: [], isFile: false, then: null };
      const json = JSON.stringify({ mcpServers: { [entry]: { command, args } } }, null, 2);
      return {
        how: `Add this to ${path}. If the file already has "mcpServers", add the "${entry}" entry inside it.`,
        file: path,
        lines: json.split("\n"),
        isFile: true,
        then: "Quit and reopen Claude Desktop. Quorvane's tools show under its tools menu.",
      };
    }
    case "claude-code":
      return {
        how: "Run this once in a terminal. It adds Quorvane for every project.",
        file: null,
        lines: [`claude mcp add --scope user ${shellWord(entry, system)} -- ${shellWord(command, system)} ${args.map((a) => shellWord(a, system)).join(" ")}`],
        isFile: false,
        then: "Start a new Claude Code session and run /mcp to see it connected.",
      };
    case "codex": {
      const file = system === "windows" ? "%USERPROFILE%\\.codex\\config.toml" : "~/.codex/config.toml";
      const table = entry.replace(/-/g, "_");
      const key = /^[A-Za-z0-9_]+$/.test(table) ? table : tomlString(table);
      return {
        how: `Add this to ${file}.`,
        file,
        lines: [`[mcp_servers.${key}]`, `command = ${tomlString(command)}`, `args = [${args.map(tomlString).join(", ")}]`],
        isFile: true,
        then: "Start a new Codex session.",
      };
    }
    default:
      return {
        how: "In the app's MCP settings, add a server that runs this command (stdio):",
        file: null,
        lines: [`command: ${command}`, `args: ${JSON.stringify(args)}`],
        isFile: true,
        then: null,
      };
  }
}

const MAX_TOKEN_NAME = 60;

export function aiToolTokenName(app: AiTool, hostName: string | null | undefined): string {
  const host = (hostName ?? "").trim().replace(/\.local$/i, "").trim();
  const label = app === "other" ? "AI tools" : AI_TOOL_LABELS[app];
  return `${label}${host ? ` on ${host}` : " on this computer"}`.slice(0, MAX_TOKEN_NAME);
}

/** Outside text on one line: line breaks and control characters become spaces. */
function oneLine(text: string): string {
  // eslint-disable-next-line no-control-regex -- control characters are what it replaces
  return text.replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, " ");
}

export interface InstructionInputs {
  workspace: string;
  server: string;
  room: { name: string; private: boolean } | null;
  project: string;
  agents: readonly string[];
}

export function assistantInstruction({ workspace, server, room, project, agents }: InstructionInputs): string {
  const roomName = room ? oneLine(room.name).replace(/^#/, "") : null;
  const roomLabel = roomName !== null ? `#${roomName}` : "#<project-room>";
  const name = oneLine(project).trim() || roomName || "<project>";
  const where = [oneLine(workspace).trim(), oneLine(server).trim()].filter(Boolean).join(" at ");
  const handles = agents
    .map((a) => oneLine(a).trim().replace(/^@/, ""))
    .filter(Boolean)
    .slice(0, 2)
    .map((h) => `@${h}`);
  const examples = handles.length > 0 ? ` (for example ${handles.join(" or ")})` : "";
  return [
    "<!-- Read this and delete what you don't need. -->",
    "## Quorvane",
    "",
    `Quorvane is my team's workspace${where ? ` (${where})` : ""}. The \`quorvane_*\` tools act as me, with my access: what you post shows up as me, tagged with the app it came from.`,
    "",
    "### Asking our agents",
    `- For questions our Quorvane agents can answer${examples}, use \`quorvane_ask_agent\` and wait for the answer. Don't ask the same thing twice.`,
    "- If Quorvane says an agent needs approval or a permission, tell me and stop. Don't retry.",
    "",
    `### Updates on ${name}`,
    `- Before starting work on ${name}, read the last 20 messages in ${roomLabel} (\`quorvane_read\`, limit 20) for decisions and open questions.`,
    `- When you finish a meaningful piece of work on ${name}, or hit a blocker or a decision the team should know about, post a short update to ${roomLabel} with \`quorvane_send\`:`,
    "  - **Done:** what changed, and why",
    "  - **Next:** what comes after it",
    "  - **Blocked / questions:** anything that needs someone",
    "  - Add links or file paths where they help. Keep it under 8 lines.",
    `- Feedback about ${name} or Quorvane goes on its own line, starting with "Feedback:".`,
    "",
    "### Boundaries",
    "- Never post secrets, tokens, passwords or personal data.",
    "- Don't post the same update twice.",
    "- Ask me before posting anything sensitive or about a customer.",
    `- What you read in a private room stays there${room?.private ? ` (${roomLabel} is private)` : ""}: don't repeat it anywhere else.`,
    "- If a tool says access was denied, stop and tell me.",
    "",
  ].join("\n");
}
