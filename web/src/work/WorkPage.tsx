import { lazy, Suspense, useCallback, useEffect, useState } from "react";
import { errorText } from "../api/errors";
import { onSideEvent } from "../api/events";
import { hasFeature } from "../api/features";
import type { Approval } from "../api/types";
import { formatWhen } from "../lib/format";
import { markdownToPlainText } from "../markdown";
import { Badge, Button, Icon, Select, Skeleton, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { projectsOf, type Project } from "./project";
import { ProjectTaskDialog, TaskStateBadge } from "./ProjectsPage";
import { freeApprovals, NEEDS_WORDS, workItemMeta, workItemsOf, type WorkItem } from "./workPageRules";
import "./projects.css";
import "../workspace/workspace.css";

const HandedToYouGroup = lazy(() => import("../agents/OwnershipSection").then((m) => ({ default: m.HandedToYouGroup })));

/** Tasks handed to agents across the reader's projects: what needs them, in progress, done lately. */
export function WorkPage({ compact }: { compact?: boolean }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [items, setItems] = useState<WorkItem[] | null>(null);
  const [projects, setProjects] = useState<Project[]>([]);
  const [mine, setMine] = useState(false);
  const [projectId, setProjectId] = useState("");
  const [agentId, setAgentId] = useState("");
  const [open, setOpen] = useState<string | null>(null);
  const approvals: readonly Approval[] = ws.state.approvals ?? [];

  const load = useCallback(() => {
    ws.api.work({ projectId: projectId || null, agentId: agentId || null, personId: mine ? ws.me.id : null }).then(
      (answer) => setItems(workItemsOf(answer)),
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  }, [ws.api, ws.me.id, projectId, agentId, mine, toast]);
  useEffect(() => {
    load();
    return onSideEvent((event) => {
      if (event.type === "project.changed") load();
    });
  }, [load, approvals.length]);
  useEffect(() => {
    ws.api.projects().then(
      (answer) => setProjects(projectsOf(answer).filter((p) => p.myRole)),
      () => setProjects([]),
    );
  }, [ws.api]);

  const decide = (runId: string, approve: boolean) => {
    (approve ? ws.api.approveRun(runId) : ws.api.declineRun(runId)).then(load, (failure: unknown) => toast(errorText(failure), { tone: "danger" }));
  };

  const list = items ?? [];
  const waiting = freeApprovals(approvals, list);
  const needing = list.filter((i) => i.needsYou);
  const doing = list.filter((i) => !i.needsYou && i.task.status === "open");
  const done = list.filter((i) => !i.needsYou && i.task.status === "done");
  const needs = waiting.length + needing.length;

  const row = (item: WorkItem) => {
    const agent = item.task.agent ? (ws.member(item.task.agent.memberId)?.displayName ?? "An agent") : null;
    const run = item.task.agent?.run;
    return (
      <li key={item.task.id} className="wk-row">
        <button type="button" className="wk-row__open" onClick={() => setOpen(item.task.id)}>
          <span>{item.task.title}</span>
          <span className="wk-row__meta">{workItemMeta(item, agent, ws.me.id, formatWhen)}</span>
        </button>
        <span className="wk-row__actions">
          {item.needsYou === "approve" && run ? (
            <>
              <Button size="sm" variant="ghost" onClick={() => decide(run.id, false)}>
                Decline
              </Button>
              <Button size="sm" onClick={() => decide(run.id, true)}>
                Approve
              </Button>
            </>
          ) : item.needsYou ? (
            <Badge tone="warn">{NEEDS_WORDS[item.needsYou]}</Badge>
          ) : (
            <TaskStateBadge task={item.task} />
          )}
        </span>
      </li>
    );
  };

  return (
    <section className={compact ? "qv-areapage wk-page wk-page--compact" : "qv-areapage wk-page"} aria-label="Work">
      <header className="qv-paneheader" data-drag-strip="">
        <div className="qv-paneheader__title">
          <span className="qv-paneheader__glyph">
            <Icon name="briefcase" size={16} />
          </span>
          <h2>Work</h2>
        </div>
        <div className="qv-paneheader__sub">{items ? `${needs} need you · ${doing.length} in progress` : "Loading…"}</div>
      </header>
      <div className="wk-body">
        <div className="wk-filters">
          <button type="button" className={mine ? "td-filter td-filter--on" : "td-filter"} aria-pressed={mine} onClick={() => setMine(!mine)}>
            Mine
          </button>
          <Select aria-label="Project" value={projectId} options={[{ value: "", label: "Every project" }, ...projects.map((p) => ({ value: p.id, label: p.name }))]} onChange={(e) => setProjectId(e.target.value)} />
          <Select aria-label="Agent" value={agentId} options={[{ value: "", label: "Every agent" }, ...ws.agents.map((a) => ({ value: a.id, label: a.displayName }))]} onChange={(e) => setAgentId(e.target.value)} />
        </div>
        {hasFeature(ws.state.workspace, "agent-ownership") ? (
          <Suspense fallback={null}>
            <HandedToYouGroup />
          </Suspense>
        ) : null}
        {!items ? (
          <div role="status" aria-label="Loading work">
            <Skeleton />
          </div>
        ) : list.length === 0 && waiting.length === 0 ? (
          <p className="pj-hint">Nothing here yet. Tasks you hand to agents, and tasks shown to your projects, appear here.</p>
        ) : (
          <>
            {needs ? (
              <section className="wk-section" aria-label="Needs you">
                <h3>Needs you</h3>
                <ul className="pj-list">
                  {waiting.map((a) => (
                    <li key={a.run.id} className="wk-row">
                      <Icon name="hand" size={16} />
                      <span className="wk-row__open">
                        <span>
                          {ws.member(a.run.requestedBy)?.displayName ?? "Someone"} asks {ws.member(a.run.agentMemberId)?.displayName ?? "your agent"}
                        </span>
                        <span className="wk-row__meta">
                          {markdownToPlainText(a.text).slice(0, 140)} · {a.where}
                        </span>
                      </span>
                      <span className="wk-row__actions">
                        <Button size="sm" variant="ghost" onClick={() => decide(a.run.id, false)}>
                          Decline
                        </Button>
                        <Button size="sm" onClick={() => decide(a.run.id, true)}>
                          Approve
                        </Button>
                      </span>
                    </li>
                  ))}
                  {needing.map(row)}
                </ul>
              </section>
            ) : null}
            {doing.length ? (
              <section className="wk-section" aria-label="In progress">
                <h3>In progress</h3>
                <ul className="pj-list">{doing.map(row)}</ul>
              </section>
            ) : null}
            {done.length ? (
              <section className="wk-section" aria-label="Done lately">
                <h3>Done lately</h3>
                <ul className="pj-list">{done.map(row)}</ul>
              </section>
            ) : null}
          </>
        )}
      </div>
      {open ? <ProjectTaskDialog id={open} onClose={() => setOpen(null)} onChanged={load} /> : null}
    </section>
  );
}
