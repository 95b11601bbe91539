import { useMemo } from "react";
import { enc } from "../api/client";
import { apiRequest } from "../api/request";
import { useWorkspace } from "../workspace/context";

/** Calls about who owns the workspace's agents, and removing people safely. */
export function useAgentOwnershipApi() {
  const { account, state } = useWorkspace();
  const workspaceId = state.workspace.id || null;
  return useMemo(
    () => ({
      /** Removes a person; their agents pause until someone takes them over. */
      removeMember: (memberId: string) =>
        apiRequest<{ agentsWaiting: number }>(account.server, account.token, workspaceId, "DELETE", `/api/workspace/members/${enc(memberId)}`),
    }),
    [account.server, account.token, workspaceId],
  );
}
