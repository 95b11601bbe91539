import { useState, type ReactNode } from "react";
import { createApiClient } from "../api/client";
import { errorText } from "../api/errors";
import type { Workspace } from "../api/types";
import { Field, Icon, TextInput } from "../ui";
import { codeOf, codeShown } from "./model";
import { OnboardingHeader, OnboardingStepFrame, type StepProps } from "./stepFrame";
import "./onboarding.css";

/* Step two: a workspace to create or join. */

export function SpaceStep({ draft, set, next, left, account, session }: StepProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (draft.joined) {
    const name = draft.joined.workspaceName;
    const joined = draft.joined.how === "join";
    return (
      <OnboardingStepFrame onSubmit={next} left={left}>
        <OnboardingHeader eyebrow="Workspace" title={joined ? `You're in ${name}.` : `${name} is ready.`} />
        <div className="ob-card ob-card--checked">
          <Icon name="check" size={16} />
          <div>
            <b>{joined ? `Joined ${name}` : `Created ${name}`}</b>
            <p>{joined ? "Its rooms, people and agents are yours to use." : "You're its owner. Invite people next."}</p>
          </div>
        </div>
      </OnboardingStepFrame>
    );
  }
  const ready = draft.mode === "join" ? draft.code.length === 8 : draft.mode === "create" ? Boolean(draft.wsName.trim()) : false;
  const label = draft.mode === "join" ? "Join workspace" : draft.mode === "create" ? "Create workspace" : "Continue";
  const submit = async () => {
    setBusy(true);
    setError(null);
    try {
      const how = draft.mode!;
      const workspace: Workspace = how === "join" ? await session.api.joinWorkspace(codeShown(draft.code)) : await session.api.createWorkspace(draft.wsName.trim());
      const me = await session.api.me().catch(() => session.me!);
      const client = createApiClient(account.server, account.token, workspace.id);
      const [rooms, members] = await Promise.all([client.conversations().catch(() => []), client.members().catch(() => [])]);
      const meId = (me as { member?: { id?: string } }).member?.id;
      set({
        joined: {
          me,
          how,
          workspaceId: workspace.id,
          workspaceName: workspace.name,
          mail: Boolean(workspace.capabilities?.mail),
          files: Boolean(workspace.capabilities?.files),
          inviteCode: workspace.inviteCode ?? "",
          features: workspace.capabilities?.features ?? [],
        },
        rooms: rooms.filter((c) => c.kind === "room").map((c) => c.name ?? ""),
        people: members.filter((m) => m.kind === "human" && m.id !== meId && m.handle !== (me as { member?: { handle?: string } }).member?.handle).map((m) => ({ name: m.displayName, handle: m.handle })),
      });
      next();
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
    }
  };
  const card = (mode: "join" | "create", icon: "ticket" | "plus", title: string, detail: string, field: ReactNode) => (
    <div
      role="radio"
      aria-checked={draft.mode === mode}
      tabIndex={0}
      className={draft.mode === mode ? "ob-choice ob-choice--on" : "ob-choice"}
      onClick={() => draft.mode !== mode && set({ mode })}
      onKeyDown={(event) => {
        if ((event.key === "Enter" || event.key === " ") && event.target === event.currentTarget) {
          event.preventDefault();
          set({ mode });
        }
      }}
    >
      <Icon name={icon} size={18} />
      <div className="ob-choice__main">
        <b>{title}</b>
        <span>{detail}</span>
        {draft.mode === mode ? field : null}
      </div>
    </div>
  );
  return (
    <OnboardingStepFrame onSubmit={() => void submit()} left={left} nextLabel={label} canNext={ready} busy={busy}>
      <OnboardingHeader title="Join your team, or start one." sub="A workspace holds your rooms, people and agents." />
      <div role="radiogroup" aria-label="Join or create" className="ob-choices">
        {card(
          "join",
          "ticket",
          "I have an invite code",
          "Join a workspace a teammate already made.",
          <Field label="Invite code" error={error} hint={error ? undefined : "It's under Workspace & invite, in their account menu."}>
            <TextInput mono autoFocus className="ob-code" placeholder="XXXX-XXXX" value={codeShown(draft.code)} onChange={(e) => set({ code: codeOf(e.target.value) })} />
          </Field>,
        )}
        {card(
          "create",
          "plus",
          "Create a new workspace",
          "You'll be its owner and can invite people next.",
          <Field label="Workspace name" error={error} hint={error ? undefined : "You can rename it later."}>
            <TextInput autoFocus placeholder="Acme Robotics" value={draft.wsName} onChange={(e) => set({ wsName: e.target.value })} />
          </Field>,
        )}
      </div>
    </OnboardingStepFrame>
  );
}
