import { useState } from "react";
import type { Member } from "../api/types";
import { formatDuration } from "../lib/format";
import { openExternal } from "../lib/shell";
import { Badge, Button } from "../ui";
import { formatUsd } from "../usage/format";
import { useWorkspace } from "../workspace/context";
import { errorText } from "../api/errors";
import { useGithubApi } from "../integrations/feeds";
import { useToast } from "../ui";
import { useTodos } from "./store";
import type { GithubTaskLink, TaskUsage, TodoDetail, Worktree } from "./types";

/* What an agent's work left behind: its working copies, the GitHub issue and pull request, and what it used. */

export type WorkTone = "neutral" | "agent" | "warning" | "ok" | "danger";

/** The badge look of a tone of these tables. */
export function badgeTone(tone: WorkTone): "muted" | "agent" | "warn" | "ok" | "danger" {
  return tone === "warning" ? "warn" : tone === "neutral" ? "muted" : tone;
}

const PR_STATE_BADGES: Readonly<Record<string, { words: string; tone: WorkTone }>> = {
  draft: { words: "draft", tone: "neutral" },
  open: { words: "open", tone: "warning" },
  merged: { words: "merged", tone: "ok" },
  closed: { words: "closed", tone: "danger" },
};

const REVIEW_WORDS: Readonly<Record<string, string>> = {
  approved: "Approved",
  changes_requested: "Changes requested",
  commented: "Reviewed with comments",
};

const short = (commit: string | null | undefined) => (commit ?? "").slice(0, 10);
const files = (n: number) => `${n} changed file${n === 1 ? "" : "s"}`;

/** The lines of one working copy below its label. */
export function worktreeLines(worktree: Worktree): { where: string; changes: string; overlaps: string[] } {
  const head = worktree.headCommit && worktree.headCommit !== worktree.baseCommit ? ` → ${short(worktree.headCommit)}` : "";
  const base = [worktree.baseRef, short(worktree.baseCommit)].filter(Boolean).join(" ");
  const where = `${worktree.branch}${base ? ` from ${base}` : ""}${head}`;
  const changed = worktree.changedFiles?.length ?? 0;
  let changes = changed ? files(changed) : "Nothing changed yet";
  if (worktree.uncommitted) changes += ` · ${worktree.uncommitted} not committed`;
  if (worktree.status === "active") changes += " · kept on its computer until it's merged or pushed";
  const overlaps = (worktree.overlaps ?? []).map((overlap) => {
    const who = overlap.title ? `“${overlap.title}”` : "Another task you can't see";
    const more = overlap.files.length > 3 ? ` and ${overlap.files.length - 3} more` : "";
    return `${who} also changes ${overlap.files.slice(0, 3).join(", ")}${more}. Maybe not a conflict: worth a look before merging.`;
  });
  return { where, changes, overlaps };
}

function WorkingCopies({ worktrees, onRemove }: { worktrees: Worktree[]; onRemove: (worktree: Worktree) => Promise<unknown> | void }) {
  const ws = useWorkspace();
  const [removing, setRemoving] = useState<string | null>(null);
  return (
    <div className="td-records">
      {worktrees.map((worktree) => {
        const lines = worktreeLines(worktree);
        const agent = worktree.agentId ? ws.member(worktree.agentId)?.displayName : undefined;
        const changed = worktree.changedFiles ?? [];
        return (
          <section key={worktree.id} className="td-record" aria-label="Working copy">
            <div className="td-record__label">
              {worktree.status === "active" ? "Working copy" : "Working copy, removed"} · {agent ?? "An agent"} on {worktree.computerName ?? "its computer"}
            </div>
            <p className="td-record__mono">{lines.where}</p>
            <p className="td-record__meta">{lines.changes}</p>
            {lines.overlaps.map((text) => (
              <p key={text} className="td-box td-box--warning td-record__warn">
                {text}
              </p>
            ))}
            {worktree.note ? <p>Kept: {worktree.note}</p> : null}
            {changed.length ? (
              <details className="td-record__files">
                <summary>Changed files</summary>
                <ul>
                  {changed.map((f) => (
                    <li key={f}>{f}</li>
                  ))}
                </ul>
              </details>
            ) : null}
            {worktree.canRemove ? (
              <div className="td-record__actions">
                <Button
                  size="sm"
                  variant="secondary"
                  disabled={removing === worktree.id}
                  onClick={() => {
                    setRemoving(worktree.id);
                    void Promise.resolve(onRemove(worktree)).finally(() => setRemoving(null));
                  }}
                >
                  Remove working copy
                </Button>
                <span className="td-pane__hint">Its computer keeps it if anything in it isn't saved elsewhere. The branch stays.</span>
              </div>
            ) : null}
          </section>
        );
      })}
    </div>
  );
}

const SHOWN_ACTIONS = new Set(["uncertain", "pending", "failed"]);

/** The warning of one GitHub request that didn't go through, or nothing. */
export function githubActionWarning(action: { status: string; error?: string | null }): string | null {
  if (!SHOWN_ACTIONS.has(action.status)) return null;
  if (action.status === "failed") return `Opening its pull request failed: ${action.error || "GitHub refused it"}.`;
  return "GitHub didn't answer when its pull request was opened, so it may or may not exist. Asking again checks first: never a second one.";
}

