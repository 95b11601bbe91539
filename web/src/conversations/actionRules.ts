import type { Conversation, Message, Run } from "../api/types";
import { runSessionTarget } from "../agents/runs/runWords";
import { runtimeLabel } from "../computers/sessions";
import { canEditMessage, isSpecialMessage } from "../workspace/rules";

/*
 * What a reader may do to one message: the hover bar's buttons, where its
 * popovers open, and the entries of the "More actions" menu.
 */

export type HoverOffer = "quick-reactions" | "add-reaction" | "reply" | "edit" | "save" | "more";

export function hoverOffers(input: { deleted: boolean; watching: boolean; note: boolean; canReply: boolean; canEdit: boolean; canSave: boolean }): HoverOffer[] {
  const react = !input.watching && !input.note;
  if (input.deleted) return react && input.canReply ? ["reply"] : [];
  const offers: HoverOffer[] = [];
  if (react) offers.push("quick-reactions", "add-reaction");
  if (react && input.canReply) offers.push("reply");
  if (input.canEdit) offers.push("edit");
  if (input.canSave) offers.push("save");
  offers.push("more");
  return offers;
}

export const PICKER_ROOM = 460;
export const MENU_ROOM = 420;
export const SMALL_MENU_ROOM = 240;
const UNMEASURED_BELOW = 480;

/**
 * Which way a popover opens from the hover bar and how tall it may be, given
 * the room above and below the bar inside the message list (null: not measured).
 */
export function popoverPlacement(room: { above: number; below: number } | null, needed: number): { upward: boolean; height: number } {
  const above = room?.above ?? 0;
  const below = room?.below ?? UNMEASURED_BELOW;
  const upward = below < needed && above > below;
  const height = Math.min(480, Math.max(120, (upward ? above : below) - 12));
  return { upward, height };
}

export type MenuEntry =
  | "todo"
  | "save"
  | "send-to-self"
  | "pin"
  | "unpin"
  | "save-to-knowledge"
  | "copy"
  | "share"
  | "continue"
  | "mark-unread"
  | "follow"
  | "unfollow"
  | "relays"
  | "delete";

export interface MenuInput {
  message: Message;
  conversation: Conversation | undefined;
  /** The conversation sits in the archived list. */
  archived: boolean;
  features: ReadonlySet<string>;
  watching: boolean;
  meId: string;
  deleteMinutes: number | undefined;
  notesAvailable: boolean;
  canShare: boolean;
  authorIsAgent: boolean;
  /** The runtime name when an owned run's session can be continued. */
  continueIn?: string | null;
  /** Present inside the inbox: whether it is saved, and the thread's follow state once loaded. */
  inbox?: { saved: boolean; following: boolean | null } | null;
  /** The to-dos are available for this message. */
  todo?: boolean;
  now?: number;
}

function blank(text: string | null | undefined): boolean {
  return !(text ?? "").trim();
}

function isPlainMessage(message: Message): boolean {
  return message.kind === "message" && !message.deleted && !isSpecialMessage(message);
}

function hasTaskCard(message: Message): boolean {
  return Array.isArray(message.blocks) && message.blocks.some((b) => Boolean(b) && typeof b === "object" && (b as { type?: unknown }).type === "task");
}

/**
 * The runtime named by "Continue in …" under an agent's reply: only for the user's own agent, whose
 * run left a session that opens from here (its computer is this one); null otherwise.
 */
export function continueRuntime(run: Pick<Run, "session" | "status"> | undefined, ownAgent: boolean, runHost: string | null | undefined, localHost: string | null): string | null {
  if (!run || !ownAgent || !localHost || runHost !== localHost || !runSessionTarget(run)) return null;
  return runtimeLabel(run.session?.runtime);
}

/** The entries of the "More actions" menu, in their order. */
export function moreMenuEntries(input: MenuInput): MenuEntry[] {
  const { message, conversation, features, watching } = input;
  const actions = features.has("message-actions");
  const open = Boolean(conversation) && !conversation?.archivedAt && !input.archived;
  const entries: MenuEntry[] = [];
  if (actions) {
    if (input.todo && message.kind === "message" && !message.deleted) entries.push("todo");
    if (input.inbox && message.kind === "message") entries.push("save");
    if (input.notesAvailable && conversation?.purpose !== "notes" && message.kind !== "system") entries.push("send-to-self");
  }
  if (!watching) entries.push(message.pinned ? "unpin" : "pin");
  if (
    actions &&
    !watching &&
    features.has("knowledge") &&
    isPlainMessage(message) &&
    conversation?.kind === "room" &&
    open &&
    !conversation.private &&
    !conversation.purpose &&
    !hasTaskCard(message) &&
    !blank(message.body)
  ) {
    entries.push("save-to-knowledge");
  }
  if (!blank(message.body)) entries.push("copy");
  if (input.canShare && input.authorIsAgent && !blank(message.body)) entries.push("share");
  if (input.continueIn) entries.push("continue");
  if (input.inbox && isPlainMessage(message)) {
    entries.push("mark-unread");
    const inThread = Boolean(message.parentId) || (message.replyCount ?? 0) > 0;
    if (inThread && input.inbox.following !== null) entries.push(input.inbox.following ? "unfollow" : "follow");
  }
  if (actions && !watching && isPlainMessage(message) && conversation?.kind === "room" && open) entries.push("relays");
  if (features.has("message-delete") && open && canEditMessage(message, input.meId, input.deleteMinutes, input.now)) entries.push("delete");
  return entries;
}

/** The last message in a list that the user wrote and could edit: plain, not deleted, no card, poll or blocks. */
export function lastEditableMessage(messages: readonly Message[] | undefined, meId: string): Message | undefined {
  if (!messages) return undefined;
  for (let i = messages.length - 1; i >= 0; i -= 1) {
    const message = messages[i]!;
    if (message.kind !== "message" || message.authorMemberId !== meId || message.deleted) continue;
    if (isSpecialMessage(message) || message.poll || (Array.isArray(message.blocks) && message.blocks.length > 0) || message.card) continue;
    return message;
  }
  return undefined;
}
