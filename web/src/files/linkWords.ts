/* Words and times of public links, shared by the file and thread share dialogs. */
import type { Conversation } from "../api/types";
import { firstName, formatWith } from "../lib/format";

type LinkStatus = "pending" | "active" | "expired" | "declined" | "revoked";

export interface PublicLink {
  id: string;
  kind: "file" | "thread";
  status: LinkStatus;
  paused?: boolean;
  url?: string | null;
  expiresAt?: string | null;
  allowDownload?: boolean;
  version?: number;
  fileId?: string | null;
  name?: string | null;
  messageCount?: number;
  fileCount?: number;
  views?: number;
  createdBy?: string | null;
  requestedByAgent?: string | null;
  requestedDays?: number | null;
  requestReason?: string | null;
  revokedAt?: string | null;
  sourceDeleted?: boolean;
  canDecide?: boolean;
  canManage?: boolean;
  threadRootId?: string | null;
  decidedBy?: string | null;
  revokedBy?: string | null;
  contentType?: string | null;
  size?: number;
  createdAt?: string;
}

const LINK_STATUS_WORDS: Record<LinkStatus, string> = {
  pending: "Waiting",
  active: "Public",
  expired: "Expired",
  declined: "Declined",
  revoked: "Revoked",
};

export function linkStatusWord(link: Pick<PublicLink, "status" | "paused">): string {
  if (link.status === "active" && link.paused) return "Paused";
  return LINK_STATUS_WORDS[link.status] ?? link.status;
}

export const EXPIRY_PRESETS = [1, 7, 30, 90] as const;
export const DEFAULT_LINK_DAYS = 7;

/** Today plus that many days, at 23:59 local time: a link ends when its last day does. */
export function endOfDayIn(days: number, now: Date = new Date()): Date {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + days, 23, 59, 0, 0);
}

/** The same day at 23:59 local time. */
export function endOfThatDay(day: Date): Date {
  return new Date(day.getFullYear(), day.getMonth(), day.getDate(), 23, 59, 0, 0);
}

const HOUR = 3_600_000;
const DAY = 24 * HOUR;

export function linkExpiryText(expiresAt: string | null | undefined, now: number = Date.now()): string {
  if (!expiresAt) return "No expiry";
  const end = Date.parse(expiresAt);
  if (!Number.isFinite(end)) return "No expiry";
  const left = end - now;
  if (left <= 0) return `Expired ${formatWith(new Date(end), { month: "short", day: "numeric" })}`;
  if (left < DAY) return `Expires in ${Math.max(1, Math.round(left / HOUR))} h`;
  const days = Math.round(left / DAY);
  if (days <= 1) return "Expires tomorrow";
  return `Expires in ${days} days`;
}

/** "Stops working at the end of Tue, Mar 3, 2026". */
export function lastDayText(end: Date): string {
  return `Stops working at the end of ${formatWith(end, { weekday: "short", month: "short", day: "numeric", year: "numeric" })}`;
}

export interface SharePlace {
  text: string;
  private: boolean;
}

/** Where something is shared from, in words, and whether that place is private. */
export function sharePlace(
  conversation: Conversation | undefined,
  others: (conversation: Conversation) => { displayName: string }[],
): SharePlace {
  if (!conversation) return { text: "this conversation", private: true };
  if (conversation.kind === "room") return { text: `#${conversation.name}`, private: Boolean(conversation.private) };
  if (conversation.kind === "agent") return { text: "a private chat", private: true };
  const names = others(conversation).map((m) => firstName(m.displayName)).filter(Boolean);
  return { text: names.length ? `a direct message with ${names.join(", ")}` : "a direct message", private: true };
}

/** The initial choice of the expiry buttons: a preset, "pick" for any other length. */
export function expiryChoice(days: number | null | undefined): number | "pick" {
  if (days == null || !Number.isFinite(days) || days <= 0) return DEFAULT_LINK_DAYS;
  return (EXPIRY_PRESETS as readonly number[]).includes(days) ? days : "pick";
}

export function plural(count: number, one: string, many = `${one}s`): string {
  return `${count} ${count === 1 ? one : many}`;
}
