import { answerOf, countOf, idOf, readOne, textNullOrAbsent } from "../api/recordFields";
import { booleanOrAbsent, fieldsBeyond, isRecord, listOf, numberOrAbsent, textOrAbsent, textsOf } from "../lib/outside";
import type { AgentMemory, Denial, Episode, EpisodeDetail, HiddenCounts, MemoryNumbers, RecallGroupData, RecallItem, RecallTestResult } from "./model";

/*
 * What agents remember, the conversations they were in, the recall test's answer and the memory
 * numbers of an agent's stats, as the server sends them: read once where they enter. A memory
 * without an id or its text, or an episode without an id or a name, is left out; any other field
 * of the wrong type is absent, or its default where views rely on it.
 */

const MEMORY_TEXTS = ["kind", "scope", "updatedAt"] as const;
const MEMORY_TEXTS_OR_NULL = ["roomId", "requesterId", "addedBy", "updatedBy", "expiresAt", "lastRecalledAt", "supersededBy", "supersededAt", "flaggedBy"] as const;
const MEMORY_FLAGS = ["pinned", "needsReview", "canChange"] as const;

function readLearnedFrom(value: unknown): AgentMemory["learnedFrom"] {
  if (value === null) return null;
  if (!isRecord(value)) return undefined;
  const id = idOf(value.id);
  if (!id) return undefined;
  const from: NonNullable<AgentMemory["learnedFrom"]> = { id, name: textOrAbsent(value.name) ?? "" };
  const roomId = textNullOrAbsent(value.roomId);
  if (roomId !== undefined) from.roomId = roomId;
  for (const key of ["where", "kind"] as const) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) from[key] = text;
  }
  return from;
}

/** The fields of a memory that are there and of their type: what a change answers with. */
function memoryFields(value: Record<string, unknown>): Partial<AgentMemory> {
  const memory: Partial<AgentMemory> = {};
  for (const key of ["id", "content", "source", "createdAt", ...MEMORY_TEXTS] as const) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) memory[key] = text;
  }
  for (const key of MEMORY_TEXTS_OR_NULL) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) memory[key] = text;
  }
  for (const key of MEMORY_FLAGS) {
    const flag = booleanOrAbsent(value[key]);
    if (flag !== undefined) memory[key] = flag;
  }
  const recallCount = numberOrAbsent(value.recallCount);
  if (recallCount !== undefined) memory.recallCount = recallCount;
  const learnedFrom = readLearnedFrom(value.learnedFrom);
  if (learnedFrom !== undefined) memory.learnedFrom = learnedFrom;
  return memory;
}

/** A memory, or null without an id or its text. */
export function readMemory(value: unknown): AgentMemory | null {
  if (!isRecord(value)) return null;
  const fields = memoryFields(value);
  if (!idOf(fields.id) || fields.content === undefined) return null;
  return { ...fields, id: fields.id!, content: fields.content, source: fields.source ?? "", createdAt: fields.createdAt ?? "" };
}

/** The memories of a list that can be read; the others are left out and told once. */
export function readMemories(value: unknown): AgentMemory[] {
  return listOf(value, readMemory, "a memory");
}

/** A memory a call answers with, told once and null when it can't be read. */
export function readOneMemory(value: unknown): AgentMemory | null {
  return readOne(value, readMemory, "a memory");
}

/** What a change to a memory answers with: its id and the fields that can be read, or null without an id. */
export function readMemoryChange(value: unknown): Partial<AgentMemory> & { id: string } | null {
  if (!isRecord(value)) return null;
  const fields = memoryFields(value);
  return idOf(fields.id) ? { ...fields, id: fields.id! } : null;
}

function readPerson(value: unknown): { memberId: string; role: string } | null {
  if (!isRecord(value)) return null;
  const memberId = idOf(value.memberId);
  return memberId ? { memberId, role: textOrAbsent(value.role) ?? "present" } : null;
}

function readEpisodeFields(value: Record<string, unknown>): Episode | null {
  const id = idOf(value.id);
  const name = textOrAbsent(value.name);
  if (!id || name === undefined) return null;
  const episode: Episode = {
    id,
    name,
    kind: textOrAbsent(value.kind) ?? "",
    startedAt: textOrAbsent(value.startedAt) ?? "",
    lastActivityAt: textOrAbsent(value.lastActivityAt) ?? "",
    messages: countOf(value.messages),
  };
  for (const key of ["roomId", "threadRootId"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) episode[key] = text;
  }
  for (const key of ["where", "summary"] as const) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) episode[key] = text;
  }
  for (const key of ["decisions", "actions", "learned"] as const) {
    const number = numberOrAbsent(value[key]);
    if (number !== undefined) episode[key] = number;
  }
  if (Array.isArray(value.roles)) episode.roles = textsOf(value.roles);
  if (Array.isArray(value.people)) episode.people = listOf(value.people, readPerson, "an episode's person");
  return episode;
}

/** The episodes of a list that can be read; the others are left out and told once. */
export function readEpisodes(value: unknown): Episode[] {
  return listOf(value, (item) => (isRecord(item) ? readEpisodeFields(item) : null), "an episode");
}

