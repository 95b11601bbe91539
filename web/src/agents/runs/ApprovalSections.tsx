import { useCallback, useEffect, useState } from "react";
import type { Member } from "../../api/types";
import { errorText } from "../../api/errors";
import { hasFeature } from "../../api/features";
import { formatWhen } from "../../lib/format";
import { Avatar, Button, Select, useToast } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { SettingsRowGroup, SwitchRow } from "../kit";
import {
  activePolicies,
  ADVANCE_PERIODS,
  BACKUP_PERIODS,
  DAILY_RUN_CAPS,
  DEFAULT_ALLOWS,
  periodEnd,
  policyDetail,
  takenBackText,
  type AccessPolicy,
  type BackupApprover,
  type PolicyAllows,
} from "./approvalRules";
import { OwnerAccessSection } from "./OwnerAccessSection";
import "./runs.css";

function useList<T>(load: () => Promise<unknown>): { items: T[] | null; reload: () => Promise<void> } {
  const toast = useToast();
  const [items, setItems] = useState<T[] | null>(null);
  const reload = useCallback(async () => {
    try {
      const answer = await load();
      setItems(Array.isArray(answer) ? (answer as T[]) : []);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  }, [load, toast]);
  useEffect(() => {
    void reload();
  }, [reload]);
  return { items, reload };
}

/** People the owner may pick: everyone else who is a person, or only those it is shared with. */
function candidates(ws: ReturnType<typeof useWorkspace>, agent: Member, sharedOnly: boolean): Member[] {
  const a = agent.agent!;
  const shared = new Set((a.shares ?? []).map((s) => s.memberId));
  return ws.people.filter((p) => p.id !== a.ownerMemberId && (!sharedOnly || a.shareMode === "everyone" || shared.has(p.id)));
}

function BackupApproversSection({ agent }: { agent: Member }) {
  const ws = useWorkspace();
  const toast = useToast();
  const load = useCallback(() => ws.api.backupApprovers(agent.id), [ws.api, agent.id]);
  const { items, reload } = useList<BackupApprover>(load);
  const [person, setPerson] = useState("");
  const [days, setDays] = useState("7");
  const [sending, setSending] = useState(false);
  const taken = new Set((items ?? []).map((i) => i.approverId));
  const choices = candidates(ws, agent, false).filter((p) => !taken.has(p.id));

  const change = async (call: () => Promise<unknown>, after?: () => void) => {
    setSending(true);
    try {
      await call();
      after?.();
      await reload();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSending(false);
    }
  };

  return (
    <SettingsRowGroup
      title="Backup approvers"
      sub="While you're away, they can approve or decline other people's requests to it, until the date you pick. Never their own requests, and nothing else of yours."
    >
      {items && items.length === 0 ? <div className="sec-row">Nobody: only you approve.</div> : null}
      {(items ?? []).map((entry) => {
        const who = ws.member(entry.approverId);
        return (
          <div key={entry.id} className="sec-row qv-approver">
            <Avatar name={who?.displayName ?? "Someone"} memberId={entry.approverId} size={24} />
            <span className="sec-row__main">
              <span className="sec-row__title">{who?.displayName ?? "Someone"}</span>
              <span className="sec-row__detail">Until {formatWhen(entry.expiresAt)}</span>
            </span>
            <Button size="sm" variant="ghost" disabled={sending} onClick={() => void change(() => ws.api.removeBackupApprover(agent.id, entry.id))}>
              Remove
            </Button>
          </div>
        );
      })}
      <div className="sec-row qv-approver__add">
        <Select
          aria-label="Backup approver"
          placeholder="Choose someone…"
          value={person}
          options={choices.map((p) => ({ value: p.id, label: p.displayName }))}
          onChange={(event) => setPerson(event.target.value)}
        />
        <Select aria-label="For how long" value={days} options={BACKUP_PERIODS.map(([n, label]) => ({ value: String(n), label }))} onChange={(event) => setDays(event.target.value)} />
        <Button
          size="sm"
          disabled={!person || sending}
          onClick={() => void change(() => ws.api.addBackupApprover(agent.id, person, periodEnd(Number(days))), () => setPerson(""))}
        >
          Add
        </Button>
      </div>
    </SettingsRowGroup>
  );
}

function ApprovedInAdvanceSection({ agent }: { agent: Member }) {
  const ws = useWorkspace();
  const toast = useToast();
  const load = useCallback(() => ws.api.accessPolicies(agent.id), [ws.api, agent.id]);
  const { items, reload } = useList<AccessPolicy>(load);
  const [person, setPerson] = useState("");
  const [room, setRoom] = useState("");
  const [days, setDays] = useState("7");
  const [cap, setCap] = useState("5");
  const [delegation, setDelegation] = useState(false);
  const [allows, setAllows] = useState<PolicyAllows>(DEFAULT_ALLOWS);
  const [sending, setSending] = useState(false);
  const rooms = ws.state.conversations.values().filter((c) => c.kind === "room" && c.name);
  const roomName = (id: string) => ws.state.conversations.get(id)?.name;
  const shared = agent.agent?.shareMode !== "private";

  const takeBack = async (policy: AccessPolicy) => {
    setSending(true);
    try {
      const answer = (await ws.api.revokeAccessPolicy(agent.id, policy.id)) as { sentBackForApproval?: number } | null;
      toast(takenBackText(answer?.sentBackForApproval ?? 0));
      await reload();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSending(false);
    }
  };

  const approve = async () => {
    setSending(true);
    try {
      await ws.api.createAccessPolicy(agent.id, {
        requesterId: person,
        expiresAt: periodEnd(Number(days)),
        maxRunsPerDay: cap === "none" ? null : Number(cap),
        roomIds: room ? [room] : null,
        allowDelegation: delegation,
        allows,
      });
      setPerson("");
      setAllows(DEFAULT_ALLOWS);
      toast("They can start it without waiting now");
      await reload();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSending(false);
    }
  };

  const active = items ? activePolicies(items) : null;
  return (
    <>
      <SettingsRowGroup
        title="Approved in advance"
        sub="Let someone start it while you're away, without waiting for you. Anything outside what you allow still waits. A command you marked for approval always asks."
      >
        {active === null ? <div className="sec-row">Loading…</div> : null}
        {active && active.length === 0 ? <div className="sec-row">Nobody yet: everyone else's requests wait for you.</div> : null}
        {(active ?? []).map((policy) => {
          const who = ws.member(policy.requesterId);
          return (
            <div key={policy.id} className="sec-row qv-approver">
              <Avatar name={who?.displayName ?? "Someone"} memberId={policy.requesterId} size={24} />
              <span className="sec-row__main">
                <span className="sec-row__title">{who?.displayName ?? "Someone"}</span>
                <span className="sec-row__detail">{policyDetail(policy, roomName, formatWhen)}</span>
              </span>
              <Button size="sm" variant="ghost" disabled={sending} onClick={() => void takeBack(policy)}>
                Take back
              </Button>
            </div>
          );
        })}
      </SettingsRowGroup>
      {shared ? (
        <SettingsRowGroup title="Approve someone in advance">
          <div className="sec-row qv-approver__add">
            <Select
              aria-label="Who"
              placeholder="Choose someone it's shared with…"
              value={person}
              options={candidates(ws, agent, true).map((p) => ({ value: p.id, label: p.displayName }))}
              onChange={(event) => setPerson(event.target.value)}
            />
            <Select
              aria-label="Where"
              value={room}
              options={[{ value: "", label: "Anywhere it's asked" }, ...rooms.map((r) => ({ value: r.id, label: `Only in #${r.name}` }))]}
              onChange={(event) => setRoom(event.target.value)}
            />
            <Select aria-label="How long" value={days} options={ADVANCE_PERIODS.map(([n, label]) => ({ value: String(n), label }))} onChange={(event) => setDays(event.target.value)} />
            <Select
              aria-label="How many a day"
              value={cap}
              options={DAILY_RUN_CAPS.map(([n, label]) => ({ value: n === null ? "none" : String(n), label }))}
              onChange={(event) => setCap(event.target.value)}
            />
          </div>
          <SwitchRow
            label="Also when another agent asks it for them"
            detail="Off: only their own requests. On: one of your agents working for them may set this one off too."
            checked={delegation}
            onChange={setDelegation}
          />
          <div className="sec-row">
            <span className="sec-row__main">
              <span className="sec-row__title">What its runs may do for them</span>
              <span className="sec-row__detail">Within its own settings: these only take away. Anything else they ask for waits for you.</span>
            </span>
          </div>
          <SwitchRow label="Change files" detail="Off: it reads only, and a task gets no working copy of its own." checked={allows.edits} onChange={(edits) => setAllows((a) => ({ ...a, edits }))} />
          <SwitchRow label="Run commands" detail="Off: none of its command groups or shell permissions apply." checked={allows.commands} onChange={(commands) => setAllows((a) => ({ ...a, commands }))} />
          <SwitchRow label="Use the web" checked={allows.web} onChange={(web) => setAllows((a) => ({ ...a, web }))} />
          <SwitchRow
            label="Open draft pull requests"
            detail="For a task from a GitHub issue, as the workspace's GitHub App. Merging is never part of it."
            checked={allows.draftPr}
            onChange={(draftPr) => setAllows((a) => ({ ...a, draftPr }))}
          />
          <div className="sec-row qv-approver__add">
            <Button size="sm" disabled={!person || sending} onClick={() => void approve()}>
              Approve in advance
            </Button>
          </div>
        </SettingsRowGroup>
      ) : null}
    </>
  );
}

/**
 * The approval sections of the Sharing tab, each with its server feature: the owner's, which only
 * matter while others' requests wait for them, and owner access for whoever manages it, which also
 * covers what a private agent may do for its owner.
 */
export function OwnerApprovalSections({ agent }: { agent: Member }) {
  const ws = useWorkspace();
  const workspace = ws.state.workspace;
  const approves = agent.agent?.ownerMemberId === ws.me.id && Boolean(agent.agent?.requireApproval) && (agent.agent?.shareMode ?? "private") !== "private";
  return (
    <>
      {approves && hasFeature(workspace, "backup-approvers") ? <BackupApproversSection agent={agent} /> : null}
      {approves && hasFeature(workspace, "access-policies") ? <ApprovedInAdvanceSection agent={agent} /> : null}
      {hasFeature(workspace, "owner-access") && ws.canManageAgent(agent) ? <OwnerAccessSection agent={agent} /> : null}
    </>
  );
}


