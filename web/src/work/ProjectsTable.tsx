import { Button } from "../ui";
import type { Project } from "./project";
import { ProjectTile } from "./TaskRow";
import "./tasks.css";

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** Every project of the workspace, with its open tasks, on the Projects tab. */
export function ProjectsTable({
  projects,
  listed,
  onOpen,
  onPeek,
  onNewProject,
}: {
  projects: Project[];
  listed: Project[];
  onOpen: (scope: string) => void;
  onPeek: (id: string) => void;
  onNewProject?: () => void;
}) {
  const open = projects.reduce((sum, p) => sum + (p.openTasks ?? 0), 0);
  const all = [...projects, ...listed];
  return (
    <section className="w1-projects" aria-label="Projects">
      <h3 className="w1-projects__title">Projects</h3>
      <p className="w1-hint">
        {plural(projects.length, "project")} · {plural(open, "open task")}
        {onNewProject ? (
          <Button size="sm" variant="secondary" icon="plus" onClick={onNewProject}>
            New project
          </Button>
        ) : null}
      </p>
      {all.length === 0 ? (
        <p className="w1-empty">No projects yet. A project gathers its tasks, rooms and agents in one place.</p>
      ) : (
        <table className="w1-table">
          <thead>
            <tr>
              <th>Project</th>
              <th>Open</th>
              <th>Key</th>
              <th>Your role</th>
              <th>Visibility</th>
            </tr>
          </thead>
          <tbody>
            {all.map((p) => {
              const mine = Boolean(p.myRole);
              return (
                <tr key={p.id}>
                  <td>
                    <button type="button" className="w1-table__name" onClick={() => (mine ? onOpen(`project:${p.id}`) : onPeek(p.id))}>
                      <ProjectTile name={p.name} size={18} /> <strong>{p.name}</strong>
                      {p.state === "archived" ? <span className="w1-badge">Archived</span> : null}
                      {p.description ? <span className="w1-table__about">{p.description}</span> : null}
                    </button>
                  </td>
                  <td>{mine && p.openTasks !== undefined ? p.openTasks : "—"}</td>
                  <td>{p.key ?? ""}</td>
                  <td>{p.myRole === "maintainer" ? "Maintainer" : p.myRole === "member" ? "Member" : "Not in it"}</td>
                  <td>{p.visibility === "listed" ? "Listed" : "Private"}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </section>
  );
}
