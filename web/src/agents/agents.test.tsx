import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Gateway, Member } from "../api/types";
import { ToastProvider } from "../ui";
import { useWorkspace } from "../workspace/context";
import { ME, renderWorkspace, THEO } from "../workspace/testHarness";
import { AbilitiesSection } from "./AbilitiesSection";
import { AcpCommandField } from "./acpFields";
import { AgentSwitcher } from "./AgentSwitcher";
import { AGENT_FIELD_GROUPS, cleanStarters, formToServer, useAgentForm, type AgentForm } from "./agentForm";
import { forgetAgentCapabilities } from "./hooks";
import { agentFormValues, type AcpCommand } from "./model";
import { createBody, NewAgentWizard } from "./NewAgentWizard";
import { agentReadiness, tabMeta, visibleTabs, type AgentTabId, type TabCounts } from "./pageRules";
import { RunsOnSection } from "./RunsOnSection";
import { OwnerApprovalSections } from "./runs/ApprovalSections";
import { SharingSection, sharingBody, sharingChanges, type SharingChoice } from "./SharingSection";
import { forgetToolCatalogs } from "./tools";
import { InheritsSection } from "./InheritsSection";
import { ToolsSection } from "./ToolsSection";

afterEach(() => forgetAgentCapabilities());

// The machine running the tests may be busy: waits are generous, and nothing here measures time.
const SLOW = { timeout: 10_000 };
vi.setConfig({ testTimeout: 30_000 });

const CAPS = {
  templates: [
    { id: "researcher", label: "Researcher", description: "Reads.", accessLevel: "read_only", commandGroups: ["git-read"], web: true },
    { id: "repo_helper", label: "Repository helper", description: "Reviews.", accessLevel: "edit", commandGroups: ["git-read", "tests"], web: true },
    { id: "builder", label: "Builder", description: "Builds.", accessLevel: "full", commandGroups: [], web: true },
  ],
  groups: [
    { id: "git-read", label: "Read the Git history", description: "git log", writes: false, network: false },
    { id: "tests", label: "Run the test suite", description: "npm test", writes: true, network: false },
  ],
};

const BOX: Gateway = { id: "g1", name: "maya-box", kind: "computer", online: true, ownerMemberId: ME.id, info: { runtimes: [{ runtime: "claude-code", version: "2.1.0" }] } };

function agent(id: string, fields: Record<string, unknown> = {}, member: Partial<Member> = {}): Member {
  return {
    id,
    kind: "agent",
    handle: id,
    displayName: id.charAt(0).toUpperCase() + id.slice(1),
    ...member,
    agent: { ownerMemberId: ME.id, runtime: "claude-code", gatewayId: "g1", shareMode: "private", template: "researcher", accessLevel: "read_only", commandGroups: ["git-read"], web: true, ...fields },
  };
}

function withApi(extra: Record<string, unknown>) {
  return (api: Record<string, unknown>) =>
    Object.assign(api, {
      gateways: vi.fn(() => Promise.resolve([BOX])),
      capabilities: vi.fn(() => Promise.resolve(CAPS)),
      computerSetup: vi.fn(() => Promise.resolve({ defaults: null, inventory: null })),
      permissionRules: vi.fn(() => Promise.resolve([])),
      ...extra,
    });
}

