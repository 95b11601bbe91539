import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { ApiError } from "../api/request";
import type { Approval, Member } from "../api/types";
import { ToastProvider } from "../ui";
import { WorkspaceContext, type WorkspaceValue } from "../workspace/context";
import { NewProjectDialog } from "./NewProjectDialog";
import type { ProjectStatus } from "./project";
import { ProjectOverview } from "./ProjectOverview";
import { ProjectDetail } from "./ProjectsPage";
import {
  automationChoices,
  automationName,
  automationWarning,
  repositoryReachable,
  shownGitEvents,
  usualGitRules,
  type AppRepositories,
  type GitAutomation,
} from "./projectRules";
import { cleanProjectKey, suggestProjectKey, validProjectKey } from "./taskModel";
import { fakeWorkspace, MAYA, SCOUT, THEO } from "./testKit";
import { WorkNavItem } from "./WorkNavItem";
import { WorkPage } from "./WorkPage";
import { freeApprovals, runsOnWords, workNavTitle, type WorkItem } from "./workPageRules";

vi.mock("../integrations/feeds", () => ({
  useGithubApi: () => githubApi,
}));
const githubApi = {
  appRepositories: vi.fn(() => Promise.reject(new Error("none"))),
  pickRepository: vi.fn(() => Promise.resolve({})),
  deliveries: vi.fn(() => Promise.resolve([])),
};

const status = (id: string, kind: ProjectStatus["kind"], builtIn = true): ProjectStatus => ({ id, name: id, kind, position: 0, builtIn });

describe("Git rules", () => {
  it("usual rules move each base event to its built-in column, with none for a kind the project lacks", () => {
    const withoutReview = [status("todo", "todo"), status("doing", "doing"), status("qa", "review", false), status("done", "done")];
    expect(usualGitRules(withoutReview)).toEqual({
      rules: { branch: "doing", draft: "doing", ready: null, changes: "doing", merged: "done", closed: null },
      thenRun: {},
      mergeInto: "default",
      brackets: true,
      closingWords: true,
    });
  });

  it("shows an optional rule once it is added, and not after both its rule and automation are removed", () => {
    const base = { rules: {}, thenRun: {} };
    expect(shownGitEvents(base).map((e) => e.event)).toEqual(["branch", "draft", "ready", "changes", "merged", "closed"]);
    expect(shownGitEvents({ rules: { pushed: null }, thenRun: {} }).map((e) => e.event)).toContain("pushed");
    expect(shownGitEvents({ rules: {}, thenRun: { approved: "a1" } }).map((e) => e.event)).toContain("approved");
  });

  const automations: GitAutomation[] = [
    { id: "mine", name: "Deploy notes", agentId: "scout", roomName: "ops", paused: false, wontRun: null, canEdit: true },
    { id: "theirs", name: "Theo's digest", agentId: "scout", roomName: "design", paused: true, wontRun: null, canEdit: false },
    { id: "broken", name: "Old check", agentId: "gone", roomName: "ops", paused: false, wontRun: "its agent is gone", canEdit: true },
  ];
  const nameOf = (id: string | null) => (id === "scout" ? "Scout" : "its agent");

  it.each([
    [null, ["Nothing", "Deploy notes", "Theo's digest", "Old check"], [false, false, true, true]],
    ["theirs", ["Nothing", "Deploy notes", "Theo's digest", "Old check"], [false, false, false, true]],
    ["elsewhere", ["Nothing", "Deploy notes", "Theo's digest", "Old check", "An automation in a room you're not in"], [false, false, true, true, true]],
  ])("automation choices with %s chosen", (current, labels, disabled) => {
    const options = automationChoices(automations, current, nameOf);
    expect(options.map((o) => o.label)).toEqual(labels);
    expect(options.map((o) => Boolean(o.disabled))).toEqual(disabled);
    expect(options[2]!.hint).toBe("Scout, in #design · paused · not yours to pick: only its owner, its room's creator or a workspace owner");
    expect(options[3]!.hint).toBe("its agent, in #ops · can't run: its agent is gone");
  });

  it("names and warns about the chosen automation", () => {
    expect([automationName(automations, null), automationName(automations, "mine"), automationName(automations, "x")]).toEqual(["Nothing", "Deploy notes", "An automation in a room you're not in"]);
    expect([automationWarning(automations, "broken"), automationWarning(automations, "theirs"), automationWarning(automations, "mine")]).toEqual([
      "It won't start: its agent is gone.",
      "It's paused: nothing starts until it's resumed.",
      null,
    ]);
  });
});

