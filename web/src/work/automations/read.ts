import { booleanOrAbsent, isRecord, listOf, numberOrAbsent, textOrAbsent, textsOf, withoutDirectionControls } from "../../lib/outside";
import { answerOf, choiceOf, countOf, idOf, numberOrNull, textNullOrAbsent, textOrNull } from "../../api/recordFields";
import type {
  Automation,
  AutomationBudget,
  AutomationDefinition,
  AutomationDestination,
  AutomationPreview,
  AutomationProposal,
  AutomationRevision,
  AutomationRun,
  AutomationSchedule,
  AutomationSecrets,
  AutomationTrigger,
  HeldDelivery,
  MessageAutomation,
} from "./types";

/*
 * Automations, their runs, revisions, held deliveries, proposals and previews as the server
 * sends them, and what a message carries of the automation that posted it: read once where they
 * enter. An automation without an id or a name is left out, and its name loses direction
 * controls; any other field of the wrong type is absent, or its default where views rely on it.
 */

const DESTINATIONS: readonly AutomationDestination[] = ["main", "thread", "authoring", "history"];
const TRIGGERS: readonly AutomationTrigger[] = ["manual", "schedule", "webhook", "event", "trial", "replay"];
const PAUSE_REASONS = ["manual", "failures", "budget", "room_archived", "app_moved"] as const;
const RUN_STATES = ["pending", "completed", "failed", "skipped"] as const;

/** A name as shown: without direction controls. */
const nameOf = (value: unknown): string | undefined => {
  const text = textOrAbsent(value);
  return text === undefined ? undefined : withoutDirectionControls(text);
};

function readSchedule(value: unknown): AutomationSchedule | null {
  if (!isRecord(value)) return null;
  switch (value.kind) {
    case "interval": {
      const minutes = numberOrAbsent(value.minutes);
      return minutes === undefined ? null : { kind: "interval", minutes };
    }
    case "weekly": {
      const time = textOrAbsent(value.time);
      if (time === undefined) return null;
      const days = Array.isArray(value.days) ? value.days.filter((day): day is number => Number.isInteger(day) && (day as number) >= 0 && (day as number) <= 6) : [];
      return { kind: "weekly", days, time };
    }
    case "monthly": {
      const day = numberOrAbsent(value.day);
      const time = textOrAbsent(value.time);
      return day === undefined || time === undefined ? null : { kind: "monthly", day, time };
    }
    case "once": {
      const at = textOrAbsent(value.at);
      return at === undefined ? null : { kind: "once", at };
    }
    default:
      return null;
  }
}

function readBudget(value: unknown): AutomationBudget | null {
  if (!isRecord(value)) return null;
  const period = choiceOf(value.period, ["day", "week", "month"] as const);
  if (!period) return null;
  return {
    period,
    runs: numberOrNull(value.runs),
    minutes: numberOrNull(value.minutes),
    action: choiceOf(value.action, ["warn", "pause"] as const) ?? "pause",
  };
}

function readBudgetUse(value: unknown): Automation["budgetUse"] {
  if (value === null) return null;
  if (!isRecord(value)) return undefined;
  const use: NonNullable<Automation["budgetUse"]> = { runs: countOf(value.runs), minutes: countOf(value.minutes) };
  const state = textOrAbsent(value.state);
  if (state !== undefined) use.state = state;
  return use;
}

function readHook(value: unknown): Automation["hook"] {
  if (!isRecord(value)) return null;
  const hook: NonNullable<Automation["hook"]> = { hint: textOrAbsent(value.hint) ?? "", signed: value.signed === true, held: countOf(value.held) };
  const url = textNullOrAbsent(value.url);
  if (url !== undefined) hook.url = url;
  return hook;
}

function readLastRun(value: unknown): Automation["lastRun"] {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  if (!id) return null;
  return { id, runId: textOrNull(value.runId), status: textOrAbsent(value.status) ?? "", createdAt: textOrAbsent(value.createdAt) ?? "" };
}

