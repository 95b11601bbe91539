import { lazy, Suspense, useEffect, useMemo, useState } from "react";
import { errorText } from "../api/errors";
import { hasFeature } from "../api/features";
import type { Approval } from "../api/types";
import { markdownToPlainText } from "../markdown";
import { Button, Icon, Select, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { Project } from "./project";
import { Growing } from "../ui/growing";
import { useTodos } from "./store";
import { TaskAdder } from "./TaskAdder";
import { TaskBoard } from "./TaskBoard";
import { TaskCalendar } from "./TaskCalendar";
import { useProjects, useProjectStatuses, useTaskList } from "./taskHooks";
import {
  allDayOn,
  columnSections,
  countNeedsYou,
  DEFAULT_TASK_FILTERS,
  moveTargetOf,
  projectOfScope,
  taskColumns,
  taskSections,
  taskStage,
  topLevelItems,
  type TaskColumn,
  type TaskFilters,
  type TaskItem,
  type TaskSection,
} from "./taskModel";
import type { BlockedNeed } from "./taskSections";
import { ProjectTile, TaskRow } from "./TaskRow";
import { NewProjectHost, ProjectOverviewTab } from "./projectParts";
import { TodoNotifyChoices } from "./TodoNotifyChoices";
import type { Todo } from "./types";
import { ProjectsTable } from "./ProjectsTable";
import { WorkTabs } from "./WorkTabs";
import { readWork, writeWork, type StoredWork, type View } from "./workPrefs";
import "./work.css";
import "./tasks.css";
import "../workspace/workspace.css";

const HandedToYouGroup = lazy(() => import("../agents/OwnershipSection").then((m) => ({ default: m.HandedToYouGroup })));

const VIEWS: { value: View; label: string; icon: "list" | "kanban" | "calendar" }[] = [
  { value: "list", label: "List", icon: "list" },
  { value: "board", label: "Board", icon: "kanban" },
  { value: "calendar", label: "Calendar", icon: "calendar" },
];

interface TasksViewProps {
  openId: string | null;
  onOpen: (id: string) => void;
  onOpenConversation?: (roomId: string) => void;
  compact?: boolean;
}

/** The Work view: For you, Team and each project's tasks as a list, a board or a calendar. */
export function TasksView({ openId, onOpen, onOpenConversation, compact }: TasksViewProps) {
  const ws = useWorkspace();
  const store = useTodos();
  const toast = useToast();
  const workspaceId = ws.state.workspace.id;
  const me = store.me;
  const [stored, setStored] = useState<StoredWork>(() => readWork(workspaceId));
  const scope = stored.scope;
  const [search, setSearch] = useState("");
  const [showTable, setShowTable] = useState(false);
  const [peek, setPeek] = useState<string | null>(null);
  const [doneOpen, setDoneOpen] = useState(!stored.folded);
  const [filters, setFilters] = useState<TaskFilters>(DEFAULT_TASK_FILTERS);
  const [team, setTeam] = useState<{ project: string; who: string; needs: boolean; addTo: string }>({ project: "", who: "", needs: false, addTo: "" });
  const [adding, setAdding] = useState<string | null>(null);
  const [projectTab, setProjectTab] = useState<"tasks" | "overview">("tasks");
  const [newProject, setNewProject] = useState(false);
  const projects = useProjects();
  const projectId = projectOfScope(scope);
  const view: View = scope === "you" ? "list" : scope === "team" ? stored.views.team : stored.views.project;

  const update = (next: Partial<StoredWork>) => {
    setStored((now) => {
      const value = { ...now, ...next, views: { ...now.views, ...(next.views ?? {}) } };
      writeWork(workspaceId, value);
      return value;
    });
  };
  const goScope = (next: string) => {
    setProjectTab("tasks");
    setShowTable(false);
    setPeek(null);
    setSearch("");
    setAdding(null);
    update({ scope: next });
  };

  // A project the viewer has left is no scope any more.
  useEffect(() => {
    if (projects.all && projectId && !projects.mine.some((p) => p.id === projectId)) update({ scope: "you" });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- asks again only when the projects or the scope change
  }, [projects.all, projectId]);

  const mineList = useTaskList("you", "", {}, false);
  const who = team.who;
  const query = scope === "team" ? { personId: who.startsWith("p:") ? who.slice(2) : undefined, agentId: who.startsWith("a:") ? who.slice(2) : undefined, attention: team.needs } : {};
  const forYouPlain = scope === "you" && !search.trim();
  const scopeList = useTaskList(scope, search, query, forYouPlain);
  const list = forYouPlain ? mineList : scopeList;

  const teamProject = scope === "team" ? team.project || null : null;
  const statuses = useProjectStatuses(projectId ?? teamProject);
  const columns = useMemo(() => taskColumns(statuses), [statuses]);
  const current: Project | undefined = projects.mine.find((p) => p.id === projectId);
  const maintainer = current?.myRole === "maintainer";

  // The counts: what needs the viewer, and what is in progress.
  const approvals: readonly Approval[] = ws.state.approvals ?? [];
  const myRuns = new Set((mineList.items ?? []).map((i) => i.task.agent?.run?.id).filter(Boolean));
  const freeApprovals = approvals.filter((a) => !myRuns.has(a.run.id));
  const needsCount = (mineList.items ? countNeedsYou(mineList.items) : store.needsYouCount) + freeApprovals.length;
  const inProgress = topLevelItems(mineList.items ?? []).filter((i) => i.task.status === "open" && i.task.suggestion !== "pending" && taskStage(i.task) === "doing").length;

  const activeProjects = projects.mine.filter((p) => p.state === "active");
  const addProject = projectId ?? (scope === "team" ? team.project || team.addTo || activeProjects[0]?.id || null : null);
  const canAdd = scope === "you" || Boolean(addProject);

  const items = useMemo(() => {
    const all = list.items ?? [];
    return scope === "team" && team.project ? all.filter((i) => i.task.projectId === team.project) : all;
  }, [list.items, scope, team.project]);

  const add = async (title: string, fields: Partial<Todo> = {}): Promise<Todo | null> => {
    try {
      const body = { title, ...fields, ...(scope !== "you" && addProject ? { projectId: addProject, visibility: "project" as const } : {}) };
      const made = await store.create(body as Parameters<typeof store.create>[0]);
      void list.reload();
      if (list !== mineList) void mineList.reload();
      void projects.reload();
      return made;
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      return null;
    }
  };
  const move = async (item: TaskItem, column: TaskColumn, blocked?: BlockedNeed): Promise<boolean> => {
    try {
      const answer = await store.api.move(item.task.id, { ...moveTargetOf(column), ...(blocked ? { blocked } : {}) } as never);
      store.upsert(answer);
      list.patch(answer);
      void list.reload();
      return true;
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      return false;
    }
  };
  const decide = (runId: string, approve: boolean) => {
    (approve ? ws.api.approveRun(runId) : ws.api.declineRun(runId)).then(
      () => void list.reload(),
      (failure: unknown) => toast(errorText(failure), { tone: "danger" }),
    );
  };

  const newTask = () => {
    setProjectTab("tasks");
    setPeek(null);
    setShowTable(false);
    setSearch("");
    if (scope === "you") return setAdding("sec:undated");
    if (view === "calendar") {
      const d = new Date();
      const pad = (n: number) => String(n).padStart(2, "0");
      return setAdding(`day:${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`);
    }
    const first = columns.find((c) => c.kind === "todo") ?? columns[0];
    setAdding(`${view === "board" ? "col" : "sec"}:${first?.key ?? "todo"}`);
  };

  const renderList = () => {
    // Only the list has sections: a board or calendar of a thousand tasks doesn't sort them.
    const sections: TaskSection[] = scope === "you" ? taskSections(items, me, filters, Date.now()) : columnSections(items, columns);
    if (scope === "you" && !search.trim() && freeApprovals.length && !sections.some((s) => s.key === "needs")) {
      sections.unshift({ key: "needs", title: "Needs you", items: [], tone: "warning", collapsible: false });
    }
    const searching = Boolean(search.trim());
    const shownSections = searching ? sections.filter((s) => s.items.length > 0) : sections;
    const allEmpty = shownSections.every((s) => s.items.length === 0) && !(scope === "you" && !searching && freeApprovals.length);
    return (
      <>
        {allEmpty && !searching ? <p className="w1-empty">{scope === "you" ? "Nothing matches these filters." : "Nothing here yet."}</p> : null}
        {shownSections.map((section) => {
          const folded = section.collapsible && !doneOpen && !searching;
          const approvalsHere = section.key === "needs" && scope === "you" && !searching ? freeApprovals : [];
          const count = section.items.length + approvalsHere.length;
          return (
            <section key={section.key} className={section.tone ? `w1-list-section w1-list-section--${section.tone}` : "w1-list-section"} aria-label={section.title}>
              {section.collapsible ? (
                <button
                  type="button"
                  className="w1-list-section__head w1-list-section__head--fold"
                  aria-expanded={!folded}
                  onClick={() => {
                    setDoneOpen(!doneOpen);
                    update({ folded: doneOpen });
                  }}
                >
                  <Icon name={folded ? "chevron-right" : "chevron-down"} size={13} /> {section.title} <span className="w1-count">{count}</span>
                </button>
              ) : (
                <h3 className="w1-list-section__head">
                  {section.title} <span className="w1-count">{count}</span>
                </h3>
              )}
              {folded ? null : (
                <>
                  {approvalsHere.map((a) => (
                    <div key={a.run.id} className="w1-row w1-row--approval">
                      <Icon name="hand" size={16} />
                      <span className="w1-row__main">
                        <span className="w1-row__title">
                          {ws.member((a.run as { requestedBy?: string }).requestedBy)?.displayName ?? "Someone"} asks {ws.member(a.run.agentMemberId)?.displayName ?? "your agent"}
                        </span>
                        <span className="w1-meta">
                          {markdownToPlainText(a.text).slice(0, 140)} · {a.where}
                        </span>
                      </span>
                      <span className="w1-row__actions">
                        <Button size="sm" variant="ghost" onClick={() => decide(a.run.id, false)}>
                          Decline
                        </Button>
                        <Button size="sm" onClick={() => decide(a.run.id, true)}>
                          Approve
                        </Button>
                      </span>
                    </div>
                  ))}
                  <Growing
                    items={section.items}
                    render={(item) => (
                      <TaskRow key={item.task.id} item={item} active={item.task.id === openId} inProject={Boolean(projectId)} onOpen={onOpen} onDecide={decide} onToggled={() => void list.reload()} />
                    )}
                  />
                  {section.add && canAdd && !searching ? (
                    <TaskAdder
                      id={`sec:${section.key}`}
                      label={section.addLabel ?? "Add a task"}
                      adding={adding}
                      onAdding={setAdding}
                      pick={scope === "team" && !team.project ? { projects: activeProjects, value: addProject ?? "", onChange: (id) => setTeam({ ...team, addTo: id }) } : undefined}
                      onAdd={(title) => add(title, section.add as Partial<Todo>)}
                    />
                  ) : null}
                </>
              )}
            </section>
          );
        })}
      </>
    );
  };

  const renderTasks = () => {
    if (!list.items) {
      if (list.error) return <p className="w1-problem" role="alert">{list.error}</p>;
      return (
        <div className="td-loading" role="status" aria-label="Loading tasks">
          {[0.7, 0.5, 0.8].map((w, i) => (
            <div key={i} className="td-loading__row">
              <span className="td-loading__check" />
              <span className="td-loading__line" style={{ width: `${w * 100}%` }} />
            </div>
          ))}
        </div>
      );
    }
    if (search.trim() && items.length === 0) return <p className="w1-empty">No task matches “{search.trim()}”.</p>;
    if (view === "board") {
      return (
        <TaskBoard
          items={items}
          columns={columns}
          openId={openId}
          inProject={Boolean(projectId)}
          ownColumns={Boolean(statuses && statuses.length)}
          pick={scope === "team" && !team.project ? { projects: activeProjects, value: addProject ?? "", onChange: (id) => setTeam({ ...team, addTo: id }) } : undefined}
          canAdd={canAdd && !search.trim()}
          adding={adding}
          onAdding={setAdding}
          manage={maintainer && projectId ? { projectId, changed: () => void list.reload() } : undefined}
          onOpen={onOpen}
          onMove={move}
          onAdd={(title, fields) => add(title, fields as Partial<Todo>)}
        />
      );
    }
    if (view === "calendar") {
      return (
        <TaskCalendar
          items={items}
          openId={openId}
          canAdd={canAdd && !search.trim()}
          adding={adding}
          onAdding={setAdding}
          onOpen={onOpen}
          onAdd={async (title, day) => Boolean(await add(title, allDayOn(day)))}
        />
      );
    }
    return renderList();
  };

  const viewSwitch = (
    <span className="w1-switch" role="group" aria-label="View">
      {VIEWS.map((v) => (
        <button
          key={v.value}
          type="button"
          className={view === v.value ? "w1-switch__item w1-switch__item--on" : "w1-switch__item"}
          aria-pressed={view === v.value}
          aria-current={view === v.value || undefined}
          onClick={() => {
            setAdding(null);
            update({ views: scope === "team" ? { ...stored.views, team: v.value } : { ...stored.views, project: v.value } });
          }}
        >
          <Icon name={v.icon} size={14} /> {v.label}
        </button>
      ))}
    </span>
  );
  const searchField = (label: string) => (
    <label className="w1-search">
      <Icon name="search" size={14} />
      <input aria-label={label} placeholder={label} maxLength={200} value={search} onChange={(event) => setSearch(event.target.value)} />
    </label>
  );

  const peeked = peek ? projects.listed.find((p) => p.id === peek) : undefined;
  const projectItems = topLevelItems(items).filter((i) => i.task.suggestion !== "pending");
  const doneCount = projectItems.filter((i) => i.task.status === "done").length;

  let body: React.ReactNode;
  if (showTable) {
    body = <ProjectsTable projects={projects.mine} listed={projects.listed} onOpen={goScope} onNewProject={() => setNewProject(true)} onPeek={(id) => {
      setShowTable(false);
      setPeek(id);
    }} />;
  } else if (peeked) {
    body = (
      <div className="w1-peek">
        <h3>
          <ProjectTile name={peeked.name} size={20} /> {peeked.name}
        </h3>
        {peeked.description ? <p>{peeked.description}</p> : null}
        <p className="w1-hint">You're not in this project. Its maintainers can add you. Only members see what's inside.</p>
      </div>
    );
  } else if (scope === "you") {
    body = (
      <>
        <div className="w1-bar-row">
          <div className="td-filters" role="group" aria-label="Filter">
            {(
              [
                ["mine", "Assigned to me"],
                ["byMe", "Assigned by me"],
                ["agents", "With agents"],
              ] as const
            ).map(([key, label]) => (
              <button key={key} type="button" className={filters[key] ? "td-filter td-filter--on" : "td-filter"} aria-pressed={filters[key]} onClick={() => setFilters({ ...filters, [key]: !filters[key] })}>
                {label}
              </button>
            ))}
            <Select
              aria-label="Priority"
              value={filters.priority}
              options={[
                { value: "all", label: "Any priority" },
                { value: "high", label: "High" },
                { value: "normal", label: "Normal" },
                { value: "low", label: "Low" },
              ]}
              onChange={(event) => setFilters({ ...filters, priority: event.target.value as TaskFilters["priority"] })}
            />
          </div>
          {searchField("Search your tasks")}
        </div>
        {!search.trim() && hasFeature(ws.state.workspace, "agent-ownership") ? (
          <Suspense fallback={null}>
            <HandedToYouGroup />
          </Suspense>
        ) : null}
        {renderTasks()}
      </>
    );
  } else if (scope === "team") {
    body = (
      <>
        <div className="w1-bar-row">
          {viewSwitch}
          <Select
            aria-label="Project"
            value={team.project}
            options={[{ value: "", label: "Every project" }, ...projects.mine.map((p) => ({ value: p.id, label: p.name }))]}
            onChange={(event) => {
              setAdding(null);
              setTeam({ ...team, project: event.target.value });
            }}
          />
          <Select
            aria-label="Who"
            value={team.who}
            options={[
              { value: "", label: "Anyone" },
              ...ws.people.map((p) => ({ value: `p:${p.id}`, label: p.displayName })),
              ...ws.agents.map((a) => ({ value: `a:${a.id}`, label: `${a.displayName} · agent` })),
            ]}
            onChange={(event) => setTeam({ ...team, who: event.target.value })}
          />
          <button type="button" className={team.needs ? "td-filter td-filter--on" : "td-filter"} aria-pressed={team.needs} onClick={() => setTeam({ ...team, needs: !team.needs })}>
            Needs me
          </button>
          {searchField("Search the team's tasks")}
        </div>
        {renderTasks()}
      </>
    );
  } else {
    body = (
      <>
        <div className="w1-project">
          <h3 className="w1-project__name">
            <ProjectTile name={current?.name ?? "Project"} size={22} /> {current?.name ?? "Project"}
            {current?.visibility === "private" ? (
              <span title="Members only">
                <Icon name="lock" size={13} />
              </span>
            ) : null}
          </h3>
          {current?.description ? <p className="w1-project__about">{current.description}</p> : null}
          {!search.trim() && list.items && projectTab === "tasks" ? (
            <div className="w1-progress">
              {doneCount} of {projectItems.length} done
              <meter aria-label={`${doneCount} of ${projectItems.length} tasks done`} min={0} max={Math.max(1, projectItems.length)} value={doneCount} />
            </div>
          ) : null}
        </div>
        <div className="w1-tabs w1-tabs--project" role="tablist" aria-label="Project">
          {(["tasks", "overview"] as const).map((tab) => (
            <button key={tab} type="button" role="tab" className={projectTab === tab ? "w1-tab w1-tab--on" : "w1-tab"} aria-selected={projectTab === tab} onClick={() => setProjectTab(tab)}>
              {tab === "tasks" ? "Tasks" : "Overview"}
            </button>
          ))}
        </div>
        {projectTab === "overview" && projectId ? (
          <ProjectOverviewTab projectId={projectId} onChanged={() => void projects.reload()} onGone={() => goScope("you")} onOpenRoom={onOpenConversation} />
        ) : (
          <>
            <div className="w1-bar-row">
              {viewSwitch}
              {searchField(`Search ${current?.name ?? "this project"}`)}
            </div>
            {renderTasks()}
          </>
        )}
      </>
    );
  }

  return (
    <section className={compact ? "qv-areapage w1-view w1-view--compact" : "qv-areapage w1-view"} aria-label="Work">
      <header className="qv-paneheader w1-view__head" data-drag-strip="">
        <div className="qv-paneheader__title">
          <span className="qv-paneheader__glyph">
            <Icon name="briefcase" size={16} />
          </span>
          <h2>Work</h2>
        </div>
        <div className="qv-paneheader__sub">
          {needsCount} {needsCount === 1 ? "needs" : "need"} you · {inProgress} in progress
        </div>
        <div className="qv-paneheader__actions">
          <TodoNotifyChoices />
          <Button size="sm" icon="plus" disabled={!canAdd} onClick={newTask}>
            New task
          </Button>
        </div>
      </header>
      <WorkTabs
        scope={scope}
        projects={projects.mine}
        listed={projects.listed}
        peek={peek}
        needsYou={needsCount}
        listing={showTable}
        onScope={goScope}
        onPeek={(id) => {
          setShowTable(false);
          setPeek(id);
        }}
        onProjects={() => {
          setPeek(null);
          setShowTable(true);
        }}
        onNewProject={() => setNewProject(true)}
      />
      <div className="w1-view__body">{body}</div>
      <NewProjectHost
        open={newProject}
        onClose={() => setNewProject(false)}
        onCreated={(made) => {
          setNewProject(false);
          void projects.reload().then(() => goScope(`project:${made.id}`));
        }}
      />
    </section>
  );
}
