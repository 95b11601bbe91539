import { lazy, Suspense, useEffect, useState, type ReactNode } from "react";
import { errorText } from "../api/errors";
import { hasFeature } from "../api/features";
import { StageIcon } from "../blocks/StageIcon";
import { useGithubApi } from "../integrations/feeds";
import { useKnowledgeApi } from "../knowledge/api";
import { openKnowledge } from "../knowledge/open";
import { useKnowledgeOverview } from "../knowledge/store";
import { openExternal } from "../lib/shell";
import { Avatar, Badge, Button, Icon, IconButton, Select, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { Project } from "./project";
import { ProjectGithubIssues, RepositoryGithubPanel, RepositoryPicker, useAppRepositories } from "./projectGithub";
import { gitRulesSummary, GITHUB_HOST, repositoryReachable, withoutHost, type GitRules } from "./projectRules";
import { STAGE_WORDS } from "./taskModel";
import { cleanProjectKey, suggestProjectKey, validProjectKey } from "./taskModel";
import "./projects.css";

const GitRulesSheet = lazy(() => import("./GitRulesSheet").then((m) => ({ default: m.GitRulesSheet })));

const KEY_RULE = "A key is two to five letters or digits, starting with a letter.";

interface ProjectOverviewProps {
  project: Project;
  onChanged: () => void;
  onGone: () => void;
  onOpenRoom?: (roomId: string) => void;
}

function Section({ title, count, children }: { title: string; count?: ReactNode; children: ReactNode }) {
  return (
    <section className="pj-section" aria-label={title}>
      <h4 className="pj-section__title">
        {title} {count !== undefined ? <span className="pj-count">{count}</span> : null}
      </h4>
      {children}
    </section>
  );
}

/** A project's Overview tab: people, agents, rooms, repositories, Git, statuses and knowledge. */
export function ProjectOverview({ project, onChanged, onGone, onOpenRoom }: ProjectOverviewProps) {
  const ws = useWorkspace();
  const toast = useToast();
  const github = useGithubApi();
  const knowledgeApi = useKnowledgeApi();
  const feature = (id: string) => hasFeature(ws.state.workspace, id);
  const maintainer = project.myRole === "maintainer";
  const apps = useAppRepositories(maintainer);
  const knowledge = useKnowledgeOverview();
  const [address, setAddress] = useState("");
  const [branch, setBranch] = useState("main");
  const [panel, setPanel] = useState<string | null>(null);
  const [pageTitle, setPageTitle] = useState("");
  const [editingKey, setEditingKey] = useState<string | null>(null);
  const [pasting, setPasting] = useState(false);
  const [sheet, setSheet] = useState(false);
  const [rules, setRules] = useState<GitRules | null>(null);
  const gitRulesOn = feature("git-rules");

  const loadRules = () => {
    if (!gitRulesOn || !project.key) return;
    ws.api.projectGit(project.id).then(
      (answer) => setRules(answer as GitRules),
      () => setRules(null),
    );
  };
  useEffect(loadRules, [ws.api, project.id, project.key, gitRulesOn]);

  const change = async (call: () => Promise<unknown>, confirm?: string) => {
    try {
      await call();
      onChanged();
      if (confirm) toast(confirm);
      return true;
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
      return false;
    }
  };

  const name = (id: string, fallback: string) => ws.member(id)?.displayName ?? fallback;
  const members = project.members ?? [];
  const maintainerId = members.find((m) => m.role === "maintainer")?.memberId;
  const people = ws.people.filter((p) => !members.some((m) => m.memberId === p.id));
  const agentIds = project.agentIds ?? [];
  const addableAgents = ws.agents.filter((a) => !agentIds.includes(a.id));
  const managesSome = ws.agents.some((a) => ws.canManageAgent(a));
  const rooms = project.rooms ?? [];
  const otherRooms = project.otherRooms ?? 0;
  const linkable = ws.state.conversations
    ? ws.state.conversations.values()
        .filter((c) => c.kind === "room" && !rooms.some((r) => r.roomId === c.id))
        .sort((a, b) => (a.name ?? "").localeCompare(b.name ?? ""))
    : [];
  const repositories = project.repositories ?? [];
  const githubOn = feature("github");
  const reachable = (remoteKey: string, installed: boolean) => {
    const said = repositoryReachable(apps.data, remoteKey);
    return said ?? installed;
  };
  const pages = (knowledge.overview?.pages ?? []).filter((p) => p.projectId === project.id);
  const statuses = [...(project.statuses ?? [])].sort((a, b) => a.position - b.position);

  const saveKey = () => {
    const key = editingKey;
    setEditingKey(null);
    if (!key || key === project.key) return;
    if (!validProjectKey(key)) return toast(KEY_RULE, { tone: "danger" });
    const renamed = project.key ? " Their old names still find them." : "";
    void change(() => ws.api.updateProject(project.id, { key }), `Its tasks are now ${key}-1, ${key}-2 and so on.${renamed}`);
  };
  const keyField =
    editingKey !== null ? (
      <TextInput
        autoFocus
        mono
        aria-label="The project's key, two to five letters"
        maxLength={5}
        value={editingKey}
        onFocus={(e) => e.target.select()}
        onChange={(e) => setEditingKey(cleanProjectKey(e.target.value))}
        onBlur={saveKey}
        onKeyDown={(e) => {
          if (e.key === "Enter") saveKey();
          if (e.key === "Escape") {
            e.stopPropagation();
            setEditingKey(null);
          }
        }}
      />
    ) : null;
  const addByAddress = async () => {
    const url = address.trim();
    if (!url) return;
    if (await change(() => ws.api.addRepository(project.id, { url, defaultBranch: branch.trim() || "main" }))) setAddress("");
  };
  const newPage = async () => {
    const title = pageTitle.trim();
    if (!title) return;
    try {
      const made = await knowledgeApi.create({ title, body: "", tags: [], projectId: project.id, editPolicy: "members" });
      setPageTitle("");
      knowledge.refresh();
      openKnowledge({ pageId: made.page.id });
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };

  const githubRepos = repositories.filter((r) => r.remoteKey.toLowerCase().startsWith(`${GITHUB_HOST}/`));
  const lost = apps.data ? githubRepos.filter((r) => repositoryReachable(apps.data, r.remoteKey) === false) : [];
  const anyReached = githubRepos.some((r) => reachable(r.remoteKey, Boolean(r.github?.installationId)));

  return (
    <div className="pj-overview">
      {!maintainer ? (
        <p className="pj-note">
          {maintainerId ? name(maintainerId, "A maintainer") : "A maintainer"} maintains this project. Maintainers add people, agents, rooms and repositories. Any member can start a knowledge page.
        </p>
      ) : null}

      <Section title="People" count={members.length}>
        <ul className="pj-list">
          {members.map((m) => {
            const who = ws.member(m.memberId);
            const label = who ? who.displayName : undefined;
            return (
              <li key={m.memberId} className="pj-row">
                <Avatar name={label ?? "Someone"} memberId={m.memberId} size={24} />
                <span className="pj-row__name">{m.memberId === ws.me.id ? "You" : (label ?? "Someone who left")}</span>
                {maintainer && m.memberId !== ws.me.id ? (
                  <>
                    <Select
                      aria-label={`${label ?? "Their"} role`}
                      value={m.role}
                      options={[
                        { value: "maintainer", label: "Maintainer", hint: "Adds people, agents, rooms and repositories" },
                        { value: "member", label: "Member", hint: "Sees and works on the project's tasks" },
                      ]}
                      onChange={(e) => void change(() => ws.api.setProjectMember(project.id, m.memberId, e.target.value))}
                    />
                    <IconButton icon="x" size="sm" label={`Remove ${label ?? "them"} from the project`} onClick={() => void change(() => ws.api.removeProjectMember(project.id, m.memberId))} />
                  </>
                ) : (
                  <span className="pj-hint">{m.role === "maintainer" ? "Maintainer" : "Member"}</span>
                )}
              </li>
            );
          })}
        </ul>
        {maintainer ? (
          people.length ? (
            <Select
              aria-label="Add a person"
              placeholder="Add someone"
              value=""
              options={people.map((p) => ({ value: p.id, label: p.displayName }))}
              onChange={(e) =>
                void change(() => ws.api.setProjectMember(project.id, e.target.value, "member"), `${name(e.target.value, "They")} now sees ${project.name}'s tasks and knowledge.`)
              }
            />
          ) : (
            <p className="pj-hint">Everyone in the workspace is already in it.</p>
          )
        ) : null}
        <p className="pj-hint">Members see the project's tasks, knowledge and what agents handed in.</p>
      </Section>

      <Section title="Agents" count={agentIds.length}>
        {agentIds.length === 0 ? <p className="pj-hint">None yet.</p> : null}
        <ul className="pj-list">
          {agentIds.map((id) => {
            const agent = ws.member(id);
            const label = agent?.displayName;
            return (
              <li key={id} className="pj-row">
                <Avatar name={label ?? "An agent"} memberId={id} kind="agent" size={24} />
                <span className="pj-row__name">{label ?? "An agent"}</span>
                {agent?.title ? <span className="pj-hint">{agent.title}</span> : null}
                {maintainer || ws.canManageAgent(agent) ? (
                  <IconButton icon="x" size="sm" label={`Take ${label ?? "it"} out of the project`} onClick={() => void change(() => ws.api.removeProjectAgent(project.id, id))} />
                ) : null}
              </li>
            );
          })}
        </ul>
        {maintainer ? (
          addableAgents.some((a) => ws.canManageAgent(a)) ? (
            <Select
              aria-label="Add an agent"
              placeholder="Add an agent you manage"
              value=""
              options={addableAgents.map((a) => {
                const manages = ws.canManageAgent(a);
                const owner = a.agent?.ownerMemberId ? ws.member(a.agent.ownerMemberId)?.displayName : undefined;
                return { value: a.id, label: a.displayName, hint: manages ? a.title || undefined : `${owner ?? "Someone else"} manages it`, disabled: !manages };
              })}
              onChange={(e) =>
                void change(() => ws.api.addProjectAgent(project.id, e.target.value), `${name(e.target.value, "It")} now gets ${project.name}'s knowledge and memory when it works here.`)
              }
            />
          ) : (
            <p className="pj-hint">{managesSome ? "Every agent you manage is already here." : "You manage no agents to add."}</p>
          )
        ) : null}
        <p className="pj-hint">Agents here get the project's knowledge and memory. Their sharing doesn't change.</p>
      </Section>

      <Section title="Rooms" count={rooms.length + otherRooms}>
        {rooms.length === 0 ? <p className="pj-hint">No room linked.</p> : null}
        <ul className="pj-list">
          {rooms.map((r) => (
            <li key={r.roomId} className="pj-row">
              {onOpenRoom ? (
                <button type="button" className="pj-link" onClick={() => onOpenRoom(r.roomId)}>
                  #{r.name}
                </button>
              ) : (
                <span>#{r.name}</span>
              )}
              <span className="pj-hint">{r.shared ? "Shared with another project" : "Its new tasks land here"}</span>
              {maintainer ? <IconButton icon="x" size="sm" label={`Unlink #${r.name}`} onClick={() => void change(() => ws.api.unlinkProjectRoom(project.id, r.roomId))} /> : null}
            </li>
          ))}
        </ul>
        {otherRooms > 0 ? (
          <p className="pj-hint">
            {otherRooms} more {otherRooms === 1 ? "room" : "rooms"} you're not in
          </p>
        ) : null}
        {maintainer ? (
          linkable.length ? (
            <Select
              aria-label="Link a room"
              placeholder="Link a room"
              value=""
              options={linkable.map((c) => ({ value: c.id, label: `#${c.name ?? ""}` }))}
              onChange={(e) => {
                const label = `#${linkable.find((c) => c.id === e.target.value)?.name ?? ""}`;
                void change(() => ws.api.linkProjectRoom(project.id, e.target.value), `Tasks made in ${label} now land in ${project.name}, unless it's linked to another project too.`);
              }}
            />
          ) : (
            <p className="pj-hint">Every room you're in is linked.</p>
          )
        ) : null}
        <p className="pj-hint">Linking a room adds nobody to it or to the project. A room linked to one project sends its new tasks there.</p>
      </Section>

      <Section title="Repositories" count={repositories.length}>
        {repositories.length === 0 ? <p className="pj-hint">None yet.</p> : null}
        <ul className="pj-list">
          {repositories.map((r) => {
            const isGithub = r.remoteKey.toLowerCase().startsWith(`${GITHUB_HOST}/`);
            const installed = Boolean(r.github?.installationId);
            const ok = reachable(r.remoteKey, installed);
            const tip = "The workspace's GitHub App can't see this repository: add it to the app on GitHub, or remove it here.";
            return (
              <li key={r.id} className="pj-repo">
                <div className="pj-row">
                  <Icon name="git-branch" size={14} />
                  <button type="button" className="pj-link" onClick={() => void openExternal(r.remoteUrl)}>
                    {r.remoteKey}
                  </button>
                  <span className="pj-hint">{r.defaultBranch}</span>
                  {githubOn && isGithub ? (
                    maintainer ? (
                      <button type="button" className="pj-ghbutton" aria-expanded={panel === r.id} title={ok ? "Its GitHub set-up" : tip} onClick={() => setPanel(panel === r.id ? null : r.id)}>
                        {ok ? <Badge tone="ok">GitHub App</Badge> : installed || apps.data ? <Badge tone="warn">{installed ? "No longer reachable" : "Not reached"}</Badge> : "Connect GitHub"}
                      </button>
                    ) : ok ? (
                      <Badge tone="ok">GitHub App</Badge>
                    ) : (
                      <span title="The workspace's GitHub App can't see this repository.">
                        <Badge tone="warn">{installed ? "No longer reachable" : "Not reached"}</Badge>
                      </span>
                    )
                  ) : null}
                  {maintainer ? <IconButton icon="x" size="sm" label={`Remove ${r.remoteKey}`} onClick={() => void change(() => ws.api.removeRepository(project.id, r.id))} /> : null}
                </div>
                {panel === r.id && maintainer ? <RepositoryGithubPanel project={project} repo={r} onSaved={onChanged} /> : null}
              </li>
            );
          })}
        </ul>
        {maintainer ? (
          <>
            {apps.data && apps.data.repositories.length ? (
              <RepositoryPicker
                repositories={apps.data.repositories}
                inProject={repositories.map((r) => withoutHost(r.remoteKey).toLowerCase())}
                currentProjectId={project.id}
                onPick={(repo) =>
                  void change(() => github.pickRepository(project.id, { installationId: repo.installationId, fullName: repo.fullName }), `${repo.fullName} is in ${project.name}.`).then(apps.reload)
                }
              />
            ) : null}
            {apps.data && !apps.data.repositories.length ? <p className="pj-hint">The GitHub App doesn't reach any repository yet: add some to it on GitHub, or paste an address.</p> : null}
            {apps.data && !pasting ? (
              <p className="pj-hint">
                Not in the list?{" "}
                <button type="button" className="pj-link" onClick={() => setPasting(true)}>
                  Paste an address
                </button>
                . A repository the app can't see won't link its branches until it's added to the app.
              </p>
            ) : null}
            {!apps.data || pasting ? (
              <div className="pj-addrow">
                <TextInput
                  aria-label="Repository address"
                  placeholder="https://github.com/owner/name"
                  value={address}
                  onChange={(e) => setAddress(e.target.value)}
                  onKeyDown={(e) => e.key === "Enter" && void addByAddress()}
                />
                <TextInput aria-label="Default branch" className="pj-addrow__branch" value={branch} onChange={(e) => setBranch(e.target.value)} onKeyDown={(e) => e.key === "Enter" && void addByAddress()} />
                <Button size="sm" variant="secondary" disabled={!address.trim()} onClick={() => void addByAddress()}>
                  Add
                </Button>
              </div>
            ) : null}
          </>
        ) : null}
        <p className="pj-hint">With GitHub connected, issues labelled agent become tasks, and a task's draft pull request shows on the task.</p>
        {githubOn && repositories.some((r) => r.github?.installationId) ? (
          <>
            <h5 className="pj-subtitle">From GitHub</h5>
            <ProjectGithubIssues projectId={project.id} />
          </>
        ) : null}
      </Section>

      {project.key ? (
        <Section title={gitRulesOn ? "Git moves tasks" : "Git"} count={rules ? (rules.enabled ? "On" : "Off") : undefined}>
          <dl className="pj-facts">
            <dt>Its tasks are named</dt>
            <dd>
              {keyField ?? (
                <>
                  <code>
                    {project.key}-1, {project.key}-2…
                  </code>
                  {maintainer ? (
                    <Button size="sm" variant="ghost" onClick={() => setEditingKey(project.key ?? "")}>
                      Change
                    </Button>
                  ) : null}
                </>
              )}
            </dd>
            <dt>Comes through</dt>
            <dd>
              {repositories.length === 0 ? (
                "Add a repository first"
              ) : anyReached ? (
                <>
                  GitHub <Badge tone="ok">Connected</Badge>
                </>
              ) : lost.length === 1 ? (
                `The GitHub App no longer reaches ${lost[0]!.remoteKey}`
              ) : lost.length > 1 ? (
                `The GitHub App no longer reaches ${lost.length} repositories`
              ) : (
                "No connection reaches it yet"
              )}
            </dd>
            {rules ? (
              <>
                <dt>Rules</dt>
                <dd>
                  {gitRulesSummary(rules)}
                  <Button size="sm" variant="secondary" onClick={() => setSheet(true)}>
                    {maintainer ? "Configure" : "See the rules"}
                  </Button>
                </dd>
              </>
            ) : null}
          </dl>
          <p className="pj-hint">
            Name a task in a branch, a commit or a pull request, like <code>{project.key}-1</code>, and it shows on that task.
            {rules ? ` ${rules.enabled ? "The task then moves as its rules say. " : "Turned on, it also moves the task. "}` : null}
            Only work by this project's members moves one, and Git never blocks, unblocks or reopens a task.
          </p>
        </Section>
      ) : maintainer && feature("task-refs") ? (
        // A project made without a key: its maintainers can give it one here.
        <Section title={gitRulesOn ? "Git moves tasks" : "Git"}>
          <dl className="pj-facts">
            <dt>Its tasks are named</dt>
            <dd>
              {keyField ?? (
                <>
                  <span>Not by a key yet</span>
                  <Button size="sm" variant="ghost" onClick={() => setEditingKey(suggestProjectKey(project.name))}>
                    Give it a key
                  </Button>
                </>
              )}
            </dd>
          </dl>
          <p className="pj-hint">With a key, a branch, a commit or a pull request that names a task shows on that task.</p>
        </Section>
      ) : null}

      <Section title="Statuses" count={statuses.length}>
        <ul className="pj-list">
          {statuses.map((s) => (
            <li key={s.id} className="pj-row">
              <StageIcon stage={s.kind} />
              <span className="pj-row__name">{s.name}</span>
              <span className="pj-hint">{s.builtIn ? "Built in" : `Counts as ${STAGE_WORDS[s.kind].toLowerCase()}`}</span>
            </li>
          ))}
        </ul>
        <p className="pj-hint">
          {maintainer ? "Add, rename, reorder and delete them on the board." : "Maintainers change these on the board."} Each one counts as one of the five built-in kinds, so agents, Needs you and the
          Team view know where a task stands.
        </p>
      </Section>

      {feature("knowledge") ? (
        <Section title="Knowledge" count={pages.length}>
          {pages.length === 0 ? <p className="pj-hint">No pages yet.</p> : null}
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
            <TextInput aria-label="New page title" placeholder="New page title" maxLength={200} value={pageTitle} onChange={(e) => setPageTitle(e.target.value)} onKeyDown={(e) => e.key === "Enter" && void newPage()} />
            <Button size="sm" variant="secondary" disabled={!pageTitle.trim()} onClick={() => void newPage()}>
              New page
            </Button>
          </div>
          <p className="pj-hint">Only members read these pages, and agents working for them.</p>
        </Section>
      ) : null}

      <footer className="pj-foot">
        <span>
          {project.visibility === "listed" ? "Listed in the workspace" : "Members only"} · {project.state === "archived" ? "Archived" : "Active"} · You're{" "}
          {maintainer ? "a maintainer" : "a member"}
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
        <Button
          size="sm"
          variant="ghost"
          onClick={() =>
            ws.api.removeProjectMember(project.id, ws.me.id).then(onGone, (failure: unknown) => toast(errorText(failure), { tone: "danger" }))
          }
        >
          Leave project
        </Button>
      </footer>

      {sheet ? (
        <Suspense fallback={null}>
          <GitRulesSheet
            project={project}
            onClose={() => setSheet(false)}
            onChanged={() => {
              loadRules();
              onChanged();
            }}
          />
        </Suspense>
      ) : null}
    </div>
  );
}
