import type { Approval, Todo } from "../api/types";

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

export function workItemsOf(answer: unknown): WorkItem[] {
  const list = Array.isArray(answer) ? answer : (answer as { items?: unknown } | null)?.items;
  return Array.isArray(list) ? (list as WorkItem[]).filter((i) => i && i.task && typeof i.task.id === "string") : [];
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
