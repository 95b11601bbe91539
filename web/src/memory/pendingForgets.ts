import { useSyncExternalStore } from "react";

/*
 * Forgets waiting out their undo time. They belong to the page, not to the view that asked: the
 * toast offering Undo outlives the view, so a forget is sent when its time is up wherever the
 * person went, and Undo until then keeps the memory. Every view of the agent's memories hides
 * what is waiting and what was forgotten.
 */

const FORGET_UNDO_MS = 4500;

const keyOf = (agentId: string, memoryId: string) => `${agentId}\u0000${memoryId}`;

const waiting = new Map<string, ReturnType<typeof setTimeout>>();
// Forgotten (or being sent) for the page's life: a view drawn again from a list loaded earlier
// must not show them.
const forgotten = new Set<string>();
const listeners = new Set<() => void>();
let hiddenByAgent = new Map<string, ReadonlySet<string>>();
const NONE: ReadonlySet<string> = new Set();

function changed() {
  hiddenByAgent = new Map();
  for (const listener of [...listeners]) listener();
}

function hiddenFor(agentId: string): ReadonlySet<string> {
  let ids = hiddenByAgent.get(agentId);
  if (!ids) {
    const prefix = keyOf(agentId, "");
    ids = new Set([...waiting.keys(), ...forgotten].filter((key) => key.startsWith(prefix)).map((key) => key.slice(prefix.length)));
    hiddenByAgent.set(agentId, ids);
  }
  return ids;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** The ids of the agent's memories waiting to be forgotten or forgotten already. */
export function useForgetting(agentId: string | null): ReadonlySet<string> {
  const read = () => (agentId ? hiddenFor(agentId) : NONE);
  return useSyncExternalStore(subscribe, read, read);
}

export interface ForgetLater {
  agentId: string;
  memoryId: string;
  /** Sends the forget once the undo time is up. */
  send: () => Promise<unknown>;
  /** Told when the server has forgotten it (the view that asked may be gone by then). */
  onForgotten: () => void;
  /** Told when the server refused: the memory shows again. */
  onFailed: (failure: unknown) => void;
}

/** Hides the memory now and forgets it after the undo time; false when it is on its way already. */
export function forgetLater({ agentId, memoryId, send, onForgotten, onFailed }: ForgetLater): boolean {
  const key = keyOf(agentId, memoryId);
  if (waiting.has(key) || forgotten.has(key)) return false;
  const timer = setTimeout(() => {
    waiting.delete(key);
    forgotten.add(key);
    changed();
    send().then(onForgotten, (failure: unknown) => {
      forgotten.delete(key);
      changed();
      onFailed(failure);
    });
  }, FORGET_UNDO_MS);
  waiting.set(key, timer);
  changed();
  return true;
}

/** Keeps a memory whose forget is still waiting, and shows it again. */
export function undoForget(agentId: string, memoryId: string): void {
  const key = keyOf(agentId, memoryId);
  const timer = waiting.get(key);
  if (timer === undefined) return;
  clearTimeout(timer);
  waiting.delete(key);
  changed();
}
