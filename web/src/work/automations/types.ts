// Automations as the interface reads and writes them.

export type AutomationDestination = "main" | "thread" | "authoring" | "history";
export type AutomationTrigger = "manual" | "schedule" | "webhook" | "event" | "trial" | "replay";
type PauseReason = "manual" | "failures" | "budget" | "room_archived" | "app_moved";
type BudgetPeriod = "day" | "week" | "month";

export type AutomationSchedule =
  | { kind: "interval"; minutes: number }
  | { kind: "weekly"; days: number[]; time: string }
  | { kind: "monthly"; day: number; time: string }
  | { kind: "once"; at: string };

export type ScheduleKind = AutomationSchedule["kind"];

export interface AutomationBudget {
  period: BudgetPeriod;
  runs: number | null;
  minutes: number | null;
  action: "warn" | "pause";
}

interface AutomationHook {
  /** Present only while the server can still show it. */
  url?: string | null;
  hint: string;
  signed: boolean;
  held: number;
}

export interface Automation {
  id: string;
  name: string;
  roomId: string;
  agentId: string | null;
  instructions: string;
  createdBy: string;
  canEdit: boolean;
  revision: number;
  authoringThreadId: string | null;
  destination: AutomationDestination;
  schedule: AutomationSchedule | null;
  scheduleLabel: string | null;
  timeZone: string;
  nextRunAt: string | null;
  webhook: boolean;
  hook: AutomationHook | null;
  keepSession: boolean;
  failureLimit: number;
  consecutiveFailures: number;
  budget: AutomationBudget | null;
  budgetUse?: { runs: number; minutes: number; state?: string } | null;
  paused: boolean;
  pausedReason?: PauseReason | null;
  pausedBy?: string | null;
  pausedAt?: string | null;
  lastRun: { id: string; runId: string | null; status: string; createdAt: string } | null;
}

/** What create, update and preview send, and what a proposal carries. */
export interface AutomationDefinition {
  name: string;
  agentId: string | null;
  instructions: string;
  destination: AutomationDestination;
  schedule: AutomationSchedule | null;
  timeZone: string;
  webhook: boolean;
  keepSession: boolean;
  failureLimit: number;
  budget: AutomationBudget | null;
}

export interface CreateAutomationBody extends AutomationDefinition {
  roomId: string;
  authoringThreadId: string | null;
  signed: boolean;
  tryOnce: boolean;
  proposalId?: string;
}

export interface UpdateAutomationBody extends AutomationDefinition {
  signed?: boolean;
}

export interface AutomationRun {
  id: string;
  automationId?: string;
  status: "pending" | "completed" | "failed" | "skipped";
  runStatus?: string | null;
  trigger: AutomationTrigger;
  triggeredBy: string | null;
  createdAt: string;
  durationMs: number | null;
  costUsd: number | null;
  revision: number;
  runId: string | null;
  skipReason?: string | null;
  error?: string | null;
  output?: string | null;
  payload?: unknown;
  replyMessageId?: string | null;
  threadRootId?: string | null;
  roomId: string;
}

export interface AutomationRevision {
  revision: number;
  note: string | null;
  createdBy: string;
  createdAt: string;
  definition: Partial<AutomationDefinition>;
}

export interface HeldDelivery {
  id: string;
  receivedAt: string;
  preview: string;
}

export interface AutomationProposal {
  id: string;
  status: "open" | "saved" | "dismissed";
  roomId: string;
  threadRootId: string | null;
  agentId: string | null;
  definition: Partial<AutomationDefinition>;
  decidedBy: string | null;
}

export interface AutomationPreview {
  summary: string;
  problems: string[];
  nextRuns: string[];
  prompt: string;
}

/** The webhook address and, for a signed one, the signing secret; shown once. */
export interface AutomationSecrets {
  url: string;
  signingSecret?: string | null;
}

export interface RunsQuery {
  automationId?: string;
  status?: string;
  trigger?: string;
  before?: string;
  limit?: number;
}

/** A message an automation posted, and its system lines. */
export interface MessageAutomation {
  id: string;
  name: string;
  runRecordId?: string | null;
}
