import { createContext, useContext, useEffect, useState } from "react";
import { useWorkspace } from "../workspace/context";

export type PresenceState = "online" | "away" | "offline" | "unknown";

/** Who is active, as the workspace last said. */
export interface PresenceSnapshot {
  online: ReadonlySet<string>;
  away?: ReadonlySet<string>;
}

export function presenceOf(snapshot: PresenceSnapshot | null | undefined, memberId: string): PresenceState {
  if (!snapshot) return "unknown";
  if (snapshot.online.has(memberId)) return "online";
  if (snapshot.away?.has(memberId)) return "away";
  return "offline";
}

const PRESENCE_POLL_MS = 15_000;

function sameMembers(a: ReadonlySet<string> | undefined, b: ReadonlySet<string> | undefined): boolean {
  if (!a || !b) return a === b;
  if (a.size !== b.size) return false;
  for (const id of a) if (!b.has(id)) return false;
  return true;
}

export function samePresence(a: PresenceSnapshot, b: PresenceSnapshot): boolean {
  return sameMembers(a.online, b.online) && sameMembers(a.away, b.away);
}

/** Who is active, fetched while the workspace's connection is up: every 15 s while looked at, and on coming back. */
export function useMemberPresence(): PresenceSnapshot | null {
  const { api, connection } = useWorkspace();
  const [snapshot, setSnapshot] = useState<PresenceSnapshot | null>(null);

  useEffect(() => {
    setSnapshot(null);
    if (connection !== "online") return undefined;
    let current = true;
    let running = false;
    const fetchNow = () => {
      if (running) return;
      running = true;
      api
        .memberPresence()
        .then(
          (answer) => {
            if (!current) return;
            const next = { online: new Set(answer?.onlineMemberIds ?? []), away: new Set(answer?.awayMemberIds ?? []) };
            // The same answer keeps the same snapshot: every reader would otherwise draw again every 15 s.
            setSnapshot((before) => (before && samePresence(before, next) ? before : next));
          },
          () => {
            if (current) setSnapshot(null);
          },
        )
        .finally(() => {
          running = false;
        });
    };
    fetchNow();
    const timer = window.setInterval(() => {
      if (document.visibilityState === "visible") fetchNow();
    }, PRESENCE_POLL_MS);
    const onVisible = () => {
      if (document.visibilityState === "visible") fetchNow();
    };
    window.addEventListener("focus", fetchNow);
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      current = false;
      window.clearInterval(timer);
      window.removeEventListener("focus", fetchNow);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [api, connection]);

  return snapshot;
}

/** Who is active, as the window's one poller last heard; the profile card provider fills it. */
export const MemberPresenceContext = createContext<PresenceSnapshot | null>(null);

/** The window's presence snapshot, without a poller of its own. */
export function usePresenceSnapshot(): PresenceSnapshot | null {
  return useContext(MemberPresenceContext);
}
