import { Suspense, lazy, useEffect, useState } from "react";
import { errorText } from "../../api/errors";
import type { Message, Run } from "../../api/types";
import { formatWhen } from "../../lib/format";
import { jumpToMessage } from "../../lib/shell";
import { Button, Icon, useToast } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import { useAutomationsApi } from "./api";
import { AutomationEditor } from "./AutomationEditor";
import { readAutomationLine, type AutomationLine } from "./read";
import type { AutomationProposal } from "./types";
import { openAutomations } from "./useAutomations";
import { destinationLabel, formatRunDuration, scheduleWords, triggerWords } from "./words";
import "./automations.css";

const AgentRunCard = lazy(() => import("../../agents/runs/AgentRunCard").then((m) => ({ default: m.AgentRunCard })));

const ACTIVE = new Set(["approval", "queued", "running"]);
const FAILED = new Set(["failed", "cancelled", "declined"]);
const PEOPLE_TRIGGERS = new Set(["manual", "trial", "replay"]);

function lineOf(message: Message): AutomationLine | null {
  return readAutomationLine(message.system?.automation);
}

/** Who set a run off, for the marker: only a person who pressed something. */
function markerActor(trigger: string | undefined, actorId: unknown): string | null {
  if (!PEOPLE_TRIGGERS.has(trigger ?? "manual") || typeof actorId !== "string" || !actorId) return null;
  return actorId;
}

/** The line a run leaves in its room. */
export function AutomationRunMarker({ message }: { message: Message }) {
  const ws = useWorkspace();
  const line = lineOf(message);
  if (!line) return null;
  const run: Run | undefined = Object.values(ws.state.runs).find((r) => r.triggerMessageId === message.id);
  const active = Boolean(run && ACTIVE.has(run.status));
  const failed = Boolean(run && FAILED.has(run.status));
  const actor = markerActor(line.trigger, message.system?.actorId);
  const agentId = typeof message.system?.agentId === "string" ? message.system.agentId : null;
  const agentName = agentId ? ws.member(agentId)?.displayName : undefined;
  const took =
    run?.status === "succeeded" && run.startedAt && run.finishedAt ? formatRunDuration(Date.parse(run.finishedAt) - Date.parse(run.startedAt)) : "";
  const replies = !message.parentId && (message.replyCount ?? 0) > 0 ? (message.replyCount ?? 0) : 0;
  return (
    <div className={`au-marker${failed ? " au-marker--failed" : ""}`}>
      <div className="au-marker__line">
        <Icon name="zap" size={13} />
        <span>
          <b>{line.name}</b> {triggerWords(line.trigger)}
          {actor ? ` by ${ws.displayName(actor)}` : ""} · {agentName ?? "its agent"} · {formatWhen(message.createdAt)}
          {took ? ` · took ${took}` : ""}
          {active ? " · working" : ""}
        </span>
        {replies > 0 ? (
          <Button size="sm" variant="ghost" icon="message-square-reply" onClick={() => jumpToMessage({ roomId: message.roomId, messageId: message.id, parentId: message.id })}>
            {replies === 1 ? "1 reply" : `${replies} replies`}
          </Button>
        ) : null}
        {line.id && line.runRecordId ? (
          <Button size="sm" variant="ghost" onClick={() => openAutomations({ automationId: line.id, runId: line.runRecordId })}>
            View run
          </Button>
        ) : null}
      </div>
      {failed ? <div className="au-marker__error">{run?.error || "It didn't finish."}</div> : null}
      {active && run ? (
        <Suspense fallback={null}>
          <AgentRunCard run={run} />
        </Suspense>
      ) : null}
    </div>
  );
}

/** An automation an agent proposes: reviewed and saved, or dismissed. */
export function AutomationProposalCard({ message }: { message: Message }) {
  const ws = useWorkspace();
  const api = useAutomationsApi();
  const toast = useToast();
  const line = lineOf(message);
  const [proposal, setProposal] = useState<AutomationProposal | null>(null);
  const [editing, setEditing] = useState(false);
  const [busy, setBusy] = useState(false);
  const proposalId = line?.proposalId;
  const status = line?.proposalStatus ?? "open";
  useEffect(() => {
    if (!proposalId) return;
    let alive = true;
    api.proposal(proposalId).then(
      (answer) => alive && setProposal(answer),
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [api, proposalId, status]);
  if (!line) return null;

  const room = proposal ? ws.state.conversations.get(proposal.roomId) : undefined;
  const agentId = typeof message.system?.agentId === "string" ? message.system.agentId : null;
  const agentName = (agentId ? ws.member(agentId)?.displayName : undefined) ?? "An agent";
  const definition = proposal?.definition;
  const inRoom = Boolean(room);

  const dismiss = async () => {
    if (!proposalId) return;
    setBusy(true);
    try {
      setProposal(await api.dismissProposal(proposalId));
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
    setBusy(false);
  };

  return (
    <section className="au-proposal" role="group" aria-label={`Proposed automation: ${line.name ?? ""}`}>
      <div className="au-proposal__head">
        <span className="au-glyph" aria-hidden="true">
          <Icon name="zap" size={15} />
        </span>
        <span>
          <b>{line.name}</b>
          <span className="au-proposal__by">
            {agentName} proposes an automation{room ? ` for #${room.name}` : ""} · {formatWhen(message.createdAt)}
          </span>
        </span>
      </div>
      {definition ? (
        <>
          <div className="au-proposal__pills">
            <span className="au-pill au-pill--plain">{scheduleWords(definition.schedule ?? null)}</span>
            {definition.webhook ? <span className="au-pill au-pill--plain">and its webhook</span> : null}
            <span className="au-pill au-pill--plain">{destinationLabel(definition.destination)}</span>
          </div>
          {definition.instructions ? <pre className="au-pre">{definition.instructions}</pre> : null}
        </>
      ) : null}
      {status === "open" ? (
        <div className="au-proposal__actions">
          <span title={proposal && !inRoom ? "You're not in the room it's for." : undefined}>
            <Button size="sm" icon="check" disabled={!proposal || !inRoom || busy} onClick={() => setEditing(true)}>
              Review and save
            </Button>
          </span>
          <Button size="sm" variant="secondary" disabled={busy || !proposalId} onClick={() => void dismiss()}>
            Dismiss
          </Button>
          <span className="au-hint">Nothing runs until someone saves it.</span>
        </div>
      ) : status === "saved" ? (
        <div className="au-proposal__actions">
          <span>Saved by {ws.displayName(proposal?.decidedBy)}.</span>
          {line.id ? (
            <Button size="sm" variant="ghost" onClick={() => openAutomations({ automationId: line.id })}>
              Open it
            </Button>
          ) : null}
        </div>
      ) : (
        <div className="au-proposal__actions">
          <span>
            Dismissed{proposal?.decidedBy ? ` by ${ws.displayName(proposal.decidedBy)}` : ""}.
          </span>
        </div>
      )}
      {editing && proposal ? (
        <AutomationEditor
          roomId={proposal.roomId}
          proposal={proposal}
          authoringThreadId={proposal.threadRootId}
          inline={false}
          onClose={() => setEditing(false)}
          onSaved={(automation) => {
            setEditing(false);
            openAutomations({ automationId: automation.id });
          }}
        />
      ) : null}
    </section>
  );
}
