import type { SelectOption } from "../ui";
import type { ProjectStatus } from "./project";

/*
 * What the project views share that isn't drawn: the GitHub App's repositories and whether a
 * repository is among them, the Git events with their usual rules, and the automation choices
 * a Git rule can set off.
 */

export const GITHUB_HOST = "github.com";

export interface AppRepository {
  installationId: number;
  fullName: string;
  private: boolean;
  defaultBranch: string;
  usedBy: { projectId: string; name: string }[];
}

export interface AppRepositories {
  repositories: AppRepository[];
  /** The list is known to be whole. */
  complete: boolean;
}

/** Reachable (true), not (false), or can't tell (null) from the app's list. */
export function repositoryReachable(data: AppRepositories | null, remoteKey: string): boolean | null {
  if (!data || !remoteKey.toLowerCase().startsWith(`${GITHUB_HOST}/`)) return null;
  const key = remoteKey.toLowerCase();
  if (data.repositories.some((r) => `${GITHUB_HOST}/${r.fullName}`.toLowerCase() === key)) return true;
  return data.complete ? false : null;
}

/** The repository picker's value for a repository: one installation may hold a name another has too. */
export function repositoryKey(repository: Pick<AppRepository, "installationId" | "fullName">): string {
  return `${repository.installationId}:${repository.fullName}`;
}

/** A remote key without its leading host, e.g. "acme/web". */
export function withoutHost(remoteKey: string): string {
  const at = remoteKey.indexOf("/");
  return at < 0 ? remoteKey : remoteKey.slice(at + 1);
}

export type GitEvent = "branch" | "draft" | "ready" | "changes" | "merged" | "closed" | "approved" | "pushed";

export const GIT_EVENTS: readonly { event: GitEvent; words: string; usual: ProjectStatus["kind"] | null; optional: boolean }[] = [
  { event: "branch", words: "A branch or a commit names it", usual: "doing", optional: false },
  { event: "draft", words: "A pull request opens as a draft", usual: "doing", optional: false },
  { event: "ready", words: "A pull request is ready for review", usual: "review", optional: false },
  { event: "changes", words: "A reviewer asks for changes", usual: "doing", optional: false },
  { event: "merged", words: "It merges", usual: "done", optional: false },
  { event: "closed", words: "It closes without merging", usual: null, optional: false },
  { event: "approved", words: "A reviewer approves it", usual: null, optional: true },
  { event: "pushed", words: "New commits land on its pull request", usual: null, optional: true },
];

export interface GitAutomation {
  id: string;
  name: string;
  agentId: string | null;
  roomName: string;
  paused: boolean;
  wontRun: string | null;
  canEdit: boolean;
}

export interface GitRules {
  enabled: boolean;
  canEdit: boolean;
  rules: Partial<Record<GitEvent, string | null>>;
  thenRun: Partial<Record<GitEvent, string | null>>;
  mergeInto: "default" | "any";
  brackets: boolean;
  closingWords: boolean;
  automations: GitAutomation[];
  people: { memberId: string; login: string | null; confirmed: boolean }[];
  log: { id: string; said: string; did: string; held: boolean; actorId?: string | null; actorLogin?: string | null; at: string }[];
}

/** The usual rules: each base event moves to the project's built-in column of its usual kind. */
export function usualGitRules(statuses: readonly ProjectStatus[]): Pick<GitRules, "rules" | "thenRun" | "mergeInto" | "brackets" | "closingWords"> {
  const rules: GitRules["rules"] = {};
  for (const entry of GIT_EVENTS) {
    if (entry.optional) continue;
    rules[entry.event] = entry.usual ? (statuses.find((s) => s.builtIn && s.kind === entry.usual)?.id ?? null) : null;
  }
  return { rules, thenRun: {}, mergeInto: "default", brackets: true, closingWords: true };
}

/** The events with a row: the base six, then each optional one that has a rule or an automation. */
export function shownGitEvents(rules: Pick<GitRules, "rules" | "thenRun">) {
  return GIT_EVENTS.filter((e) => !e.optional || e.event in rules.rules || e.event in rules.thenRun);
}

const NOT_YOURS = "not yours to pick: only its owner, its room's creator or a workspace owner";
const ELSEWHERE = "An automation in a room you're not in";

export function automationChoices(automations: readonly GitAutomation[], current: string | null | undefined, nameOf: (agentId: string | null) => string): SelectOption[] {
  const options: SelectOption[] = [{ value: "", label: "Nothing" }];
  for (const a of automations) {
    const reason = a.wontRun ? `can't run: ${a.wontRun}` : !a.canEdit ? NOT_YOURS : null;
    const hint = [`${nameOf(a.agentId)}, in #${a.roomName}`, ...(a.paused ? ["paused"] : []), ...(reason ? [reason] : [])].join(" · ");
    options.push({ value: a.id, label: a.name, hint, disabled: reason !== null && a.id !== current });
  }
  if (current && !automations.some((a) => a.id === current)) options.push({ value: current, label: ELSEWHERE, disabled: true });
  return options;
}

export function automationName(automations: readonly GitAutomation[], current: string | null | undefined): string {
  if (!current) return "Nothing";
  return automations.find((a) => a.id === current)?.name ?? ELSEWHERE;
}

export function automationWarning(automations: readonly GitAutomation[], current: string | null | undefined): string | null {
  const found = current ? automations.find((a) => a.id === current) : undefined;
  if (!found) return null;
  if (found.wontRun) return `It won't start: ${found.wontRun}.`;
  return found.paused ? "It's paused: nothing starts until it's resumed." : null;
}

/** "<n> move a task · <m> start an automation", or "Not moving tasks" while off. */
export function gitRulesSummary(rules: Pick<GitRules, "enabled" | "rules" | "thenRun">): string {
  if (!rules.enabled) return "Not moving tasks";
  const moves = Object.values(rules.rules).filter(Boolean).length;
  const runs = Object.values(rules.thenRun).filter(Boolean).length;
  return `${moves} move a task${runs ? ` · ${runs} start an automation` : ""}`;
}

/** The key of a task's state among the task-state words: done, what its agent is at, or open. */
export function taskStateKey(task: { status: string; agent?: { state?: string | null } | null }): string {
  if (task.status === "done") return "completed";
  const state = task.agent?.state;
  if (!state) return "open";
  return ({ review: "ready_for_review", plan: "awaiting_approval", approval: "awaiting_approval" } as Record<string, string>)[state] ?? state;
}
