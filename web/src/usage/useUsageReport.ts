import { useCallback, useEffect, useRef, useState } from "react";
import { onWorkspaceEvent } from "../api/events";
import type { ServerEvent } from "../api/types";
import { featureErrorMessage } from "../updates/server";
import { useWorkspace } from "../workspace/context";
import { useUsageApi, type UsageRange, type UsageReportData, type UsageScope } from "./usageApi";

/** Events within this long of each other reload the report once. */
export const USAGE_RELOAD_MS = 1200;

const FINISHED = new Set(["succeeded", "failed", "cancelled"]);

/** Whether an event may have changed the figures of this scope. */
function touchesUsage(event: ServerEvent, scope: UsageScope, agentId: string | null | undefined): boolean {
  if (event.type === "usage.changed" || event.type === "usage.notice") return true;
  if (event.type !== "run.updated") return false;
  const run = (event as { run?: { status?: string; startedAt?: string | null; agentId?: string; agentMemberId?: string } }).run;
  if (!run || !run.startedAt || !FINISHED.has(run.status ?? "")) return false;
  if (scope !== "agent") return true;
  return (run.agentId ?? run.agentMemberId) === agentId;
}

export interface UsageReportState {
  report: UsageReportData | null;
  error: string | null;
  loading: boolean;
  reload: () => void;
}

/**
 * The report of a scope and range. The last report stays while the next loads; an answer to an
 * earlier request (another range, scope or agent) that arrives after a newer one is dropped.
 */
export function useUsageReport(scope: UsageScope, agentId: string | null | undefined, range: UsageRange): UsageReportState {
  const api = useUsageApi();
  const ws = useWorkspace();
  const workspaceRef = useRef(ws.state.workspace);
  workspaceRef.current = ws.state.workspace;
  const [report, setReport] = useState<UsageReportData | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [counter, setCounter] = useState(0);
  const latest = useRef(0);

  useEffect(() => {
    const ask = ++latest.current;
    setLoading(true);
    api.report({ scope, agentId: agentId ?? null, from: range.from, to: range.to }).then(
      (answer) => {
        if (ask !== latest.current) return;
        setReport(answer);
        setError(null);
        setLoading(false);
      },
      (failure: unknown) => {
        if (ask !== latest.current) return;
        setError(featureErrorMessage(failure, workspaceRef.current, "usage"));
        setLoading(false);
      },
    );
  }, [api, scope, agentId, range.from, range.to, counter]);

  // Newer answers only: a request made after unmount is never read.
  useEffect(() => () => void (latest.current += 1), []);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const stop = onWorkspaceEvent((event) => {
      if (!touchesUsage(event, scope, agentId)) return;
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        setCounter((n) => n + 1);
      }, USAGE_RELOAD_MS);
    });
    return () => {
      stop();
      if (timer) clearTimeout(timer);
    };
  }, [scope, agentId]);

  const reload = useCallback(() => setCounter((n) => n + 1), []);
  return { report, error, loading, reload };
}
