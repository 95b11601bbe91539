import { Icon } from "../ui";
import { NavItem } from "../workspace/navBlocks";
import { useOptionalTodos } from "./store";
import "./work.css";

function todosNavTitle(due: number, needs: number): string {
  const parts = [...(due > 0 ? [`${due} due today or overdue`] : []), ...(needs > 0 ? [`${needs} need${needs === 1 ? "s" : ""} you`] : [])];
  return parts.length ? `To-dos: ${parts.join(" · ")}` : "To-dos";
}

/** The sidebar's To-dos entry, with what is due and what needs the viewer. */
export function TodosNavItem({ rail, active, onClick }: { rail?: boolean; active: boolean; onClick: () => void }) {
  const store = useOptionalTodos();
  if (!store) return null;
  const due = store.dueCount;
  const needs = store.needsYouCount;
  return (
    <NavItem
      rail={rail}
      glyph={<Icon name="list-todo" size={15} />}
      label="To-dos"
      title={todosNavTitle(due, needs)}
      active={active}
      unread={due > 0 || needs > 0}
      count={rail && due > 0 ? due : undefined}
      trailing={
        !rail && due + needs > 0 ? (
          <span className="td-navcount">
            {needs > 0 ? <span className="td-navcount__dot" role="img" aria-label={`${needs} need you`} /> : null}
            {due > 0 ? <span className="td-navcount__due">{due}</span> : null}
          </span>
        ) : undefined
      }
      onClick={onClick}
    />
  );
}
