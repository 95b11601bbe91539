/* The status reporter's folders and who may ask it, checked and put in words. */

export interface ReporterProject {
  id?: string;
  name: string;
  path: string;
  notes: string[];
  exclude: string[];
}

export interface FolderRow {
  key: string;
  name: string;
  path: string;
  /** Comma-separated, as typed. */
  notes: string;
  exclude: string[];
}

/** A folder's last part: "~/code/vela-svc/" gives "vela-svc". */
export function folderName(path: string): string {
  const trimmed = path.trim().replace(/[/\\]+$/, "");
  const parts = trimmed.split(/[/\\]/);
  return parts[parts.length - 1] ?? "";
}

const FULL_PATH = /^(~[/\\]|\/|[A-Za-z]:[/\\])/;
const OUTSIDE_NOTES = /^([/\\~]|[A-Za-z]:)/;

/** The projects of the rows with a path, and the first problem with them, if any. */
export function checkProjects(rows: readonly FolderRow[]): { projects: ReporterProject[]; problem: string | null } {
  const projects = rows
    .filter((r) => r.path.trim())
    .map((r) => ({
      name: r.name.trim() || folderName(r.path),
      path: r.path.trim(),
      notes: r.notes
        .split(",")
        .map((n) => n.trim())
        .filter(Boolean),
      exclude: r.exclude,
    }));
  let problem: string | null = null;
  if (projects.length === 0) problem = "Pick at least one folder.";
  else if (projects.some((p) => !FULL_PATH.test(p.path))) problem = "Give each folder's full path, like ~/code/vela-svc.";
  else if (new Set(projects.map((p) => p.name.toLowerCase())).size < projects.length) problem = "Give each folder its own name.";
  else if (projects.some((p) => p.notes.some((n) => OUTSIDE_NOTES.test(n) || n.split(/[/\\]/).includes(".."))))
    problem = "Notes files are inside their folder: TODO.md, docs/STATUS.md.";
  return { projects, problem };
}

export type AskersMode = "people" | "rooms" | "workspace";

/** Who may ask it, in words. */
export function askersText(
  mode: AskersMode,
  members: readonly string[],
  rooms: readonly string[],
  lookup: { workspace: string; name: (id: string) => string | undefined; room: (id: string) => string | undefined },
): string {
  if (mode === "workspace") return `Everyone in ${lookup.workspace}`;
  if (mode === "rooms") {
    const names = rooms.map((id) => lookup.room(id)).filter((n): n is string => Boolean(n));
    return names.length ? `Members of ${names.map((n) => `#${n}`).join(", ")}` : "Nobody but you yet";
  }
  const names = members.map((id) => lookup.name(id)).filter((n): n is string => Boolean(n));
  return names.length ? names.join(", ") : "Nobody but you yet";
}
