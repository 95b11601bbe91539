import { useEffect, useState } from "react";
import { errorText } from "../api/errors";
import { StageIcon } from "../blocks/StageIcon";
import { formatWhen } from "../lib/format";
import { Avatar, Badge, Button, IconButton, Select, useEscapeLayer, useToast } from "../ui";
import { useWorkspace } from "../workspace/context";
import type { Project } from "./project";
import {
  automationChoices,
  automationName,
  automationWarning,
  GIT_EVENTS,
  GITHUB_HOST,
  shownGitEvents,
  usualGitRules,
  withoutHost,
  type GitEvent,
  type GitRules,
} from "./projectRules";
import "./projects.css";

type Change = Partial<Pick<GitRules, "enabled" | "rules" | "thenRun" | "mergeInto" | "brackets" | "closingWords">>;

/** "Git moves tasks": the rules by which branches and pull requests move a project's tasks. */
export function GitRulesSheet({ project, onClose, onChanged }: { project: Project; onClose: () => void; onChanged: () => void }) {
  const ws = useWorkspace();
  const toast = useToast();
  const [rules, setRules] = useState<GitRules | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    ws.api.projectGit(project.id).then(
      (answer) => alive && setRules(answer as GitRules),
      (error: unknown) => alive && setFailure(errorText(error)),
    );
    return () => {
      alive = false;
    };
  }, [ws.api, project.id]);

  useEscapeLayer(true, onClose);

  const save = async (change: Change, confirm?: string) => {
    try {
      setRules((await ws.api.setProjectGit(project.id, change)) as GitRules);
      onChanged();
      if (confirm) toast(confirm);
    } catch (error) {
      toast(errorText(error), { tone: "danger" });
    }
  };

  const statuses = [...(project.statuses ?? [])].sort((a, b) => a.position - b.position);
  const choosable = statuses.filter((s) => s.kind !== "blocked");
  const defaultBranch = project.repositories?.[0]?.defaultBranch ?? "main";
  const exampleRef = `${project.key ?? "ATL"}-1`;
  const agentName = (id: string | null) => ws.member(id)?.displayName ?? "its agent";

  const body = () => {
    if (!rules) return <p className="pj-hint">{failure ?? "Loading its rules…"}</p>;
    const edit = rules.canEdit;
    const shown = shownGitEvents(rules);
    const hidden = GIT_EVENTS.filter((e) => e.optional && !shown.includes(e));
    const withEvent = (map: Partial<Record<GitEvent, string | null>>, event: GitEvent, value: string | null) => ({ ...map, [event]: value });
    const without = (map: Partial<Record<GitEvent, string | null>>, event: GitEvent) => {
      const next = { ...map };
      delete next[event];
      return next;
    };
    return (
      <div className="pj-git">
        <div className="pj-git__main">
          <h4>When Git says this about a task</h4>
          <p className="pj-hint">Every rule can move the task, set off an automation, or both.</p>
          <table className={rules.enabled ? "pj-git__rules" : "pj-git__rules pj-git__rules--off"}>
            <thead>
              <tr>
                <th>When</th>
                <th>The task moves to</th>
                <th>Then run</th>
                {edit ? <th aria-hidden /> : null}
              </tr>
            </thead>
            <tbody>
              {shown.map(({ event, words, optional }) => {
                const target = rules.rules[event] ?? null;
                const status = statuses.find((s) => s.id === target);
                const run = rules.thenRun[event] ?? null;
                const warning = automationWarning(rules.automations, run);
                return (
                  <tr key={event}>
                    <td>
                      {words}
                      {event === "merged" ? (
                        <>
                          {" into "}
                          {edit ? (
                            <Select
                              aria-label="Which branch a merge has to land on"
                              value={rules.mergeInto}
                              options={[
                                { value: "default", label: `${defaultBranch}, the default branch` },
                                { value: "any", label: "any branch" },
                              ]}
                              onChange={(e) => void save({ mergeInto: e.target.value as GitRules["mergeInto"] })}
                            />
                          ) : rules.mergeInto === "any" ? (
                            "any branch"
                          ) : (
                            `${defaultBranch}, the default branch`
                          )}
                        </>
                      ) : null}
                    </td>
                    <td>
                      <span className="pj-git__target">
                        {status ? <StageIcon stage={status.kind} /> : null}
                        {edit ? (
                          <Select
                            aria-label={`${words}: the task moves to`}
                            value={target ?? ""}
                            options={[{ value: "", label: "Doesn't move" }, ...choosable.map((s) => ({ value: s.id, label: s.name }))]}
                            onChange={(e) => void save({ rules: withEvent(rules.rules, event, e.target.value || null) })}
                          />
                        ) : (
                          (status?.name ?? "Doesn't move")
                        )}
                      </span>
                    </td>
                    <td>
                      {edit ? (
                        <Select
                          aria-label={`${words}: then run`}
                          value={run ?? ""}
                          options={automationChoices(rules.automations, run, agentName)}
                          onChange={(e) => void save({ thenRun: withEvent(rules.thenRun, event, e.target.value || null) })}
                        />
                      ) : (
                        automationName(rules.automations, run)
                      )}
                      {warning ? <span className="pj-git__warning">{warning}</span> : null}
                    </td>
                    {edit ? (
                      <td>
                        {optional ? (
                          <IconButton icon="x" size="sm" label={`Remove the rule: ${words}`} onClick={() => void save({ rules: without(rules.rules, event), thenRun: without(rules.thenRun, event) })} />
                        ) : null}
                      </td>
                    ) : null}
                  </tr>
                );
              })}
            </tbody>
          </table>
          {edit ? (
            <div className="pj-git__foot">
              {hidden.length ? (
                <Select
                  aria-label="Add a rule"
                  placeholder="Add a rule"
                  value=""
                  options={hidden.map((e) => ({ value: e.event, label: e.words }))}
                  onChange={(e) => void save({ rules: withEvent(rules.rules, e.target.value as GitEvent, null) })}
                />
              ) : null}
              <Button size="sm" variant="ghost" onClick={() => void save(usualGitRules(statuses), "Back to the usual rules. No automation is set off.")}>
                Back to the usual rules
              </Button>
            </div>
          ) : null}
          {edit && rules.automations.length === 0 ? (
            <p className="pj-hint">
              To run something when Git speaks, make an automation in Automations, in any room you're in. It then shows under "Then run", with those in {project.name}'s rooms first.
            </p>
          ) : null}
          {!rules.enabled ? <p className="pj-hint">It's off: branches and pull requests still show on their tasks, and nothing moves or runs.</p> : null}
          <h4>Said in the text</h4>
          <p className="pj-hint">A commit or a pull request can say it outright.</p>
          <div className="pj-git__chips">
            <button type="button" className={rules.brackets ? "td-filter td-filter--on" : "td-filter"} aria-pressed={rules.brackets} disabled={!edit} onClick={() => void save({ brackets: !rules.brackets })}>
              A status in brackets moves it: {exampleRef} [in review]
            </button>
            <button type="button" className={rules.closingWords ? "td-filter td-filter--on" : "td-filter"} aria-pressed={rules.closingWords} disabled={!edit} onClick={() => void save({ closingWords: !rules.closingWords })}>
              Fixes {exampleRef} completes it on merge
            </button>
          </div>
          <p className="pj-hint">
            Moving a task is instant and costs nothing. An automation is an agent's run: it acts for whoever made it, in its room, with that agent's approvals and budget, and it's told the task only when everyone in that room may read it. Git never blocks, unblocks or reopens a task, whatever the rules say.
          </p>
        </div>
        <aside className="pj-git__side">
          <h4>Comes through</h4>
          {(project.repositories ?? []).length === 0 ? <p className="pj-hint">No repository yet. Add one in Overview.</p> : null}
          {(project.repositories ?? []).map((r) => {
            const github = r.remoteKey.toLowerCase().startsWith(`${GITHUB_HOST}/`);
            return (
              <div key={r.id} className="pj-git__repo">
                <strong>{withoutHost(r.remoteKey)}</strong>
                <span className="pj-hint">{github ? "GitHub, the workspace's connection" : "No connection for this host yet"}</span>
                <Badge tone={r.github?.installationId ? "ok" : "warn"}>{r.github?.installationId ? "Connected" : "Not reached"}</Badge>
              </div>
            );
          })}
          <p className="pj-hint">Connections are set up by a workspace owner, in Settings › Workspace › Connections.</p>
          <h4>Whose work moves a task</h4>
          {rules.people.map((p) => {
            const member = ws.member(p.memberId);
            return (
              <div key={p.memberId} className="pj-git__person">
                <Avatar name={member?.displayName ?? "Someone"} memberId={p.memberId} size={20} />
                <span>{p.memberId === ws.me.id ? "You" : (member?.displayName ?? "Someone")}</span>
                <span className="pj-hint">{p.login ? `@${p.login}` : "No GitHub login yet"}</span>
                <Badge tone={p.confirmed ? "ok" : p.login ? "warn" : "muted"}>{p.confirmed ? "Confirmed" : p.login ? "Not confirmed" : "Unknown"}</Badge>
              </div>
            );
          })}
          <p className="pj-hint">Members, by the login a workspace owner has confirmed as theirs. Anyone else's work is linked to the task and moves nothing.</p>
          <h4>What Git did lately</h4>
          {rules.log.length === 0 ? <p className="pj-hint">Nothing yet. It fills in as branches and pull requests name this project's tasks.</p> : null}
          {rules.log.map((entry) => (
            <div key={entry.id} className="pj-git__log">
              <code>{entry.said}</code>
              <span className={entry.held ? "pj-git__did pj-git__did--held" : "pj-git__did"}>{entry.did}</span>
              <span className="pj-hint">
                {entry.actorId ? (ws.member(entry.actorId)?.displayName ?? "Someone") : entry.actorLogin ? `@${entry.actorLogin}` : "GitHub"}, {formatWhen(entry.at)}
              </span>
            </div>
          ))}
        </aside>
      </div>
    );
  };

  return (
    <div className="pj-sheet-scrim" onClick={onClose} role="presentation">
      <div className="pj-sheet" role="dialog" aria-modal="true" aria-label={`Git moves tasks in ${project.name}`} onClick={(e) => e.stopPropagation()}>
        <header className="pj-sheet__head">
          <div>
            <h3>Git moves tasks</h3>
            <span className="pj-hint">in {project.name}</span>
          </div>
          {rules ? (
            <label className="pj-switch">
              <input
                type="checkbox"
                role="switch"
                checked={rules.enabled}
                disabled={!rules.canEdit}
                onChange={() =>
                  void save(
                    { enabled: !rules.enabled },
                    rules.enabled ? `${project.name} still shows Git on its tasks, and no longer moves them.` : `${project.name} now moves its tasks from Git.`,
                  )
                }
              />
              {rules.enabled ? "On" : "Off"}
            </label>
          ) : null}
          <span title="Close (Esc)">
            <IconButton icon="x" size="sm" label="Close" onClick={onClose} />
          </span>
        </header>
        {body()}
      </div>
    </div>
  );
}
