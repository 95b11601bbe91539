/*
 * A project as the interface reads it: its list entry (GET /api/projects) and,
 * for a member, the full record (GET /api/projects/{id}), told apart by `members`.
 */

export interface ProjectStatus {
  id: string;
  name: string;
  kind: "todo" | "doing" | "blocked" | "review" | "done";
  position: number;
  builtIn: boolean;
}

export interface ProjectRepository {
  id: string;
  remoteKey: string;
  remoteUrl: string;
  defaultBranch: string;
  provider: string;
  github?: { installationId?: number | null; agentId?: string | null; rules?: unknown[] } | null;
}

export interface Project {
  id: string;
  name: string;
  key?: string | null;
  description?: string;
  visibility: "private" | "listed";
  state: "active" | "archived";
  myRole?: "maintainer" | "member" | null;
  openTasks?: number;
  members?: { memberId: string; role: "maintainer" | "member" }[];
  agentIds?: string[];
  rooms?: { roomId: string; name: string; shared: boolean }[];
  otherRooms?: number;
  repositories?: ProjectRepository[];
  statuses?: ProjectStatus[];
}

/** Whether the answer is the full record a member gets. */
export function isFullProject(value: unknown): value is Project & { members: NonNullable<Project["members"]> } {
  return Boolean(value && typeof value === "object" && Array.isArray((value as Project).members));
}

/** The projects of a GET /api/projects answer, whatever its wrapping. */
export function projectsOf(answer: unknown): Project[] {
  const list = Array.isArray(answer) ? answer : (answer as { projects?: unknown } | null)?.projects;
  return Array.isArray(list) ? (list as Project[]).filter((p) => p && typeof p.id === "string") : [];
}
