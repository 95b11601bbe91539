import { useState } from "react";
import type { Run } from "../../api/types";
import { Icon } from "../../ui";
import { replyDetailsParts } from "./runWords";
import "./runs.css";

export function RunDetailsLine({ run }: { run: Run }) {
  const [open, setOpen] = useState(false);
  const parts = replyDetailsParts(run);
  const steps = (run.activity ?? []).filter((step) => step.kind === "tool" || step.kind === "status");
  const text = ["Done", ...parts].join(" · ");
  return (
    <div className="rd">
      {steps.length > 0 ? (
        <button type="button" className="rd__bar" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
          <span className="rd__dot" aria-hidden="true" />
          <span>{text}</span>
          <span className="rd__toggle">
            {open ? "Hide steps" : "View run"}
            <Icon name={open ? "chevron-down" : "chevron-right"} size={12} />
          </span>
        </button>
      ) : (
        <div className="rd__bar">
          <span className="rd__dot" aria-hidden="true" />
          <span>{text}</span>
        </div>
      )}
      {open ? (
        <ol className="rd__steps">
          {steps.map((step, index) => (
            <li key={index} className={`rd__step rd__step--${step.kind}`}>
              {step.text}
            </li>
          ))}
        </ol>
      ) : null}
    </div>
  );
}
