import { describe, expect, it, vi } from "vitest";
import {
  automationAnswer,
  readAutomation,
  readAutomationLine,
  readAutomationRun,
  readAutomations,
  readDeliveries,
  readMessageAutomation,
  readRevisions,
  savedAnswer,
  proposalAnswer,
  previewAnswer,
} from "./read";

const automation = {
  id: "au1",
  name: "Morning digest",
  roomId: "c1",
  agentId: "scout",
  instructions: "Sum up yesterday",
  createdBy: "maya",
  canEdit: true,
  revision: 3,
  authoringThreadId: null,
  destination: "thread",
  schedule: { kind: "weekly", days: [1, 2, 3, 4, 5], time: "09:00" },
  scheduleLabel: "Weekdays at 09:00",
  timeZone: "Europe/London",
  nextRunAt: "2025-03-03T09:00:00.000Z",
  webhook: true,
  hook: { hint: "…a1b2", signed: true, held: 2 },
  keepSession: false,
  failureLimit: 3,
  consecutiveFailures: 1,
  budget: { period: "week", runs: 10, minutes: null, action: "warn" },
  budgetUse: { runs: 2, minutes: 5, state: "ok" },
  paused: false,
  pausedReason: null,
  pausedBy: null,
  pausedAt: null,
  lastRun: { id: "ar1", runId: "r1", status: "completed", createdAt: "2025-03-01T09:00:00.000Z" },
};

const run = {
  id: "ar1",
  automationId: "au1",
  roomId: "c1",
  status: "completed",
  runStatus: null,
  trigger: "schedule",
  triggeredBy: null,
  createdAt: "2025-03-01T09:00:00.000Z",
  durationMs: 8000,
  costUsd: 0.02,
  revision: 3,
  runId: "r1",
  skipReason: null,
  error: null,
  output: "Done",
  payload: { ref: "main" },
  replyMessageId: "m9",
  threadRootId: null,
};

describe("readAutomation", () => {
  it("keeps every field of an automation as the server sends it", () => {
    expect(readAutomation(automation)).toEqual(automation);
  });

  it.each([
    ["a number", 42],
    ["an object", { html: "<b>x</b>" }],
    ["a list", ["Morning"]],
    ["null", null],
  ])("leaves out an automation whose name or id is %s", (_, odd) => {
    expect(readAutomation({ ...automation, name: odd })).toBeNull();
    expect(readAutomation({ ...automation, id: odd })).toBeNull();
  });

  it("reads fields of the wrong type as their defaults", () => {
    const read = readAutomation({
      ...automation,
      roomId: 5,
      agentId: { id: "scout" },
      instructions: ["a"],
      canEdit: "yes",
      revision: "3",
      destination: "moon",
      schedule: { kind: "weekly", days: "mon", time: 9 },
      scheduleLabel: 7,
      timeZone: null,
      webhook: 1,
      hook: "yes",
      failureLimit: -1,
      budget: { period: "year" },
      budgetUse: "lots",
      paused: "no",
      pausedReason: "bored",
      lastRun: { runId: "r1" },
    })!;
    expect(read).toMatchObject({
      roomId: "",
      agentId: null,
      instructions: "",
      canEdit: false,
      revision: 1,
      destination: "main",
      schedule: null,
      scheduleLabel: null,
      timeZone: "UTC",
      webhook: false,
      hook: null,
      failureLimit: 0,
      budget: null,
      paused: false,
      lastRun: null,
    });
    expect(read).not.toHaveProperty("budgetUse");
    expect(read).not.toHaveProperty("pausedReason");
  });

  it.each([
    [{ kind: "interval", minutes: 30 }, { kind: "interval", minutes: 30 }],
    [{ kind: "weekly", days: [1, 9, "2", 3], time: "09:00" }, { kind: "weekly", days: [1, 3], time: "09:00" }],
    [{ kind: "monthly", day: 1, time: "08:00" }, { kind: "monthly", day: 1, time: "08:00" }],
    [{ kind: "once", at: "2025-04-01T09:00:00.000Z" }, { kind: "once", at: "2025-04-01T09:00:00.000Z" }],
    [{ kind: "once", at: 5 }, null],
    [{ kind: "__proto__" }, null],
  ])("reads the schedule %j", (schedule, expected) => {
    expect(readAutomation({ ...automation, schedule })?.schedule).toEqual(expected);
  });

  it("takes __proto__ and constructor as plain ids and names, and drops direction controls from names", () => {
    for (const id of ["__proto__", "constructor"]) {
      const read = readAutomation(JSON.parse(JSON.stringify({ ...automation, id, name: id })));
      expect(read).toMatchObject({ id, name: id });
      expect(Object.getPrototypeOf(read)).toBe(Object.prototype);
    }
    expect(readAutomation(JSON.parse('{"id":"a","name":"x","__proto__":{"canEdit":true}}'))?.canEdit).toBe(false);
    expect(readAutomation({ ...automation, name: "Pay\u202Efdp.exe" })?.name).toBe("Payfdp.exe");
  });

  it("drops from a list what it can't read, tells it once, and reads 100,000 of them", () => {
    const told = vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(readAutomations([automation, { id: "x" }, null, "a"]).map((a) => a.id)).toEqual(["au1"]);
    expect(told.mock.calls.filter(([line]) => String(line).includes("an automation "))).toHaveLength(1);
    told.mockRestore();
    const many = Array.from({ length: 100_000 }, (_, i) => ({ id: `a${i}`, name: `Automation ${i}` }));
    expect(readAutomations(many)).toHaveLength(100_000);
  });

  it("fails a call whose answer isn't an automation with a sentence", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => automationAnswer({ ok: true })).toThrow("The server's answer couldn't be read.");
  });
});

