/* The block model of a message: ids, which blocks draw, element rules and the values forms send. */
import type { Message } from "../api/types";
import { list, ownValue, setOwn } from "../lib/outside";
import { isSafeMediaUrl } from "../markdown/urls";

export type Json = Record<string, unknown>;

export interface MessageBlock {
  type: string;
  block_id?: string;
  [field: string]: unknown;
}

export type Entry = { value: string } | { values: string[] };
export type Entries = Record<string, Entry>;

export interface BlockModal {
  title?: string;
  blocks?: MessageBlock[];
  submit?: string;
  callback_id?: string;
}

export interface BlockElementSpec {
  type: string;
  action_id?: string;
  who?: { people?: string[]; owners?: boolean };
  once?: boolean;
  [field: string]: unknown;
}

export function record(value: unknown): Json | null {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Json) : null;
}

export function text(value: unknown): string {
  return typeof value === "string" ? value : typeof value === "number" ? String(value) : "";
}

export { list };

/** The message's block state as a table without a prototype: a block id from outside finds its own entry or nothing. */
export function blockStates(message: Message): Record<string, Json> {
  const table = Object.create(null) as Record<string, Json>;
  for (const [id, state] of Object.entries(record((message as { blockState?: unknown }).blockState) ?? {})) {
    const entry = record(state);
    if (entry) table[id] = entry;
  }
  return table;
}

export function blocksOf(message: Pick<Message, "blocks">): MessageBlock[] {
  return list(message.blocks).filter((block): block is MessageBlock => Boolean(record(block)) && typeof (block as Json).type === "string");
}

/** The id of a block: its own `block_id`, else one made from where it sits. */
export function blockIdAt(block: MessageBlock, index: number, parent?: { id: string; column?: number } | "private"): string {
  if (typeof block.block_id === "string" && block.block_id) return block.block_id;
  if (parent === "private") return `p${index}`;
  if (!parent) return `b${index}`;
  return parent.column === undefined ? `${parent.id}.${index}` : `${parent.id}.${parent.column}.${index}`;
}

/** A button that only opens an address: it sends nothing. */
function isLinkButton(element: unknown): boolean {
  const e = record(element);
  return Boolean(e && e.type === "button" && typeof e.url === "string" && e.url && e.value === undefined);
}

export function hasEventBlock(message: Pick<Message, "blocks">): boolean {
  return blocksOf(message).some((block) => block.type === "event");
}

const INSPECTOR_ONLY = new Set(["facts", "steps", "columns", "details"]);

/** The top-level blocks drawn under a message, each with its id. */
export function visibleBlocks(
  message: Pick<Message, "blocks">,
  only?: readonly string[],
  keepLinks = true,
): { block: MessageBlock; id: string }[] {
  const all = blocksOf(message);
  const event = all.some((block) => block.type === "event");
  const out: { block: MessageBlock; id: string }[] = [];
  all.forEach((block, index) => {
    const id = blockIdAt(block, index);
    if (only && !only.includes(block.type)) return;
    if (!only && event && INSPECTOR_ONLY.has(block.type)) return;
    if (block.type === "actions") {
      const dropLinks = (event && !only) || !keepLinks;
      const elements = list(block.elements).filter((element) => !(dropLinks && isLinkButton(element)));
      if (elements.length === 0) return;
      out.push({ block: { ...block, elements }, id });
      return;
    }
    out.push({ block, id });
  });
  return out;
}

/** A tone is one lower-case word; anything else is neutral. */
export function safeTone(tone: unknown, fallback = "neutral"): string {
  return typeof tone === "string" && /^[a-z0-9-]{1,32}$/.test(tone) ? tone : fallback;
}

/** Addresses from relays and agents open only when http(s). */
export function safeLink(url: unknown): string | null {
  return typeof url === "string" && /^https?:\/\//i.test(url.trim()) ? url.trim() : null;
}

