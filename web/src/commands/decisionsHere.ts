import type { PermissionRequest, Run, Approval } from "../api/types";

/*
 * The decisions a conversation's commands act on: run approvals and permission requests of that
 * conversation, and in a thread only those whose run is in the thread.
 */

export function approvalsHere(approvals: readonly Approval[], roomId: string, threadRootId: string | null): Approval[] {
  return approvals.filter((a) => a.run.roomId === roomId && (!threadRootId || a.run.threadRootId === threadRootId));
}

export function permissionsHere(
  permissions: readonly PermissionRequest[],
  runs: Readonly<Record<string, Run>>,
  roomId: string,
  threadRootId: string | null,
): PermissionRequest[] {
  return permissions.filter((p) => {
    if (p.roomId !== roomId || p.status !== "pending") return false;
    if (!threadRootId) return true;
    const run = p.runId && Object.hasOwn(runs, p.runId) ? runs[p.runId] : undefined;
    return run?.threadRootId === threadRootId;
  });
}
