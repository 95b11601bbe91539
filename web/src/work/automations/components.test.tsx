import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Conversation, Member, Message } from "../../api/types";
import { ToastProvider } from "../../ui";
import { WorkspaceContext, type WorkspaceValue } from "../../workspace/context";
import { readAutomations } from "./read";
import type { Automation, AutomationRun } from "./types";

const fake = vi.hoisted(() => ({
  list: vi.fn(),
  get: vi.fn(),
  runs: vi.fn(),
  revisions: vi.fn(),
  deliveries: vi.fn(),
  proposal: vi.fn(),
  dismissProposal: vi.fn(),
  run: vi.fn(),
  pause: vi.fn(),
  resume: vi.fn(),
  decideDeliveries: vi.fn(),
}));
vi.mock("./api", () => ({ useAutomationsApi: () => fake, createAutomationsApi: () => fake }));

import { AutomationBudgetMeter, AutomationDetail, AutomationRunRow } from "./AutomationDetail";
import { AutomationEditor } from "./AutomationEditor";
import { AutomationsNavItem } from "./AutomationsNavItem";
import { AutomationsPage } from "./AutomationsPage";
import { AutomationProposalCard, AutomationRunMarker } from "./messageCards";
import { PersistentMap } from "../../lib/persistentMap";

const MAYA: Member = { id: "maya", kind: "human", handle: "maya", displayName: "Maya Chen", role: "owner" };
const SCOUT = { id: "scout", kind: "agent", handle: "scout", displayName: "Scout", agent: { ownerMemberId: "maya" } } as Member;
const general: Conversation = { id: "general", kind: "room", name: "general", memberIds: ["maya"] };

function workspace(conversations: Record<string, Conversation> = { general }): WorkspaceValue {
  const members = [MAYA, SCOUT];
  const member = (id: string | null | undefined) => members.find((m) => m.id === id);
  return {
    me: MAYA,
    account: { server: "https://x", token: "t" },
    connection: "online",
    state: { workspace: { id: "w", name: "W", capabilities: { features: ["automations"] } }, conversations: PersistentMap.from(conversations), archived: {}, runs: {}, activeConversationId: null },
    member,
    displayName: (id: string | null | undefined) => member(id)?.displayName ?? "someone",
    agents: [SCOUT],
    people: [MAYA],
    canUseAgent: () => true,
    agentOnline: () => true,
  } as unknown as WorkspaceValue;
}

const wrap = (node: ReactNode, ws = workspace()) =>
  render(
    <ToastProvider>
      <WorkspaceContext.Provider value={ws}>{node}</WorkspaceContext.Provider>
    </ToastProvider>,
  );

const automation = (id: string, fields: Partial<Automation> = {}): Automation => ({
  id,
  name: id,
  roomId: "general",
  agentId: "scout",
  instructions: "Post a digest.",
  createdBy: "maya",
  canEdit: true,
  revision: 1,
  authoringThreadId: null,
  destination: "main",
  schedule: null,
  scheduleLabel: null,
  timeZone: "UTC",
  nextRunAt: null,
  webhook: false,
  hook: null,
  keepSession: false,
  failureLimit: 3,
  consecutiveFailures: 0,
  budget: null,
  paused: false,
  lastRun: null,
  ...fields,
});

const run = (fields: Partial<AutomationRun> = {}): AutomationRun => ({
  id: "r1",
  status: "completed",
  trigger: "schedule",
  triggeredBy: "maya",
  createdAt: "2026-03-05T09:00:00Z",
  durationMs: 48_000,
  costUsd: 0.03,
  revision: 1,
  runId: null,
  roomId: "general",
  ...fields,
});

beforeEach(() => {
  for (const mock of Object.values(fake)) mock.mockReset();
  fake.runs.mockResolvedValue({ runs: [], more: false });
  fake.revisions.mockResolvedValue([]);
  fake.deliveries.mockResolvedValue([]);
});

