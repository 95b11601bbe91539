/* The call bar, the floating dock, the call card in the chat and the asked-on-a-call note. */
import { useEffect, useRef, useState } from "react";
import type { Message, Run } from "../api/types";
import { firstName, formatWhen } from "../lib/format";
import { Avatar, Icon, Spinner } from "../ui";
import { useWorkspace } from "../workspace/context";
import { formatCallClock, formatCallLength } from "./callClock";
import { useVoice } from "./context";
import { useElapsedSeconds } from "../lib/format";
import { useCallLevelVars } from "./hooks";
import type { VoiceCall, VoiceCallAction } from "./voiceApi";
import { ACTION_WORDS, END_WORDS, barActions, callStatusLine, minutesLeftText } from "./words";
import "./voice.css";

function ActionChip({ action, doing, yours }: { action: VoiceCallAction; doing?: string | null; yours?: boolean }) {
  const you = yours || action.status === "approval";
  return (
    <li className={`vc-chip vc-chip--${action.status}${you ? " vc-chip--you" : ""}`} title={action.request}>
      {action.status === "working" ? (
        <Spinner size={11} />
      ) : (
        <Icon name={action.status === "done" ? "check" : action.status === "failed" ? "circle-alert" : "clock"} size={12} />
      )}
      <span className="vc-chip__request">{action.request}</span>
      <span className="vc-chip__status">{yours ? "Needs your OK" : action.status === "working" && doing ? doing : ACTION_WORDS[action.status]}</span>
    </li>
  );
}

function MuteButton({ small }: { small?: boolean }) {
  const { view, setMuted } = useVoice();
  if (!view) return null;
  const muted = view.muted;
  return (
    <button
      type="button"
      className={`vc-btn${small ? " vc-btn--small" : ""}${muted ? " vc-btn--pressed" : ""}`}
      aria-pressed={muted}
      aria-label={muted ? "Unmute" : "Mute"}
      title={muted ? "Unmute" : "Mute"}
      disabled={view.phase !== "live"}
      onClick={() => setMuted(!muted)}
    >
      <Icon name={muted ? "mic-off" : "mic"} size={15} />
    </button>
  );
}

export function CallBar({ compact = false }: { compact?: boolean }) {
  const voice = useVoice();
  voice.useSurface();
  const ws = useWorkspace();
  const view = voice.view;
  const face = useRef<HTMLDivElement | null>(null);
  const live = view?.phase === "live";
  const open = Boolean(view) && view!.phase !== "ended" && view!.phase !== "failed";
  const elapsed = useElapsedSeconds(view?.connectedAt ?? null, live);
  useCallLevelVars(face, live);
  if (!view) return null;
  const agent = view.agentId ? ws.member(view.agentId) : undefined;
  const left = view.maxSeconds - elapsed;
  const last = [...view.turns].reverse().find((t) => t.text.trim());
  const now = Date.now();
  const shown = barActions(view.actions, now);
  const runs = Object.values(ws.state.runs) as Run[];
  const runFor = (action: VoiceCallAction) =>
    runs.filter((r) => action.messageId && r.triggerMessageId === action.messageId).sort((a, b) => (a.createdAt < b.createdAt ? 1 : -1))[0];
  const classes = ["vc-bar", `vc-bar--${view.phase}`, view.speaking ? `vc-bar--${view.speaking}` : "", compact ? "vc-bar--compact" : ""].filter(Boolean).join(" ");
  return (
    <section className={classes} aria-label={`Call with ${view.agentName}`}>
      <div className="vc-bar__face" ref={face}>
        <Avatar name={agent?.displayName ?? view.agentName} handle={agent?.handle} kind="agent" size={34} />
      </div>
      <div className="vc-bar__main">
        <div className="vc-bar__title">
          <strong>{view.purpose === "setup" ? "Setup call" : `Call with ${view.agentName}`}</strong>
          {live ? (
            <span className="vc-bar__clock" title={`Ends by itself at ${formatCallClock(view.maxSeconds)}`}>
              {formatCallClock(elapsed)}
              {minutesLeftText(left)}
            </span>
          ) : null}
        </div>
        <div className={`vc-bar__status${view.phase === "failed" ? " vc-bar__status--error" : ""}`} aria-live="polite">
          {view.phase === "starting" || view.phase === "connecting" ? <Spinner size={11} /> : null}
          {callStatusLine(view)}
        </div>
        {open && last ? (
          <p className={`vc-bar__caption vc-bar__caption--${last.role}`}>
            <b>{last.role === "caller" ? "You" : view.agentName}</b> {last.text}
          </p>
        ) : null}
        {shown.length ? (
          <ul className="vc-bar__work" aria-label={`Handed to ${view.agentName}`}>
            {shown.map((action) => {
              const run = runFor(action);
              const doing = run?.activity?.length ? run.activity[run.activity.length - 1]!.text : null;
              const permissions = Array.isArray(run?.permissions) ? (run!.permissions as { deciderIds?: string[] }[]) : [];
              const yours = permissions.some((p) => (p.deciderIds ?? []).includes(ws.me.id));
              return <ActionChip key={action.id} action={action} doing={doing} yours={yours} />;
            })}
          </ul>
        ) : null}
      </div>
      <div className="vc-bar__controls">
        {open ? (
          <>
            <MuteButton />
            <button type="button" className="vc-btn vc-btn--end" disabled={view.phase === "ending"} onClick={voice.hangUp}>
              <Icon name="phone-off" size={14} /> End
            </button>
          </>
        ) : (
          <button type="button" className="vc-btn" onClick={voice.dismiss}>
            Close
          </button>
        )}
      </div>
    </section>
  );
}

