import * as bridge from "../lib/bridge";
import { copyText } from "../lib/shell";

/* Opening an agent's session in a terminal, or handing the person the command to type. */

export interface RunSessionTarget {
  mode: "attach" | "resume";
  id: string;
  workdir: string;
  runtime?: string | null;
}

export function runtimeLabel(runtime: string | null | undefined): string {
  return runtime === "codex" ? "Codex" : "Claude Code";
}

/** The host's rule for an id that goes on a command line: 6 to 36 hex digits or "-", no leading "-". */
function isSessionId(id: string): boolean {
  return /^[0-9A-Fa-f-]{6,36}$/.test(id) && !id.startsWith("-");
}

const WINDOWS_PATH = /^(?:[A-Za-z]:[\\/]|\\\\)/;

/** The command a person would type in a terminal; null when the id isn't a session id. */
export function resumeCommand({ mode, id, workdir, runtime }: RunSessionTarget): string | null {
  if (!isSessionId(id)) return null;
  const codex = runtime === "codex";
  if (mode === "attach") return codex ? `codex resume --remote unix:// ${id}` : `claude attach ${id}`;
  const base = codex ? `codex resume ${id}` : `claude --resume ${id}`;
  if (WINDOWS_PATH.test(workdir)) return `cd '${workdir.replace(/'/g, "''")}'; ${base}`;
  return `cd '${workdir.replace(/'/g, "'\\''")}' && ${base}`;
}

export async function openAgentSession(target: RunSessionTarget): Promise<"opened" | "copied" | "failed"> {
  if (!isSessionId(target.id)) return "failed";
  if (bridge.inShell()) {
    try {
      await bridge.invoke("open_in_claude_code", { mode: target.mode, session: target.id, cwd: target.workdir, runtime: target.runtime || "claude-code" });
      return "opened";
    } catch {
      // The host's sentence isn't shown: the command is copied instead.
    }
  }
  const command = resumeCommand(target);
  return command && (await copyText(command)) ? "copied" : "failed";
}
