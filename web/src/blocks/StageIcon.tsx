import "./stageIcon.css";

/*
 * A task stage's glyph in its colour: an open ring for to do, half filled while
 * in progress, all but its top-left quarter filled in review, a bar across when
 * blocked, and a filled disc with a check when done.
 */

type StageName = "todo" | "doing" | "blocked" | "review" | "done";

const KNOWN = new Set<string>(["todo", "doing", "blocked", "review", "done"]);

export function StageIcon({ stage, size = 15 }: { stage: string; size?: number }) {
  const kind = (KNOWN.has(stage) ? stage : "todo") as StageName;
  return (
    <svg className={`qv-stage-icon qv-stage-icon--${kind}`} width={size} height={size} viewBox="0 0 16 16" aria-hidden="true" focusable="false">
      {kind === "done" ? (
        <>
          <circle cx="8" cy="8" r="7" fill="currentColor" />
          <path d="M4.8 8.2l2.1 2.1 4.3-4.5" fill="none" stroke="var(--qv-surface, #fff)" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" />
        </>
      ) : (
        <>
          <circle cx="8" cy="8" r="6.25" fill="none" stroke="currentColor" strokeWidth="1.5" />
          {kind === "doing" ? <path d="M8 3.5a4.5 4.5 0 0 1 0 9z" fill="currentColor" /> : null}
          {kind === "review" ? <path d="M8 3.5a4.5 4.5 0 1 1-4.5 4.5H8z" fill="currentColor" /> : null}
          {kind === "blocked" ? <rect x="4.5" y="7.1" width="7" height="1.8" rx="0.9" fill="currentColor" /> : null}
        </>
      )}
    </svg>
  );
}

