import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { WorkspaceContext } from "../workspace/context";
import { fakeTodosApi, fakeWorkspace, mountTodos, todo } from "./testKit";
import { ProjectTaskDialog } from "./ProjectsPage";
import { TodoPane } from "./TodoPane";
import type { TodoDetail, Worktree } from "./types";
import { githubActionWarning, GithubTaskCard, TaskUsageCard, usageLines, worktreeLines } from "./workRecords";

const shell = vi.hoisted(() => ({ openExternal: vi.fn(() => Promise.resolve()) }));
vi.mock("../lib/shell", async (load) => ({ ...(await load<typeof import("../lib/shell")>()), openExternal: shell.openExternal }));
const github = vi.hoisted(() => ({ reconcileTask: vi.fn() }));
vi.mock("../integrations/feeds", async (load) => ({ ...(await load<typeof import("../integrations/feeds")>()), useGithubApi: () => github }));

const copy = (fields: Partial<Worktree> = {}): Worktree => ({
  id: "w",
  status: "active",
  branch: "todo/fix",
  baseRef: "main",
  baseCommit: "aaaaaaaaaaaaaaaa",
  headCommit: "aaaaaaaaaaaaaaaa",
  changedFiles: [],
  ...fields,
});

describe("the words of an agent's work", () => {
  it("describes a working copy: where it stands, what changed, what else touches it", () => {
    const cases: [Partial<Worktree>, ReturnType<typeof worktreeLines>][] = [
      [{}, { where: "todo/fix from main aaaaaaaaaa", changes: "Nothing changed yet · kept on its computer until it's merged or pushed", overlaps: [] }],
      [
        { status: "removed", headCommit: "bbbbbbbbbbbbbb", changedFiles: ["a.ts"], uncommitted: 2 },
        { where: "todo/fix from main aaaaaaaaaa → bbbbbbbbbb", changes: "1 changed file · 2 not committed", overlaps: [] },
      ],
      [
        {
          changedFiles: ["a", "b"],
          overlaps: [
            { taskId: "t1", title: "Tidy it", files: ["a", "b", "c", "d", "e"] },
            { taskId: "t2", title: null, files: ["a"] },
          ],
        },
        {
          where: "todo/fix from main aaaaaaaaaa",
          changes: "2 changed files · kept on its computer until it's merged or pushed",
          overlaps: [
            "“Tidy it” also changes a, b, c and 2 more. Maybe not a conflict: worth a look before merging.",
            "Another task you can't see also changes a. Maybe not a conflict: worth a look before merging.",
          ],
        },
      ],
    ];
    for (const [fields, lines] of cases) expect(worktreeLines(copy(fields))).toEqual(lines);
  });

  it("warns about a pull request that may or may not exist, or failed", () => {
    const cases: [{ status: string; error?: string | null }, string | null][] = [
      [{ status: "uncertain" }, "GitHub didn't answer when its pull request was opened, so it may or may not exist. Asking again checks first: never a second one."],
      [{ status: "pending" }, "GitHub didn't answer when its pull request was opened, so it may or may not exist. Asking again checks first: never a second one."],
      [{ status: "failed", error: "The branch is protected" }, "Opening its pull request failed: The branch is protected."],
      [{ status: "failed", error: null }, "Opening its pull request failed: GitHub refused it."],
      [{ status: "done" }, null],
    ];
    for (const [action, words] of cases) expect(githubActionWarning(action)).toBe(words);
  });

  it("counts runs, time and cost, and names who asked and who paid", () => {
    const ws = fakeWorkspace();
    const base = { runs: 4, seconds: 3725, byRequester: [], bySponsor: [] };
    const cases: [Parameters<typeof usageLines>[0], string][] = [
      [{ ...base, unpricedRuns: 3, hiddenCostRuns: 1, costUsd: null }, "4 runs · 1:02:05 · 4 with an unknown cost"],
      [{ ...base, hiddenCostRuns: 2, costUsd: 0.5 }, "4 runs · 1:02:05 · $0.50 · 2 with a cost you can't see"],
      [{ ...base, runs: 1, delegatedRuns: 1, seconds: 59, costUsd: 12.5, estimatedRuns: 1 }, "1 run (1 delegated to other agents) · 0:59 · $12.50, partly from the price table"],
    ];
    for (const [usage, totals] of cases) expect(usageLines(usage, "maya", ws.member).totals).toBe(totals);
    const people = usageLines(
      { runs: 3, byRequester: [{ memberId: "maya" }, { memberId: "scout" }, { memberId: "gone" }], bySponsor: [{ memberId: "maya", runs: 2 }, { memberId: "theo", runs: 1 }] },
      "maya",
      ws.member,
    ).people;
    expect(people).toBe("For you, Scout, someone who left · paid by your login (2), Theo Park's login (1)");
  });
});

