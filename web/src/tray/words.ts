import type { LocalGatewayStatus, TraySnapshot } from "./types";

export type HeadlineTone = "off" | "needs" | "ok";

/** The word after "Quorvane: " in the panel's header. */
export function trayHeadline(snapshot: TraySnapshot): { word: string; tone: HeadlineTone } {
  if (snapshot.connection === "offline") return { word: "Offline", tone: "off" };
  const needs = (snapshot.waiting ?? 0) + (snapshot.mentions ?? 0) + (snapshot.todosAttention ?? 0);
  if (needs > 0) return { word: `Needs you (${needs})`, tone: "needs" };
  const working = snapshot.working ?? 0;
  if (working > 0) return { word: working === 1 ? "1 agent working" : `${working} agents working`, tone: "ok" };
  return { word: "All good", tone: "ok" };
}

/** How long an agent has been working: "m:ss" under an hour, "Hh Mm" from there. */
export function elapsedText(startedAt: string | null | undefined, now: number): string {
  if (!startedAt) return "working";
  const started = Date.parse(startedAt);
  if (Number.isNaN(started)) return "working";
  const seconds = Math.max(0, Math.floor((now - started) / 1000));
  if (seconds < 3600) return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
  return `${Math.floor(seconds / 3600)}h ${Math.floor((seconds % 3600) / 60)}m`;
}

export interface ComputerView {
  title: string;
  line: string;
  tone: "ok" | "warn" | "muted";
  meta: string | null;
  hasConnections: boolean;
  canPause: boolean;
  paused: boolean;
}

/** What the panel says about this computer's gateway. */
export function computerView(local: LocalGatewayStatus | null, computer: string): ComputerView {
  const connections = local?.status?.connections;
  const hasConnections = Array.isArray(connections) && connections.length > 0;
  const running = local?.status?.running === true;
  const installed = local?.service?.installed === true;
  const managed = local?.managesService !== false;
  const paused = hasConnections && !installed && !running && managed;
  const canPause = hasConnections && installed && managed;
  const connected = hasConnections ? connections.filter((c) => c.connected === true) : [];

  let line: string;
  let tone: ComputerView["tone"] = "muted";
  if (!local) line = "Checking…";
  else if (local.available === false) line = "This copy of Quorvane doesn't include the gateway.";
  else if (!hasConnections) line = "Not set up to run agents.";
  else if (paused) line = "Paused. Requests wait until you resume.";
  else if (running && connected.length > 0) {
    const names = [...new Set(connected.map((c) => c.workspaceName ?? c.workspace?.name ?? "").filter((name) => name !== ""))];
    line = "Running · connected to " + (names.length ? names.join(", ") : "your server");
    tone = "ok";
  } else if (running) {
    const error = connections.find((c) => c.lastError)?.lastError;
    line = "Not responding" + (error ? ` · ${error}` : " · can't reach the server");
    tone = "warn";
  } else if (installed) line = "Starting…";
  else line = "Not running";

  let meta: string | null = null;
  if (hasConnections) {
    const parts: string[] = [];
    if (local?.status?.claudeCodeVersion) parts.push(`Claude Code ${local.status.claudeCodeVersion}`);
    if (local?.status?.codexVersion) parts.push(`Codex ${local.status.codexVersion}`);
    meta = parts.length ? parts.join(" · ") : null;
  }
  return {
    title: hasConnections ? `This ${computer} runs agents` : `This ${computer}`,
    line,
    tone,
    meta,
    hasConnections,
    canPause,
    paused,
  };
}

export function plural(count: number, one: string, many: string = one + "s"): string {
  return `${count} ${count === 1 ? one : many}`;
}

/** The local clock time of an ISO instant, or "" when unreadable. */
export function clockOf(at: string): string {
  const time = Date.parse(at);
  if (Number.isNaN(time)) return "";
  return new Date(time).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });
}

export function recentVerb(status: string): string {
  switch (status) {
    case "failed":
      return "couldn't finish";
    case "succeeded":
      return "finished";
    case "declined":
      return "declined";
    default:
      return "stopped";
  }
}
