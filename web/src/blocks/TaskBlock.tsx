/* The task block: a live card of a task or to-do, kept by the server in the block's shared state. */
import { useState } from "react";
import { errorText } from "../api/errors";
import { Avatar, Button, Icon, useToast } from "../ui";
import { agentStateLabels, isAgentBusy, todoActionLabels, wordFor } from "../work/agentWords";
import { useTodosNow } from "../work/store";
import { useWorkspace } from "../workspace/context";
import { useBlockContext } from "./context";
import { list, record, text, type MessageBlock } from "./model";
import { StageIcon } from "./StageIcon";
import "./blocks.css";

/** The people line: "You", "Maya and Theo", "Maya and 2 others"; an unknown member is "Someone". */
export function peopleWords(ids: readonly string[], meId: string, nameOf: (id: string) => string | undefined): string {
  const first = (id: string) => (id === meId ? "You" : nameOf(id)?.trim().split(/\s+/)[0] || "Someone");
  if (ids.length === 0) return "";
  if (ids.length === 1) return first(ids[0]!);
  if (ids.length === 2) return `${first(ids[0]!)} and ${first(ids[1]!)}`;
  return `${first(ids[0]!)} and ${ids.length - 1} others`;
}

/** Who the card names: its assignees; with none, nobody while an agent works on it, else the owner. */
export function taskPeople(card: Record<string, unknown>): string[] {
  const assignees = list(card.assigneeIds).filter((id): id is string => typeof id === "string" && id !== "");
  if (assignees.length > 0) return assignees;
  if (card.agentId || card.agentState) return [];
  return typeof card.ownerId === "string" && card.ownerId ? [card.ownerId] : [];
}

export function TaskBlock({ block, id }: { block: MessageBlock; id: string }) {
  const ctx = useBlockContext();
  const ws = useWorkspace();
  const toast = useToast();
  const todos = useTodosNow();
  const [approving, setApproving] = useState(false);
  const taskId = text(block.id);
  const open = todos && taskId ? () => todos().open(taskId) : null;
  const card = record(record(ctx.state[id])?.task);

  if (card?.private) {
    return (
      <div className="qv-bk-task qv-bk-task--quiet">
        <Icon name="lock" size={14} /> A private task
      </div>
    );
  }
  if (!card) {
    return (
      <div className="qv-bk-task qv-bk-task--quiet">
        <Icon name="list" size={14} /> A task
        {open ? (
          <Button size="sm" variant="secondary" onClick={open}>
            Open
          </Button>
        ) : null}
      </div>
    );
  }

  const title = text(card.title) || "A task";
  const status = text(card.status);
  const stage = text(card.stage) || "todo";
  const people = taskPeople(card);
  const agentId = text(card.agentId);
  const agentState = text(card.agentState);
  const agentWords = wordFor(agentStateLabels, agentState);
  const label = wordFor(todoActionLabels, card.button);
  const runId = text(card.runId);
  const approve = card.button === "approve" && runId !== "";

  const act = () => {
    if (!approve) {
      open?.();
      return;
    }
    setApproving(true);
    ws.api.approveRun(runId).then(
      () => toast("Approved"),
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    ).finally(() => setApproving(false));
  };

  return (
    <div className="qv-bk-task" role="group" aria-label={`Task: ${title}, ${status}`}>
      <StageIcon stage={stage} size={17} />
      <div className="qv-bk-task__main">
        <button type="button" className={stage === "done" ? "qv-bk-task__title qv-bk-task__title--done" : "qv-bk-task__title"} disabled={!open} onClick={open ?? undefined}>
          {title}
        </button>
        <div className="qv-bk-task__meta">
          {card.ref ? <span className="qv-bk-task__ref">{text(card.ref)}</span> : null}
          {status ? <span className={`qv-bk-task__status qv-bk-task__status--${stageClass(stage)}`}>{status}</span> : null}
          {people.length > 0 ? (
            <span className="qv-bk-task__people">
              <Avatar name={ws.member(people[0])?.displayName ?? "?"} handle={ws.member(people[0])?.handle} size={16} memberId={people[0]} />
              {peopleWords(people, ctx.meId, (id) => ws.member(id)?.displayName)}
            </span>
          ) : null}
          {agentId || agentState ? (
            <span className="qv-bk-task__agent">
              <span className={isAgentBusy(agentState) ? "qv-bk-task__dot qv-bk-task__dot--lively" : "qv-bk-task__dot"} aria-hidden="true" />
              {(agentId && ws.member(agentId)?.displayName) || "Agents"}
              {agentWords ? ` · ${agentWords}` : ""}
            </span>
          ) : null}
          {card.needs ? <span className="qv-bk-task__needs">Needs: {text(card.needs)}</span> : null}
        </div>
      </div>
      {open && label ? (
        <Button size="sm" variant={card.button === "open" ? "secondary" : "primary"} disabled={approving} aria-busy={approving || undefined} onClick={act}>
          {label}
        </Button>
      ) : null}
    </div>
  );
}

const STAGES = new Set(["todo", "doing", "blocked", "review", "done"]);
const stageClass = (stage: string) => (STAGES.has(stage) ? stage : "todo");
