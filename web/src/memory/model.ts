import { formatClock, formatWith } from "../lib/format";
import type { AnyIconName } from "../ui";

/* What an agent remembers, and the pure rules every memory view shares. */

interface LearnedFrom {
  id: string;
  name: string;
  roomId?: string | null;
  where?: string;
  kind?: string;
}

export interface AgentMemory {
  id: string;
  content: string;
  kind?: string;
  source: string;
  scope?: string;
  roomId?: string | null;
  requesterId?: string | null;
  learnedFrom?: LearnedFrom | null;
  addedBy?: string | null;
  createdAt: string;
  updatedAt?: string;
  updatedBy?: string | null;
  expiresAt?: string | null;
  recallCount?: number;
  lastRecalledAt?: string | null;
  pinned?: boolean;
  supersededBy?: string | null;
  supersededAt?: string | null;
  needsReview?: boolean;
  flaggedBy?: string | null;
  canChange?: boolean;
}

export interface HiddenCounts {
  owner: number;
  conversation: number;
  project: number;
  episode: number;
  workspace: number;
}

export interface Denial {
  runId: string;
  at: string;
  roomId?: string | null;
  where?: string;
  askedBy?: string | null;
  said: string;
  episode?: { id: string; kind: string; name: string; roomId?: string | null; where?: string } | null;
}

export interface MemoryNumbers {
  hidden: HiddenCounts;
  pinned: number;
  pinnedMax?: number;
  recalledPerRun: number | null;
  denials: number;
  denialList: Denial[];
}

export interface Episode {
  id: string;
  kind: string;
  name: string;
  roomId?: string | null;
  where?: string;
  threadRootId?: string | null;
  startedAt: string;
  lastActivityAt: string;
  messages: number;
  summary?: string;
  decisions?: number;
  actions?: number;
  learned?: number;
  roles?: string[];
  people?: { memberId: string; role: string }[];
}

/** An episode as its own page shows it: its decisions, actions and open questions too. */
export interface EpisodeDetail extends Episode {
  decisionList?: string[];
  actionList?: { task: string; owner?: string | null }[];
  openQuestions?: string[];
}

export interface RecallItem {
  memoryId: string;
  kind?: string;
  content: string;
  privateFrom?: string;
  reason?: string;
}

export interface RecallGroupData {
  items: RecallItem[];
  unseen: number;
}

/** What a run would be given for one message, as the recall test answers. */
export interface RecallTestResult {
  notInRoom?: boolean;
  core: RecallGroupData;
  matched: RecallGroupData;
  alsoGiven: RecallGroupData;
  leftOut: RecallGroupData;
  all: boolean;
  total: number;
  matchedTotal: number;
  unmatched: number;
  prompt: string[];
}

export interface KindInfo {
  id: string;
  label: string;
  plural: string;
  icon: AnyIconName;
}

export const MEMORY_KINDS: readonly KindInfo[] = [
  { id: "fact", label: "Fact", plural: "Facts", icon: "info" },
  { id: "preference", label: "Preference", plural: "Preferences", icon: "heart" },
  { id: "decision", label: "Decision", plural: "Decisions", icon: "circle-check" },
  { id: "commitment", label: "Commitment", plural: "Commitments", icon: "calendar-check" },
  { id: "procedure", label: "Procedure", plural: "Procedures", icon: "list-ordered" },
  { id: "person", label: "Person", plural: "People", icon: "user" },
];

export const EPISODE_KINDS: readonly KindInfo[] = [
  { id: "huddle", label: "Huddle", plural: "Huddles", icon: "headphones" },
  { id: "thread", label: "Thread", plural: "Threads", icon: "messages-square" },
  { id: "chat", label: "Conversation", plural: "Conversations", icon: "message-square" },
  { id: "agent_chat", label: "Chat between agents", plural: "Agent chats", icon: "bot" },
  { id: "room_day", label: "Day in a room", plural: "Days in rooms", icon: "hash" },
];

