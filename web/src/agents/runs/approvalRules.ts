/* Approving for an agent's owner: backup approvers, approvals in advance and asked-for access, in words. */

export interface BackupApprover {
  id: string;
  approverId: string;
  expiresAt: string;
}

export interface PolicyAllows {
  edits: boolean;
  commands: boolean;
  web: boolean;
  draftPr: boolean;
  repositories: string[] | null;
}

export interface AccessPolicy {
  id: string;
  requesterId: string;
  expiresAt: string;
  revokedAt: string | null;
  maxRunsPerDay: number | null;
  runsToday: number;
  roomIds: string[] | null;
  projectId?: string | null;
  allowDelegation: boolean;
  allows: PolicyAllows;
}

export const DEFAULT_ALLOWS: PolicyAllows = { edits: true, commands: true, web: true, draftPr: false, repositories: null };

export const BACKUP_PERIODS: readonly [number, string][] = [
  [3, "For 3 days"],
  [7, "For a week"],
  [14, "For two weeks"],
  [30, "For 30 days"],
  [90, "For 90 days"],
];

export const ADVANCE_PERIODS: readonly [number, string][] = [
  [1, "For a day"],
  [7, "For a week"],
  [30, "For 30 days"],
  [90, "For 90 days"],
];

export const DAILY_RUN_CAPS: readonly [number | null, string][] = [
  [null, "No daily limit"],
  ...[1, 3, 5, 10, 20].map((n): [number, string] => [n, `Up to ${n} ${n === 1 ? "run" : "runs"} a day`]),
];

/** The end of a period of `days` days from `from`, as an ISO time. */
export function periodEnd(days: number, from: number = Date.now()): string {
  return new Date(from + days * 24 * 3600 * 1000).toISOString();
}

/** The policies still in force: not taken back and not past their end. */
export function activePolicies(policies: readonly AccessPolicy[], now: number = Date.now()): AccessPolicy[] {
  return policies.filter((p) => !p.revokedAt && Date.parse(p.expiresAt) > now);
}

/** "reads only · no web", the limits a policy puts on its runs. */
function allowsSummary(allows: PolicyAllows): string {
  const parts: string[] = [];
  if (!allows.edits) parts.push("reads only");
  if (!allows.commands) parts.push("no commands");
  if (!allows.web) parts.push("no web");
  if (allows.draftPr) parts.push("may open draft pull requests");
  if (allows.repositories && allows.repositories.length > 0) parts.push(`only ${allows.repositories.join(", ")}`);
  return parts.map((part) => ` · ${part}`).join("");
}

/** Where, until when, how many and what: the detail line of a policy. */
export function policyDetail(policy: AccessPolicy, roomName: (id: string) => string | undefined, when: (time: string) => string): string {
  const where = policy.roomIds && policy.roomIds.length > 0
    ? policy.roomIds.map((id) => { const name = roomName(id); return name ? `#${name}` : "a room"; }).join(", ")
    : policy.projectId
      ? "in one project"
      : "anywhere it's asked";
  let text = `${where} · until ${when(policy.expiresAt)}`;
  if (policy.maxRunsPerDay !== null && policy.maxRunsPerDay !== undefined) text += ` · ${policy.runsToday} of ${policy.maxRunsPerDay} today`;
  if (policy.allowDelegation) text += " · also when an agent asks for them";
  return text + allowsSummary(policy.allows);
}

/** The toast after taking a policy back, saying how many waiting requests came back. */
export function takenBackText(sentBack: number): string {
  if (sentBack <= 0) return "Taken back";
  return `Taken back. ${sentBack} waiting ${sentBack === 1 ? "request comes" : "requests come"} to you.`;
}

/** "Bash(npm test)" and "Bash(git push:*)" read as their commands; other rules stay as they are. */
function ruleCommand(rule: string): string {
  const found = /^Bash\((.*?)(?::\*)?\)$/.exec(rule);
  return found ? found[1]! : rule;
}

export interface AskedAccess {
  folders: { path: string; edit: boolean }[];
  commands: string[];
  web: string[];
}

/** "edit access to ~/docs, npm test and example.com". */
export function describeOwnerAskAccess(ask: { access: AskedAccess }): string {
  const items = [
    ...ask.access.folders.map((f) => `${f.edit ? "edit" : "read"} access to ${f.path}`),
    ...ask.access.commands.map(ruleCommand),
    ...ask.access.web,
  ];
  if (items.length <= 1) return items[0] ?? "";
  return `${items.slice(0, -1).join(", ")} and ${items[items.length - 1]}`;
}

/** How long given access lasts: "Until you take it back", one conversation (with its end), or one request. */
export function accessGrantScope(grant: { scope: string; expiresAt: string | null }, when: (iso: string) => string): string {
  if (grant.scope === "always") return "Until you take it back";
  if (grant.scope === "conversation") return `In one conversation${grant.expiresAt ? `, until ${when(grant.expiresAt)}` : ""}`;
  return "For one request";
}
