import { describe, expect, it } from "vitest";
import { budgetIncomplete, budgetNumber, createBody, initialForm, reviewProblem, switchKind, toggleDay, updateBody, type EditorForm } from "./editorRules";
import type { Automation, AutomationSchedule } from "./types";
import { eventTouchesAutomations } from "./useAutomations";
import { automationAttention, formatInZone, formatRunCost, formatRunDuration, readLocalDateTime, scheduleWords } from "./words";

const automation = (fields: Partial<Automation> = {}): Automation => ({
  id: "a1",
  name: "Digest",
  roomId: "general",
  agentId: "scout",
  instructions: "Post a digest.",
  createdBy: "maya",
  canEdit: true,
  revision: 1,
  authoringThreadId: null,
  destination: "main",
  schedule: null,
  scheduleLabel: null,
  timeZone: "UTC",
  nextRunAt: null,
  webhook: false,
  hook: null,
  keepSession: false,
  failureLimit: 3,
  consecutiveFailures: 0,
  budget: null,
  paused: false,
  lastRun: null,
  ...fields,
});

describe("schedule words", () => {
  const at = "09:00";
  it.each<[AutomationSchedule, string]>([
    [{ kind: "interval", minutes: 1440 }, "Every day"],
    [{ kind: "interval", minutes: 2880 }, "Every 2 days"],
    [{ kind: "interval", minutes: 90 }, "Every 90 minutes"],
    [{ kind: "interval", minutes: 120 }, "Every 2 hours"],
    [{ kind: "interval", minutes: 60 }, "Every hour"],
    [{ kind: "monthly", day: 31, time: at }, "On the 31st of each month (or its last day) at 09:00"],
    [{ kind: "monthly", day: 22, time: at }, "On the 22nd of each month at 09:00"],
    [{ kind: "monthly", day: 12, time: at }, "On the 12th of each month at 09:00"],
    [{ kind: "monthly", day: 11, time: at }, "On the 11th of each month at 09:00"],
    [{ kind: "monthly", day: 23, time: at }, "On the 23rd of each month at 09:00"],
    [{ kind: "weekly", days: [0, 6], time: at }, "Every weekend day at 09:00"],
    [{ kind: "weekly", days: [5, 1, 2, 3, 4], time: at }, "Every weekday at 09:00"],
    [{ kind: "weekly", days: [0, 1, 2, 3, 4, 5, 6], time: at }, "Every day at 09:00"],
    [{ kind: "weekly", days: [0, 1, 3], time: at }, "Every Monday, Wednesday and Sunday at 09:00"],
    [{ kind: "weekly", days: [5], time: "16:00" }, "Every Friday at 16:00"],
    [{ kind: "once", at: "2026-03-05T09:00" }, "Once, on 2026-03-05 at 09:00"],
  ])("%j reads %s", (schedule, words) => {
    expect(scheduleWords(schedule)).toBe(words);
  });
});

describe("what needs a look", () => {
  it("takes the first reason that applies", () => {
    const failing = { paused: true, pausedReason: "failures" as const, consecutiveFailures: 4, agentId: null, lastRun: { id: "r", runId: null, status: "failed", createdAt: "" } };
    const cases: [Partial<Automation>, string | null][] = [
      [failing, "Paused after 4 failed runs in a row"],
      [{ paused: true, pausedReason: "budget", agentId: null }, "Paused: it used its budget"],
      [{ paused: true, pausedReason: "room_archived" }, "Paused: its room is archived"],
      [{ paused: true, pausedReason: "app_moved" }, "Paused: the app it reads moved to another conversation"],
      [{ agentId: null, budgetUse: { runs: 9, minutes: 0, state: "over" } }, "Its agent was removed"],
      [{ budgetUse: { runs: 9, minutes: 0, state: "over" }, lastRun: { id: "r", runId: null, status: "failed", createdAt: "" } }, "Over its budget"],
      [{ lastRun: { id: "r", runId: null, status: "failed", createdAt: "" } }, "Its last run failed"],
      [{ paused: true, pausedReason: "manual", lastRun: { id: "r", runId: null, status: "completed", createdAt: "" } }, null],
      [{ paused: true, pausedReason: "manual", agentId: null }, "Its agent was removed"],
    ];
    for (const [fields, sentence] of cases) expect(automationAttention(automation(fields))).toBe(sentence);
  });
});

describe("run lengths, costs and times", () => {
  it.each([
    [59_400, "59s"],
    [59_600, "1m 0s"],
    [3_725_000, "1h 2m"],
    [200, "1s"],
    [null, ""],
  ])("%s ms reads %s", (ms, words) => expect(formatRunDuration(ms)).toBe(words));

  it.each([
    [0.004, "<$0.01"],
    [0.01, "$0.01"],
    [1.5, "$1.50"],
    [null, ""],
  ])("$%s reads %s", (dollars, words) => expect(formatRunCost(dollars)).toBe(words));

  it("shows the same wall-clock time on both sides of a clock change in a pinned zone", () => {
    // 14:00 UTC is 09:00 in New York before 8 March 2026, 13:00 UTC after.
    expect(formatInZone("2026-03-06T14:00:00Z", "America/New_York")).toMatch(/ 9:00 AM$/);
    expect(formatInZone("2026-03-09T13:00:00Z", "America/New_York")).toMatch(/ 9:00 AM$/);
    expect(formatInZone("2026-03-09T13:00:00Z", "America/New_York")).toMatch(/Mon/);
    expect(formatInZone("2026-03-09T13:00:00Z", "Not/AZone")).not.toBe("");
  });

  it("reads a local date-time back, missing parts as 2026-01-01 09:00", () => {
    const full = readLocalDateTime("2026-03-05T14:30");
    expect([full.getFullYear(), full.getMonth(), full.getDate(), full.getHours(), full.getMinutes()]).toEqual([2026, 2, 5, 14, 30]);
    const bare = readLocalDateTime("");
    expect([bare.getFullYear(), bare.getMonth(), bare.getDate(), bare.getHours(), bare.getMinutes()]).toEqual([2026, 0, 1, 9, 0]);
  });
});

