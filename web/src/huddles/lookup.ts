import { useMemo } from "react";
import { useWorkspace, type WorkspaceValue } from "../workspace/context";
import { findConversation } from "../workspace/rules";
import type { HuddleLookup } from "./words";

function lookupOf(ws: WorkspaceValue): HuddleLookup {
  return {
    meId: ws.me.id,
    conversation: (id) => findConversation(ws.state, id),
    conversationTitle: (c) => ws.conversationTitle(c),
    displayName: (id) => ws.displayName(id),
  };
}

export function useHuddleLookup(): HuddleLookup {
  const ws = useWorkspace();
  return useMemo(() => lookupOf(ws), [ws]);
}
