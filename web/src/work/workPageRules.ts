import { choiceOf, countOf, textNullOrAbsent, textOrNull } from "../api/recordFields";
import { readTodo } from "../api/readTodos";
import type { Approval, Todo } from "../api/types";
import { booleanOrAbsent, isRecord, listOf } from "../lib/outside";

/*
 * The Work page's rules that aren't drawn: what each item needs, where its agent runs, and which
 * approvals are shown on their own (an approval whose run is a listed task's shows on that row).
 */

export type NeedsYou = "review" | "blocked" | "failed" | "approve" | "unblock" | "plan";

export interface WorkItem {
  task: Todo & { agent?: (Todo["agent"] & { run?: { id: string } | null }) | null };
  needsYou: NeedsYou | null;
  projectName: string | null;
  runsOn: { serverHosted?: boolean; computerName: string; ownerId?: string | null } | null;
  attempts: number;
  delegated: number;
  hasEvidence: boolean;
  overlaps: number;
}

export const NEEDS_WORDS: Readonly<Record<NeedsYou, string>> = {
  review: "Review it",
  blocked: "Blocked: needs you",
  failed: "It failed",
  approve: "Approve its run",
  unblock: "Blocked: waits on you",
  plan: "Approve its plan",
};

const NEEDS: readonly NeedsYou[] = ["review", "blocked", "failed", "approve", "unblock", "plan"];

function readRunsOn(value: unknown): WorkItem["runsOn"] {
  if (!isRecord(value) || typeof value.computerName !== "string") return null;
  const runsOn: NonNullable<WorkItem["runsOn"]> = { computerName: value.computerName };
  const serverHosted = booleanOrAbsent(value.serverHosted);
  if (serverHosted !== undefined) runsOn.serverHosted = serverHosted;
  const ownerId = textNullOrAbsent(value.ownerId);
  if (ownerId !== undefined) runsOn.ownerId = ownerId;
  return runsOn;
}

function readWorkItem(value: unknown): WorkItem | null {
  if (!isRecord(value)) return null;
  const task = readTodo(value.task);
  if (!task) return null;
  return {
    task,
    needsYou: choiceOf(value.needsYou, NEEDS) ?? null,
    projectName: textOrNull(value.projectName),
    runsOn: readRunsOn(value.runsOn),
    attempts: countOf(value.attempts),
    delegated: countOf(value.delegated),
    hasEvidence: value.hasEvidence === true,
    overlaps: countOf(value.overlaps),
  };
}

/** The Work page's items as the server lists them, read; an item without a task it can read is left out. */
export function workItemsOf(answer: unknown): WorkItem[] {
  return listOf(Array.isArray(answer) ? answer : isRecord(answer) ? answer.items : null, readWorkItem, "a work item");
}

/** Approvals whose run is not the agent run of a listed task. */
export function freeApprovals(approvals: readonly Approval[], items: readonly WorkItem[]): Approval[] {
  const runs = new Set(items.map((i) => i.task.agent?.run?.id).filter(Boolean));
  return approvals.filter((a) => !runs.has(a.run.id));
}

/** " on <computer>": the server's computer by name, the reader's own as "your …", anyone else's by name. */
export function runsOnWords(runsOn: WorkItem["runsOn"], meId: string): string {
  if (!runsOn) return "";
  if (runsOn.serverHosted) return ` on ${runsOn.computerName}`;
  if (runsOn.ownerId === meId) return ` on your ${runsOn.computerName.replace(/^\S+['’]s\s+/, "")}`;
  return ` on ${runsOn.computerName}`;
}

/** The line under an item's title. */
export function workItemMeta(item: WorkItem, agentName: string | null, meId: string, when: (iso: string) => string): string {
  const parts: string[] = [];
  if (item.projectName) parts.push(item.projectName);
  if (agentName) parts.push(`${agentName}${runsOnWords(item.runsOn, meId)}`);
  if (item.attempts > 1) parts.push(`${item.attempts} attempts`);
  if (item.delegated) parts.push(`asked ${item.delegated} more`);
  if (item.hasEvidence) parts.push("handed in");
  if (item.overlaps) parts.push(`changes files ${item.overlaps === 1 ? "another task changes" : `${item.overlaps} other tasks change`} too`);
  if (item.task.status === "done" && item.task.completedAt) parts.push(`done ${when(item.task.completedAt)}`);
  return parts.join(" · ");
}

/** The Work entry's tooltip, with or without the task views. */
export function workNavTitle(everything: boolean, due: number, needs: number, approvals: number): string {
  if (!everything) return approvals > 0 ? `Work: ${approvals} waiting for your approval` : "Work: tasks with agents, across your projects";
  const parts = [...(due > 0 ? [`${due} due today or overdue`] : []), ...(needs > 0 ? [`${needs} ${needs === 1 ? "needs" : "need"} you`] : [])];
  return parts.length ? `Work: ${parts.join(" · ")}` : "Work: your tasks, your team's and your projects";
}
