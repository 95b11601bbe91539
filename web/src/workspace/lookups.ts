import type { BrowseRoom } from "../api/client";
import type { Conversation, Gateway, Member, Run } from "../api/types";
import { firstName, joinWithAnd } from "../lib/format";
import { ownValue } from "../lib/outside";
import type { RoomRef } from "../markdown/context";
import { canManageAgentConfig, canUseAgent, runtimeName } from "./agentRules";
import { instant, joinAgentNames, type WorkspaceState } from "./rules";

/*
 * Lookups over the workspace state that every view shares: names and titles,
 * derived member lists, agents' access rules, and runs by thread.
 */

export function displayNameOf(state: WorkspaceState, id: string | null | undefined): string {
  const member = id ? state.members[id] : undefined;
  return member?.displayName || "Removed member";
}

const byName = (a: Member, b: Member) => a.displayName.localeCompare(b.displayName);

/** Agent members that aren't hidden, by display name. */
export function agentsOf(state: WorkspaceState): Member[] {
  return Object.values(state.members)
    .filter((m) => m.kind === "agent" && !m.hidden)
    .sort(byName);
}

/** People still in the workspace, by display name. */
export function peopleOf(state: WorkspaceState): Member[] {
  return Object.values(state.members)
    .filter((m) => m.kind === "human" && !m.removedAt)
    .sort(byName);
}

export function agentChatOf(state: WorkspaceState, agentId: string): Conversation | undefined {
  const match = (c: Conversation) => c.kind === "agent" && c.agentId === agentId;
  return state.conversations.values().find(match) ?? Object.values(state.archived).find(match);
}

/** The known members of a conversation other than the user. */
export function dmOthersOf(state: WorkspaceState, meId: string, conversation: Conversation): Member[] {
  return (conversation.memberIds ?? [])
    .filter((id) => id !== meId)
    .map((id) => state.members[id])
    .filter((m): m is Member => Boolean(m));
}

export function conversationTitleOf(state: WorkspaceState, meId: string, conversation: Conversation): string {
  if (conversation.kind === "room") return conversation.name ?? "";
  const others = () => dmOthersOf(state, meId, conversation);
  switch (conversation.purpose) {
    case "notes":
      return `${displayNameOf(state, meId)} (you)`;
    case "relay_dm":
      return conversation.relay?.name || "Deleted relay";
    case "agent_chat":
      return joinAgentNames(
        (conversation.agents ?? []).map((a) => state.members[a.memberId]?.displayName || "Removed agent"),
      );
    case "agent_pair": {
      const names = [firstName(displayNameOf(state, meId)), ...others().map((m) => firstName(m.displayName))];
      return `${names.join(" ↔ ")} · agents`;
    }
  }
  if (conversation.kind === "agent") {
    const agent = conversation.agentId ? state.members[conversation.agentId] : undefined;
    return agent?.displayName || "Removed agent";
  }
  const names = others().map((m) => firstName(m.displayName));
  return names.length > 0 ? joinWithAnd(names) : "Just you";
}

// ---------------------------------------------------------------------------------------
// Agents

export function canUseAgentAs(meId: string, member: Member | null | undefined): boolean {
  return canUseAgent(member, meId);
}

export { canManageAgentConfig };

export function agentGatewayOf(state: WorkspaceState, agentId: string): Gateway | undefined {
  return ownValue(state.gateways, state.members[agentId]?.agent?.gatewayId);
}

export function agentRunningIn(state: WorkspaceState, agentId: string): boolean {
  return runIndexOf(state.runs).runningAgents.has(agentId);
}

/** The name an agent's runtime goes by in lists. */
export function runtimeNameOf(member: Member): string {
  return runtimeName(member.agent?.runtime, member.agent?.acp);
}

// ---------------------------------------------------------------------------------------
// Runs

type RunRecord = Readonly<Record<string, Run>>;

