import type { Automation, AutomationBudget, AutomationDefinition, AutomationDestination, AutomationProposal, AutomationSchedule, CreateAutomationBody, ScheduleKind, UpdateAutomationBody } from "./types";
import { SCHEDULE_PRESETS, deviceTimeZone, writeLocalDateTime } from "./words";

const BUDGET_CAP = 100_000;
export const NAME_MAX = 80;
export const INSTRUCTIONS_MAX = 8000;
export const FAILURE_LIMITS = [1, 2, 3, 4, 5, 10] as const;

export interface EditorForm {
  name: string;
  agentId: string;
  instructions: string;
  destination: AutomationDestination;
  when: "manual" | "schedule";
  schedule: AutomationSchedule;
  timeZone: string;
  webhook: boolean;
  signed: boolean;
  keepSession: boolean;
  failureLimit: number;
  budgetOn: boolean;
  budget: AutomationBudget;
}

const DEFAULT_BUDGET: AutomationBudget = { period: "week", runs: 50, minutes: null, action: "warn" };

function defaultSchedule(): AutomationSchedule {
  const first = SCHEDULE_PRESETS[0]!.schedule;
  return { ...first, ...(first.kind === "weekly" ? { days: [...first.days] } : {}) } as AutomationSchedule;
}

/** The form's first values: the automation's, else the proposal's definition, else the defaults. */
export function initialForm(options: {
  automation?: Automation | null;
  proposal?: AutomationProposal | null;
  authoringThreadId: string | null;
  firstAgentId: string;
  zone?: string;
}): EditorForm {
  const { automation, proposal, authoringThreadId, firstAgentId } = options;
  const source: Partial<AutomationDefinition> = automation ?? proposal?.definition ?? {};
  const schedule = source.schedule ?? null;
  return {
    name: source.name ?? "",
    agentId: source.agentId ?? firstAgentId,
    instructions: source.instructions ?? "",
    destination: source.destination ?? (proposal && authoringThreadId ? "authoring" : "main"),
    when: schedule ? "schedule" : "manual",
    schedule: schedule ?? defaultSchedule(),
    timeZone: source.timeZone || options.zone || deviceTimeZone(),
    webhook: Boolean(source.webhook),
    signed: Boolean(automation?.hook?.signed),
    keepSession: Boolean(source.keepSession),
    failureLimit: source.failureLimit ?? 3,
    budgetOn: Boolean(source.budget),
    budget: source.budget ?? DEFAULT_BUDGET,
  };
}

/** Whether the fold of sessions, failures and budget starts open. */
export function foldStartsOpen(automation: Automation | null | undefined): boolean {
  return Boolean(automation && (automation.budget || automation.keepSession || automation.failureLimit !== 3));
}

/** A typed budget number: its digits, blank or 0 meaning no limit, capped at 100,000. */
export function budgetNumber(typed: string): number | null {
  const digits = typed.replace(/\D/g, "");
  if (!digits) return null;
  const value = Number(digits);
  if (!Number.isFinite(value) || value <= 0) return null;
  return Math.min(value, BUDGET_CAP);
}

/** Review waits while the budget is on with neither limit set. */
export function budgetIncomplete(form: Pick<EditorForm, "budgetOn" | "budget">): boolean {
  return form.budgetOn && form.budget.runs === null && form.budget.minutes === null;
}

const keptTime = (schedule: AutomationSchedule) => (schedule.kind === "weekly" || schedule.kind === "monthly" ? schedule.time : "09:00");

/** A fresh schedule of the kind; weekly and monthly keep a weekly or monthly schedule's time. */
export function switchKind(from: AutomationSchedule, kind: ScheduleKind, now: Date = new Date()): AutomationSchedule {
  if (from.kind === kind) return from;
  switch (kind) {
    case "weekly":
      return { kind, days: [1, 2, 3, 4, 5], time: keptTime(from) };
    case "interval":
      return { kind, minutes: 60 };
    case "monthly":
      return { kind, day: 1, time: keptTime(from) };
    case "once": {
      const tomorrow = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, 9, 0);
      return { kind, at: writeLocalDateTime(tomorrow) };
    }
  }
}

/** Turns a weekday on or off; the last day left stays on. Days stay sorted. */
export function toggleDay(days: readonly number[], day: number): number[] {
  if (days.includes(day)) return days.length === 1 ? [...days] : days.filter((d) => d !== day);
  return [...days, day].sort((a, b) => a - b);
}

/** Whether a preset shows pressed: equal schedules, intervals compared by kind and minutes only. */
export function presetMatches(preset: AutomationSchedule, schedule: AutomationSchedule): boolean {
  if (preset.kind !== schedule.kind) return false;
  if (preset.kind === "interval" && schedule.kind === "interval") return preset.minutes === schedule.minutes;
  if (preset.kind === "weekly" && schedule.kind === "weekly") {
    return preset.time === schedule.time && [...preset.days].sort().join(",") === [...schedule.days].sort().join(",");
  }
  if (preset.kind === "monthly" && schedule.kind === "monthly") return preset.day === schedule.day && preset.time === schedule.time;
  return false;
}

/** What the form sends as the definition. */
export function formDefinition(form: EditorForm): AutomationDefinition {
  return {
    name: form.name.trim(),
    agentId: form.agentId || null,
    instructions: form.instructions.trim(),
    destination: form.destination,
    schedule: form.when === "schedule" ? form.schedule : null,
    timeZone: form.timeZone,
    webhook: form.webhook,
    keepSession: form.keepSession,
    failureLimit: form.failureLimit,
    budget: form.budgetOn ? form.budget : null,
  };
}

/** The first thing missing before review, as its sentence; null when nothing is. */
export function reviewProblem(form: EditorForm, roomId: string | null): string | null {
  if (!roomId) return "Pick its room.";
  if (!form.name.trim()) return "Give it a name.";
  if (!form.agentId) return "Pick an agent.";
  if (!form.instructions.trim()) return "Say what it should do.";
  return null;
}

export function createBody(
  form: EditorForm,
  options: { roomId: string; authoringThreadId: string | null; tryOnce: boolean; proposalId?: string | null },
): CreateAutomationBody {
  return {
    ...formDefinition(form),
    roomId: options.roomId,
    authoringThreadId: options.authoringThreadId,
    signed: form.webhook && form.signed,
    tryOnce: options.tryOnce,
    ...(options.proposalId ? { proposalId: options.proposalId } : {}),
  };
}

export function updateBody(form: EditorForm): UpdateAutomationBody {
  return form.webhook ? { ...formDefinition(form), signed: form.signed } : formDefinition(form);
}
