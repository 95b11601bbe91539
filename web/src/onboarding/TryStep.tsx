import { useEffect, useRef, useState } from "react";
import type { ApiClient } from "../api/client";
import { errorText } from "../api/errors";
import type { Gateway, Message, Run } from "../api/types";
import { setPendingSettingsTarget } from "../app/navigation";
import { renderMarkdownNoMedia } from "../markdown/render";
import { Button, IconButton } from "../ui";
import { RunCard } from "../agents/runs/RunCard";
import { displayStatus, runSteps } from "../agents/runs/runWords";
import { formatLastSeen } from "../lib/format";
import { firstName } from "./model";
import { OnboardingHeader, OnboardingStepFrame, type StepProps } from "./stepFrame";
import "./onboarding.css";

const RUN_POLL_MS = 1500;
const TRY_TEXT = "what can you help us with?";

/* The last step: a first mention of the new agent. */

const ACTIVE = ["queued", "running", "approval"];
const AGAIN = ["failed", "cancelled", "declined", "interrupted"];

/** The first request's run card: its status, steps and computer, with Stop and Try again. */
function TryRunCard({ run, agentName, computer, api, onChange }: { run: Run; agentName: string; computer: Gateway | null; api: ApiClient; onChange: () => void }) {
  const [error, setError] = useState<string | null>(null);
  const act = (call: Promise<unknown>) => call.then(onChange, (failure: unknown) => setError(errorText(failure)));
  return (
    <>
      <RunCard
        agentName={agentName}
        status={displayStatus(run)}
        activity={runSteps(run)}
        error={run.error}
        createdAt={run.createdAt}
        startedAt={run.startedAt}
        finishedAt={run.finishedAt}
        position={run.position ?? null}
        reconnectBy={run.reconnectBy}
        computer={computer ? { name: computer.name, lastSeen: formatLastSeen(computer.lastSeenAt), host: computer.info?.hostname ?? null, owner: null } : null}
        onStop={ACTIVE.includes(run.status) ? () => void act(api.cancelRun(run.id)) : undefined}
        onRetry={AGAIN.includes(run.status) ? () => void act(api.retryRun(run.id)) : undefined}
      />
      {error ? <p className="ob-run__error">{error}</p> : null}
    </>
  );
}

export function TryStep({ draft, left, wsApi, finish, session }: StepProps) {
  const agent = draft.agent!;
  const [room, setRoom] = useState<{ id: string; name: string } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState<Message | null>(null);
  const [run, setRun] = useState<Run | null>(null);
  const [reply, setReply] = useState<Message | null>(null);
  const [sending, setSending] = useState(false);
  const poke = useRef(0);
  const [tick, setTick] = useState(0);
  const computer = draft.connected ?? draft.computer?.gateway ?? null;
  const roomName = room?.name ?? "general";

  useEffect(() => {
    wsApi?.conversations().then(
      (list) => {
        const rooms = list.filter((c) => c.kind === "room");
        const found = rooms.find((c) => c.name === "general") ?? rooms[0];
        if (found) setRoom({ id: found.id, name: found.name ?? "general" });
      },
      (failure: unknown) => setError(errorText(failure)),
    );
  }, [wsApi]);

  // Until the agent replies, its run and the thread are read at once and every 1.5 seconds.
  useEffect(() => {
    if (!wsApi || !sent || !room || reply) return;
    let live = true;
    const look = () => {
      wsApi.runs(room.id).then(
        (runs) => {
          const mine = runs.filter((r) => r.triggerMessageId === sent.id).sort((a, b) => (a.createdAt < b.createdAt ? 1 : -1))[0];
          if (live && mine) setRun(mine);
        },
        () => {},
      );
      wsApi.thread(sent.id).then(
        (thread) => {
          const first = thread.replies.find((m) => m.authorMemberId === agent.id);
          if (live && first) setReply(first);
        },
        () => {},
      );
    };
    look();
    const timer = setInterval(look, RUN_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [wsApi, sent, room, reply, agent.id, tick]);

  const send = async () => {
    if (!wsApi || !room) return;
    setSending(true);
    try {
      const message = (await wsApi.postMessage(room.id, `@${agent.handle} ${TRY_TEXT}`, null)) as Message;
      setSent(message);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setSending(false);
    }
  };
  const workspaceName = draft.joined?.workspaceName ?? "workspace";
  const offerTools = Boolean(draft.joined?.features.includes("api-tokens"));
  return (
    <OnboardingStepFrame onSubmit={finish} left={left} nextLabel={reply ? `Open ${workspaceName}` : "Skip and open workspace"} error={error}>
      <OnboardingHeader
        eyebrow="Try it"
        title={`Say hi to ${agent.displayName}.`}
        sub={
          computer
            ? `Mention it in #${roomName}. It works on ${computer.name} and answers in the thread.`
            : `Mention it in #${roomName}. It answers in the thread once its computer connects.`
        }
      />
      <div className="ob-room">
        <div className="ob-room__head">#{roomName}</div>
        {!sent ? (
          <>
            <p className="ob-muted">This is the start of #{roomName}.</p>
            <div className="ob-room__compose">
              <span className="ob-chip">@{agent.handle}</span> {TRY_TEXT}
              <span className="ob-step__spacer" />
              <IconButton icon="send-horizontal" label="Send" disabled={!room || sending} onClick={() => void send()} />
            </div>
          </>
        ) : (
          <>
            <div className="ob-msg">
              <b>{session.me?.user?.name ?? "You"}</b>
              <p>
                <span className="ob-chip">@{agent.handle}</span> {TRY_TEXT}
              </p>
            </div>
            {run && wsApi ? (
              <TryRunCard run={run} agentName={agent.displayName} computer={computer} api={wsApi} onChange={() => setTick((poke.current += 1))} />
            ) : null}
            {reply ? (
              <div className="ob-msg ob-msg--reply">
                <b>{agent.displayName}</b>
                <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdownNoMedia(reply.body ?? "") }} />
              </div>
            ) : null}
          </>
        )}
      </div>
      {reply ? (
        <p className="ob-done">
          You're set. {draft.invited.length > 0 ? "Your invites are on their way. " : ""}Next, try {firstName(agent.displayName)} on a real question, or add another agent from
          Settings.
        </p>
      ) : null}
      {reply && offerTools ? (
        <div className="ob-card">
          <b>Use Claude Desktop, Claude Code or Codex?</b>
          <p>Let them ask your agents and post your project's updates here, as you. A few minutes, now or later in Settings › Account.</p>
          <Button
            size="sm"
            variant="secondary"
            onClick={() => {
              setPendingSettingsTarget({ tab: "account", accountSection: "ai-tools" });
              finish();
            }}
          >
            Set it up
          </Button>
        </div>
      ) : null}
    </OnboardingStepFrame>
  );
}
