import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Gateway, Member } from "../api/types";
import { useWorkspace } from "../workspace/context";
import { ME, renderWorkspace, THEO } from "../workspace/testHarness";
import { caseBody, EVAL_POLL_MS, shouldPollEvals, useAgentEvals } from "./EvaluationSection";
import { handOverChoices, mayActOnOwnership, OwnershipSection, TakeOverDialog, takeOverComputers } from "./OwnershipSection";
import { visibleTabs } from "./pageRules";
import type { AgentEvals, EvalRun } from "./thinClients";
import { canPublish, publishState } from "./VersionsSection";

vi.setConfig({ testTimeout: 30_000 });
const SLOW = { timeout: 10_000 };

const PRIYA: Member = { id: "priya", kind: "human", handle: "priya", displayName: "Priya Nair" };

function agent(fields: Record<string, unknown> = {}): Member {
  return { id: "scout", kind: "agent", handle: "scout", displayName: "Scout", agent: { ownerMemberId: THEO.id, runtime: "claude-code", gatewayId: null, maintainers: [], ...fields } };
}

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });

let calls: { method: string; url: string; body: unknown }[] = [];
function answerFetch(answer: (method: string, url: string) => unknown) {
  calls = [];
  vi.spyOn(globalThis, "fetch").mockImplementation(async (input, init) => {
    const method = init?.method ?? "GET";
    const url = String(input);
    calls.push({ method, url, body: init?.body ? JSON.parse(String(init.body)) : undefined });
    return json(answer(method, url) ?? {});
  });
}

afterEach(() => vi.restoreAllMocks());

describe("who may act on an agent's ownership", () => {
  const member = { ...ME, role: "member" as const };
  it.each([
    ["the owner of a personal agent", agent({ ownerMemberId: ME.id }), member, true],
    ["a maintainer of a personal agent", agent({ maintainers: [ME.id] }), member, false],
    ["a maintainer of an agent whose owner left", agent({ maintainers: [ME.id], needsOwnerSince: "2025-01-01T00:00:00Z" }), member, true],
    ["its former owner once they are gone", agent({ ownerMemberId: ME.id, needsOwnerSince: "2025-01-01T00:00:00Z" }), member, false],
    ["a workspace owner of a workspace agent", agent({ ownership: "workspace" }), ME, true],
    ["a workspace owner of someone's personal agent", agent(), ME, false],
  ])("%s: %s", (_what, subject, me, expected) => {
    expect(mayActOnOwnership(subject, me)).toBe(expected);
  });

  it("offers the workspace unless the agent is already the workspace's, and the owner only once they left", () => {
    const people = [ME, THEO, PRIYA];
    expect(handOverChoices(agent(), people, "Harbor").map((c) => c.value)).toEqual(["workspace", ME.id, PRIYA.id]);
    expect(handOverChoices(agent({ ownership: "workspace" }), people, "Harbor").map((c) => c.value)).toEqual([ME.id, PRIYA.id]);
    expect(handOverChoices(agent({ needsOwnerSince: "2025-01-01T00:00:00Z" }), people, "Harbor").map((c) => c.value)).toEqual(["workspace", ME.id, THEO.id, PRIYA.id]);
  });

  it("shows the Ownership tab to maintainers and the owner, with the feature, for agents without a job", () => {
    const tabs = (subject: Member, me: Member, features = ["agent-ownership"]) => visibleTabs(subject, { me, features }).map((t) => t.id);
    expect(tabs(agent({ maintainers: [ME.id] }), member)).toContain("ownership");
    expect(tabs(agent(), member)).not.toContain("ownership");
    expect(tabs(agent({ ownerMemberId: ME.id }), member, [])).not.toContain("ownership");
    expect(tabs(agent({ ownerMemberId: ME.id, job: "stand_in" }), member)).not.toContain("ownership");
  });
});

function Ownership({ id }: { id: string }) {
  const ws = useWorkspace();
  const subject = ws.member(id);
  return subject ? <OwnershipSection agent={subject} /> : null;
}

