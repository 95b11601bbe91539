import { useState } from "react";
import { errorText } from "../api/errors";
import { Avatar, Field, Icon, TextInput } from "../ui";
import { firstName } from "./model";
import { OnboardingHeader, OnboardingStepFrame, type StepProps } from "./stepFrame";
import "./onboarding.css";

const serverHost = (server: string) => server.replace(/^[a-z]+:\/\//i, "").replace(/\/$/, "");

/* Step one: who you are. */

export function YouStep({ draft, set, next, left, account, session }: StepProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const user = session.me?.user as { name?: string; title?: string; email?: string } | undefined;
  const submit = async () => {
    const name = draft.name.trim();
    const title = draft.title.trim();
    if (name !== (user?.name ?? "").trim() || title !== (user?.title ?? "").trim()) {
      setBusy(true);
      try {
        await session.api.updateMe({ name, title });
      } catch (failure) {
        setError(errorText(failure));
        setBusy(false);
        return;
      }
    }
    next();
  };
  return (
    <OnboardingStepFrame onSubmit={() => void submit()} left={left} canNext={Boolean(draft.name.trim())} busy={busy} error={error}>
      <OnboardingHeader
        eyebrow="Welcome"
        title={`Let's set you up, ${firstName(draft.name) || firstName(user?.name ?? "")}.`}
        sub="Two minutes. People and agents will see this next to everything you write."
      />
      <div className="ob-card ob-you">
        <Avatar name={draft.name.trim() || "?"} size={64} />
        <div className="ob-you__fields">
          <Field label="Your name">
            <TextInput autoFocus autoComplete="name" value={draft.name} onChange={(e) => set({ name: e.target.value })} />
          </Field>
          <Field label="What you do" hint="Optional. Agents read it for context.">
            <TextInput placeholder="e.g. Founder, backend" value={draft.title} onChange={(e) => set({ title: e.target.value })} />
          </Field>
        </div>
      </div>
      <p className="ob-note">
        <Icon name="server" size={14} /> Signed in to {serverHost(account.server)} as {account.email ?? user?.email ?? ""}
      </p>
    </OnboardingStepFrame>
  );
}
