import type { KeyboardEvent, ReactNode } from "react";
import type { Conversation } from "../../api/types";
import { formatWhenToday } from "../../lib/format";
import { Avatar, Icon } from "../../ui";
import { useWorkspace } from "../../workspace/context";
import type { Automation } from "./types";
import { automationAttention, formatInZone } from "./words";

/** Paused for a reason other than by hand, or over budget while running: the gold style. */
function attentionStyled(automation: Automation): boolean {
  if (!automationAttention(automation)) return false;
  if (automation.paused) return automation.pausedReason !== "manual" && Boolean(automation.pausedReason);
  return automation.budgetUse?.state === "over";
}

export function AutomationGlyph({ automation, small }: { automation: Automation; small?: boolean }) {
  const attention = Boolean(automationAttention(automation)) && (automation.paused || automation.budgetUse?.state === "over");
  const tone = attention ? " au-glyph--attention" : automation.paused ? " au-glyph--paused" : "";
  return (
    <span className={`au-glyph${small ? " au-glyph--small" : ""}${tone}`} aria-hidden="true">
      <Icon name="zap" size={small ? 12 : 15} />
    </span>
  );
}

const PAUSE_WORDS: Record<string, string> = {
  failures: "Paused: failing",
  budget: "Paused: budget",
  app_moved: "Paused: app moved",
  room_archived: "Paused: room archived",
};

export function AutomationStatusPill({ automation }: { automation: Automation }) {
  if (automation.paused) {
    const reason = automation.pausedReason ?? "manual";
    const attention = reason !== "manual";
    return (
      <span className={`au-pill${attention ? " au-pill--attention" : " au-pill--plain"}`}>
        <Icon name="pause" size={11} /> {PAUSE_WORDS[reason] ?? "Paused"}
      </span>
    );
  }
  if (automation.lastRun?.status === "pending") {
    return (
      <span className="au-pill au-pill--running">
        <span className="au-pill__dot au-pill__dot--pulse" aria-hidden="true" /> Running
      </span>
    );
  }
  const attention = automationAttention(automation);
  if (attention) {
    return (
      <span className="au-pill au-pill--attention" title={attention}>
        <Icon name="triangle-alert" size={11} /> {automation.budgetUse?.state === "over" ? "Over budget" : "Needs a look"}
      </span>
    );
  }
  return (
    <span className="au-pill au-pill--on">
      <span className="au-pill__dot" aria-hidden="true" /> On
    </span>
  );
}

/** "Next …", else "Last ran …", else "Not run yet". */
function whenLine(automation: Automation): string {
  if (automation.nextRunAt) return `Next ${formatInZone(automation.nextRunAt, automation.timeZone)}`;
  if (automation.lastRun) return `Last ran ${formatWhenToday(automation.lastRun.createdAt).replace(/^Today/, "today")}`;
  return "Not run yet";
}

export function roomLabel(room: Pick<Conversation, "name" | "private"> | undefined): string {
  if (!room) return "A room";
  return room.private ? `🔒 ${room.name}` : `#${room.name}`;
}

export interface AutomationRowProps {
  automation: Automation;
  selected?: boolean;
  onOpen: () => void;
  actions?: ReactNode;
}

export function AutomationRow({ automation, selected, onOpen, actions }: AutomationRowProps) {
  const ws = useWorkspace();
  const agent = automation.agentId ? ws.member(automation.agentId) : undefined;
  const attention = automationAttention(automation);
  const gold = attentionStyled(automation);
  const when = automation.schedule ? (automation.scheduleLabel ?? "") : automation.webhook ? "On its webhook" : "When someone runs it";
  const onKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onOpen();
    }
  };
  return (
    <div
      role="button"
      tabIndex={0}
      aria-pressed={Boolean(selected)}
      className={`au-row${selected ? " au-row--selected" : ""}${gold ? " au-row--attention" : ""}`}
      onClick={onOpen}
      onKeyDown={onKey}
    >
      <AutomationGlyph automation={automation} />
      <span className="au-row__main">
        <span className="au-row__name">{automation.name}</span>
        <span className="au-row__line">
          {agent ? (
            <>
              <Avatar name={agent.displayName} handle={agent.handle} kind="agent" memberId={agent.id} photo={agent.photoUrl} size={16} /> {agent.displayName}
            </>
          ) : (
            "No agent"
          )}
          <span aria-hidden="true">·</span>
          <span>{when}</span>
          {automation.schedule && automation.webhook ? (
            <>
              <span aria-hidden="true">·</span>
              <Icon name="plug-zap" size={12} /> webhook
            </>
          ) : null}
        </span>
        {attention ? <span className={`au-row__attention${gold ? " au-row__attention--gold" : ""}`}>{attention}</span> : null}
      </span>
      <span className="au-row__side">
        {actions ?? <AutomationStatusPill automation={automation} />}
        <span className="au-row__when">{whenLine(automation)}</span>
      </span>
    </div>
  );
}
