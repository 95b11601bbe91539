/* The words task cards in messages use for an agent's state and for their action button. */

export const agentStateLabels: Readonly<Record<string, string>> = {
  queued: "queued",
  awaiting_approval: "waiting for approval",
  working: "working",
  blocked: "blocked",
  ready_for_review: "handed in",
  failed: "didn't finish",
  cancelled: "stopped",
  interrupted: "interrupted",
  plan: "plan to approve",
  planning: "planning",
  undecided: "couldn't agree",
};

export const isAgentBusy = (state: string): boolean => state === "working" || state === "planning";

export const todoActionLabels: Readonly<Record<string, string>> = { review: "Review", approve: "Approve", answer: "Answer", open: "Open" };

/** A word from one of these tables, for a key the server sent; unknown keys give nothing. */
export function wordFor(table: Readonly<Record<string, string>>, key: unknown): string | undefined {
  return typeof key === "string" && Object.hasOwn(table, key) ? table[key] : undefined;
}
