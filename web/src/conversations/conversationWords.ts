import type { Conversation, Member } from "../api/types";
import { joinWithAnd } from "../lib/format";
import { agentTalkSubtitle } from "../workspace/rules";

/*
 * The words of a conversation's header: its subtitle for rooms and direct
 * messages, and who can see a direct message.
 */

const NUMBER_WORDS = ["", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"];

type Lookup = (id: string) => Member | undefined;

function isAgentId(id: string, member: Lookup, conversation: Conversation): boolean {
  return member(id)?.kind === "agent" || (conversation.agents ?? []).some((a) => a.memberId === id);
}

/** The people of a conversation (its members that aren't agents). */
function peopleIn(conversation: Conversation, member: Lookup): string[] {
  return (conversation.memberIds ?? []).filter((id) => !isAgentId(id, member, conversation));
}

/** The agents taking part: its agents list, else its agent members. */
function agentsIn(conversation: Conversation, member: Lookup): string[] {
  const listed = (conversation.agents ?? []).map((a) => a.memberId);
  const members = (conversation.memberIds ?? []).filter((id) => member(id)?.kind === "agent");
  return [...new Set([...listed, ...members])];
}

/** "Direct message · only you two can see this", "… only the four of you and Scout can see this". */
function dmPrivacyNote(conversation: Conversation, agentNames: readonly string[], member: Lookup): string {
  const people = peopleIn(conversation, member).length;
  const who = people <= 2 ? "you two" : `the ${people <= 10 ? NUMBER_WORDS[people] : String(people)} of you`;
  const agents = agentNames.length > 0 ? ` and ${joinWithAnd(agentNames)}` : "";
  return `Direct message · only ${who}${agents} can see this`;
}

type PresenceWord = "Online" | "Away" | "Offline" | null;

export interface DmSubtitleInput {
  conversation: Conversation;
  meId: string;
  member: Lookup;
  /** The single other person's presence word, when known. */
  presence?: PresenceWord;
  /** A relay's handle, from the relay directory: the conversation names its relay only. */
  relayHandle?: string;
}

/** The one other person of a plain direct message, or nothing. */
function singlePerson(conversation: Conversation, meId: string, member: Lookup): Member | undefined {
  if (conversation.purpose === "agent_chat" || conversation.purpose === "relay_dm" || conversation.relay) return undefined;
  const others = (conversation.memberIds ?? []).filter((id) => id !== meId);
  if (others.length !== 1) return undefined;
  const other = member(others[0]!);
  return other && other.kind !== "agent" ? other : undefined;
}

export function dmSubtitle({ conversation, meId, member, presence, relayHandle }: DmSubtitleInput): string {
  if (conversation.purpose === "notes") return "Just you · only you can see this";
  const single = singlePerson(conversation, meId, member);
  if (single && (presence || single.title)) return [presence, single.title].filter(Boolean).join(" · ");
  if (conversation.purpose === "relay_dm" || conversation.relay) {
    const handle = relayHandle || (conversation.relay as { handle?: string } | undefined)?.handle;
    // A name is no handle: without one the relay goes by its name, with no "@".
    if (!conversation.relay) return "Relay · deleted";
    return handle ? `Relay · @${handle}` : `Relay · ${conversation.relay.name}`;
  }
  const agents = agentsIn(conversation, member);
  if (conversation.purpose === "agent_chat") {
    return agentTalkSubtitle(agents.length, conversation.canPost === false);
  }
  return dmPrivacyNote(
    conversation,
    agents.map((id) => member(id)?.displayName ?? "Removed agent"),
    member,
  );
}

export interface RoomSubtitleInput {
  conversation: Conversation;
  compact: boolean;
  member: Lookup;
  /** How many agents the user may use (a public room counts these). */
  usableAgents: number;
}

export function roomSubtitle({ conversation, compact, member, usableAgents }: RoomSubtitleInput): string {
  const topic = (conversation.topic ?? "").trim();
  if (compact) return topic;
  const people = peopleIn(conversation, member).length;
  const agents = conversation.private ? agentsIn(conversation, member).length : usableAgents;
  let count = `${people} ${people === 1 ? "person" : "people"}`;
  if (agents > 0) count += `, ${agents} ${agents === 1 ? "agent" : "agents"}`;
  return [topic, conversation.archivedAt ? "Archived" : "", conversation.private ? "Private" : "", count].filter(Boolean).join(" · ");
}

/** A topic with one trailing full stop removed and ". " added, for the welcome sentence. */
export function topicSentence(topic: string | null | undefined): string {
  const text = (topic ?? "").trim().replace(/\.+$/, "");
  return text ? `${text}. ` : "";
}