/** What the lookups below ask of the runs, gathered in one pass. */
interface RunIndex {
  /** The runs of each thread that aren't one-off commands. */
  byThread: Map<string | null | undefined, Run[]>;
  runningAgents: Set<string>;
  /** The first succeeded run (in the record's order) that posted each reply. */
  succeededByReply: Map<string, Run>;
}

// Every message row asks these for its own message whenever the workspace changes, so a room of
// thousands of rows would walk every run thousands of times. The store replaces the runs record
// on any change and never edits it, so an index made once per record stays true.
const runIndexes = new WeakMap<RunRecord, RunIndex>();

function runIndexOf(runs: RunRecord): RunIndex {
  let index = runIndexes.get(runs);
  if (index) return index;
  index = { byThread: new Map(), runningAgents: new Set(), succeededByReply: new Map() };
  for (const run of Object.values(runs)) {
    if (!run.ephemeral) {
      const thread = index.byThread.get(run.threadRootId);
      if (thread) thread.push(run);
      else index.byThread.set(run.threadRootId, [run]);
    }
    if (run.status === "running") index.runningAgents.add(run.agentMemberId);
    if (run.status === "succeeded" && run.replyMessageId && !index.succeededByReply.has(run.replyMessageId)) {
      index.succeededByReply.set(run.replyMessageId, run);
    }
  }
  runIndexes.set(runs, index);
  return index;
}

/**
 * A thread's runs, one per agent: the latest of each (thread, agent) among the
 * runs that aren't one-off commands, oldest first.
 */
export function ticketsOf(runs: RunRecord, threadRootId: string): Run[] {
  const latest = new Map<string, Run>();
  for (const run of runIndexOf(runs).byThread.get(threadRootId) ?? []) {
    const held = latest.get(run.agentMemberId);
    if (!held || instant(run.createdAt) > instant(held.createdAt)) latest.set(run.agentMemberId, run);
  }
  return [...latest.values()].sort((a, b) => instant(a.createdAt) - instant(b.createdAt));
}

export function runForReplyOf(runs: RunRecord, messageId: string): Run | undefined {
  return runIndexOf(runs).succeededByReply.get(messageId);
}

// ---------------------------------------------------------------------------------------
// Rooms for pickers and the renderer

/** The ids of the joined rooms, sorted and joined: a key that changes only when that set does. */
export function joinedRoomKey(conversations: WorkspaceState["conversations"]): string {
  return conversations.values()
    .filter((c) => c.kind === "room" && c.name)
    .map((c) => c.id)
    .sort()
    .join(",");
}

/**
 * Joined rooms, then the browse list's rooms not joined, by name. Given the list it made before,
 * it hands that list back when nothing in it changed: a conversation's unread count changes the
 * conversations but no room's name, and whatever keys on the rooms (each message row's body, the
 * renderer's context) must not be made again for it.
 */
export function roomsFor(conversations: WorkspaceState["conversations"], browse: readonly BrowseRoom[], before?: readonly RoomRef[]): readonly RoomRef[] {
  const joined = conversations.values()
    .filter((c) => c.kind === "room" && c.name)
    .map((c) => ({ id: c.id, name: c.name!, private: Boolean(c.private), joined: true }));
  const ids = new Set(joined.map((r) => r.id));
  const others = browse
    .filter((r) => r && typeof r.id === "string" && !ids.has(r.id) && !r.joined)
    .map((r) => ({ id: r.id, name: r.name, private: false, joined: false }));
  const rooms = [...joined, ...others].sort((a, b) => a.name.localeCompare(b.name));
  return before && sameRooms(before, rooms) ? before : rooms;
}

function sameRooms(a: readonly RoomRef[], b: readonly RoomRef[]): boolean {
  return (
    a.length === b.length &&
    a.every((room, i) => room.id === b[i].id && room.name === b[i].name && room.private === b[i].private && room.joined === b[i].joined)
  );
}
