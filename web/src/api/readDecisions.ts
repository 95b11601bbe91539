import { isRecord, listOf, numberOrAbsent, textOrAbsent, textsOf, withoutDirectionControls } from "../lib/outside";
import type { Approval, PermissionRequest, Run } from "./types";

/*
 * What waits for a person's decision, as the server lists it: runs to approve, tools an agent asks
 * to use, and knowledge an agent holds back for its requester. Read through their type where they
 * enter (the client's calls), so the cards, counts and notices never meet a field of the wrong type.
 */

const RUN_STATUSES: readonly Run["status"][] = ["approval", "queued", "running", "succeeded", "failed", "cancelled", "declined", "interrupted"];
const WAIT_REASONS: readonly NonNullable<Run["waitReason"]>[] = ["computer_offline", "budget", "paused"];

const text = (value: unknown): string => textOrAbsent(value) ?? "";
const oneOf = <T extends string>(value: unknown, known: readonly T[]): T | undefined => known.find((item) => item === value);

/** Sets `field` to the text, or null when the server said null; leaves it out otherwise. */
function setTextOrNull<T extends object>(target: T, field: keyof T & string, value: unknown): void {
  if (value === null || typeof value === "string") (target as Record<string, unknown>)[field] = value;
}

function textFields<K extends string>(value: unknown, fields: readonly K[]): Partial<Record<K, string>> | undefined {
  if (!isRecord(value)) return undefined;
  const out: Partial<Record<K, string>> = {};
  for (const field of fields) {
    const known = textOrAbsent(value[field]);
    if (known !== undefined) out[field] = known;
  }
  return out;
}

/** A run as an approval carries it: its id, agent, room and status, or nothing. */
function readRun(value: unknown): Run | null {
  if (!isRecord(value)) return null;
  const id = textOrAbsent(value.id);
  const agentMemberId = textOrAbsent(value.agentMemberId);
  const roomId = textOrAbsent(value.roomId);
  const status = oneOf(value.status, RUN_STATUSES);
  if (!id || !agentMemberId || !roomId || !status) return null;
  const run: Run = { id, agentMemberId, roomId, status, createdAt: text(value.createdAt) };
  const requestedBy = textOrAbsent(value.requestedBy);
  if (requestedBy !== undefined) run.requestedBy = requestedBy;
  for (const field of ["triggerMessageId", "threadRootId", "replyMessageId", "error", "reconnectBy", "startedAt", "finishedAt"] as const) setTextOrNull(run, field, value[field]);
  const waitReason = oneOf(value.waitReason, WAIT_REASONS);
  if (waitReason) run.waitReason = waitReason;
  const position = numberOrAbsent(value.position);
  if (position !== undefined) run.position = position;
  const runtime = textOrAbsent(value.runtime);
  if (runtime !== undefined) run.runtime = runtime;
  if (Array.isArray(value.activity)) {
    run.activity = listOf(value.activity, (item) => (isRecord(item) ? { kind: text(item.kind), text: text(item.text), at: text(item.at) } : null), "a run's step");
  }
  const session = textFields(value.session, ["mode", "runtime", "shortId", "sessionId", "workdir", "note"] as const);
  if (session) run.session = session;
  const authorization = textFields(value.authorization, ["basis", "reason"] as const);
  if (authorization) run.authorization = { basis: authorization.basis ?? "", reason: authorization.reason ?? "" };
  const recovery = textFields(value.recovery, ["by", "action"] as const);
  if (recovery) run.recovery = { by: recovery.by ?? "", action: recovery.action ?? "" };
  if (isRecord(value.ephemeral)) {
    const result = textOrAbsent(value.ephemeral.result);
    run.ephemeral = result === undefined ? {} : { result };
  }
  // Read where they are used, as the type says.
  for (const field of ["budget", "permissions", "usage"] as const) if (value[field] !== undefined) run[field] = value[field];
  return run;
}

function readApproval(value: unknown): Approval | null {
  const run = isRecord(value) ? readRun(value.run) : null;
  if (!run || !isRecord(value)) return null;
  return { run, text: text(value.text), where: withoutDirectionControls(text(value.where)) };
}

/** The runs waiting for the person's approval; anything else than a list is none. */
export function readApprovals(answer: unknown): Approval[] {
  return listOf(answer, readApproval, "an approval request");
}

function readPermissionRequest(value: unknown): PermissionRequest | null {
  if (!isRecord(value)) return null;
  const id = textOrAbsent(value.id);
  const status = textOrAbsent(value.status);
  const agentMemberId = textOrAbsent(value.agentMemberId);
  const roomId = textOrAbsent(value.roomId);
  if (!id || !status || !agentMemberId || !roomId) return null;
  const request: PermissionRequest = { id, status, agentMemberId, roomId, tool: text(value.tool), summary: text(value.summary), createdAt: text(value.createdAt) };
  for (const field of ["cwd", "where", "suggestedRule", "expiresAt", "runId"] as const) {
    const known = textOrAbsent(value[field]);
    if (known !== undefined) request[field] = known;
  }
  if (typeof value.input === "string" || isRecord(value.input)) request.input = value.input;
  if (value.deciderIds !== undefined) request.deciderIds = textsOf(value.deciderIds);
  return request;
}

/** The tools agents ask the person to let them use; anything else than a list is none. */
export function readPermissionRequests(answer: unknown): PermissionRequest[] {
  return listOf(answer, readPermissionRequest, "a permission request");
}

/** Knowledge an agent learned in private and holds back until the person it works for shares or discards it. */
export interface HeldItem {
  id: string;
  agentId: string;
  kind: string;
  pageId?: string | null;
  title: string;
  from: string;
  audience: string;
  text: string;
  body?: string;
}

function readHeldItem(value: unknown): HeldItem | null {
  if (!isRecord(value)) return null;
  const id = textOrAbsent(value.id);
  const title = textOrAbsent(value.title);
  if (!id || title === undefined) return null;
  const item: HeldItem = {
    id,
    agentId: text(value.agentId),
    kind: text(value.kind),
    title: withoutDirectionControls(title),
    from: text(value.from),
    audience: text(value.audience),
    text: text(value.text),
  };
  setTextOrNull(item, "pageId", value.pageId);
  const body = textOrAbsent(value.body);
  if (body !== undefined) item.body = body;
  return item;
}

export function readHeldItems(answer: unknown): HeldItem[] {
  return listOf(answer, readHeldItem, "a held piece of knowledge");
}
