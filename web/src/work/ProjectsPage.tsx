import { useCallback, useEffect, useState } from "react";
import { errorText } from "../api/errors";
import { onSideEvent } from "../api/events";
import { hasFeature } from "../api/features";
import type { Todo } from "../api/types";
import { useKnowledgeApi } from "../knowledge/api";
import { openKnowledge } from "../knowledge/open";
import { useKnowledgeOverview } from "../knowledge/store";
import { formatWhen } from "../lib/format";
import { openExternal } from "../lib/shell";
import { renderMarkdown } from "../markdown";
import { Avatar, Badge, Button, Icon, Modal, Select, Spinner, TextArea, TextInput, Toggle, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { AttemptList, EvidenceList, TASK_STATE_WORDS } from "./agentWork";
import { NewProjectHost } from "./projectParts";
import { isFullProject, projectsOf, type Project } from "./project";
import { ProjectGithubIssues, RepositoryGithubPanel } from "./projectGithub";
import { GITHUB_HOST, taskStateKey } from "./projectRules";
import { useTodos } from "./store";
import type { TaskItem } from "./taskModel";
import type { TodoDetail } from "./types";
import { AgentWorkRecords } from "./workRecords";
import "./projects.css";
import "../workspace/workspace.css";

const TONES: Record<string, string> = { neutral: "muted", agent: "agent", warning: "warn", ok: "ok", danger: "danger" };

export function TaskStateBadge({ task }: { task: Pick<Todo, "status" | "agent"> }) {
  const state = TASK_STATE_WORDS[taskStateKey(task as never)] ?? TASK_STATE_WORDS.open!;
  return <Badge tone={TONES[state.tone] ?? "muted"}>{state.words}</Badge>;
}

/** The Projects page: the projects the reader is in and the listed ones, and the chosen one's detail. */
export function ProjectsPage({ compact }: { compact?: boolean }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [list, setList] = useState<Project[] | null>(null);
  const [chosen, setChosen] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);

  const load = useCallback(async () => {
    try {
      const all = projectsOf(await ws.api.projects());
      setList(all);
      setChosen((now) => now ?? all.find((p) => p.myRole)?.id ?? null);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  }, [ws.api, toast]);
  useEffect(() => {
    void load();
    return onSideEvent((event) => {
      if (event.type === "project.changed") void load();
    });
  }, [load]);

  const mine = (list ?? []).filter((p) => p.myRole);
  const listed = (list ?? []).filter((p) => !p.myRole);
  const row = (p: Project) => (
    <button key={p.id} type="button" className={p.id === chosen ? "pj-item pj-item--current" : "pj-item"} aria-current={p.id === chosen || undefined} onClick={() => setChosen(p.id)}>
      <span className="pj-item__name">
        {p.visibility === "private" ? <Icon name="lock" size={12} /> : null}
        {p.name}
        {p.state === "archived" ? <Badge tone="muted">Archived</Badge> : null}
      </span>
      {p.description ? <span className="pj-hint">{p.description}</span> : null}
    </button>
  );
  const showList = !(compact && chosen);

  return (
    <section className={compact ? "qv-areapage pj-page pj-page--compact" : "qv-areapage pj-page"} aria-label="Projects">
      <header className="qv-paneheader" data-drag-strip="">
        <div className="qv-paneheader__title">
          <span className="qv-paneheader__glyph">
            <Icon name="kanban" size={16} />
          </span>
          <h2>Projects</h2>
        </div>
        <div className="qv-paneheader__sub">{list ? `${mine.length} you're in${listed.length ? ` · ${listed.length} more listed` : ""}` : "Loading…"}</div>
        <div className="qv-paneheader__actions">
          <Button size="sm" icon="plus" onClick={() => setCreating(true)}>
            New project
          </Button>
        </div>
      </header>
      <div className="pj-page__body">
        {showList ? (
          <nav className="pj-page__list" aria-label="Projects">
            {!list ? (
              <p className="pj-hint" role="status">
                <Spinner /> Loading projects…
              </p>
            ) : list.length === 0 ? (
              <p className="pj-hint">No projects yet. A project brings together its people, repositories, rooms and agents, and keeps its knowledge to its members.</p>
            ) : (
              <>
                {mine.map(row)}
                {listed.length ? <h3 className="pj-heading">Listed in the workspace</h3> : null}
                {listed.map(row)}
              </>
            )}
          </nav>
        ) : null}
        {chosen ? (
          <div className="pj-page__detail">
            <ProjectDetail
              key={chosen}
              id={chosen}
              compact={compact}
              onBack={() => setChosen(null)}
              onGone={() => {
                setChosen(null);
                void load();
              }}
            />
          </div>
        ) : !compact ? (
          <div className="pj-page__detail">
            <p className="pj-hint">Pick a project.</p>
          </div>
        ) : null}
      </div>
      <NewProjectHost
        open={creating}
        onClose={() => setCreating(false)}
        onCreated={(made) => {
          setCreating(false);
          setChosen(made.id);
          void load();
        }}
      />
    </section>
  );
}

export function ProjectDetail({ id, compact, onBack, onGone }: { id: string; compact?: boolean; onBack: () => void; onGone: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const knowledgeApi = useKnowledgeApi();
  const knowledge = useKnowledgeOverview();
  const feature = (name: string) => hasFeature(ws.state.workspace, name);
  const [project, setProject] = useState<Project | null>(null);
  const [person, setPerson] = useState("");
  const [room, setRoom] = useState("");
  const [agent, setAgent] = useState("");
  const [address, setAddress] = useState("");
  const [branch, setBranch] = useState("main");
  const [pageTitle, setPageTitle] = useState("");
  const [panel, setPanel] = useState<string | null>(null);

  const load = useCallback(() => {
    ws.api.project(id).then(
      (answer) => setProject(answer as Project),
      () => onGone(),
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `onGone` is the caller's and may be new at every render
  }, [ws.api, id]);
  useEffect(() => {
    load();
    return onSideEvent((event) => {
      if (event.type === "project.changed" && (event as { projectId?: unknown }).projectId === id) load();
    });
  }, [load, id]);

  const change = async (call: () => Promise<unknown>, confirm?: string) => {
    try {
      const answer = await call();
      if (isFullProject(answer)) setProject(answer);
      else load();
      if (confirm) toast(confirm);
      return true;
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      return false;
    }
  };

  if (!project) return <p className="pj-hint">Loading…</p>;
  const member = isFullProject(project);
  const maintainer = project.myRole === "maintainer";
  const header = (
    <header className="pj-detail__head">
      {compact ? (
        <Button size="sm" variant="ghost" icon="chevron-left" onClick={onBack}>
          All projects
        </Button>
      ) : null}
      <h3>{project.name}</h3>
      <p className="pj-hint">{project.description || "No description."}</p>
    </header>
  );
  if (!member) {
    return (
      <div className="pj-detail">
        {header}
        <p className="pj-note">You're not in this project. Its maintainers can add you; only members see what's inside.</p>
      </div>
    );
  }

  const members = project.members ?? [];
  const people = ws.people.filter((p) => !members.some((m) => m.memberId === p.id));
  const rooms = project.rooms ?? [];
  const linkable = (ws.state.conversations?.values() ?? []).filter((c) => c.kind === "room" && !rooms.some((r) => r.roomId === c.id));
  const agentIds = project.agentIds ?? [];
  const addable = ws.agents.filter((a) => !agentIds.includes(a.id) && ws.canManageAgent(a));
  const repositories = project.repositories ?? [];
  const pages = (knowledge.overview?.pages ?? []).filter((p) => p.projectId === project.id);
  const others = project.otherRooms ?? 0;

  const addRepository = async () => {
    const url = address.trim();
    if (url && (await change(() => ws.api.addRepository(project.id, { url, defaultBranch: branch.trim() || "main" })))) setAddress("");
  };
  const newPage = async () => {
    try {
      const made = await knowledgeApi.create({ title: pageTitle.trim(), body: "", tags: [], projectId: project.id, editPolicy: "members" });
      setPageTitle("");
      knowledge.refresh();
      openKnowledge({ pageId: made.page.id });
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  return (
    <div className="pj-detail">
      {header}
      <div className="pj-foot">
        <span>
          {project.visibility === "listed" ? "Listed in the workspace" : "Members only"} · {project.state === "archived" ? "Archived" : "Active"} · You're {maintainer ? "a maintainer" : "a member"}
        </span>
        {maintainer ? (
          <>
            <Button size="sm" variant="ghost" onClick={() => void change(() => ws.api.updateProject(project.id, { visibility: project.visibility === "listed" ? "private" : "listed" }))}>
              {project.visibility === "listed" ? "Make members only" : "List in the workspace"}
            </Button>
            <Button size="sm" variant="ghost" onClick={() => void change(() => ws.api.updateProject(project.id, { state: project.state === "archived" ? "active" : "archived" }))}>
              {project.state === "archived" ? "Restore" : "Archive"}
            </Button>
          </>
        ) : null}
      </div>

      <section className="pj-section" aria-label="People">
        <h4 className="pj-section__title">
          People <span className="pj-count">{members.length}</span>
        </h4>
        <ul className="pj-list">
          {members.map((m) => {
            const label = ws.member(m.memberId)?.displayName;
            return (
              <li key={m.memberId} className="pj-row">
                <Avatar name={label ?? "Someone"} memberId={m.memberId} size={24} />
                <span className="pj-row__name">{label ?? "Someone who left"}</span>
                <span className="pj-hint">{m.role === "maintainer" ? "Maintainer" : "Member"}</span>
                {maintainer ? (
                  <Button size="sm" variant="ghost" onClick={() => void change(() => ws.api.setProjectMember(project.id, m.memberId, m.role === "maintainer" ? "member" : "maintainer"))}>
                    {m.role === "maintainer" ? "Make member" : "Make maintainer"}
                  </Button>
                ) : null}
                {maintainer && m.memberId !== ws.me.id ? (
                  <Button size="sm" variant="ghost" onClick={() => void change(() => ws.api.removeProjectMember(project.id, m.memberId))}>
                    Remove from project
                  </Button>
                ) : null}
              </li>
            );
          })}
        </ul>
        {maintainer && people.length ? (
          <div className="pj-addrow">
            <Select aria-label="Add someone…" placeholder="Add someone…" value={person} options={people.map((p) => ({ value: p.id, label: p.displayName }))} onChange={(e) => setPerson(e.target.value)} />
            <Button size="sm" variant="secondary" disabled={!person} onClick={() => void change(() => ws.api.setProjectMember(project.id, person, "member")).then(() => setPerson(""))}>
              Add
            </Button>
          </div>
        ) : null}
      </section>

      {feature("project-tasks") ? <ProjectTasks project={project} /> : null}

      <section className="pj-section" aria-label="Repositories">
        <h4 className="pj-section__title">
          Repositories <span className="pj-count">{repositories.length}</span>
        </h4>
        {repositories.length === 0 ? <p className="pj-hint">None yet.</p> : null}
        <ul className="pj-list">
          {repositories.map((r) => {
            const isGithub = feature("github") && r.remoteKey.toLowerCase().startsWith(`${GITHUB_HOST}/`);
            return (
              <li key={r.id}>
                <div className="pj-row">
                  <Icon name="git-branch" size={14} />
                  <button type="button" className="pj-link" onClick={() => void openExternal(r.remoteUrl)}>
                    {r.remoteKey}
                  </button>
                  <span className="pj-hint">{r.defaultBranch}</span>
                  {feature("github") && r.github?.installationId ? <Badge tone="ok">GitHub App</Badge> : null}
                  {maintainer && isGithub ? (
                    <Button size="sm" variant="ghost" onClick={() => setPanel(panel === r.id ? null : r.id)}>
                      {panel === r.id ? "Close" : "GitHub App"}
                    </Button>
                  ) : null}
                  {maintainer ? (
                    <Button size="sm" variant="ghost" onClick={() => void change(() => ws.api.removeRepository(project.id, r.id))}>
                      Remove repository
                    </Button>
                  ) : null}
                </div>
                {panel === r.id ? <RepositoryGithubPanel project={project} repo={r} onSaved={load} /> : null}
              </li>
            );
          })}
        </ul>
        {maintainer ? (
          <div className="pj-addrow">
            <TextInput aria-label="Repository address" placeholder="https://github.com/owner/name" value={address} onChange={(e) => setAddress(e.target.value)} />
            <TextInput aria-label="Default branch" className="pj-addrow__branch" value={branch} onChange={(e) => setBranch(e.target.value)} />
            <Button size="sm" variant="secondary" disabled={!address.trim()} onClick={() => void addRepository()}>
              Add
            </Button>
          </div>
        ) : null}
      </section>

      {feature("github") && repositories.some((r) => r.github?.installationId) ? (
        <section className="pj-section" aria-label="From GitHub">
          <h4 className="pj-section__title">From GitHub</h4>
          <ProjectGithubIssues projectId={project.id} />
        </section>
      ) : null}

      <section className="pj-section" aria-label="Rooms">
        <h4 className="pj-section__title">
          Rooms <span className="pj-count">{rooms.length + others}</span>
        </h4>
        <p className="pj-hint">Linking a room adds nobody to it or to the project. Agents working there for members get the project's knowledge and memory.</p>
        <ul className="pj-list">
          {rooms.map((r) => (
            <li key={r.roomId} className="pj-row">
              <span>#{r.name}</span>
              {maintainer ? (
                <Button size="sm" variant="ghost" onClick={() => void change(() => ws.api.unlinkProjectRoom(project.id, r.roomId))}>
                  Unlink room
                </Button>
              ) : null}
            </li>
          ))}
        </ul>
        {others > 0 ? (
          <p className="pj-hint">
            {others} more {others === 1 ? "room" : "rooms"} you're not in
          </p>
        ) : null}
        {maintainer && linkable.length ? (
          <div className="pj-addrow">
            <Select aria-label="Link a room…" placeholder="Link a room…" value={room} options={linkable.map((c) => ({ value: c.id, label: `#${c.name ?? ""}` }))} onChange={(e) => setRoom(e.target.value)} />
            <Button size="sm" variant="secondary" disabled={!room} onClick={() => void change(() => ws.api.linkProjectRoom(project.id, room)).then(() => setRoom(""))}>
              Link
            </Button>
          </div>
        ) : null}
      </section>

      <section className="pj-section" aria-label="Agents">
        <h4 className="pj-section__title">
          Agents <span className="pj-count">{agentIds.length}</span>
        </h4>
        <p className="pj-hint">An agent's sharing doesn't change: members still need it shared with them to ask it.</p>
        <ul className="pj-list">
          {agentIds.map((agentId) => {
            const a = ws.member(agentId);
            return (
              <li key={agentId} className="pj-row">
                <Avatar name={a?.displayName ?? "An agent"} memberId={agentId} kind="agent" size={24} />
                <span className="pj-row__name">{a?.displayName ?? "An agent"}</span>
                {maintainer || ws.canManageAgent(a) ? (
                  <Button size="sm" variant="ghost" onClick={() => void change(() => ws.api.removeProjectAgent(project.id, agentId))}>
                    Take out of project
                  </Button>
                ) : null}
              </li>
            );
          })}
        </ul>
        {maintainer && addable.length ? (
          <div className="pj-addrow">
            <Select aria-label="Add an agent you manage…" placeholder="Add an agent you manage…" value={agent} options={addable.map((a) => ({ value: a.id, label: a.displayName }))} onChange={(e) => setAgent(e.target.value)} />
            <Button size="sm" variant="secondary" disabled={!agent} onClick={() => void change(() => ws.api.addProjectAgent(project.id, agent)).then(() => setAgent(""))}>
              Add
            </Button>
          </div>
        ) : null}
      </section>

      {feature("knowledge") ? (
        <section className="pj-section" aria-label="Knowledge">
          <h4 className="pj-section__title">
            Knowledge <span className="pj-count">{pages.length}</span>
          </h4>
          <p className="pj-hint">Only this project's members read these pages, and agents working in its rooms for them.</p>
          <ul className="pj-list">
            {pages.map((p) => (
              <li key={p.id}>
                <button type="button" className="pj-link" onClick={() => openKnowledge({ pageId: p.id })}>
                  {p.title}
                </button>
              </li>
            ))}
          </ul>
          <div className="pj-addrow">
            <TextInput aria-label="New project page title" placeholder="New page title" value={pageTitle} onChange={(e) => setPageTitle(e.target.value)} />
            <Button size="sm" variant="secondary" disabled={!pageTitle.trim()} onClick={() => void newPage()}>
              New page
            </Button>
          </div>
        </section>
      ) : null}

      <div>
        <Button size="sm" variant="ghost" onClick={() => void change(() => ws.api.removeProjectMember(project.id, ws.me.id)).then((left) => left && onGone())}>
          Leave project
        </Button>
      </div>
    </div>
  );
}

function ProjectTasks({ project }: { project: Project }) {
  const store = useTodos();
  const toast = useToast();
  const [tasks, setTasks] = useState<TaskItem[] | null>(null);
  const [adding, setAdding] = useState(false);
  const [title, setTitle] = useState("");
  const [acceptance, setAcceptance] = useState("");
  const [shown, setShown] = useState(true);
  const [open, setOpen] = useState<string | null>(null);

  const load = useCallback(() => {
    store.api.projectTasks(project.id).then(
      (tasks) => setTasks(tasks),
      () => setTasks([]),
    );
  }, [store.api, project.id]);
  useEffect(() => {
    load();
    return onSideEvent((event) => {
      if (event.type === "project.changed" && (event as { projectId?: unknown }).projectId === project.id) load();
    });
  }, [load, project.id]);

  const top = (tasks ?? []).filter((i) => !i.task.parentId);
  const openTasks = top.filter((i) => i.task.status !== "done");
  const done = top.filter((i) => i.task.status === "done");
  const add = async () => {
    try {
      await store.create({ title: title.trim(), acceptance: acceptance.trim() || undefined, projectId: project.id, visibility: shown ? "project" : "private" });
      setTitle("");
      setAcceptance("");
      setAdding(false);
      load();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  return (
    <section className="pj-section" aria-label="Tasks">
      <h4 className="pj-section__title">
        Tasks <span className="pj-count">{openTasks.length}</span>
        {!adding ? (
          <Button size="sm" variant="ghost" icon="plus" onClick={() => setAdding(true)}>
            New task
          </Button>
        ) : null}
      </h4>
      {adding ? (
        <div className="pj-form">
          <TextInput autoFocus aria-label="Task" placeholder="Fix the deploy script" maxLength={500} value={title} onChange={(e) => setTitle(e.target.value)} />
          <label className="qv-field">
            <span className="qv-field__label">Done when</span>
            <TextArea rows={2} maxLength={4000} value={acceptance} onChange={(e) => setAcceptance(e.target.value)} />
            <span className="qv-field__hint">What a reviewer checks. Optional.</span>
          </label>
          <Toggle
            label="Show it to the project"
            detail={shown ? "Everyone in the project sees it, its attempts and what was handed in." : "Only you, and whoever you assign it to."}
            checked={shown}
            onChange={(value: boolean) => setShown(value)}
          />
          <div className="pj-addrow">
            <Button size="sm" variant="ghost" onClick={() => setAdding(false)}>
              Cancel
            </Button>
            <Button size="sm" disabled={!title.trim()} onClick={() => void add()}>
              Add task
            </Button>
          </div>
        </div>
      ) : null}
      {!tasks ? (
        <p className="pj-hint">Loading…</p>
      ) : top.length === 0 ? (
        <p className="pj-hint">No tasks yet.</p>
      ) : (
        <ul className="pj-list">
          {[...openTasks, ...done].map(({ task }) => (
            <li key={task.id}>
              <button type="button" className={task.status === "done" ? "pj-task pj-task--done" : "pj-task"} onClick={() => setOpen(task.id)}>
                <span className="pj-task__title">{task.title}</span>
                {task.visibility === "private" ? <Badge tone="muted">Private</Badge> : null}
                <TaskStateBadge task={task} />
              </button>
            </li>
          ))}
        </ul>
      )}
      {open ? <ProjectTaskDialog id={open} onClose={() => setOpen(null)} onChanged={load} /> : null}
    </section>
  );
}

/** A read-mostly view of one project task, for the Projects and Work pages. */
export function ProjectTaskDialog({ id, onClose, onChanged }: { id: string; onClose: () => void; onChanged: () => void }) {
  const ws = useWorkspace();
  const store = useTodos();
  const toast = useToast();
  const [detail, setDetail] = useState<TodoDetail | null>(null);
  const [comment, setComment] = useState("");
  const [reloads, setReloads] = useState(0);
  useEffect(() => {
    store.api.detail(id).then(setDetail, (failure: unknown) => {
      toast(errorText(failure), { tone: "danger" });
      onClose();
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `onClose` and `toast` may be new at every render
  }, [store.api, id, reloads]);
  const todo = detail?.todo;
  const post = async () => {
    try {
      setDetail(await store.api.comment(id, comment.trim()));
      setComment("");
      onChanged();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };
  const comments = (detail?.events ?? []).filter((e) => e.kind === "comment");
  return (
    <Modal onClose={onClose} width={640} header={todo?.title ?? "Task"}>
      {!detail || !todo ? (
        <p className="pj-hint">Loading…</p>
      ) : (
        <div className="pj-detail">
          <p className="pj-row">
            <TaskStateBadge task={todo} />
            <span>Owner: {ws.member(todo.ownerId)?.displayName ?? "someone"}</span>
            {todo.assigneeId ? <span>Assigned: {ws.member(todo.assigneeId)?.displayName ?? "someone"}</span> : null}
            {todo.agent ? <span>Agent: {ws.member(todo.agent.memberId)?.displayName ?? "an agent"}</span> : null}
            <span className="pj-hint">Since {formatWhen(todo.createdAt)}</span>
          </p>
          {todo.acceptance ? (
            <section>
              <h4 className="pj-section__title">Done when</h4>
              <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(todo.acceptance) }} />
            </section>
          ) : null}
          {detail.evidence?.length ? <EvidenceList evidence={detail.evidence} /> : null}
          <AgentWorkRecords detail={detail} onChanged={() => setReloads((n) => n + 1)} />
          {detail.attempts?.length ? (
            <section>
              <h4 className="pj-section__title">Attempts</h4>
              <AttemptList attempts={detail.attempts} />
            </section>
          ) : null}
          <section>
            <h4 className="pj-section__title">Comments</h4>
            {comments.length === 0 ? <p className="pj-hint">None yet.</p> : null}
            {comments.map((c) => (
              <div key={c.id} className="pj-comment">
                <strong>{ws.member(c.authorId)?.displayName ?? "Someone"}</strong> <span className="pj-hint">{formatWhen(c.createdAt)}</span>
                <div className="qv-md" dangerouslySetInnerHTML={{ __html: renderMarkdown(c.body ?? "") }} />
              </div>
            ))}
            <div className="pj-addrow">
              <TextInput aria-label="Comment" placeholder="Add a comment" value={comment} onChange={(e) => setComment(e.target.value)} />
              <Button size="sm" variant="secondary" disabled={!comment.trim()} onClick={() => void post()}>
                Comment
              </Button>
            </div>
          </section>
          {todo.canEdit ? (
            <div>
              <Button
                size="sm"
                variant="ghost"
                onClick={() => {
                  onClose();
                  store.open(todo.id);
                }}
              >
                Open in To-dos
              </Button>
            </div>
          ) : null}
        </div>
      )}
    </Modal>
  );
}
