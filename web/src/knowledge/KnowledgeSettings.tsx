import { useState } from "react";
import { SectionHeader, SettingsGroup } from "../settings/blocks";
import { Avatar, Button, Choices, Icon, Toggle, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { errorText, useKnowledgeApi } from "./api";
import { openKnowledge } from "./open";
import { useKnowledgeOverview } from "./store";
import "./knowledge.css";

const REVIEW_PERIODS = [30, 60, 90, 180, 365] as const;
const DEFAULT_REVIEW_DAYS = 90;

/** The periods offered, with the current one added in order when it isn't among them. */
export function reviewPeriodOptions(current: number): { id: string; label: string; detail?: string }[] {
  const days = [...new Set<number>([...REVIEW_PERIODS, current])].sort((a, b) => a - b);
  return days.map((n) => ({
    id: String(n),
    label: n === 365 ? "After a year" : `After ${n} days`,
    ...(n === DEFAULT_REVIEW_DAYS ? { detail: "The default" } : {}),
  }));
}

export function KnowledgeSettings() {
  const ws = useWorkspace();
  const api = useKnowledgeApi();
  const toast = useToast();
  const { overview, refresh } = useKnowledgeOverview();
  const [saving, setSaving] = useState(false);
  const owner = ws.me.role === "owner";
  const locked = !owner || saving || !overview;
  const reviewDays = overview?.settings.reviewDays ?? DEFAULT_REVIEW_DAYS;
  const trusted = overview?.settings.trustedAgentIds ?? [];
  const agents = ws.agents.filter((agent) => !agent.hidden && !agent.agent?.job);

  const save = async (body: { reviewDays: number } | { trustedAgentIds: string[] }) => {
    setSaving(true);
    try {
      await api.settings(body);
      refresh();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
    setSaving(false);
  };

  return (
    <div className="qv-kbsettings">
      <SectionHeader
        title="Knowledge"
        sub="The team's shared pages, people's bios, and facts someone keeps checked. Agents read them, and propose edits a person approves."
        action={
          <Button variant="secondary" icon="book-open" onClick={() => openKnowledge()}>
            Open Knowledge
          </Button>
        }
      />
      {!owner ? (
        <p className="qv-kbnote">
          <Icon name="lock" size={13} /> Only workspace owners change these.
        </p>
      ) : null}
      <SettingsGroup title="Facts are due for review">
        <p className="qv-kbmuted">
          A fact that hasn't been checked this long gets a gold “Review due”: check it, not “it's wrong”. Whoever looks after it is told.
        </p>
        <Choices
          name="knowledge-review-days"
          options={reviewPeriodOptions(reviewDays).map((o) => ({ ...o, disabled: locked }))}
          value={String(reviewDays)}
          onChange={(id) => void save({ reviewDays: Number(id) })}
        />
      </SettingsGroup>
      <SettingsGroup title="Agents that write directly">
        <p className="qv-kbmuted">
          Other agents propose their edits, and a person approves each one. A trusted agent's edits apply at once, but only where the person it's working for could
          make them; each shows in the page's history.
        </p>
        {agents.length === 0 ? <p className="qv-kbmuted">No agents yet.</p> : null}
        {agents.map((agent) => {
          const ownerId = agent.agent?.ownership === "workspace" ? undefined : agent.agent?.ownerMemberId;
          return (
            <Toggle
              key={agent.id}
              disabled={locked}
              checked={trusted.includes(agent.id)}
              label={
                <span className="qv-kbsettings__agent">
                  <Avatar size={20} kind="agent" name={agent.displayName} handle={agent.handle} memberId={agent.id} />
                  {agent.displayName}
                </span>
              }
              detail={`@${agent.handle}${ownerId ? ` · ${ws.displayName(ownerId)}'s` : ""}`}
              onChange={(on) => void save({ trustedAgentIds: on ? [...trusted, agent.id] : trusted.filter((id) => id !== agent.id) })}
            />
          );
        })}
      </SettingsGroup>
    </div>
  );
}
