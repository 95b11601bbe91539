import { useEffect, useState } from "react";
import { Icon } from "../ui";
import { NavItem } from "../workspace/navBlocks";
import "./huddlesNav.css";
import { useHuddlesOptional } from "./context";
import { useMeetings } from "./meetingsContext";
import type { Meeting } from "./meetingTypes";

/** Meetings still ahead that start on today's date. */
function laterToday(meetings: Meeting[], now: number): number {
  const today = new Date(now).toDateString();
  return meetings.filter((m) => m.status !== "cancelled" && !m.huddleId && Date.parse(m.endsAt) > now && new Date(Date.parse(m.startsAt)).toDateString() === today).length;
}

function huddlesNavTitle(live: number, later: number): string {
  const parts = [...(live ? [`${live} live now`] : []), ...(later ? [`${later} later today`] : [])];
  return parts.length ? parts.join(" · ") : "Huddles";
}

/** The sidebar's "Huddles" entry, with what is live and what comes later today. */
export function HuddlesNavItem({ rail, active, onClick }: { rail?: boolean; active: boolean; onClick: () => void }) {
  const h = useHuddlesOptional();
  const m = useMeetings();
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(timer);
  }, []);
  if (!m?.available) return null;
  const live = h ? Object.values(h.live).filter((x) => x.status === "live").length : 0;
  const later = laterToday(m.upcoming, now);
  return (
    <NavItem
      rail={rail}
      glyph={<Icon name="headphones" size={15} />}
      label="Huddles"
      title={huddlesNavTitle(live, later)}
      active={active}
      trailing={
        !rail && live + later > 0 ? (
          <span className="qv-huddlesnav">
            {live > 0 ? <span className="qv-huddlesnav__dot" role="img" aria-label={`${live} live now`} /> : null}
            {later > 0 ? <span className="qv-huddlesnav__n">{later}</span> : null}
          </span>
        ) : undefined
      }
      onClick={onClick}
    />
  );
}
