import { useEffect, useRef, useState } from "react";
import { Icon, useEscapeLayer } from "../ui";
import type { Project } from "./project";
import { projectOfScope } from "./taskModel";
import { ProjectTile } from "./TaskRow";
import "./tasks.css";

interface WorkTabsProps {
  scope: string;
  projects: Project[];
  listed: Project[];
  peek: string | null;
  needsYou: number;
  listing: boolean;
  onScope: (scope: string) => void;
  onPeek: (id: string) => void;
  onProjects: () => void;
  onNewProject?: () => void;
}

/** The tabs over the Work view: For you, Team, and the projects, a few by name and the rest in a menu. */
export function WorkTabs({ scope, projects, listed, peek, needsYou, listing, onScope, onPeek, onProjects, onNewProject }: WorkTabsProps) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const projectId = projectOfScope(scope);
  const current = projects.find((p) => p.id === projectId) ?? listed.find((p) => p.id === peek);
  const onTab = (which: string) => !listing && !peek && scope === which;
  const projectsCurrent = listing || Boolean(projectId) || Boolean(peek);

  useEffect(() => {
    if (!open) return;
    (menu.current?.querySelector("[role=menuitem]") as HTMLElement | null)?.focus();
    const outside = (event: MouseEvent) => {
      if (!menu.current?.contains(event.target as Node) && !button.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", outside, true);
    return () => document.removeEventListener("mousedown", outside, true);
  }, [open]);
  useEscapeLayer(open, () => {
    setOpen(false);
    button.current?.focus();
  });

  const entries = () => [...(menu.current?.querySelectorAll<HTMLElement>("[role=menuitem]") ?? [])];
  return (
    <nav className="w1-tabs" aria-label="Work">
      <button type="button" className={onTab("you") ? "w1-tab w1-tab--on" : "w1-tab"} aria-current={onTab("you") || undefined} aria-label={needsYou ? `For you, ${needsYou} need you` : "For you"} onClick={() => onScope("you")}>
        For you {needsYou ? <span className="w1-tab__count w1-tab__count--needs">{needsYou}</span> : null}
      </button>
      <button type="button" className={onTab("team") ? "w1-tab w1-tab--on" : "w1-tab"} aria-current={onTab("team") || undefined} onClick={() => onScope("team")}>
        Team
      </button>
      <button type="button" className={projectsCurrent ? "w1-tab w1-tab--on" : "w1-tab"} aria-current={projectsCurrent || undefined} aria-label={projects.length ? `Projects, ${projects.length}` : "Projects"} onClick={onProjects}>
        Projects {projects.length ? <span className="w1-tab__count">{projects.length}</span> : null}
      </button>
      <span className="w1-jump">
        <button ref={button} type="button" className="w1-jump__button" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
          {current && !listing ? (
            <>
              <ProjectTile name={current.name} size={14} /> {current.name}
            </>
          ) : (
            "Jump to project"
          )}
          <Icon name="chevron-down" size={12} />
        </button>
        {open ? (
          <div
            ref={menu}
            className="w1-menu w1-menu--jump"
            role="menu"
            aria-label="Projects"
            onKeyDown={(event) => {
              const list = entries();
              const at = list.indexOf(document.activeElement as HTMLElement);
              if (event.key === "ArrowDown") list[(at + 1) % list.length]?.focus();
              else if (event.key === "ArrowUp") list[(at - 1 + list.length) % list.length]?.focus();
              else return;
              event.preventDefault();
              event.stopPropagation();
            }}
          >
            {projects.length === 0 ? <p className="w1-menu__note">You're not in a project yet.</p> : null}
            {projects.map((p) => (
              <button
                key={p.id}
                type="button"
                role="menuitem"
                className={p.id === projectId ? "w1-menu__item w1-menu__item--active" : "w1-menu__item"}
                aria-current={p.id === projectId || undefined}
                onClick={() => {
                  setOpen(false);
                  onScope(`project:${p.id}`);
                }}
              >
                <span>
                  <ProjectTile name={p.name} size={14} /> {p.name}
                  {p.state === "archived" ? " (archived)" : ""}
                </span>
                <span className="w1-menu__hint">{p.openTasks ?? ""}</span>
              </button>
            ))}
            {listed.length ? <p className="w1-menu__note">Listed in the workspace</p> : null}
            {listed.map((p) => (
              <button
                key={p.id}
                type="button"
                role="menuitem"
                className="w1-menu__item"
                onClick={() => {
                  setOpen(false);
                  onPeek(p.id);
                }}
              >
                <span>
                  <ProjectTile name={p.name} size={14} /> {p.name}
                </span>
              </button>
            ))}
            {onNewProject ? (
              <>
                <hr className="w1-menu__separator" />
                <button
                  type="button"
                  role="menuitem"
                  className="w1-menu__item"
                  onClick={() => {
                    setOpen(false);
                    onNewProject();
                  }}
                >
                  <span>New project</span>
                </button>
              </>
            ) : null}
          </div>
        ) : null}
      </span>
    </nav>
  );
}