describe("the cards of an agent's work", () => {
  const wrap = (node: React.ReactNode) => render(<WorkspaceContext.Provider value={fakeWorkspace()}>{node}</WorkspaceContext.Provider>);

  it("links the issue and pull request outside, and offers a check only while a request is unsettled", () => {
    const onReconcile = vi.fn();
    const link = { repository: "acme/app", issueNumber: 12, issueUrl: "https://github.com/acme/app/issues/12", prNumber: 13, prUrl: "https://github.com/acme/app/pull/13", prState: "merged" as const, reviewState: "changes_requested" as const };
    const view = wrap(<GithubTaskCard github={{ ...link, actions: [{ status: "failed", error: "No access" }] }} onReconcile={onReconcile} />);
    expect(screen.getByRole("region", { name: "GitHub" })).toHaveTextContent("GitHub · acme/appIssue #12 · Pull request #13 merged · Changes requested");
    expect(screen.queryByRole("button", { name: "Check with GitHub" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Pull request #13" }));
    expect(shell.openExternal).toHaveBeenCalledWith("https://github.com/acme/app/pull/13");
    view.rerender(
      <WorkspaceContext.Provider value={fakeWorkspace()}>
        <GithubTaskCard github={{ repository: "acme/app", issueNumber: 12, actions: [{ status: "uncertain" }] }} onReconcile={onReconcile} />
      </WorkspaceContext.Provider>,
    );
    expect(screen.getByRole("region", { name: "GitHub" })).toHaveTextContent("Issue #12 · no pull request yet");
    expect(screen.queryByRole("button", { name: "Issue #12" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Check with GitHub" }));
    expect(onReconcile).toHaveBeenCalledTimes(1);
  });

  it("shows no usage without runs", () => {
    const { container } = wrap(<TaskUsageCard usage={{ runs: 0 }} />);
    expect(container).toBeEmptyDOMElement();
  });
});

// The to-do pane and the project task dialog show the same records with the same actions.
const HOSTS: [string, ReactNode][] = [
  ["the to-do pane", <TodoPane id="t" onClose={() => undefined} onOpenTodo={() => undefined} onJump={() => undefined} onOpenConversation={() => undefined} />],
  ["the project task dialog", <ProjectTaskDialog id="t" onClose={() => undefined} onChanged={() => undefined} />],
];

describe.each(HOSTS)("an agent's work in %s", (_name, host) => {
  const detail = (fields: Partial<TodoDetail>): TodoDetail => ({ todo: todo("t", { title: "Fix the picker" }), subtasks: [], events: [], runs: [], evidence: [], attempts: [], ...fields });
  const open = (api: ReturnType<typeof fakeTodosApi>) => mountTodos({ api, children: host });

  it("checks with GitHub, says what it found, and loads the detail again either way", async () => {
    const api = fakeTodosApi([todo("t", { title: "Fix the picker" })]);
    api.detail.mockImplementation(() => Promise.resolve(detail({ github: { repository: "acme/app", issueNumber: 3, actions: [{ status: "uncertain" }] } })));
    github.reconcileTask.mockResolvedValueOnce({ settled: true }).mockRejectedValueOnce(new Error("GitHub is unreachable."));
    const view = open(api);
    await waitFor(() => expect(view.store().ready).toBe(true));
    const check = await screen.findByRole("button", { name: "Check with GitHub" });
    const loads = api.detail.mock.calls.length;
    fireEvent.click(check);
    await screen.findByText("Found on GitHub and recorded.");
    await waitFor(() => expect(api.detail).toHaveBeenCalledTimes(loads + 1));
    expect(github.reconcileTask).toHaveBeenCalledWith("t");
    fireEvent.click(await screen.findByRole("button", { name: "Check with GitHub" }));
    await screen.findByText("GitHub is unreachable.");
    await waitFor(() => expect(api.detail).toHaveBeenCalledTimes(loads + 2));
  });

  it("removes a working copy it may remove, and keeps it when the server refuses", async () => {
    const api = fakeTodosApi([todo("t", { title: "Fix the picker" })]);
    api.detail.mockImplementation(() => Promise.resolve(detail({ worktrees: [copy({ id: "w1", agentId: "scout", computerName: "Maya's laptop", canRemove: true })], usage: { runs: 2, seconds: 90 } })));
    api.removeWorktree.mockImplementationOnce(() => Promise.reject(new Error("Its computer is offline.")));
    const view = open(api);
    await waitFor(() => expect(view.store().ready).toBe(true));
    expect(await screen.findByRole("region", { name: "Working copy" })).toHaveTextContent("Working copy · Scout on Maya's laptop");
    expect(screen.getByRole("region", { name: "Usage" })).toHaveTextContent("2 runs · 1:30");
    const loads = api.detail.mock.calls.length;
    fireEvent.click(screen.getByRole("button", { name: "Remove working copy" }));
    await screen.findByText("Its computer is offline.");
    expect(api.detail).toHaveBeenCalledTimes(loads);
    fireEvent.click(screen.getByRole("button", { name: "Remove working copy" }));
    await screen.findByText("Working copy removed. Its branch stays.");
    expect(api.removeWorktree).toHaveBeenLastCalledWith("t", "w1");
    await waitFor(() => expect(api.detail).toHaveBeenCalledTimes(loads + 1));
  });
});