describe("repositories and keys", () => {
  const apps = (complete: boolean): AppRepositories => ({ repositories: [{ installationId: 1, fullName: "Acme/Web", private: true, defaultBranch: "main", usedBy: [] }], complete });
  it.each([
    [null, "github.com/acme/web", null],
    [apps(true), "github.com/ACME/web", true],
    [apps(true), "github.com/acme/api", false],
    [apps(false), "github.com/acme/api", null],
    [apps(true), "gitlab.example.org/acme/web", null],
  ])("reachable from %j: %s → %s", (data, key, expected) => {
    expect(repositoryReachable(data, key)).toBe(expected);
  });

  it.each([
    ["eng-1", "ENG1", true],
    ["eng-1x", "ENG1X", true],
    ["1eng", "1ENG", false],
    ["a", "A", false],
    ["toolong", "TOOLO", true],
  ])("the key typed as %s reads %s (valid: %s)", (typed, cleaned, valid) => {
    expect(cleanProjectKey(typed)).toBe(cleaned);
    expect(validProjectKey(cleanProjectKey(typed))).toBe(valid);
  });

  it("suggests a key from the name", () => {
    expect([suggestProjectKey("Harbor site"), suggestProjectKey("Launch"), suggestProjectKey("")]).toEqual(["HS", "LAU", "PRJ"]);
  });
});

function withWorkspace(ws: WorkspaceValue, children: ReactNode) {
  return render(
    <ToastProvider>
      <WorkspaceContext.Provider value={ws}>{children}</WorkspaceContext.Provider>
    </ToastProvider>,
  );
}

function projectsWorkspace(api: Record<string, unknown>, features: string[] = [], extra: Partial<WorkspaceValue> = {}): WorkspaceValue {
  const ws = fakeWorkspace({ features, members: [MAYA, THEO, SCOUT] });
  return { ...ws, api: { workspaceId: "w", ...api }, canManageAgent: (m: Member | undefined) => m?.id === SCOUT.id, ...extra } as unknown as WorkspaceValue;
}

describe("NewProjectDialog", () => {
  it("sends no key without task references", async () => {
    const createProject = vi.fn(() => Promise.resolve({ id: "p1", name: "Docs", members: [] }));
    withWorkspace(projectsWorkspace({ createProject }), <NewProjectDialog onClose={() => undefined} onCreated={() => undefined} />);
    expect(screen.queryByLabelText("The project's key, two to five letters")).toBeNull();
    await userEvent.type(screen.getByLabelText("Project name"), "Docs");
    await userEvent.click(screen.getByRole("button", { name: "Create project" }));
    await waitFor(() => expect(createProject).toHaveBeenCalledWith({ name: "Docs", description: "", visibility: "private" }));
  });

  it("refuses a bad key, shows a taken name under the name, and names a person the server refused", async () => {
    const createProject = vi
      .fn()
      .mockRejectedValueOnce(new ApiError("There's already a project called Docs.", 409))
      .mockResolvedValueOnce({ id: "p1", name: "Docs", members: [] });
    const setProjectMember = vi.fn(() => Promise.reject(new ApiError("No.", 403)));
    const onCreated = vi.fn();
    withWorkspace(projectsWorkspace({ createProject, setProjectMember }, ["task-refs"]), <NewProjectDialog onClose={() => undefined} onCreated={onCreated} />);
    await userEvent.type(screen.getByLabelText("Project name"), "Docs");
    const key = screen.getByLabelText("The project's key, two to five letters");
    await userEvent.type(key, "1abc");
    expect(screen.getByRole("alert")).toHaveTextContent("A key is two to five letters or digits, starting with a letter.");
    expect(screen.getByRole("button", { name: "Create project" })).toBeDisabled();
    await userEvent.clear(key);
    await userEvent.type(key, "doc");

    await userEvent.click(screen.getByRole("button", { name: "Add someone to the project" }));
    await userEvent.click(screen.getByRole("option", { name: "Theo Park" }));
    await userEvent.click(screen.getByRole("button", { name: "Create project" }));
    expect(await screen.findByText("There's already a project called Docs.")).toBeInTheDocument();
    expect(createProject).toHaveBeenCalledWith({ name: "Docs", description: "", visibility: "private", key: "DOC" });

    await userEvent.click(screen.getByRole("button", { name: "Create project" }));
    await waitFor(() => expect(onCreated).toHaveBeenCalled());
    expect(await screen.findByText("Docs is made, but Theo Park couldn't be added. Add them from its Overview.")).toBeInTheDocument();
  });
});

