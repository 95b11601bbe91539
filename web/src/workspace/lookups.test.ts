import { describe, expect, it } from "vitest";
import type { Run } from "../api/types";
import { run } from "../agents/runs/testRuns";
import { agentRunningIn, runForReplyOf, ticketsOf } from "./lookups";
import type { WorkspaceState } from "./rules";

const at = (minute: number) => new Date(Date.UTC(2026, 11, 15, 9, minute)).toISOString();

function record(...runs: Run[]): Record<string, Run> {
  return Object.fromEntries(runs.map((one) => [one.id, one]));
}

const runs = record(
  run({ id: "a1", agentMemberId: "scout", threadRootId: "t1", status: "succeeded", createdAt: at(1), replyMessageId: "m1" }),
  run({ id: "a2", agentMemberId: "scout", threadRootId: "t1", status: "running", createdAt: at(5) }),
  run({ id: "b1", agentMemberId: "quill", threadRootId: "t1", status: "queued", createdAt: at(3) }),
  run({ id: "c1", agentMemberId: "quill", threadRootId: "t1", status: "succeeded", createdAt: at(9), ephemeral: { result: "ok" } }),
  run({ id: "d1", agentMemberId: "quill", threadRootId: "t2", status: "succeeded", createdAt: at(2), replyMessageId: "m2" }),
  run({ id: "d2", agentMemberId: "quill", threadRootId: "t2", status: "succeeded", createdAt: at(4), replyMessageId: "m2" }),
  run({ id: "e1", agentMemberId: "mine", threadRootId: null, status: "failed", createdAt: at(6) }),
);

describe("run lookups", () => {
  it.each([
    ["the latest run of each agent, oldest first, without one-off commands", "t1", ["b1", "a2"]],
    ["one agent's runs in another thread", "t2", ["d2"]],
    ["a thread without runs", "t9", []],
  ])("a thread's runs: %s", (_, thread, ids) => {
    expect(ticketsOf(runs, thread).map((one) => one.id)).toEqual(ids);
  });

  it("finds the succeeded run that posted a reply, the first in the record when two did", () => {
    expect(runForReplyOf(runs, "m1")?.id).toBe("a1");
    expect(runForReplyOf(runs, "m2")?.id).toBe("d1");
    expect(runForReplyOf(runs, "m9")).toBeUndefined();
  });

  it("knows which agents are running", () => {
    const state = { runs } as unknown as WorkspaceState;
    expect([agentRunningIn(state, "scout"), agentRunningIn(state, "quill"), agentRunningIn(state, "mine")]).toEqual([true, false, false]);
  });

  it("answers from the new record once the store replaces it", () => {
    expect(ticketsOf(runs, "t2").map((one) => one.id)).toEqual(["d2"]);
    const next = { ...runs, d3: run({ id: "d3", agentMemberId: "scout", threadRootId: "t2", status: "running", createdAt: at(7) }) };
    expect(ticketsOf(next, "t2").map((one) => one.id)).toEqual(["d2", "d3"]);
    expect(agentRunningIn({ runs: next } as unknown as WorkspaceState, "scout")).toBe(true);
    expect(ticketsOf(runs, "t2").map((one) => one.id)).toEqual(["d2"]);
  });
});
