import { useEffect, useState } from "react";
import { claudeWhere, type WslDistro } from "./claude";
import { wslKeepAlive, runWslScript } from "./wslHost";
import { isDistroName, wslRemoveScript, type KeepAlive } from "./wslScripts";

/* Which computer lives in which WSL distro, and how it is kept running: remembered on this device. */

export interface WslComputerRecord {
  distro: string;
  keepAlive: KeepAlive;
}

export type WslComputers = Record<string, WslComputerRecord>;

export function wslComputersKey(server: string, workspaceId: string): string {
  return `quorvane.wslComputers.v1:${server.replace(/\/+$/, "")}|${workspaceId}`;
}

export function parseWslComputers(text: string | null): WslComputers {
  let value: unknown;
  try {
    value = JSON.parse(text ?? "null");
  } catch {
    return {};
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return {};
  const out: WslComputers = {};
  for (const [id, entry] of Object.entries(value as Record<string, unknown>)) {
    if (!entry || typeof entry !== "object") continue;
    const { distro, keepAlive } = entry as Record<string, unknown>;
    if (isDistroName(distro) && (keepAlive === "systemd" || keepAlive === "windows-task")) out[id] = { distro, keepAlive };
  }
  return out;
}

export function readWslComputers(server: string, workspaceId: string): WslComputers {
  try {
    return parseWslComputers(localStorage.getItem(wslComputersKey(server, workspaceId)));
  } catch {
    return {};
  }
}

function writeWslComputers(server: string, workspaceId: string, map: WslComputers): void {
  try {
    localStorage.setItem(wslComputersKey(server, workspaceId), JSON.stringify(map));
  } catch {
    // Without the record the card only loses its Restart and Update buttons.
  }
}

export function rememberWslComputer(server: string, workspaceId: string, gatewayId: string, record: WslComputerRecord): void {
  writeWslComputers(server, workspaceId, { ...readWslComputers(server, workspaceId), [gatewayId]: record });
}

function forgetWslComputer(server: string, workspaceId: string, gatewayId: string): void {
  const map = readWslComputers(server, workspaceId);
  delete map[gatewayId];
  writeWslComputers(server, workspaceId, map);
}

export function wslComputerName(displayName: string | null | undefined, distro: string, taken: readonly string[]): string {
  const first = (displayName ?? "").trim().split(/\s+/)[0] || "Someone";
  const base = `${first}'s WSL (${distro})`.slice(0, 60);
  if (!taken.includes(base)) return base;
  for (let n = 2; n <= 99; n++) {
    const name = `${base.slice(0, 56)} ${n}`;
    if (!taken.includes(name)) return name;
  }
  return `${base.slice(0, 50)} ${Date.now() % 10_000}`;
}

export function distroClaudeLabel(distro: WslDistro): string {
  if (distro.claudeVersion) {
    return `Claude Code ${distro.claudeVersion}${distro.signedIn === true ? ", signed in" : distro.signedIn === false ? ", not signed in" : ""}`;
  }
  return distro.probed ? "Claude Code not found" : "Not looked at yet";
}

/** The distros, asked once per change of `active`; empty at first. */
export function useWslDistros(active: boolean): WslDistro[] {
  const [distros, setDistros] = useState<WslDistro[]>([]);
  useEffect(() => {
    if (!active) return;
    let live = true;
    void claudeWhere({ quick: true }).then((where) => {
      if (live && where?.supported) setDistros(where.distros);
    });
    return () => {
      live = false;
    };
  }, [active]);
  return distros;
}

export interface WslDeps {
  runScript: typeof runWslScript;
  keepAlive: typeof wslKeepAlive;
}

export const DEFAULT_WSL_DEPS: WslDeps = { runScript: runWslScript, keepAlive: wslKeepAlive };

/** After the server removed the computer: forget it and clean the distro up; a warning when that couldn't run. */
export async function removeWslComputer(
  server: string,
  workspaceId: string,
  gatewayId: string,
  record: WslComputerRecord,
  deps: WslDeps = DEFAULT_WSL_DEPS,
): Promise<string | null> {
  forgetWslComputer(server, workspaceId, gatewayId);
  const d = record.distro;
  try {
    await deps.runScript(d, wslRemoveScript(record.keepAlive), () => {});
  } catch (cause) {
    const message = cause instanceof Error ? cause.message : String(cause);
    await deps.keepAlive(d, "task_remove").catch(() => {});
    await deps.keepAlive(d, "release").catch(() => {});
    return `The computer is removed, but ${d} couldn't be cleaned up (${message}). Delete ~/.local/bin/quorvane-gateway there if you like.`;
  }
  await deps.keepAlive(d, "task_remove").catch(() => {});
  await deps.keepAlive(d, "release").catch(() => {});
  return null;
}
