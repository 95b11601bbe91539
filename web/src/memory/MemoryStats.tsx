import { useState } from "react";
import { pluralize } from "../lib/format";
import { useMemory } from "./MemoryContext";
import { episodeKindInfo, episodeTitle, memorySource, shortDateTime, type Denial } from "./model";

const WEEK = 7 * 86_400_000;

/** The three numbers above the memory tabs. */
export function MemoryStats({ runsThisWeek, now = Date.now() }: { runsThisWeek: number; now?: number }) {
  const { live, numbers, agent } = useMemory();
  const [open, setOpen] = useState(false);
  const recent = live.filter((m) => Date.parse(m.createdAt) > now - WEEK);
  const by = (source: string) => recent.filter((m) => memorySource(m) === source).length;
  const parts = [
    [by("learned"), "from conversations"],
    [by("saved"), `saved by ${agent.displayName}`],
    [by("added"), "added by people"],
  ]
    .filter(([n]) => Number(n) > 0)
    .map(([n, text]) => `${n} ${text}`);
  const denials = numbers?.denials ?? 0;
  const listed = numbers?.denialList ?? [];
  return (
    <div className="qv-memory__stats">
      <div className="qv-memory__stat">
        <div className="qv-memory__stat-label">Learned this week</div>
        <div className="qv-memory__stat-value">{recent.length}</div>
        <div className="qv-memory__stat-sub">{parts.length > 0 ? parts.join(" · ") : "Nothing new in the last 7 days"}</div>
      </div>
      <div className="qv-memory__stat">
        <div className="qv-memory__stat-label">Recalled per run</div>
        <div className="qv-memory__stat-value">{numbers?.recalledPerRun != null ? numbers.recalledPerRun.toFixed(1) : "–"}</div>
        <div className="qv-memory__stat-sub">{runsThisWeek > 0 ? `Last 7 days, ${pluralize(runsThisWeek, "run")}` : "No runs in the last 7 days"}</div>
      </div>
      <div className={`qv-memory__stat${denials > 0 ? " qv-memory__stat--warn" : ""}`}>
        <div className="qv-memory__stat-label">Denials on record</div>
        <div className="qv-memory__stat-value">{numbers ? denials : "–"}</div>
        <div className="qv-memory__stat-sub">
          {denials > 0 ? "A run said it wasn't somewhere it was, in the last 30 days." : "None in the last 30 days."}
          {denials > 0 && listed.length > 0 ? (
            <>
              {" "}
              <button type="button" className="qv-memory__link" aria-expanded={open} onClick={() => setOpen(!open)}>
                {open ? "Hide" : listed.length === 1 ? "See it" : "See them"}
              </button>
            </>
          ) : null}
        </div>
      </div>
      {open && denials > 0 ? <DenialList denials={listed} total={denials} /> : null}
    </div>
  );
}

function DenialList({ denials, total }: { denials: Denial[]; total: number }) {
  const { place, who, openEpisode } = useMemory();
  const rest = total - denials.length;
  return (
    <div className="qv-memory__denials">
      <ul>
        {denials.map((d) => {
          const ep = d.episode;
          return (
            <li key={d.runId}>
              <b>
                {shortDateTime(d.at)} in {place(d.roomId, d.where).label}
              </b>
              {d.askedBy ? `, asked by ${who(d.askedBy)}` : ""}. It said “{d.said}”
              {ep ? (
                <>
                  {" "}
                  It had been in{" "}
                  <button type="button" className="qv-memory__link" onClick={() => openEpisode(ep.id)}>
                    {episodeKindInfo(ep.kind).label.toLowerCase()} “{episodeTitle(ep.name)}”
                  </button>{" "}
                  in {place(ep.roomId, ep.where).label}.
                </>
              ) : null}
            </li>
          );
        })}
      </ul>
      {rest > 0 ? <p>{rest === 1 ? "1 more was in conversations you're not in." : `${rest} more were in conversations you're not in.`}</p> : null}
      <p className="qv-memory__hint">A denial is counted when a run says it wasn't somewhere, or doesn't know, while a conversation it was in matches the question.</p>
    </div>
  );
}
