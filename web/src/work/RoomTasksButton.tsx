import { IconButton } from "../ui";

/** The room header's toggle between the conversation and the tasks made in it. */
export function RoomTasksButton({ active, onToggle }: { active: boolean; onToggle: () => void }) {
  return <IconButton icon="list-todo" label={active ? "Back to the conversation" : "Tasks in this room"} aria-pressed={active} onClick={onToggle} />;
}
