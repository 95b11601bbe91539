import type { Handler } from "../app.ts";
import { HttpError } from "../http.ts";
import type { Router } from "../router.ts";
import type { Store } from "../store.ts";
import { notFound } from "./util.ts";

/* Built-in agents' question log: what they were asked, and what came of it, for their owner only. */

export interface JobLogRecord {
  id: string;
  agentId: string;
  question: string;
  askedBy: string;
  roomId: string | null;
  createdAt: string;
  outcome: string;
  note: string | null;
  answer: string | null;
}

const PAGE = 50;
const logs = new WeakMap<Store, JobLogRecord[]>();

export function jobLogOf(store: Store): JobLogRecord[] {
  let list = logs.get(store);
  if (!list) logs.set(store, (list = []));
  return list;
}

export function addJobLogEntry(store: Store, fields: Omit<JobLogRecord, "id" | "createdAt"> & { createdAt?: string }): JobLogRecord {
  const record: JobLogRecord = { id: store.newId("qlog"), createdAt: fields.createdAt ?? store.now(), ...fields };
  jobLogOf(store).push(record);
  return record;
}

export function registerJobLog(router: Router<Handler>): void {
  router.get("/api/agents/:agentId/job-log", (ctx) => {
    const { member, workspace } = ctx.membership();
    const agent = ctx.app.store.members.get(ctx.params.agentId!);
    if (!agent?.agent || agent.workspaceId !== workspace.id) throw notFound("agent");
    if (agent.agent.ownerMemberId !== member.id) throw new HttpError(403, "Only its owner sees what it was asked.");
    const before = ctx.query.get("before");
    return jobLogOf(ctx.app.store)
      .filter((e) => e.agentId === agent.id && (!before || e.createdAt < before))
      .sort((a, b) => b.createdAt.localeCompare(a.createdAt))
      .slice(0, PAGE)
      .map(({ agentId: _a, ...view }) => view);
  });
}