export const EPISODE_ROLES: Readonly<Record<string, { label: string; word: string }>> = {
  answered: { label: "It answered", word: "answered" },
  asked: { label: "It asked", word: "asked" },
  mentioned: { label: "Mentioned", word: "mentioned" },
  listened: { label: "Listened in", word: "listened" },
  present: { label: "Was there", word: "was there" },
};

export const PINNED_MAX = 15;

export function kindInfo(id: string | undefined): KindInfo {
  return MEMORY_KINDS.find((k) => k.id === id) ?? MEMORY_KINDS[0]!;
}

export function episodeKindInfo(id: string | undefined): KindInfo {
  return EPISODE_KINDS.find((k) => k.id === id) ?? EPISODE_KINDS[1]!;
}

// Classification

export function memoryKind(memory: Pick<AgentMemory, "kind">): string {
  return memory.kind || "fact";
}

export function isExpired(memory: Pick<AgentMemory, "expiresAt">, now: number): boolean {
  if (!memory.expiresAt) return false;
  const at = Date.parse(memory.expiresAt);
  return !Number.isNaN(at) && at <= now;
}

export type MemorySource = "learned" | "added" | "migration" | "saved";

export function memorySource(memory: Pick<AgentMemory, "source">): MemorySource {
  switch (memory.source) {
    case "learned":
      return "learned";
    case "person":
      return "added";
    case "migration":
      return "migration";
    default:
      return "saved";
  }
}

export function needsCheck(memory: Pick<AgentMemory, "needsReview" | "flaggedBy">): boolean {
  return Boolean(memory.needsReview || memory.flaggedBy);
}

