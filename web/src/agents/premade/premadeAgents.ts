import type { IconName } from "../../ui";

/* The built-in agents made for one job, which pick their set-up wizard and their page. */

export type PremadeId = "status_reporter" | "stand_in";

export interface PremadeAgent {
  id: PremadeId;
  label: string;
  description: string;
  icon: IconName;
}

export const premadeAgents: readonly PremadeAgent[] = [
  {
    id: "status_reporter",
    label: "Status reporter",
    description: "Tells teammates how your projects are going while you're away. Read-only, only the folders you pick, and you see every question.",
    icon: "activity",
  },
  {
    id: "stand_in",
    label: "Stand-in",
    description: "Replies for you while you're away, under your name with a clear tag, from the conversation and your instructions. Only you can see it.",
    icon: "calendar-clock",
  },
];

export function premadeAgent(id: string | null | undefined): PremadeAgent | undefined {
  return premadeAgents.find((p) => p.id === id);
}

// ---------------------------------------------------------------------------------------
// The question log

export interface JobLogEntry {
  id: string;
  question: string;
  askedBy: string;
  roomId?: string | null;
  createdAt: string;
  outcome: string;
  note?: string | null;
  answer?: string | null;
}

export type BadgeTone = "outline" | "ok" | "neutral" | "danger" | "warning";

const JOB_LOG_OUTCOMES: Readonly<Record<string, { label: string; tone: BadgeTone }>> = {
  pending: { label: "Looking", tone: "outline" },
  answered: { label: "Answered", tone: "ok" },
  snapshot: { label: "From last look", tone: "neutral" },
  blocked: { label: "Held back", tone: "danger" },
  refused: { label: "Not allowed", tone: "warning" },
  off: { label: "Switched off", tone: "neutral" },
  failed: { label: "Couldn't answer", tone: "danger" },
  away_note: { label: "Away note", tone: "neutral" },
  skipped: { label: "Stayed out", tone: "outline" },
  preview: { label: "Preview", tone: "outline" },
};

/** An outcome's badge; one the interface doesn't know reads as itself, neutral. */
export function jobLogOutcome(outcome: string): { label: string; tone: BadgeTone } {
  return JOB_LOG_OUTCOMES[outcome] ?? { label: outcome.replace(/_/g, " "), tone: "neutral" };
}

export const JOB_LOG_PAGE = 50;

/**
 * A reload of the first page merged with what is shown: the fresh page first, then the shown
 * entries older than its oldest that it doesn't hold, so pages loaded with "Older" stay.
 */
export function mergeJobLog(shown: readonly JobLogEntry[], fresh: readonly JobLogEntry[]): JobLogEntry[] {
  if (fresh.length === 0) return [];
  const ids = new Set(fresh.map((e) => e.id));
  const oldest = fresh[fresh.length - 1]!.createdAt;
  return [...fresh, ...shown.filter((e) => !ids.has(e.id) && e.createdAt < oldest)];
}