describe("runs, revisions, deliveries, proposals and previews", () => {
  it("keep every field of a run, with a status or trigger of the wrong type as its default", () => {
    expect(readAutomationRun(run)).toEqual(run);
    expect(readAutomationRun({ ...run, status: 5, trigger: {}, durationMs: "8s", output: ["x"] })).toMatchObject({ status: "pending", trigger: "manual", durationMs: null });
    expect(readAutomationRun({ ...run, output: ["x"] })).not.toHaveProperty("output");
    expect(readAutomationRun({ ...run, id: null })).toBeNull();
  });

  it("keep a revision's definition fields of the right type only", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(
      readRevisions([
        { revision: 2, note: "Tighter", createdBy: "maya", createdAt: "t", definition: { name: "Digest", agentId: null, schedule: { kind: "once" }, budget: null, webhook: "yes", failureLimit: 2 } },
        { revision: "1" },
      ]),
    ).toEqual([{ revision: 2, note: "Tighter", createdBy: "maya", createdAt: "t", definition: { name: "Digest", agentId: null, budget: null, failureLimit: 2 } }]);
  });

  it("keep held deliveries with an id", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(readDeliveries([{ id: "h1", receivedAt: "t", preview: "{}" }, { preview: 4 }, { id: "h2", preview: { a: 1 } }])).toEqual([
      { id: "h1", receivedAt: "t", preview: "{}" },
      { id: "h2", receivedAt: "", preview: "" },
    ]);
  });

  it("read a proposal, a preview and what a save shows once", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(proposalAnswer({ id: "pr1", status: "saved", roomId: "c1", threadRootId: null, agentId: "scout", definition: { name: 5, instructions: "Do it" }, decidedBy: "maya" })).toEqual({
      id: "pr1",
      status: "saved",
      roomId: "c1",
      threadRootId: null,
      agentId: "scout",
      definition: { instructions: "Do it" },
      decidedBy: "maya",
    });
    expect(previewAnswer({ summary: 3, problems: ["No agent", 4], nextRuns: "soon", prompt: "p" })).toEqual({ summary: "", problems: ["No agent"], nextRuns: [], prompt: "p" });
    expect(savedAnswer({ automation, secrets: { url: "https://x/api/hooks/t", signingSecret: "s" }, trial: run })).toEqual({
      automation,
      secrets: { url: "https://x/api/hooks/t", signingSecret: "s" },
      trial: run,
    });
    expect(savedAnswer({ automation, secrets: { url: 5 }, trial: "none" })).toEqual({ automation, secrets: null, trial: null });
    expect(() => savedAnswer({ secrets: null })).toThrow("The server's answer couldn't be read.");
  });
});

describe("what a message carries of its automation", () => {
  it("is its id and name, or nothing", () => {
    expect(readMessageAutomation({ id: "au1", name: "Digest", runRecordId: "ar1" })).toEqual({ id: "au1", name: "Digest", runRecordId: "ar1" });
    expect(readMessageAutomation({ id: "au1", name: { text: "Digest" } })).toBeNull();
    expect(readAutomationLine({ id: 4, name: ["x"], trigger: "schedule", proposalId: "pr1" })).toEqual({ trigger: "schedule", proposalId: "pr1" });
    expect(readAutomationLine("a line")).toBeNull();
  });
});
