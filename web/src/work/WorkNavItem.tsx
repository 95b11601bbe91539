import { Icon } from "../ui";
import { NavItem } from "../workspace/navBlocks";
import { useWorkspace } from "../workspace/context";
import { useOptionalTodos } from "./store";
import { workNavTitle } from "./workPageRules";
import "./work.css";

/** The sidebar's Work entry: with the task views it counts due to-dos and what needs the reader; else the approvals waiting. */
export function WorkNavItem({ rail, active, onOpen, everything }: { rail?: boolean; active: boolean; onOpen?: () => void; everything?: boolean }) {
  const ws = useWorkspace();
  const store = useOptionalTodos();
  if (!onOpen) return null;
  const approvals = (ws.state.approvals ?? []).length;
  const due = everything ? (store?.dueCount ?? 0) : 0;
  const needs = everything ? (store?.needsYouCount ?? 0) + approvals : 0;
  const title = workNavTitle(Boolean(everything), due, needs, approvals);
  const unread = everything ? due > 0 || needs > 0 : approvals > 0;
  return (
    <NavItem
      rail={rail}
      glyph={<Icon name="briefcase" size={15} />}
      label="Work"
      title={title}
      active={active}
      unread={unread}
      count={rail && due > 0 ? due : undefined}
      trailing={
        everything && !rail && due + needs > 0 ? (
          <span className="td-navcount">
            {needs > 0 ? <span className="td-navcount__dot" role="img" aria-label={`${needs} need you`} /> : null}
            {due > 0 ? <span className="td-navcount__due">{due}</span> : null}
          </span>
        ) : undefined
      }
      onClick={onOpen}
    />
  );
}

/** The sidebar's Projects entry. */
export function ProjectsNavItem({ rail, active, onOpen }: { rail?: boolean; active: boolean; onOpen: () => void }) {
  return <NavItem rail={rail} glyph={<Icon name="kanban" size={15} />} label="Projects" title="Projects: people, repositories, rooms and agents" active={active} onClick={onOpen} />;
}
