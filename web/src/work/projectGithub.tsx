import { useCallback, useEffect, useState } from "react";
import { errorText } from "../api/errors";
import { hasFeature } from "../api/features";
import { useGithubApi } from "../integrations/feeds";
import { formatWhen } from "../lib/format";
import { openExternal } from "../lib/shell";
import { Badge, Button, SearchSelect, Select, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { Project, ProjectRepository } from "./project";
import { repositoryKey, type AppRepositories, type AppRepository } from "./projectRules";

/** The repositories the workspace's GitHub App reaches; loaded only when enabled and offered. */
export function useAppRepositories(enabled: boolean): { data: AppRepositories | null; loading: boolean; reload: () => void } {
  const ws = useWorkspace();
  const github = useGithubApi();
  const on = enabled && hasFeature(ws.state.workspace, "github-repositories");
  const [data, setData] = useState<AppRepositories | null>(null);
  const [loading, setLoading] = useState(false);
  const reload = useCallback(() => {
    if (!on) return;
    setLoading(true);
    github.appRepositories().then(
      (answer) => {
        const value = answer as unknown as AppRepositories | null;
        setData(value && Array.isArray(value.repositories) ? { repositories: value.repositories, complete: value.complete === true } : null);
        setLoading(false);
      },
      () => {
        setData(null);
        setLoading(false);
      },
    );
  }, [github, on]);
  useEffect(() => reload(), [reload]);
  return { data: on ? data : null, loading, reload };
}

export interface RepositoryPickerProps {
  repositories: readonly AppRepository[];
  inProject: readonly string[];
  label?: string;
  currentProjectId?: string;
  onPick: (repository: AppRepository) => void;
}

export function RepositoryPicker({ repositories, inProject, label = "Add a repository", currentProjectId, onPick }: RepositoryPickerProps) {
  const options = repositories.map((r) => {
    const already = inProject.includes(r.fullName.toLowerCase());
    const others = r.usedBy.filter((p) => p.projectId !== currentProjectId).map((p) => p.name);
    const hint = [...(already ? ["Already in this project"] : []), r.private ? "Private" : "Public", r.defaultBranch, ...(others.length ? [`also used by ${others.join(", ")}`] : [])].join(" · ");
    return { value: repositoryKey(r), label: r.fullName, hint, disabled: already };
  });
  return (
    <SearchSelect
      aria-label={label}
      emptyLabel={label}
      placeholder="Search repositories"
      options={options}
      value=""
      onChange={(event) => {
        const found = repositories.find((r) => repositoryKey(r) === event.target.value);
        if (found) onPick(found);
      }}
    />
  );
}

type IssuesRule = { event: "issues"; label?: string };
type CommentRule = { event: "issue_comment"; command?: string };

export function RepositoryGithubPanel({ project, repo, onSaved }: { project: Project; repo: ProjectRepository; onSaved: () => void }) {
  const ws = useWorkspace();
  const github = useGithubApi();
  const toast = useToast();
  const rules = (repo.github?.rules ?? []) as (IssuesRule | CommentRule)[];
  const issues = rules.find((r): r is IssuesRule => r.event === "issues");
  const comments = rules.find((r): r is CommentRule => r.event === "issue_comment");
  const [installation, setInstallation] = useState(repo.github?.installationId ? String(repo.github.installationId) : "");
  const [agentId, setAgentId] = useState(repo.github?.agentId ?? "");
  const [onIssues, setOnIssues] = useState(Boolean(issues));
  const [label, setLabel] = useState(issues ? (issues.label ?? "") : "quorvane");
  const [onComments, setOnComments] = useState(Boolean(comments));
  const [command, setCommand] = useState(comments?.command ?? "/quorvane");
  const [saving, setSaving] = useState(false);
  const agents = project.agentIds ?? [];

  const save = async () => {
    setSaving(true);
    try {
      await github.setRepository(project.id, repo.id, {
        installationId: installation ? Number(installation) : null,
        agentId: agentId || null,
        rules: [
          ...(onIssues ? [{ event: "issues", actions: ["opened", "labeled"], ...(label.trim() ? { label: label.trim() } : {}) }] : []),
          ...(onComments ? [{ event: "issue_comment", command: command.trim() }] : []),
        ],
      });
      toast("Saved");
      onSaved();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSaving(false);
    }
  };
  const check = async () => {
    try {
      const answer = await github.checkRepository(project.id, repo.id);
      toast(`Reaches ${String(answer.repository ?? repo.remoteKey)}${answer.actingAs ? `, acting as ${String(answer.actingAs)}` : ""}`);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  return (
    <div className="pj-ghpanel">
      <label className="pj-ghpanel__row">
        <span className="pj-ghpanel__label">App installation ID</span>
        <TextInput aria-label="Installation ID" placeholder="12345678" inputMode="numeric" value={installation} onChange={(e) => setInstallation(e.target.value.replace(/\D/g, ""))} />
        <span className="pj-hint">From the app's installation on GitHub: Settings › Applications › Configure, the number in the address.</span>
      </label>
      <div className="pj-ghpanel__row">
        <span className="pj-ghpanel__label">Agent that takes its work</span>
        <Select
          aria-label="Agent that takes its work"
          value={agentId}
          options={[{ value: "", label: agents.length ? "None" : "Add an agent to the project first" }, ...agents.map((id) => ({ value: id, label: ws.member(id)?.displayName ?? "An agent" }))]}
          onChange={(e) => setAgentId(e.target.value)}
        />
      </div>
      <div className="pj-ghpanel__check">
        <label>
          <input type="checkbox" checked={onIssues} onChange={(e) => setOnIssues(e.target.checked)} /> Issues opened or labelled
        </label>
        <TextInput aria-label="Label" placeholder="label" value={label} disabled={!onIssues} onChange={(e) => setLabel(e.target.value)} />
      </div>
      <div className="pj-ghpanel__check">
        <label>
          <input type="checkbox" checked={onComments} onChange={(e) => setOnComments(e.target.checked)} /> Comments starting with
        </label>
        <TextInput aria-label="Command" placeholder="/quorvane" value={command} disabled={!onComments} onChange={(e) => setCommand(e.target.value)} />
      </div>
      <p className="pj-hint">Only from GitHub logins a workspace owner confirmed as people in this project. Bots never set work off.</p>
      <div className="pj-ghpanel__actions">
        <Button size="sm" disabled={saving} onClick={() => void save()}>
          Save
        </Button>
        {repo.github?.installationId ? (
          <Button size="sm" variant="secondary" onClick={() => void check()}>
            Check access
          </Button>
        ) : null}
      </div>
    </div>
  );
}

interface Delivery {
  deliveryId: string;
  decision: "accepted" | "refused" | "ignored" | "synced";
  event: string;
  subject: { url?: string | null; number?: number | null; title: string } | null;
  actorLogin: string | null;
  actorMemberId: string | null;
  reason: string | null;
  receivedAt: string;
}

const DECISION_TONES: Record<Delivery["decision"], string> = { accepted: "ok", refused: "danger", ignored: "muted", synced: "muted" };

export function ProjectGithubIssues({ projectId }: { projectId: string }) {
  const ws = useWorkspace();
  const github = useGithubApi();
  const [list, setList] = useState<Delivery[]>([]);
  useEffect(() => {
    let alive = true;
    github.deliveries(projectId).then(
      (answer) => alive && setList(Array.isArray(answer) ? (answer as Delivery[]) : []),
      () => alive && setList([]),
    );
    return () => {
      alive = false;
    };
  }, [github, projectId]);
  if (!list.length) return null;
  return (
    <ul className="gh-deliveries">
      {list.slice(0, 12).map((d) => {
        const subject = d.subject ? `${d.subject.number ? `#${d.subject.number} ` : ""}${d.subject.title}` : d.event;
        const url = d.subject?.url && /^https?:\/\//i.test(d.subject.url) ? d.subject.url : null;
        const member = d.actorMemberId ? ws.member(d.actorMemberId)?.displayName : undefined;
        return (
          <li key={d.deliveryId} className="gh-deliveries__row">
            <Badge tone={DECISION_TONES[d.decision]}>{d.decision}</Badge>
            {url ? (
              <button type="button" className="pj-link" onClick={() => void openExternal(url)}>
                {subject}
              </button>
            ) : (
              <span>{subject}</span>
            )}
            <span className="pj-hint">
              {" · "}
              {d.event} by {d.actorLogin ? `@${d.actorLogin}` : "someone"}
              {member && d.actorLogin ? ` (${member})` : ""}
              {d.reason ? ` · ${d.reason}` : ""} · {formatWhen(d.receivedAt)}
            </span>
          </li>
        );
      })}
    </ul>
  );
}
