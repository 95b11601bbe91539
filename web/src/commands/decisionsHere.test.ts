import { describe, expect, it } from "vitest";
import type { Approval, PermissionRequest, Run } from "../api/types";
import { approvalsHere, permissionsHere } from "./decisionsHere";

const run = (id: string, roomId: string, threadRootId?: string): Run => ({ id, agentMemberId: "a1", roomId, threadRootId, status: "running", createdAt: "" }) as Run;
const runs: Record<string, Run> = { inThread: run("inThread", "r1", "t1"), otherThread: run("otherThread", "r1", "t2"), top: run("top", "r1") };
const request = (id: string, fields: Partial<PermissionRequest> = {}): PermissionRequest => ({
  id,
  status: "pending",
  agentMemberId: "a1",
  roomId: "r1",
  tool: "Bash",
  summary: "Run the tests",
  createdAt: "",
  ...fields,
});
const requests = [
  request("p-thread", { runId: "inThread" }),
  request("p-other", { runId: "otherThread" }),
  request("p-top", { runId: "top" }),
  request("p-norun"),
  request("p-unknown", { runId: "gone" }),
  request("p-done", { runId: "inThread", status: "allowed" }),
  request("p-elsewhere", { roomId: "r2", runId: "inThread" }),
];

describe("decisions here", () => {
  it.each([
    ["the conversation", null, ["p-thread", "p-other", "p-top", "p-norun", "p-unknown"]],
    ["a thread", "t1", ["p-thread"]],
    ["a thread with nothing waiting", "t9", []],
  ] as const)("permission requests in %s are the pending ones whose run is there", (_name, thread, expected) => {
    expect(permissionsHere(requests, runs, "r1", thread).map((p) => p.id)).toEqual(expected);
  });

  it("keeps approvals to the conversation, and in a thread to its runs", () => {
    const approvals = [{ run: runs.inThread }, { run: runs.top }, { run: run("x", "r2", "t1") }] as unknown as Approval[];
    expect(approvalsHere(approvals, "r1", null).map((a) => a.run.id)).toEqual(["inThread", "top"]);
    expect(approvalsHere(approvals, "r1", "t1").map((a) => a.run.id)).toEqual(["inThread"]);
  });

  it("looks runs up by their own keys only", () => {
    expect(permissionsHere([request("p", { runId: "constructor" })], {}, "r1", "t1")).toEqual([]);
  });
});
