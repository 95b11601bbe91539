import { useEffect, useState } from "react";
import { errorText } from "../api/errors";
import { copyText } from "../lib/shell";
import { Avatar, Button, IconButton, TextInput } from "../ui";
import { newInvites, sendLabel } from "./model";
import { OnboardingHeader, OnboardingStepFrame, type StepProps } from "./stepFrame";
import "./onboarding.css";

const COPIED_MS = 1600;

/* Step three: inviting teammates. */

function CopyButton({ text, label, toast }: { text: string; label: string; toast: StepProps["toast"] }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <Button
      size="sm"
      variant="secondary"
      icon={copied ? "check" : "copy"}
      onClick={() => void copyText(text).then((ok) => (ok ? setCopied(true) : toast("Couldn't copy. Select it and copy it yourself.", { tone: "danger" })))}
    >
      {copied ? "Copied" : label}
    </Button>
  );
}

export function TeamStep({ draft, set, next, left, account, session, wsApi, toast }: StepProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (draft.joined || draft.serverMail !== null) return;
    session.api.serverInfo().then((info) => set({ serverMail: Boolean((info as { mail?: boolean }).mail) }), () => set({ serverMail: false }));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once, when the step opens
  }, []);
  const mail = draft.joined ? draft.joined.mail : Boolean(draft.serverMail);
  const name = draft.joined?.workspaceName || draft.wsName.trim() || "your workspace";
  const fresh = newInvites(draft.invites, draft.invited);
  const code = draft.joined?.inviteCode ?? "";
  const send = async () => {
    if (!wsApi) return;
    setBusy(true);
    setError(null);
    try {
      const answer = (await wsApi.sendInvites(fresh)) as { sent?: string[]; failed?: string[] };
      const invited = [...draft.invited, ...(answer.sent ?? [])];
      set({ invited });
      if (answer.failed?.length) {
        setError(`Couldn't send to ${answer.failed.join(", ")}.`);
        setBusy(false);
        return;
      }
      next();
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
    }
  };
  const setField = (i: number, value: string) => set({ invites: draft.invites.map((v, j) => (j === i ? value : v)) });
  return (
    <OnboardingStepFrame
      onSubmit={mail ? () => void send() : next}
      left={left}
      nextLabel={mail ? sendLabel(fresh.length) : "Continue"}
      canNext={mail ? fresh.length > 0 : true}
      skip={mail ? "Skip for now" : undefined}
      onSkip={next}
      busy={busy}
      error={error}
    >
      <OnboardingHeader
        title={`Who else is in ${name}?`}
        sub={
          mail
            ? "They'll get an email with the invite code. You can do this later from Workspace & invite."
            : "Share the invite code with them. You can do this later from Workspace & invite."
        }
      />
      {mail ? (
        <div className="ob-invites">
          {draft.invites.map((value, i) => (
            <div key={i} className="ob-invites__row">
              <Avatar name={value.split("@")[0] || "?"} size={28} />
              <TextInput
                aria-label={`Teammate ${i + 1} email`}
                type="email"
                autoFocus={i === 0}
                placeholder={i === 0 ? "ana@example.com" : "sam@example.com"}
                value={value}
                onChange={(e) => setField(i, e.target.value)}
              />
              {draft.invites.length > 1 ? <IconButton icon="x" label="Remove" size="sm" onClick={() => set({ invites: draft.invites.filter((_, j) => j !== i) })} /> : null}
            </div>
          ))}
          <Button size="sm" variant="ghost" icon="plus" onClick={() => set({ invites: [...draft.invites, ""] })}>
            Add another
          </Button>
          {draft.invited.length > 0 ? <p className="ob-note">Sent to {draft.invited.join(", ")}.</p> : null}
          <p className="ob-or">or share the code</p>
        </div>
      ) : (
        <p className="ob-note">Email isn't set up for this workspace yet. Share the code or link instead, or add email later in Workspace & invite.</p>
      )}
      {code ? (
        <div className="ob-card ob-codecard">
          <code>{code}</code>
          <CopyButton text={code} label="Copy" toast={toast} />
          <CopyButton text={`${account.server.replace(/\/$/, "")}/join/${code}`} label="Copy invite link" toast={toast} />
        </div>
      ) : null}
    </OnboardingStepFrame>
  );
}
