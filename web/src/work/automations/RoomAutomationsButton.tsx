import { IconButton } from "../../ui";

/** The room header's way to the room's automations. */
export function RoomAutomationsButton({ onOpen }: { onOpen: () => void }) {
  return <IconButton icon="zap" label="Automations in this room" onClick={onOpen} />;
}
