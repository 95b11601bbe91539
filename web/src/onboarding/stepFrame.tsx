import type { FormEvent, ReactNode } from "react";
import type { ApiClient } from "../api/client";
import { useSession } from "../session/SessionProvider";
import { Button, Spinner, useToast } from "../ui";
import type { OnboardingDraft } from "./model";
import "./onboarding.css";

/* What every onboarding step is drawn in, and what each is handed. */

export function OnboardingHeader({ eyebrow, title, sub }: { eyebrow?: string; title: ReactNode; sub?: ReactNode }) {
  return (
    <header className="ob-head">
      {eyebrow ? <p className="ob-head__eyebrow">{eyebrow}</p> : null}
      <h1 className="ob-head__title">{title}</h1>
      {sub ? <p className="ob-head__sub">{sub}</p> : null}
    </header>
  );
}

interface OnboardingStepFrameProps {
  children: ReactNode;
  onSubmit: () => void;
  left?: ReactNode;
  skip?: string;
  onSkip?: () => void;
  nextLabel?: string;
  canNext?: boolean;
  busy?: boolean;
  error?: string | null;
}

export function OnboardingStepFrame({ children, onSubmit, left, skip, onSkip, nextLabel = "Continue", canNext = true, busy = false, error }: OnboardingStepFrameProps) {
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (canNext && !busy) onSubmit();
  };
  return (
    <form className="ob-step" onSubmit={submit}>
      <div className="ob-step__body">{children}</div>
      <div className="ob-step__foot">
        {left}
        <span className="ob-step__spacer" />
        {error ? (
          <p className="ob-step__error" role="alert">
            {error}
          </p>
        ) : null}
        {skip ? (
          <Button variant="ghost" onClick={onSkip} disabled={busy}>
            {skip}
          </Button>
        ) : null}
        <Button type="submit" size="lg" iconRight={busy ? undefined : "arrow-right"} disabled={!canNext || busy}>
          {busy ? <Spinner /> : null}
          {nextLabel}
        </Button>
      </div>
    </form>
  );
}

export interface StepProps {
  draft: OnboardingDraft;
  set: (patch: Partial<OnboardingDraft>) => void;
  next: () => void;
  left: ReactNode;
  account: { server: string; token: string | null; email?: string; name?: string };
  session: ReturnType<typeof useSession>;
  wsApi: ApiClient | null;
  toast: ReturnType<typeof useToast>;
  finish: () => void;
}
