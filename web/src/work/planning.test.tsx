import { fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Member, TodoPlanning } from "../api/types";
import { TodoAgentCard, type ApplyAction } from "./agentWork";
import { isTurnPrompt, keptSteps, minutesLeft, PlanningCard, PlanningSetup, PlannersExchange } from "./planning";
import { fakeTodosApi, fakeWorkspace, MAYA, mountTodos, SCOUT, THEO, todo } from "./testKit";
import type { TodoDetail } from "./types";

const QUILL = { id: "quill", kind: "agent", handle: "quill", displayName: "Quill", agent: { ownerMemberId: "theo" } } as Member;
const detail = (fields: Partial<TodoDetail> = {}): TodoDetail => ({ todo: todo("t"), subtasks: [], events: [], runs: [], evidence: [], attempts: [], ...fields });

function mountWith(node: React.ReactNode, members: Member[] = [MAYA, THEO, SCOUT, QUILL]) {
  const api = Object.assign(fakeTodosApi(), {
    startPlanning: vi.fn(() => Promise.resolve(detail())),
    approvePlanning: vi.fn(() => Promise.resolve(detail())),
  });
  const view = mountTodos({ api, ws: fakeWorkspace({ members }), children: node });
  return { ...view, api };
}

/** Runs the call as the pane would, without the pane. */
const apply: ApplyAction = async (call) => {
  await call();
  return true;
};

describe("planning rules", () => {
  it.each([
    [61_000, 2],
    [60_000, 1],
    [1, 1],
    [0, 0],
    [-90_000, 0],
  ])("a deadline %i ms away shows %i min left", (away, left) => {
    const now = Date.parse("2026-03-29T00:30:00.000Z");
    expect(minutesLeft(new Date(now + away).toISOString(), now)).toBe(left);
  });

  it.each([
    ["@scout Round 2 of 7: your turn.", true],
    ["  @quill Round 10 of 10: your turn.  ", true],
    ["@scout Round 2 of 7: your turn. Also, the layout.", false],
    ["Round 2 of 7: your turn.", false],
    ["I'd start with the copy.", false],
  ])("tells a turn prompt from what a planner said: %s", (body, prompt) => {
    expect(isTurnPrompt(body)).toBe(prompt);
  });

  it("keeps nothing when every step stays, else the kept indexes in order", () => {
    expect(keptSteps([true, true, true])).toBeUndefined();
    expect(keptSteps([true, false, true])).toEqual([0, 2]);
    expect(keptSteps([false, false])).toEqual([]);
  });

  it("doesn't count turn prompts in what they said", () => {
    mountWith(
      <PlannersExchange
        messages={[
          { id: "1", authorId: "scout", body: "@scout Round 1 of 7: your turn." },
          { id: "2", authorId: "scout", body: "Copy first." },
          { id: "3", authorId: "quill", body: "@quill Round 1 of 7: your turn." },
        ]}
      />,
    );
    expect(screen.getByRole("button", { name: /What they said \(1\)/ })).toBeTruthy();
  });
});

describe("planning set-up", () => {
  it("can't start with a single agent the viewer may use", () => {
    mountWith(<PlanningSetup todo={todo("t")} apply={apply} onCancel={() => undefined} />, [MAYA, SCOUT]);
    expect(screen.getByText("Two to five. You need at least two agents you can use.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Start planning" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("offers only what a plain task has, and still sends every context key", async () => {
    const done = vi.fn();
    const { api } = mountWith(<PlanningSetup todo={todo("t")} apply={apply} onCancel={done} />);
    const ticks = screen.getByRole("group", { name: "What they're given" });
    expect([...ticks.querySelectorAll("button")].map((b) => b.textContent?.trim())).toEqual(["The task itself", "Its sub-tasks and linked tasks", "Its activity and comments"]);
    fireEvent.click(screen.getByRole("button", { name: /Its activity and comments/ }));
    for (const name of ["Quill", "Scout"]) {
      fireEvent.click(screen.getByRole("button", { name: "Add an agent to plan it" }));
      fireEvent.click(await screen.findByRole("option", { name }));
    }
    expect(screen.getByText("Two to five.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Start planning" }));
    await waitFor(() => expect(done).toHaveBeenCalled());
    expect(api.startPlanning).toHaveBeenCalledWith("t", {
      agentIds: ["quill", "scout"],
      brief: "",
      context: { thread: true, subtasks: true, activity: false, knowledge: true, repository: true },
      rounds: 7,
      minutes: 20,
    });
  });
});

describe("a plan to approve", () => {
  const planning: TodoPlanning = {
    id: "p1",
    state: "proposed",
    agentIds: ["scout", "quill"],
    agreedBy: ["scout", "quill"],
    plan: { approach: "Three passes.", steps: ["Copy", "Layout", "Check"], suggestedAgentId: "quill" },
    context: {},
  };

  it("approves with the suggested agent, sends no keep with every step, and can't approve with none", async () => {
    const { api } = mountWith(<PlanningCard todo={todo("t", { planning })} detail={null} apply={apply} canEdit />);
    const approve = screen.getByRole("button", { name: "Approve and hand off" }) as HTMLButtonElement;
    expect(screen.getByRole("button", { name: "Who carries it out" }).textContent).toContain("Quill (they suggest)");
    fireEvent.click(approve);
    await waitFor(() => expect(api.approvePlanning).toHaveBeenCalledWith("t", "quill", undefined));
    for (const n of [1, 2, 3]) fireEvent.click(screen.getByLabelText(`Leave out step ${n}`));
    expect(approve.disabled).toBe(true);
    fireEvent.click(screen.getByLabelText("Put back step 3"));
    fireEvent.click(approve);
    await waitFor(() => expect(api.approvePlanning).toHaveBeenLastCalledWith("t", "quill", [2]));
  });
});

describe("the agent card while agents plan", () => {
  it.each([
    [null, true],
    ["planning", false],
    ["proposed", false],
    ["escalated", false],
  ] as const)("planning %s offers a hand-off: %s", (state, offered) => {
    const planning: TodoPlanning | null = state ? { id: "p1", state, agentIds: ["scout", "quill"], agreedBy: [], context: {} } : null;
    mountWith(<TodoAgentCard todo={todo("t", { planning })} detail={detail()} apply={apply} onOpenTodo={() => undefined} />);
    expect(screen.queryByRole("button", { name: "Hand off" }) !== null).toBe(offered);
    expect(screen.queryByText("Hand it to an agent") !== null).toBe(offered);
  });
});
