import type { IconName } from "../../ui";

/* Words and rules of the cards agents post when they ask people for something. */

export type CapabilityKind = "install" | "permission" | "access" | "denials" | "connection";

export interface CapabilityRequest {
  id: string;
  agentId: string;
  kind: CapabilityKind | (string & {});
  status: string;
  roomId: string | null;
  what: string;
  why: string;
  installCommand: string | null;
  rule: string | null;
  group: string | null;
  tool: string | null;
  denials: { tool: string; summary: string; rule: string | null }[];
  connection: { name: string; description: string } | null;
  decision: string | null;
  decidedBy: string | null;
  decidedAt: string | null;
  createdAt: string;
  canDecide: boolean;
}

export const CAPABILITY_KINDS: Readonly<Record<CapabilityKind, { phrase: string; icon: IconName }>> = {
  install: { phrase: "needs a program installed", icon: "download" },
  permission: { phrase: "asks to be allowed something", icon: "shield-alert" },
  access: { phrase: "asks for permission", icon: "key-round" },
  denials: { phrase: "was refused during its run", icon: "circle-slash" },
  connection: { phrase: "asks for a workspace connection", icon: "plug-zap" },
};

export const GRANT_PERIODS: readonly (readonly [string, string])[] = [
  ["", "No end date"],
  ["1", "For a day"],
  ["7", "For a week"],
  ["30", "For 30 days"],
];

const SHELL_KEYWORDS = new Set(["for", "while", "until", "if", "case", "select", "function", "do", "then", "{", "(", "((", "[[", "!"]);
const WRAPPER_COMMANDS = new Set(["bash", "sh", "zsh", "fish", "dash", "eval", "exec", "source", ".", "sudo", "doas", "xargs", "env", "nohup", "nice", "timeout", "time", "watch"]);

/** The first word of a command line, without its directory. */
function firstCommandWord(line: string): string {
  const first = line.trim().split(/\s+/)[0] ?? "";
  return first.slice(first.lastIndexOf("/") + 1);
}

/** A rule that can be allowed, or nothing when it would let a shell keyword or a wrapper (and so anything) through. */
export function allowableRule(rule: string | null | undefined): string | null {
  if (!rule) return null;
  const found = /^Bash\((.*?)(?::\*)?\)$/.exec(rule);
  if (!found) return rule;
  const word = firstCommandWord(found[1] ?? "");
  return SHELL_KEYWORDS.has(word) || WRAPPER_COMMANDS.has(word) ? null : rule;
}

/** A denied shell step no rule can cover: a loop or script, or a command substitution. */
export function needsAskMode(tool: string, summary: string): boolean {
  if (tool !== "Bash") return false;
  return SHELL_KEYWORDS.has(firstCommandWord(summary)) || summary.includes("$(") || summary.includes("`");
}

/** What a permission request wants: the rule, else the command group, else the tool. */
export function wantedSetting(request: Pick<CapabilityRequest, "rule" | "group" | "tool">): string | null {
  if (request.rule) return request.rule;
  if (request.group) return `the ${request.group} command group`;
  if (request.tool) return `the ${request.tool} tool`;
  return null;
}

// ---------------------------------------------------------------------------------------
// Check-backs

export interface FollowupNotice {
  id: string;
  agentId: string;
  askedBy: string | null;
  dueAt: string;
  status: string;
  cancelledBy: string | null;
  note: string;
  reason: string | null;
}

/** The line of a check-back card; `time` is its due time in words. */
export function followupText(f: Pick<FollowupNotice, "status" | "cancelledBy">, agent: string, time: string, meId: string, first: (id: string) => string): string {
  switch (f.status) {
    case "pending":
      return `${agent} will check back ${time}`;
    case "running":
      return `${agent} is checking back now`;
    case "done":
      return `${agent} checked back ${time}`;
    case "cancelled":
      return `Check-back ${time} cancelled${f.cancelledBy ? (f.cancelledBy === meId ? " by you" : ` by ${first(f.cancelledBy)}`) : ""}`;
    default:
      return `${agent} couldn't check back`;
  }
}

export const FOLLOWUP_ICONS: Readonly<Record<string, IconName>> = { pending: "alarm-clock", running: "loader", done: "check", cancelled: "x" };

// ---------------------------------------------------------------------------------------
// Public links an agent asks for

export interface PublicLinkRequest {
  id: string;
  requestedByAgent: string | null;
  status: string;
  name: string | null;
  contentType?: string | null;
  version: number | null;
  size?: number | null;
  requestedDays: number | null;
  allowDownload: boolean;
  requestReason: string | null;
  canDecide: boolean;
  fileId: string | null;
  decidedBy?: string | null;
  revokedBy?: string | null;
  createdBy?: string | null;
  paused?: boolean;
  expiresAt: string | null;
  url: string | null;
  createdAt?: string;
}

/** "Version 2 · 1.2 MB · for 7 days · downloads off": the size when known, the terms while pending. */
export function publicLinkFileLine(link: Pick<PublicLinkRequest, "version" | "size" | "status" | "requestedDays" | "allowDownload">, size: (bytes: number) => string): string {
  let text = `Version ${link.version ?? 1}`;
  if (typeof link.size === "number") text += ` · ${size(link.size)}`;
  if (link.status === "pending") {
    const days = link.requestedDays ?? 7;
    text += ` · for ${days} ${days === 1 ? "day" : "days"} · downloads ${link.allowDownload ? "on" : "off"}`;
  }
  return text;
}

/** How a decided link stands; `who` names a member as "you", a first name or "someone". */
export function publicLinkStateText(link: Pick<PublicLinkRequest, "status" | "paused" | "expiresAt" | "decidedBy" | "revokedBy" | "createdBy">, who: (id: string | null | undefined) => string, expiry: (at: string | null) => string): string | null {
  switch (link.status) {
    case "active":
      return `Approved by ${who(link.decidedBy ?? link.createdBy)} · ${link.paused ? "paused: public links are off" : expiry(link.expiresAt)}`;
    case "declined":
      return link.decidedBy ? `Declined by ${who(link.decidedBy)}` : "Nobody answered, so it lapsed";
    case "revoked":
      return `Revoked by ${who(link.revokedBy)}`;
    case "expired":
      return "The link expired";
    default:
      return null;
  }
}