/** An automation, or null without an id or a name. */
export function readAutomation(value: unknown): Automation | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const name = nameOf(value.name);
  if (!id || name === undefined) return null;
  const automation: Automation = {
    id,
    name,
    roomId: textOrAbsent(value.roomId) ?? "",
    agentId: textOrNull(value.agentId),
    instructions: textOrAbsent(value.instructions) ?? "",
    createdBy: textOrAbsent(value.createdBy) ?? "",
    canEdit: value.canEdit === true,
    revision: numberOrAbsent(value.revision) ?? 1,
    authoringThreadId: textOrNull(value.authoringThreadId),
    destination: choiceOf(value.destination, DESTINATIONS) ?? "main",
    schedule: readSchedule(value.schedule),
    scheduleLabel: textOrNull(value.scheduleLabel),
    timeZone: textOrAbsent(value.timeZone) ?? "UTC",
    nextRunAt: textOrNull(value.nextRunAt),
    webhook: value.webhook === true,
    hook: readHook(value.hook),
    keepSession: value.keepSession === true,
    failureLimit: countOf(value.failureLimit),
    consecutiveFailures: countOf(value.consecutiveFailures),
    budget: readBudget(value.budget),
    paused: value.paused === true,
    lastRun: readLastRun(value.lastRun),
  };
  const budgetUse = readBudgetUse(value.budgetUse);
  if (budgetUse !== undefined) automation.budgetUse = budgetUse;
  if (value.pausedReason === null) automation.pausedReason = null;
  else {
    const reason = choiceOf(value.pausedReason, PAUSE_REASONS);
    if (reason) automation.pausedReason = reason;
  }
  for (const key of ["pausedBy", "pausedAt"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) automation[key] = text;
  }
  return automation;
}

/** The automations of a list that can be read; the others are left out and told once. */
export function readAutomations(value: unknown): Automation[] {
  return listOf(value, readAutomation, "an automation");
}

/** The automation a call answers with; an answer that can't be read fails with a sentence saying so. */
export function automationAnswer(value: unknown): Automation {
  return answerOf(value, readAutomation, "an automation");
}

/** A run of an automation, or null without an id. */
export function readAutomationRun(value: unknown): AutomationRun | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  if (!id) return null;
  const run: AutomationRun = {
    id,
    status: choiceOf(value.status, RUN_STATES) ?? "pending",
    trigger: choiceOf(value.trigger, TRIGGERS) ?? "manual",
    triggeredBy: textOrNull(value.triggeredBy),
    createdAt: textOrAbsent(value.createdAt) ?? "",
    durationMs: numberOrNull(value.durationMs),
    costUsd: numberOrNull(value.costUsd),
    revision: numberOrAbsent(value.revision) ?? 1,
    runId: textOrNull(value.runId),
    roomId: textOrAbsent(value.roomId) ?? "",
  };
  const automationId = textOrAbsent(value.automationId);
  if (automationId !== undefined) run.automationId = automationId;
  for (const key of ["runStatus", "skipReason", "error", "output", "replyMessageId", "threadRootId"] as const) {
    const text = textNullOrAbsent(value[key]);
    if (text !== undefined) run[key] = text;
  }
  // What the webhook was called with: shown as it came, so kept unknown.
  if ("payload" in value) run.payload = value.payload;
  return run;
}

/** The runs of a list that can be read; the others are left out and told once. */
export function readAutomationRuns(value: unknown): AutomationRun[] {
  return listOf(value, readAutomationRun, "an automation's run");
}

/** The run a call answers with; an answer that can't be read fails with a sentence saying so. */
export function automationRunAnswer(value: unknown): AutomationRun {
  return answerOf(value, readAutomationRun, "an automation's run");
}

/** What a definition carries that can be read: a proposal's or a revision's, each field of its type. */
function readDefinition(value: unknown): Partial<AutomationDefinition> {
  if (!isRecord(value)) return {};
  const definition: Partial<AutomationDefinition> = {};
  const name = nameOf(value.name);
  if (name !== undefined) definition.name = name;
  if (value.agentId === null || typeof value.agentId === "string") definition.agentId = value.agentId;
  for (const key of ["instructions", "timeZone"] as const) {
    const text = textOrAbsent(value[key]);
    if (text !== undefined) definition[key] = text;
  }
  const destination = choiceOf(value.destination, DESTINATIONS);
  if (destination) definition.destination = destination;
  if (value.schedule === null) definition.schedule = null;
  else if (value.schedule !== undefined) {
    const schedule = readSchedule(value.schedule);
    if (schedule) definition.schedule = schedule;
  }
  for (const key of ["webhook", "keepSession"] as const) {
    const flag = booleanOrAbsent(value[key]);
    if (flag !== undefined) definition[key] = flag;
  }
  const failureLimit = numberOrAbsent(value.failureLimit);
  if (failureLimit !== undefined) definition.failureLimit = failureLimit;
  if (value.budget === null) definition.budget = null;
  else if (value.budget !== undefined) {
    const budget = readBudget(value.budget);
    if (budget) definition.budget = budget;
  }
  return definition;
}

