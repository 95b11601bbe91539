import { useCallback, useEffect, useState } from "react";
import { errorText } from "../api/errors";
import { useWorkspace } from "../workspace/context";
import { supersedeChains, type AgentMemory, type MemoryNumbers } from "./model";
import { readAgentStats, readMemories } from "./read";

export interface AgentStats {
  runsThisWeek?: number;
  memory?: MemoryNumbers | null;
  [field: string]: unknown;
}

/**
 * An agent's memories (with older versions) and stats, loaded once per agent for its page; the
 * stats again whenever the agent starts or stops working, and when a memory is changed here.
 */
export function useAgentMemory(agentId: string) {
  const ws = useWorkspace();
  const [memories, setMemories] = useState<AgentMemory[] | null>(null);
  const [stats, setStats] = useState<AgentStats | null>(null);
  // Why the memories couldn't be loaded: shown with a retry, never as an empty memory.
  const [error, setError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  const [statsAsked, setStatsAsked] = useState(0);
  const reloadStats = useCallback(() => setStatsAsked((n) => n + 1), []);
  const running = ws.agentRunning(agentId);

  useEffect(() => {
    let live = true;
    setMemories(null);
    setError(null);
    ws.api.memories(agentId, { history: true }).then(
      (list) => live && setMemories(readMemories(list)),
      (failure: unknown) => live && setError(errorText(failure) || "The server didn't answer."),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the workspace's api is the same for the view's life
  }, [agentId, attempt]);

  useEffect(() => {
    let live = true;
    ws.api.agentStats(agentId).then(
      (answer) => live && setStats(readAgentStats(answer)),
      () => live && setStats(null),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the workspace's api is the same for the view's life
  }, [agentId, running, statsAsked]);

  const liveCount = memories ? supersedeChains(memories).live.length : null;
  return { memories, setMemories, stats, reloadStats, liveCount, error, retry };
}
