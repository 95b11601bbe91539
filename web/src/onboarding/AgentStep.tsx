import { useEffect, useState } from "react";
import { randomPortraitId, type AgentAppearance } from "../api/agentAvatars";
import { errorText } from "../api/errors";
import { Field, Icon, TextArea, TextInput } from "../ui";
import { AgentPicturePicker } from "./AgentPicturePicker";
import { ACCESS_LABELS, AGENT_TEMPLATES, modelLabel } from "./model";
import { OnboardingHeader, OnboardingStepFrame, type StepProps } from "./stepFrame";
import "./onboarding.css";

/* Step five: a first agent. */

export function AgentStep({ draft, set, next, left, wsApi, finish }: StepProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const appearance: AgentAppearance = draft.agentAppearance ?? { portraitId: randomPortraitId() };
  useEffect(() => {
    if (!draft.agentAppearance) set({ agentAppearance: appearance });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once: the new agent gets its first look
  }, []);
  const template = AGENT_TEMPLATES.find((t) => t.id === draft.template) ?? null;
  const computer = draft.connected ?? draft.computer?.gateway ?? null;
  if (draft.agent) {
    return (
      <OnboardingStepFrame onSubmit={next} left={left}>
        <OnboardingHeader title={`${draft.agent.displayName} is ready.`} />
        <div className="ob-card ob-agentcard">
          {template ? <Icon name={template.icon} size={20} /> : null}
          <div>
            <b>{draft.agent.displayName}</b> <span className="ob-muted">@{draft.agent.handle}</span>
            <p>{computer ? `Runs on ${computer.name}.` : "Starts working once you connect a computer."}</p>
          </div>
        </div>
      </OnboardingStepFrame>
    );
  }
  const create = async () => {
    if (!wsApi || !template) return;
    setBusy(true);
    setError(null);
    try {
      const agent = await wsApi.createAgent(
        {
          name: draft.agentName.trim(),
          purpose: template.purpose,
          instructions: draft.instructions,
          gatewayId: computer?.id ?? null,
          workdir: draft.workdir.trim(),
          accessLevel: template.access,
          model: template.model,
          sessionMode: "headless",
        },
        draft.agentAppearance,
      );
      set({ agent });
      next();
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
    }
  };
  const who = draft.agentName.trim() || "It";
  return (
    <OnboardingStepFrame
      onSubmit={() => void create()}
      left={left}
      nextLabel={draft.agentName.trim() ? `Create ${draft.agentName.trim()}` : "Create agent"}
      canNext={Boolean(template && draft.agentName.trim())}
      skip="Skip"
      onSkip={finish}
      busy={busy}
      error={error}
    >
      <OnboardingHeader eyebrow="First agent" title="Pick a starting point." sub="You can change everything later. Read only is a safe first choice." />
      <div role="radiogroup" aria-label="Starting point" className="ob-templates">
        {AGENT_TEMPLATES.map((t) => (
          <button
            key={t.id}
            type="button"
            role="radio"
            aria-checked={draft.template === t.id}
            className={draft.template === t.id ? "ob-template ob-template--on" : "ob-template"}
            onClick={() => set({ template: t.id, agentName: t.name, instructions: t.instructions })}
          >
            <Icon name={t.icon} size={18} />
            <b>{t.name || "Blank"}</b>
            <span className="ob-muted">{t.purpose || "Custom"}</span>
            <span>{t.blurb}</span>
            <span className="ob-tags">
              <span>{ACCESS_LABELS[t.access]}</span>
              {t.model ? <span>{modelLabel(t.model)}</span> : null}
            </span>
          </button>
        ))}
      </div>
      <AgentPicturePicker value={appearance} onChange={(agentAppearance) => set({ agentAppearance })} canStore={Boolean(draft.joined?.files)} />
      {template ? (
        <div className="ob-card ob-agentform">
          <Field label="Name">
            <TextInput placeholder="Researcher" value={draft.agentName} onChange={(e) => set({ agentName: e.target.value })} />
          </Field>
          <Field label="Folder it works in" hint="Leave empty to give it its own folder in ~/.quorvane/agents.">
            <TextInput mono placeholder={template.folder} value={draft.workdir} onChange={(e) => set({ workdir: e.target.value })} />
          </Field>
          <Field label="Instructions" hint="It reads these at the start of every run.">
            <TextArea rows={2} placeholder="What it's for, how it should work, what it should never do." value={draft.instructions} onChange={(e) => set({ instructions: e.target.value })} />
          </Field>
          {!draft.connected ? (
            <p className="ob-note">
              {draft.computer
                ? `${who} starts working once ${draft.computer.gateway.name} connects.`
                : `No computer is connected yet. ${who} starts working once you connect one in Settings.`}
            </p>
          ) : null}
        </div>
      ) : null}
    </OnboardingStepFrame>
  );
}