function readAction(value: unknown): { task: string; owner?: string | null } | null {
  if (!isRecord(value)) return null;
  const task = textOrAbsent(value.task);
  if (task === undefined) return null;
  const owner = textNullOrAbsent(value.owner);
  return owner === undefined ? { task } : { task, owner };
}

/** An episode's own page; an answer that can't be read fails with a sentence saying so. */
export function episodeDetailAnswer(value: unknown): EpisodeDetail {
  return answerOf(
    value,
    (item) => {
      if (!isRecord(item)) return null;
      const episode: EpisodeDetail | null = readEpisodeFields(item);
      if (!episode) return null;
      if (Array.isArray(item.decisionList)) episode.decisionList = textsOf(item.decisionList);
      if (Array.isArray(item.actionList)) episode.actionList = listOf(item.actionList, readAction, "an episode's action");
      if (Array.isArray(item.openQuestions)) episode.openQuestions = textsOf(item.openQuestions);
      return episode;
    },
    "an episode",
  );
}

function readRecallItem(value: unknown): RecallItem | null {
  if (!isRecord(value)) return null;
  const memoryId = idOf(value.memoryId);
  const content = textOrAbsent(value.content);
  if (!memoryId || content === undefined) return null;
  const item: RecallItem = { memoryId, content };
  for (const key of ["kind", "privateFrom", "reason"] as const) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) item[key] = text;
  }
  return item;
}

function readRecallGroup(value: unknown): RecallGroupData {
  if (!isRecord(value)) return { items: [], unseen: 0 };
  return { items: listOf(value.items, readRecallItem, "a recalled memory"), unseen: countOf(value.unseen) };
}

/** What the recall test answers; an answer that can't be read fails with a sentence saying so. */
export function recallAnswer(value: unknown): RecallTestResult {
  return answerOf(value, readRecallResult, "a recall test's answer");
}

function readRecallResult(value: unknown): RecallTestResult | null {
  if (!isRecord(value)) return null;
  const result: RecallTestResult = {
    core: readRecallGroup(value.core),
    matched: readRecallGroup(value.matched),
    alsoGiven: readRecallGroup(value.alsoGiven),
    leftOut: readRecallGroup(value.leftOut),
    all: value.all === true,
    total: countOf(value.total),
    matchedTotal: countOf(value.matchedTotal),
    unmatched: countOf(value.unmatched),
    prompt: textsOf(value.prompt),
  };
  if (value.notInRoom === true) result.notInRoom = true;
  return result;
}

const HIDDEN_KEYS = ["owner", "conversation", "project", "episode", "workspace"] as const;

function readDenial(value: unknown): Denial | null {
  if (!isRecord(value)) return null;
  const runId = idOf(value.runId);
  if (!runId) return null;
  const denial: Denial = { runId, at: textOrAbsent(value.at) ?? "", said: textOrAbsent(value.said) ?? "" };
  for (const key of ["roomId", "askedBy"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) denial[key] = text;
  }
  const where = textOrAbsent(value.where);
  if (where !== undefined) denial.where = where;
  if (value.episode === null) denial.episode = null;
  else if (isRecord(value.episode)) {
    const id = idOf(value.episode.id);
    const name = textOrAbsent(value.episode.name);
    if (id && name !== undefined) {
      denial.episode = { id, name, kind: textOrAbsent(value.episode.kind) ?? "" };
      const roomId = textNullOrAbsent(value.episode.roomId);
      if (roomId !== undefined) denial.episode.roomId = roomId;
      const episodeWhere = textOrAbsent(value.episode.where);
      if (episodeWhere !== undefined) denial.episode.where = episodeWhere;
    }
  }
  return denial;
}

function readMemoryNumbers(value: unknown): MemoryNumbers | null {
  if (!isRecord(value)) return null;
  const hiddenSource = isRecord(value.hidden) ? value.hidden : {};
  const hidden = {} as HiddenCounts;
  for (const key of HIDDEN_KEYS) hidden[key] = countOf(hiddenSource[key]);
  const numbers: MemoryNumbers = {
    hidden,
    pinned: countOf(value.pinned),
    recalledPerRun: numberOrAbsent(value.recalledPerRun) ?? null,
    denials: countOf(value.denials),
    denialList: listOf(value.denialList, readDenial, "a denied recall"),
  };
  const pinnedMax = numberOrAbsent(value.pinnedMax);
  if (pinnedMax !== undefined) numbers.pinnedMax = pinnedMax;
  return numbers;
}

const STATS_FIELDS = new Set(["runsThisWeek", "memory"]);

/**
 * An agent's stats: the memory numbers read, the rest kept for the views that read them, still
 * unknown. Null when the answer isn't stats at all.
 */
export function readAgentStats(value: unknown): { runsThisWeek?: number; memory: MemoryNumbers | null; [field: string]: unknown } | null {
  if (!isRecord(value)) return null;
  const stats: { runsThisWeek?: number; memory: MemoryNumbers | null; [field: string]: unknown } = { ...fieldsBeyond(value, STATS_FIELDS), memory: readMemoryNumbers(value.memory) };
  const runsThisWeek = numberOrAbsent(value.runsThisWeek);
  if (runsThisWeek !== undefined) stats.runsThisWeek = runsThisWeek;
  return stats;
}
