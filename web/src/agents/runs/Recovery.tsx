import { useState } from "react";
import type { Run } from "../../api/types";
import { errorText } from "../../api/errors";
import { markdownToPlainText } from "../../markdown";
import { Button, ConfirmButton, Icon, useToast } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { lowerFirst } from "./runWords";
import "./runs.css";

/** One interrupted run as the server lists it, with what is known of what it did. */
export interface InterruptedEntry {
  run: Run;
  task?: { title: string } | null;
  where?: string;
  text?: string;
  lastActivity?: string;
  worktree?: { branch: string; uncommitted: number; computerName: string } | null;
  uncertainActions?: number;
  restartWarnings?: string[];
  resumeBlockedBy?: string | null;
  sessionKept?: boolean;
}

const RECOVERY_TOASTS = { resume: "Resumed where it stopped", restart: "Started again", leave: "Left as it was" } as const;

/** The warning about outside actions whose outcome isn't known. */
function uncertainText(count: number): string {
  const what = count === 1 ? "A pull request it was opening" : `${count} things it did outside Quorvane`;
  return `${what} may or may not exist. Check with GitHub on its task first, so nothing's done twice.`;
}

function RecoveryFacts({ item }: { item: InterruptedEntry }) {
  const uncertain = item.uncertainActions ?? 0;
  const tree = item.worktree;
  return (
    <ul className="qv-recovery__facts">
      {item.lastActivity ? <li>Last seen: {item.lastActivity}</li> : null}
      {tree ? (
        <li>
          Its working copy, <code>{tree.branch}</code>
          {tree.uncommitted ? ` with ${tree.uncommitted} changes not committed,` : ""} is on {tree.computerName}.
        </li>
      ) : null}
      {uncertain > 0 ? <li className="qv-recovery__warn">{uncertainText(uncertain)}</li> : null}
      {(item.restartWarnings ?? []).map((warning, index) => (
        <li key={index} className="qv-recovery__warn">
          {warning}
        </li>
      ))}
    </ul>
  );
}

function RecoveryActions({ item }: { item: InterruptedEntry }) {
  const { api } = useWorkspace();
  const toast = useToast();
  const [sending, setSending] = useState(false);
  const uncertain = (item.uncertainActions ?? 0) > 0;
  const warned = (item.restartWarnings ?? []).length > 0;
  const recover = async (action: keyof typeof RECOVERY_TOASTS, acknowledge = false) => {
    setSending(true);
    try {
      await api.recoverRun(item.run.id, action, acknowledge);
      toast(RECOVERY_TOASTS[action]);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSending(false);
    }
  };
  return (
    <div className="qv-recovery__actions">
      <Button size="sm" variant="ghost" disabled={sending} onClick={() => void recover("leave")}>
        Leave it
      </Button>
      {warned ? (
        <ConfirmButton size="sm" variant="secondary" icon="rotate-ccw" disabled={sending || uncertain} confirmLabel="Start again anyway" onConfirm={() => void recover("restart", true)}>
          Start again
        </ConfirmButton>
      ) : (
        <Button size="sm" variant="secondary" icon="rotate-ccw" disabled={sending || uncertain} onClick={() => void recover("restart")}>
          Start again
        </Button>
      )}
      <Button
        size="sm"
        variant="agent"
        icon="forward"
        disabled={sending || uncertain || Boolean(item.resumeBlockedBy)}
        title={item.resumeBlockedBy || (item.sessionKept ? "Continues its session where it stopped, on its computer" : undefined)}
        onClick={() => void recover("resume")}
      >
        Resume
      </Button>
    </div>
  );
}

function Blocked({ item }: { item: InterruptedEntry }) {
  return item.resumeBlockedBy ? <p className="qv-recovery__blocked">Can't resume: {lowerFirst(item.resumeBlockedBy)}</p> : null;
}

/** The recovery block inside an interrupted run's card. */
export function InterruptedRecovery({ entry }: { entry: InterruptedEntry }) {
  return (
    <div className="qv-recovery qv-recovery--ticket">
      <RecoveryFacts item={entry} />
      <Blocked item={entry} />
      <RecoveryActions item={entry} />
    </div>
  );
}

/** An interrupted run in the list of decisions waiting for the person. */
export function InterruptedWorkCard({ item }: { item: InterruptedEntry }) {
  const ws = useWorkspace();
  const agent = ws.member(item.run.agentMemberId);
  const name = agent?.kind === "agent" ? agent.displayName : "Removed agent";
  const plain = markdownToPlainText(item.text ?? "");
  return (
    <div className="ib-need ib-need--approval qv-recovery" role="group" aria-label="Interrupted work">
      <div className="qv-recovery__head">
        <Icon name="plug-zap" size={15} />
        <strong>
          {name} was interrupted {item.task ? `on “${item.task.title}”` : `in ${item.where ?? "a conversation"}`}
        </strong>
      </div>
      <p>{item.run.error || "Its outcome isn't known."} It may have done part of it. Nothing is redone until you decide.</p>
      {!item.task && plain ? <p className="qv-recovery__quote">“{plain.slice(0, 160)}”</p> : null}
      <RecoveryFacts item={item} />
      <Blocked item={item} />
      <RecoveryActions item={item} />
    </div>
  );
}
