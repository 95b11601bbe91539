import type { Conversation, Gateway, Member, Message } from "../api/types";
import { firstName, joinWithAnd } from "../lib/format";
import { markdownToPlainText } from "../markdown/text";

/*
 * Decisions of the direct-message dialogs: who can be messaged, what the start
 * button says, and what a brought-in agent may read.
 */

export interface RelayEntry {
  id: string;
  name: string;
  handle?: string;
  kind?: string;
  takesDms?: boolean;
}

/** The search text as matched: trimmed, lower-case, without a leading "@". */
export function normalizeSearch(text: string): string {
  return text.trim().toLowerCase().replace(/^@/, "");
}

function personMatches(person: Member, search: string, meId: string): boolean {
  if (!search) return true;
  if (person.id === meId && "you".startsWith(search)) return true;
  return [person.displayName, person.handle, person.title ?? ""].some((field) => field.toLowerCase().includes(search));
}

function relayMatches(relay: RelayEntry, search: string): boolean {
  if (!search) return true;
  return [relay.name, relay.handle ?? ""].some((field) => field.toLowerCase().includes(search));
}

/** Up to five people the user talked to lately in direct messages, newest first. */
function recentPeople(conversations: readonly Conversation[], meId: string, candidates: readonly Member[]): Member[] {
  const allowed = new Map(candidates.map((m) => [m.id, m]));
  const when = (c: Conversation) => Date.parse(c.lastReadAt ?? c.createdAt ?? "") || 0;
  const dms = conversations.filter((c) => c.kind === "dm" && !c.purpose).sort((a, b) => when(b) - when(a));
  const seen = new Set<string>();
  const out: Member[] = [];
  for (const dm of dms) {
    for (const id of dm.memberIds) {
      if (id === meId || seen.has(id)) continue;
      seen.add(id);
      const person = allowed.get(id);
      if (person) out.push(person);
      if (out.length === 5) return out;
    }
  }
  return out;
}

export interface NewMessageSections {
  recent: Member[];
  everyone: Member[];
  relays: RelayEntry[];
  /** "Everyone", or "People" while searching. */
  everyoneTitle: string;
}

export function newMessageSections(input: {
  people: readonly Member[];
  me: Member;
  notes: boolean;
  relays: readonly RelayEntry[];
  conversations: readonly Conversation[];
  search: string;
}): NewMessageSections {
  const search = normalizeSearch(input.search);
  const others = input.people.filter((p) => p.id !== input.me.id && p.kind === "human" && !p.removedAt && !p.hidden);
  const recent = search ? [] : recentPeople(input.conversations, input.me.id, others);
  const recentIds = new Set(recent.map((p) => p.id));
  const matching = others
    .filter((p) => !recentIds.has(p.id) && personMatches(p, search, input.me.id))
    .sort((a, b) => a.displayName.localeCompare(b.displayName));
  const everyone = input.notes && personMatches(input.me, search, input.me.id) ? [input.me, ...matching] : matching;
  return {
    recent,
    everyone,
    relays: input.relays.filter((r) => relayMatches(r, search)),
    everyoneTitle: search ? "People" : "Everyone",
  };
}

/** The start button's words for the people picked. */
export function startLabel(picked: readonly Member[], meId: string, conversations: readonly Conversation[]): string {
  const others = picked.filter((p) => p.id !== meId);
  if (picked.length === 0) return "Start";
  if (others.length === 0) return "Message yourself";
  const wanted = [meId, ...others.map((p) => p.id)].sort().join(",");
  if (conversations.some((c) => c.kind === "dm" && !c.purpose && !c.archivedAt && [...c.memberIds].sort().join(",") === wanted)) {
    return "Open conversation";
  }
  if (others.length === 1) return `Message ${firstName(others[0]!.displayName)}`;
  return `Start a group of ${others.length + 1}`;
}

// ---------- bringing an agent in ----------

export type ReadScope = "recent" | "all" | "none";

const RECENT_SCOPE_COUNT = 20;

