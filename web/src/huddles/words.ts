import type { Conversation } from "../api/types";
import type { HuddleRecord } from "./types";

/** "nobody"; "A"; "A and B"; "A, B and C"; past `max`: "A, B and 3 others". */
export function listNames(names: string[], max = 3): string {
  if (names.length === 0) return "nobody";
  if (names.length === 1) return names[0]!;
  if (names.length <= max) return `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
  const shown = names.slice(0, Math.max(1, max - 1));
  return `${shown.join(", ")} and ${names.length - shown.length} others`;
}

export function firstName(name: string): string {
  const trimmed = name.trim();
  return trimmed.split(/\s+/)[0] || trimmed || "Someone";
}

/** What the huddle words read of the workspace. */
export interface HuddleLookup {
  meId: string;
  conversation(id: string): Conversation | undefined;
  conversationTitle(conversation: Conversation): string;
  displayName(id: string | null | undefined): string;
}

export function conversationLabel(conversation: Conversation, lookup: HuddleLookup): string {
  return conversation.kind === "room" ? `#${conversation.name ?? ""}` : lookup.conversationTitle(conversation);
}

/** Where a huddle takes place, in words. */
export function huddlePlaceName(huddle: HuddleRecord, lookup: HuddleLookup): string {
  const conversation = lookup.conversation(huddle.roomId);
  if (conversation) return conversationLabel(conversation, lookup);
  if (huddle.roomName) return `#${huddle.roomName}`;
  const ids = [huddle.startedBy, ...huddle.participants.map((p) => p.memberId)].filter((id, i, all) => id && id !== lookup.meId && all.indexOf(id) === i);
  if (ids.length) return listNames(ids.map((id) => lookup.displayName(id)));
  return "a huddle";
}

/** The others in the call by first name, then "you" when the user is in it. */
export function peopleInHuddle(huddle: HuddleRecord, lookup: HuddleLookup): string {
  const ids = huddle.participants.map((p) => p.memberId);
  const names = ids.filter((id) => id !== lookup.meId).map((id) => firstName(lookup.displayName(id)));
  if (ids.includes(lookup.meId)) names.push("you");
  return listNames(names);
}

export function huddleSeconds(huddle: Pick<HuddleRecord, "startedAt" | "endedAt">, now: number): number {
  const end = huddle.endedAt ? Date.parse(huddle.endedAt) : now;
  const seconds = (end - Date.parse(huddle.startedAt)) / 1000;
  return Number.isFinite(seconds) ? Math.max(0, seconds) : 0;
}

export function durationWords(seconds: number): string {
  const s = Math.round(seconds);
  if (s < 60) return `${s} s`;
  const minutes = Math.round(s / 60);
  if (minutes < 60) return `${minutes} min`;
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return m === 0 ? `${h} h` : `${h} h ${m} min`;
}

/** Whether a conversation can hold a huddle for this person. */
export function canHoldHuddle(conversation: Conversation | null | undefined, meId: string): boolean {
  if (!conversation || conversation.purpose || conversation.archivedAt || conversation.canPost === false) return false;
  if (conversation.kind === "room") return true;
  return conversation.kind === "dm" && conversation.memberIds.some((id) => id !== meId);
}

/** "Ada is listening" / "Ada and Bo are listening". */
export function agentsListening(huddle: HuddleRecord, lookup: HuddleLookup): string | null {
  if (!huddle.agents.length) return null;
  const names = huddle.agents.map((a) => lookup.displayName(a.agentId));
  return `${listNames(names)} ${names.length === 1 ? "is" : "are"} listening`;
}

function joinAll(parts: string[]): string {
  if (parts.length <= 1) return parts.join("");
  return `${parts.slice(0, -1).join(", ")} and ${parts[parts.length - 1]}`;
}

export interface EndedCardWords {
  missed: boolean;
  eyebrow: string;
  title: string;
  nobody: string | null;
  people: string[];
}

/** The words of an ended huddle's card. */
export function endedCardWords(huddle: HuddleRecord, lookup: HuddleLookup, isAgent: (id: string) => boolean = () => false): EndedCardWords {
  const everyone = (huddle.people ?? huddle.participants.map((p) => p.memberId)).filter((id) => !isAgent(id));
  const took = everyone.includes(lookup.meId);
  const others = everyone.filter((id) => id !== lookup.meId);
  const agentNames = (huddle.agentsEver ?? []).map((id) => lookup.displayName(id));
  const missed = Boolean(huddle.missed?.includes(lookup.meId)) && !took;
  const duration = durationWords(huddleSeconds(huddle, Date.now()));
  const company = everyone.length > 1 || agentNames.length > 0;
  const starter = huddle.startedBy === lookup.meId ? "you" : firstName(lookup.displayName(huddle.startedBy));
  const eyebrow = missed ? `Missed · ${duration}` : company ? `Ended · ${duration}` : "Ended";
  let title = "Huddle";
  if (missed) title = `You missed a huddle with ${firstName(lookup.displayName(huddle.startedBy))}`;
  else if (company) {
    const people = others.map((id) => firstName(lookup.displayName(id)));
    if (took) people.push("you");
    const names = people.length ? people : [starter];
    let parts: string[];
    if (names.length + agentNames.length <= 3) parts = [...names, ...agentNames];
    else {
      const rest = names.length - 2;
      parts = [...names.slice(0, 2), ...(rest > 0 ? [`${rest} ${rest === 1 ? "other" : "others"}`] : []), ...agentNames];
    }
    title = `Huddle with ${joinAll(parts)}`;
  }
  const nobody = !missed && others.length === 0 && agentNames.length === 0 ? `Nobody joined ${starter}` : null;
  return { missed, eyebrow, title, nobody, people: everyone };
}
