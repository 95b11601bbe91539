import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Approval, PermissionRequest, Run } from "../../api/types";
import { AgentRunCard } from "./AgentRunCard";
import { PermissionRequestCard } from "./PermissionCards";
import { fakeRunWorkspace, GATEWAYS, run, RunProviders, type RunWorld } from "./testRuns";

function show(theRun: Run, world: RunWorld = {}) {
  const workspace = fakeRunWorkspace({ runs: [theRun, ...(world.runs ?? [])], ...world });
  const view = render(
    <RunProviders workspace={workspace}>
      <AgentRunCard run={theRun} />
    </RunProviders>,
  );
  return { workspace, ...view };
}

const expand = () => fireEvent.click(screen.getByRole("button", { name: "Expand" }));

describe("AgentRunCard", () => {
  it.each<[string, Run, RunWorld, string[], string[]]>([
    [
      "a run waiting for its offline computer",
      run({ status: "queued", waitReason: "computer_offline", startedAt: null }),
      {},
      ["Scout is waiting for Ann's laptop to come online", "Last seen never · ann-mbp · Ann's", "Ask Ann to wake the computer", "Requests expire after 24 hours.", "Notify me when it starts"],
      [],
    ],
    ["a paused agent", run({ status: "queued", waitReason: "paused", startedAt: null }), {}, ["Scout is paused · it starts when resumed"], ["ahead"]],
    ["position 0", run({ status: "queued", position: 0, startedAt: null }), {}, ["Scout is queued", "Waiting for the current run to finish"], ["0 ahead"]],
    [
      "position 1 behind a running request elsewhere",
      run({ status: "queued", position: 1, startedAt: null }),
      { runs: [run({ id: "busy", status: "running", roomId: "gone" })] },
      ["Scout is queued · 1 ahead", "Waiting for the current run to finish", "Scout is working on “another request” · another conversation"],
      [],
    ],
    ["declined without an error", run({ status: "declined" }), {}, ["Scout didn't run: its owner declined. Ask again, or use another agent.", "Try again"], []],
    [
      "an attention step",
      run({ activity: [{ kind: "attention", text: "Wants to run rm", at: new Date().toISOString() }] }),
      {},
      ["Scout is waiting for your approval in Claude Code", "Approve or deny it in Claude Code, and it carries on."],
      [],
    ],
    [
      "a step someone else must allow",
      run({ permissions: [{ id: "p1", deciderIds: ["ann"], summary: "Push to main", expiresAt: new Date(Date.now() + 60_000).toISOString() }] }),
      {},
      ["Scout is waiting for Ann to allow a step", "Scout is waiting for Ann to allow: Push to main"],
      ["Allow for this run"],
    ],
    [
      "a teammate's view of a run waiting for approval",
      run({ status: "approval", requestedBy: "me" }),
      {},
      ["Scout is waiting for Ann to approve this run.", "Cancel"],
      ["Approve"],
    ],
    [
      "a backup approver's view",
      run({ status: "approval", requestedBy: "ann" }),
      { approvals: [{ run: run({ status: "approval" }), text: "", where: "#general" } as Approval] },
      ["Ann wants to use Scout on Ann's laptop. It will read the thread.", "Approve", "Decline"],
      ["Cancel"],
    ],
    [
      "the owner's view, with a possessive computer name",
      run({ status: "approval", agentMemberId: "mine", requestedBy: "ann" }),
      { gateways: { ...GATEWAYS, gw2: { ...GATEWAYS.gw2!, name: "Mia's laptop" } } },
      ["Ann wants to use Helper on your laptop. It will read the thread."],
      ["Mia's"],
    ],
  ])("%s", (_name, theRun, world, shows, hides) => {
    const { container } = show(theRun, world);
    if (screen.queryByRole("button", { name: "Expand" }) && theRun.status === "queued") expand();
    const text = (container.textContent ?? "").replace(/\s+/g, " ");
    for (const wanted of shows) expect(text).toContain(wanted);
    for (const unwanted of hides) expect(text).not.toContain(unwanted);
  });

  it("shows the hand, not a face, for an attention step", () => {
    const { container } = show(run({ activity: [{ kind: "attention", text: "Wants to run rm", at: new Date().toISOString() }] }));
    expect(container.querySelector(".qv-run--human")).toBeNull();
    expect(container.querySelector(".qv-run__face")).toBeNull();
  });

  it("offers another agent outside agent chats only, and reassigning toasts", async () => {
    const waiting = run({ status: "queued", waitReason: "computer_offline", startedAt: null });
    const room = show(waiting);
    expand();
    fireEvent.click(screen.getByRole("button", { name: "Ask Helper instead" }));
    await act(async () => undefined);
    expect(room.workspace.api.reassignRun).toHaveBeenCalledWith("run1", "mine");
    expect(screen.getByText("Asked Helper instead")).toBeTruthy();
    room.unmount();

    show({ ...waiting, roomId: "c1" });
    expand();
    expect(screen.queryByRole("button", { name: /instead/ })).toBeNull();
  });

  it("turns a failed action into a danger toast and leaves the card as it was", async () => {
    const { workspace, container } = show(run({ status: "failed", error: "The tests didn't pass." }));
    workspace.api.retryRun.mockImplementationOnce(() => Promise.reject(new Error("The agent is paused.")));
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await act(async () => undefined);
    expect(screen.getByText("The agent is paused.")).toBeTruthy();
    expect(container.textContent).toContain("Scout couldn't finish: The tests didn't pass.");
  });
});