describe("a project's key", () => {
  it("is the suggested one when none is typed, as the dialog shows it", async () => {
    const createProject = vi.fn(() => Promise.resolve({ id: "p1", name: "Marketing site", members: [] }));
    withWorkspace(projectsWorkspace({ createProject }, ["task-refs"]), <NewProjectDialog onClose={() => undefined} onCreated={() => undefined} />);
    await userEvent.type(screen.getByLabelText("Project name"), "Marketing site");
    expect(screen.getByText("MS-1, MS-2, MS-3…")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Create project" }));
    await waitFor(() => expect(createProject).toHaveBeenCalledWith({ name: "Marketing site", description: "", visibility: "private", key: "MS" }));
  });

  it("can be given on the Overview of a project that has none", async () => {
    const project = { id: "p1", name: "Harbor site", key: null, description: "", visibility: "private", state: "active", myRole: "maintainer", members: [{ memberId: "maya", role: "maintainer" }], agentIds: [], rooms: [], otherRooms: 0, repositories: [], statuses: [] };
    const updateProject = vi.fn(() => Promise.resolve({ ...project, key: "HS" }));
    const { container } = render(
      <ToastProvider>
        <WorkspaceContext.Provider value={projectsWorkspace({ updateProject }, ["task-refs"])}>
          <ProjectOverview project={project as never} onChanged={() => undefined} onGone={() => undefined} />
        </WorkspaceContext.Provider>
      </ToastProvider>,
    );
    expect(container).toHaveTextContent("Not by a key yet");
    await userEvent.click(screen.getByRole("button", { name: "Give it a key" }));
    const field = screen.getByLabelText("The project's key, two to five letters");
    expect(field).toHaveValue("HS");
    await userEvent.type(field, "{Enter}");
    await waitFor(() => expect(updateProject).toHaveBeenCalledWith("p1", { key: "HS" }));
    expect(await screen.findByText("Its tasks are now HS-1, HS-2 and so on.")).toBeInTheDocument();
  });
});

describe("ProjectDetail", () => {
  it("shows only the not-a-member sentence for a listed project the reader isn't in", async () => {
    const project = vi.fn(() => Promise.resolve({ id: "p2", name: "Brand refresh", description: "New logo", visibility: "listed", state: "active", myRole: null }));
    withWorkspace(projectsWorkspace({ project }, ["project-tasks", "knowledge"]), <ProjectDetail id="p2" onBack={() => undefined} onGone={() => undefined} />);
    expect(await screen.findByText("You're not in this project. Its maintainers can add you; only members see what's inside.")).toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "People" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Leave project" })).toBeNull();
  });
});

describe("Work page", () => {
  const approval = (runId: string): Approval => ({ run: { id: runId, agentMemberId: "scout", requestedBy: "theo" } as never, text: "Deploy **now**", where: "#ops" });
  const item = (id: string, runId: string | null, needsYou: WorkItem["needsYou"]): WorkItem => ({
    task: { id, title: id, status: "open", ownerId: "maya", createdAt: "2026-03-01T10:00:00Z", agent: { memberId: "scout", state: "working", run: runId ? { id: runId, status: "approval" } : null } } as never,
    needsYou,
    projectName: "Launch",
    runsOn: null,
    attempts: 1,
    delegated: 0,
    hasEvidence: false,
    overlaps: 0,
  });

  it("shows an approval once: on its task's row when the run is a listed task's", async () => {
    const work = vi.fn(() => Promise.resolve({ items: [item("Ship it", "run-1", "approve")] }));
    const ws = projectsWorkspace({ work, projects: () => Promise.resolve({ projects: [] }) }, [], {});
    (ws.state as unknown as { approvals?: Approval[] }).approvals = [approval("run-1"), approval("run-2")];
    withWorkspace(ws, <WorkPage />);
    expect(await screen.findByText("Ship it")).toBeInTheDocument();
    expect(screen.getAllByRole("button", { name: "Approve" })).toHaveLength(2);
    expect(screen.getAllByText(/Theo Park asks Scout/)).toHaveLength(1);
    expect(screen.getByText("2 need you · 0 in progress")).toBeInTheDocument();
    expect(freeApprovals([approval("run-1"), approval("run-2")], [item("a", "run-1", "approve")]).map((a) => a.run.id)).toEqual(["run-2"]);
  });

  it("sends personId for Mine and reloads without it when cleared", async () => {
    const work = vi.fn(() => Promise.resolve({ items: [] }));
    withWorkspace(projectsWorkspace({ work, projects: () => Promise.resolve({ projects: [] }) }), <WorkPage />);
    await screen.findByText(/Nothing here yet/);
    await userEvent.click(screen.getByRole("button", { name: "Mine" }));
    await waitFor(() => expect(work).toHaveBeenLastCalledWith({ projectId: null, agentId: null, personId: "maya" }));
    await userEvent.click(screen.getByRole("button", { name: "Mine" }));
    await waitFor(() => expect(work).toHaveBeenLastCalledWith({ projectId: null, agentId: null, personId: null }));
  });

  it.each([
    [{ serverHosted: false, computerName: "Maya's MacBook", ownerId: "maya" }, " on your MacBook"],
    [{ serverHosted: true, computerName: "Build box", ownerId: "maya" }, " on Build box"],
    [{ serverHosted: false, computerName: "Theo's PC", ownerId: "theo" }, " on Theo's PC"],
  ])("where the agent runs: %j", (runsOn, words) => {
    expect(runsOnWords(runsOn, "maya")).toBe(words);
  });
});

describe("WorkNavItem", () => {
  it.each([
    [true, 3, 0, 0, "Work: 3 due today or overdue"],
    [true, 0, 1, 0, "Work: 1 needs you"],
    [true, 2, 2, 1, "Work: 2 due today or overdue · 3 need you"],
    [true, 0, 0, 0, "Work: your tasks, your team's and your projects"],
    [false, 5, 5, 2, "Work: 2 waiting for your approval"],
    [false, 0, 0, 0, "Work: tasks with agents, across your projects"],
  ])("everything %s, due %s, needs %s, approvals %s", (everything, due, needs, approvals, title) => {
    expect(workNavTitle(everything, due, needs + approvals, approvals)).toBe(title);
  });

  it("shows nothing without a way to open it, and its tooltip otherwise", () => {
    const ws = projectsWorkspace({});
    (ws.state as unknown as { approvals?: Approval[] }).approvals = [];
    const { container } = withWorkspace(ws, <WorkNavItem active={false} />);
    expect(container.querySelector("button")).toBeNull();
    withWorkspace(ws, <WorkNavItem active={false} onOpen={() => undefined} />);
    expect(screen.getByRole("button", { name: /Work/ })).toHaveAttribute("title", "Work: tasks with agents, across your projects");
  });
});