/** The quoted title at the end of an episode's name, else the name. */
export function episodeTitle(name: string): string {
  const match = /^[^"“”]*["“]([^"“”]*)["”]$/.exec(name);
  return match ? match[1]! : name;
}

export function agentRoleIn(roles: readonly string[] | undefined): string {
  return ["answered", "asked", "mentioned", "listened"].find((r) => roles?.includes(r)) ?? "present";
}

// Version chains

export interface Chains {
  live: AgentMemory[];
  replaced: Map<string, AgentMemory[]>;
}

export function supersedeChains(memories: readonly AgentMemory[]): Chains {
  const byReplacer = new Map<string, AgentMemory[]>();
  for (const m of memories) {
    if (!m.supersededBy) continue;
    const list = byReplacer.get(m.supersededBy) ?? [];
    list.push(m);
    byReplacer.set(m.supersededBy, list);
  }
  const live = memories.filter((m) => !m.supersededBy);
  const replaced = new Map<string, AgentMemory[]>();
  for (const head of live) {
    const seen = new Set<string>([head.id]);
    const chain: AgentMemory[] = [];
    let level = byReplacer.get(head.id) ?? [];
    while (level.length > 0) {
      const next: AgentMemory[] = [];
      const sorted = [...level].sort((a, b) => (b.supersededAt ?? "").localeCompare(a.supersededAt ?? ""));
      for (const m of sorted) {
        if (seen.has(m.id)) continue;
        seen.add(m.id);
        chain.push(m);
        next.push(...(byReplacer.get(m.id) ?? []));
      }
      level = next;
    }
    if (chain.length > 0) replaced.set(head.id, chain);
  }
  return { live, replaced };
}

// Filters and orders

export interface MemoryFilter {
  query: string;
  kind: string;
  show: string;
}

export function filterMemories(memories: readonly AgentMemory[], filter: Partial<MemoryFilter>, now: number): AgentMemory[] {
  const query = (filter.query ?? "").trim().toLowerCase();
  const kind = filter.kind ?? "";
  const show = filter.show ?? "any";
  return memories.filter((m) => {
    if (query && !m.content.toLowerCase().includes(query) && !(m.learnedFrom?.name ?? "").toLowerCase().includes(query)) return false;
    if (kind && kind !== "all" && memoryKind(m) !== kind) return false;
    switch (show) {
      case "learned":
      case "saved":
      case "added":
        return memorySource(m) === show;
      case "review":
        return needsCheck(m);
      case "expired":
        return isExpired(m, now);
      default:
        return true;
    }
  });
}

const time = (iso: string | undefined | null) => {
  const t = iso ? Date.parse(iso) : NaN;
  return Number.isNaN(t) ? 0 : t;
};

export function sortMemories(memories: readonly AgentMemory[], order: string): AgentMemory[] {
  const newest = (a: AgentMemory, b: AgentMemory) => time(b.createdAt) - time(a.createdAt);
  if (order === "new") return [...memories].sort(newest);
  return [...memories].sort((a, b) => (b.recallCount ?? 0) - (a.recallCount ?? 0) || newest(a, b));
}

export function hiddenSummary(hidden: Partial<HiddenCounts> | null | undefined, ownerName: string): { count: number; reasons: string[] } {
  const h = hidden ?? {};
  const count = (h.owner ?? 0) + (h.conversation ?? 0) + (h.project ?? 0) + (h.episode ?? 0) + (h.workspace ?? 0);
  const reasons: string[] = [];
  if (h.owner) reasons.push(`${ownerName}'s own`);
  if (h.conversation) reasons.push("kept for someone else");
  if (h.project) reasons.push("from a project you're not in");
  if (h.episode) reasons.push("from conversations you can't read");
  return { count, reasons };
}

export function joinWithOr(words: readonly string[]): string {
  if (words.length < 2) return words.join("");
  return `${words.slice(0, -1).join(", ")} or ${words[words.length - 1]}`;
}

// People named in a text

const WORD_CHAR = /[\p{L}\p{N}]/u;

function occursAsWord(text: string, needle: string): boolean {
  let from = 0;
  for (;;) {
    const at = text.indexOf(needle, from);
    if (at < 0) return false;
    // Two code units either side hold the whole neighbouring character.
    const prev = [...text.slice(Math.max(0, at - 2), at)].pop();
    const next = [...text.slice(at + needle.length, at + needle.length + 2)][0];
    if (!(prev && WORD_CHAR.test(prev)) && !(next && WORD_CHAR.test(next))) return true;
    from = at + 1;
  }
}

interface NameNeedles {
  id: string;
  full: string | null;
  first: string | null;
}

// The graph asks this once per memory with the same list: the names are prepared once per list.
const preparedNames = new WeakMap<readonly { id: string; name: string }[], NameNeedles[]>();

function nameNeedles(people: readonly { id: string; name: string }[]): NameNeedles[] {
  let prepared = preparedNames.get(people);
  if (prepared) return prepared;
  const first = (name: string) => name.trim().split(/\s/)[0] ?? "";
  const counts = new Map<string, number>();
  for (const p of people) counts.set(first(p.name), (counts.get(first(p.name)) ?? 0) + 1);
  prepared = people.map((p) => {
    const full = p.name.trim();
    const f = first(p.name);
    return { id: p.id, full: [...full].length >= 3 ? full : null, first: [...f].length >= 3 && counts.get(f) === 1 ? f : null };
  });
  preparedNames.set(people, prepared);
  return prepared;
}

export function peopleNamedIn(text: string, people: readonly { id: string; name: string }[]): string[] {
  return nameNeedles(people)
    .filter((p) => (p.full !== null && occursAsWord(text, p.full)) || (p.first !== null && occursAsWord(text, p.first)))
    .map((p) => p.id);
}

// Words shared with a message

const MEMORY_STOP_WORDS: ReadonlySet<string> = new Set(
  "the and for what did does about with that this from have our are was were you your who how when should will can into its there they them then than any all out why where which has had not but just been being also tell know".split(
    " ",
  ),
);

const TOKEN = /[\p{L}\p{N}]+(?:[./-][\p{L}\p{N}]+)*/gu;

export function keywordTokens(text: string): string[] {
  const words = text.toLowerCase().match(TOKEN) ?? [];
  return words.filter((w) => [...w].length >= 3 && !MEMORY_STOP_WORDS.has(w));
}

export function stemWord(word: string): string {
  for (const ending of ["ing", "ed", "es", "s", "e"]) {
    if (word.endsWith(ending) && word.length > ending.length + 3) return word.slice(0, -ending.length);
  }
  return word;
}

export function matchedWords(message: string, memoryText: string): string[] {
  const stems = new Set(keywordTokens(memoryText).map(stemWord));
  const out: string[] = [];
  for (const token of keywordTokens(message)) {
    if (stems.has(stemWord(token)) && !out.includes(token)) out.push(token);
  }
  return out;
}

// Beside an agent's private chat

export function splitChatMemories(
  memories: readonly AgentMemory[],
  context: { roomId: string; viewerId: string; isOwner: boolean; people: readonly { id: string; name: string }[] },
  now: number = Date.now(),
): { here: AgentMemory[]; forYou: AgentMemory[] } {
  const usable = memories.filter((m) => !m.supersededBy && !isExpired(m, now));
  const newest = (a: AgentMemory, b: AgentMemory) => time(b.createdAt) - time(a.createdAt);
  const isHere = (m: AgentMemory) => m.learnedFrom?.roomId === context.roomId || m.roomId === context.roomId;
  const here = usable.filter(isHere).sort(newest);
  const forYou = usable
    .filter((m) => !isHere(m))
    .filter(
      (m) =>
        (m.scope === "conversation" && m.requesterId === context.viewerId) ||
        ((m.scope === "owner" || !m.scope) && context.isOwner) ||
        peopleNamedIn(m.content, context.people).includes(context.viewerId),
    )
    .sort(newest);
  return { here, forYou: [...forYou.filter((m) => m.pinned), ...forYou.filter((m) => !m.pinned)] };
}

export function freshMemories(memories: readonly AgentMemory[], seenAt: string | null | undefined, viewerId: string): AgentMemory[] {
  if (!seenAt) return [];
  const seen = time(seenAt);
  return memories.filter((m) => time(m.createdAt) > seen && m.addedBy !== viewerId);
}

// Date texts

const asDate = (t: string | number | Date) => (t instanceof Date ? t : new Date(t));

function calendarDays(a: Date, b: Date): number {
  const da = Date.UTC(a.getFullYear(), a.getMonth(), a.getDate());
  const db = Date.UTC(b.getFullYear(), b.getMonth(), b.getDate());
  return Math.round((db - da) / 86_400_000);
}

export function dayGroup(t: string | number | Date, now: number | Date = Date.now()): "Today" | "Yesterday" | "This week" | "Earlier" {
  const days = calendarDays(asDate(t), asDate(now));
  if (days <= 0) return "Today";
  if (days === 1) return "Yesterday";
  if (days < 7) return "This week";
  return "Earlier";
}

/** "Mar 8", or "Dec 31, 2025" in another year: the interface's own date. */
export function shortDate(t: string | number | Date, now: number | Date = Date.now()): string {
  const d = asDate(t);
  const year = d.getFullYear() === asDate(now).getFullYear() ? {} : { year: "numeric" as const };
  return formatWith(d, { month: "short", day: "numeric", ...year });
}

const clock = (d: Date) => formatClock(d);

export function shortDateTime(t: string | number | Date, now: number | Date = Date.now()): string {
  return `${shortDate(t, now)}, ${clock(asDate(t))}`;
}

export function timeSpan(start: string | number | Date, end: string | number | Date, now: number | Date = Date.now()): string {
  const a = asDate(start);
  const b = asDate(end);
  if (calendarDays(a, b) === 0) return `${shortDate(a, now)}, ${clock(a)}–${clock(b)}`;
  return `${shortDateTime(a, now)} – ${shortDateTime(b, now)}`;
}

export function relativeAge(t: string | number | Date, now: number | Date = Date.now()): string {
  const ms = asDate(now).getTime() - asDate(t).getTime();
  const minutes = Math.round(ms / 60_000);
  if (minutes < 2) return "just now";
  if (minutes < 60) return `${minutes} minutes ago`;
  const hours = Math.round(ms / 3_600_000);
  if (hours < 24) return hours === 1 ? "an hour ago" : `${hours} hours ago`;
  const days = Math.round(ms / 86_400_000);
  if (days === 1) return "yesterday";
  if (days < 30) return `${days} days ago`;
  return shortDate(t, now);
}

/** What the recall test asks with; the memory view keeps it while the tab is closed. */
export interface RecallInputs {
  askerId: string;
  roomId: string;
  message: string;
}
