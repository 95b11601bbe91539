import * as bridge from "../lib/bridge";
import { hostError, isPlainObject, nonEmpty } from "./gateway";
import { platform } from "./platform";

/* Where Claude Code runs on a Windows computer (Windows itself or a WSL distro), and the choices built from it. */

export type ClaudePlace = { where: "windows" } | { where: "wsl"; distro?: string };

export interface WslDistro {
  name: string;
  state: string;
  wslVersion: number;
  isDefault: boolean;
  probed: boolean;
  claudeVersion: string | null;
  signedIn: boolean | null;
  home: string | null;
}

export interface ClaudeWhere {
  supported: boolean;
  selected: ClaudePlace;
  saved: ClaudePlace | null;
  windows: { version: string | null; signedIn: boolean | null } | null;
  distros: WslDistro[];
  agentFolder: string;
}

interface ClaudeChoice {
  key: string;
  label: string;
  detail: string;
  signedIn: boolean | null;
}

export interface ClaudeChoices {
  mode: "hidden" | "missing" | "single" | "choice";
  options: ClaudeChoice[];
  selected: string | null;
  hint: string;
  unchecked: string[];
}

const WINDOWS: ClaudePlace = { where: "windows" };

export function placeKey(place: ClaudePlace): string {
  return place.where === "windows" ? "windows" : `wsl:${place.distro ?? ""}`;
}

export function parsePlaceKey(key: string): ClaudePlace {
  if (key === "windows") return { where: "windows" };
  const distro = key.slice(4);
  return distro ? { where: "wsl", distro } : { where: "wsl" };
}

function parseClaudePlace(value: unknown): ClaudePlace | null {
  if (!isPlainObject(value)) return null;
  if (value.where === "windows") return { where: "windows" };
  if (value.where !== "wsl") return null;
  const distro = nonEmpty(value.distro);
  return distro ? { where: "wsl", distro } : { where: "wsl" };
}

const bool = (value: unknown): boolean | null => (typeof value === "boolean" ? value : null);

export function parseClaudeWhere(answer: unknown): ClaudeWhere | null {
  if (!isPlainObject(answer) || answer.ok === false || typeof answer.supported !== "boolean") return null;
  const wsl = isPlainObject(answer.wsl) ? answer.wsl : null;
  const distros: WslDistro[] = [];
  for (const d of Array.isArray(wsl?.distros) ? (wsl!.distros as unknown[]) : []) {
    if (!isPlainObject(d)) continue;
    const name = nonEmpty(d.name);
    if (!name) continue;
    distros.push({
      name,
      state: typeof d.state === "string" ? d.state : "",
      wslVersion: typeof d.wslVersion === "number" ? d.wslVersion : 2,
      isDefault: d.isDefault === true,
      probed: d.probed !== false,
      claudeVersion: nonEmpty(d.claudeVersion),
      signedIn: bool(d.signedIn),
      home: nonEmpty(d.home),
    });
  }
  const windows = typeof answer.windows === "object" && answer.windows !== null ? (answer.windows as Record<string, unknown>) : null;
  return {
    supported: answer.supported,
    selected: parseClaudePlace(answer.selected) ?? WINDOWS,
    saved: parseClaudePlace(answer.saved),
    windows: windows ? { version: nonEmpty(windows.version), signedIn: bool(windows.signedIn) } : null,
    distros,
    agentFolder: nonEmpty(answer.agentFolder) ?? "",
  };
}

/**
 * Only on Windows in the app; null elsewhere. With a choice a failure throws the host's
 * sentence; the plain look answers null instead.
 */
export async function claudeWhere({ choose, quick }: { choose?: "auto" | ClaudePlace; quick?: boolean } = {}): Promise<ClaudeWhere | null> {
  if (!platform.inShell() || !platform.isWindows()) return null;
  const args = {
    choice: choose === "auto" ? "auto" : choose ? choose.where : null,
    distro: choose && choose !== "auto" && choose.where === "wsl" ? (choose.distro ?? null) : null,
    quick: Boolean(quick),
  };
  try {
    return parseClaudeWhere(await bridge.invoke("gateway_claude_where", args));
  } catch (cause) {
    if (choose) throw hostError(cause);
    return null;
  }
}

const CLAUDE_MISSING_HINT =
  "Install Claude Code on Windows, then sign in by running claude once. Using WSL? Install Claude Code inside your distro and sign in there, then Check again.";

function detail(version: string, signedIn: boolean | null): string {
  return `Claude Code ${version}${signedIn === true ? " · signed in" : signedIn === false ? " · not signed in" : ""}`;
}

export function claudeChoices(where: ClaudeWhere | null | undefined, word = "PC"): ClaudeChoices {
  if (!where?.supported) return { mode: "hidden", options: [], selected: null, hint: "", unchecked: [] };
  const options: ClaudeChoice[] = [];
  if (where.windows?.version) {
    options.push({ key: "windows", label: "Windows", detail: detail(where.windows.version, where.windows.signedIn), signedIn: where.windows.signedIn });
  }
  for (const d of where.distros) {
    if (d.claudeVersion) options.push({ key: `wsl:${d.name}`, label: `WSL (${d.name})`, detail: detail(d.claudeVersion, d.signedIn), signedIn: d.signedIn });
  }
  const unchecked = where.distros.filter((d) => !d.probed).map((d) => d.name);
  if (options.length === 0) return { mode: "missing", options, selected: null, hint: CLAUDE_MISSING_HINT, unchecked };
  const wanted = placeKey(where.selected);
  const chosen = options.find((o) => o.key === wanted) ?? options.find((o) => o.signedIn === true) ?? options[0]!;
  const isWsl = (o: ClaudeChoice) => o.key.startsWith("wsl:");
  const hint: string[] = [];
  if (options.length === 1) {
    hint.push(isWsl(chosen) ? `Agents use the Claude Code inside ${chosen.label.slice(5, -1)}, with its own sign-in.` : `Agents use the Claude Code on this ${word}.`);
  } else {
    hint.push("Agents use the Claude Code you pick, with its own sign-in and settings.");
  }
  if (isWsl(chosen)) hint.push("New agents get their folders inside WSL, in ~/.quorvane/agents.");
  if (chosen.signedIn === false) hint.push(`It isn't signed in: run claude once ${isWsl(chosen) ? "in WSL" : `on this ${word}`}.`);
  return { mode: options.length === 1 ? "single" : "choice", options, selected: chosen.key, hint: hint.join(" "), unchecked };
}
