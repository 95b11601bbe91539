import type { Member } from "../api/types";

/*
 * Who may use or manage an agent, and the name of what it runs with. Kept small: the workspace
 * store and the sidebar read these on the first screen.
 */

/** Workspace-owned, or waiting for a new owner since its owner left. */
export function isWorkspaceOwned(member: Member | null | undefined): boolean {
  const agent = member?.agent;
  return Boolean(agent && (agent.ownership === "workspace" || agent.needsOwnerSince));
}

/** I own it (and it doesn't need a new owner), or it is the workspace's and I own the workspace. */
export function isAgentOwner(member: Member | null | undefined, me: Member | null | undefined): boolean {
  const agent = member?.agent;
  if (!agent || !me) return false;
  if (agent.ownerMemberId === me.id && !agent.needsOwnerSince) return true;
  return isWorkspaceOwned(member) && me.role === "owner";
}

/** Owner, maintainer, a workspace owner for a workspace agent, or shared with "manage". */
export function canManageAgentConfig(member: Member | null | undefined, me: Member | null | undefined): boolean {
  const agent = member?.agent;
  if (!agent || !me) return false;
  if (agent.ownerMemberId === me.id) return true;
  if ((agent.maintainers ?? []).includes(me.id)) return true;
  if (isWorkspaceOwned(member) && me.role === "owner") return true;
  return agent.shareMode === "people" && (agent.shares ?? []).some((s) => s.memberId === me.id && s.permission === "manage");
}

/** Not hidden, and mine, shared with everyone, or shared with me. */
export function canUseAgent(member: Member | null | undefined, meId: string): boolean {
  const agent = member?.agent;
  if (!member || member.hidden || !agent) return false;
  if (agent.ownerMemberId === meId) return true;
  if (agent.shareMode === "everyone") return true;
  return agent.shareMode === "people" && (agent.shares ?? []).some((share) => share.memberId === meId);
}

/** The agents a person's Agents page lists, and every count of their agents: theirs and those they may use. */
export function agentsListedFor(agents: readonly Member[], meId: string): Member[] {
  return agents.filter((m) => m.agent && (m.agent.ownerMemberId === meId || canUseAgent(m, meId)));
}

const ACP_PRESET_NAMES: Readonly<Record<string, string>> = {
  gemini: "Gemini CLI",
  "claude-agent-acp": "Claude Code (ACP adapter)",
  "claude-code-acp": "Claude Code (older ACP adapter)",
  "codex-acp": "Codex (ACP adapter)",
  goose: "Goose",
  opencode: "OpenCode",
  qwen: "Qwen Code",
  auggie: "Auggie (Augment)",
  copilot: "GitHub Copilot CLI",
  kiro: "Kiro CLI",
  kimi: "Kimi CLI",
  vibe: "Mistral Vibe",
};

/** The name an ACP command goes by: its adapter's, else the program's file name. */
export function acpAgentName(acp: unknown): string {
  if (!acp || typeof acp !== "object") return "ACP agent";
  const { preset, command } = acp as { preset?: unknown; command?: unknown };
  const typed = typeof command === "string" ? command : "";
  if (typeof preset === "string" && preset) return ACP_PRESET_NAMES[preset] ?? (typed || "ACP agent");
  const last = typed.trim().split(/[\\/]/).pop() ?? "";
  return last || "ACP agent";
}

/** The name of what an agent runs with, from its runtime and ACP command. */
export function runtimeName(runtime: unknown, acp?: unknown): string {
  if (runtime === "acp") return acpAgentName(acp);
  if (runtime === "codex") return "Codex";
  return "Claude Code";
}