export function CallDock({ onOpen }: { onOpen: (roomId: string) => void }) {
  const voice = useVoice();
  const ws = useWorkspace();
  const view = voice.view;
  const ref = useRef<HTMLDivElement | null>(null);
  const live = view?.phase === "live";
  const elapsed = useElapsedSeconds(view?.connectedAt ?? null, live);
  const session = voice.session;
  useEffect(() => {
    if (!live || !session) return;
    let frame = 0;
    const draw = () => {
      const { caller, agent } = session.levels();
      ref.current?.style.setProperty("--call-agent", Math.max(caller, agent).toFixed(3));
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => cancelAnimationFrame(frame);
  }, [live, session]);
  if (!view || voice.surfaces > 0 || view.phase === "ended" || view.phase === "failed") return null;
  const agent = view.agentId ? ws.member(view.agentId) : undefined;
  return (
    <div className={`vc-dock${view.muted ? " vc-dock--muted" : ""}`} role="region" aria-label={`Call with ${view.agentName}`} ref={ref}>
      <button
        type="button"
        className="vc-dock__back"
        disabled={!view.roomId}
        title={view.roomId ? "Back to the call's chat" : undefined}
        onClick={() => view.roomId && onOpen(view.roomId)}
      >
        <span className="vc-dock__face">
          <Avatar name={agent?.displayName ?? view.agentName} handle={agent?.handle} kind="agent" size={26} />
        </span>
        <span className="vc-dock__name">{view.purpose === "setup" ? "Setup call" : view.agentName}</span>
        <span className="vc-dock__clock">{live ? formatCallClock(elapsed) : "Connecting…"}</span>
        {view.roomId ? <Icon name="arrow-up" size={13} /> : null}
      </button>
      <MuteButton small />
      <button type="button" className="vc-btn vc-btn--end vc-btn--small" aria-label="End the call" title="End the call" onClick={voice.hangUp}>
        <Icon name="phone-off" size={14} />
      </button>
    </div>
  );
}

const LIVE_TURNS = 6;

export function VoiceCallCard({ message }: { message: Message }) {
  const ws = useWorkspace();
  const call = (message as { voiceCall?: VoiceCall }).voiceCall;
  const live = call?.status === "live";
  const connectedMs = call?.connectedAt ? Date.parse(call.connectedAt) : null;
  const elapsed = useElapsedSeconds(connectedMs, live);
  const [all, setAll] = useState(false);
  const list = useRef<HTMLOListElement | null>(null);
  const count = call?.transcript?.length ?? 0;
  useEffect(() => {
    if (live && list.current) list.current.scrollTop = list.current.scrollHeight;
  }, [count, live]);
  if (!call) return null;
  const agent = call.agentId ? ws.member(call.agentId) : undefined;
  const agentName = agent?.displayName ?? "the agent";
  const caller = firstName(ws.member(message.authorMemberId)?.displayName) || "You";
  const missed = call.status === "ended" && !call.connectedAt;
  const endWords = call.endReason ? END_WORDS[call.endReason]?.card ?? "" : "";
  const meta = live ? null : call.status === "connecting" ? "Connecting…" : missed ? endWords || "Didn't connect" : [formatCallLength(call.durationSeconds ?? 0), endWords].filter(Boolean).join(" · ");
  const turns = call.transcript ?? [];
  const shownTurns = live && !all ? turns.slice(-LIVE_TURNS) : turns;
  const lines = turns.length + (call.moreTurns ?? 0);
  const turnList = (
    <ol className="vc-card__turns" ref={list}>
      {shownTurns.map((t) => (
        <li key={t.id} className={`vc-card__turn vc-card__turn--${t.role}`}>
          <b>{t.role === "agent" ? agentName : t.speakerName ? firstName(t.speakerName) : caller}</b> <span>{t.text}</span>
          {!live ? <time className="vc-card__when">{formatWhen(t.at)}</time> : null}
        </li>
      ))}
    </ol>
  );
  return (
    <div className={`vc-card vc-card--${call.status}${missed ? " vc-card--missed" : ""}`}>
      <div className="vc-card__head">
        <Icon name={missed ? "phone-off" : live ? "audio-lines" : "phone"} size={16} />
        <strong>Call with {agentName}</strong>
        <span className="vc-card__meta">
          {live ? (
            <>
              <span className="vc-card__live">Live</span> {formatCallClock(elapsed)}
            </>
          ) : (
            meta
          )}
        </span>
      </div>
      {call.actions?.length ? (
        <>
          <p className="vc-card__label">Handed to {agentName}</p>
          <ul className="vc-card__work">
            {call.actions.map((a) => (
              <ActionChip key={a.id} action={a} />
            ))}
          </ul>
        </>
      ) : null}
      {turns.length ? (
        live ? (
          <section className="vc-card__transcript" aria-label="Transcript">
            {turnList}
            {turns.length > LIVE_TURNS ? (
              <button type="button" className="vc-card__toggle" onClick={() => setAll((a) => !a)}>
                {all ? "Latest only" : `All ${turns.length} lines`}
              </button>
            ) : null}
          </section>
        ) : (
          <details className="vc-card__transcript">
            <summary>{`Transcript · ${lines} ${lines === 1 ? "line" : "lines"}`}</summary>
            {call.moreTurns ? <p className="vc-card__more">The first {call.moreTurns} lines aren't shown here.</p> : null}
            {turnList}
          </details>
        )
      ) : null}
    </div>
  );
}

export function AskedOnCallNote({ message }: { message: Message }) {
  const ws = useWorkspace();
  const voice = (message as { voice?: { callId?: string; huddleId?: string } }).voice;
  if (!voice) return null;
  if (voice.huddleId) {
    return (
      <p className="vc-asked">
        <Icon name="headphones" size={12} /> Asked in the huddle
      </p>
    );
  }
  const card = (ws.state.messages.get(message.roomId) ?? []).find((m) => (m as { voiceCall?: VoiceCall }).voiceCall?.id === voice.callId) as { voiceCall?: VoiceCall } | undefined;
  const agent = card?.voiceCall?.agentId ? ws.member(card.voiceCall.agentId) : undefined;
  return (
    <p className="vc-asked">
      <Icon name="phone" size={12} /> Asked on a call{agent ? ` with ${agent.displayName}` : ""}
    </p>
  );
}
