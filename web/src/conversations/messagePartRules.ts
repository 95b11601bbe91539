/*
 * Rules of the parts drawn under and in place of a message body: who reacted,
 * where the reaction card goes, and polls (validation, bars, whose votes).
 */

import type { Reaction } from "../api/types";
import { emojiKey } from "../emoji/emojiData";
import { formatClock, formatWith } from "../lib/format";

export const REACTION_CARD_LIMIT = 8;

/** "You", a name, two names, or the first two and how many others. */
export function reactorsText(names: readonly string[], mine: boolean): string {
  const list = [...(mine ? ["You"] : []), ...names.filter((n) => n)];
  if (list.length === 0) return "No one yet";
  if (list.length === 1) return list[0]!;
  if (list.length === 2) return `${list[0]} and ${list[1]}`;
  const others = list.length - 2;
  return `${list[0]}, ${list[1]} and ${others} ${others === 1 ? "other" : "others"}`;
}

/** One reaction per emoji however it was spelt (`emojiKey`), in the order each first came, with all who reacted. */
export function mergeReactions(reactions: readonly Reaction[]): Reaction[] {
  const byKey = new Map<string, Reaction>();
  for (const reaction of reactions) {
    const key = emojiKey(reaction.emoji);
    const seen = byKey.get(key);
    const memberIds = reaction.memberIds ?? [];
    if (!seen) byKey.set(key, { ...reaction, emoji: key, memberIds: [...memberIds] });
    else {
      seen.memberIds.push(...memberIds.filter((id) => !seen.memberIds.includes(id)));
      if (reaction.relays?.length) seen.relays = [...(seen.relays ?? []), ...reaction.relays];
    }
  }
  return [...byKey.values()];
}

/**
 * What to send to react with an emoji: the spelling the person already reacted with (which takes it
 * back), else one someone else used (so theirs and this are one reaction), else `emojiKey`'s.
 */
export function reactionToSend(reactions: readonly Reaction[], emoji: string, meId: string): string {
  const key = emojiKey(emoji);
  const same = reactions.filter((reaction) => emojiKey(reaction.emoji) === key);
  return (same.find((reaction) => reaction.memberIds?.includes(meId)) ?? same[0])?.emoji ?? key;
}

export interface Box {
  top: number;
  bottom: number;
  left: number;
  width: number;
}

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(high, value));

export function placeReactionCard(chip: Box, card: { width: number; height: number }, win: { width: number; height: number }) {
  const above = chip.top - card.height - 10 >= 8;
  const top = Math.max(8, above ? chip.top - card.height - 10 : Math.min(chip.bottom + 10, win.height - card.height - 8));
  const centre = chip.left + chip.width / 2;
  const left = clamp(centre - card.width / 2, 8, win.width - card.width - 8);
  const arrow = clamp(centre - left, 14, card.width - 14);
  return { top, left, arrow, above };
}

// ---------------------------------------------------------------------------------------
// Polls

export interface PollOption {
  id: string;
  text: string;
  votes: number;
  voterIds: string[];
  addedBy?: string | null;
}

export interface Poll {
  question: string;
  options: PollOption[];
  multiple: boolean;
  anonymous: boolean;
  allowAdding: boolean;
  closesAt: string | null;
  closedAt: string | null;
  closedBy: string | null;
  voters: number;
}

export const POLL_START_OPTIONS = 10;
export const POLL_MAX_OPTIONS = 20;
export const POLL_MIN_CLOSE_MS = 60_000;
export const POLL_MAX_CLOSE_MS = 31_536_000_000;

/** Why the poll can't be posted yet, or null. */
export function pollDraftError(
  question: string,
  answers: readonly string[],
  close: { on: boolean; at: Date | null; fieldError?: string | null },
  now: number = Date.now(),
): string | null {
  if (!question.trim()) return "Write the question.";
  const filled = answers.map((a) => a.trim()).filter((a) => a);
  if (filled.length < 2) return "Add at least two answers.";
  const seen = new Set<string>();
  for (const answer of filled) {
    const key = answer.toLowerCase();
    if (seen.has(key)) return `“${answer}” is there twice.`;
    seen.add(key);
  }
  if (close.on) {
    if (close.fieldError) return close.fieldError;
    if (!close.at || close.at.getTime() <= now + POLL_MIN_CLOSE_MS) return "Pick a closing time later than now.";
  }
  return null;
}

/** The share of an option as a whole percentage of its bar. */
export function pollBarPercent(poll: Pick<Poll, "multiple" | "voters" | "options">, option: Pick<PollOption, "votes">): number {
  const divisor = poll.multiple ? poll.voters : poll.options.reduce((sum, o) => sum + o.votes, 0);
  return divisor > 0 ? Math.round((option.votes / divisor) * 100) : 0;
}

/** The option ids the user chose: the poll answer's `mine` for anonymous polls, else the voter lists. */
export function pollMine(poll: Pick<Poll, "anonymous" | "options">, meId: string, answeredMine: readonly string[] | null): Set<string> {
  if (poll.anonymous) return new Set(answeredMine ?? []);
  return new Set(poll.options.filter((o) => o.voterIds.includes(meId)).map((o) => o.id));
}

/** The body of a vote on one option. */
export function pollVote(poll: Pick<Poll, "multiple">, optionId: string, mine: ReadonlySet<string>): { option: string | null; selected?: boolean } {
  if (poll.multiple) return { option: optionId, selected: !mine.has(optionId) };
  return { option: mine.has(optionId) ? null : optionId };
}

export function pollClosesText(iso: string, now: Date = new Date()): string {
  const when = new Date(iso);
  const day = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  const days = Math.round((day(when) - day(now)) / 86_400_000);
  const clock = formatClock(when);
  let date: string;
  if (days === 0) date = "today";
  else if (days === 1) date = "tomorrow";
  else if (days >= 2 && days <= 6) date = formatWith(when, { weekday: "short" });
  else date = formatWith(when, { month: "short", day: "numeric" });
  return `Closes ${date} ${clock}`;
}

export function defaultPollClose(now: Date = new Date()): Date {
  const at = new Date(now.getTime() + 86_400_000);
  at.setMinutes(0, 0, 0);
  return new Date(at.getTime() + 3_600_000);
}

export function pollFootState(poll: Poll, closed: boolean, voted: boolean, closedByName: string | null): string {
  const count = poll.multiple
    ? `${poll.voters} ${poll.voters === 1 ? "person" : "people"} voted`
    : (() => {
        const total = poll.options.reduce((sum, o) => sum + o.votes, 0);
        return `${total} ${total === 1 ? "vote" : "votes"}`;
      })();
  let state: string;
  if (closed) state = `closed${closedByName ? ` by ${closedByName}` : poll.closesAt ? " on time" : ""}`;
  else if (voted) state = poll.multiple ? "click an answer to add or take it back" : "click your answer again to take your vote back";
  else state = poll.multiple ? "pick any" : "pick one";
  return `${count} · ${state}`;
}
