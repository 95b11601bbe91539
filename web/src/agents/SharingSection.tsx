import { useEffect, useMemo, useState } from "react";
import type { Member } from "../api/types";
import { hasFeature } from "../api/features";
import { formatWhenToday } from "../lib/format";
import { SectionHeader } from "../settings/blocks";
import { Avatar, Banner, Badge, Select, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { failureText, useAgentPatch } from "./hooks";
import { RadioRows, SaveBar, SettingsRowGroup, SwitchRow, type RowOption } from "./kit";
import { runtimeName, runtimeReport, type AccessLevel } from "./model";
import { OwnerApprovalSections } from "./runs/ApprovalSections";

const SHARED_ACCESS_NOTE: Record<AccessLevel, string> = {
  read_only: "It can read files there, not change them.",
  edit: "It can edit files in its folder there.",
  full: "It can run any command there.",
};

type ShareMode = "private" | "people" | "everyone";
type Approval = "ask" | "auto";

export interface SharingChoice {
  mode: ShareMode;
  people: Record<string, "use" | "manage">;
  approval: Approval;
}

function savedSharing(agent: Member): SharingChoice {
  const a = agent.agent;
  const people: Record<string, "use" | "manage"> = {};
  for (const s of a?.shares ?? []) people[s.memberId] = s.permission === "manage" ? "manage" : "use";
  return { mode: (a?.shareMode as ShareMode) ?? "private", people, approval: a?.requireApproval ? "ask" : "auto" };
}

const sortedPeople = (people: SharingChoice["people"]) => JSON.stringify(Object.entries(people).sort(([a], [b]) => a.localeCompare(b)));

/** How many of the choices differ from the saved ones. */
export function sharingChanges(choice: SharingChoice, saved: SharingChoice): number {
  let n = 0;
  if (choice.mode !== saved.mode) n++;
  if (choice.mode === "people" && sortedPeople(choice.people) !== sortedPeople(saved.people)) n++;
  if (choice.mode !== "private" && choice.approval !== saved.approval) n++;
  return n;
}

export function sharingBody(choice: SharingChoice) {
  return {
    mode: choice.mode,
    people: choice.mode === "people" ? Object.entries(choice.people).map(([memberId, permission]) => ({ memberId, permission })) : [],
    requireApproval: choice.mode !== "private" && choice.approval === "ask",
  };
}

const PROFILE_CONTRACT: Record<string, string> = { restricted: "shared", isolated: "isolated", owner_environment: "personal" };

function ExecutionProfileSection({ agent }: { agent: Member }) {
  const ws = useWorkspace();
  const patch = useAgentPatch(agent);
  const a = agent.agent!;
  const profile = (a.sharedProfile as string) ?? "restricted";
  const computer = a.gatewayId ? ws.state.gateways[a.gatewayId] : undefined;
  const report = runtimeReport(computer, a.runtime);
  const profiles = report?.contract?.profiles;
  const available = (id: string) => !computer || !report || (Array.isArray(profiles) && profiles.includes(PROFILE_CONTRACT[id]!));
  const tag = (id: string) => (available(id) ? undefined : <Badge tone="warn">not on this computer</Badge>);
  const options: RowOption[] = [
    { id: "restricted", label: "Without your personal setup", tag: tag("restricted"), detail: "No CLAUDE.md, skills, plugins or MCP servers of yours, and none of your other credentials: only its own sign-in." },
    { id: "isolated", label: "Isolated", tag: tag("isolated"), detail: "As above, and Claude Code is restricted: no commands, files kept to its folders. Not a sandbox of the whole computer." },
    {
      id: "owner_environment",
      label: "With your own setup",
      detail: "Teammates' requests get your CLAUDE.md, skills, plugins, MCP servers and credentials, as yours do.",
      warning: "Anyone it's shared with can reach what you can on this computer.",
    },
  ];
  return (
    <>
      <RadioRows
        title="When a teammate's request runs"
        sub="Your own requests always run with your setup."
        name="ag-profile"
        options={options}
        value={profile}
        disabled={patch.busy}
        onChange={(id) => void patch.save({ sharedProfile: id }, "Saved")}
      />
      {profile !== "owner_environment" && computer && !available(profile) ? (
        <Banner tone="warning">
          {Array.isArray(profiles)
            ? `${computer.name} can't run teammates' requests this way with this runtime. They'll fail and say why until you pick another option or runtime.`
            : `${computer.name}'s gateway is older and doesn't say what it can protect, so teammates' requests fail there. Update it, or let them use your own setup.`}
        </Banner>
      ) : null}
      {profile !== "owner_environment" ? (
        <SettingsRowGroup>
          <SwitchRow
            label="Share its own MCP servers"
            detail="The MCP servers added to this agent in Quorvane, with their secrets, reach teammates' requests too."
            checked={a.sharedTools === true}
            disabled={patch.busy}
            onChange={(on) => void patch.save({ sharedTools: on }, on ? "Its MCP servers are shared" : "Its MCP servers are yours only")}
          />
        </SettingsRowGroup>
      ) : null}
    </>
  );
}

function PauseSection({ agent }: { agent: Member }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [busy, setBusy] = useState(false);
  const pausedAt = agent.agent?.pausedAt ?? null;
  const toggle = async (paused: boolean) => {
    setBusy(true);
    try {
      await ws.api.pauseAgent(agent.id, paused);
      toast(paused ? `${agent.displayName} is paused. Requests wait.` : `${agent.displayName} carries on`);
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };
  return (
    <SettingsRowGroup title="Pause">
      <SwitchRow
        label={pausedAt ? "Paused" : "Pause it"}
        detail={
          pausedAt
            ? `Since ${formatWhenToday(pausedAt)}. New and queued requests wait; nothing is lost.`
            : "Requests wait until you resume it. Whatever is already running finishes."
        }
        checked={Boolean(pausedAt)}
        disabled={busy}
        onChange={(on) => void toggle(on)}
      />
    </SettingsRowGroup>
  );
}

export function SharingSection({ agent }: { agent: Member }) {
  const ws = useWorkspace();
  const toast = useToast();
  const a = agent.agent!;
  const saved = useMemo(() => savedSharing(agent), [agent]);
  const savedKey = JSON.stringify(saved);
  const [choice, setChoice] = useState(saved);
  const [saving, setSaving] = useState(false);
  useEffect(() => setChoice(JSON.parse(savedKey) as SharingChoice), [savedKey]);

  const computer = a.gatewayId ? ws.state.gateways[a.gatewayId] : undefined;
  const others = ws.people.filter((p) => p.id !== a.ownerMemberId);
  const access = (a.accessLevel ?? "read_only") as AccessLevel;
  const count = sharingChanges(choice, saved);
  const features = (f: string) => hasFeature(ws.state.workspace, f as never);
  const owner = a.ownerMemberId === ws.me.id;

  const save = async () => {
    setSaving(true);
    try {
      const updated = (await ws.api.shareAgent(agent.id, sharingBody(choice))) as Member | null;
      if (updated?.id) ws.upsertMember(updated);
      toast("Sharing saved");
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="ag-page">
      <SectionHeader
        title="Sharing"
        sub={`Whoever asks, it runs on ${computer?.name ?? "your computer"} with your ${runtimeName(a.runtime, a.acp)} login. ${SHARED_ACCESS_NOTE[access] ?? SHARED_ACCESS_NOTE.read_only}`}
      />
      <RadioRows
        title="Who can mention it"
        name="ag-share"
        value={choice.mode}
        onChange={(mode) => setChoice((now) => ({ ...now, mode }))}
        options={[
          { id: "private", label: "Only me", detail: "Others don't see it in the @ list." },
          { id: "people", label: "Specific people", detail: "Choose who can use it, and who can also change its settings." },
          { id: "everyone", label: `Everyone in ${ws.state.workspace.name}`, detail: "Anyone can mention it in rooms and conversations they're in." },
        ]}
      />
      {choice.mode === "people" ? (
        <SettingsRowGroup title="People">
          {others.length === 0 ? <p className="ag-hint">Nobody else is in this workspace yet.</p> : null}
          {others.map((person) => (
            <div key={person.id} className="sec-row">
              <Avatar name={person.displayName} handle={person.handle} size={28} />
              <span className="sec-row__main">
                <span className="sec-row__title">{person.displayName}</span>
              </span>
              <span className="ag-share-pick">
              <Select
                aria-label={`What ${person.displayName} can do`}
                value={choice.people[person.id] ?? "none"}
                options={[
                  { value: "none", label: "No access" },
                  { value: "use", label: "Can mention" },
                  { value: "manage", label: "Can mention and edit" },
                ]}
                onChange={(e) =>
                  setChoice((now) => {
                    const people = { ...now.people };
                    if (e.target.value === "none") delete people[person.id];
                    else people[person.id] = e.target.value as "use" | "manage";
                    return { ...now, people };
                  })
                }
              />
              </span>
            </div>
          ))}
        </SettingsRowGroup>
      ) : null}
      {choice.mode !== "private" ? (
        <RadioRows
          title="When someone else asks"
          sub="You can always see who asked, in the thread."
          name="ag-approval"
          value={choice.approval}
          onChange={(approval) => setChoice((now) => ({ ...now, approval }))}
          options={[
            { id: "auto", label: "Run right away", detail: "Best for read-only helpers, like research." },
            { id: "ask", label: "Ask me first", detail: `You get Approve or Decline before it starts.${access === "full" ? " Recommended with full access." : ""}` },
          ]}
        />
      ) : null}
      <SaveBar count={count} saving={saving} label="Save sharing" onSave={() => void save()} onCancel={() => setChoice(saved)} />
      {!a.job && a.shareMode !== "private" && owner && features("execution-profiles") ? <ExecutionProfileSection agent={agent} /> : null}
      {!a.job && features("pause") ? <PauseSection agent={agent} /> : null}
      {!a.job ? <OwnerApprovalSections agent={agent} /> : null}
    </div>
  );
}
