/* The user's messages still waiting to be sent, as a list kept current by events. */

export interface ScheduledMessage {
  id: string;
  roomId: string;
  parentId: string | null;
  body: string;
  sendAt: string;
  status: string;
  error?: string | null;
}

const SCHEDULED_LIVE_STATUSES: ReadonlySet<string> = new Set(["scheduled", "sending", "failed"]);

/** Sorted by the instant, not the ISO text: two offsets may write one instant differently. */
export function sortScheduled(list: readonly ScheduledMessage[]): ScheduledMessage[] {
  return [...list].sort((a, b) => Date.parse(a.sendAt) - Date.parse(b.sendAt) || a.id.localeCompare(b.id));
}

/** The list after one "scheduled.changed": the item leaves, and comes back while it still waits. */
export function applyScheduledChange(list: readonly ScheduledMessage[], changed: ScheduledMessage): ScheduledMessage[] {
  const rest = list.filter((item) => item.id !== changed.id);
  return SCHEDULED_LIVE_STATUSES.has(changed.status) ? sortScheduled([...rest, changed]) : rest;
}

export function isScheduledMessage(value: unknown): value is ScheduledMessage {
  if (!value || typeof value !== "object") return false;
  const v = value as Record<string, unknown>;
  return typeof v.id === "string" && typeof v.roomId === "string" && typeof v.sendAt === "string" && typeof v.status === "string";
}

export interface ScheduledState {
  list: ScheduledMessage[];
  error: string | null;
  retry: () => void;
}
