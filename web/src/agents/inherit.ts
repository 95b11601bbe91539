import type { InheritChoice } from "./model";

/* What an agent takes from its owner's setup on its computer, in words. */

export function inheritsEverything(inherit: InheritChoice): boolean {
  return inherit.instructions && inherit.settingsRules && inherit.commands && inherit.subagents && inherit.skills === "all" && inherit.plugins === "all";
}

const counted = (n: number, one: string) => `${n} ${one}${n === 1 ? "" : "s"}`;

/** One sentence; `whose` is "your" or "<first name>'s". */
export function inheritSummary(inherit: InheritChoice, runtime: string, whose: string): string {
  if (runtime === "acp") return `Its own setup on ${whose} computer: its config, instructions and MCP servers, as it loads them.`;
  const servers = inherit.mcpServers.length > 0 ? `, and ${counted(inherit.mcpServers.length, "MCP server")}` : "";
  const name = runtime === "codex" ? "Codex" : "Claude Code";
  if (inheritsEverything(inherit)) return `Everything from ${whose} ${name} setup${servers}.`;
  const parts: string[] = [];
  if (inherit.instructions) parts.push("instructions");
  if (inherit.settingsRules) parts.push("permission rules");
  if (inherit.skills === "all") parts.push("skills");
  else if (Array.isArray(inherit.skills) && inherit.skills.length > 0) parts.push(counted(inherit.skills.length, "skill"));
  if (inherit.plugins === "all") parts.push("plugins");
  else if (Array.isArray(inherit.plugins) && inherit.plugins.length > 0) parts.push(counted(inherit.plugins.length, "plugin"));
  if (inherit.commands) parts.push("slash commands");
  if (inherit.subagents) parts.push("subagents");
  if (parts.length === 0) return `Nothing from ${whose} setup${servers}.`;
  return `Part of ${whose} ${name} setup: ${parts.join(", ")}${servers}.`;
}
