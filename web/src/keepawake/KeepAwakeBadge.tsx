import { computerKind } from "../lib/shell";
import { Icon } from "../ui/Icon";
import { useHalfMinuteClock, useKeepAwakeState } from "./host";
import { keepAwakeBadgeText, keepAwakeSummary } from "./words";
import "./keepawake.css";

/** The sidebar foot's sign that this computer is held awake; opens "This device". */
export function KeepAwakeBadge({ rail = false, onOpen }: { rail?: boolean; onOpen: () => void }) {
  const [state] = useKeepAwakeState();
  const now = useHalfMinuteClock();
  if (!state) return null;
  const text = keepAwakeBadgeText(state, new Date(now));
  if (!text) return null;
  const summary = keepAwakeSummary(state, new Date(now), computerKind());
  // A strip of its own under the sidebar's list, drawn apart from it: the list scrolls above it.
  return (
    <div className={rail ? "ka-foot ka-foot--rail" : "ka-foot"}>
      <button
        type="button"
        className={rail ? "ka-badge ka-badge--rail" : "ka-badge"}
        title={`${summary.title}. ${summary.detail}`}
        aria-label={rail ? text : undefined}
        onClick={onOpen}
      >
        <Icon name="coffee" size={14} />
        {rail ? null : <span>{text}</span>}
      </button>
    </div>
  );
}
