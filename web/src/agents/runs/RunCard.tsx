import { useState, type ReactNode } from "react";
import { RunSessionLine, RunTimeline, runStepGlyph, type RunSession, type RunStep } from "../../conversations/runParts";
import { formatDuration, secondsSince } from "../../lib/format";
import { Button, Icon, Spinner, Toggle } from "../../ui";
import { describeActivity, summarizeActivity } from "../activityWords";
import {
  activePhrase,
  approvalSentence,
  approvalWaitSentence,
  endedSentence,
  lowerFirst,
  type RunDisplayStatus,
} from "./runWords";
import { useInView, useSecondTick } from "./useSecondTick";
import "./runs.css";
import "../../conversations/conversations.css";

interface RunCardStep {
  kind: string;
  text: string;
  t?: string | null;
}

interface RunCardComputer {
  name: string;
  lastSeen: string;
  host?: string | null;
  /** First name of its owner; null when it is mine. */
  owner?: string | null;
}

interface RunCardApproval {
  iAmOwner: boolean;
  asBackup?: boolean;
  requester: string;
  owner: string;
  computerShort: string;
  why?: string | null;
}

export interface RunCardProps {
  agentName: string;
  face?: ReactNode;
  status: RunDisplayStatus;
  activity?: readonly RunCardStep[];
  error?: string | null;
  startedAt?: string | null;
  finishedAt?: string | null;
  createdAt?: string | null;
  position?: number | null;
  reconnectBy?: string | null;
  paused?: boolean;
  computer?: RunCardComputer | null;
  ahead?: { text: string; where: string; startedAt?: string | null } | null;
  requestScope?: string;
  alternative?: string | null;
  onReassign?: () => void;
  onStop?: () => void;
  onRetry?: () => void;
  onApprove?: () => void;
  onDecline?: () => void;
  notifyOnStart?: boolean;
  onNotifyOnStart?: (on: boolean) => void;
  approval?: RunCardApproval | null;
  session?: RunSession | null;
  onOpenSession?: () => void;
  permissionLabel?: string | null;
  permissionSlot?: ReactNode;
  recoverySlot?: ReactNode;
  decided?: string | null;
  defaultExpanded?: boolean;
}

const ENDED_ICONS = { failed: "circle-alert", cancelled: "circle-stop", declined: "circle-slash" } as const;

/** A run as its card shows it, from inputs alone (previews pass made-up ones). */
export function RunCard(props: RunCardProps) {
  const { status, agentName } = props;
  if (status === "succeeded") return null;
  if (status === "approval" && props.approval) return <ApprovalCard {...props} approval={props.approval} />;
  if (status === "interrupted") {
    return (
      <div className="qv-run qv-run--cancelled qv-run--interrupted" role="status">
        <div className="qv-run__row">
          <Icon name="plug-zap" size={15} />
          <span className="qv-run__text">
            {agentName} was interrupted: {props.error ? lowerFirst(props.error) : "its outcome isn't known."}{" "}
            {props.decided || "It may have done part of it; nothing is redone until someone decides."}
          </span>
        </div>
        {props.recoverySlot}
        {props.session ? <RunSessionLine session={props.session} onOpen={props.onOpenSession} /> : null}
      </div>
    );
  }
  if (status === "failed" || status === "cancelled" || status === "declined") {
    return (
      <div className={`qv-run ${status === "failed" ? "qv-run--failed" : "qv-run--cancelled"}`} role="status">
        <div className="qv-run__row">
          <Icon name={ENDED_ICONS[status]} size={15} />
          <span className="qv-run__text">{endedSentence(agentName, status, props.error)}</span>
          {props.onRetry ? (
            <Button size="sm" variant="ghost" icon="rotate-ccw" onClick={props.onRetry}>
              Try again
            </Button>
          ) : null}
        </div>
        {props.session ? <RunSessionLine session={props.session} onOpen={props.onOpenSession} /> : null}
      </div>
    );
  }
  return <ActiveRunCard {...props} />;
}

function ApprovalCard(props: RunCardProps & { approval: RunCardApproval }) {
  const { approval, agentName } = props;
  const scope = props.requestScope || "the thread";
  return (
    <div className="qv-run qv-run--approval" role="status">
      <div className="qv-run__row">
        <Icon name="hand" size={15} />
        <span className="qv-run__text">
          {approval.iAmOwner
            ? approvalSentence({ requester: approval.requester, agentName, computerShort: approval.computerShort, requestScope: scope, asBackup: approval.asBackup, owner: approval.owner, why: approval.why })
            : approvalWaitSentence(agentName, approval.owner, approval.why)}
        </span>
        <span className="qv-run__actions">
          {approval.iAmOwner ? (
            <>
              {props.onDecline ? (
                <Button size="sm" variant="ghost" onClick={props.onDecline}>
                  Decline
                </Button>
              ) : null}
              {props.onApprove ? (
                <Button size="sm" variant="agent" icon="check" onClick={props.onApprove}>
                  Approve
                </Button>
              ) : null}
            </>
          ) : props.onStop ? (
            <Button size="sm" variant="ghost" icon="x" onClick={props.onStop}>
              Cancel
            </Button>
          ) : null}
        </span>
      </div>
    </div>
  );
}