function request(fields: Partial<PermissionRequest> = {}): PermissionRequest {
  return {
    id: "p1",
    status: "pending",
    agentMemberId: "scout",
    runId: "run1",
    roomId: "r1",
    tool: "Bash",
    summary: "Run the tests",
    input: { command: "npm test" },
    suggestedRule: "Bash(npm test)",
    deciderIds: ["me"],
    expiresAt: new Date(Date.now() + 600_000).toISOString(),
    createdAt: new Date().toISOString(),
    ...fields,
  } as PermissionRequest;
}

function showRequest(req: PermissionRequest) {
  const workspace = fakeRunWorkspace({ permissions: [req] });
  const view = render(
    <RunProviders workspace={workspace}>
      <PermissionRequestCard request={req} agentName="Scout" />
    </RunProviders>,
  );
  return { workspace, ...view };
}

describe("PermissionRequestCard", () => {
  it.each([
    [600, false],
    [601, true],
  ])("an input of %i characters is cut: %s", (length, cut) => {
    const { container } = showRequest(request({ input: { command: "x".repeat(length) } }));
    const shown = container.querySelector(".qv-perm__input")!.textContent!;
    expect(shown).toBe(cut ? `${"x".repeat(600)}…` : "x".repeat(length));
    expect(screen.queryByRole("button", { name: "Show all" }) !== null).toBe(cut);
    if (cut) {
      fireEvent.click(screen.getByRole("button", { name: "Show all" }));
      expect(container.querySelector(".qv-perm__input--all")!.textContent).toHaveLength(601);
    }
  });

  it("shows the input as text, never as markup", () => {
    const { container } = showRequest(request({ input: { command: "<img src=x onerror=alert(1)>" } }));
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector(".qv-perm__input")!.textContent).toBe("<img src=x onerror=alert(1)>");
  });

  it("sends one decision at a time and says what it did", async () => {
    let answer: () => void = () => undefined;
    const { workspace } = showRequest(request());
    workspace.api.decidePermission.mockImplementationOnce(() => new Promise((done) => (answer = () => done({}))));
    fireEvent.click(screen.getByRole("button", { name: "Allow" }));
    expect(screen.getByRole("button", { name: "Allowing…" })).toHaveProperty("disabled", true);
    for (const button of screen.getAllByRole("button")) expect(button).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByRole("button", { name: "Deny" }));
    expect(workspace.api.decidePermission).toHaveBeenCalledTimes(1);
    await act(async () => answer());
    expect(screen.getByText("Allowed")).toBeTruthy();
    // The card stays until the list drops it.
    expect(screen.getByRole("group", { name: "Scout asks to: Run the tests" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Always allow/ }));
    await act(async () => undefined);
    expect(workspace.api.decidePermission).toHaveBeenLastCalledWith("p1", "allow_always");
    expect(screen.getByText("Scout may now always Bash(npm test)")).toBeTruthy();
  });

  it("offers Deny, Allow for this run and Allow without a suggested rule", () => {
    showRequest(request({ suggestedRule: "" }));
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["Deny", "Allow for this run", "Allow"]);
  });
});
