import type { Conversation, Member, Message, Run } from "../api/types";
import { firstName } from "../lib/format";
import { isSpecialMessage } from "../workspace/rules";
import type { MessageParts } from "./host";

/*
 * What MessageRow decides for one message: who wrote it, what replaces its
 * body, whether it can be edited, and the small labels around it. Pure, so
 * the decisions can be checked without drawing.
 */

type Lookup = (id: string) => Member | null | undefined;

function record(value: unknown): Record<string, unknown> | undefined {
  return value && typeof value === "object" ? (value as Record<string, unknown>) : undefined;
}

function text(value: unknown): string | undefined {
  return typeof value === "string" && value ? value : undefined;
}

export interface RowAuthor {
  /** Missing: shown as "Removed member". */
  name?: string;
  handle?: string;
  kind: "human" | "agent";
  memberId?: string;
  photo?: string | null;
  /** A relay's kind, for a relay's post. */
  bot?: string;
  /** Set only when the relay can be opened. */
  relayId?: string;
  former?: boolean;
}

/** Who the row shows as the author. */
export function resolveAuthor(message: Message, member: Lookup, relayDms: boolean): RowAuthor {
  const standInFor = text(record(message.standIn)?.forMemberId);
  const author = standInFor ? member(standInFor) : message.authorMemberId ? member(message.authorMemberId) : undefined;
  if (author) {
    return { name: author.displayName, handle: author.handle, kind: author.kind, memberId: author.id, photo: author.photoUrl };
  }
  const former = record(message.formerAuthor);
  if (former) {
    return {
      name: text(former.displayName),
      handle: text(former.handle),
      kind: former.kind === "agent" ? "agent" : "human",
      former: true,
    };
  }
  if (message.bot) {
    return { name: message.bot.name, kind: "human", bot: message.bot.kind, relayId: relayDms ? message.bot.id : undefined };
  }
  return { kind: "human" };
}

type CardPart = "appCard" | "pollCard" | "voiceCallCard" | "huddleCard" | "meetingCard";

export type BodyChoice =
  | { kind: "deleted" }
  | { kind: "markdown" }
  /** Drawn elsewhere (attachments or the footer): no body. */
  | { kind: "none" }
  | { kind: "card"; part: CardPart };

const CARD_FIELDS: readonly [string, CardPart][] = [
  ["app", "appCard"],
  ["poll", "pollCard"],
  ["voiceCall", "voiceCallCard"],
  ["huddle", "huddleCard"],
  ["scheduledHuddle", "meetingCard"],
];

/** What stands in the body's place; a message whose card's area is missing keeps its text body. */
export function chooseBody(message: Message, parts: MessageParts): BodyChoice {
  if (message.deleted) return { kind: "deleted" };
  if (message.taskCard && parts.todoMarker) return { kind: "none" };
  for (const [field, part] of CARD_FIELDS) {
    if (message[field] && parts[part]) return { kind: "card", part };
  }
  const card = record(message.card);
  if (card?.standalone && parts.botCard && parts.cardHasBody?.(card)) return { kind: "none" };
  if (message.bot && Array.isArray(message.blocks) && message.blocks.length > 0 && parts.blocks) return { kind: "none" };
  return { kind: "markdown" };
}

/** Link previews are fetched only for people's and agents' plain posts. */
export function wantsLinkPreviews(message: Message): boolean {
  const hasBlocks = Array.isArray(message.blocks) && message.blocks.length > 0;
  return !message.deleted && !message.bot && !hasBlocks && !message.card;
}

export interface EditCheck {
  meId: string;
  /** The server offers message editing. */
  editFeature: boolean;
  /** The message's conversation is known and not archived. */
  conversationOpen: boolean;
}

/** Whether a conversation is known and not archived (by list or by date). */
export function isOpenConversation(conversation: Conversation | null | undefined, inArchivedList: boolean): boolean {
  return Boolean(conversation) && !inArchivedList && !conversation?.archivedAt;
}

/** The user may edit their own plain message in a conversation that is not archived. */
export function canEditInRow(message: Message, check: EditCheck): boolean {
  if (!check.editFeature || !check.conversationOpen) return false;
  return message.kind === "message" && message.authorMemberId === check.meId && !message.deleted && !isSpecialMessage(message);
}

/** "for Ann · from the weekly report". */
export function forFromLabel(requesterName: string | null | undefined, fromLabel?: string | null): string {
  const base = `for ${firstName(requesterName)}`;
  return fromLabel ? `${base} · from ${fromLabel}` : base;
}

export interface SavedFrom {
  roomId?: string;
  roomName?: string;
  messageId?: string;
  authorName?: string;
}

/** "Sent from #design · Ann Lee". */
export function savedFromText(savedFrom: SavedFrom, conversationTitle: string | null | undefined): string {
  const place = savedFrom.roomName ? `#${savedFrom.roomName}` : conversationTitle || "a conversation";
  return savedFrom.authorName ? `Sent from ${place} · ${savedFrom.authorName}` : `Sent from ${place}`;
}

/** "@reviewer", or "an agent" when the agent is unknown. */
export function askTargetText(targetAgentId: string | null | undefined, member: Lookup): string {
  const agent = targetAgentId ? member(targetAgentId) : undefined;
  return agent ? `@${agent.handle}` : "an agent";
}

export const ASK_STATUS_WORDS: Readonly<Record<string, string>> = {
  open: "Waiting for an answer",
  answered: "Answered",
  failed: "Couldn't be answered",
  refused: "Not asked",
};

export interface Face {
  name?: string;
  handle?: string;
  kind?: "human" | "agent";
  memberId?: string;
  photo?: string | null;
  bot?: string;
}

/** The repliers' faces: existing, visible members in order; unknown ones as empty faces; a relay's own face for a relay post without any. */
export function replyFaces(message: Message, member: Lookup): Face[] {
  const faces: Face[] = [];
  for (const id of (message.replyAuthorIds ?? []).slice(0, 3)) {
    const person = member(id);
    if (person?.hidden) continue;
    faces.push(person ? { name: person.displayName, handle: person.handle, kind: person.kind, memberId: person.id, photo: person.photoUrl } : {});
  }
  if (faces.length === 0 && message.bot) faces.push({ name: message.bot.name, bot: message.bot.kind });
  return faces;
}

/** The run requests under a message: those that have not succeeded. */
export function waitingRuns(runs: readonly Run[]): Run[] {
  return runs.filter((run) => run.status !== "succeeded");
}

/** Whether the attachment area has anything to hold. */
export function hasAttachmentArea(message: Message, linkPreviewCount: number): boolean {
  if (message.deleted) return false;
  return Boolean(
    (message.attachments?.length ?? 0) > 0 ||
      Number(message.filesRemoved ?? 0) > 0 ||
      message.card ||
      (Array.isArray(message.blocks) && message.blocks.length > 0) ||
      linkPreviewCount > 0 ||
      message.savedFrom,
  );
}