function OutsideLink({ url, children }: { url: string | null | undefined; children: string }) {
  if (!url) return <>{children}</>;
  return (
    <button type="button" className="qv-linkbutton" onClick={() => void openExternal(url)}>
      {children}
    </button>
  );
}

export function GithubTaskCard({ github, onReconcile }: { github: GithubTaskLink; onReconcile: () => Promise<unknown> | void }) {
  const [checking, setChecking] = useState(false);
  const shown = (github.actions ?? []).filter((a) => SHOWN_ACTIONS.has(a.status));
  const badge = github.prState ? PR_STATE_BADGES[github.prState] : undefined;
  const pr = github.prNumber || github.prUrl;
  return (
    <section className="td-record" aria-label="GitHub">
      <div className="td-record__label">GitHub · {github.repository}</div>
      <p className="td-record__row">
        {github.issueNumber ? <OutsideLink url={github.issueUrl}>{`Issue #${github.issueNumber}`}</OutsideLink> : "No issue"}
        {pr ? (
          <>
            {" · "}
            <OutsideLink url={github.prUrl}>{github.prNumber ? `Pull request #${github.prNumber}` : "Pull request"}</OutsideLink>{" "}
            {badge ? <Badge tone={badgeTone(badge.tone)}>{badge.words}</Badge> : null}
          </>
        ) : (
          " · no pull request yet"
        )}
        {github.reviewState && REVIEW_WORDS[github.reviewState] ? ` · ${REVIEW_WORDS[github.reviewState]}` : ""}
      </p>
      {shown.map((action, index) => (
        <p key={index} className={action.status === "failed" ? "td-box td-box--danger td-record__warn" : "td-box td-box--warning td-record__warn"}>
          {githubActionWarning(action)}
        </p>
      ))}
      {shown.some((a) => a.status !== "failed") ? (
        <div className="td-record__actions">
          <Button
            size="sm"
            variant="secondary"
            icon="refresh-cw"
            disabled={checking}
            onClick={() => {
              setChecking(true);
              void Promise.resolve(onReconcile()).finally(() => setChecking(false));
            }}
          >
            Check with GitHub
          </Button>
        </div>
      ) : null}
    </section>
  );
}

/** The usage in words: the runs, time and cost, then who asked and who paid. */
export function usageLines(usage: TaskUsage, me: string, memberOf: (id: string) => Member | undefined): { totals: string; people: string } {
  const name = (id: string) => (id === me ? "you" : memberOf(id)?.displayName ?? "someone who left");
  let totals = `${usage.runs} run${usage.runs === 1 ? "" : "s"}`;
  if (usage.delegatedRuns) totals += ` (${usage.delegatedRuns} delegated to other agents)`;
  totals += ` · ${formatDuration(usage.seconds ?? 0)}`;
  if (usage.costUsd !== null && usage.costUsd !== undefined) {
    totals += ` · ${formatUsd(usage.costUsd)}`;
    if (usage.estimatedRuns) totals += ", partly from the price table";
  }
  const unpriced = usage.unpricedRuns ?? 0;
  const hidden = usage.hiddenCostRuns ?? 0;
  if (unpriced + hidden > 0) totals += ` · ${unpriced + hidden} with ${unpriced === 0 ? "a cost you can't see" : "an unknown cost"}`;
  const askers = (usage.byRequester ?? []).map((r) => name(r.memberId));
  const sponsors = (usage.bySponsor ?? []).map((s) => `${s.memberId === me ? "your" : `${memberOf(s.memberId)?.displayName ?? "someone who left"}'s`} login (${s.runs})`);
  const parts = [askers.length ? `For ${askers.join(", ")}` : "", sponsors.length ? `paid by ${sponsors.join(", ")}` : ""].filter(Boolean);
  return { totals, people: parts.join(" · ") };
}

export function TaskUsageCard({ usage }: { usage: TaskUsage }) {
  const ws = useWorkspace();
  if (!usage.runs) return null;
  const lines = usageLines(usage, ws.me.id, (id) => ws.member(id));
  return (
    <section className="td-record" aria-label="Usage">
      <div className="td-record__label">Usage</div>
      <p>{lines.totals}</p>
      {lines.people ? <p className="td-record__meta">{lines.people}</p> : null}
    </section>
  );
}

/**
 * The GitHub card, the usage and the working copies of one task, each when present, with their
 * actions. `onChanged` asks the owner to load the detail again.
 */
export function AgentWorkRecords({ detail, onChanged }: { detail: TodoDetail; onChanged: () => void }) {
  const toast = useToast();
  const store = useTodos();
  const github = useGithubApi();
  const id = detail.todo.id;
  const reconcile = () =>
    github
      .reconcileTask(id)
      .then(
        (answer) => toast(answer?.settled ? "Found on GitHub and recorded." : "Not on GitHub yet: asking again will open it."),
        (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
      )
      .finally(onChanged);
  const removeCopy = (worktree: Worktree) =>
    store.api.removeWorktree(id, worktree.id).then(
      () => {
        toast("Working copy removed. Its branch stays.");
        onChanged();
      },
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  return (
    <>
      {detail.github ? <GithubTaskCard github={detail.github} onReconcile={reconcile} /> : null}
      {detail.usage ? <TaskUsageCard usage={detail.usage} /> : null}
      {detail.worktrees?.length ? <WorkingCopies worktrees={detail.worktrees} onRemove={removeCopy} /> : null}
    </>
  );
}
