import { useMemo } from "react";
import { foldDiff, lineDiff } from "./diff";

const MARKS = { add: "+", del: "\u2212", same: " " } as const;

/** What changed between two texts, line by line, with long unchanged stretches folded. */
export function TextDiff({ before, after }: { before: string; after: string }) {
  const lines = useMemo(() => foldDiff(lineDiff(before, after)), [before, after]);
  if (!lines.some((line) => line.kind === "add" || line.kind === "del")) return <p className="kb-diff__none">No changes to the text.</p>;
  return (
    <pre className="kb-diff" aria-label="Changes">
      {lines.map((line, index) =>
        line.kind === "fold" ? (
          <div key={index} className="kb-diff__fold">
            ⋯ {line.count} unchanged {line.count === 1 ? "line" : "lines"}
          </div>
        ) : (
          <div key={index} className={`kb-diff__line kb-diff__line--${line.kind}`}>
            <span className="kb-diff__mark" aria-hidden="true">
              {MARKS[line.kind]}
            </span>
            {line.text || " "}
          </div>
        ),
      )}
    </pre>
  );
}