function timeAgo(time: string | null | undefined): string {
  const seconds = secondsSince(time);
  return seconds === null ? "" : formatDuration(seconds);
}

function ActiveRunCard(props: RunCardProps) {
  const { status, agentName } = props;
  const steps = props.activity ?? [];
  const scope = props.requestScope || "the thread";
  const [expanded, setExpanded] = useState(Boolean(props.defaultExpanded));
  const [placed, inView] = useInView();
  useSecondTick(inView && (status === "running" || status === "queued" || status === "waiting"));

  const last = steps[steps.length - 1];
  const attention = status === "running" && last?.kind === "attention";
  const human = status === "running" && !props.permissionLabel && !attention && !props.reconnectBy;
  const summary = human ? summarizeActivity(steps.map((s) => ({ kind: s.kind, text: s.text, t: s.t ?? undefined }))) : null;
  const phrase = summary
    ? summary.phase === "writing"
      ? "is writing back…"
      : summary.doing
    : activePhrase({
        status,
        paused: props.paused,
        position: props.position,
        computerName: props.computer?.name,
        permissionLabel: status === "running" ? props.permissionLabel : null,
        attention,
        reconnectBy: props.reconnectBy,
      });
  const announce = summary ? `${agentName} ${summary.announce}` : `${agentName} ${phrase}`;
  const waitingOrQueued = status === "queued" || status === "waiting";
  const elapsed = status === "running" ? timeAgo(props.startedAt) : timeAgo(props.createdAt);
  const canExpand = waitingOrQueued || steps.length > 0 || (human && Boolean(props.session));
  const open = expanded && canExpand;
  const icon =
    human && props.face ? (
      <span className="qv-run__face">{props.face}</span>
    ) : status === "queued" ? (
      <Icon name="list-ordered" size={15} />
    ) : status === "waiting" ? (
      <Icon name="plug-zap" size={15} />
    ) : attention || (status === "running" && props.permissionLabel) ? (
      <Icon name="hand" size={15} />
    ) : (
      <Spinner size={13} />
    );
  const classes = ["qv-run", `qv-run--${status}`];
  if (summary) classes.push("qv-run--human", `qv-run--${summary.phase}`);
  if (open) classes.push("qv-run--open");
  const stopLabel = status === "running" ? "Stop" : "Cancel";

  return (
    <div className={classes.join(" ")} ref={placed}>
      <div className="qv-run__row">
        {icon}
        <button
          type="button"
          className="qv-run__summary"
          title={waitingOrQueued ? "Why hasn't it started?" : "Show what it has done"}
          disabled={!canExpand}
          onClick={() => setExpanded((v) => !v)}
        >
          <strong>{agentName}</strong> {phrase}
          {!open && elapsed ? <span className="qv-run__elapsed"> · {elapsed}</span> : null}
        </button>
        {open && status === "running" && elapsed ? <span className="qv-run__elapsed">{elapsed}</span> : null}
        {canExpand ? (
          <button type="button" className="qv-run__chevron" aria-label={open ? "Collapse" : "Expand"} onClick={() => setExpanded((v) => !v)}>
            <Icon name={open ? "chevron-down" : "chevron-right"} size={14} />
          </button>
        ) : null}
        {props.onStop ? (
          <Button size="sm" variant="ghost" icon={status === "running" ? "square" : "x"} onClick={props.onStop}>
            {stopLabel}
          </Button>
        ) : null}
      </div>
      <span className="qv-run__live" aria-live="polite">
        {announce}
      </span>
      {status === "queued" ? <div className="qv-run__progress" aria-hidden="true" /> : null}
      {summary && (summary.phase === "starting" || summary.phase === "thinking") ? (
        <div className="qv-run__thought">{summary.thought || (summary.phase === "starting" ? `Reading ${scope}…` : "Thinking…")}</div>
      ) : null}
      {summary && summary.phase === "working" && summary.trail.length > 0 && !open ? (
        <ul className="qv-run__trail">
          {summary.trail.map((entry, index) => (
            <li key={index} className={entry.now ? "qv-run__trail-now" : undefined}>
              {entry.text}
            </li>
          ))}
        </ul>
      ) : null}
      {summary && summary.phase === "writing" ? (
        <span className="qv-run__typing" aria-hidden="true">
          <i />
          <i />
          <i />
        </span>
      ) : null}
      {attention ? (
        <p className="qv-run__note">
          {agentName} asked to do something its access level doesn't allow on its own. Approve or deny it in Claude Code, and it carries on.
        </p>
      ) : null}
      {status === "running" && props.permissionLabel ? props.permissionSlot : null}
      {status === "running" && props.session && (open || !summary) ? <RunSessionLine session={props.session} onOpen={props.onOpenSession} /> : null}
      {open && status === "waiting" ? <WaitingDetails {...props} scope={scope} /> : null}
      {open && status === "queued" ? <QueuedDetails {...props} scope={scope} /> : null}
      {open && status === "running" && steps.length > 0 ? <StepLog steps={steps} /> : null}
    </div>
  );
}

