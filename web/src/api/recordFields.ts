import { listOf, numberOrAbsent, textOrAbsent } from "../lib/outside";
import { UNREADABLE_ANSWER } from "./errors";

/*
 * Small readers the records' readers share: ids, times that may be unset, named choices and
 * counts, and a single record from an answer.
 */

/** An id: text that isn't empty, or undefined. */
export function idOf(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

/** Text, or null for null and for anything that isn't text (a time that may be unset, say). */
export function textOrNull(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}

/** Text or null as given; undefined for anything else. */
export function textNullOrAbsent(value: unknown): string | null | undefined {
  return value === null ? null : textOrAbsent(value);
}

/** One of `allowed`, or undefined. */
export function choiceOf<T extends string>(value: unknown, allowed: readonly T[]): T | undefined {
  return typeof value === "string" && (allowed as readonly string[]).includes(value) ? (value as T) : undefined;
}

/** A count: a finite number that isn't negative, else 0. */
export function countOf(value: unknown): number {
  const number = numberOrAbsent(value);
  return number !== undefined && number >= 0 ? number : 0;
}

/** A finite number, or null for null and for anything else. */
export function numberOrNull(value: unknown): number | null {
  return numberOrAbsent(value) ?? null;
}

/** A single record read by `read`: told once for `what` and null when it can't be read. */
export function readOne<T>(value: unknown, read: (value: unknown) => T | null, what: string): T | null {
  const [item] = listOf([value], read, what);
  return item ?? null;
}

/** The record a call answers with; a call whose answer can't be read fails with a sentence saying so. */
export function answerOf<T>(value: unknown, read: (value: unknown) => T | null, what: string): T {
  const item = readOne(value, read, what);
  if (item === null) throw new Error(UNREADABLE_ANSWER);
  return item;
}
