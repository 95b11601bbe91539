import { useCallback, useEffect, useMemo, useState } from "react";
import { useWorkspace } from "../../workspace/context";
import { standInsApi, statusReportersApi, type StatusReporter } from "../thinClients";

/* The built-in agents' clients, bound to the signed-in account and workspace. */

export function useStatusReportersApi() {
  const ws = useWorkspace();
  return useMemo(() => statusReportersApi(ws.account.server, ws.account.token, ws.state.workspace.id || null), [ws.account.server, ws.account.token, ws.state.workspace.id]);
}

export function useStandInsApi() {
  const ws = useWorkspace();
  return useMemo(() => standInsApi(ws.account.server, ws.account.token, ws.state.workspace.id || null), [ws.account.server, ws.account.token, ws.state.workspace.id]);
}

/**
 * The status reporters of the workspace as the viewer may see them: null while loading, empty on
 * failure; reloaded whenever the set of agents changes.
 */
export function useStatusReporters(enabled = true) {
  const ws = useWorkspace();
  const api = useStatusReportersApi();
  const [list, setList] = useState<StatusReporter[] | null>(null);
  const agentsKey = ws.agents.map((a) => a.id).join(",");
  const reload = useCallback(async () => {
    try {
      const answer = await api.list();
      setList(Array.isArray(answer) ? answer : []);
    } catch {
      setList([]);
    }
  }, [api]);
  useEffect(() => {
    if (enabled) void reload();
  }, [enabled, reload, agentsKey]);
  const get = useCallback((agentId: string) => list?.find((r) => r.agentId === agentId) ?? null, [list]);
  return { list, get, reload };
}