describe("the budget meter", () => {
  it("fills to the end and says it's used up when 60 of 50 runs went", () => {
    wrap(<AutomationBudgetMeter automation={{ budget: { period: "week", runs: 50, minutes: null, action: "pause" }, budgetUse: { runs: 60, minutes: 3, state: "over" } }} />);
    expect(screen.getByRole("progressbar", { name: "Budget used this week" })).toHaveAttribute("aria-valuenow", "100");
    expect(screen.getByText("Used up this week").tagName).toBe("B");
    expect(screen.getByText(/60 of 50 runs/)).toBeInTheDocument();
    expect(screen.queryByText(/minutes/)).toBeNull();
    expect(screen.getByText(/Pauses when used/)).toBeInTheDocument();
  });
});

describe("the detail", () => {
  it("keeps Replay disabled while paused, with held calls listed", async () => {
    fake.deliveries.mockResolvedValue([{ id: "h1", receivedAt: "2026-03-05T09:00:00Z", preview: '{"version":"1.0"}' }]);
    const paused = automation("Deploy notes", { webhook: true, hook: { hint: "ab12", signed: true, held: 1 }, paused: true, pausedReason: "manual", pausedBy: "maya" });
    wrap(<AutomationDetail automation={paused} onChanged={vi.fn()} onRemoved={vi.fn()} onEdit={vi.fn()} onClose={vi.fn()} />);
    expect(await screen.findByText('{"version":"1.0"}')).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Replay" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Replay" }).parentElement).toHaveAttribute("title", "Resume it first");
    expect(screen.getByRole("button", { name: "Run now" })).toBeDisabled();
    expect(screen.getByText(/Its URL ends in …ab12/)).toBeInTheDocument();
  });

  it("names who ran a run by hand, and nobody for a scheduled one", () => {
    const { rerender } = wrap(<ul><AutomationRunRow run={run({ trigger: "schedule", triggeredBy: "maya" })} timeZone="UTC" open={false} /></ul>);
    expect(screen.getByRole("button").textContent).not.toContain("Maya");
    rerender(
      <ToastProvider>
        <WorkspaceContext.Provider value={workspace()}>
          <ul>
            <AutomationRunRow run={run({ trigger: "manual", triggeredBy: "maya" })} timeZone="UTC" open={false} />
          </ul>
        </WorkspaceContext.Provider>
      </ToastProvider>,
    );
    expect(screen.getByRole("button").textContent).toContain("Run now · Maya Chen");
  });
});

const systemMessage = (system: Message["system"], fields: Partial<Message> = {}): Message =>
  ({ id: "m1", roomId: "general", parentId: null, authorMemberId: null, kind: "system", body: "", createdAt: "2026-03-05T09:00:00Z", system, ...fields }) as Message;

describe("message cards", () => {
  it("a scheduled run's line names no person; a Run now line names who ran it", () => {
    const line = (trigger: string) => systemMessage({ event: "automation_run", automation: { id: "a1", name: "Digest", trigger, runRecordId: "r1" }, agentId: "scout", actorId: "maya" });
    const { unmount } = wrap(<AutomationRunMarker message={line("schedule")} />);
    expect(screen.getByText(/Schedule · Scout/)).toBeInTheDocument();
    expect(screen.queryByText(/Maya/)).toBeNull();
    unmount();
    wrap(<AutomationRunMarker message={line("manual")} />);
    expect(screen.getByText(/Run now by Maya Chen · Scout/)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "View run" })).toBeInTheDocument();
  });

  it("a proposal for a room the reader left can't be saved from the card", async () => {
    fake.proposal.mockResolvedValue({ id: "p1", status: "open", roomId: "secret", threadRootId: "t1", agentId: "scout", definition: { name: "Digest", schedule: null, destination: "authoring", instructions: "Post." }, decidedBy: null });
    const message = systemMessage({ event: "automation_proposal", automation: { name: "Digest", proposalId: "p1", proposalStatus: "open" }, agentId: "scout" });
    wrap(<AutomationProposalCard message={message} />);
    const card = screen.getByRole("group", { name: "Proposed automation: Digest" });
    await waitFor(() => expect(within(card).getByText("When someone runs it")).toBeInTheDocument());
    const review = within(card).getByRole("button", { name: "Review and save" });
    expect(review).toBeDisabled();
    expect(review.parentElement).toHaveAttribute("title", "You're not in the room it's for.");
    expect(within(card).getByText(/^Scout proposes an automation · /)).toBeInTheDocument();
    expect(card.textContent).not.toContain("for #");
  });
});

