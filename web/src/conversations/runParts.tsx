import { Icon } from "../ui";
import "./conversations.css";

/** The mark of a run step by its kind. */
const runStepGlyphs: Readonly<Record<string, string>> = {
  status: "·",
  tool: "→",
  text: "“",
  attention: "!",
};

export function runStepGlyph(kind: string | null | undefined): string {
  return (kind && runStepGlyphs[kind]) || "·";
}

export interface RunStep {
  label: string;
  state: string;
  /** The step's time as shown. */
  t?: string | null;
}

export function RunTimeline({ steps }: { steps: readonly RunStep[] }) {
  return (
    <ol className="qv-run__timeline">
      {steps.map((step, index) => (
        <li key={index} className={`qv-run__tl qv-run__tl--${step.state}`}>
          <span className="qv-run__dot" aria-hidden="true">
            {step.state === "done" ? <Icon name="check" size={10} /> : null}
          </span>
          <span className="qv-run__label">{step.label}</span>
          {step.t ? <span className="qv-run__t">{step.t}</span> : null}
        </li>
      ))}
    </ol>
  );
}

export interface RunSession {
  runtimeName?: string | null;
  command?: string | null;
  mode?: string | null;
  canOpen?: boolean;
  note?: string | null;
}

/** How to reach the session a run worked in: its command, and a way to open or copy it. */
export function RunSessionLine({ session, onOpen }: { session: RunSession; onOpen?: () => void }) {
  const runtime = session.runtimeName || "Claude Code";
  const visible = session.mode === "visible";
  return (
    <div className="qv-run__session">
      {session.command ? (
        <div className="qv-run__session-line">
          <Icon name="terminal" size={14} />
          <span>{visible ? `In ${runtime}` : `Saved as a ${runtime} session`}</span>
          <code>{session.command}</code>
          {onOpen ? (
            <button type="button" className="qv-run__session-open" onClick={onOpen}>
              {session.canOpen ? (
                <>
                  {visible ? `Open in ${runtime}` : `Continue in ${runtime}`}
                  <Icon name="external-link" size={13} />
                </>
              ) : (
                <>
                  Copy command
                  <Icon name="copy" size={13} />
                </>
              )}
            </button>
          ) : null}
        </div>
      ) : null}
      {session.note ? (
        <div className="qv-run__session-note">
          <Icon name="info" size={13} />
          <span>{session.note}</span>
        </div>
      ) : null}
    </div>
  );
}