describe("the Ownership tab", () => {
  beforeEach(() => answerFetch((method, url) => (url.endsWith("/api/agent-transfers") ? [] : method === "DELETE" ? agent({ maintainers: [] }) : {})));

  it("lets a maintainer of a personal agent only remove themselves", async () => {
    const subject = agent({ maintainers: [ME.id, PRIYA.id] });
    renderWorkspace({ members: [{ ...ME, role: "member" }, THEO, PRIYA, subject], children: <Ownership id="scout" /> });
    expect(await screen.findByText("Scout is Theo Park's: it runs on their computer with their login.", {}, SLOW)).toBeInTheDocument();
    expect(screen.getAllByRole("button", { name: "Remove" })).toHaveLength(1);
    expect(screen.queryByRole("button", { name: "Add" })).toBeNull();
    expect(screen.queryByText("Hand it over")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    await waitFor(() => expect(calls.some((c) => c.method === "DELETE" && c.url.endsWith(`/api/agents/scout/maintainers/${ME.id}`))).toBe(true));
  });

  it("shows a waiting hand-over with whom it waits for, and cancels it", async () => {
    answerFetch((_method, url) =>
      url.endsWith("/api/agent-transfers") ? [{ id: "x1", agentId: "scout", fromMemberId: ME.id, toKind: "workspace", toMemberId: null, createdAt: "2025-01-01T10:00:00Z", canAccept: true }] : {},
    );
    renderWorkspace({ members: [ME, THEO, agent({ ownerMemberId: ME.id })], children: <Ownership id="scout" /> });
    expect(await screen.findByText("Waiting for a workspace owner to accept", {}, SLOW)).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(await screen.findByRole("button", { name: "Ask them" })).toBeDisabled();
    expect(calls.some((c) => c.method === "POST" && c.url.endsWith("/api/agent-transfers/x1/cancel"))).toBe(true);
  });
});

describe("taking an agent over", () => {
  const box = (id: string, fields: Partial<Gateway>): Gateway => ({ id, name: id, kind: "computer", online: true, ownerMemberId: ME.id, ...fields });
  it("offers the workspace's computers for the workspace and my others for me", () => {
    const gateways = { a: box("a", { workspaceOwned: true }), b: box("b", {}), c: box("c", { ownerMemberId: THEO.id }) };
    expect(takeOverComputers(gateways, ME.id, true).map((g) => g.id)).toEqual(["a"]);
    expect(takeOverComputers(gateways, ME.id, false).map((g) => g.id)).toEqual(["b"]);
  });

  it("keeps Take it over disabled for the workspace without a workspace computer", async () => {
    answerFetch(() => ({}));
    const transfer = { id: "x1", agentId: "scout", fromMemberId: THEO.id, toKind: "workspace" as const, toMemberId: null, createdAt: "2025-01-01T10:00:00Z", canAccept: true };
    renderWorkspace({ members: [ME, THEO, agent()], children: <TakeOverDialog transfer={transfer} onClose={vi.fn()} /> });
    expect(await screen.findByText("No workspace computer yet", {}, SLOW)).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText("The company's Anthropic API key on the office server"), { target: { value: "Office key" } });
    expect(screen.getByRole("button", { name: "Take it over" })).toBeDisabled();
  });
});

describe("publishing versions", () => {
  const versions = (latest: number | null, unpublished: string[]) => ({
    versions: latest ? [{ id: "v", version: latest, summary: "", publishedAt: "", publishedBy: null, changes: [], config: {} as never }] : [],
    unpublished,
  });
  it.each([
    ["a first version", { summary: "First", versions: versions(null, []), blocked: false, isOwner: false, reason: "" }, true],
    ["a blank summary", { summary: "  ", versions: versions(null, []), blocked: false, isOwner: true, reason: "" }, false],
    ["nothing changed since the latest", { summary: "Again", versions: versions(2, []), blocked: false, isOwner: true, reason: "" }, false],
    ["a maintainer past the gate", { summary: "Fix", versions: versions(2, ["instructions"]), blocked: true, isOwner: false, reason: "Checked" }, false],
    ["the owner past the gate without a reason", { summary: "Fix", versions: versions(2, ["instructions"]), blocked: true, isOwner: true, reason: " " }, false],
    ["the owner past the gate with a reason", { summary: "Fix", versions: versions(2, ["instructions"]), blocked: true, isOwner: true, reason: "Checked" }, true],
  ])("%s", (_what, input, expected) => {
    expect(canPublish({ busy: false, ...input })).toBe(expected);
  });

  it("says what changed since the latest version", () => {
    expect(publishState(null)).toBe("Loading…");
    expect(publishState(versions(null, []))).toBe("Nothing is published yet.");
    expect(publishState(versions(3, ["instructions", "skills"]))).toBe("Changed since version 3: instructions, skills.");
    expect(publishState(versions(3, []))).toBe("Nothing changed since version 3.");
  });

  it("saves a case trimmed and without blank checks", () => {
    expect(caseBody({ name: " Short ", prompt: " Say hi ", checks: [{ kind: "includes", value: " hi " }, { kind: "excludes", value: "  " }], required: false })).toEqual({
      name: "Short",
      prompt: "Say hi",
      checks: [{ kind: "includes", value: "hi" }],
      required: false,
    });
  });
});

