import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../api/errors";
import { claudeChoices, claudeWhere, parsePlaceKey, type ClaudeWhere } from "../computers/claude";
import { computerKind } from "../lib/shell";
import { Button, Icon, Spinner } from "../ui";
import "./onboarding.css";

type LocatorState = "loading" | "checking" | "saving" | "ready";

export interface ClaudeCodeLocator {
  report: ClaudeWhere | null;
  state: LocatorState;
  error: string | null;
  onPick: (key: string) => void;
  onCheck: () => void;
}

/** Whether a quick look found nothing yet left distributions unexamined, so a full look may find it. */
function worthFullCheck(report: ClaudeWhere | null): boolean {
  if (!report?.supported || report.windows?.version) return false;
  if (report.distros.some((d) => d.claudeVersion)) return false;
  return report.distros.some((d) => !d.probed);
}

/** Where agents on this computer find Claude Code; active only inside the app on Windows. */
export function useClaudeCodeLocator(active: boolean, where: typeof claudeWhere = claudeWhere): ClaudeCodeLocator {
  const [report, setReport] = useState<ClaudeWhere | null>(null);
  const [state, setState] = useState<LocatorState>("loading");
  const [error, setError] = useState<string | null>(null);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const look = useCallback(
    async (quick: boolean) => {
      setState(quick ? "loading" : "checking");
      setError(null);
      try {
        const answer = await where({ quick });
        if (!live.current) return null;
        setReport(answer);
        return answer;
      } catch (failure) {
        if (live.current) setError(errorText(failure));
        return null;
      } finally {
        if (live.current) setState("ready");
      }
    },
    [where],
  );

  useEffect(() => {
    if (!active) return;
    void look(true).then((answer) => {
      if (live.current && worthFullCheck(answer)) void look(false);
    });
  }, [active, look]);

  const onPick = (key: string) => {
    setState("saving");
    setError(null);
    where({ choose: parsePlaceKey(key), quick: true }).then(
      (answer) => {
        if (!live.current) return;
        setReport(answer);
        setState("ready");
      },
      (failure: unknown) => {
        if (!live.current) return;
        setError(errorText(failure));
        setState("ready");
      },
    );
  };

  return { report, state, error, onPick, onCheck: () => void look(false) };
}

export interface ClaudeCodeLocatorPanelProps extends ClaudeCodeLocator {
  variant: "onboarding" | "settings";
}

/** Which Claude Code agents use, with a way to look again. */
export function ClaudeCodeLocatorPanel({ report, state, error, onPick, onCheck, variant }: ClaudeCodeLocatorPanelProps) {
  if (!report && state !== "ready") {
    return (
      <div className="ob-locator">
        <b>Where is Claude Code?</b>
        <p className="ob-note">
          <Spinner /> Looking on Windows and in WSL…
        </p>
      </div>
    );
  }
  const choices = claudeChoices(report, computerKind());
  if (choices.mode === "hidden") return null;
  const busy = state !== "ready";
  const found = choices.options.length > 0;
  const chosen = choices.options.find((o) => o.key === choices.selected);
  const n = choices.unchecked.length;
  return (
    <div className="ob-locator">
      <b>Where is Claude Code?</b>
      {choices.mode === "choice" ? (
        <div role="radiogroup" aria-label="Where is Claude Code?" className="ob-locator__options">
          {choices.options.map((option) => (
            <button
              key={option.key}
              type="button"
              role="radio"
              aria-checked={option.key === choices.selected}
              disabled={busy}
              className={option.key === choices.selected ? "ob-locator__option ob-locator__option--on" : "ob-locator__option"}
              onClick={() => option.key !== choices.selected && onPick(option.key)}
            >
              <span>{option.label}</span>
              <span className="ob-muted">{option.detail}</span>
            </button>
          ))}
        </div>
      ) : choices.mode === "single" && chosen ? (
        <p className="ob-note">
          <Icon name="check" size={14} /> {chosen.label} · {chosen.detail}
        </p>
      ) : (
        <p className="ob-note ob-note--warn">
          <Icon name="triangle-alert" size={14} /> Claude Code wasn't found on Windows or in WSL.
        </p>
      )}
      {choices.hint ? <p className="ob-note">{choices.hint}</p> : null}
      {found && n > 0 ? (
        <p className="ob-note">
          Not looked at, because {n === 1 ? "it is" : "they are"} stopped: {choices.unchecked.join(", ")}. Check again starts {n === 1 ? "it" : "them"}.
        </p>
      ) : null}
      {variant === "settings" && report?.agentFolder ? <p className="ob-note">New agents get their folders in {report.agentFolder}.</p> : null}
      {error ? <p className="ob-step__error">{error}</p> : null}
      <Button size="sm" variant="secondary" icon={state === "checking" ? undefined : "refresh-cw"} disabled={state !== "ready"} onClick={onCheck}>
        {state === "checking" ? (
          <>
            <Spinner /> Checking…
          </>
        ) : (
          "Check again"
        )}
      </Button>
    </div>
  );
}
