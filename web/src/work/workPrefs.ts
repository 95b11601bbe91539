import { readPref, writePref } from "../lib/preferences";

/* The Work view as each workspace last left it: which tab, whether For you's groups are folded, and the Team and project views. */

const WORK_KEY = "quorvane.work.v1";
export type View = "list" | "board" | "calendar";
export interface StoredWork {
  scope: string;
  folded: boolean;
  views: { team: View; project: View };
}
const DEFAULT_WORK: StoredWork = { scope: "you", folded: false, views: { team: "list", project: "list" } };
const isView = (v: unknown): v is View => v === "list" || v === "board" || v === "calendar";

/** The stored view of a workspace, or the defaults when nothing usable is kept. */
export function readWork(workspaceId: string): StoredWork {
  try {
    const all = JSON.parse(readPref(WORK_KEY) ?? "{}") as Record<string, Partial<StoredWork>>;
    const mine = all?.[workspaceId];
    if (!mine || typeof mine !== "object") return DEFAULT_WORK;
    const scope = typeof mine.scope === "string" && (mine.scope === "you" || mine.scope === "team" || mine.scope.startsWith("project:")) ? mine.scope : "you";
    return {
      scope,
      folded: mine.folded === true,
      views: { team: isView(mine.views?.team) ? mine.views!.team : "list", project: isView(mine.views?.project) ? mine.views!.project : "list" },
    };
  } catch {
    return DEFAULT_WORK;
  }
}

export function writeWork(workspaceId: string, value: StoredWork): void {
  try {
    let all: Record<string, unknown> = {};
    try {
      const stored: unknown = JSON.parse(readPref(WORK_KEY) ?? "{}");
      if (stored && typeof stored === "object" && !Array.isArray(stored)) all = stored as Record<string, unknown>;
    } catch {
      // A broken value is replaced.
    }
    all[workspaceId] = value;
    writePref(WORK_KEY, JSON.stringify(all));
  } catch {
    // The view still holds for this session.
  }
}