/** The first position (of `count` messages, oldest at 0) a brought-in agent reads. */
function scopeStart(scope: ReadScope, count: number): number {
  if (scope === "all") return 0;
  if (scope === "recent") return count - RECENT_SCOPE_COUNT;
  return count;
}

export interface ReadPreview {
  earlier: { count: number; readable: boolean } | null;
  last: { message: Message; readable: boolean }[];
}

/** What the scope preview shows: a line for all but the last four messages, then those four. */
export function readPreview(messages: readonly Message[], scope: ReadScope): ReadPreview {
  const plain = messages.filter((m) => m.kind === "message");
  const start = scopeStart(scope, plain.length);
  const cut = Math.max(0, plain.length - 4);
  return {
    earlier: cut > 0 ? { count: cut, readable: 0 >= start } : null,
    last: plain.slice(cut).map((message, index) => ({ message, readable: cut + index >= start })),
  };
}

export function previewText(message: Message): string {
  const text = markdownToPlainText(message.body ?? "");
  if (text) return text;
  return (message.attachments ?? []).map((a) => a.name).join(", ");
}

/** A computer's name without its owner part: "Maya's laptop" → "laptop"; the whole name when that leaves nothing. */
export function bareComputerName(name: string): string {
  const at = name.lastIndexOf("'s");
  if (at < 0) return name;
  const rest = name.slice(at + 2).replace(/^\s+/, "");
  return rest || name;
}

/** The fact line about where an agent runs, as the bring-in dialog says it. */
export function runsOnText(agent: Member, meId: string, gateway: Gateway | undefined, owner: Member | undefined): string {
  const mine = agent.agent?.ownerMemberId === meId;
  let text: string;
  if (!gateway) text = "No computer";
  else if (mine) text = `Runs on your ${bareComputerName(gateway.name)}`;
  else text = `Runs on ${firstName(owner?.displayName)}'s computer`;
  if (!mine && agent.agent?.requireApproval) text += `, ${owner?.displayName ?? "its owner"} approves`;
  return text;
}

export function bringSubtitle(conversation: Conversation, others: readonly Member[]): string {
  if (conversation.kind === "room") return `to #${conversation.name}, a private room`;
  return `to your conversation with ${others.map((m) => firstName(m.displayName)).join(" and ")}`;
}

export function askAudience(conversation: Conversation, others: readonly Member[]): string {
  if (conversation.kind === "room") return `everyone in #${conversation.name}`;
  if (others.length > 0) return joinWithAnd(others.map((m) => m.displayName));
  return "everyone here";
}

/** The brief as it starts: the agent's leading mention and the blanks after it removed. */
export function initialBriefText(brief: string | undefined, handle: string | undefined): string {
  const text = brief ?? "";
  if (!handle) return text;
  const lead = `@${handle}`;
  return text.startsWith(lead) ? text.slice(lead.length).replace(/^\s+/, "") : text;
}

// ---------- participants ----------

export interface Participants {
  people: Member[];
  agents: Member[];
}

export function participantsOf(conversation: Conversation, member: (id: string) => Member | undefined): Participants {
  const ids = [...new Set([...conversation.memberIds, ...(conversation.agents ?? []).map((a) => a.memberId)])];
  const found = ids.map(member).filter((m): m is Member => Boolean(m));
  return { people: found.filter((m) => m.kind !== "agent"), agents: found.filter((m) => m.kind === "agent") };
}

export function participantsSummary({ people, agents }: Participants): string {
  const base = `${people.length} ${people.length === 1 ? "person" : "people"}`;
  return agents.length > 0 ? `${base}, ${agents.length} ${agents.length === 1 ? "agent" : "agents"}` : base;
}

/** A group DM the user started: the only kind they may archive or delete. */
export function isOwnGroupDm(conversation: Conversation, meId: string): boolean {
  return conversation.kind === "dm" && !conversation.purpose && conversation.memberIds.length >= 3 && conversation.createdBy === meId;
}
