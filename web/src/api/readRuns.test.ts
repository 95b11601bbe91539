import { describe, expect, it, vi } from "vitest";
import { readRecordEvent } from "./readRecordEvents";
import { readAgentStats, readOneRun, readRuns } from "./readRuns";
import { wrongTypes } from "../lib/testWrongTypes";

const run = {
  id: "r1",
  agentMemberId: "scout",
  roomId: "c1",
  requestedBy: "maya",
  triggerMessageId: "m1",
  threadRootId: null,
  replyMessageId: null,
  status: "succeeded",
  activity: [{ kind: "tool", text: "Read the notes", at: "2025-03-01T10:00:00.000Z" }],
  error: null,
  createdAt: "2025-03-01T09:00:00.000Z",
  startedAt: "2025-03-01T09:00:01.000Z",
  finishedAt: "2025-03-01T09:02:00.000Z",
  permissions: [],
};

const odd = wrongTypes;

describe("readRuns", () => {
  it("keeps every field of a room's run as the server sends it", () => {
    expect(readRuns([run])).toEqual([run]);
  });

  it.each([...odd, ["an empty text", ""] as const])("leaves out a run whose id is %s", (_, id) => {
    expect(readRuns([{ ...run, id }])).toEqual([]);
  });

  it.each([...odd, ["an unknown status", "exploded"] as const, ["constructor", "constructor"] as const])("leaves out a run whose status is %s", (_, status) => {
    expect(readRuns([{ ...run, status }])).toEqual([]);
  });

  it.each(odd)("reads %s as the agent, room or creation time as empty, and as a time that may be unset as absent", (_, wrong) => {
    const read = readRuns([{ ...run, agentMemberId: wrong, roomId: wrong, createdAt: wrong, startedAt: wrong === null ? 5 : wrong, error: wrong === null ? 5 : wrong }])[0]!;
    expect(read).toMatchObject({ agentMemberId: "", roomId: "", createdAt: "" });
    expect(read).not.toHaveProperty("startedAt");
    expect(read).not.toHaveProperty("error");
  });

  it.each(odd.filter(([, value]) => !Array.isArray(value)))("reads a list of activity of %s as no list", (_, activity) => {
    expect(readRuns([{ ...run, activity }])[0]).not.toHaveProperty("activity");
  });

  it.each(["__proto__", "constructor"])("takes %s as a plain id, changing no prototype", (id) => {
    const [read] = readRuns([JSON.parse(JSON.stringify({ ...run, id, requestedBy: id }))]);
    expect(read).toMatchObject({ id, requestedBy: id });
    expect(Object.getPrototypeOf(read)).toBe(Object.prototype);
  });

  it("drops what it can't read and tells it once", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(readRuns([run, null, "r2", { id: "r3" }, { ...run, id: "r4" }]).map((r) => r.id)).toEqual(["r1", "r4"]);
    expect(readRuns({ runs: [run] })).toEqual([]);
    expect(error.mock.calls.length).toBeLessThanOrEqual(1);
    error.mockRestore();
  });

  it("reads a list of 100,000 runs", () => {
    expect(readRuns(Array.from({ length: 100_000 }, (_, i) => ({ ...run, id: `r${i}` })))).toHaveLength(100_000);
  });
});

describe("run.updated", () => {
  it("carries the run read, and is left out when its run can't be read", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(readRecordEvent({ type: "run.updated", run: { ...run, status: "running", extra: 1 } })).toEqual({ type: "run.updated", run: { ...run, status: "running" } });
    expect(readRecordEvent({ type: "run.updated", run: { ...run, id: 7 } })).toBeNull();
    expect(readRecordEvent({ type: "run.updated" })).toBeNull();
    expect(readOneRun("r1")).toBeNull();
    vi.restoreAllMocks();
  });
});

describe("readAgentStats", () => {
  const recent = { runId: "r1", status: "succeeded", text: "Sum up the week", requestedBy: "maya", roomId: "c1", createdAt: "2025-03-01T09:00:00.000Z", durationSeconds: 42 };

  it("keeps the figures and recent runs as the server sends them", () => {
    const answer = { runsThisWeek: 3, averageSeconds: 40, successRate: 0.5, recent: [recent], memory: { facts: 2 } };
    expect(readAgentStats(answer)).toEqual({ runsThisWeek: 3, averageSeconds: 40, successRate: 0.5, recent: [recent] });
  });

  it.each([...odd.filter(([, value]) => typeof value !== "number"), ["text", "3"] as const, ["not a finite number", Infinity] as const])("reads a figure of %s as unknown", (_, wrong) => {
    expect(readAgentStats({ runsThisWeek: wrong, averageSeconds: wrong, successRate: wrong, recent: [] })).toEqual({ runsThisWeek: null, averageSeconds: null, successRate: null, recent: [] });
  });

  it.each(odd)("reads a recent run's fields of %s as empty, and leaves out one whose id is", (_, wrong) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const read = readAgentStats({ recent: [{ ...recent, status: wrong, text: wrong, requestedBy: wrong, roomId: wrong, createdAt: wrong, durationSeconds: typeof wrong === "number" ? "5" : wrong }, { ...recent, runId: wrong }] });
    expect(read.recent).toEqual([{ runId: "r1", status: "", text: "", requestedBy: null, roomId: "", createdAt: "", durationSeconds: null }]);
    vi.restoreAllMocks();
  });

  it.each([null, [], "stats", { recent: { runId: "r1" } }])("reads an answer of another shape (%j) as no figures and no runs", (answer) => {
    expect(readAgentStats(answer)).toEqual({ runsThisWeek: null, averageSeconds: null, successRate: null, recent: [] });
  });

  it("takes constructor as a recent run's status without finding a member every object has", () => {
    expect(readAgentStats({ recent: [{ ...recent, status: "constructor", runId: "__proto__" }] }).recent![0]).toMatchObject({ runId: "__proto__", status: "constructor" });
  });
});