describe("the page", () => {
  it("counts the same automations under Needs a look as the sidebar's mark", async () => {
    const list = [
      automation("Failing", { paused: true, pausedReason: "failures", consecutiveFailures: 3 }),
      automation("By hand", { paused: true, pausedReason: "manual" }),
      automation("Healthy"),
      automation("Agentless", { agentId: null }),
    ];
    fake.list.mockResolvedValue(list);
    wrap(
      <>
        <AutomationsNavItem active={false} onOpen={vi.fn()} />
        <AutomationsPage />
      </>,
    );
    expect(await screen.findByRole("tab", { name: /Needs a look 2/ })).toBeInTheDocument();
    expect(screen.getByRole("img", { name: "2 need a look" })).toBeInTheDocument();
    expect(screen.getByTitle("Automations: 2 need a look")).toBeInTheDocument();
  });

  it("chooses a focused automation once the list holds it, and closes a chosen row on a second click", async () => {
    fake.list.mockResolvedValueOnce([automation("Digest")]).mockResolvedValue([automation("Digest"), automation("Fresh", { id: "fresh" })]);
    fake.runs.mockResolvedValue({ runs: [run({ id: "r9", output: "The run's answer." })], more: false });
    const onFocused = vi.fn();
    wrap(<AutomationsPage focus={{ automationId: "fresh", runId: "r9" }} onFocused={onFocused} />);
    await screen.findByText("Digest");
    expect(onFocused).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("complementary")).toBeNull();
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    const detail = await screen.findByRole("complementary", { name: "Fresh" });
    expect(await within(detail).findByText("The run's answer.")).toBeInTheDocument();

    const row = screen.getAllByRole("button", { pressed: true })[0]!;
    fireEvent.click(row);
    expect(screen.queryByRole("complementary")).toBeNull();
  });
});

describe("the editor", () => {
  it("stops at the first missing field, and waits for a budget limit before Review", async () => {
    wrap(<AutomationEditor roomId="general" onClose={vi.fn()} onSaved={vi.fn()} />);
    fireEvent.click(screen.getByRole("button", { name: "Review" }));
    expect(screen.getByRole("alert")).toHaveTextContent("Give it a name.");
    fireEvent.change(screen.getByPlaceholderText("Morning digest"), { target: { value: "Digest" } });
    fireEvent.click(screen.getByRole("button", { name: "Review" }));
    expect(screen.getByRole("alert")).toHaveTextContent("Say what it should do.");
    expect(fake.list).not.toHaveBeenCalled();

    fireEvent.click(screen.getByText("Sessions, failures and budget"));
    fireEvent.click(screen.getByRole("switch", { name: /Limit how much it runs/ }));
    const runs = screen.getByLabelText("Most runs");
    fireEvent.change(runs, { target: { value: "250000" } });
    expect(runs).toHaveValue("100000");
    fireEvent.change(runs, { target: { value: "0" } });
    expect(screen.getByRole("button", { name: "Review" })).toBeDisabled();
  });
});

describe("automations with fields of the wrong type", () => {
  it("the page draws the ones it can read, and a run's line draws with a name that isn't text", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    fake.list.mockResolvedValue(
      readAutomations([
        { id: "a1", name: { html: "<b>x</b>" } },
        { id: "a2", name: "Digest", roomId: 5, schedule: { kind: "weekly", days: "weekdays" }, budget: { period: "week", runs: "10" }, lastRun: { status: 3 } },
      ]),
    );
    wrap(<AutomationsPage />);
    expect(await screen.findByText("Digest")).toBeInTheDocument();
    wrap(<AutomationRunMarker message={systemMessage({ event: "automation_run", automation: { id: "a2", name: { html: "<b>x</b>" }, trigger: 5 }, agentId: "scout" })} />);
    expect(screen.getByText(/its agent|Scout/)).toBeInTheDocument();
  });
});
