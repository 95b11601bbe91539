import type { Conversation, Member, Message } from "../api/types";
import { notifyDefaultLabel } from "../workspace/rules";

/*
 * What room views share: the name form, who may manage a room or remove
 * whom, mentions that reach past a private conversation, and the words of the
 * lifecycle dialogs (a room's colour is the UI kit's, `ui/roomColours.ts`).
 */

const ROOM_NAME_MAX = 40;

/** The room name proposed for a typed text. */
export function roomSlug(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .replace(/^#+/, "")
    .replace(/[\s_.]+/g, "-")
    .replace(/[^a-z0-9-]/g, "")
    .replace(/-+/g, "-")
    .replace(/^-+/, "")
    .slice(0, ROOM_NAME_MAX);
}

/** Why a proposed name can't be used, or null. */
export function roomNameError(name: string, names: readonly string[]): string | null {
  if (!name) return "Give it a name.";
  if (name.endsWith("-")) return "End it with a letter or number.";
  if (!/^[a-z0-9][a-z0-9-]*$/.test(name)) return "Lowercase letters, numbers and dashes only.";
  if (names.includes(name)) return `#${name} is taken. Try another.`;
  return null;
}

export function capitalise(text: string): string {
  return text ? text[0]!.toUpperCase() + text.slice(1) : text;
}

export function isPrivateConversation(conversation: Pick<Conversation, "kind" | "private">): boolean {
  return conversation.kind === "dm" || (conversation.kind === "room" && Boolean(conversation.private));
}

export function canManageRoom(conversation: Pick<Conversation, "kind" | "purpose" | "createdBy">, me: Pick<Member, "id" | "role">): boolean {
  return conversation.kind === "room" && !conversation.purpose && (conversation.createdBy === me.id || me.role === "owner");
}

export function canRemovePeople(room: Pick<Conversation, "createdBy">, me: Pick<Member, "id" | "role">): boolean {
  return room.createdBy === me.id || me.role === "owner";
}

export function canRemoveRoomAgent(
  conversation: Pick<Conversation, "kind" | "createdBy">,
  addedBy: string | null | undefined,
  me: Pick<Member, "id" | "role">,
): boolean {
  return conversation.kind === "dm" || addedBy === me.id || canRemovePeople(conversation, me);
}

/** People and agents a message mentions that a private conversation doesn't hold. */
export function unaddedMentions(
  text: string,
  conversation: Pick<Conversation, "kind" | "private" | "memberIds" | "agents">,
  candidates: { people: readonly Member[]; agents: readonly Member[] },
  meId: string,
  mentions: (text: string, handle: string) => boolean,
): { people: Member[]; agents: Member[] } {
  if (!isPrivateConversation(conversation)) return { people: [], agents: [] };
  const people =
    conversation.kind === "room"
      ? candidates.people.filter((p) => p.id !== meId && !conversation.memberIds.includes(p.id) && mentions(text, p.handle))
      : [];
  const present = new Set((conversation.agents ?? []).map((a) => a.memberId));
  const agents = candidates.agents.filter((a) => a.agent?.job !== "stand_in" && !present.has(a.id) && mentions(text, a.handle));
  return { people, agents };
}

export function deleteConfirmMatches(typed: string, name: string): boolean {
  const text = typed.trim();
  return text === name || text === `#${name}`;
}

export const NOTIFY_LEVELS = ["all", "mentions", "off"] as const;

export function notifyLevelLabel(level: (typeof NOTIFY_LEVELS)[number], conversation: Conversation): string {
  if (level === "all") return "Every message";
  if (level === "off") return "Nothing";
  return notifyDefaultLabel(conversation);
}

export function roomLink(server: string, roomId: string): string {
  return `quorvane://open?server=${encodeURIComponent(server)}&room=${roomId}`;
}

// ---------------------------------------------------------------------------------------
// Moving a room

export interface MoveAnswer {
  room: { id: string; name: string };
  workspaceName: string;
  messages: number;
  formerAuthors: number;
  originalArchived: boolean;
  skipped: {
    agents: string[];
    runs: number;
    automations: number;
    apps: number;
    polls: number;
    voiceCalls: number;
    scheduledMessages: number;
    savedMessages: number;
  };
}

const grouped = (n: number) => n.toLocaleString("en-US");
const counted = (n: number, noun: string) => `${grouped(n)} ${noun}${n === 1 ? "" : "s"}`;

export function moveSummaryText(answer: MoveAnswer): string {
  let text = `Moved ${grouped(answer.messages)} ${answer.messages === 1 ? "message" : "messages"}.`;
  if (answer.formerAuthors === 1) text += ` 1 author isn't in ${answer.workspaceName} and shows as a former member.`;
  else if (answer.formerAuthors > 1) text += ` ${grouped(answer.formerAuthors)} authors aren't in ${answer.workspaceName} and show as former members.`;
  return `${text} It is #${answer.room.name} there${answer.originalArchived ? ", and the original is archived here" : ", and the original is untouched"}.`;
}

export function moveSkippedLines(skipped: MoveAnswer["skipped"]): string[] {
  const lines: string[] = [];
  if (skipped.agents.length > 0) lines.push(`Agents stay where they are: ${skipped.agents.join(", ")}.`);
  const parts: string[] = [];
  if (skipped.runs) parts.push(counted(skipped.runs, "agent run"));
  if (skipped.automations) parts.push(counted(skipped.automations, "automation"));
  if (skipped.apps) parts.push(counted(skipped.apps, "app"));
  if (skipped.polls) parts.push(`the votes on ${counted(skipped.polls, "poll")}`);
  if (skipped.voiceCalls) parts.push(counted(skipped.voiceCalls, "voice call"));
  if (skipped.scheduledMessages) parts.push(counted(skipped.scheduledMessages, "scheduled message"));
  if (skipped.savedMessages) parts.push(counted(skipped.savedMessages, "saved message"));
  if (parts.length > 0) lines.push(`Not moved: ${parts.join(", ")}.`);
  return lines;
}

// ---------------------------------------------------------------------------------------
// Room details

const GUIDELINE_CLIP_CHARS = 420;
const GUIDELINE_CLIP_LINES = 8;

export function guidelineClipped(text: string): boolean {
  return text.length > GUIDELINE_CLIP_CHARS || text.split("\n").length > GUIDELINE_CLIP_LINES;
}

export type ResponderChoice = "mentioned" | "default";

/**
 * What choosing a responder mode sends: the agent id, null to clear, or
 * undefined for nothing yet (a pick is still needed).
 */
export function responderChoiceSends(choice: ResponderChoice, current: string | null | undefined, eligible: readonly Pick<Member, "id">[]): string | null | undefined {
  if (choice === "mentioned") return current ? null : undefined;
  if (current) return undefined;
  return eligible.length === 1 ? eligible[0]!.id : undefined;
}

/** Which tabs the details dialog shows; an empty list means no tab bar. */
export function detailsTabs(has: (feature: string) => boolean): string[] {
  const extra = [
    ["automations", "automations"],
    ["github", "github-notifications"],
    ["follows", "feeds"],
  ].filter(([, feature]) => has(feature!)).map(([tab]) => tab!);
  return extra.length > 0 ? ["about", ...extra] : [];
}

export function detailsStartTab(initial: string | undefined, tabs: readonly string[]): string {
  if (!initial || initial === "info" || initial === "about") return "about";
  const tab = ["automations", "github"].includes(initial) ? initial : "follows";
  return tabs.includes(tab) ? tab : "about";
}

/** The answering agent of a room (or of a thread in it), or nothing. */
export function roomResponder(
  conversation: Pick<Conversation, "kind"> & { answerAgentId?: string | null },
  member: (id: string) => Member | undefined,
  canUse: (agent: Member) => boolean,
  root?: Pick<Message, "id" | "authorMemberId"> | null,
  involved?: (root: Pick<Message, "id" | "authorMemberId">, agentId: string) => boolean,
): { name: string; handle: string; note?: string } | undefined {
  if (conversation.kind !== "room" || !conversation.answerAgentId) return undefined;
  const agent = member(conversation.answerAgentId);
  if (!agent || agent.hidden) return undefined;
  if (root && involved && !involved(root, agent.id)) return undefined;
  return { name: agent.displayName, handle: agent.handle, note: canUse(agent) ? undefined : "isn't shared with you" };
}

/** What a room's lifecycle dialog does. */
export type LifecycleAction = "archive" | "move" | "delete";
