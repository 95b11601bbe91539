import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Member } from "../../api/types";
import { fakeRunWorkspace, GATEWAYS, MEMBERS, RunProviders } from "../runs/testRuns";
import { ReporterFolders } from "./parts";
import type { FolderRow } from "./reporterRules";
import { StandInWizard } from "./StandInWizard";

const standIns = vi.hoisted(() => ({ mine: vi.fn(), create: vi.fn(), preview: vi.fn() }));
vi.mock("../thinClients", async (original) => ({ ...(await original<object>()), standInsApi: () => standIns }));
// The pickers load lazily; a plain field stands for them here.
vi.mock("../../schedule/slots", () => ({
  DateTimeField: (props: { value: Date | null; onChange: (d: Date) => void; "aria-label"?: string }) => (
    <input aria-label={props["aria-label"]} value={props.value ? props.value.toISOString() : ""} onChange={(e) => props.onChange(new Date(e.target.value))} />
  ),
}));

const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });

function workspace() {
  const ws = fakeRunWorkspace();
  return Object.assign(ws, {
    state: { ...ws.state, gateways: GATEWAYS, members: MEMBERS, workspace: { id: "w1", name: "Harbor Lab", capabilities: {} } },
    people: [MEMBERS.me, MEMBERS.ann],
    upsertMember: vi.fn(),
    conversationTitle: () => "DM",
    api: { ...ws.api, applyAgentAppearance: vi.fn((m: Member) => Promise.resolve(m)) },
  });
}

describe("StandInWizard", () => {
  beforeEach(() => {
    standIns.mine.mockReset();
    standIns.create.mockReset();
  });

  it("leads to the stand-in I already have", async () => {
    standIns.mine.mockResolvedValue({ agentId: "si1" });
    const onNavigate = vi.fn();
    render(
      <RunProviders workspace={workspace() as never}>
        <StandInWizard onNavigate={onNavigate} onCancel={vi.fn()} />
      </RunProviders>,
    );
    await settle();
    expect(screen.getByRole("heading", { name: "You have a stand-in" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Open my stand-in" }));
    expect(onNavigate).toHaveBeenCalledWith({ tab: "agents", agentId: "si1", agentTab: "times" });
  });

  it("checks places and times before it creates, and sends a time only when standing in from now on", async () => {
    standIns.mine.mockRejectedValue(new Error("offline")); // a failed check counts as none
    standIns.create.mockResolvedValue({ member: { id: "si2", kind: "agent", handle: "mia-stand-in", displayName: "Mia's stand-in" } });
    const onNavigate = vi.fn();
    render(
      <RunProviders workspace={workspace() as never}>
        <StandInWizard onNavigate={onNavigate} onCancel={vi.fn()} />
      </RunProviders>,
    );
    await settle();
    expect((screen.getByLabelText("Computer") as HTMLElement).textContent).toContain("mia-desk");
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    for (const place of ["Mentions in rooms", "Direct messages to you", "Group DMs", "Threads you're in"]) fireEvent.click(screen.getByText(place));
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    expect(screen.getByRole("alert").textContent).toBe("Pick at least one place it replies for you.");
    fireEvent.click(screen.getByText("Direct messages to you"));
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    expect(screen.getByText("While you're away, direct messages to you")).toBeTruthy();

    fireEvent.click(screen.getByText("Stand in for me from now on"));
    const from = screen.getByLabelText("From") as HTMLInputElement;
    fireEvent.change(screen.getByLabelText("Until"), { target: { value: from.value } });
    fireEvent.click(screen.getByRole("button", { name: "Create stand-in" }));
    expect(screen.getByRole("alert").textContent).toBe("It has to end after it starts.");
    fireEvent.change(screen.getByLabelText("From"), { target: { value: new Date(Date.now() - 7_200_000).toISOString() } });
    fireEvent.change(screen.getByLabelText("Until"), { target: { value: new Date(Date.now() - 3_600_000).toISOString() } });
    fireEvent.click(screen.getByRole("button", { name: "Create stand-in" }));
    expect(screen.getByRole("alert").textContent).toBe("Pick an end that hasn't passed yet.");
    expect(standIns.create).not.toHaveBeenCalled();

    fireEvent.click(screen.getByText("Stand in for me from now on"));
    fireEvent.click(screen.getByRole("button", { name: "Create stand-in" }));
    await settle();
    expect(standIns.create).toHaveBeenCalledWith({ gatewayId: "gw2", defaults: expect.objectContaining({ mode: "away", places: ["dms"] }) });
    expect(onNavigate).toHaveBeenCalledWith({ tab: "agents", agentId: "si2", agentTab: "times" });
  });
});

describe("ReporterFolders", () => {
  const row = (n: number, fields: Partial<FolderRow> = {}): FolderRow => ({ key: `k${n}`, name: "", path: "", notes: "", exclude: [], ...fields });
  const show = (rows: FolderRow[], onChange = vi.fn()) => {
    render(
      <RunProviders workspace={workspace() as never}>
        <ReporterFolders projects={rows} onChange={onChange} computer={null} />
      </RunProviders>,
    );
    return onChange;
  };

  it.each([
    ["follows the path while the name is its last part", row(1, { path: "~/code/api", name: "api" }), "~/code/web", "web"],
    ["follows the path while the name is empty", row(1, { path: "", name: "" }), "~/code/web", "web"],
    ["keeps a name someone gave it", row(1, { path: "~/code/api", name: "Backend" }), "~/code/web", "Backend"],
  ])("a changed path %s", (_, start, path, name) => {
    const onChange = show([start]);
    fireEvent.change(screen.getByLabelText("Folder 1"), { target: { value: path } });
    expect(onChange).toHaveBeenCalledWith([expect.objectContaining({ path, name })]);
  });

  it("adds folders up to ten and removes any but the last one left", () => {
    const nine = Array.from({ length: 9 }, (_, i) => row(i));
    const onChange = show(nine);
    fireEvent.click(screen.getByRole("button", { name: "Add a folder" }));
    expect(onChange.mock.calls[0]![0]).toHaveLength(10);
    fireEvent.click(screen.getByRole("button", { name: "Remove folder 3" }));
    expect(onChange.mock.calls[1]![0].map((r: FolderRow) => r.key)).not.toContain("k2");
  });

  it("offers no eleventh folder and no removal of a lone one", () => {
    show(Array.from({ length: 10 }, (_, i) => row(i)));
    expect(screen.queryByRole("button", { name: "Add a folder" })).toBeNull();
    document.body.innerHTML = "";
    show([row(1)]);
    expect(screen.queryByRole("button", { name: "Remove folder 1" })).toBeNull();
  });
});
