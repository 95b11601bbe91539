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

export const REPORTER_INTERVALS: readonly { minutes: number; label: string }[] = [
  { minutes: 15, label: "Every 15 minutes" },
  { minutes: 30, label: "Every 30 minutes" },
  { minutes: 60, label: "Every hour" },
  { minutes: 180, label: "Every 3 hours" },
  { minutes: 720, label: "Every 12 hours" },
  { minutes: 1440, label: "Once a day" },
];

/** What a status reporter can and can't do, worded for its owner ("you") or for someone else. */
export function reporterFixed(ownerFirst: string | null): { label: string; value: string }[] {
  const you = ownerFirst === null;
  const whose = you ? "your" : `${ownerFirst}'s`;
  return [
    { label: "Reads", value: `Only the folders ${you ? "you pick" : `${ownerFirst} picked`}, and never files that may hold credentials (.env, keys)` },
    { label: "Tools", value: `Git summaries (branches, commit titles, what's uncommitted), the task items of ${whose} notes files, and reading files in those folders` },
    { label: "Answers", value: "Status summaries: done, in progress, blocked, next. Every answer is checked: secrets and diffs are held back" },
    { label: "Can't", value: `Change files, run commands, use the web, reach other MCP servers or skills, or read ${whose} memory and conversations` },
    { label: you ? "From your computer" : `From ${ownerFirst}'s computer`, value: "Nothing: none of its Claude Code settings, instructions, skills or plugins" },
  ];
}

let rowKeys = 0;
export function newRowKey(): string {
  rowKeys += 1;
  return `row-${rowKeys}`;
}

/** Folder rows made from saved projects: notes joined back into text. */
export function rowsFromProjects(projects: readonly ReporterProject[]): FolderRow[] {
  return projects.map((p) => ({ key: newRowKey(), name: p.name, path: p.path, notes: p.notes.join(", "), exclude: [...p.exclude] }));
}

/** Whether the rows, once checked, say something other than the saved projects. */
export function projectsDiffer(rows: readonly FolderRow[], saved: readonly ReporterProject[]): boolean {
  const shape = (list: readonly Pick<ReporterProject, "name" | "path" | "notes" | "exclude">[]) =>
    JSON.stringify(list.map((p) => [p.name, p.path, p.notes, p.exclude]));
  return shape(checkProjects(rows).projects) !== shape(saved);
}

export interface SnapshotRecord {
  projectId: string;
  collectedAt: string;
  error?: string | null;
  snapshot?: {
    isRepo?: boolean;
    repos?: { path: string; branch?: string; commits?: { subject: string }[]; changes?: { staged?: number; modified?: number; untracked?: number } }[];
    quietRepos?: number;
    skipped?: string[];
    notes?: { file: string; auto?: boolean; open?: number; done?: number }[];
  } | null;
}

/** The detail line of a project's last look, and the explanation under it. */
export function snapshotWords(snap: NonNullable<SnapshotRecord["snapshot"]>): { branch: string | null; detail: string; explain: string[] } {
  const repos = snap.repos ?? [];
  const explain: string[] = [];
  let detail: string[] = [];
  let branch: string | null = null;
  if (snap.isRepo && repos[0]) {
    const repo = repos[0];
    branch = repo.branch ?? null;
    const first = repo.commits?.[0]?.subject;
    detail.push(first ? `Latest: ${first}` : "No commits yet");
    const c = repo.changes ?? {};
    const open = (c.staged ?? 0) + (c.modified ?? 0) + (c.untracked ?? 0);
    if (open > 0) detail.push(`${open} uncommitted`);
  } else if (repos.length > 0 || (snap.quietRepos ?? 0) > 0) {
    const n = repos.length + (snap.quietRepos ?? 0);
    detail.push(`${n} ${n === 1 ? "repository" : "repositories"} inside`);
    if (repos.length > 0) detail.push(`most active: ${repos.slice(0, 3).map((r) => r.path).join(", ")}`);
  } else {
    detail = ["No git repositories in it, or three levels in"];
  }
  if (!snap.isRepo) {
    explain.push(
      repos.length > 0 || (snap.quietRepos ?? 0) > 0
        ? "This folder isn't a git repository itself, so it reports on the ones inside, most active first."
        : "Pin the notes files you plan in, so it has something to report on.",
    );
  }
  if (snap.skipped && snap.skipped.length > 0) explain.push(`Skipped last time: ${snap.skipped.join("; ")}.`);
  return { branch, detail: detail.join(" · "), explain };
}

/** A notes action on one project: the file leaves its notes and exclusions, then joins one of them. */
export function moveNotesFile(projects: readonly ReporterProject[], projectId: string, file: string, to: "notes" | "exclude" | null): ReporterProject[] {
  return projects.map((p) => {
    if (p.id !== projectId) return p;
    const notes = p.notes.filter((f) => f !== file);
    const exclude = p.exclude.filter((f) => f !== file);
    if (to === "notes") notes.push(file);
    if (to === "exclude") exclude.push(file);
    return { ...p, notes, exclude };
  });
}
