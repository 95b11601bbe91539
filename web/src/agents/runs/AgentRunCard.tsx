import { useState, type ReactNode } from "react";
import type { PermissionRequest, Run } from "../../api/types";
import { errorText } from "../../api/errors";
import { resumeCommand, runtimeLabel } from "../../computers/sessions";
import { firstName, formatLastSeen } from "../../lib/format";
import { markdownToPlainText } from "../../markdown";
import { Avatar, useToast } from "../../ui";
import { findConversation } from "../../workspace/rules";
import { useWorkspace, type WorkspaceValue } from "../../workspace/context";
import { BudgetHoldCard } from "./BudgetHoldCard";
import { PermissionRequestCard, PermissionWaitCard, type PendingPermission } from "./PermissionCards";
import { InterruptedRecovery, type InterruptedEntry } from "./Recovery";
import { RunCard, type RunCardProps } from "./RunCard";
import { aheadText, computerShort, decidedText, displayStatus, runSessionTarget, runSteps } from "./runWords";
import { useLocalHostname, useOpenRunSession } from "./useOpenRunSession";

export interface AgentRunCardProps {
  /** The run as the server last reported it. */
  run: Run;
  /** What the agent will read, in words; "the thread" unless said. */
  requestScope?: string;
}

function pendingOf(run: Run): PendingPermission[] {
  return Array.isArray(run.permissions) ? (run.permissions as PendingPermission[]) : [];
}

/** The run an agent is busy with, other than this one. */
function runningOther(ws: WorkspaceValue, agentId: string, runId: string): Run | undefined {
  return Object.values(ws.state.runs).find((r) => r.agentMemberId === agentId && r.status === "running" && r.id !== runId);
}

function whereOf(ws: WorkspaceValue, roomId: string): string {
  const conversation = findConversation(ws.state, roomId);
  if (!conversation) return "another conversation";
  if (conversation.kind === "room") return `#${conversation.name ?? ""}`;
  return conversation.kind === "agent" ? "your private chat" : "a direct message";
}

/** Everything `RunCard` needs, derived from the run and the workspace. */
function runCardInputs(ws: WorkspaceValue, run: Run, hostname: string | null): Omit<RunCardProps, "onStop" | "onRetry" | "onApprove" | "onDecline" | "onReassign" | "onNotifyOnStart" | "notifyOnStart" | "onOpenSession" | "permissionSlot" | "recoverySlot"> & {
  stopOffered: boolean;
  retryOffered: boolean;
  alternativeId: string | null;
  mine: PermissionRequest[];
  others: PendingPermission[];
  interrupted: InterruptedEntry | null;
} {
  const agent = ws.member(run.agentMemberId);
  const agentName = agent?.kind === "agent" ? agent.displayName : "Removed agent";
  const ownerId = agent?.agent?.ownerMemberId;
  const mineAgent = Boolean(ownerId && ownerId === ws.me.id);
  const status = displayStatus(run);
  const conversation = findConversation(ws.state, run.roomId);
  const inAgentChat = conversation?.kind === "agent";
  const gateway = agent ? ws.agentGateway(agent.id) : undefined;

  let alternative: string | null = null;
  let alternativeId: string | null = null;
  if (!inAgentChat && (status === "queued" || status === "waiting")) {
    const other = ws.agents.find((a) => a.id !== run.agentMemberId && ws.canUseAgent(a) && ws.agentOnline(a.id) && !ws.agentRunning(a.id));
    if (other) {
      alternative = other.displayName;
      alternativeId = other.id;
    }
  }

  const busy = runningOther(ws, run.agentMemberId, run.id);
  let ahead: RunCardProps["ahead"] = null;
  if (busy) {
    const trigger = ws.findMessage(busy.triggerMessageId);
    ahead = {
      text: trigger ? aheadText(markdownToPlainText(trigger.body ?? "")) || "another request" : "another request",
      where: whereOf(ws, busy.roomId),
      startedAt: busy.startedAt,
    };
  }

  const pending = pendingOf(run);
  const myIds = new Set(ws.state.permissions.map((p) => p.id));
  const mine = run.status === "running" ? ws.state.permissions.filter((p) => pending.some((q) => q.id === p.id)) : [];
  const others = run.status === "running" ? pending.filter((p) => !myIds.has(p.id)) : [];
  const permissionLabel =
    mine.length > 0 ? "needs your OK" : others.length > 0 ? `is waiting for ${firstName(ws.displayName(others[0]!.deciderIds?.[0]))} to allow a step` : null;

  let approval: RunCardProps["approval"] = null;
  if (run.status === "approval") {
    const listed = ws.state.approvals.some((a) => a.run.id === run.id);
    approval = {
      iAmOwner: mineAgent || listed,
      asBackup: !mineAgent && listed,
      requester: firstName(ws.displayName(run.requestedBy)),
      owner: firstName(ws.displayName(ownerId)),
      computerShort: computerShort(gateway?.name),
      why: run.authorization && run.authorization.basis !== "owner_approval" ? run.authorization.reason : null,
    };
  }

  let session: RunCardProps["session"] = null;
  if (mineAgent) {
    const target = runSessionTarget(run);
    if (target) {
      session = {
        mode: run.session?.mode,
        runtimeName: runtimeLabel(run.session?.runtime),
        command: resumeCommand(target),
        canOpen: Boolean(hostname && gateway?.info?.hostname === hostname),
        note: run.session?.note,
      };
    } else if (run.session?.note) {
      session = { mode: "headless", command: "", canOpen: false, note: run.session.note };
    }
  }

  const computer = gateway
    ? {
        name: gateway.name,
        lastSeen: formatLastSeen(gateway.lastSeenAt),
        host: gateway.info?.hostname ?? null,
        owner: gateway.ownerMemberId && gateway.ownerMemberId !== ws.me.id ? firstName(ws.displayName(gateway.ownerMemberId)) : null,
      }
    : null;

  const interrupted = (ws.state.interrupted as InterruptedEntry[]).find((entry) => entry?.run?.id === run.id) ?? null;
  const decided = run.status === "interrupted" && run.recovery ? decidedText(run.recovery.by ? firstName(ws.displayName(run.recovery.by)) : null, run.recovery.action) : null;

  return {
    agentName,
    status,
    activity: runSteps(run),
    error: run.error,
    startedAt: run.startedAt,
    finishedAt: run.finishedAt,
    createdAt: run.createdAt,
    position: run.position,
    reconnectBy: run.reconnectBy,
    paused: run.status === "queued" && run.waitReason === "paused",
    computer,
    ahead,
    alternative,
    alternativeId,
    approval,
    session,
    permissionLabel,
    decided,
    stopOffered: ["approval", "queued", "running"].includes(run.status),
    retryOffered: ["failed", "cancelled", "declined"].includes(run.status) && agent?.kind === "agent" && !agent.removedAt,
    mine,
    others,
    interrupted,
  };
}

