import { createContext, useContext, useRef, useSyncExternalStore, type ReactNode } from "react";
import { useLatestSource, type LatestSource } from "../lib/latestSource";
import { useWorkspace, type WorkspaceValue } from "../workspace/context";

/*
 * Message rows must not all draw again whenever anything in the workspace
 * changes (every new message, every count). A scope holds the latest store
 * value without being a changing context; each row picks the few things it
 * shows and draws again only when those change.
 */

type RowScope = LatestSource<WorkspaceValue>;

const RowScopeContext = createContext<RowScope | null>(null);

/**
 * Whether a part of the workspace that row selections read has changed. Many changes (an older
 * page, a thread's replies, pins, the open conversation) touch none of them, and asking every row
 * of a long room again would cost more than a frame. A row selection that reads another part of
 * the workspace must be added here, or its rows will not hear of that part's changes.
 */
function rowPartsChanged(before: WorkspaceValue, after: WorkspaceValue): boolean {
  const a = before.state;
  const b = after.state;
  return (
    before.me !== after.me ||
    before.rooms !== after.rooms ||
    a.members !== b.members ||
    a.workspace !== b.workspace ||
    a.conversations !== b.conversations ||
    a.archived !== b.archived ||
    a.runs !== b.runs ||
    a.gateways !== b.gateways
  );
}

export function MessageRowScope({ children }: { children: ReactNode }) {
  const scope = useLatestSource(useWorkspace(), rowPartsChanged);
  return <RowScopeContext.Provider value={scope}>{children}</RowScopeContext.Provider>;
}

export function useRowScope(): RowScope | null {
  return useContext(RowScopeContext);
}

function sameItems(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((item, index) => Object.is(item, b[index]));
}

/**
 * Picks values from the workspace; the caller draws again only when one of
 * them changes (compared item by item).
 */
export function useRowSelection<T extends readonly unknown[]>(select: (workspace: WorkspaceValue) => T): { workspace: WorkspaceValue; picked: T } {
  const scope = useRowScope();
  if (!scope) throw new Error("useRowSelection outside MessageRowScope");
  const last = useRef<T | null>(null);
  const selectRef = useRef(select);
  selectRef.current = select;
  const getSnapshot = () => {
    const next = selectRef.current(scope.get());
    if (last.current && sameItems(last.current, next)) return last.current;
    last.current = next;
    return next;
  };
  const picked = useSyncExternalStore(scope.subscribe, getSnapshot, getSnapshot);
  return { workspace: scope.get(), picked };
}
