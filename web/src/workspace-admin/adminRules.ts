/* The pure rules of the administration sections: badges, member search, invites and the audit trail. */
import type { Member } from "../api/types";
import { monogramFor } from "../workspace/switcherLogic";

export const WORKSPACE_NAME_MAX = 80;
export const WORKSPACE_ABOUT_MAX = 280;
export const MEMBER_SEARCH_FROM = 8;
export const AUDIT_PAGE = 50;

/** A workspace's colour (by its id) and monogram (by its name), as the switcher draws it. */
export function workspaceBadge(id: string, name: string): { color: string; ink: string; monogram: string } {
  const { color, ink, initials } = monogramFor(id, name);
  return { color, ink, monogram: initials };
}

/** A person matches when every word of the query occurs in what is known of them. */
export function memberMatches(member: Member, query: string, withEmail: boolean): boolean {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return true;
  const hay = [member.displayName, member.handle, member.title ?? "", member.pronouns ?? "", withEmail ? (member.email ?? "") : ""].join(" ").toLowerCase();
  return words.every((w) => hay.includes(w));
}

/** The user first, then by name. */
export function memberOrder(people: readonly Member[], meId: string): Member[] {
  return [...people].sort((a, b) => (a.id === meId ? -1 : b.id === meId ? 1 : a.displayName.localeCompare(b.displayName)));
}

/** Addresses typed into one field, separated by white space, commas or semicolons. */
export function splitInvites(text: string): string[] {
  return text.split(/[\s,;]+/).filter(Boolean);
}

export const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

const AUDIT_ACTIONS: Readonly<Record<string, string>> = {
  "run.approved": "approved a run",
  "run.declined": "declined a run",
  "run.cancelled": "stopped a run",
  "run.sent_back_for_approval": "sent a run back for approval",
  "run.refused_at_start": "refused a run as it was about to start",
  "run.stopped_sharing_taken_back": "stopped a run: sharing taken back",
  "run.stopped_policy_taken_back": "stopped a run: advance approval taken back",
  "run.stopped_access_taken_back": "stopped a run: access taken back",
  "run.stopped_agent_removed": "stopped a run: agent taken out of the conversation",
  "run.stopped_requester_removed": "stopped a run: its person left the room",
  "run.stopped_conversation_closed": "stopped a run: its conversation was archived or deleted",
  "conversation.archived": "archived a group direct message",
  "conversation.restored": "restored a group direct message",
  "conversation.deleted": "deleted a group direct message",
  "agent.sharing_changed": "changed an agent's sharing",
  "agent.paused": "paused an agent",
  "agent.resumed": "resumed an agent",
  "workspace.paused": "paused the workspace",
  "workspace.resumed": "resumed the workspace",
  "todo.paused": "paused a to-do's agent work",
  "todo.resumed": "resumed a to-do's agent work",
  "backup_approver.added": "named a backup approver",
  "backup_approver.removed": "removed a backup approver",
  "access_policy.created": "approved someone in advance",
  "access_policy.changed": "changed an advance approval",
  "access_policy.revoked": "took back an advance approval",
  "access_grant.created": "granted access",
  "access_grant.revoked": "took back access",
  "memory.scope_changed": "changed who a memory is for",
  "project.created": "created a project",
  "project.changed": "changed a project",
  "project.member_set": "changed a project's people",
  "project.member_removed": "removed someone from a project",
  "project.repository_added": "added a repository",
  "project.repository_removed": "removed a repository",
  "project.room_linked": "linked a room to a project",
  "project.room_unlinked": "unlinked a room from a project",
  "project.agent_added": "added an agent to a project",
  "project.agent_removed": "took an agent out of a project",
};

export interface AuditEvent {
  id: string;
  action: string;
  at: string;
  actorKind: string;
  actorId: string | null;
  agentId: string | null;
  requesterId: string | null;
}

/** "Maya Chen paused a to-do's agent work", and the detail's " · Scout · for Theo Park". */
export function auditLine(event: AuditEvent, member: (id: string) => Member | undefined): { title: string; suffix: string } {
  const actor = event.actorKind === "system" ? "Quorvane" : !event.actorId ? "Someone" : (member(event.actorId)?.displayName ?? "Someone who left");
  const phrase = AUDIT_ACTIONS[event.action] ?? event.action;
  let suffix = "";
  if (event.agentId) suffix += ` · ${member(event.agentId)?.displayName ?? "a removed agent"}`;
  if (event.requesterId && event.requesterId !== event.actorId) suffix += ` · for ${member(event.requesterId)?.displayName ?? "someone who left"}`;
  return { title: `${actor} ${phrase}`, suffix };
}

/** The server address as people read it: without its scheme. */
export const serverHost = (server: string) => server.replace(/^[a-z]+:\/\//i, "").replace(/\/$/, "");

export function formatShortDate(time: string | null | undefined): string {
  if (!time) return "";
  const date = new Date(time);
  if (Number.isNaN(date.getTime())) return "";
  const withYear = date.getFullYear() !== new Date().getFullYear();
  return new Intl.DateTimeFormat(undefined, withYear ? { month: "short", day: "numeric", year: "numeric" } : { month: "short", day: "numeric" }).format(date);
}