describe("evaluation polling", () => {
  const run = (status: string, results: string[]): EvalRun => ({
    id: "r",
    status,
    createdAt: "",
    passed: 0,
    total: results.length,
    current: true,
    results: results.map((s, n) => ({ caseId: `c${n}`, status: s, regression: false, checks: [], reviewedBy: null, reviewNote: "", output: null })),
  });
  const evals = (runs: EvalRun[]): AgentEvals => ({ cases: [], runs, gate: false, promotion: { allowed: true, reason: "" } });
  it.each([
    ["no runs", evals([]), false],
    ["a running run with a pending result", evals([run("running", ["passed", "pending"])]), true],
    ["a run still called running whose results are all decided", evals([run("running", ["passed", "failed"])]), false],
    ["a finished newest run over an older running one", evals([run("failed", ["failed"]), run("running", ["pending"])]), false],
  ])("%s", (_what, value, expected) => {
    expect(shouldPollEvals(value)).toBe(expected);
  });

  it("stops asking once the newest run has no pending result", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let n = 0;
    answerFetch(() => {
      n += 1;
      return evals([run(n < 3 ? "running" : "passed", [n < 3 ? "pending" : "passed"])]);
    });
    function Probe() {
      const { evals: value } = useAgentEvals("scout");
      return <p>{value ? value.runs[0]!.status : "none"}</p>;
    }
    renderWorkspace({ members: [ME, THEO, agent()], children: <Probe /> });
    expect(await screen.findByText("running", {}, SLOW)).toBeInTheDocument();
    await act(async () => void (await vi.advanceTimersByTimeAsync(EVAL_POLL_MS * 3)));
    expect(await screen.findByText("passed", {}, SLOW)).toBeInTheDocument();
    const asked = n;
    await act(async () => void (await vi.advanceTimersByTimeAsync(EVAL_POLL_MS * 4)));
    expect(n).toBe(asked);
    vi.useRealTimers();
  });
});

describe("the agent directory and copying", () => {
  it("says a failed load with Try again, then lists what can be used or copied", async () => {
    const { AgentDirectory } = await import("./AgentDirectory");
    let asked = 0;
    vi.spyOn(globalThis, "fetch").mockImplementation(async () => {
      asked += 1;
      if (asked === 1) return json({ error: "down" }, 500);
      return json([
        {
          agentId: "quill",
          name: "Quill",
          handle: "quill",
          purpose: "Reviews",
          latestVersion: { id: "v2", version: 2, summary: "Tests too" },
          canUse: false,
          canCopy: true,
          examples: [{ request: "Check my PR", outcome: "A review" }],
          online: true,
          runsOn: "Theo Park's studio",
          teammatesRun: "isolated",
          requiresApproval: true,
          projects: [],
        },
      ]);
    });
    renderWorkspace({ members: [ME, THEO], children: <AgentDirectory onNavigate={vi.fn()} /> });
    fireEvent.click(await screen.findByRole("button", { name: "Try again" }, SLOW));
    expect(await screen.findByText("Online · Runs on Theo Park's studio · teammates' requests run isolated · its owner approves your requests first · Latest: Tests too", {}, SLOW)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Open" })).toBeNull();
    expect(screen.getByText("“Check my PR” → A review")).toBeInTheDocument();
  });

  it("checks the version against the chosen computer and copies with the trimmed name", async () => {
    const { CopyAgentDialog } = await import("./AgentDirectory");
    answerFetch((method, url) => {
      if (url.includes("/check")) return [{ kind: "mcp", name: "linear", detail: "Add your own linear MCP server." }];
      if (method === "POST" && url.endsWith("/copy")) return { agent: { id: "mine", kind: "agent", handle: "mine", displayName: "Mine", agent: { ownerMemberId: ME.id } }, missing: [] };
      return {};
    });
    const onMade = vi.fn();
    const box: Gateway = { id: "g1", name: "maya-box", kind: "computer", online: true, ownerMemberId: ME.id };
    renderWorkspace({
      members: [ME, THEO],
      prepare: (api) => Object.assign(api, { gateways: vi.fn(() => Promise.resolve([box])), applyAgentAppearance: vi.fn((m: Member) => Promise.resolve(m)) }),
      children: <CopyAgentDialog agentName="Quill" versionId="v2" version={2} onClose={vi.fn()} onMade={onMade} />,
    });
    expect(await screen.findByText("Add your own linear MCP server.", {}, SLOW)).toBeInTheDocument();
    await waitFor(() => expect(calls.some((c) => c.url.includes("/api/agent-configs/v2/check?gatewayId=g1"))).toBe(true));
    fireEvent.change(screen.getByDisplayValue("My Quill"), { target: { value: "  Mine  " } });
    fireEvent.click(screen.getByRole("button", { name: "Make my agent" }));
    await waitFor(() => expect(onMade).toHaveBeenCalledWith("mine"));
    expect(calls.find((c) => c.url.endsWith("/copy"))?.body).toEqual({ name: "Mine", gatewayId: "g1" });
  });
});
