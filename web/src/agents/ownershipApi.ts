import { useMemo } from "react";
import { useWorkspace } from "../workspace/context";
import { removeMember } from "./thinClients";

/** Removing people safely, for the members section: their agents pause until someone takes them over. */
export function useAgentOwnershipApi() {
  const { account, state } = useWorkspace();
  const workspaceId = state.workspace.id || null;
  return useMemo(
    () => ({ removeMember: (memberId: string) => removeMember(account.server, account.token, workspaceId, memberId) }),
    [account.server, account.token, workspaceId],
  );
}
