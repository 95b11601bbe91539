import { useMemo, useState } from "react";
import { createApiClient, type ApiClient } from "../api/client";
import { useSignOutDialog } from "../app/useSignOutDialog";
import { computerKind } from "../lib/shell";
import { useSession } from "../session/SessionProvider";
import { AgentGlyph, Button, Icon, useToast } from "../ui";
import { firstName, leftButton, ONBOARDING_STEPS, reachable, type OnboardingDraft } from "./model";
import { OnboardingPreview } from "./OnboardingPreview";
import { AgentStep } from "./AgentStep";
import { ComputerStep } from "./ComputerStep";
import { SpaceStep } from "./SpaceStep";
import { TeamStep } from "./TeamStep";
import { TryStep } from "./TryStep";
import { YouStep } from "./YouStep";
import "./onboarding.css";

function initialDraft(name: string, title: string): OnboardingDraft {
  return {
    name,
    title,
    mode: null,
    code: "",
    wsName: "",
    joined: null,
    rooms: [],
    people: [],
    serverMail: null,
    invites: ["", ""],
    invited: [],
    computerName: `${firstName(name) || "My"}'s ${computerKind()}`,
    computer: null,
    connected: null,
    template: null,
    agentName: "",
    workdir: "",
    instructions: "",
    agentAppearance: null,
    agent: null,
  };
}

/** The first-run flow: who you are, a workspace, teammates, a computer, a first agent and a first mention. */
export function Onboarding() {
  const session = useSession();
  const toast = useToast();
  const { ask: askSignOut, dialog: signOutDialog } = useSignOutDialog();
  const account = session.account!;
  const user = session.me?.user;
  const fromExisting = session.onboarding?.from === "workspace" || (session.me?.workspaces?.length ?? 0) > 0;
  const [draft, setDraftState] = useState<OnboardingDraft>(() => initialDraft(user?.name ?? "", (user as { title?: string } | undefined)?.title ?? ""));
  const [index, setIndex] = useState(fromExisting ? 1 : 0);
  const [done, setDone] = useState<Set<number>>(() => new Set(fromExisting ? [0] : []));
  const set = (patch: Partial<OnboardingDraft>) => setDraftState((d) => ({ ...d, ...patch }));
  const joinedId = draft.joined?.workspaceId ?? null;
  const wsApi = useMemo<ApiClient | null>(() => (joinedId ? createApiClient(account.server, account.token, joinedId) : null), [account.server, account.token, joinedId]);

  const next = () => {
    setDone((d) => new Set(d).add(index));
    setIndex((i) => Math.min(i + 1, ONBOARDING_STEPS.length - 1));
  };
  const back = () => setIndex((i) => Math.max(0, i - 1));
  const finish = () => session.finishOnboarding(draft.joined?.workspaceId ?? null);

  const kind = leftButton(index, fromExisting, Boolean(draft.joined));
  const left =
    kind === "cancel" ? (
      <Button variant="ghost" onClick={() => session.finishOnboarding(null)}>
        Cancel
      </Button>
    ) : kind === "back" ? (
      <Button variant="ghost" icon="arrow-left" onClick={back}>
        Back
      </Button>
    ) : kind === "sign-out" ? (
      <Button variant="ghost" onClick={askSignOut}>
        Sign out
      </Button>
    ) : null;

  const shown = index === 5 && !draft.agent ? 4 : index;
  const stepProps = { draft, set, next, left, account, session, wsApi, toast, finish };
  const workspaceName = draft.joined?.workspaceName || draft.wsName.trim() || "";

  return (
    <div className="ob">
      <aside className="ob-side">
        <div className="ob-side__lights" aria-hidden="true" />
        <div className="ob-side__brand">
          <AgentGlyph size={18} /> Quorvane
        </div>
        <ol className="ob-steps">
          {ONBOARDING_STEPS.map((step, i) => {
            const state = done.has(i) ? "done" : i === index ? "on" : "todo";
            const open = reachable(i, done, index, Boolean(draft.joined));
            return (
              <li key={step.id}>
                <button
                  type="button"
                  className={`ob-steps__item ob-steps__item--${state}`}
                  aria-current={i === index ? "step" : undefined}
                  disabled={!open}
                  onClick={() => setIndex(i)}
                >
                  <span className="ob-steps__n">{done.has(i) ? <Icon name="check" size={12} /> : i + 1}</span>
                  <span className="ob-steps__text">
                    <b>{step.label}</b>
                    <span>{step.hint}</span>
                  </span>
                </button>
              </li>
            );
          })}
        </ol>
        <OnboardingPreview draft={draft} step={index} workspaceName={workspaceName} />
      </aside>
      <main className="ob-main">
        <div className="ob-main__drag" data-drag-strip="" />
        <div className="ob-main__progress">
          Step {index + 1} of {ONBOARDING_STEPS.length}
          <span className="ob-main__bar">
            <span style={{ width: `${((index + 1) / ONBOARDING_STEPS.length) * 100}%` }} />
          </span>
        </div>
        <div className="ob-main__inner" key={`${index}:${shown}`}>
          {shown === 0 ? <YouStep {...stepProps} /> : null}
          {shown === 1 ? <SpaceStep {...stepProps} /> : null}
          {shown === 2 ? <TeamStep {...stepProps} /> : null}
          {shown === 3 ? <ComputerStep {...stepProps} /> : null}
          {shown === 4 ? <AgentStep {...stepProps} /> : null}
          {shown === 5 ? <TryStep {...stepProps} /> : null}
        </div>
      </main>
      {signOutDialog}
    </div>
  );
}