describe("the new-agent wizard", () => {
  it("goes through its steps, suggests a template from the purpose and sends no untouched handle", async () => {
    const created = agent("zoe-bot");
    const createAgent = vi.fn(() => Promise.resolve(created));
    const onNavigate = vi.fn();
    renderWorkspace({
      prepare: withApi({ createAgent }),
      children: <WizardWhenReady onNavigate={onNavigate} />,
    });
    const name = await screen.findByLabelText("Name", {}, SLOW);
    expect(screen.getByRole("button", { name: "Next" })).toBeDisabled();
    fireEvent.change(name, { target: { value: "Zoë Bot" } });
    expect(document.querySelector(".ag-wizard__handle code")).toHaveTextContent("@zoe-bot");
    await screen.findByText("Repository helper", {}, SLOW);
    fireEvent.change(screen.getByLabelText(/^Purpose/), { target: { value: "Review PRs and fix CI" } });
    expect(within(screen.getByRole("radiogroup", { name: "Starts as" })).getByRole("radio", { name: /Repository helper/ })).toBeChecked();
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    expect(screen.getByRole("heading", { name: "Where does it run?" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    expect(screen.getByRole("heading", { name: "Ready to create Zoë Bot?" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Create agent" }));
    await waitFor(() => expect(onNavigate).toHaveBeenCalledWith({ tab: "agents", agentId: "zoe-bot", agentTab: "overview" }), SLOW);
    const body = (createAgent.mock.calls[0] as unknown as [Record<string, unknown>])[0];
    expect(body).not.toHaveProperty("handle");
    expect(body).not.toHaveProperty("acp");
    expect(body).toMatchObject({ name: "Zoë Bot", purpose: "Review PRs and fix CI", template: "repo_helper", accessLevel: "edit", gatewayId: "g1", workdir: "", starters: [] });
  });

  it("suggests the template of a purpose typed before the templates came", async () => {
    let answer: (caps: typeof CAPS) => void = () => undefined;
    const capabilities = vi.fn(() => new Promise<typeof CAPS>((resolve) => (answer = resolve)));
    renderWorkspace({ prepare: withApi({ capabilities }), children: <WizardWhenReady onNavigate={vi.fn()} /> });
    fireEvent.change(await screen.findByLabelText("Name", {}, SLOW), { target: { value: "Reviewer" } });
    fireEvent.change(screen.getByLabelText(/^Purpose/), { target: { value: "Review PRs" } });
    await act(async () => answer(CAPS));
    const starts = await screen.findByRole("radiogroup", { name: "Starts as" }, SLOW);
    expect(within(starts).getByRole("radio", { name: /Repository helper/ })).toBeChecked();
  });

  it("returns to the first step with the server's handle error", async () => {
    const createAgent = vi.fn(() => Promise.reject(Object.assign(new Error("taken"), { status: 409 })));
    renderWorkspace({ prepare: withApi({ createAgent }), children: <WizardWhenReady onNavigate={vi.fn()} /> });
    fireEvent.change(await screen.findByLabelText("Name", {}, SLOW), { target: { value: "Scout" } });
    fireEvent.click(screen.getByRole("button", { name: "Change" }));
    fireEvent.change(screen.getByLabelText(/^Handle/), { target: { value: "@Scout" } });
    expect(screen.getByLabelText(/^Handle/)).toHaveValue("scout");
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    fireEvent.click(screen.getByRole("button", { name: "Create agent" }));
    expect(await screen.findByText("Another member already uses that handle.", {}, SLOW)).toBeInTheDocument();
    expect(screen.getByLabelText("Name")).toHaveValue("Scout");
    expect(createAgent).toHaveBeenCalledWith(expect.objectContaining({ handle: "scout" }), expect.anything());
  });

  it.each([
    [{ handleTouched: false, handle: "x", runtime: "claude-code" }, { handle: undefined, acp: undefined }],
    [{ handleTouched: true, handle: " @pal ", runtime: "acp" }, { handle: "pal", acp: { preset: null, command: "a", args: [] } }],
    [{ handleTouched: true, handle: "  ", runtime: "claude-code" }, { handle: undefined, acp: undefined }],
  ] as const)("create body %j", ({ handleTouched, handle, runtime }, expected) => {
    const values = { ...agentFormValues(null, "g1"), name: " Pal ", handle, runtime, acp: { preset: null, command: "a", args: [] } as AcpCommand };
    const body = createBody({ values, handleTouched, folder: "own" });
    expect([body.name, body.handle, body.acp]).toEqual(["Pal", expected.handle, expected.acp]);
  });
});

function WizardWhenReady({ onNavigate }: { onNavigate: (t: unknown) => void }) {
  const ws = useWorkspace();
  if (!ws.state.ready || Object.keys(ws.state.gateways).length === 0) return null;
  return <NewAgentWizard onNavigate={onNavigate} onCancel={vi.fn()} />;
}

// ---------------------------------------------------------------------------------------

let form: AgentForm | null = null;
function FormProbe({ id, children }: { id: string; children?: (member: Member, form: AgentForm) => React.ReactNode }) {
  const ws = useWorkspace();
  const member = ws.member(id);
  if (!member) return null;
  return <FormHolder member={member}>{children}</FormHolder>;
}
function FormHolder({ member, children }: { member: Member; children?: (member: Member, form: AgentForm) => React.ReactNode }) {
  const f = useAgentForm(member);
  form = f;
  return <>{children?.(member, f)}</>;
}

describe("the agent form", () => {
  it("takes a server update of untouched fields and keeps the person's edits", async () => {
    const scout = agent("scout", { purpose: "Research", instructions: "Old" });
    const { stream, workspace } = renderWorkspace({ members: [ME, THEO, scout], prepare: withApi({}), children: <FormProbe id="scout" /> });
    await waitFor(() => expect(form).not.toBeNull());
    act(() => form!.set("instructions", "Mine"));
    act(() => stream.event({ type: "member.updated", member: agent("scout", { purpose: "Reviews", instructions: "Theirs" }) } as never));
    await waitFor(() => expect(form!.values.purpose).toBe("Reviews"));
    expect(form!.values.instructions).toBe("Mine");
    expect(form!.dirty(AGENT_FIELD_GROUPS.overview)).toEqual(["instructions"]);
    expect(workspace().member("scout")?.agent?.instructions).toBe("Theirs");
  });

  it("saves the changed fields, cleaning suggested questions and leaving out a blank handle", async () => {
    const scout = agent("scout");
    const updateAgent = vi.fn((_id: string, fields: Record<string, unknown>) => Promise.resolve(agent("scout", { starters: fields.starters })));
    renderWorkspace({ members: [ME, THEO, scout], prepare: withApi({ updateAgent }), children: <FormProbe id="scout" /> });
    await waitFor(() => expect(form).not.toBeNull());
    act(() => form!.patch({ starters: [" first ", "", "third", "fourth", "fifth", "sixth"], handle: "" }));
    let ok = false;
    await act(async () => {
      ok = await form!.save(AGENT_FIELD_GROUPS.overview);
    });
    expect([ok, form!.errors]).toEqual([true, {}]);
    expect(updateAgent).toHaveBeenCalledWith("scout", { starters: ["first", "third", "fourth", "fifth"] });
    expect(form!.values.starters).toEqual(["first", "third", "fourth", "fifth"]);
    expect(form!.dirty(AGENT_FIELD_GROUPS.overview)).toEqual([]);
  });

  it("keeps what is typed while a save is on its way", async () => {
    form = null;
    const scout = agent("scout", { purpose: "Research" });
    let answer: (member: Member) => void = () => undefined;
    const updateAgent = vi.fn(() => new Promise<Member>((resolve) => (answer = resolve)));
    renderWorkspace({ members: [ME, THEO, scout], prepare: withApi({ updateAgent }), children: <FormProbe id="scout" /> });
    await waitFor(() => expect(form).not.toBeNull());
    act(() => form!.patch({ purpose: " Reviews ", instructions: "First" }));
    let saving: Promise<boolean> = Promise.resolve(false);
    act(() => {
      saving = form!.save(AGENT_FIELD_GROUPS.overview);
    });
    act(() => form!.set("instructions", "First, then more"));
    await act(async () => {
      answer(agent("scout", { purpose: "Reviews", instructions: "First" }));
      await saving;
    });
    expect([form!.values.purpose, form!.values.instructions]).toEqual(["Reviews", "First, then more"]);
    expect(form!.dirty(AGENT_FIELD_GROUPS.overview)).toEqual(["instructions"]);
  });

  it("formToServer trims text but not instructions", () => {
    const values = { ...agentFormValues(null), name: " A ", instructions: "  keep  ", workdir: " ~/x ", handle: "@a" };
    expect(formToServer(values, ["name", "instructions", "workdir", "handle"])).toEqual({ name: "A", instructions: "  keep  ", workdir: "~/x", handle: "a" });
    expect(cleanStarters(["", " a "])).toEqual(["a"]);
  });

  it("Runs on's Discard after a runtime change restores the permission mode too", async () => {
    const scout = agent("scout", { permissionMode: "ask" });
    renderWorkspace({
      members: [ME, THEO, scout],
      prepare: withApi({}),
      children: (
        <FormProbe id="scout">
          {(member, f) => <LazyRunsOn member={member} form={f} />}
        </FormProbe>
      ),
    });
    const runsWith = await screen.findByRole("button", { name: "Runs with" }, SLOW);
    act(() => form!.patch({ runtime: "codex", model: "", permissionMode: "deny" }));
    expect(runsWith).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Discard" }));
    expect([form!.values.runtime, form!.values.permissionMode]).toEqual(["claude-code", "ask"]);
  });
});

function LazyRunsOn({ member, form: f }: { member: Member; form: AgentForm }) {
  return <RunsOnSection agent={member} form={f} canEdit onNavigate={vi.fn()} />;
}

describe("what an agent can do", () => {
  it("full access hides the command groups and picks the template with full access", async () => {
    const scout = agent("scout");
    renderWorkspace({
      members: [ME, THEO, scout],
      prepare: withApi({}),
      children: <FormProbe id="scout">{(member, f) => <AbilitiesSection agent={member} form={f} canEdit />}</FormProbe>,
    });
    await screen.findByText("Run the test suite", {}, SLOW);
    fireEvent.click(screen.getByRole("radio", { name: /Full access/ }));
    expect(screen.queryByText("Run the test suite")).toBeNull();
    expect(form!.values.template).toBe("builder");
    expect(screen.getByText("Scout can do anything on its computer, as you: any command, any file.")).toBeInTheDocument();
  });

  it("a Codex agent that denies shows its always-allowed rules only once asking is saved", async () => {
    const scout = agent("scout", { runtime: "codex", permissionMode: "deny" });
    const updateAgent = vi.fn(() => Promise.resolve(agent("scout", { runtime: "codex", permissionMode: "ask" })));
    renderWorkspace({
      members: [ME, THEO, scout],
      prepare: withApi({ updateAgent }),
      children: <FormProbe id="scout">{(member, f) => <AbilitiesSection agent={member} form={f} canEdit />}</FormProbe>,
    });
    await screen.findByText("Run the test suite", {}, SLOW);
    expect(screen.getByText(/changes files/)).toBeInTheDocument();
    expect(screen.queryByRole("heading", { name: "Always allowed" })).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: /Ask me in Quorvane/ }));
    expect(screen.queryByRole("heading", { name: "Always allowed" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Save changes" }));
    expect(await screen.findByRole("heading", { name: "Always allowed" }, SLOW)).toBeInTheDocument();
  });
});

describe("common tools", () => {
  it("adds a preset's missing rules in order, and a preset with nothing left to add goes", async () => {
    forgetToolCatalogs();
    const fetchMock = vi.spyOn(globalThis, "fetch").mockImplementation(async (input) => {
      const presets = [
        { id: "ffmpeg", label: "ffmpeg", description: "Converts audio and video.", rules: ["Bash(ffmpeg:*)", "Bash(ffprobe:*)"] },
        { id: "jq", label: "jq", description: "Reads JSON.", rules: ["Bash(jq:*)"] },
      ];
      const body = String(input).endsWith("/api/agent-tools") ? { tools: [], groups: [], cliPresets: presets } : [];
      return new Response(JSON.stringify(body), { status: 200, headers: { "content-type": "application/json" } });
    });
    const rule = (text: string) => ({ id: text, rule: text, source: "manual" });
    let rules = [rule("Bash(ffprobe:*)")];
    const addPermissionRule = vi.fn((_id: string, text: string) => {
      rules = [...rules, rule(text)];
      return Promise.resolve(rules);
    });
    const scout = agent("scout", { permissionMode: "ask" });
    renderWorkspace({
      members: [ME, THEO, scout],
      prepare: withApi({ permissionRules: vi.fn(() => Promise.resolve(rules)), addPermissionRule }),
      children: (
        <ToastProvider>
          <FormProbe id="scout">{(member, f) => <AbilitiesSection agent={member} form={f} canEdit />}</FormProbe>
        </ToastProvider>
      ),
    });
    expect(await screen.findByText("Common tools", {}, SLOW)).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "ffmpeg" }));
    expect(await screen.findByText("Scout runs ffmpeg without asking", {}, SLOW)).toBeInTheDocument();
    expect(addPermissionRule.mock.calls.map((c) => c[1])).toEqual(["Bash(ffmpeg:*)"]);
    expect(screen.queryByRole("button", { name: "ffmpeg" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "jq" }));
    await waitFor(() => expect(screen.queryByText("Common tools")).toBeNull(), SLOW);
    fetchMock.mockRestore();
  });
});

describe("sharing", () => {
  const saved: SharingChoice = { mode: "people", people: { theo: "manage" }, approval: "ask" };
  it.each([
    [saved, 0, { mode: "people", people: [{ memberId: "theo", permission: "manage" }], requireApproval: true }],
    [{ ...saved, mode: "private" }, 1, { mode: "private", people: [], requireApproval: false }],
    [{ ...saved, people: {} }, 1, { mode: "people", people: [], requireApproval: true }],
    [{ mode: "everyone", people: {}, approval: "auto" }, 2, { mode: "everyone", people: [], requireApproval: false }],
  ] as [SharingChoice, number, unknown][])("%j", (choice, count, body) => {
    expect(sharingChanges(choice, saved)).toBe(count);
    expect(sharingBody(choice)).toEqual(body);
  });
});

describe("the owner's approval sections", () => {
  it.each([
    [true, true],
    [false, false],
  ])("with requireApproval %s, backup approvers and approvals in advance show: %s", async (requireApproval, shown) => {
    const scout = agent("scout", { shareMode: "everyone", requireApproval });
    const backupApprovers = vi.fn(() => Promise.resolve([]));
    const accessPolicies = vi.fn(() => Promise.resolve([]));
    renderWorkspace({
      members: [ME, THEO, scout],
      features: ["backup-approvers", "access-policies", "owner-access"],
      prepare: withApi({ backupApprovers, accessPolicies, ownerAccessSettings: vi.fn(() => Promise.resolve(null)) }),
      children: <ApprovalsWhenReady />,
    });
    await screen.findByText("ready", {}, SLOW);
    if (shown) expect(await screen.findByText("Backup approvers", {}, SLOW)).toBeInTheDocument();
    else expect(screen.queryByText("Backup approvers")).toBeNull();
    expect(Boolean(screen.queryByText("Approved in advance"))).toBe(shown);
    expect(backupApprovers).toHaveBeenCalledTimes(shown ? 1 : 0);
  });
});

describe("the sharing tab's sections", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["kept to its owner", { shareMode: "private" }],
    ["shared with everyone", { shareMode: "everyone" }],
  ])("for an agent %s: the owner-access settings show, after Pause", async (_what, fields) => {
    const access = { settings: { othersReach: "folder", managersAnswer: false, messageTeammates: "confirm", postElsewhere: "confirm" }, grants: [], canEdit: true };
    vi.stubGlobal(
      "fetch",
      vi.fn(async (input: RequestInfo | URL) =>
        new URL(String(input)).pathname === "/api/agents/scout/access"
          ? new Response(JSON.stringify(access), { status: 200, headers: { "Content-Type": "application/json" } })
          : new Response("{}", { status: 404, headers: { "Content-Type": "application/json" } }),
      ),
    );
    renderWorkspace({
      members: [ME, THEO, agent("scout", fields)],
      features: ["pause", "owner-access"],
      prepare: withApi({}),
      children: <SharingWhenReady />,
    });
    const asking = await screen.findByText("Asking teammates for you", {}, SLOW);
    expect(screen.getByText("Posting in other conversations for you")).toBeInTheDocument();
    const pause = screen.getByText("Pause");
    expect(pause.compareDocumentPosition(asking) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });
});

function SharingWhenReady() {
  const scout = useWorkspace().member("scout");
  return scout ? <SharingSection agent={scout} /> : null;
}

function ApprovalsWhenReady() {
  const ws = useWorkspace();
  const scout = ws.member("scout");
  return scout ? (
    <>
      <span>ready</span>
      <OwnerApprovalSections agent={scout} />
    </>
  ) : null;
}

describe("tabs by role and feature", () => {
  const me = (id: string, role: "owner" | "member" = "member"): Member => ({ id, kind: "human", handle: id, displayName: id, role });
  const built = new Set(["overview", "runs-on", "abilities", "tools", "inherits", "sharing", "ownership", "versions", "usage"] as const);
  const ids = (a: Member, viewer: Member, features: string[] = []) => visibleTabs(a, { me: viewer, features, built }).map((t) => t.id);
  const shared = agent("scout", { shareMode: "people", shares: [{ memberId: "mgr", permission: "manage" }, { memberId: "usr", permission: "use" }], maintainers: ["mnt"] });
  it.each([
    ["owner", me(ME.id), [], ["overview", "runs-on", "abilities", "tools", "inherits", "sharing"]],
    ["owner with features", me(ME.id), ["agent-ownership", "agent-configs", "usage"], ["overview", "runs-on", "abilities", "tools", "inherits", "sharing", "ownership", "versions", "usage"]],
    ["manager", me("mgr"), ["agent-ownership", "agent-configs"], ["overview", "runs-on", "abilities", "tools", "inherits", "versions"]],
    ["maintainer", me("mnt"), ["agent-ownership"], ["overview", "runs-on", "abilities", "tools", "inherits", "ownership"]],
    ["user", me("usr"), ["agent-ownership", "agent-configs", "usage"], ["overview", "runs-on", "abilities", "tools"]],
  ] as const)("%s", (_name, viewer, features, expected) => {
    expect(ids(shared, viewer, [...features])).toEqual(expected);
  });
  it("everyone sees the Memory tab; Usage only those who manage it, with the feature", () => {
    const all = new Set(["overview", "memory", "usage"] as const);
    const tabs = (viewer: Member, features: string[]) => visibleTabs(shared, { me: viewer, features, built: all }).map((t) => t.id);
    expect(tabs(me("usr"), ["usage"])).toEqual(["overview", "memory"]);
    expect(tabs(me(ME.id), ["usage"])).toEqual(["overview", "memory", "usage"]);
    expect(tabs(me(ME.id), [])).toEqual(["overview", "memory"]);
  });
  it("a job agent has no ownership or versions tab", () => {
    expect(ids(agent("rep", { job: "status_reporter" }), me(ME.id), ["agent-ownership", "agent-configs"])).not.toContain("ownership");
  });
});

describe("what the tabs show beside their labels", () => {
  const readiness = agentReadiness(BOX, false);
  const clean = () => [];
  const meta = (id: AgentTabId, fields: Record<string, unknown>, counts?: TabCounts) => {
    const tab = visibleTabs(agent("scout", fields), { me: ME, features: ["agent-ownership", "agent-configs", "usage"] }).find((t) => t.id === id) ?? { id, label: id, icon: "bot" as const };
    return tabMeta(tab, agent("scout", fields), clean, readiness, counts);
  };
  it.each([
    ["ownership", { needsOwnerSince: "2026-01-01T00:00:00Z" }, { text: "Needs owner", tone: "warn" }],
    ["ownership", { ownership: "workspace" }, { text: "Workspace", tone: "count" }],
    ["ownership", {}, null],
    ["versions", { copiedFrom: { agentId: "quill", versionId: "v2", version: 2, latestVersion: 3 }, configVersion: { version: 2 } }, { text: "Update", tone: "warn" }],
    ["versions", { copiedFrom: { agentId: "quill", versionId: "v3", version: 3, latestVersion: 3 }, configVersion: { version: 3 } }, { text: "v3", tone: "count" }],
    ["versions", { configVersion: { version: 4 } }, { text: "v4", tone: "count" }],
    ["versions", {}, null],
  ] as [AgentTabId, Record<string, unknown>, unknown][])("%s of %j", (id, fields, expected) => {
    expect(meta(id, fields)).toEqual(expected);
  });
  it.each([
    [{ memories: 3, runsThisWeek: 5 }, { text: "3", tone: "count" }, { text: "5", tone: "count" }],
    [{ memories: 0, runsThisWeek: 0 }, { text: "0", tone: "count" }, null],
    [{ memories: null, runsThisWeek: null }, null, null],
  ] as [TabCounts, unknown, unknown][])("memory and activity with %j", (counts, memory, activity) => {
    expect(meta("memory", {}, counts)).toEqual(memory);
    expect(meta("activity", {}, counts)).toEqual(activity);
  });
});

describe("the agent switcher", () => {
  it.each([
    [6, false],
    [7, true],
  ])("with %i agents the search field shows: %s", async (count, search) => {
    const agents = Array.from({ length: count }, (_, i) => agent(`agent${i}`, {}, { displayName: `Agent ${String.fromCharCode(65 + i)}` }));
    renderWorkspace({
      members: [ME, THEO, ...agents],
      prepare: withApi({}),
      children: <SwitcherWhenReady count={count} />,
    });
    fireEvent.click(await screen.findByTitle("Switch agent", {}, SLOW));
    const menu = screen.getByRole("dialog", { name: "Switch agent" });
    expect(Boolean(within(menu).queryByLabelText("Find an agent"))).toBe(search);
    if (!search) {
      fireEvent.keyDown(menu, { key: "a" });
      fireEvent.keyDown(menu, { key: "g" });
      expect(within(menu).getAllByRole("option", { selected: true })[0]).toHaveTextContent("Agent A");
      fireEvent.keyDown(menu, { key: "ArrowDown" });
      expect(within(menu).getAllByRole("option", { selected: true })[0]).toHaveTextContent("Agent B");
      fireEvent.keyDown(menu, { key: "ArrowUp" });
      fireEvent.keyDown(menu, { key: "ArrowUp" });
      expect(within(menu).getAllByRole("option", { selected: true })[0]).toHaveTextContent("New agent");
      fireEvent.keyDown(menu, { key: "Escape" });
      expect(screen.queryByRole("dialog", { name: "Switch agent" })).toBeNull();
    } else {
      fireEvent.change(within(menu).getByLabelText("Find an agent"), { target: { value: "agent g" } });
      expect(within(menu).getAllByRole("option").map((o) => o.textContent)).toEqual([expect.stringContaining("Agent G"), expect.stringContaining("New agent")]);
    }
  });
});

function SwitcherWhenReady({ count }: { count: number }) {
  const ws = useWorkspace();
  if (ws.agents.length < count) return null;
  return <AgentSwitcher agent={ws.agents[0]!} agents={ws.agents} onPick={vi.fn()} onNew={vi.fn()} />;
}

describe("AcpCommandField", () => {
  const acpBox: Gateway = {
    ...BOX,
    info: { runtimes: [{ runtime: "acp", version: "1", acpAgents: [{ preset: "gemini", name: "Gemini CLI", command: "gemini", args: ["--acp"] }] }] },
  };
  function Field({ initial, canCustom, onChange }: { initial: AcpCommand | null; canCustom: boolean; onChange?: (a: AcpCommand) => void }) {
    const [value, setValue] = useState(initial);
    return (
      <AcpCommandField
        computer={acpBox}
        value={value}
        canCustom={canCustom}
        owner="Maya"
        onChange={(a) => {
          setValue(a);
          onChange?.(a);
        }}
      />
    );
  }
  const renderField = (props: Parameters<typeof Field>[0]) => render(<ToastProvider><Field {...props} /></ToastProvider>);

  it("keeps a preset the computer no longer reports, labelled as not found", () => {
    renderField({ initial: { preset: "goose", command: "goose", args: [] }, canCustom: true });
    expect(screen.getByRole("button", { name: "ACP agent" })).toHaveTextContent("Goose (not found on maya-box)");
  });

  it("shows a teammate the custom command read-only", () => {
    renderField({ initial: { preset: null, command: "my agent", args: ["--acp"] }, canCustom: false });
    expect(screen.queryByLabelText("ACP command")).toBeNull();
    expect(screen.getByText('"my agent" --acp')).toBeInTheDocument();
    expect(screen.getByText("Only Maya can change it: it runs a program on their computer.")).toBeInTheDocument();
  });

  it("keeps the owner's typed quotes while the parsed command is the same", () => {
    const onChange = vi.fn();
    renderField({ initial: { preset: null, command: "", args: [] }, canCustom: true, onChange });
    const input = screen.getByLabelText("ACP command");
    fireEvent.change(input, { target: { value: "run 'my dir/x'" } });
    expect(input).toHaveValue("run 'my dir/x'");
    expect(onChange).toHaveBeenLastCalledWith({ preset: null, command: "run", args: ["my dir/x"] });
  });
});


describe("the Tools tab", () => {
  it("says a failed catalogue load and tries again, rather than loading for ever", async () => {
    forgetToolCatalogs();
    let calls = 0;
    const fetchMock = vi.spyOn(globalThis, "fetch").mockImplementation(async (input) => {
      const url = String(input);
      if (url.endsWith("/api/agent-tools")) {
        calls += 1;
        if (calls === 1) return new Response(JSON.stringify({ error: "down" }), { status: 500, headers: { "content-type": "application/json" } });
        return new Response(JSON.stringify({ tools: [{ id: "search", label: "Search", description: "", group: "web", defaultOn: true }], groups: [{ id: "web", label: "The web" }], cliPresets: [] }), {
          status: 200,
          headers: { "content-type": "application/json" },
        });
      }
      if (url.includes("/tools")) return new Response(JSON.stringify({ tools: {}, skills: [] }), { status: 200, headers: { "content-type": "application/json" } });
      return new Response("[]", { status: 200, headers: { "content-type": "application/json" } });
    });
    const scout = agent("scout");
    renderWorkspace({ members: [ME, THEO, scout], prepare: withApi({}), children: <ToolsWhenReady /> });
    fireEvent.click(await screen.findByRole("button", { name: "Try again" }, SLOW));
    expect(await screen.findByText("1 of 1 Quorvane tools on.", { exact: false }, SLOW)).toBeInTheDocument();
    fetchMock.mockRestore();
  });
});

function ToolsWhenReady() {
  const ws = useWorkspace();
  const scout = ws.member("scout");
  return scout ? <ToolsSection agent={scout} canEdit onNavigate={vi.fn()} /> : null;
}

describe("From its computer", () => {
  it("lists the computer's setup, and Use for new agents here waits for unsaved choices", async () => {
    const inventory = { claude: { instructions: false, allowRules: ["a"], denyRules: [], mcpServers: [{ name: "linear", type: "http", target: "x", hasSecrets: true }], skills: [], plugins: [], commands: [], subagents: [] } };
    const setAgentDefaults = vi.fn(() => Promise.resolve({ defaults: {}, inventory }));
    const scout = agent("scout");
    renderWorkspace({
      members: [ME, THEO, scout],
      prepare: withApi({ computerSetup: vi.fn(() => Promise.resolve({ defaults: null, inventory })), setAgentDefaults }),
      children: <FormProbe id="scout">{(member, f) => <InheritsSection agent={member} draft={f} />}</FormProbe>,
    });
    expect(await screen.findByText("There's no ~/.claude/CLAUDE.md on maya-box.", {}, SLOW)).toBeInTheDocument();
    expect(screen.getByText("http · x · its keys stay on this computer")).toBeInTheDocument();
    const useIt = screen.getByRole("button", { name: "Use for new agents here" });
    expect(useIt).toBeEnabled();
    fireEvent.click(screen.getByRole("checkbox", { name: /linear/ }));
    expect(useIt).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: "Discard" }));
    fireEvent.click(useIt);
    await waitFor(() => expect(setAgentDefaults).toHaveBeenCalledWith("g1", expect.objectContaining({ template: "researcher", accessLevel: "read_only" })));
  });
});
