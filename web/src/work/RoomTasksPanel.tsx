import { Icon, Spinner } from "../ui";
import type { Project } from "./project";
import { useTodos } from "./store";
import { useTaskList } from "./taskHooks";
import { roomTasks } from "./taskModel";
import { TaskRow } from "./TaskRow";
import "./tasks.css";

/** The project's tasks that were made in this room, open first, then done. */
export function RoomTasksPanel({ roomId, title, project }: { roomId: string; title: string; project: Project }) {
  const store = useTodos();
  const list = useTaskList(`project:${project.id}`, "");
  const here = list.items ? roomTasks(list.items, roomId) : null;
  const row = (item: NonNullable<typeof here>["open"][number]) => (
    <TaskRow key={item.task.id} item={item} active={false} inProject onOpen={(id) => store.open(id)} onToggled={() => void list.reload()} />
  );
  return (
    <section className="w1-roomtasks" aria-label={`Tasks in ${title}`}>
      <header className="w1-roomtasks__head">
        <h3>Tasks in {title}</h3>
        <p className="w1-hint">{project.name}’s tasks that were made in this room.</p>
      </header>
      {list.error ? (
        <p className="w1-problem" role="alert">
          {list.error}
        </p>
      ) : !here ? (
        <p className="w1-hint">
          <Spinner /> Loading…
        </p>
      ) : here.open.length + here.done.length === 0 ? (
        <div className="td-empty">
          <Icon name="list-todo" size={24} />
          <p>
            <strong>No tasks made here yet</strong>
          </p>
          <p>Add one from a message, or type it in the message box.</p>
          <p>
            <strong>/task</strong> Check the empty states by Friday
          </p>
        </div>
      ) : (
        <>
          {here.open.map(row)}
          {here.done.length ? <h4 className="w1-list-section__head">Done</h4> : null}
          {here.done.map(row)}
        </>
      )}
    </section>
  );
}