/** Pictures may also come from the server's own file addresses. */
export function safePicture(url: unknown): string | null {
  if (typeof url !== "string") return null;
  const trimmed = url.trim();
  return /^https?:\/\//i.test(trimmed) || (trimmed.startsWith("/api/files/") && isSafeMediaUrl(trimmed)) ? trimmed : null;
}

/** A column width is a positive finite number, else 1. */
export function safeWidth(width: unknown): number {
  return typeof width === "number" && Number.isFinite(width) && width > 0 ? width : 1;
}

// ---- elements ----

export interface Viewer {
  meId: string;
  meRole?: string;
}

export function elementAllowed(element: BlockElementSpec, viewer: Viewer): boolean {
  const who = record(element.who);
  if (!who) return true;
  const people = list<string>(who.people);
  if (people.length === 0 && !who.owners) return true;
  if (people.includes(viewer.meId)) return true;
  return Boolean(who.owners) && viewer.meRole === "owner";
}

export function elementDone(element: BlockElementSpec, state: Json | null, viewer: Viewer): boolean {
  const id = element.action_id ?? "";
  if (list<string>(state?.spent).includes(id)) return true;
  if (!element.once) return false;
  return list<string>(record(state?.used)?.[id]).includes(viewer.meId);
}

export function elementTooltip(allowed: boolean, done: boolean): string | undefined {
  if (!allowed) return "This isn't yours to answer";
  if (done) return "Already done";
  return undefined;
}

/** Ten random base-36 characters. */
export function clickId(random: () => number = Math.random): string {
  let out = "";
  while (out.length < 10) out += Math.floor(random() * 36).toString(36);
  return out;
}

/** A required input: an `input` without `optional` that is blank after trimming. */
export function missingRequired(fields: readonly BlockElementSpec[], entries: Entries): boolean {
  return fields.some((field) => {
    if (field.type !== "input" || field.optional) return false;
    const entry = ownValue(entries, field.action_id);
    const value = entry && "value" in entry ? entry.value : text(field.initial);
    return value.trim() === "";
  });
}

/** One value per field: its entry's values, else its value, else its `initial`, else null. */
export function formValues(fields: readonly BlockElementSpec[], entries: Entries): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const field of fields) {
    const key = text(field.action_id);
    if (!key) continue;
    const entry = ownValue(entries, key);
    setOwn(out, key, entry && "values" in entry ? entry.values : entry && "value" in entry ? entry.value : field.initial !== undefined ? field.initial : null);
  }
  return out;
}

// ---- polls ----

/** A poll's next choice when option `index` is picked; null when picking changes nothing. */
export function nextPollChoice(
  block: { type: string; multiple?: unknown },
  current: readonly number[],
  index: number,
  closed: boolean,
): number[] | null {
  if (closed) return null;
  const quiz = block.type === "quiz";
  if (quiz && current.length > 0) return null;
  if (!quiz && block.multiple) return current.includes(index) ? current.filter((i) => i !== index) : [...current, index].sort((a, b) => a - b);
  if (!quiz && current.length === 1 && current[0] === index) return [];
  return [index];
}

export function pollShare(votes: number, total: number): number {
  return total === 0 ? 0 : Math.round((votes / total) * 100);
}

export function rsvpPlacesLeft(limit: number, going: number): number {
  return Math.max(0, limit - going);
}

/** "Ann", "Ann and Bo", "Ann and 2 others". */
export function peopleWords(names: readonly string[]): string {
  if (names.length <= 1) return names[0] ?? "";
  if (names.length === 2) return `${names[0]} and ${names[1]}`;
  return `${names[0]} and ${names.length - 1} others`;
}

/** A relay card has a body when it has an eyebrow, a state, meta, a body, items or code. */
export function cardHasBody(card: unknown): boolean {
  const c = record(card);
  if (!c) return false;
  return Boolean(c.eyebrow || record(c.state) || list(c.meta).length > 0 || c.body || list(c.items).length > 0 || c.code);
}