function NotifyAndReassign(props: RunCardProps) {
  return (
    <div className="qv-run__choices">
      {props.onNotifyOnStart ? (
        <Toggle label="Notify me when it starts" checked={Boolean(props.notifyOnStart)} onChange={(on) => props.onNotifyOnStart?.(on)} />
      ) : null}
      {props.alternative && props.onReassign ? (
        <Button size="sm" variant="secondary" icon="arrow-right-left" onClick={props.onReassign}>
          Ask {props.alternative} instead
        </Button>
      ) : null}
    </div>
  );
}

function WaitingDetails(props: RunCardProps & { scope: string }) {
  const { computer, agentName } = props;
  const name = computer?.name || "its computer";
  const timeline: RunStep[] = [
    { label: "Request received", state: "done", t: props.createdAt ? `${timeAgo(props.createdAt)} ago` : null },
    { label: `Waiting for ${name} to connect`, state: "active" },
    { label: `${agentName} reads ${props.scope} and starts`, state: "next" },
    { label: "Reply lands in this thread", state: "next" },
  ];
  const wake = computer && computer.owner ? `Ask ${computer.owner} to wake the computer` : "Wake the computer";
  return (
    <div className="qv-run__details">
      <div className="qv-run__computer">
        <div className="qv-run__computer-name">
          {computer?.name || "Its computer"} <span className="qv-badge qv-badge--muted">offline</span>
        </div>
        <div className="qv-run__computer-meta">
          {computer?.lastSeen ? `Last seen ${computer.lastSeen}` : "Never connected"}
          {computer?.host ? ` · ${computer.host}` : ""}
          {computer?.owner ? ` · ${computer.owner}'s` : ""}
        </div>
      </div>
      <RunTimeline steps={timeline} />
      <p className="qv-run__hint">
        Nothing is lost while it waits. {wake}: its gateway reconnects on its own, and Settings → Computers shows how to restart it if not. Requests expire after 24
        hours.
      </p>
      <NotifyAndReassign {...props} />
    </div>
  );
}

function QueuedDetails(props: RunCardProps & { scope: string }) {
  const { agentName, ahead } = props;
  const timeline: RunStep[] = [
    { label: "Request received", state: "done", t: props.createdAt ? `${timeAgo(props.createdAt)} ago` : null },
    { label: (props.position ?? 0) > 1 ? `Waiting for ${props.position} runs to finish` : "Waiting for the current run to finish", state: "active" },
    { label: `${agentName} reads ${props.scope} and starts`, state: "next" },
  ];
  return (
    <div className="qv-run__details">
      {ahead ? (
        <div className="qv-run__ahead">
          <span className="qv-run__ahead-label">Ahead of this</span>
          <span>
            {agentName} is working on “{ahead.text}” · {ahead.where}
          </span>
          {ahead.startedAt ? <span className="qv-run__t">{timeAgo(ahead.startedAt)}</span> : null}
        </div>
      ) : null}
      <RunTimeline steps={timeline} />
      <p className="qv-run__hint">An agent works on one request at a time, in the order they arrive.</p>
      <NotifyAndReassign {...props} />
    </div>
  );
}

function StepLog({ steps }: { steps: readonly RunCardStep[] }) {
  return (
    <ol className="qv-run__log">
      {steps.map((step, index) => {
        const kind = step.kind === "attention" ? "status" : step.kind;
        const text = step.kind === "tool" && step.text.startsWith("Using ") ? describeActivity({ kind: step.kind, text: step.text }).text : step.text;
        return (
          <li key={index} className={`qv-run__step qv-run__step--${kind}${index === steps.length - 1 ? " qv-run__step--now" : ""}`}>
            <span className="qv-run__glyph" aria-hidden="true">
              {runStepGlyph(step.kind)}
            </span>
            <span className="qv-run__step-text">{text}</span>
            {step.t ? <span className="qv-run__t">{step.t}</span> : null}
          </li>
        );
      })}
    </ol>
  );
}
