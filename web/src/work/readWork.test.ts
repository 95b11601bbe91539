import { describe, expect, it, vi } from "vitest";
import { readTaskItems, todoAnswer, todoDetailAnswer, todoOfEvent } from "./readWork";
import { workItemsOf } from "./workPageRules";

const task = { id: "t1", title: "Ship it", status: "open", createdAt: "2025-03-01T09:00:00.000Z" };

const detail = {
  todo: task,
  subtasks: [{ ...task, id: "t2", parentId: "t1" }],
  events: [{ id: "e1", kind: "comment", authorId: "maya", forId: null, body: "Looks good", createdAt: "2025-03-01T10:00:00.000Z" }],
  runs: [{ id: "r1", agentMemberId: "scout", roomId: "c1", status: "succeeded", createdAt: "2025-03-01T09:00:00.000Z" }],
  evidence: [{ id: "ev1", authorId: "scout", createdAt: "2025-03-01T10:00:00.000Z", summary: "Done", verification: "Tests pass", changedFiles: ["a.ts"], prUrl: null }],
  attempts: [{ messageId: null, number: 1, agentId: "scout", kind: "handoff", requestedBy: "maya", run: { status: "succeeded" }, delegated: 0, createdAt: "2025-03-01T09:00:00.000Z" }],
  worktrees: [
    {
      id: "w1",
      status: "active",
      agentId: "scout",
      computerName: "theo-laptop",
      branch: "qv/ship-it",
      baseRef: "main",
      baseCommit: "abc",
      headCommit: "def",
      changedFiles: ["a.ts"],
      uncommitted: 2,
      overlaps: [{ taskId: "t9", title: null, files: ["a.ts"] }],
      note: null,
      canRemove: true,
    },
  ],
  github: { repository: "acme/app", issueNumber: 12, issueUrl: "https://github.com/acme/app/issues/12", prNumber: null, prUrl: null, prState: null, reviewState: null, actions: [{ status: "done", error: null }] },
  usage: { runs: 2, delegatedRuns: 0, seconds: 90, costUsd: null, estimatedRuns: 0, unpricedRuns: 2, hiddenCostRuns: 0, byRequester: [{ memberId: "maya" }], bySponsor: [{ memberId: "maya", runs: 2 }] },
  git: [{ id: "g1", kind: "pull_request", state: "open", ref: "qv/ship-it", title: "Ship it", url: "https://github.com/acme/app/pull/3", reviewState: null, commits: 3 }],
  planExchange: [{ id: "px1", authorId: "scout", body: "I'd start with the tests." }],
};

describe("todoDetailAnswer", () => {
  it("keeps every part of a to-do's detail as the server sends it", () => {
    expect(todoDetailAnswer(detail)).toEqual(detail);
  });

  it("leaves out the lines and parts it can't read, and keeps the rest", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const read = todoDetailAnswer({
      ...detail,
      subtasks: [{ id: "t3", title: 4 }, ...detail.subtasks],
      events: [{ id: "e0", body: 42, kind: { x: 1 } }, { body: "no id" }, ...detail.events],
      evidence: "all of it",
      attempts: [{ number: "1" }],
      worktrees: [{ id: "w2", branch: ["main"] }, { id: "w3", branch: "b", changedFiles: "a.ts", overlaps: [{ files: [] }] }],
      github: { repository: 5 },
      usage: [],
      git: [{ id: "g2" }],
      planExchange: [{ body: { text: "x" } }, null],
    });
    expect(read.subtasks.map((t) => t.id)).toEqual(["t2"]);
    expect(read.events).toEqual([{ id: "e0", kind: "", createdAt: "" }, detail.events[0]]);
    expect(read.evidence).toEqual([]);
    expect(read.attempts).toEqual([]);
    expect(read.worktrees).toEqual([{ id: "w3", branch: "b", status: "active", overlaps: [] }]);
    expect(read).not.toHaveProperty("github");
    expect(read).not.toHaveProperty("usage");
    expect(read.git).toEqual([]);
    expect(read.planExchange).toEqual([]);
  });

  it.each([
    ["no to-do", { ...detail, todo: null }],
    ["a to-do without a title", { ...detail, todo: { id: "t1", title: ["Ship it"] } }],
    ["a list", [detail]],
  ])("fails with a sentence for an answer with %s", (_, answer) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => todoDetailAnswer(answer)).toThrow("The server's answer couldn't be read.");
  });

  it("reads a detail with 100,000 activity lines", () => {
    const events = Array.from({ length: 100_000 }, (_, i) => ({ id: `e${i}`, kind: "comment", body: i % 2 ? "ok" : 5, createdAt: "2025-03-01T10:00:00.000Z" }));
    expect(todoDetailAnswer({ ...detail, events }).events).toHaveLength(100_000);
  });
});

describe("task lists", () => {
  it("keep each entry's fields and leave out entries without a task they can read", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const entry = { task, projectName: "Web", statusName: null, needsYou: "review", runsOn: null, attempts: 2, delegated: 1, hasEvidence: true };
    expect(readTaskItems([entry, { task: { id: "x" } }, { ...entry, projectName: 5, attempts: "2", delegated: {} }])).toEqual([
      entry,
      { task, statusName: null, needsYou: "review", runsOn: null, hasEvidence: true },
    ]);
  });

  it("of the Work page keep each item's fields, with counts of the wrong type as none", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const item = { task, needsYou: "approve", projectName: "Web", runsOn: { serverHosted: false, computerName: "theo-laptop", ownerId: "theo" }, attempts: 1, delegated: 0, hasEvidence: false, overlaps: 1 };
    expect(workItemsOf({ items: [item, { task: 3 }, { ...item, needsYou: "dance", runsOn: { computerName: 7 }, overlaps: "1" }] })).toEqual([
      item,
      { ...item, needsYou: null, runsOn: null, overlaps: 0 },
    ]);
    expect(workItemsOf("nothing")).toEqual([]);
  });
});

describe("todo.updated", () => {
  it("is read once, however many lists follow it", () => {
    const event = { type: "todo.updated", todo: task, notice: { kind: "assigned", actorId: "theo", text: "Theo gave you a task" } };
    const first = todoOfEvent(event);
    expect(first).toEqual({ todo: task, notice: event.notice });
    expect(todoOfEvent(event)).toBe(first);
  });

  it("carries nothing when its to-do can't be read, and no notice when the notice can't", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(todoOfEvent({ todo: { id: "t1", title: null } })).toBeNull();
    expect(todoOfEvent({ todo: task, notice: { kind: 7 } })?.notice).toBeNull();
  });
});

describe("todoAnswer", () => {
  it("fails with a sentence when the answer isn't a to-do", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(todoAnswer(task)).toEqual(task);
    expect(() => todoAnswer({ ok: true })).toThrow("The server's answer couldn't be read.");
  });
});
