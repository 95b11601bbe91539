import { useState } from "react";
import type { Member } from "../api/types";
import { firstName } from "../lib/format";
import { SectionHeader } from "../settings/blocks";
import { Badge, Banner, Button, ConfirmButton, Field, TextArea, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { AGENT_FIELD_GROUPS, type AgentForm } from "./agentForm";
import { failureText } from "./hooks";
import { LockedNote, SaveBar, SettingsRowGroup, SwitchRow, ValueRow } from "./kit";
import { typedHandle } from "./model";
import { isAgentOwner } from "../workspace/agentRules";

const STARTER_PLACEHOLDERS = [
  "What changed in the API this week?",
  "Where is the health check defined?",
  "Draft a migration note for v0.2",
  "Summarise the open pull requests",
];

/** Typing in a suggested question: that position changes, then empty ones at the end go. */
function typeStarter(starters: readonly string[], index: number, text: string): string[] {
  const next = [...starters];
  while (next.length <= index) next.push("");
  next[index] = text;
  while (next.length > 0 && next[next.length - 1] === "") next.pop();
  return next;
}

export function AgentOverviewTab({
  agent,
  form,
  canEdit,
  statusLine,
  onNavigate,
  onOpenChat,
  onImportHistory,
}: {
  agent: Member;
  form: AgentForm;
  canEdit: boolean;
  statusLine: string;
  onNavigate: (target: { tab: "agents" }) => void;
  onOpenChat?: () => void;
  onImportHistory?: () => void;
}) {
  const ws = useWorkspace();
  const toast = useToast();
  const [stopping, setStopping] = useState(false);
  const { values, saved, errors } = form;
  const fields = AGENT_FIELD_GROUPS.overview;
  const owner = ws.member(agent.agent?.ownerMemberId);
  const ownerName = agent.agent?.ownerMemberId === ws.me.id ? "you" : firstName(owner?.displayName ?? "its owner");
  const running = Object.values(ws.state.runs).find((r) => r.agentMemberId === agent.id && r.status === "running");

  const stop = async () => {
    if (!running) return;
    setStopping(true);
    try {
      await ws.api.cancelRun(running.id);
      toast(`Stopped ${agent.displayName}`);
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    } finally {
      setStopping(false);
    }
  };

  const remove = async () => {
    try {
      await ws.api.deleteAgent(agent.id);
      toast(`Removed ${agent.displayName}`);
      onNavigate({ tab: "agents" });
    } catch (failure) {
      toast(failureText(failure), { tone: "danger" });
    }
  };

  const error = errors.general ?? errors.name ?? errors.handle;
  const starters = values.starters.length < 4 ? [...values.starters, ""] : values.starters;

  return (
    <div className="ag-page">
      <SectionHeader
        title={agent.displayName}
        badge={<Badge tone="muted">@{agent.handle}</Badge>}
        sub={statusLine}
        action={
          <>
            {running ? (
              <Button variant="secondary" icon="square" disabled={stopping} onClick={() => void stop()}>
                Stop run
              </Button>
            ) : null}
            {onOpenChat ? (
              <Button variant="secondary" icon="message-square" onClick={onOpenChat}>
                Private chat
              </Button>
            ) : null}
          </>
        }
      />
      {error && canEdit ? <Banner tone="danger">{error}</Banner> : null}
      {canEdit ? (
        <>
          <SettingsRowGroup title="Identity">
            <div className="ag-fields">
              <Field label="Name" error={errors.name}>
                <TextInput value={values.name} invalid={Boolean(errors.name)} onChange={(e) => form.set("name", e.target.value)} />
              </Field>
              <Field label="Handle" hint="How people mention it." error={errors.handle}>
                <TextInput mono value={values.handle} invalid={Boolean(errors.handle)} onChange={(e) => form.set("handle", typedHandle(e.target.value))} />
              </Field>
              <Field label="Purpose" hint="One or two words, shown next to it in lists.">
                <TextInput value={values.purpose} maxLength={40} placeholder="Research" onChange={(e) => form.set("purpose", e.target.value.slice(0, 40))} />
              </Field>
            </div>
          </SettingsRowGroup>
          <SettingsRowGroup title="Instructions" sub="It reads these at the start of every run. Plain language works best.">
            <div className="ag-fields">
              <TextArea
                aria-label="Instructions"
                rows={7}
                value={values.instructions}
                placeholder="What this agent is for, how it should work, and what it should never do."
                onChange={(e) => form.set("instructions", e.target.value)}
              />
            </div>
          </SettingsRowGroup>
          <SettingsRowGroup title="Answers">
            <SwitchRow
              label="Detailed answers"
              detail="Off, it answers like a message: the answer first, no play-by-play of what it did, and as long as the question needs. On, it also explains what it looked at, what it did and why. Anyone can still ask it to be brief or detailed."
              checked={values.verbose}
              onChange={(on) => form.set("verbose", on)}
            />
          </SettingsRowGroup>
          <SettingsRowGroup title="Suggested questions" sub="One click to ask, in an empty private chat with it. Up to 4.">
            <div className="ag-fields">
              {starters.slice(0, 4).map((text, i) => (
                <TextInput
                  key={i}
                  aria-label={`Suggested question ${i + 1}`}
                  maxLength={120}
                  value={text}
                  placeholder={STARTER_PLACEHOLDERS[i]}
                  onChange={(e) => form.set("starters", typeStarter(values.starters, i, e.target.value.slice(0, 120)))}
                />
              ))}
            </div>
          </SettingsRowGroup>
        </>
      ) : (
        <>
          <LockedNote>
            Only {ownerName} and the people they let manage {agent.displayName} can change this.
          </LockedNote>
          <SettingsRowGroup title="Identity">
            <ValueRow label="Name" value={saved.name} />
            <ValueRow label="Handle" value={`@${saved.handle}`} />
            <ValueRow label="Purpose" value={saved.purpose || "—"} />
          </SettingsRowGroup>
          <SettingsRowGroup title="Instructions">
            {saved.instructions ? <blockquote className="ag-quote">{saved.instructions}</blockquote> : <p className="ag-hint">No instructions yet.</p>}
          </SettingsRowGroup>
          <SettingsRowGroup title="Answers">
            <ValueRow label="Detail" value={saved.verbose ? "Detailed: explains what it did" : "Brief: straight to the point"} />
          </SettingsRowGroup>
          {saved.starters.length > 0 ? (
            <SettingsRowGroup title="Suggested questions">
              {saved.starters.map((s, i) => (
                <ValueRow key={i} label={`Question ${i + 1}`} value={s} />
              ))}
            </SettingsRowGroup>
          ) : null}
        </>
      )}
      {onImportHistory ? (
        <SettingsRowGroup title="History">
          <div className="sec-row">
            <span className="sec-row__main">
              <span className="sec-row__title">Import Claude Code and Codex sessions</span>
              <span className="sec-row__detail">
                Bring sessions from your computer into your private chat with {agent.displayName}, as past conversations only you can see. Continue one to pick it up
                where it left off.
              </span>
            </span>
            <Button variant="secondary" onClick={onImportHistory}>
              Import history…
            </Button>
          </div>
        </SettingsRowGroup>
      ) : null}
      {canEdit && isAgentOwner(agent, ws.me) ? (
        <SettingsRowGroup title="Danger zone">
          <div className="sec-row">
            <span className="sec-row__main">
              <span className="sec-row__title">Remove {agent.displayName}</span>
              <span className="sec-row__detail">Its memory is deleted. Past replies stay in their threads.</span>
            </span>
            <ConfirmButton confirmLabel={`Remove ${agent.displayName} and forget its memory`} onConfirm={() => void remove()}>
              Remove
            </ConfirmButton>
          </div>
        </SettingsRowGroup>
      ) : null}
      {canEdit ? (
        <SaveBar count={form.dirty(fields).length} saving={form.saving} onSave={() => void form.save(fields)} onCancel={() => form.reset(fields)} />
      ) : null}
    </div>
  );
}