describe("the list reloads for its own runs only", () => {
  const last = new Set(["run-1"]);
  it.each([
    [{ type: "run.updated", run: { id: "run-1", status: "succeeded" } }, null, true],
    [{ type: "run.updated", run: { id: "run-1", status: "running" } }, null, false],
    [{ type: "run.updated", run: { id: "run-9", status: "failed" } }, null, false],
    [{ type: "message.created", message: { roomId: "general", system: { event: "automation_run" } } }, "general", true],
    [{ type: "message.created", message: { roomId: "design", system: { event: "automation_run" } } }, "general", false],
    [{ type: "message.created", message: { roomId: "design", system: { event: "automation_run" } } }, null, true],
    [{ type: "message.created", message: { roomId: "general" } }, null, false],
  ])("%j in room %s reloads: %s", (event, roomId, reloads) => {
    expect(eventTouchesAutomations(event, last, roomId)).toBe(reloads);
  });
});

describe("the editor's rules", () => {
  const form = (fields: Partial<EditorForm> = {}): EditorForm => ({ ...initialForm({ authoringThreadId: null, firstAgentId: "scout", zone: "Europe/Berlin" }), ...fields });

  it("checks room, name, agent and instructions in that order", () => {
    const empty = form({ name: " ", agentId: "", instructions: "" });
    expect(reviewProblem(empty, null)).toBe("Pick its room.");
    expect(reviewProblem(empty, "general")).toBe("Give it a name.");
    expect(reviewProblem({ ...empty, name: "Digest" }, "general")).toBe("Pick an agent.");
    expect(reviewProblem({ ...empty, name: "Digest", agentId: "scout" }, "general")).toBe("Say what it should do.");
    expect(reviewProblem({ ...empty, name: "Digest", agentId: "scout", instructions: "Post." }, "general")).toBeNull();
  });

  it("keeps a budget number's digits, caps it, and reads 0 or nothing as no limit", () => {
    expect(budgetNumber("250000")).toBe(100_000);
    expect(budgetNumber("0")).toBeNull();
    expect(budgetNumber("")).toBeNull();
    expect(budgetNumber("1,5x0")).toBe(150);
    expect(budgetIncomplete({ budgetOn: true, budget: { period: "week", runs: null, minutes: null, action: "warn" } })).toBe(true);
    expect(budgetIncomplete({ budgetOn: true, budget: { period: "week", runs: null, minutes: 30, action: "warn" } })).toBe(false);
    expect(budgetIncomplete({ budgetOn: false, budget: { period: "week", runs: null, minutes: null, action: "warn" } })).toBe(false);
  });

  it("keeps the time across weekly and monthly, and starts the others fresh", () => {
    const weekly: AutomationSchedule = { kind: "weekly", days: [2, 4], time: "14:30" };
    expect(switchKind(weekly, "monthly")).toEqual({ kind: "monthly", day: 1, time: "14:30" });
    const interval = switchKind(weekly, "interval");
    expect(interval).toEqual({ kind: "interval", minutes: 60 });
    expect(switchKind(interval, "weekly")).toEqual({ kind: "weekly", days: [1, 2, 3, 4, 5], time: "09:00" });
    expect(switchKind(weekly, "once", new Date(2026, 2, 5, 22, 0))).toEqual({ kind: "once", at: "2026-03-06T09:00" });
  });

  it("never clears the last weekday and keeps days sorted", () => {
    expect(toggleDay([3], 3)).toEqual([3]);
    expect(toggleDay([1, 3], 3)).toEqual([1]);
    expect(toggleDay([5, 1], 0)).toEqual([0, 1, 5].sort((a, b) => a - b));
  });

  it("sends the definition, with the schedule and budget only when on, and signed only with a webhook", () => {
    const filled = form({ name: " Digest ", instructions: " Post. ", when: "manual", budgetOn: false, webhook: false, signed: true });
    const created = createBody(filled, { roomId: "general", authoringThreadId: "t1", tryOnce: true, proposalId: "p1" });
    expect(created).toEqual({
      name: "Digest",
      agentId: "scout",
      instructions: "Post.",
      destination: "main",
      schedule: null,
      timeZone: "Europe/Berlin",
      webhook: false,
      keepSession: false,
      failureLimit: 3,
      budget: null,
      roomId: "general",
      authoringThreadId: "t1",
      signed: false,
      tryOnce: true,
      proposalId: "p1",
    });
    expect(updateBody(filled)).not.toHaveProperty("signed");
    const hooked = updateBody(form({ webhook: true, signed: true, when: "schedule", budgetOn: true }));
    expect(hooked.signed).toBe(true);
    expect(hooked.schedule).toEqual({ kind: "weekly", days: [1, 2, 3, 4, 5], time: "09:00" });
    expect(hooked.budget).toEqual({ period: "week", runs: 50, minutes: null, action: "warn" });
  });

  it("starts a proposal made in a thread answering in that thread", () => {
    const proposal = { id: "p", status: "open" as const, roomId: "general", threadRootId: "t1", agentId: "scout", definition: { name: "Digest" }, decidedBy: null };
    expect(initialForm({ proposal, authoringThreadId: "t1", firstAgentId: "quill" }).destination).toBe("authoring");
    expect(initialForm({ authoringThreadId: null, firstAgentId: "quill" }).destination).toBe("main");
  });
});
