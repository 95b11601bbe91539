import type { RoomRef } from "../markdown";

/*
 * What the text before the caret asks for (@ people, # rooms, : emoji), the
 * candidates offered, and the rules for mentioning a whole room.
 */

type TriggerKind = "mention" | "room" | "emoji";

export interface Trigger {
  kind: TriggerKind;
  /** Document position of the trigger character. */
  from: number;
  /** The caret. */
  to: number;
  /** What follows the trigger character, lower-cased. */
  query: string;
}

export const SUGGESTIONS_SHOWN = 8;
const LOOK_BACK = 64;

const TRIGGERS: [TriggerKind, RegExp][] = [
  ["mention", /(?:^|[^\w@])@([A-Za-z0-9_-]{0,32})$/],
  ["room", /(?:^|[^\w#&/=?])#([A-Za-z0-9-]{0,40})$/],
  ["emoji", /(?:^|[\s(]):([A-Za-z0-9_+-]{2,32})$/],
];

/** Reads a trigger from the text just before the caret (inline atoms as one stand-in character each). */
export function triggerInText(before: string, caret: number): Trigger | null {
  const text = before.slice(-LOOK_BACK);
  for (const [kind, pattern] of TRIGGERS) {
    const match = pattern.exec(text);
    if (!match) continue;
    const query = match[1]!;
    return { kind, from: caret - query.length - 1, to: caret, query: query.toLowerCase() };
  }
  return null;
}

// ---------------------------------------------------------------------------------------
// Mention candidates

export interface MentionCandidate {
  id: string;
  name: string;
  handle: string;
  kind: "human" | "agent";
  offline: boolean;
}

export interface MentionEntry {
  id: string;
  name: string;
  handle: string;
  kind: "human" | "agent" | "room";
  offline: boolean;
}

/** Present when mentioning the whole room applies: its number of people, and whether the extra words work. */
export interface RoomMentionInfo {
  people: number;
  aliases: boolean;
}

const ROOM_MENTION_WORDS = ["channel", "room", "all", "everyone", "here"] as const;
const ROOM_MENTION_CONFIRM_ABOVE = 20;

const noun = (people: number) => (people === 1 ? "person" : "people");

/** The whole-room word a query leads to, or null. */
export function roomMentionWord(query: string, aliases: boolean): string | null {
  const q = query.trim().toLowerCase();
  if (aliases && q === "") return "channel";
  const words: readonly string[] = aliases ? ROOM_MENTION_WORDS : ["room"];
  return words.find((word) => word.startsWith(q)) ?? null;
}

export function roomMentionEntryName(people: number, word: string): string {
  return `${word}: notify everyone here (${people} ${noun(people)})`;
}

export function roomMentionConfirmText(people: number): string {
  return `This notifies ${people} ${noun(people)}. Send?`;
}

export function roomMentionNeedsConfirm(people: number): boolean {
  return people > ROOM_MENTION_CONFIRM_ABOVE;
}

/** A whole-room mention is offered outside agent chats, in conversations of at least three people. */
export function offersRoomMention(kind: string | null | undefined, people: number): boolean {
  return kind !== "agent" && people >= 3;
}

/** Up to eight people and agents for a query, agents first; the whole-room entry leads when it applies. */
export function mentionEntries(
  members: readonly MentionCandidate[],
  query: string,
  everyone?: RoomMentionInfo | null,
): MentionEntry[] {
  const q = query.toLowerCase();
  const found = members
    .filter((m) => m.handle.toLowerCase().startsWith(q) || m.name.toLowerCase().includes(q))
    .sort((a, b) => (a.kind === b.kind ? a.name.localeCompare(b.name) : a.kind === "agent" ? -1 : 1))
    .slice(0, SUGGESTIONS_SHOWN);
  const word = everyone ? roomMentionWord(query, everyone.aliases) : null;
  if (!everyone || !word) return found;
  const whole: MentionEntry = {
    id: `room:${word}`,
    name: roomMentionEntryName(everyone.people, word),
    handle: word,
    kind: "room",
    offline: false,
  };
  return [whole, ...found];
}

/** Up to eight rooms whose names contain the query: starting with it first, then joined ones, then by name. */
export function roomEntries(rooms: readonly RoomRef[], query: string): RoomRef[] {
  const q = query.toLowerCase();
  const rank = (room: RoomRef) => (room.name.toLowerCase().startsWith(q) ? 0 : 1);
  return rooms
    .filter((room) => room.name.toLowerCase().includes(q))
    .sort((a, b) => rank(a) - rank(b) || Number(b.joined) - Number(a.joined) || a.name.localeCompare(b.name))
    .slice(0, SUGGESTIONS_SHOWN);
}

// ---------------------------------------------------------------------------------------
// Reading what a message mentions

/** The text with fenced blocks (an unclosed fence runs to the end) and inline code blanked out. */
function withoutCode(markdown: string): string {
  const lines = markdown.split("\n");
  let fence: string | null = null;
  const kept = lines.map((line) => {
    const opener = /^ {0,3}(`{3,}|~{3,})/.exec(line);
    if (fence) {
      if (opener && opener[1]![0] === fence[0] && opener[1]!.length >= fence.length && line.trim() === opener[1]) fence = null;
      return "";
    }
    if (opener) {
      fence = opener[1]!;
      return "";
    }
    return line;
  });
  return kept.join("\n").replace(/(`+)[^\n]*?\1/g, " ");
}

/** Whether the body mentions the whole room (not inside code, not as part of an address). */
export function mentionsRoom(markdown: string): boolean {
  return /(?<![\w@/.+-])@(?:room|channel|all|everyone|here)(?![\w-])/i.test(withoutCode(markdown));
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** One pattern for "@handle" with any of the handles, ignoring case; null for none. */
function patternFor(handles: readonly string[]): RegExp | null {
  const alternatives = handles.filter((handle) => handle).map(escapeRegExp);
  return alternatives.length ? new RegExp(`(?<![\\w@])@(?:${alternatives.join("|")})(?![\\w-])`, "i") : null;
}

// A workspace's thousands of members are one pattern, compiled once per list rather than once per
// handle on every keystroke.
const listPatterns = new WeakMap<readonly string[], RegExp | null>();

/** Whether any of the handles is mentioned as "@handle", ignoring case. */
export function mentionsAnyOf(text: string, handles: readonly string[]): boolean {
  if (!text.includes("@")) return false;
  if (!listPatterns.has(handles)) listPatterns.set(handles, patternFor(handles));
  return listPatterns.get(handles)?.test(text) ?? false;
}

/** The agents among the candidates whose "@handle" occurs in the text. */
export function mentionedAgents(members: readonly MentionCandidate[], text: string): MentionCandidate[] {
  if (!text.includes("@")) return [];
  return members.filter((m) => m.kind === "agent" && (patternFor([m.handle])?.test(text) ?? false));
}
