import { fieldsBeyond, isRecord, listOf, numberOrAbsent, textOrAbsent } from "../lib/outside";
import { choiceOf, idOf, numberOrNull, readOne, textNullOrAbsent, textOrNull } from "./recordFields";
import type { Run } from "./types";

/*
 * Agent runs as a room's runs, "run.updated" events, to-dos and the tray's list send them, and an
 * agent's figures and recent runs: read once where they enter. A run without an id or a status this
 * interface knows is left out; any other field of the wrong type is absent, or empty where views
 * rely on it.
 */

const RUN_STATUSES = ["approval", "queued", "running", "succeeded", "failed", "cancelled", "declined", "interrupted"] as const;
const EPHEMERAL_FIELDS = new Set(["result"]);

function readRunActivity(value: unknown): NonNullable<Run["activity"]>[number] | null {
  if (!isRecord(value)) return null;
  const text = textOrAbsent(value.text);
  return text === undefined ? null : { kind: textOrAbsent(value.kind) ?? "", text, at: textOrAbsent(value.at) ?? "" };
}

function readSession(value: unknown): Run["session"] {
  if (!isRecord(value)) return undefined;
  const session: NonNullable<Run["session"]> = {};
  for (const key of ["mode", "runtime", "shortId", "sessionId", "workdir", "note"] as const) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) session[key] = text;
  }
  return session;
}

function readPair<A extends string, B extends string>(value: unknown, a: A, b: B): Record<A | B, string> | undefined {
  if (!isRecord(value)) return undefined;
  const first = textOrAbsent(value[a]);
  const second = textOrAbsent(value[b]);
  return first === undefined || second === undefined ? undefined : ({ [a]: first, [b]: second } as Record<A | B, string>);
}

/**
 * An agent run, or null without an id or a status this interface knows. Its budget, pending
 * permissions and usage stay unknown, for the views that show them to read warily.
 */
export function readRun(value: unknown): Run | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const status = choiceOf(value.status, RUN_STATUSES);
  if (!id || !status) return null;
  const run: Run = {
    id,
    agentMemberId: textOrAbsent(value.agentMemberId) ?? "",
    roomId: textOrAbsent(value.roomId) ?? "",
    status,
    createdAt: textOrAbsent(value.createdAt) ?? "",
  };
  const requestedBy = textOrAbsent(value.requestedBy);
  if (requestedBy !== undefined) run.requestedBy = requestedBy;
  for (const key of ["triggerMessageId", "threadRootId", "replyMessageId", "error", "reconnectBy", "startedAt", "finishedAt"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) run[key] = text;
  }
  const waitReason = choiceOf(value.waitReason, ["computer_offline", "budget", "paused"] as const);
  if (waitReason) run.waitReason = waitReason;
  const position = numberOrAbsent(value.position);
  if (position !== undefined) run.position = position;
  if (Array.isArray(value.activity)) run.activity = listOf(value.activity, readRunActivity, "a run's activity line");
  const session = readSession(value.session);
  if (session) run.session = session;
  const runtime = textOrAbsent(value.runtime);
  if (runtime !== undefined) run.runtime = runtime;
  const authorization = readPair(value.authorization, "basis", "reason");
  if (authorization) run.authorization = authorization;
  const recovery = readPair(value.recovery, "by", "action");
  if (recovery) run.recovery = recovery;
  if (isRecord(value.ephemeral)) {
    const result = textOrAbsent(value.ephemeral.result);
    run.ephemeral = { ...fieldsBeyond(value.ephemeral, EPHEMERAL_FIELDS), ...(result === undefined ? {} : { result }) };
  }
  if ("budget" in value) run.budget = value.budget;
  if ("permissions" in value) run.permissions = value.permissions;
  if ("usage" in value) run.usage = value.usage;
  return run;
}

/** The runs of a list that can be read; the others are left out and told once. */
export function readRuns(value: unknown): Run[] {
  return listOf(value, readRun, "an agent run");
}

/** A run from an event or an answer: told once and null when it can't be read. */
export function readOneRun(value: unknown): Run | null {
  return readOne(value, readRun, "an agent run");
}

/** An agent's recent run as its Activity lists it. */
interface RecentRun {
  runId: string;
  status: string;
  text: string;
  requestedBy: string | null;
  roomId: string;
  createdAt: string;
  durationSeconds: number | null;
}

/** How much an agent is used; a figure that isn't a number is unknown. */
export interface AgentStats {
  runsThisWeek?: number | null;
  averageSeconds?: number | null;
  successRate?: number | null;
  recent?: RecentRun[];
}

function readRecentRun(value: unknown): RecentRun | null {
  if (!isRecord(value)) return null;
  const runId = idOf(value.runId);
  if (!runId) return null;
  return {
    runId,
    status: textOrAbsent(value.status) ?? "",
    text: textOrAbsent(value.text) ?? "",
    requestedBy: textOrNull(value.requestedBy),
    roomId: textOrAbsent(value.roomId) ?? "",
    createdAt: textOrAbsent(value.createdAt) ?? "",
    durationSeconds: numberOrNull(value.durationSeconds),
  };
}

/** An agent's figures and recent runs; an answer of another shape has none. */
export function readAgentStats(value: unknown): AgentStats {
  const answer = isRecord(value) ? value : {};
  return {
    runsThisWeek: numberOrNull(answer.runsThisWeek),
    averageSeconds: numberOrNull(answer.averageSeconds),
    successRate: numberOrNull(answer.successRate),
    recent: listOf(answer.recent, readRecentRun, "an agent's recent run"),
  };
}
