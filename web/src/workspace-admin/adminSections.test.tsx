import { fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Member } from "../api/types";
import type { SectionProps } from "../settings/sectionProps";
import { ME, THEO, renderWorkspace } from "../workspace/testHarness";
import type { AuditEvent } from "./adminRules";
import { AuditSection } from "./AuditSection";
import { InvitationsSection } from "./InvitationsSection";
import { MembersSection } from "./MembersSection";

const removal = vi.hoisted(() => ({ removeMember: vi.fn() }));
vi.mock("../agents/ownershipApi", () => ({ useAgentOwnershipApi: () => removal }));

const props = { go: vi.fn(), onNavigate: vi.fn() } as unknown as SectionProps;
const QUILL: Member = { id: "quill", kind: "agent", handle: "quill", displayName: "Quill", agent: { ownerMemberId: THEO.id } as Member["agent"] };

const events = (n: number, from = 0): AuditEvent[] =>
  Array.from({ length: n }, (_, i) => ({ id: `e${from + i}`, action: "agent.paused", at: new Date(Date.UTC(2026, 11, 1) - (from + i) * 60_000).toISOString(), actorKind: "person", actorId: ME.id, agentId: null, requesterId: null }));

describe("members", () => {
  it("makes an owner through the dialog and takes the answer in", async () => {
    const setMemberRole = vi.fn(() => Promise.resolve({ ...THEO, role: "owner" }));
    const { workspace } = renderWorkspace({
      members: [ME, THEO],
      features: ["agent-ownership"],
      prepare: (api) => Object.assign(api, { setMemberRole }),
      children: <MembersSection {...props} />,
    });
    fireEvent.click(await screen.findByRole("button", { name: "More for Theo Park" }));
    fireEvent.click(await screen.findByRole("menuitem", { name: "Make owner" }));
    const dialog = screen.getByRole("dialog", { name: "Make Theo Park an owner?" });
    fireEvent.click(dialog.querySelector("button.qv-btn--primary")!);
    await waitFor(() => expect(setMemberRole).toHaveBeenCalledWith("theo", "owner"));
    expect(await screen.findByText("Theo Park is now an owner")).toBeInTheDocument();
    expect(workspace().state.members.theo?.role).toBe("owner");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("removes a person with agents, counts them in the toast, and lets a failure be tried again", async () => {
    removal.removeMember.mockReset();
    removal.removeMember.mockRejectedValueOnce(new Error("The server is busy.")).mockResolvedValueOnce({ agentsWaiting: 1 });
    renderWorkspace({ members: [ME, THEO, QUILL], features: ["agent-ownership"], children: <MembersSection {...props} /> });
    fireEvent.click(await screen.findByRole("button", { name: "More for Theo Park" }));
    fireEvent.click(await screen.findByRole("menuitem", { name: "Remove from workspace" }));
    const dialog = screen.getByRole("dialog", { name: "Remove Theo Park?" });
    expect(dialog).toHaveTextContent("Their 1 agent pause, without their MCP servers or private memories");
    const remove = () => fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    remove();
    expect(await screen.findByText("The server is busy.")).toBeInTheDocument();
    remove();
    expect(await screen.findByText("Theo Park was removed. 1 agent wait for a new owner.")).toBeInTheDocument();
    expect(removal.removeMember).toHaveBeenCalledTimes(2);
  });

  it.each([
    [7, false],
    [8, true],
  ])("with %i people the search is shown: %s", async (count, shown) => {
    const people = [ME, ...Array.from({ length: count - 1 }, (_, i): Member => ({ id: `p${i}`, kind: "human", handle: `p${i}`, displayName: `Person ${i}` }))];
    renderWorkspace({ members: people, children: <MembersSection {...props} /> });
    await screen.findByText(`${count} people in Harbor Lab. Open someone for their profile. Agents are under Agents.`);
    expect(screen.queryByRole("textbox", { name: "Search members" }) !== null).toBe(shown);
  });
});

describe("invitations", () => {
  it("sends every address once and keeps only the failed one", async () => {
    const sendInvites = vi.fn(() => Promise.resolve({ sent: ["a@x.io", "c@x.io"], failed: ["b@bounce.example"] }));
    const withMail = { id: "w1", name: "Harbor Lab", capabilities: { files: false, mail: true, maxUploadBytes: 0, transcription: "off", features: [] } };
    renderWorkspace({ prepare: (api) => Object.assign(api, { sendInvites, workspace: vi.fn(() => Promise.resolve(withMail)) }), children: <InvitationsSection {...props} /> });
    const field = await screen.findByRole("textbox", { name: "Email addresses to invite" });
    fireEvent.change(field, { target: { value: "a@x.io; b@bounce.example,,c@x.io" } });
    fireEvent.click(screen.getByRole("button", { name: "Send invite" }));
    await waitFor(() => expect(sendInvites).toHaveBeenCalledWith(["a@x.io", "b@bounce.example", "c@x.io"]));
    await waitFor(() => expect(field).toHaveValue("b@bounce.example"));
    // One toast shows at a time, so the addresses sent to and the one that failed are told together.
    expect(screen.getByText("Invite sent to a@x.io, c@x.io. Couldn't email b@bounce.example. Share the code instead.")).toBeInTheDocument();
  });
});

describe("audit trail", () => {
  it("offers Older after exactly 50 events, and hides it once nothing older comes", async () => {
    const audit = vi.fn((filters: { before?: string }) => Promise.resolve({ events: filters.before ? [] : events(50) }));
    renderWorkspace({
      prepare: (api) => Object.assign(api, { audit, pauseState: () => Promise.resolve({ workspacePausedAt: null, pausedAgentIds: [] }) }),
      children: <AuditSection />,
    });
    fireEvent.click(await screen.findByRole("button", { name: "Older" }));
    await waitFor(() => expect(audit).toHaveBeenLastCalledWith({ before: events(50)[49]!.at, limit: 50 }));
    await waitFor(() => expect(screen.queryByRole("button", { name: "Older" })).toBeNull());
    expect(screen.getAllByText("Maya Chen paused an agent")).toHaveLength(50);
  });

  it("shows no Older button under a page of 49", async () => {
    renderWorkspace({
      prepare: (api) => Object.assign(api, { audit: () => Promise.resolve({ events: events(49) }), pauseState: () => Promise.reject(new Error("no")) }),
      children: <AuditSection />,
    });
    expect(await screen.findAllByText("Maya Chen paused an agent")).toHaveLength(49);
    expect(screen.queryByRole("button", { name: "Older" })).toBeNull();
    expect(screen.queryByText("Pause the workspace")).toBeNull();
  });
});
