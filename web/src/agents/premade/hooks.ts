import { useMemo } from "react";
import { useWorkspace } from "../../workspace/context";
import { standInsApi, statusReportersApi } from "../thinClients";

/* The built-in agents' clients, bound to the signed-in account and workspace. */

export function useStatusReportersApi() {
  const ws = useWorkspace();
  return useMemo(() => statusReportersApi(ws.account.server, ws.account.token, ws.state.workspace.id || null), [ws.account.server, ws.account.token, ws.state.workspace.id]);
}

export function useStandInsApi() {
  const ws = useWorkspace();
  return useMemo(() => standInsApi(ws.account.server, ws.account.token, ws.state.workspace.id || null), [ws.account.server, ws.account.token, ws.state.workspace.id]);
}
