import { idOf, readOne, textOrNull } from "../api/recordFields";
import { isRecord, listOf, numberOrAbsent, textOrAbsent, textsOf } from "../lib/outside";
import type { Poll, PollOption } from "./messagePartRules";

/*
 * A message's poll and the polls' answers, as the server sends them: read through their type so
 * the card never meets a field of the wrong type. A poll without a question or a list of answers
 * is no poll; an answer without an id or a text is left out; a count of the wrong type is 0.
 */

const count = (value: unknown): number => {
  const number = numberOrAbsent(value);
  return number !== undefined && number >= 0 ? number : 0;
};

function readOption(value: unknown): PollOption | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const text = textOrAbsent(value.text);
  if (!id || text === undefined) return null;
  const option: PollOption = { id, text, votes: count(value.votes), voterIds: textsOf(value.voterIds) };
  if (value.addedBy === null || typeof value.addedBy === "string") option.addedBy = value.addedBy;
  return option;
}

function readPollRecord(value: unknown): Poll | null {
  if (!isRecord(value) || !Array.isArray(value.options)) return null;
  const question = textOrAbsent(value.question);
  if (question === undefined) return null;
  return {
    question,
    options: listOf(value.options, readOption, "a poll's answer"),
    multiple: value.multiple === true,
    anonymous: value.anonymous === true,
    allowAdding: value.allowAdding === true,
    closesAt: textOrNull(value.closesAt),
    closedAt: textOrNull(value.closedAt),
    closedBy: textOrNull(value.closedBy),
    voters: count(value.voters),
  };
}

// A message keeps its poll as it came; each is read once however often its card is drawn.
const read = new WeakMap<object, Poll | null>();

/** A message's poll: told once and null when it can't be read. */
export function readPoll(value: unknown): Poll | null {
  if (!isRecord(value)) return null;
  if (read.has(value)) return read.get(value)!;
  const poll = readOne(value, readPollRecord, "a poll");
  read.set(value, poll);
  return poll;
}

/** The answers of an anonymous poll the person chose, from a poll's answer; absent when it doesn't say. */
export function readPollAnswer(value: unknown): { mine?: string[] } {
  return isRecord(value) && Array.isArray(value.mine) ? { mine: textsOf(value.mine) } : {};
}
