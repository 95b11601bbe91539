import { useLayoutEffect, useMemo, useRef } from "react";
import type { WorkspaceSource, WorkspaceValue } from "./context";

/**
 * Hands the workspace's latest value to its readers through one lasting source. The value is
 * published once it is committed, and every reader hears of it in the same task, so the screen
 * is never painted with readers that disagree.
 */
export function useWorkspaceSource(value: WorkspaceValue): WorkspaceSource {
  const latest = useRef(value);
  const listeners = useRef(new Set<() => void>());
  const source = useMemo<WorkspaceSource>(
    () => ({
      get: () => latest.current,
      subscribe: (listener) => {
        listeners.current.add(listener);
        return () => {
          listeners.current.delete(listener);
        };
      },
    }),
    [],
  );
  useLayoutEffect(() => {
    if (latest.current === value) return;
    latest.current = value;
    for (const listener of [...listeners.current]) listener();
  }, [value]);
  return source;
}
