import { useEffect, useState } from "react";
import { Button } from "../ui";
import { TitleBar } from "../ui/TitleBar";
import { WordMark } from "./WordMark";

/** After this long a load that hasn't answered offers to start again. */
const SLOW_LOAD_MS = 15_000;

export interface LoadingShellProps {
  label?: string;
  onRetry?: () => void;
}

export function LoadingShell({ label = "Opening…", onRetry }: LoadingShellProps) {
  const [slow, setSlow] = useState(false);
  useEffect(() => {
    if (!onRetry) return;
    const timer = setTimeout(() => setSlow(true), SLOW_LOAD_MS);
    return () => clearTimeout(timer);
  }, [onRetry]);

  return (
    <div className="qv-hallway qv-loading">
      <TitleBar className="qv-hallway__titlebar" />
      <div className="qv-loading__body">
        <WordMark large />
        <div className="qv-progress" aria-hidden="true">
          <span className="qv-progress__bar" />
        </div>
        <div className="qv-loading__label" role="status">
          {label}
        </div>
        {slow && onRetry ? (
          <Button
            variant="ghost"
            size="sm"
            className="qv-loading__retry"
            onClick={() => {
              setSlow(false);
              onRetry();
            }}
          >
            Taking a while? Try again
          </Button>
        ) : null}
      </div>
    </div>
  );
}
