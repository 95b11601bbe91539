import { useEffect, useState } from "react";
import { ApiError } from "../api/request";
import type { Conversation } from "../api/types";
import { BotAvatar, Button, Choices, ConfirmButton, SearchSelect, TextInput, Toggle, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { useGithubApi, type GithubSubscription } from "./feeds";
import "./relays.css";

/* A room's "GitHub" tab: the repositories it follows and each follow's settings. */

const REPO_FOLLOW_FEATURES: readonly { id: string; label: string; detail: string }[] = [
  { id: "issues", label: "Issues", detail: "Opened, closed, reopened" },
  { id: "pulls", label: "Pull requests", detail: "Opened, merged, closed, review requests" },
  { id: "commits", label: "Commits", detail: "Pushes to the branches below" },
  { id: "releases", label: "Releases", detail: "Published" },
  { id: "deployments", label: "Deployments", detail: "Started, deployed, failed" },
  { id: "reviews", label: "Reviews", detail: "Approvals and requested changes" },
  { id: "comments", label: "Comments", detail: "On issues and pull requests" },
  { id: "branches", label: "Branches", detail: "Created and deleted" },
  { id: "workflows", label: "Actions", detail: "Workflow runs: every run, failures and fixes, or failures only" },
];

const WORKFLOW_MODES: readonly { id: "all" | "changes" | "failures"; label: string; detail: string }[] = [
  { id: "all", label: "Every run", detail: "One message per run, from queued to its result" },
  { id: "changes", label: "Failures and fixes", detail: "A failed run, and the first pass after one" },
  { id: "failures", label: "Failures only", detail: "Only runs that fail" },
];

const WORKFLOW_EVENTS: readonly { id: string; label: string }[] = [
  { id: "push", label: "Push" },
  { id: "pull_request", label: "Pull request" },
  { id: "schedule", label: "Schedule" },
  { id: "workflow_dispatch", label: "Manual" },
  { id: "release", label: "Release" },
  { id: "merge_group", label: "Merge queue" },
];

const messageOf = (failure: unknown) => (failure instanceof Error && failure.message ? failure.message : "That didn't work. Try again.");

/** A typed list: split at commas, trimmed, blanks dropped. */
function typedList(text: string): string[] {
  return text
    .split(",")
    .map((part) => part.trim())
    .filter(Boolean);
}

export type RepoChange =
  | { features: string[] }
  | { branches: string }
  | { labels: string }
  | { workflowNames: string }
  | { workflowMode: "all" | "changes" | "failures" }
  | { workflowEvents: string[] }
  | { skipDrafts: boolean }
  | { onlyMembers: boolean }
  | { skipBots: boolean }
  | { workflowLogs: boolean };

const sameList = (a: readonly string[] | null | undefined, b: readonly string[] | null | undefined) =>
  (a ?? null) === (b ?? null) || (Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((x, i) => x === b[i]));

/**
 * What saving one change sends: the follow's features, branches and labels (and, on a server with
 * Actions settings, its workflow settings), with the change in its place. Null when nothing changed
 * or the change would leave no family.
 */
export function repoFollowBody(follow: GithubSubscription, change: RepoChange): Record<string, unknown> | null {
  const body: Record<string, unknown> = { features: follow.features, branches: follow.branches ?? null, labels: follow.labels ?? [] };
  const actions = follow.workflowMode !== undefined;
  if (actions) Object.assign(body, { workflowMode: follow.workflowMode, workflowNames: follow.workflowNames ?? [], workflowEvents: follow.workflowEvents ?? [] });
  if ("features" in change) {
    if (change.features.length === 0 || sameList(change.features, follow.features)) return null;
    body.features = change.features;
  } else if ("branches" in change) {
    const list = typedList(change.branches);
    const branches = list.length ? list : null;
    if (sameList(branches, follow.branches ?? null)) return null;
    body.branches = branches;
  } else if ("labels" in change) {
    const labels = typedList(change.labels);
    if (sameList(labels, follow.labels ?? [])) return null;
    body.labels = labels;
  } else if ("workflowNames" in change) {
    const names = typedList(change.workflowNames);
    if (sameList(names, follow.workflowNames ?? [])) return null;
    body.workflowNames = names;
  } else {
    const [key, value] = Object.entries(change)[0] as [string, unknown];
    if ((follow as unknown as Record<string, unknown>)[key] === value) return null;
    body[key] = value;
  }
  return body;
}

function RepoFollowRow({
  room,
  subscription,
  onChange,
  onRemoved,
}: {
  room: Conversation;
  subscription: GithubSubscription;
  onChange: (next: GithubSubscription) => void;
  onRemoved: () => void;
}) {
  const github = useGithubApi();
  const ws = useWorkspace();
  const toast = useToast();
  const owner = ws.me.role === "owner";
  const [busy, setBusy] = useState(false);
  const [branches, setBranches] = useState((subscription.branches ?? []).join(", "));
  const [labels, setLabels] = useState((subscription.labels ?? []).join(", "));
  const [names, setNames] = useState((subscription.workflowNames ?? []).join(", "));

  const save = async (change: RepoChange) => {
    const body = repoFollowBody(subscription, change);
    if (!body || !subscription.id) return;
    setBusy(true);
    try {
      onChange(await github.updateSubscription(room.id, subscription.id, body));
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };
  const toggleFamily = (id: string) => {
    const next = subscription.features.includes(id) ? subscription.features.filter((f) => f !== id) : [...subscription.features, id];
    if (next.length === 0) {
      toast("Follow at least one thing here, or unfollow the repository.", { tone: "danger" });
      return;
    }
    void save({ features: next });
  };
  const onEnter = (event: React.KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") event.currentTarget.blur();
  };
  const events = subscription.workflowEvents ?? [];

  return (
    <div className="qv-follow" role="group" aria-label={subscription.repository}>
      <div className="qv-follow__head">
        <a href={`https://github.com/${subscription.repository}`} target="_blank" rel="noreferrer">
          <strong>{subscription.repository}</strong>
        </a>
        <ConfirmButton
          confirmLabel="Unfollow"
          disabled={busy}
          onConfirm={async () => {
            setBusy(true);
            try {
              await github.unsubscribe(room.id, subscription.repository, []);
              onRemoved();
            } catch (failure) {
              toast(messageOf(failure), { tone: "danger" });
              setBusy(false);
            }
          }}
        >
          Unfollow
        </ConfirmButton>
      </div>
      <div role="group" aria-label="What this room hears about" className="qv-bt-events">
        {REPO_FOLLOW_FEATURES.map((family) => {
          const on = subscription.features.includes(family.id);
          return (
            <button
              key={family.id}
              type="button"
              title={family.detail}
              aria-pressed={on}
              disabled={busy}
              className={on ? "qv-bt-events__item qv-bt-events__item--on" : "qv-bt-events__item"}
              onClick={() => toggleFamily(family.id)}
            >
              {family.label}
            </button>
          );
        })}
      </div>
      <div className="qv-follow__filters">
        <label className="qv-field">
          <span className="qv-field__label">Branches</span>
          <TextInput
            aria-label="Branches for commits and workflow runs"
            placeholder="Default branch only"
            value={branches}
            onChange={(e) => setBranches(e.target.value)}
            onBlur={() => void save({ branches })}
            onKeyDown={onEnter}
          />
          <span className="qv-field__hint">For commits and workflow runs. Names or patterns like release/*, or * for all.</span>
        </label>
        <label className="qv-field">
          <span className="qv-field__label">Labels</span>
          <TextInput
            aria-label="Only issues and pull requests with these labels"
            placeholder="Any label"
            value={labels}
            onChange={(e) => setLabels(e.target.value)}
            onBlur={() => void save({ labels })}
            onKeyDown={onEnter}
          />
          <span className="qv-field__hint">Only issues and pull requests with one of these. A minus leaves one out: -wip.</span>
        </label>
      </div>
      {subscription.skipDrafts !== undefined ? (
        <div role="group" aria-label="Who and what this room hears from" className="qv-follow__switches">
          <Toggle
            label="Draft pull requests"
            detail={subscription.skipDrafts ? "Off: a pull request is posted once it's ready for review." : "On: drafts are posted as they're opened."}
            checked={!subscription.skipDrafts}
            disabled={busy}
            onChange={(on) => void save({ skipDrafts: !on })}
          />
          <Toggle
            label="Only people in this workspace"
            detail="Only what people who've linked their GitHub login here do, as authors, commenters and pushers."
            checked={Boolean(subscription.onlyMembers)}
            disabled={busy}
            onChange={(on) => void save({ onlyMembers: on })}
          />
          <Toggle label="Skip bots" detail="Nothing by Dependabot, Renovate or other apps." checked={Boolean(subscription.skipBots)} disabled={busy} onChange={(on) => void save({ skipBots: on })} />
        </div>
      ) : null}
      {subscription.workflowMode !== undefined && subscription.features.includes("workflows") ? (
        <div role="group" aria-label="Actions" className="qv-follow__actions">
          <Choices
            legend="Which runs this room hears about"
            name={`modes-${subscription.id ?? subscription.repository}`}
            value={subscription.workflowMode}
            options={WORKFLOW_MODES.map((m) => ({ id: m.id, label: m.label, detail: m.detail }))}
            onChange={(id) => void save({ workflowMode: id as "all" | "changes" | "failures" })}
          />
          <label className="qv-field">
            <span className="qv-field__label">Workflows</span>
            <TextInput aria-label="Only these workflows" placeholder="Every workflow" value={names} onChange={(e) => setNames(e.target.value)} onBlur={() => void save({ workflowNames: names })} onKeyDown={onEnter} />
            <span className="qv-field__hint">By name, as on GitHub: CI, Deploy.</span>
          </label>
          <span className="qv-field__label">Started by</span>
          <div role="group" aria-label="Only runs started by" className="qv-bt-events">
            {WORKFLOW_EVENTS.map((e) => {
              const on = events.includes(e.id);
              return (
                <button
                  key={e.id}
                  type="button"
                  aria-pressed={on}
                  disabled={busy}
                  className={on ? "qv-bt-events__item qv-bt-events__item--on" : "qv-bt-events__item"}
                  onClick={() => void save({ workflowEvents: on ? events.filter((x) => x !== e.id) : WORKFLOW_EVENTS.map((w) => w.id).filter((id) => id === e.id || events.includes(id)) })}
                >
                  {e.label}
                </button>
              );
            })}
          </div>
          <span className="qv-field__hint">{events.length ? "Only runs started like this." : "Any: pick some to narrow it."}</span>
          {subscription.workflowLogs !== undefined ? (
            <Toggle
              label="Show the end of a failed job's log"
              detail={
                owner
                  ? "Everyone in this room sees it. A log can hold what GitHub doesn't know to hide, like internal addresses or tokens made during the build."
                  : "A workspace owner chooses this: a log can hold what shouldn't be shared. Without it, the card links to the log on GitHub."
              }
              checked={subscription.workflowLogs}
              disabled={busy || !owner}
              onChange={(on) => void save({ workflowLogs: on })}
            />
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

export function RoomGithubFollows({ room }: { room: Conversation }) {
  const github = useGithubApi();
  const toast = useToast();
  const [follows, setFollows] = useState<GithubSubscription[] | null>(null);
  const [repos, setRepos] = useState<string[] | null>(null);
  const [notConnected, setNotConnected] = useState(false);
  const [choice, setChoice] = useState("");
  const [busy, setBusy] = useState(false);

  const load = () =>
    github.subscriptions(room.id).then(setFollows, (failure) => {
      setFollows([]);
      toast(messageOf(failure), { tone: "danger" });
    });
  useEffect(() => {
    void load();
    github.repositories().then(
      (list) => {
        setRepos(list);
        setNotConnected(false);
      },
      (failure) => {
        setRepos(null);
        setNotConnected(failure instanceof ApiError && failure.status === 409);
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `load` is made at every render
  }, [room.id, github]);

  const follow = async () => {
    const repository = choice.trim();
    if (!repository) return;
    setBusy(true);
    try {
      await github.subscribe(room.id, { repository });
      setChoice("");
      await load();
    } catch (failure) {
      toast(messageOf(failure), { tone: "danger" });
    } finally {
      setBusy(false);
    }
  };
  const followed = new Set((follows ?? []).map((f) => f.repository.toLowerCase()));
  const left = (repos ?? []).filter((r) => !followed.has(r.toLowerCase()));

  return (
    <div className="qv-follows">
      <p className="qv-follows__lead">
        <BotAvatar name="GitHub" kind="github" size={22} /> The GitHub relay posts what happens on these repositories here. A pull request or an issue gets one
        message, kept up to date, with the rest in its thread. You can also type <code>/github subscribe owner/repo</code>.
      </p>
      {notConnected ? (
        <p className="qv-bt-part__note">
          Following a repository needs GitHub connected to the workspace. A workspace owner connects it, in Settings › Workspace › Connections.
        </p>
      ) : (
        <div className="qv-bt-row">
          {repos && repos.length > 0 ? (
            <SearchSelect
              aria-label="Repository to follow"
              placeholder="Find a repository"
              emptyLabel={left.length ? "Choose a repository…" : "Following every repository the app can reach"}
              disabled={left.length === 0}
              value={choice}
              options={left.map((r) => ({ value: r, label: r }))}
              onChange={(e) => setChoice(e.target.value)}
            />
          ) : (
            <TextInput
              aria-label="Repository to follow"
              placeholder="owner/repo"
              value={choice}
              onChange={(e) => setChoice(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter" && !busy) void follow();
              }}
            />
          )}
          <Button size="sm" icon="plus" disabled={busy || !choice.trim()} onClick={() => void follow()}>
            Follow
          </Button>
        </div>
      )}
      {!notConnected && follows && follows.length === 0 ? <p className="qv-bt-part__note">This room doesn't follow any repository yet.</p> : null}
      {(follows ?? []).map((f) => (
        <RepoFollowRow
          key={f.id ?? f.repository}
          room={room}
          subscription={f}
          onChange={(next) => setFollows((now) => (now ?? []).map((x) => (x.repository === f.repository ? next : x)))}
          onRemoved={() => setFollows((now) => (now ?? []).filter((x) => x.repository !== f.repository))}
        />
      ))}
    </div>
  );
}