function readRevision(value: unknown): AutomationRevision | null {
  if (!isRecord(value)) return null;
  const revision = numberOrAbsent(value.revision);
  if (revision === undefined) return null;
  return {
    revision,
    note: textOrNull(value.note),
    createdBy: textOrAbsent(value.createdBy) ?? "",
    createdAt: textOrAbsent(value.createdAt) ?? "",
    definition: readDefinition(value.definition),
  };
}

/** The revisions of a list that can be read; the others are left out and told once. */
export function readRevisions(value: unknown): AutomationRevision[] {
  return listOf(value, readRevision, "an automation's revision");
}

function readDelivery(value: unknown): HeldDelivery | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  return id ? { id, receivedAt: textOrAbsent(value.receivedAt) ?? "", preview: textOrAbsent(value.preview) ?? "" } : null;
}

/** The held deliveries of a list that can be read; the others are left out and told once. */
export function readDeliveries(value: unknown): HeldDelivery[] {
  return listOf(value, readDelivery, "a held delivery");
}

function readProposal(value: unknown): AutomationProposal | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  if (!id) return null;
  return {
    id,
    status: choiceOf(value.status, ["open", "saved", "dismissed"] as const) ?? "open",
    roomId: textOrAbsent(value.roomId) ?? "",
    threadRootId: textOrNull(value.threadRootId),
    agentId: textOrNull(value.agentId),
    definition: readDefinition(value.definition),
    decidedBy: textOrNull(value.decidedBy),
  };
}

/** The proposal a call answers with; an answer that can't be read fails with a sentence saying so. */
export function proposalAnswer(value: unknown): AutomationProposal {
  return answerOf(value, readProposal, "an automation's proposal");
}

function readPreview(value: unknown): AutomationPreview | null {
  if (!isRecord(value)) return null;
  return {
    summary: textOrAbsent(value.summary) ?? "",
    problems: textsOf(value.problems),
    nextRuns: textsOf(value.nextRuns),
    prompt: textOrAbsent(value.prompt) ?? "",
  };
}

/** A preview; an answer that can't be read fails with a sentence saying so. */
export function previewAnswer(value: unknown): AutomationPreview {
  return answerOf(value, readPreview, "an automation's preview");
}

/** The webhook address and signing secret shown once, or null when there are none to show. */
function readSecrets(value: unknown): AutomationSecrets | null {
  if (!isRecord(value)) return null;
  const url = idOf(value.url);
  if (!url) return null;
  const signingSecret = textNullOrAbsent(value.signingSecret);
  return signingSecret === undefined ? { url } : { url, signingSecret };
}

/** An automation saved with what it shows once; an answer without an automation fails with a sentence. */
export function savedAnswer(value: unknown): { automation: Automation; secrets: AutomationSecrets | null; trial: AutomationRun | null } {
  const record = isRecord(value) ? value : {};
  return {
    automation: automationAnswer(record.automation),
    secrets: readSecrets(record.secrets),
    trial: readAutomationRun(record.trial),
  };
}

/** What a message carries of the automation that posted it: an id and a name, else nothing. */
export function readMessageAutomation(value: unknown): MessageAutomation | null {
  if (!isRecord(value)) return null;
  const id = idOf(value.id);
  const name = nameOf(value.name);
  if (!id || name === undefined) return null;
  const runRecordId = textNullOrAbsent(value.runRecordId);
  return runRecordId === undefined ? { id, name } : { id, name, runRecordId };
}

/** The automation line of a run's or a proposal's system message: each field text or absent. */
export interface AutomationLine {
  id?: string;
  name?: string;
  trigger?: string;
  runRecordId?: string;
  proposalId?: string;
  proposalStatus?: string;
}

export function readAutomationLine(value: unknown): AutomationLine | null {
  if (!isRecord(value)) return null;
  const line: AutomationLine = {};
  const name = nameOf(value.name);
  if (name !== undefined) line.name = name;
  for (const key of ["id", "trigger", "runRecordId", "proposalId", "proposalStatus"] as const) {
    const text = idOf(value[key]);
    if (text !== undefined) line[key] = text;
  }
  return line;
}
