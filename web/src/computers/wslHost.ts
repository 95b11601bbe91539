import * as bridge from "../lib/bridge";
import { hostError } from "./gateway";
import { wslAvailable } from "./platform";

/* Running scripts and keep-alive holds in a WSL distro through the host. */

const NOT_ON_WINDOWS = "Only the Quorvane app on Windows can set up a WSL distro.";

export type WslStream = "stdout" | "stderr";
export type WslKeepAliveAction = "task_create" | "task_run" | "task_remove" | "hold" | "release";

function runId(): string {
  return `wsl-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8).padEnd(6, "0")}`;
}

/** Runs a script in the distro; onLine hears this run's output lines only. Answers the exit code. */
export async function runWslScript(distro: string, script: string, onLine: (line: string, stream: WslStream) => void): Promise<number> {
  if (!wslAvailable()) throw new Error(NOT_ON_WINDOWS);
  const id = runId();
  const stop = await bridge.listen<{ runId?: unknown; line?: unknown; stream?: unknown }>("wsl-script:line", (event) => {
    if (event?.runId !== id || typeof event.line !== "string") return;
    onLine(event.line, event.stream === "stderr" ? "stderr" : "stdout");
  });
  try {
    const code = await bridge.invoke<unknown>("wsl_run_script", { runId: id, distro, script });
    return typeof code === "number" ? code : Number(code);
  } catch (cause) {
    throw hostError(cause);
  } finally {
    stop();
  }
}

export async function wslKeepAlive(distro: string, action: WslKeepAliveAction): Promise<void> {
  if (!wslAvailable()) throw new Error(NOT_ON_WINDOWS);
  try {
    await bridge.invoke("wsl_keepalive", { distro, action });
  } catch (cause) {
    throw hostError(cause);
  }
}
