import type { Conversation, Member } from "../api/types";
import { firstName } from "../lib/format";
import type { WorkspaceState } from "./rules";
import { agentChatOf, canUseAgentAs, runtimeNameOf } from "./lookups";

/*
 * What the sidebar's rows show: counts and unread marks, the order of each
 * section, and the agents' rows with their words.
 */

export const CONNECTION_WORDS = { online: "Live", connecting: "Connecting…", offline: "Offline, retrying" } as const;

/** The count a row shows: none when silenced without mentions, else the unread messages (none for 0). */
export function rowCount(conversation: Conversation | null | undefined): number {
  if (!conversation) return 0;
  if (conversation.notify === "off" && !((conversation.mentions ?? 0) > 0)) return 0;
  return Math.max(0, conversation.unread ?? 0);
}

export function rowUnread(conversation: Conversation | null | undefined): boolean {
  return Boolean(conversation && (conversation.unread ?? 0) > 0 && conversation.notify !== "off");
}

const byLocaleName = (a: Conversation, b: Conversation) => (a.name ?? "").localeCompare(b.name ?? "");

export function sortedRooms(list: readonly Conversation[]): Conversation[] {
  return list.filter((c) => c.kind === "room").sort(byLocaleName);
}

/** Direct messages other than the notes conversation, by title. */
export function sortedDms(map: WorkspaceState["conversations"], title: (c: Conversation) => string): Conversation[] {
  return map
    .values()
    .filter((c) => c.kind === "dm" && c.purpose !== "notes")
    .map((c) => ({ c, t: title(c) }))
    .sort((a, b) => a.t.localeCompare(b.t))
    .map(({ c }) => c);
}

export interface AgentRow {
  agent: Member;
  chat: Conversation | undefined;
  usable: boolean;
  online: boolean;
  working: boolean;
  /** Approvals and permission requests waiting for the user. */
  waiting: number;
}

/**
 * The agents the user may use or already has a chat with, in the workspace's
 * order, and the chats whose agent no longer exists.
 */
export function agentRows(state: WorkspaceState, meId: string): { rows: AgentRow[]; orphans: Conversation[] } {
  const rows: AgentRow[] = [];
  for (const agent of Object.values(state.members)) {
    if (agent.kind !== "agent" || agent.hidden || agent.removedAt) continue;
    const chat = agentChatOf(state, agent.id);
    const usable = canUseAgentAs(meId, agent);
    if (!usable && !chat) continue;
    const gateway = agent.agent?.gatewayId ? state.gateways[agent.agent.gatewayId] : undefined;
    const working = Object.values(state.runs).some((run) => run.agentMemberId === agent.id && run.status === "running");
    let waiting = 0;
    if (agent.agent?.ownerMemberId === meId) {
      waiting += state.approvals.filter((a) => {
        const room = a.run?.roomId ? state.conversations.get(a.run.roomId) : undefined;
        return a.run?.agentMemberId === agent.id && !(room && room.memberIds.includes(meId));
      }).length;
      waiting += state.permissions.filter((p) => p.agentMemberId === agent.id).length;
    }
    rows.push({ agent, chat, usable, online: gateway?.online === true, working, waiting });
  }
  const orphans = state.conversations.values().filter(
    (c) => c.kind === "agent" && (!c.agentId || !state.members[c.agentId] || state.members[c.agentId]!.removedAt),
  );
  return { rows, orphans };
}

export function agentRowTrail(row: Pick<AgentRow, "waiting" | "working" | "online">): { text: string; tone: "ask" | "busy" | "off" } | null {
  if (row.waiting > 0) return { text: row.waiting === 1 ? "Waiting" : `${row.waiting} waiting`, tone: "ask" };
  if (row.working) return { text: "Working", tone: "busy" };
  if (!row.online) return { text: "Offline", tone: "off" };
  return null;
}

export function agentRowTitle(row: AgentRow, meId: string, ownerName: string | undefined): string {
  let title = row.agent.displayName;
  if (row.agent.agent && row.agent.agent.ownerMemberId !== meId && ownerName) title += ` · ${firstName(ownerName)}'s`;
  title += ` · ${runtimeNameOf(row.agent)}`;
  title += ` · ${row.working ? "working" : row.online ? "ready" : "computer offline"}`;
  if (row.waiting > 0) title += ` · ${row.waiting} waiting for your approval`;
  if (!row.usable) title += " · no longer shared with you";
  return title;
}