/** The card of one run, wherever a run shows: under the message that asked, in agent chats, on to-dos. */
export function AgentRunCard({ run, requestScope }: AgentRunCardProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const hostname = useLocalHostname();
  const openSession = useOpenRunSession();
  const [notify, setNotify] = useState(() => ws.notifyWhenStarts.has(run.id));
  const inputs = runCardInputs(ws, run, hostname);
  const agent = ws.member(run.agentMemberId);

  const act = (call: () => Promise<unknown>, done?: string) => async () => {
    try {
      await call();
      if (done) toast(done);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };
  const stop = inputs.stopOffered ? act(() => ws.api.cancelRun(run.id)) : undefined;

  if (run.status === "queued" && run.waitReason === "budget" && run.budget) {
    return <BudgetHoldCard run={run} agentName={inputs.agentName} onStop={stop ? () => void stop() : undefined} />;
  }

  let permissionSlot: ReactNode = null;
  if (inputs.permissionLabel) {
    permissionSlot = (
      <div className="qv-run__perms">
        {inputs.mine.map((request) => (
          <PermissionRequestCard key={request.id} request={request} agentName={inputs.agentName} />
        ))}
        {inputs.others.map((pending) => (
          <PermissionWaitCard key={pending.id} pending={pending} agentName={inputs.agentName} />
        ))}
      </div>
    );
  }

  const face = agent ? <Avatar name={agent.displayName} handle={agent.handle} kind="agent" memberId={agent.id} size={20} /> : undefined;
  const alternativeId = inputs.alternativeId;
  return (
    <RunCard
      {...inputs}
      face={face}
      requestScope={requestScope}
      onStop={stop ? () => void stop() : undefined}
      onRetry={inputs.retryOffered ? () => void act(() => ws.api.retryRun(run.id))() : undefined}
      onApprove={() => void act(() => ws.api.approveRun(run.id))()}
      onDecline={() => void act(() => ws.api.declineRun(run.id))()}
      onReassign={alternativeId ? () => void act(() => ws.api.reassignRun(run.id, alternativeId), `Asked ${inputs.alternative} instead`)() : undefined}
      notifyOnStart={notify}
      onNotifyOnStart={(on) => {
        if (on) ws.notifyWhenStarts.add(run.id);
        else ws.notifyWhenStarts.delete(run.id);
        setNotify(on);
      }}
      onOpenSession={inputs.session?.command ? () => void openSession(run, Boolean(inputs.session?.canOpen)) : undefined}
      permissionSlot={permissionSlot}
      recoverySlot={inputs.interrupted && !run.recovery ? <InterruptedRecovery entry={inputs.interrupted} /> : null}
    />
  );
}
