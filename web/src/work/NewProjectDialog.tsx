import { useState, type FormEvent } from "react";
import { errorText } from "../api/errors";
import { hasFeature } from "../api/features";
import { ApiError } from "../api/request";
import { useGithubApi } from "../integrations/feeds";
import { isMac } from "../lib/shell";
import { avatarColor, Avatar, Button, Icon, IconButton, Modal, SearchSelect, TextArea, TextInput, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import { isFullProject, type Project } from "./project";
import { useAppRepositories, RepositoryPicker } from "./projectGithub";
import type { AppRepository } from "./projectRules";
import { cleanProjectKey, suggestProjectKey, validProjectKey } from "./taskModel";
import "./projects.css";

const KEY_RULE = "A key is two to five letters or digits, starting with a letter.";
const COLUMNS = ["To do", "In progress", "Blocked", "In review", "Done"];

/** Create a project, then add its people, agents and repositories one by one, naming any that fail. */
export function NewProjectDialog({ onClose, onCreated }: { onClose: () => void; onCreated: (project: Project) => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const github = useGithubApi();
  const taskRefs = hasFeature(ws.state.workspace, "task-refs");
  const apps = useAppRepositories(true);
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [people, setPeople] = useState<string[]>([]);
  const [agents, setAgents] = useState<string[]>([]);
  const [repos, setRepos] = useState<AppRepository[]>([]);
  const [visibility, setVisibility] = useState<"private" | "listed">("private");
  const [key, setKey] = useState("");
  const [nameError, setNameError] = useState<string | null>(null);
  const [keyError, setKeyError] = useState<string | null>(null);
  const [working, setWorking] = useState(false);

  const others = ws.people.filter((p) => p.id !== ws.me.id && !people.includes(p.id));
  const mine = ws.agents.filter((a) => ws.canManageAgent(a));
  const agentChoices = mine.filter((a) => !agents.includes(a.id));
  const suggested = name.trim() ? suggestProjectKey(name) : "ATL";
  const shownKey = key || suggested;
  const keyBad = Boolean(key) && !validProjectKey(key);
  const ready = Boolean(name.trim()) && !working && !keyBad;

  const submit = async (event?: FormEvent) => {
    event?.preventDefault();
    if (!ready) return;
    setWorking(true);
    setNameError(null);
    setKeyError(null);
    let project: Project;
    try {
      // The key shown is the key sent: the typed one, or else the one suggested from the name.
      const fields = { name: name.trim(), description: description.trim(), visibility, ...(taskRefs ? { key: shownKey } : {}) };
      project = (await ws.api.createProject(fields)) as Project;
    } catch (failure) {
      const text = errorText(failure);
      if (taskRefs && /key|names another/i.test(text)) setKeyError(text);
      else if (failure instanceof ApiError && failure.status === 409) setNameError(text);
      else toast(text, { tone: "danger" });
      setWorking(false);
      return;
    }
    const failed: string[] = [];
    for (const id of people) {
      await ws.api.setProjectMember(project.id, id, "member").catch(() => failed.push(ws.member(id)?.displayName ?? "someone"));
    }
    for (const id of agents) {
      await ws.api.addProjectAgent(project.id, id).catch(() => failed.push(ws.member(id)?.displayName ?? "an agent"));
    }
    for (const repo of repos) {
      await github.pickRepository(project.id, { installationId: repo.installationId, fullName: repo.fullName }).catch(() => failed.push(repo.fullName));
    }
    if (failed.length) toast(`${project.name} is made, but ${failed.join(", ")} couldn't be added. Add them from its Overview.`, { tone: "danger" });
    setWorking(false);
    onCreated(isFullProject(project) ? project : { ...project });
  };

  const tile = name.trim() ? (
    <span className="np-tile" style={{ background: avatarColor(name.trim()) }}>
      {name.trim()[0]!.toUpperCase()}
    </span>
  ) : (
    <span className="np-tile np-tile--empty">
      <Icon name="kanban" size={18} />
    </span>
  );

  return (
    <Modal
      onClose={onClose}
      width={580}
      header="New project"
      footer={
        <div className="np-foot">
          <span className="np-foot__hint">
            <kbd>{isMac ? "⌘" : "Ctrl"}</kbd>
            <kbd>↵</kbd> makes it
          </span>
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={!ready} onClick={() => void submit()}>
            {working ? "Making it…" : "Create project"}
          </Button>
        </div>
      }
    >
      <form
        className="np-form"
        onSubmit={(event) => void submit(event)}
        onKeyDown={(event) => {
          if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
            event.preventDefault();
            void submit();
          }
        }}
      >
        <div className="np-identity">
          {tile}
          <div className="np-identity__fields">
            <TextInput
              autoFocus
              aria-label="Project name"
              placeholder="Name the project"
              maxLength={80}
              value={name}
              invalid={Boolean(nameError)}
              onChange={(e) => {
                setName(e.target.value);
                setNameError(null);
              }}
            />
            {nameError ? <span className="np-error" role="alert">{nameError}</span> : null}
            <TextArea aria-label="What it's for" placeholder="What is it for? One line is plenty." rows={1} maxLength={2000} value={description} onChange={(e) => setDescription(e.target.value)} />
          </div>
        </div>

        <section className="np-section" aria-label="Who's in it">
          <h4>Who's in it</h4>
          <div className="np-chips">
            <span className="np-chip">
              <Avatar name={ws.me.displayName} memberId={ws.me.id} size={18} /> {ws.me.displayName} <em>maintainer</em>
            </span>
            {people.map((id) => {
              const person = ws.member(id);
              const label = person?.displayName ?? "Someone";
              return (
                <span key={id} className="np-chip">
                  <Avatar name={label} memberId={id} size={18} /> {label}
                  <IconButton icon="x" size="sm" label={`Leave ${label} out`} onClick={() => setPeople(people.filter((p) => p !== id))} />
                </span>
              );
            })}
            {others.length ? (
              <SearchSelect
                aria-label="Add someone to the project"
                emptyLabel="Add people"
                placeholder="Search people"
                value=""
                options={others.map((p) => ({ value: p.id, label: p.displayName }))}
                onChange={(e) => setPeople([...people, e.target.value])}
              />
            ) : null}
          </div>
          <p className="np-hint">Its members see its tasks and its knowledge. You can add and remove people later.</p>
        </section>

        {mine.length ? (
          <section className="np-section" aria-label="Agents">
            <h4>
              Agents <span className="np-optional">optional</span>
            </h4>
            <div className="np-chips">
              {agents.map((id) => {
                const label = ws.member(id)?.displayName ?? "An agent";
                return (
                  <span key={id} className="np-chip">
                    <Avatar name={label} memberId={id} kind="agent" size={18} /> {label}
                    <IconButton icon="x" size="sm" label={`Leave ${label} out`} onClick={() => setAgents(agents.filter((a) => a !== id))} />
                  </span>
                );
              })}
              {agentChoices.length ? (
                <SearchSelect
                  aria-label="Add an agent to the project"
                  emptyLabel="Add an agent"
                  placeholder="Search agents"
                  value=""
                  options={agentChoices.map((a) => ({ value: a.id, label: a.displayName }))}
                  onChange={(e) => setAgents([...agents, e.target.value])}
                />
              ) : null}
            </div>
            <p className="np-hint">An agent in the project works with its knowledge and repositories when a member asks it.</p>
          </section>
        ) : null}

        {apps.data && apps.data.repositories.length ? (
          <section className="np-section" aria-label="Repositories">
            <h4>
              Repositories <span className="np-optional">optional</span>
            </h4>
            <div className="np-chips">
              {repos.map((r) => (
                <span key={`${r.installationId}:${r.fullName}`} className="np-chip">
                  <Icon name="git-branch" size={13} /> {r.fullName}
                  <IconButton icon="x" size="sm" label={`Leave ${r.fullName} out`} onClick={() => setRepos(repos.filter((x) => x !== r))} />
                </span>
              ))}
              <RepositoryPicker
                repositories={apps.data.repositories}
                inProject={repos.map((r) => r.fullName.toLowerCase())}
                onPick={(r) => setRepos([...repos, r])}
              />
            </div>
            <p className="np-hint">From those the workspace's GitHub App reaches. Branches and pull requests naming its tasks link to them.</p>
          </section>
        ) : null}

        <section className="np-section" aria-label="Who can find it">
          <h4>Who can find it</h4>
          <div className="np-choices" role="radiogroup" aria-label="Who can find it">
            {(
              [
                ["private", "Members only", "Only the people in it know it exists."],
                ["listed", "Listed", "Everyone sees its name and what it's for. Only members see inside."],
              ] as const
            ).map(([value, label, detail]) => (
              <label key={value} className={visibility === value ? "np-choice np-choice--on" : "np-choice"}>
                <input type="radio" name="np-visibility" checked={visibility === value} onChange={() => setVisibility(value)} />
                <span>
                  <strong>{label}</strong>
                  <span className="np-hint">{detail}</span>
                </span>
              </label>
            ))}
          </div>
        </section>

        {taskRefs ? (
          <section className="np-section" aria-label="Its tasks are named">
            <h4>
              Its tasks are named <span className="np-optional">in branches and pull requests</span>
            </h4>
            <div className="np-key">
              <TextInput
                aria-label="The project's key, two to five letters"
                className="np-key__field"
                mono
                maxLength={5}
                placeholder={suggested}
                value={key}
                invalid={keyBad || Boolean(keyError)}
                onChange={(e) => {
                  setKey(cleanProjectKey(e.target.value));
                  setKeyError(null);
                }}
              />
              <span className="np-hint">
                {shownKey}-1, {shownKey}-2, {shownKey}-3…
              </span>
            </div>
            {keyError ? (
              <span className="np-error" role="alert">{keyError}</span>
            ) : keyBad ? (
              <span className="np-error" role="alert">{KEY_RULE}</span>
            ) : null}
          </section>
        ) : null}

        <section className="np-section" aria-label="It starts with">
          <h4>It starts with</h4>
          <div className="np-columns">
            {COLUMNS.map((c) => (
              <span key={c} className="np-column">
                {c}
              </span>
            ))}
          </div>
          <p className="np-hint">Add your own columns on its board.</p>
        </section>
        <button type="submit" hidden aria-hidden tabIndex={-1} />
      </form>
    </Modal>
  );
}
